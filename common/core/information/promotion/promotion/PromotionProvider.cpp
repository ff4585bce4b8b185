/*
 * Keeps one downloaded promotion list and serves it as JSON. A fetch either announces the held
 * list while it is fresh, or works out country and language and queues a download, whose answer
 * reaches `handle` on a worker thread. The mutex covers the list alone; broadcasts happen outside
 * it, so a listener may read the JSON at once.
 */
#include "PromotionProvider.h"

#include <CountryUtility.h>
#include <JsonSerializer.h>

#include <utility>

namespace VELTRANO {

std::optional<LocaleParameter> PromotionProviderDependency::localeOf(
    const std::shared_ptr<PromotionProviderDependency>& dependency) {
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    // Both data sources are needed: with either one gone, or the dependency itself null, there is
    // no locale and so no request.
    if (!system || !account) {
        return std::nullopt;
    }
    return LocaleParameter{CountryUtility::value(account->getCountryCode()), system->getLanguage()};
}

PromotionProvider::PromotionProvider(const Config& config,
                                     const std::shared_ptr<PromotionProviderDependency>& dependency,
                                     const std::shared_ptr<PromotionAccessDelegate>& access,
                                     const std::shared_ptr<WidgetManager>& widgets,
                                     std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_config(config),
      m_access(std::make_shared<PromotionAccess>(access)),
      m_dependency(dependency),
      m_clock(clock ? std::move(clock) : InformationClock::system()) {}

std::string PromotionProvider::getPromotionJsonString() const {
    const int64_t now = m_clock->nowSeconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serialized under the lock, since an answer may swap the list out and destroy it meanwhile.
    return m_promotion ? JsonSerializer::serialize(PromotionAt{*m_promotion, now}) : std::string();
}

bool PromotionProvider::isFresh() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_promotion && m_promotion->fetchedAt != InformationTime{} &&
           isCacheFresh(m_promotion->fetchedAt, m_clock->now(), m_config.cacheSeconds);
}

bool PromotionProvider::fetchPromotion(bool force) {
    if (!force && isFresh()) {
        broadcastWidget(kContentWidget, "");
        return true;
    }
    const std::optional<LocaleParameter> locale = PromotionProviderDependency::localeOf(m_dependency.lock());
    if (!locale) {
        return false;
    }
    return m_status.start([&] {
        return m_access->downloadPromotion(
            *locale, promotion::deliverTo(weak_from_this(), &PromotionProvider::handle));
    });
}

void PromotionProvider::handle(const WebResponse::Error& error, std::unique_ptr<Promotion> record) {
    m_status.set(LoadingStatus::idle);
    // A failure keeps the previous list and its time; only the status change is announced.
    if (error.failed != 0 || !record) {
        return;
    }
    // Restamped with the provider's own clock, the one `isFresh` compares against. A zero time
    // stays zero: the list is shown, yet the next unforced fetch downloads again.
    if (record->fetchedAt != InformationTime{}) {
        record->fetchedAt = m_clock->now();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_promotion.swap(record);
    }
    record.reset();  // the previous list, outside the lock
    broadcastWidget(kContentWidget, "");
}

}  // namespace VELTRANO
