#pragma once

#include "IPromotionStatusProvider.h"
#include "PromotionStatusAccess.h"

#include <BroadcastProvider.h>
#include <InformationClock.h>
#include <PromotionRecordCache.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The user's mission progress per promotion, one record per id, each reused for `Config::cacheSeconds`;
 * every record is made stale when a session starts (key 3 with "in session") or an activity signal was
 * accepted (key 20), and dropped when the user signs out (key 1 leaves "logged in"). Announces on the
 * news panel widget 13 (entity id: the promotion) whenever a record is stored or announced, and widget
 * 14 after a registration (key 19). Main thread; answers on the web client's worker thread.
 */
class PromotionStatusProvider final : public std::enable_shared_from_this<PromotionStatusProvider>,
                                      public IPromotionStatusProvider,
                                      public BroadcastProvider,
                                      public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 60;
    };
    static constexpr int64_t kStatusWidget = 13;
    static constexpr int64_t kRegisteredWidget = 14;

    PromotionStatusProvider(const Config& config,
                            const std::shared_ptr<PromotionStatusAccessDelegate>& access,
                            const std::shared_ptr<WidgetManager>& widgets,
                            std::shared_ptr<InformationClock> clock = nullptr);

    /** Subscribes to keys 19, 20, 3 and 1 on the main broadcaster. */
    void initialize();
    /** Leaves every key. */
    void finalize();

    std::string getPromotionStatusJsonString(const std::string& id) const override {
        return m_records.json(id);
    }
    /** False, the record no longer loading, when the web client did not take the request. */
    bool fetchPromotionStatus(const std::string& id, bool force) override;

    /** Makes every record stale; their JSON is still served. */
    void invalidateCache() { m_records.invalidate(); }

private:
    friend struct promotion::Settling;

    void store(const PromotionStatus& record);
    /** A record the web service sent, fetched now unless it was incomplete. */
    void received(PromotionStatus record);
    /** The record shown while a download ran, stored again no longer loading. */
    void settle(PromotionStatus working);

    const std::shared_ptr<PromotionStatusAccess> m_access;
    const std::shared_ptr<InformationClock> m_clock;
    PromotionRecordCache<PromotionStatus> m_records;
};

}  // namespace VELTRANO
