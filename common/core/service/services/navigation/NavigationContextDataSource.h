#pragma once

#include <memory>

namespace VELTRANO {

class ActivityControllerDelegate;
class LogCreatorDelegate;
class NavigatorDataSource;
class NavigatorDelegate;

/** What the "Navigation" service reads of the composition root besides the lifecycle; each may be empty.
 *  Main thread. */
class NavigationContextDataSource {
public:
    virtual ~NavigationContextDataSource() = default;

    virtual std::shared_ptr<NavigatorDataSource> navigatorDataSource() const = 0;
    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;
    virtual std::shared_ptr<ActivityControllerDelegate> activityControllerDelegate() const = 0;

protected:
    NavigationContextDataSource() = default;
    NavigationContextDataSource(const NavigationContextDataSource&) = default;
    NavigationContextDataSource& operator=(const NavigationContextDataSource&) = default;
    NavigationContextDataSource(NavigationContextDataSource&&) = default;
    NavigationContextDataSource& operator=(NavigationContextDataSource&&) = default;
};

}  // namespace VELTRANO
