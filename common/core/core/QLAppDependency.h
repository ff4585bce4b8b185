#pragma once

#include <AccountDataSource.h>
#include <ActivityControllerDelegate.h>
#include <ProfileDataSource.h>
#include <ReceptionDataSource.h>
#include <SettingsManagerDataSource.h>
#include <SettingsManagerDelegate.h>
#include <UriDataSource.h>

#include <memory>

namespace VELTRANO {

class LifecycleDataSource;
class LifecycleDelegate;
class ProfileDelegate;
class StudioDataSource;
class StudioDelegate;

/**
 * The core's services as the engine receives them (`QLApp::SetCoreContext`). Each accessor returns a
 * shared pointer that is empty while that manager does not exist; the engine keeps the dependency
 * weakly and asks again for every use. Main thread.
 */
class QLAppDependency {
public:
    virtual ~QLAppDependency() = default;

    virtual std::shared_ptr<UriDataSource> uriDataSource() const = 0;
    virtual std::shared_ptr<SettingsManagerDataSource> settingsManagerDataSource() const = 0;
    virtual std::shared_ptr<SettingsManagerDelegate> settingsManagerDelegate() const = 0;
    virtual std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const = 0;
    virtual std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const = 0;
    virtual std::shared_ptr<AccountDataSource> accountDataSource() const = 0;
    virtual std::shared_ptr<ProfileDataSource> profileDataSource() const = 0;
    virtual std::shared_ptr<ProfileDelegate> profileDelegate() const = 0;
    virtual std::shared_ptr<ReceptionDataSource> receptionDataSource() const = 0;
    virtual std::shared_ptr<StudioDataSource> studioDataSource() const = 0;
    virtual std::shared_ptr<StudioDelegate> studioDelegate() const = 0;
    virtual std::shared_ptr<ActivityControllerDelegate> activityControllerDelegate() const = 0;

protected:
    QLAppDependency() = default;
    QLAppDependency(const QLAppDependency&) = default;
    QLAppDependency& operator=(const QLAppDependency&) = default;
    QLAppDependency(QLAppDependency&&) = default;
    QLAppDependency& operator=(QLAppDependency&&) = default;
};

}  // namespace VELTRANO
