#pragma once

#include <LoadingStatus.h>
#include <PromotionDetailsProvider.h>
#include <PromotionProvider.h>
#include <PromotionStatusProvider.h>
#include <SelfPromotionProvider.h>

#include <string>
#include <vector>

namespace VELTRANO {

/** How long each of the promotion holder's four downloads stays fresh. */
struct PromotionHolderConfig {
    PromotionProvider::Config promotion;
    PromotionDetailsProvider::Config promotionDetails;
    PromotionStatusProvider::Config promotionStatus;
    SelfPromotionProvider::Config selfPromotion;
};

/** What the pages read of the promotions, through the holder. Main thread. */
class PromotionHolderDataSource {
public:
    virtual ~PromotionHolderDataSource() = default;
    virtual std::string getPromotionJsonString() const = 0;
    virtual LoadingStatus getPromotionStatus() const = 0;
    virtual std::vector<std::string> getSelfPromotionIds() const = 0;
    virtual LoadingStatus getSelfPromotionStatus() const = 0;
    virtual std::string getPromotionDetailsJsonString(const std::string& id) const = 0;
    virtual LoadingStatus getPromotionRegistrationStatus() const = 0;
    virtual std::string getPromotionStatusJsonString(const std::string& id) const = 0;

protected:
    PromotionHolderDataSource() = default;
    PromotionHolderDataSource(const PromotionHolderDataSource&) = default;
    PromotionHolderDataSource& operator=(const PromotionHolderDataSource&) = default;
};

/** What the pages ask of the promotions, through the holder. Main thread. */
class PromotionHolderDelegate {
public:
    virtual ~PromotionHolderDelegate() = default;
    virtual bool fetchPromotion(bool force) = 0;
    virtual bool fetchSelfPromotion(bool force) = 0;
    virtual bool fetchPromotionDetails(const std::string& id, bool force) = 0;
    virtual bool registerForPromotion(const std::string& id) = 0;
    virtual bool fetchPromotionStatus(const std::string& id, bool force) = 0;

protected:
    PromotionHolderDelegate() = default;
    PromotionHolderDelegate(const PromotionHolderDelegate&) = default;
    PromotionHolderDelegate& operator=(const PromotionHolderDelegate&) = default;
};

/** The promotions as the composition root builds, drives and ends them. Main thread. */
class IPromotionHolder : public PromotionHolderDataSource, public PromotionHolderDelegate {
public:
    ~IPromotionHolder() override = default;

    /** Starts the bus subscriptions of the providers that listen. */
    virtual void initialize() = 0;
    /** Ends them. */
    virtual void finalize() = 0;

protected:
    IPromotionHolder() = default;
    IPromotionHolder(const IPromotionHolder&) = default;
    IPromotionHolder& operator=(const IPromotionHolder&) = default;
};

}  // namespace VELTRANO
