/*
 * Carries a signal from the controller through a per-type throttle to the delegate that calls the
 * web service, and brings the response back along the same chain. The controller picks the sender,
 * the sender checks its interval, and the access object chooses the presence or activity call.
 * Each stage wraps the completion with a weak reference to itself, so a late response does nothing
 * once a stage is gone. For that to work, all three must be owned by a shared_ptr.
 */
#include "ActivityController.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <Notification.h>

namespace VELTRANO {

ActivityControllerAccess::ActivityControllerAccess(
    const std::shared_ptr<ActivityControllerAccessDelegate>& delegate)
    : m_delegate(delegate) {}

bool ActivityControllerAccess::signal(ActivitySignalType type, ActivityCompletion completion) {
    switch (type) {
        case ActivitySignalType::presence:
            return signalPresence(std::move(completion));
        case ActivitySignalType::recording:
        case ActivitySignalType::metronome:
        case ActivitySignalType::audioPlayer:
            return signalActivity(type, std::move(completion));
    }
    // Reached only by a number outside the enumeration, which a cast can produce.
    return false;
}

bool ActivityControllerAccess::signalPresence(ActivityCompletion completion) {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    delegate->signalPresence(handler(std::move(completion)));
    return true;
}

bool ActivityControllerAccess::signalActivity(ActivitySignalType type, ActivityCompletion completion) {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    // The wall clock is used here because the service gets a calendar time; the throttle runs on
    // its own clock.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    delegate->signalActivity(ActivityParameter{type, seconds.count()}, handler(std::move(completion)));
    return true;
}

WebResultCallback ActivityControllerAccess::handler(ActivityCompletion completion) {
    // The callback holds no strong reference, so a pending request does not keep this object
    // alive. Its result is true only for a response without an error.
    return [weak = weak_from_this(), completion = std::move(completion)](const WebResponse& response) {
        if (weak.expired()) {
            return false;
        }
        const WebResponse::Error error = WebResponse::Error::from(response);
        if (completion) {
            completion(error);
        }
        return error.failed == 0;
    };
}

ActivitySender::ActivitySender(ActivitySignalType type, std::uint64_t interval_ms,
                               const std::shared_ptr<ActivityControllerAccess>& access, ActivityClock clock)
    : m_type(type), m_interval_ms(interval_ms), m_access(access), m_clock(std::move(clock)) {}

bool ActivitySender::isThrottled() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_last_send.has_value()) {
        return false;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - *m_last_send);
    // The sign is tested first, since a negative time cast to unsigned would look huge and lift
    // the throttle. With an interval of 10000, 9999 ms is still throttled and 10000 is not.
    return elapsed.count() < 0 || static_cast<std::uint64_t>(elapsed.count()) < m_interval_ms;
}

bool ActivitySender::send(ActivityCompletion completion, bool force) {
    if (!force && isThrottled()) {
        return false;
    }
    // Without an access object the call ends before the time is recorded, so this failure does not
    // start an interval.
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    const bool handed = access->signal(m_type, [weak = weak_from_this(), completion = std::move(completion)](
                                                   const WebResponse::Error& error) {
        if (!weak.expired() && completion) {
            completion(error);
        }
    });
    // Locked only after the hand-over: the mutex is not recursive, and a completion run during
    // signal may call isThrottled.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_last_send = m_clock();
    return handed;
}

ActivityController::ActivityController(const Config& config,
                                       const std::shared_ptr<ActivityControllerAccessDelegate>& access,
                                       ActivityClock clock)
    : m_interval_ms(config.interval_ms), m_access(std::make_shared<ActivityControllerAccess>(access)) {
    if (!clock) {
        clock = [] { return std::chrono::steady_clock::now(); };
    }
    // The keys 0 to 3 must match the numbers of ActivitySignalType; a new type needs a higher
    // bound here, or signal finds no sender for it.
    for (std::int32_t type = 0; type < 4; ++type) {
        m_senders.emplace(type, std::make_shared<ActivitySender>(static_cast<ActivitySignalType>(type),
                                                                 m_interval_ms, m_access, clock));
    }
}

bool ActivityController::signal(std::int32_t type, bool force) {
    const auto sender = m_senders.find(type);
    if (!m_access || sender == m_senders.end()) {
        return false;
    }
    return sender->second->send(
        [weak = weak_from_this(), type](const WebResponse::Error& error) {
            // A refused signal posts nothing, yet its interval keeps running in the sender.
            if (weak.expired() || error.failed != 0) {
                return;
            }
            if (const auto bus = BroadcastProvider::broadcaster()) {
                bus->postOnMainThread(Notification(Notification::Key::activitySignalAccepted, std::string(),
                                                   {}, {{Notification::appendiceGeneralKey, type}}));
            }
        },
        force);
}

}  // namespace VELTRANO
