#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

class AccountDataSource;
class AccountDelegate;
class AdsProviderDataSource;
class AdsProviderDelegate;
class CommunityDataSource;
class CommunityDelegate;
class NewsProviderDataSource;
class NewsProviderDelegate;
class PromotionHolderDataSource;
class PromotionHolderDelegate;
class LifecycleDataSource;
class Service;
class StudioDataSource;
class WidgetManager;

/** What the core's widgets and services read of the composition root. Main thread. */
class CoreContextDataSource {
public:
    virtual ~CoreContextDataSource() = default;

    /** The service registered under `service_id`; empty when there is none (yet). */
    virtual std::shared_ptr<Service> getService(const std::string& service_id) const = 0;

    /** The widget manager of a service panel (15 to 28); empty for any other panel. */
    virtual std::shared_ptr<WidgetManager> widgetManager(int32_t panel_id) const = 0;

    /** The lifecycle's read side; empty while it does not exist. */
    virtual std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const = 0;

    /** The studio's read side; empty while it does not exist. */
    virtual std::shared_ptr<StudioDataSource> studioDataSource() const = 0;

    /** The account's read and write sides; empty while there is no account. */
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const { return nullptr; }
    virtual std::shared_ptr<AccountDelegate> accountDelegate() const { return nullptr; }

    /** The community's two sides; empty while the community is none or a stand-in without them. */
    virtual std::shared_ptr<CommunityDataSource> communityDataSource() const { return nullptr; }
    virtual std::shared_ptr<CommunityDelegate> communityDelegate() const { return nullptr; }

    /** The news, the ads and the promotions, each side empty while its provider does not exist. */
    virtual std::shared_ptr<NewsProviderDataSource> newsProviderDataSource() const { return nullptr; }
    virtual std::shared_ptr<NewsProviderDelegate> newsProviderDelegate() const { return nullptr; }
    virtual std::shared_ptr<AdsProviderDataSource> adsProviderDataSource() const { return nullptr; }
    virtual std::shared_ptr<AdsProviderDelegate> adsProviderDelegate() const { return nullptr; }
    virtual std::shared_ptr<PromotionHolderDataSource> promotionHolderDataSource() const { return nullptr; }
    virtual std::shared_ptr<PromotionHolderDelegate> promotionHolderDelegate() const { return nullptr; }

protected:
    CoreContextDataSource() = default;
    CoreContextDataSource(const CoreContextDataSource&) = default;
    CoreContextDataSource& operator=(const CoreContextDataSource&) = default;
    CoreContextDataSource(CoreContextDataSource&&) = default;
    CoreContextDataSource& operator=(CoreContextDataSource&&) = default;
};

}  // namespace VELTRANO
