#pragma once

#include <memory>

class QLApp;

namespace VELTRANO {

class ILogContext;
class LifecycleDataSource;
class LifecycleDelegate;
class LogCreatorDelegate;
class NavigatorDelegate;
class ProfileDataSource;
class ProfileDelegate;
class SystemDataSource;

/**
 * What the account reaches of the rest of the core (the composition root implements it). Every
 * accessor may answer empty, during shut-down or while a manager does not exist; the account then
 * leaves that part undone. Any thread.
 */
class IdSystemDependency {
public:
    virtual ~IdSystemDependency() = default;

    /** The platform: the consent documents are checked on desktop platforms only. */
    virtual std::shared_ptr<SystemDataSource> systemDataSource() const = 0;
    /** The login and processing states live in the lifecycle. */
    virtual std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const = 0;
    virtual std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const = 0;
    /** Told to announce a deleted profile at the next start. */
    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;
    /** The user id lives in the profile manager. */
    virtual std::shared_ptr<ProfileDataSource> profileDataSource() const = 0;
    virtual std::shared_ptr<ProfileDelegate> profileDelegate() const = 0;
    /** The sign-up and profile-deletion usage events. */
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;
    /** The usage events' account log id. */
    virtual std::shared_ptr<ILogContext> logContextDelegate() const = 0;
    /** The application engine (main-panel widgets 57, the login service, and 58, the user id); null
     *  without one. Valid while the core runs. */
    virtual QLApp* engine() const = 0;

protected:
    IdSystemDependency() = default;
    IdSystemDependency(const IdSystemDependency&) = default;
    IdSystemDependency& operator=(const IdSystemDependency&) = default;
    IdSystemDependency(IdSystemDependency&&) = default;
    IdSystemDependency& operator=(IdSystemDependency&&) = default;
};

}  // namespace VELTRANO
