#pragma once

#include <LoadingStatus.h>

#include <string>
#include <vector>

namespace VELTRANO {

/** What the pages read of the promotions the user registered for. Main thread. */
class SelfPromotionProviderDataSource {
public:
    virtual ~SelfPromotionProviderDataSource() = default;
    /** The registered promotions' ids in the web body's order, duplicates kept. */
    virtual std::vector<std::string> getSelfPromotionIds() const = 0;
    virtual LoadingStatus getSelfPromotionStatus() const = 0;

protected:
    SelfPromotionProviderDataSource() = default;
    SelfPromotionProviderDataSource(const SelfPromotionProviderDataSource&) = default;
    SelfPromotionProviderDataSource& operator=(const SelfPromotionProviderDataSource&) = default;
};

/** What the pages ask of the registered promotions. Main thread. */
class SelfPromotionProviderDelegate {
public:
    virtual ~SelfPromotionProviderDelegate() = default;
    /** Announces the held ids while fresh (unless `force`), else downloads; false when neither. */
    virtual bool fetchSelfPromotion(bool force) = 0;

protected:
    SelfPromotionProviderDelegate() = default;
    SelfPromotionProviderDelegate(const SelfPromotionProviderDelegate&) = default;
    SelfPromotionProviderDelegate& operator=(const SelfPromotionProviderDelegate&) = default;
};

class ISelfPromotionProvider : public SelfPromotionProviderDataSource, public SelfPromotionProviderDelegate {
public:
    ~ISelfPromotionProvider() override = default;

protected:
    ISelfPromotionProvider() = default;
    ISelfPromotionProvider(const ISelfPromotionProvider&) = default;
    ISelfPromotionProvider& operator=(const ISelfPromotionProvider&) = default;
};

}  // namespace VELTRANO
