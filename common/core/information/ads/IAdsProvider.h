#pragma once

#include <AccountDataSource.h>
#include <LoadingStatus.h>
#include <SystemDataSource.h>

#include <memory>
#include <string>

namespace VELTRANO {

/** What the pages read of the ads. Main thread. */
class AdsProviderDataSource {
public:
    virtual ~AdsProviderDataSource() = default;
    /** The ads valid now for the account's country, in display order, as JSON text; "" when none. */
    virtual std::string getAdsJsonString() const = 0;
    virtual LoadingStatus getAdsStatus() const = 0;

protected:
    AdsProviderDataSource() = default;
    AdsProviderDataSource(const AdsProviderDataSource&) = default;
    AdsProviderDataSource& operator=(const AdsProviderDataSource&) = default;
};

/** What the pages ask of the ads. Main thread. */
class AdsProviderDelegate {
public:
    virtual ~AdsProviderDelegate() = default;
    /** Downloads the ads unless `force` is false and the held ads are fresh; false when it cannot. */
    virtual bool fetchAds(bool force) = 0;

protected:
    AdsProviderDelegate() = default;
    AdsProviderDelegate(const AdsProviderDelegate&) = default;
    AdsProviderDelegate& operator=(const AdsProviderDelegate&) = default;
};

/** The ads provider as the core hands it out. */
class IAdsProvider : public AdsProviderDataSource, public AdsProviderDelegate {
public:
    ~IAdsProvider() override = default;

protected:
    IAdsProvider() = default;
    IAdsProvider(const IAdsProvider&) = default;
    IAdsProvider& operator=(const IAdsProvider&) = default;
};

/** What the ads provider reads of the core: the language and the account's country. Implemented by the
 *  core context. Any thread. */
class AdsProviderDependency {
public:
    virtual ~AdsProviderDependency() = default;
    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;

protected:
    AdsProviderDependency() = default;
    AdsProviderDependency(const AdsProviderDependency&) = default;
    AdsProviderDependency& operator=(const AdsProviderDependency&) = default;
};

}  // namespace VELTRANO
