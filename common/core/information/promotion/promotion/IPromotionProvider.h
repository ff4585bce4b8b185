#pragma once

#include <AccountDataSource.h>
#include <LoadingStatus.h>
#include <LocaleParameter.h>
#include <SystemDataSource.h>

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/** What the pages read of the promotion list. Main thread. */
class PromotionProviderDataSource {
public:
    virtual ~PromotionProviderDataSource() = default;
    /** The held list with each campaign's status now, as JSON text; "" before the first list. */
    virtual std::string getPromotionJsonString() const = 0;
    virtual LoadingStatus getPromotionStatus() const = 0;

protected:
    PromotionProviderDataSource() = default;
    PromotionProviderDataSource(const PromotionProviderDataSource&) = default;
    PromotionProviderDataSource& operator=(const PromotionProviderDataSource&) = default;
};

/** What the pages ask of the promotion list. Main thread. */
class PromotionProviderDelegate {
public:
    virtual ~PromotionProviderDelegate() = default;
    /** Announces the held list while it is fresh (unless `force`), else downloads; false when neither. */
    virtual bool fetchPromotion(bool force) = 0;

protected:
    PromotionProviderDelegate() = default;
    PromotionProviderDelegate(const PromotionProviderDelegate&) = default;
    PromotionProviderDelegate& operator=(const PromotionProviderDelegate&) = default;
};

class IPromotionProvider : public PromotionProviderDataSource, public PromotionProviderDelegate {
public:
    ~IPromotionProvider() override = default;

protected:
    IPromotionProvider() = default;
    IPromotionProvider(const IPromotionProvider&) = default;
    IPromotionProvider& operator=(const IPromotionProvider&) = default;
};

/** What the localised promotion downloads read of the core: the language and the account's country.
 *  Implemented by the core context. Any thread. */
class PromotionProviderDependency {
public:
    virtual ~PromotionProviderDependency() = default;
    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;

    /** The locale of a download: the account's country (none for "" or an unknown key) and the
     *  language; none while either data source is missing. */
    static std::optional<LocaleParameter> localeOf(
        const std::shared_ptr<PromotionProviderDependency>& dependency);

protected:
    PromotionProviderDependency() = default;
    PromotionProviderDependency(const PromotionProviderDependency&) = default;
    PromotionProviderDependency& operator=(const PromotionProviderDependency&) = default;
};

/** The details downloads read the same of the core. */
using PromotionDetailsProviderDependency = PromotionProviderDependency;

}  // namespace VELTRANO
