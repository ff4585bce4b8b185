#pragma once

#include <LoadingStatus.h>

#include <string>

namespace VELTRANO {

/** What the pages read of the promotions' details and the registration. Main thread. */
class PromotionDetailsProviderDataSource {
public:
    virtual ~PromotionDetailsProviderDataSource() = default;
    /** The JSON of the record of `id`; "" for an empty id or one never fetched. */
    virtual std::string getPromotionDetailsJsonString(const std::string& id) const = 0;
    virtual LoadingStatus getPromotionRegistrationStatus() const = 0;

protected:
    PromotionDetailsProviderDataSource() = default;
    PromotionDetailsProviderDataSource(const PromotionDetailsProviderDataSource&) = default;
    PromotionDetailsProviderDataSource& operator=(const PromotionDetailsProviderDataSource&) = default;
};

/** What the pages ask of the promotions' details and the registration. Main thread. */
class PromotionDetailsProviderDelegate {
public:
    virtual ~PromotionDetailsProviderDelegate() = default;
    virtual bool fetchPromotionDetails(const std::string& id, bool force) = 0;
    virtual bool registerForPromotion(const std::string& id) = 0;

protected:
    PromotionDetailsProviderDelegate() = default;
    PromotionDetailsProviderDelegate(const PromotionDetailsProviderDelegate&) = default;
    PromotionDetailsProviderDelegate& operator=(const PromotionDetailsProviderDelegate&) = default;
};

class IPromotionDetailsProvider : public PromotionDetailsProviderDataSource,
                                  public PromotionDetailsProviderDelegate {
public:
    ~IPromotionDetailsProvider() override = default;

protected:
    IPromotionDetailsProvider() = default;
    IPromotionDetailsProvider(const IPromotionDetailsProvider&) = default;
    IPromotionDetailsProvider& operator=(const IPromotionDetailsProvider&) = default;
};

}  // namespace VELTRANO
