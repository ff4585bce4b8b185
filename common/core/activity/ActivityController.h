#pragma once

#include "ActivityControllerDelegate.h"
#include "ActivityParameter.h"

#include <ActivityControllerAccessDelegate.h>
#include <WebResponse.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace VELTRANO {

/** The throttles' clock: steady, so a change of the wall clock neither blocks nor floods signals. */
using ActivityClock = std::function<std::chrono::steady_clock::time_point()>;
/** Receives the outcome of one signal: failed 0 for success. Runs on the web client's worker. */
using ActivityCompletion = std::function<void(const WebResponse::Error&)>;

/** Turns a signal into the presence or the activity call of the web service. */
class ActivityControllerAccess final : public std::enable_shared_from_this<ActivityControllerAccess> {
public:
    explicit ActivityControllerAccess(const std::shared_ptr<ActivityControllerAccessDelegate>& delegate);

    /** Presence to signalPresence, recording, metronome and audio player to signalActivity; else false. */
    bool signal(ActivitySignalType type, ActivityCompletion completion);
    bool signalPresence(ActivityCompletion completion);
    bool signalActivity(ActivitySignalType type, ActivityCompletion completion);

private:
    WebResultCallback handler(ActivityCompletion completion);

    std::weak_ptr<ActivityControllerAccessDelegate> m_delegate;
};

/** One signal type's throttle: at most one send per interval unless forced. */
class ActivitySender final : public std::enable_shared_from_this<ActivitySender> {
public:
    ActivitySender(ActivitySignalType type, std::uint64_t interval_ms,
                   const std::shared_ptr<ActivityControllerAccess>& access, ActivityClock clock);

    ActivitySignalType getSignalType() const { return m_type; }
    /** Whether less than the interval has passed since the last send (never before the first). */
    bool isThrottled() const;
    /**
     * Unless throttled and not forced, hands the signal to the access object and restarts the
     * interval, whatever the access object answered; its answer.
     */
    bool send(ActivityCompletion completion, bool force);

private:
    ActivitySignalType m_type;
    std::uint64_t m_interval_ms;
    std::weak_ptr<ActivityControllerAccess> m_access;
    ActivityClock m_clock;
    mutable std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_last_send;  // none: never sent
};

/**
 * Receives every request to signal, throttles each type on its own and, when the web service accepts a
 * signal, posts bus key 20 (activitySignalAccepted) on the main thread with the type's number.
 * `signal`: main thread.
 */
class ActivityController final : public ActivityControllerDelegate,
                                 public std::enable_shared_from_this<ActivityController> {
public:
    struct Config {
        std::uint64_t interval_ms = 10000;
    };

    /** `clock` empty: the steady clock. */
    ActivityController(const Config& config, const std::shared_ptr<ActivityControllerAccessDelegate>& access,
                       ActivityClock clock = {});

    bool signal(std::int32_t type, bool force) override;

private:
    std::uint64_t m_interval_ms;
    std::shared_ptr<ActivityControllerAccess> m_access;
    std::unordered_map<std::int32_t, std::shared_ptr<ActivitySender>> m_senders;
};

}  // namespace VELTRANO
