#pragma once

#include <AccountDataSource.h>

#include <memory>

namespace VELTRANO {

/** What the news provider reads of the core: the account, for its country. Implemented by the core
 *  context. Any thread. */
class NewsProviderDependency {
public:
    virtual ~NewsProviderDependency() = default;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;

protected:
    NewsProviderDependency() = default;
    NewsProviderDependency(const NewsProviderDependency&) = default;
    NewsProviderDependency& operator=(const NewsProviderDependency&) = default;
};

}  // namespace VELTRANO
