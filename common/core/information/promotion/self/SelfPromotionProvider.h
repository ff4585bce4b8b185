#pragma once

#include "ISelfPromotionProvider.h"
#include "SelfPromotionAccess.h"

#include <BroadcastProvider.h>
#include <PromotionLoading.h>
#include <InformationClock.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The ids of the promotions the signed-in user registered for, reused for `Config::cacheSeconds` and
 * downloaded again at once after each successful registration (bus key 19). When the user signs out
 * (key 1 leaves "logged in") the ids are dropped: they were that user's. Announces on the news panel
 * widget 7 at every status change and widget 8 when ids are announced. Main thread; answers on the web
 * client's worker thread (the mutex guards ids and their time, the status is atomic).
 */
class SelfPromotionProvider final : public std::enable_shared_from_this<SelfPromotionProvider>,
                                    public ISelfPromotionProvider,
                                    public BroadcastProvider,
                                    public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 3600;
    };
    static constexpr int64_t kStatusWidget = 7;
    static constexpr int64_t kContentWidget = 8;

    SelfPromotionProvider(const Config& config, const std::shared_ptr<SelfPromotionAccessDelegate>& access,
                          const std::shared_ptr<WidgetManager>& widgets,
                          std::shared_ptr<InformationClock> clock = nullptr);

    /** Subscribes to keys 19 and 1 on the main broadcaster. */
    void initialize();
    /** Leaves every key. */
    void finalize();

    std::vector<std::string> getSelfPromotionIds() const override;
    LoadingStatus getSelfPromotionStatus() const override { return m_status.get(); }
    /** False, the status back to idle, when the web client did not take the request. */
    bool fetchSelfPromotion(bool force) override;

private:
    bool isFresh() const;
    bool download();
    void handle(const WebResponse::Error& error, std::unique_ptr<Promotion> record);
    void forgetUser();

    const Config m_config;
    const std::shared_ptr<SelfPromotionAccess> m_access;
    const std::shared_ptr<InformationClock> m_clock;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_ids;  // guarded by m_mutex
    InformationTime m_fetched_at{};  // guarded by m_mutex
    promotion::LoadingWidget m_status{*this, kStatusWidget};
};

}  // namespace VELTRANO
