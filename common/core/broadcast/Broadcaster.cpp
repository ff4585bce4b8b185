#include "Broadcaster.h"

#include <vtinternallog.h>

#include <exception>
#include <string>
#include <utility>

namespace VELTRANO {

namespace {

bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void Broadcaster::subscribe(const std::weak_ptr<const void>& owner, Notification::Key key, Handler handler) {
    if (owner.expired() || !handler) {
        return;
    }
    auto shared_handler = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<Subscriber>& list = m_subscribers[key];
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

void Broadcaster::post(Notification::Key key) {
    std::vector<Subscriber> copy;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto found = m_subscribers.find(key);
        if (found == m_subscribers.end()) {
            return;
        }
        copy = found->second;
    }
    const Notification notification(key);
    for (const Subscriber& subscriber : copy) {
        // The owner is held for the call, so it cannot vanish while its handler runs.
        std::shared_ptr<const void> alive = subscriber.owner.lock();
        if (!alive) {
            continue;
        }
        try {
            (*subscriber.handler)(notification);
        } catch (const std::exception& e) {
            addILog("Broadcaster handler exception", std::map<std::string, std::string>{{"what", e.what()}},
                    IVTInternalLog::OTHER, IVTInternalLog::ERR);
        } catch (...) {
            addILog("Broadcaster handler exception", IVTInternalLog::OTHER, IVTInternalLog::ERR);
        }
    }
}

std::shared_ptr<Broadcaster> BroadcastProvider::broadcaster(int32_t selector) {
    static std::mutex mutex;
    static std::map<int32_t, std::shared_ptr<Broadcaster>> stations;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<Broadcaster>& station = stations[selector];
    if (!station) {
        station = std::make_shared<Broadcaster>();
    }
    return station;
}

}  // namespace VELTRANO
