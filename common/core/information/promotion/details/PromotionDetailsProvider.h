#pragma once

#include "IPromotionDetailsProvider.h"
#include "PromotionDetailsAccess.h"

#include <BroadcastProvider.h>
#include <IPromotionProvider.h>
#include <InformationClock.h>
#include <PromotionLoading.h>
#include <PromotionRecordCache.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The details of every promotion the user opened, one record per id, each reused for
 * `Config::cacheSeconds`; while one downloads the pages see it with "isLoading" true. Registers the user
 * for a promotion and, on success, posts bus key 19 with the id. Announces on the news panel widget 10
 * (entity id: the promotion) whenever a record is stored or announced, widget 11 at every registration
 * status change. Main thread; answers on the web client's worker thread.
 */
class PromotionDetailsProvider final : public std::enable_shared_from_this<PromotionDetailsProvider>,
                                       public IPromotionDetailsProvider,
                                       public BroadcastProvider,
                                       public WidgetBroadcastProvider {
public:
    struct Config {
        uint64_t cacheSeconds = 3600;
    };
    static constexpr int64_t kDetailsWidget = 10;
    static constexpr int64_t kRegistrationWidget = 11;

    PromotionDetailsProvider(const Config& config,
                             const std::shared_ptr<PromotionDetailsProviderDependency>& dependency,
                             const std::shared_ptr<PromotionDetailsAccessDelegate>& access,
                             const std::shared_ptr<WidgetManager>& widgets,
                             std::shared_ptr<InformationClock> clock = nullptr);

    std::string getPromotionDetailsJsonString(const std::string& id) const override;
    LoadingStatus getPromotionRegistrationStatus() const override { return m_registration.get(); }
    /** False with nothing changed while the dependency or a data source is missing; false, the record
     *  no longer loading, when the web client did not take the request. */
    bool fetchPromotionDetails(const std::string& id, bool force) override;
    /** False, the status back to idle, when the web client did not take the request (an empty id is
     *  never sent). */
    bool registerForPromotion(const std::string& id) override;

private:
    friend struct promotion::Settling;

    void store(const PromotionDetails& record);
    /** A record the web service sent, fetched now unless it was incomplete. */
    void received(PromotionDetails record);
    /** The record shown while a download ran, stored again no longer loading. */
    void settle(PromotionDetails working);

    const std::shared_ptr<PromotionDetailsAccess> m_access;
    const std::weak_ptr<PromotionDetailsProviderDependency> m_dependency;
    const std::shared_ptr<InformationClock> m_clock;
    PromotionRecordCache<PromotionDetails> m_details;
    promotion::LoadingWidget m_registration{*this, kRegistrationWidget};
};

}  // namespace VELTRANO
