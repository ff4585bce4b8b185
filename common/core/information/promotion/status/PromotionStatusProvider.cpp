/*
 * Keeps the mission status of each promotion in the record cache and announces changes with the
 * promotion's id. A fetch stores a loading copy and queues the download; the settling handler
 * finishes it on a worker thread through `received` or `settle`, and both pass through `store`,
 * which broadcasts after the cache has released its lock. Bus events make records stale or drop
 * them. `initialize` needs a shared owner, as the subscriptions hold the object weakly.
 */
#include "PromotionStatusProvider.h"

#include <ActivityParameter.h>
#include <Broadcaster.h>
#include <JsonSerializer.h>
#include <LifecycleState.h>
#include <Notification.h>

#include <utility>

namespace VELTRANO {

bool PromotionStatusAccess::downloadPromotionStatus(const std::string& id, Callback callback) const {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    return delegate->downloadPromotionStatus(
        id, promotion::recordHandler<PromotionStatusAccess, PromotionStatus>(
                weak_from_this(), &JsonSerializer::deserialize<PromotionStatus>, std::move(callback)));
}

PromotionStatusProvider::PromotionStatusProvider(const Config& config,
                                                 const std::shared_ptr<PromotionStatusAccessDelegate>& access,
                                                 const std::shared_ptr<WidgetManager>& widgets,
                                                 std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_access(std::make_shared<PromotionStatusAccess>(access)),
      m_clock(clock ? std::move(clock) : InformationClock::system()),
      m_records(config.cacheSeconds) {}

void PromotionStatusProvider::initialize() {
    const auto bus = broadcaster();
    if (!bus) {
        return;
    }
    const std::weak_ptr<PromotionStatusProvider> weak = weak_from_this();
    bus->subscribe(weak, Notification::Key::promotionRegistered, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* id = notification.payload<std::string>();
        if (self && id != nullptr && !id->empty()) {
            self->broadcastWidget(kRegisteredWidget, *id);
        }
    });
    bus->subscribe(weak, Notification::Key::activitySignalAccepted, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* type = notification.payload<ActivitySignalType>();
        // Signal types 0 to 3 count: 3 invalidates the cache, 4 or -1 leaves it as it is.
        if (self && type != nullptr && static_cast<int32_t>(*type) >= 0 && static_cast<int32_t>(*type) <= 3) {
            self->invalidateCache();
        }
    });
    bus->subscribe(weak, Notification::Key::sessionState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<SessionState>();
        if (self && state != nullptr && *state == SessionState::inSession) {
            self->invalidateCache();
        }
    });
    bus->subscribe(weak, Notification::Key::loginState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginState>();
        if (self && state != nullptr && *state != LoginState::loggedIn) {
            // The records are the previous user's progress.
            self->m_records.clear();
        }
    });
}

void PromotionStatusProvider::finalize() {
    if (const auto bus = broadcaster()) {
        bus->unsubscribe(weak_from_this());
    }
}

void PromotionStatusProvider::store(const PromotionStatus& record) {
    if (m_records.store(record)) {
        broadcastWidget(kStatusWidget, record.id);
    }
}

void PromotionStatusProvider::received(PromotionStatus record) {
    // A record read whole is restamped with the provider's clock, which freshness is measured by;
    // a zero time is kept, so a partly read record is not taken for a new one.
    if (record.fetchedAt != InformationTime{}) {
        record.fetchedAt = m_clock->now();
    }
    store(record);
}

// A record held before the download keeps its old fetch time here, so a failure does not renew it.
void PromotionStatusProvider::settle(PromotionStatus working) {
    working.isLoading = false;
    store(working);
}

bool PromotionStatusProvider::fetchPromotionStatus(const std::string& id, bool force) {
    if (!force && m_records.isFresh(id, m_clock->now())) {
        broadcastWidget(kStatusWidget, id);
        return true;
    }
    const PromotionStatus working = m_records.loadingCopy(id, m_clock->now());
    // Stored before the request is queued: the answer may arrive on the worker thread before the
    // call returns, and a later store would overwrite it with the loading copy.
    store(working);
    // An answer for another id settles this one too: asked for "a" and given "b", the handler
    // stores "b", then puts "a" back without its loading flag.
    const bool queued =
        m_access->downloadPromotionStatus(id, promotion::Settling::handler(weak_from_this(), working));
    // A request that was not queued gets no answer, so the loading flag has to be cleared here.
    if (!queued) {
        settle(working);
    }
    return queued;
}

}  // namespace VELTRANO
