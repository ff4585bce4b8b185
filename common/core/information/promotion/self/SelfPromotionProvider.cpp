/*
 * Downloads the promotions the user registered for and keeps only their ids and the fetch time.
 * Pages start a download through `fetchSelfPromotion`, the bus through the subscriptions made in
 * `initialize`; both paths end in `handle`, which swaps the new ids in under the mutex and then
 * broadcasts. `initialize` must run once a shared pointer owns the object, because subscriptions
 * and callbacks go through `weak_from_this`.
 */
#include "SelfPromotionProvider.h"

#include <Broadcaster.h>
#include <JsonSerializer.h>
#include <LifecycleState.h>
#include <Notification.h>

#include <utility>

namespace VELTRANO {

bool SelfPromotionAccess::downloadRegisteredPromotion(Callback callback) const {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    return delegate->downloadRegisteredPromotion(promotion::recordHandler<SelfPromotionAccess, Promotion>(
        weak_from_this(), &JsonSerializer::deserialize<Promotion>, std::move(callback)));
}

SelfPromotionProvider::SelfPromotionProvider(const Config& config,
                                             const std::shared_ptr<SelfPromotionAccessDelegate>& access,
                                             const std::shared_ptr<WidgetManager>& widgets,
                                             std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_config(config),
      m_access(std::make_shared<SelfPromotionAccess>(access)),
      m_clock(clock ? std::move(clock) : InformationClock::system()) {}

void SelfPromotionProvider::initialize() {
    const auto bus = broadcaster();
    if (!bus) {
        return;
    }
    // Captured weakly, so that a subscription does not keep the provider alive.
    const std::weak_ptr<SelfPromotionProvider> weak = weak_from_this();
    bus->subscribe(weak, Notification::Key::promotionRegistered, [weak](const Notification& notification) {
        const auto self = weak.lock();
        // The presence of the key counts, not its value. The download skips the freshness check,
        // since ids fetched a moment ago still lack the new registration.
        if (self && notification.appendix().count(Notification::appendiceGeneralKey) != 0) {
            (void)self->download();
        }
    });
    bus->subscribe(weak, Notification::Key::loginState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* state = notification.payload<LoginState>();
        // Without this payload nothing happens; every state but `loggedIn` drops the ids.
        if (self && state != nullptr && *state != LoginState::loggedIn) {
            self->forgetUser();
        }
    });
}

void SelfPromotionProvider::finalize() {
    if (const auto bus = broadcaster()) {
        bus->unsubscribe(weak_from_this());
    }
}

std::vector<std::string> SelfPromotionProvider::getSelfPromotionIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ids;
}

bool SelfPromotionProvider::isFresh() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero means no usable fetch time: before the first answer, after `forgetUser`, or when the
    // record came without one.
    return m_fetched_at != InformationTime{} &&
           isCacheFresh(m_fetched_at, m_clock->now(), m_config.cacheSeconds);
}

bool SelfPromotionProvider::fetchSelfPromotion(bool force) {
    if (!force && isFresh()) {
        broadcastWidget(kContentWidget, "");
        return true;
    }
    return download();
}

bool SelfPromotionProvider::download() {
    return m_status.start([&] {
        return m_access->downloadRegisteredPromotion(
            promotion::deliverTo(weak_from_this(), &SelfPromotionProvider::handle));
    });
}

void SelfPromotionProvider::handle(const WebResponse::Error& error, std::unique_ptr<Promotion> record) {
    m_status.set(LoadingStatus::idle);
    if (error.failed != 0 || !record) {
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(record->items.size());
    for (const PromotionItem& item : record->items) {
        ids.push_back(item.id);
    }
    // Zero is carried over, so such ids are served but the next unforced fetch downloads again;
    // otherwise the time comes from the clock that `isFresh` reads.
    const InformationTime fetched_at =
        record->fetchedAt != InformationTime{} ? m_clock->now() : InformationTime{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.swap(ids);
        m_fetched_at = fetched_at;
    }
    broadcastWidget(kContentWidget, "");
}

void SelfPromotionProvider::forgetUser() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.clear();
        // Cleared together with the ids: an empty list with a recent time would pass for fresh,
        // and the next user's unforced fetch would download nothing.
        m_fetched_at = InformationTime{};
    }
    broadcastWidget(kContentWidget, "");
}

}  // namespace VELTRANO
