#pragma once

#include <string>

namespace VELTRANO {

/** What the pages read of the mission progress. Main thread. */
class PromotionStatusProviderDataSource {
public:
    virtual ~PromotionStatusProviderDataSource() = default;
    /** The JSON of the record of `id`; "" for an empty id or one never fetched. */
    virtual std::string getPromotionStatusJsonString(const std::string& id) const = 0;

protected:
    PromotionStatusProviderDataSource() = default;
    PromotionStatusProviderDataSource(const PromotionStatusProviderDataSource&) = default;
    PromotionStatusProviderDataSource& operator=(const PromotionStatusProviderDataSource&) = default;
};

/** What the pages ask of the mission progress. Main thread. */
class PromotionStatusProviderDelegate {
public:
    virtual ~PromotionStatusProviderDelegate() = default;
    virtual bool fetchPromotionStatus(const std::string& id, bool force) = 0;

protected:
    PromotionStatusProviderDelegate() = default;
    PromotionStatusProviderDelegate(const PromotionStatusProviderDelegate&) = default;
    PromotionStatusProviderDelegate& operator=(const PromotionStatusProviderDelegate&) = default;
};

class IPromotionStatusProvider : public PromotionStatusProviderDataSource,
                                 public PromotionStatusProviderDelegate {
public:
    ~IPromotionStatusProvider() override = default;

protected:
    IPromotionStatusProvider() = default;
    IPromotionStatusProvider(const IPromotionStatusProvider&) = default;
    IPromotionStatusProvider& operator=(const IPromotionStatusProvider&) = default;
};

}  // namespace VELTRANO
