#pragma once

#include "Notification.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VELTRANO {

/**
 * A notification bus. Subscribers are (owner, key, handler); an owner is held weakly, and its handler
 * is dropped once the owner is gone. `post` copies the key's subscribers under the lock and calls them
 * outside it, on the posting thread, so a handler may subscribe, unsubscribe or post itself.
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

    /** Stores `handler` for (owner, key), replacing the owner's earlier handler of that key. An empty
     *  owner or handler stores nothing. */
    void subscribe(const std::weak_ptr<const void>& owner, Notification::Key key, Handler handler);

    /** Drops the owner's handler of `key`, if any. */
    void unsubscribe(const std::weak_ptr<const void>& owner, Notification::Key key);

    /** Calls the handler of every subscriber of `key` whose owner still exists, in subscription order,
     *  on this thread. An exception a handler throws is caught and logged so that the others still run. */
    void post(Notification::Key key);

private:
    struct Subscriber {
        std::weak_ptr<const void> owner;
        std::shared_ptr<const Handler> handler;
    };

    std::recursive_mutex m_mutex;
    std::map<Notification::Key, std::vector<Subscriber>> m_subscribers;
};

/** Where the process's broadcasters are found. */
class BroadcastProvider final {
public:
    /** The main station. */
    static constexpr int32_t kMain = 0;

    /** The process-wide broadcaster of `selector` (0 the main one), made on first use and kept until exit.
     *  Any thread. */
    static std::shared_ptr<Broadcaster> broadcaster(int32_t selector = kMain);
};

}  // namespace VELTRANO
