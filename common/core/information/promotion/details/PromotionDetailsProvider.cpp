#include "PromotionDetailsProvider.h"

#include <Broadcaster.h>
#include <Notification.h>

#include <utility>

namespace VELTRANO {

bool PromotionDetailsAccess::downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                                      Callback callback) const {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    return delegate->downloadPromotionDetails(
        parameter, promotion::recordHandler<PromotionDetailsAccess, PromotionDetails>(
                       weak_from_this(), &PromotionDetailsContainer::read, std::move(callback)));
}

bool PromotionDetailsAccess::registerForPromotion(const std::string& id,
                                                  RegistrationCallback callback) const {
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        return false;
    }
    return delegate->registerForPromotion(
        id, [weak = weak_from_this(), callback = std::move(callback)](const WebResponse& response) {
            if (weak.expired()) {
                return false;
            }
            const WebResponse::Error error = WebResponse::Error::from(response);
            callback(error);
            return error.failed == 0;
        });
}

PromotionDetailsProvider::PromotionDetailsProvider(
    const Config& config, const std::shared_ptr<PromotionDetailsProviderDependency>& dependency,
    const std::shared_ptr<PromotionDetailsAccessDelegate>& access,
    const std::shared_ptr<WidgetManager>& widgets, std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_access(std::make_shared<PromotionDetailsAccess>(access)),
      m_dependency(dependency),
      m_clock(clock ? std::move(clock) : InformationClock::system()),
      m_details(config.cacheSeconds) {}

std::string PromotionDetailsProvider::getPromotionDetailsJsonString(const std::string& id) const {
    return m_details.json(id);
}

void PromotionDetailsProvider::store(const PromotionDetails& record) {
    if (m_details.store(record)) {
        broadcastWidget(kDetailsWidget, record.id);
    }
}

void PromotionDetailsProvider::received(PromotionDetails record) {
    if (record.fetchedAt != InformationTime{}) {
        record.fetchedAt = m_clock->now();
    }
    store(record);
}

void PromotionDetailsProvider::settle(PromotionDetails working) {
    working.isLoading = false;
    store(working);
}

bool PromotionDetailsProvider::fetchPromotionDetails(const std::string& id, bool force) {
    if (!force && m_details.isFresh(id, m_clock->now())) {
        broadcastWidget(kDetailsWidget, id);
        return true;
    }
    const std::optional<LocaleParameter> locale = PromotionProviderDependency::localeOf(m_dependency.lock());
    if (!locale) {
        return false;
    }
    const PromotionDetails working = m_details.loadingCopy(id, m_clock->now());
    store(working);
    const bool queued = m_access->downloadPromotionDetails(
        PromotionDetailsParameter{*locale, id}, promotion::Settling::handler(weak_from_this(), working));
    if (!queued) {
        settle(working);
    }
    return queued;
}

bool PromotionDetailsProvider::registerForPromotion(const std::string& id) {
    return m_registration.start([&] {
        return m_access->registerForPromotion(
            id, [weak = weak_from_this(), id](const WebResponse::Error& error) {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                self->m_registration.set(LoadingStatus::idle);
                if (error.failed != 0) {
                    return;
                }
                if (const auto bus = broadcaster()) {
                    bus->postOnMainThread(Notification(Notification::Key::promotionRegistered, std::string(),
                                                       {}, {{Notification::appendiceGeneralKey, id}}));
                }
            });
    });
}

}  // namespace VELTRANO
