#pragma once

#include "IPromotionHolder.h"

#include <InformationClock.h>
#include <WidgetManager.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * Owns the four promotion providers (list, details and registration, mission status, registered
 * promotions) and forwards every operation to one of them; an absent provider answers "", idle, an
 * empty list or false. Keeps no state of its own. Main thread.
 */
class PromotionHolder final : public std::enable_shared_from_this<PromotionHolder>, public IPromotionHolder {
public:
    using Config = PromotionHolderConfig;
    struct Dependency {
        std::shared_ptr<PromotionProviderDependency> promotion;
        std::shared_ptr<PromotionDetailsProviderDependency> promotionDetails;
    };
    struct AccessDelegate {
        std::shared_ptr<PromotionAccessDelegate> promotion;
        std::shared_ptr<PromotionDetailsAccessDelegate> promotionDetails;
        std::shared_ptr<PromotionStatusAccessDelegate> promotionStatus;
        std::shared_ptr<SelfPromotionAccessDelegate> selfPromotion;
    };
    /** The providers a test puts in, any of them absent. */
    struct Providers {
        std::shared_ptr<PromotionProvider> promotion;
        std::shared_ptr<PromotionDetailsProvider> promotionDetails;
        std::shared_ptr<PromotionStatusProvider> promotionStatus;
        std::shared_ptr<SelfPromotionProvider> selfPromotion;
    };

    /** Makes the four providers on the news panel's manager; `clock` is the system clock unless given. */
    PromotionHolder(const Config& config, const Dependency& dependency, const AccessDelegate& access,
                    const std::shared_ptr<WidgetManager>& widgets,
                    const std::shared_ptr<InformationClock>& clock = nullptr);
    /** Holds the given providers as they are. */
    explicit PromotionHolder(Providers providers) : m_providers(std::move(providers)) {}

    void initialize() override;
    void finalize() override;

    std::string getPromotionJsonString() const override;
    LoadingStatus getPromotionStatus() const override;
    std::vector<std::string> getSelfPromotionIds() const override;
    LoadingStatus getSelfPromotionStatus() const override;
    std::string getPromotionDetailsJsonString(const std::string& id) const override;
    LoadingStatus getPromotionRegistrationStatus() const override;
    std::string getPromotionStatusJsonString(const std::string& id) const override;

    bool fetchPromotion(bool force) override;
    bool fetchSelfPromotion(bool force) override;
    bool fetchPromotionDetails(const std::string& id, bool force) override;
    bool registerForPromotion(const std::string& id) override;
    bool fetchPromotionStatus(const std::string& id, bool force) override;

private:
    Providers m_providers;
};

}  // namespace VELTRANO
