#pragma once

#include "Notification.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VELTRANO {

/**
 * A keyed notification bus. A subscriber is (owner, key, handler); the owner is held weakly, so the bus
 * never keeps a subscriber alive, and an owner has at most one handler per key. `post` copies the key's
 * subscribers under the lock and calls them outside it, on the posting thread, in subscription order:
 * a handler may post, subscribe or unsubscribe, and such changes take effect from the next delivery.
 * A handler that throws is logged once and the others still run.
 *
 * Every operation may be called from any thread.
 */
class Broadcaster final {
public:
    using Handler = std::function<void(const Notification&)>;

    Broadcaster() = default;
    ~Broadcaster() = default;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;
    Broadcaster(Broadcaster&&) = delete;
    Broadcaster& operator=(Broadcaster&&) = delete;

    /** Stores `handler` for (owner, key), replacing the owner's earlier handler of that key (in its place
     *  in the order). An empty or expired owner, or an empty handler, stores nothing. */
    void subscribe(const std::weak_ptr<const void>& owner, Notification::Key key, Handler handler);

    /** Drops the owner's handler of `key`, if any; the owner's other keys stay. A key left without
     *  subscribers stays known (see `keys`). */
    void unsubscribe(const std::weak_ptr<const void>& owner, Notification::Key key);

    /** Drops every handler of the owner and forgets every key left without subscribers. */
    void unsubscribe(const std::weak_ptr<const void>& owner);

    /** Delivers a notification with only `key` set. */
    void post(Notification::Key key) const;

    /** Calls the handler of every subscriber of the key whose owner still exists, on this thread; the
     *  owner is held alive while its handler runs. */
    void post(const Notification& notification) const;

    /** `postOnMainThread` of a notification with only `key` set. */
    void postOnMainThread(Notification::Key key) const;

    /**
     * Delivers on the main thread through the main broadcaster of the station, whichever broadcaster
     * this is called on: before returning when called on the main thread, otherwise from a copy queued on
     * the current main queue, so notifications posted from other threads arrive in post order. Without a
     * main queue (or once it has ended) the notification is dropped and logged. Never throws.
     */
    void postOnMainThread(const Notification& notification) const;

    /** The keys that hold a subscriber list (possibly emptied by the owner-and-key `unsubscribe`). */
    std::vector<Notification::Key> keys() const;

private:
    struct Subscriber {
        std::weak_ptr<const void> owner;
        std::shared_ptr<const Handler> handler;
    };

    mutable std::recursive_mutex m_mutex;
    std::map<Notification::Key, std::vector<Subscriber>> m_subscribers;
};

}  // namespace VELTRANO

#include "BroadcastProvider.h"
