#include "AdsProvider.h"

#include "AdsFilter.h"

#include <CountryUtility.h>
#include <LocaleParameter.h>

#include <utility>

namespace VELTRANO {

AdsProvider::AdsProvider(Config config, const std::shared_ptr<AdsProviderDependency>& dependency,
                         const std::shared_ptr<AdsAccessDelegate>& access,
                         const std::shared_ptr<WidgetManager>& widgets,
                         std::shared_ptr<InformationClock> clock)
    : WidgetBroadcastProvider(widgets),
      m_dependency(dependency),
      m_access(access),
      m_cache(config.cacheSeconds, std::move(clock), *this, kStatusWidget, kContentWidget,
              [](Ads& ads) { ads.sortForDisplay(); }) {}

std::string AdsProvider::getAdsJsonString() const {
    const auto dependency = m_dependency.lock();
    return dependency ? m_cache.json<AdsFilter>(dependency->accountDataSource()) : std::string();
}

LoadingStatus AdsProvider::getAdsStatus() const {
    return m_cache.status();
}

bool AdsProvider::fetchAds(bool force) {
    const auto dependency = m_dependency.lock();
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    if (!system || !account) {
        return false;
    }
    if (m_cache.answeredFromCache(force)) {
        return true;
    }
    const auto access = m_access.lock();
    if (!access) {
        return false;
    }
    return m_cache.start([&] {
        const LocaleParameter locale{CountryUtility::value(account->getCountryCode()), system->getLanguage()};
        return access->downloadAds(locale,
                                   InformationCache<Ads>::handlerOf(weak_from_this(), &AdsProvider::m_cache));
    });
}

}  // namespace VELTRANO
