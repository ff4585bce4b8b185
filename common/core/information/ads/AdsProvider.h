#pragma once

#include "Ads.h"
#include "IAdsProvider.h"

#include <AdsAccessDelegate.h>
#include <BroadcastProvider.h>
#include <InformationCache.h>
#include <InformationClock.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * Downloads the ads for the account's country and the language, puts them into display order, keeps
 * them for `Config::cacheSeconds` and gives the pages those valid now for the account's country.
 * Announces on the news panel: widget 3 at every status change, widget 4 whenever the JSON may have
 * changed. Main thread; the answer is read and sorted on the web client's worker thread.
 */
class AdsProvider final : public std::enable_shared_from_this<AdsProvider>,
                          public IAdsProvider,
                          public BroadcastProvider,
                          public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 3600;
    };
    static constexpr int64_t kStatusWidget = 3;
    static constexpr int64_t kContentWidget = 4;

    /** The last three are kept weakly. `clock` is the system clock unless a test gives another. */
    AdsProvider(Config config, const std::shared_ptr<AdsProviderDependency>& dependency,
                const std::shared_ptr<AdsAccessDelegate>& access,
                const std::shared_ptr<WidgetManager>& widgets,
                std::shared_ptr<InformationClock> clock = nullptr);

    std::string getAdsJsonString() const override;
    LoadingStatus getAdsStatus() const override;
    /** False, with nothing broadcast, while the dependency or either of its data sources is missing;
     *  false when the access delegate is gone or the web client did not take the request. */
    bool fetchAds(bool force) override;

private:
    std::weak_ptr<AdsProviderDependency> m_dependency;
    std::weak_ptr<AdsAccessDelegate> m_access;
    InformationCache<Ads> m_cache;
};

}  // namespace VELTRANO
