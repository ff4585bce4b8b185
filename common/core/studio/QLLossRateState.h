#pragma once

#include <cstdint>

/**
 * The packet-loss watch of one member console. Every 500 ms of the wrapping millisecond clock it evaluates
 * the member's two loss figures: eight heavy evaluations in a row (either figure 6 % or more) raise the
 * alert, eight light ones in a row clear it, and sixteen in a row with either figure at 11 % or more ask
 * for one step down of the member's format. Main thread.
 */
class QLLossRateState {
public:
    static constexpr std::uint32_t kPeriodMsec = 500;
    static constexpr std::uint32_t kAlertPercent = 6;
    static constexpr std::uint32_t kStepDownPercent = 11;
    /** The counter's old value that completes eight (alert) or sixteen (step-down) evaluations. */
    static constexpr std::int32_t kAlertCount = 7;
    static constexpr std::int32_t kStepDownCount = 15;

    /** What one evaluation decided. */
    struct Outcome {
        bool alert_on = false;
        bool alert_off = false;
        bool step_down = false;
    };

    QLLossRateState() = default;
    QLLossRateState(const QLLossRateState&) = default;
    QLLossRateState& operator=(const QLLossRateState&) = default;
    QLLossRateState(QLLossRateState&&) = default;
    QLLossRateState& operator=(QLLossRateState&&) = default;
    virtual ~QLLossRateState() = default;

    /** Starts the watch for a member added at `now_msec`: first evaluation 500 ms later, no alert. */
    void start(std::uint32_t now_msec);

    /**
     * Evaluates figures `a` and `b` (per cent) when the next evaluation time has come, and moves that time
     * on by one period from its own previous value: after a long pause every call evaluates until it has
     * caught up with now. Gives true when it evaluated; `out` is cleared then and says what to do.
     */
    bool OnYield(std::uint32_t now_msec, std::uint32_t a, std::uint32_t b, Outcome& out);

    bool alerting() const { return m_alerting; }

private:
    std::uint32_t m_next_evaluation_msec = 0;
    bool m_alerting = false;
    std::int32_t m_alert_counter = 0;
    std::int32_t m_step_down_counter = 0;
};
