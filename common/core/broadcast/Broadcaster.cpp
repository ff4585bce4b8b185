/*
 * Keeps, for each key, an ordered list of weakly held owners with their handlers, and delivers by
 * walking a copy of that list. Subscribing and both forms of unsubscribing edit the lists under
 * one mutex, which posting takes just long enough to copy. The main-thread form leaves this
 * object's lists alone and passes the notification to the platform layer. Dead owners are skipped
 * on delivery and cleared from a key's list at the next subscription to that key.
 */
#include "Broadcaster.h"

#include "BroadcastStation.h"
#include "PlatformBroadcaster.h"

#include <vtinternallog.h>

#include <exception>
#include <string>
#include <utility>

namespace VELTRANO {

namespace {

// Two weak pointers are the same owner when neither orders before the other, which compares
// control blocks, not addresses. This still works after the owner has expired, when `lock` would
// give null for both sides.
bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

std::string keyText(Notification::Key key) {
    return std::to_string(static_cast<int32_t>(key));
}

}  // namespace

void Broadcaster::subscribe(const std::weak_ptr<const void>& owner, Notification::Key key, Handler handler) {
    if (owner.expired() || !handler) {
        return;
    }
    // Sharing the handler makes the copy in `post` cheap and keeps a replaced or removed handler
    // alive until a delivery already under way has finished with it.
    auto shared_handler = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<Subscriber>& list = m_subscribers[key];
    // Entries of owners that died without leaving would otherwise pile up.
    std::erase_if(list, [](const Subscriber& s) { return s.owner.expired(); });
    for (Subscriber& subscriber : list) {
        if (sameOwner(subscriber.owner, owner)) {
            subscriber.handler = std::move(shared_handler);
            return;
        }
    }
    list.push_back(Subscriber{owner, std::move(shared_handler)});
}

void Broadcaster::unsubscribe(const std::weak_ptr<const void>& owner, Notification::Key key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto found = m_subscribers.find(key);
    if (found != m_subscribers.end()) {
        std::erase_if(found->second, [&](const Subscriber& s) { return sameOwner(s.owner, owner); });
    }
}

void Broadcaster::unsubscribe(const std::weak_ptr<const void>& owner) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // `erase` already returns the next entry, so the iterator is advanced only when the list is
    // kept.
    for (auto entry = m_subscribers.begin(); entry != m_subscribers.end();) {
        std::erase_if(entry->second, [&](const Subscriber& s) { return sameOwner(s.owner, owner); });
        if (entry->second.empty()) {
            entry = m_subscribers.erase(entry);
        } else {
            ++entry;
        }
    }
}

void Broadcaster::post(Notification::Key key) const {
    post(Notification(key));
}

void Broadcaster::post(const Notification& notification) const {
    std::vector<Subscriber> copy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A plain `find` adds no entry, so posting a key nobody subscribed to does not make it
        // appear in `keys`.
        auto found = m_subscribers.find(notification.key());
        if (found == m_subscribers.end()) {
            return;
        }
        // With owners A then B, if A's handler unsubscribes B, B is still in this copy and runs
        // once more; the next post leaves it out.
        copy = found->second;
    }
    for (const Subscriber& subscriber : copy) {
        // The owner is held for the call, so it cannot vanish while its handler runs.
        const std::shared_ptr<const void> alive = subscriber.owner.lock();
        // The owner may have died since the copy was taken, even through an earlier handler in
        // this loop.
        if (!alive) {
            continue;
        }
        // One faulty subscriber must not cost the others their notification.
        try {
            (*subscriber.handler)(notification);
        } catch (const std::exception& e) {
            addILog(
                "Broadcaster handler exception",
                std::map<std::string, std::string>{{"key", keyText(notification.key())}, {"what", e.what()}},
                IVTInternalLog::OTHER, IVTInternalLog::ERR);
        } catch (...) {
            addILog(
                "Broadcaster handler exception",
                std::map<std::string, std::string>{{"key", keyText(notification.key())}, {"what", "unknown"}},
                IVTInternalLog::OTHER, IVTInternalLog::ERR);
        }
    }
}

void Broadcaster::postOnMainThread(Notification::Key key) const {
    postOnMainThread(Notification(key));
}

void Broadcaster::postOnMainThread(const Notification& notification) const {
    PlatformBroadcaster::requestMainThreadPost(notification);
}

std::vector<Notification::Key> Broadcaster::keys() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<Notification::Key> result;
    result.reserve(m_subscribers.size());
    for (const auto& entry : m_subscribers) {
        result.push_back(entry.first);
    }
    return result;
}

}  // namespace VELTRANO
