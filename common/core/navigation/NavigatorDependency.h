#pragma once

#include <memory>

namespace VELTRANO {

class AccountDataSource;
class PreferencesDataSource;
class PreferencesDelegate;
class SystemDataSource;
class UriDataSource;

/** What the navigator reads of the composition root; each answer may be empty. Main thread. */
class NavigatorDependency {
public:
    virtual ~NavigatorDependency() = default;

    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    virtual std::shared_ptr<UriDataSource> uriDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDataSource> preferencesDataSource() const = 0;
    virtual std::shared_ptr<PreferencesDelegate> preferencesDelegate() const = 0;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;

protected:
    NavigatorDependency() = default;
    NavigatorDependency(const NavigatorDependency&) = default;
    NavigatorDependency& operator=(const NavigatorDependency&) = default;
    NavigatorDependency(NavigatorDependency&&) = default;
    NavigatorDependency& operator=(NavigatorDependency&&) = default;
};

}  // namespace VELTRANO
