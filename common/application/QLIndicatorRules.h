#pragma once

#include <cstdint>

/**
 * The rules behind the engine's indicators and alarms: delay and loss states of a member, the alarm slot of
 * an alarm kind, the fader scale and the remaining time of a time-limited session. Pure functions; any
 * thread.
 */
class QLIndicatorRules final {
public:
    QLIndicatorRules() = delete;

    /** Highest value of the engine's faders. */
    static constexpr int kMaxVolume = 216;

    /** Alarm kinds: the session engine's slot is the kind, plus 3 for the 48 kHz images. */
    static constexpr int kAlarmError = 0;
    static constexpr int kAlarmJoin = 1;
    static constexpr int kAlarmLoss = 2;

    /** Delay state of a total delay: below 30 ms 0, below 50 ms 1, below 70 ms 2, else 3. */
    static int delayState(std::int64_t delay_ms);

    /** Loss state of one loss figure in per cent: above 10 3, above 5 2, above 0 1, else 0. */
    static int lossState(std::int64_t loss_percent);

    /** Loss state of a member: the larger of its two figures' states. */
    static int lossState(std::int64_t loss_a, std::int64_t loss_b);

    /** The session engine's alarm slot of `kind` when the audio settings run at `sample_rate_hz`. */
    static std::uint32_t alarmSlot(int kind, std::int32_t sample_rate_hz);

    /** `value` clamped to the fader scale 0 to 216. */
    static int clampVolume(int value);

    /** Whole seconds left until `end_msec` at `now_msec` (wrapping clock), never below 0. */
    static std::int32_t remainingSeconds(std::uint32_t end_msec, std::uint32_t now_msec);
};
