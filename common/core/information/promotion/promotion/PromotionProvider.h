#pragma once

#include "IPromotionProvider.h"
#include "PromotionAccess.h"
#include "PromotionLoading.h"

#include <InformationClock.h>
#include <Promotion.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO {

/**
 * The campaigns offered for the account's country and the language: downloaded from "promotions",
 * reused for `Config::cacheSeconds`, served as the pages' JSON. Announces on the news panel widget 5 at
 * every status change and widget 6 when a list is announced. Main thread; answers are handled on the
 * web client's worker thread (the mutex guards the list, the status is atomic).
 */
class PromotionProvider final : public std::enable_shared_from_this<PromotionProvider>,
                                public IPromotionProvider,
                                public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 3600;
    };
    static constexpr int64_t kStatusWidget = 5;
    static constexpr int64_t kContentWidget = 6;

    /** Dependency and access delegate are held weakly. `clock` is the system clock unless a test gives one.
     */
    PromotionProvider(const Config& config, const std::shared_ptr<PromotionProviderDependency>& dependency,
                      const std::shared_ptr<PromotionAccessDelegate>& access,
                      const std::shared_ptr<WidgetManager>& widgets,
                      std::shared_ptr<InformationClock> clock = nullptr);

    std::string getPromotionJsonString() const override;
    LoadingStatus getPromotionStatus() const override { return m_status.get(); }
    /** False with nothing changed while the dependency or a data source is missing; false, the status
     *  back to idle, when the web client did not take the request. */
    bool fetchPromotion(bool force) override;

private:
    bool isFresh() const;
    void handle(const WebResponse::Error& error, std::unique_ptr<Promotion> record);

    const Config m_config;
    const std::shared_ptr<PromotionAccess> m_access;
    const std::weak_ptr<PromotionProviderDependency> m_dependency;
    const std::shared_ptr<InformationClock> m_clock;
    mutable std::mutex m_mutex;
    std::unique_ptr<Promotion> m_promotion;  // guarded by m_mutex
    promotion::LoadingWidget m_status{*this, kStatusWidget};
};

}  // namespace VELTRANO
