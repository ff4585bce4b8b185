#pragma once

#include "LifecycleState.h"

namespace VELTRANO {

/** The lifecycle's five states as readers see them. Any thread: every value is read whole. */
class LifecycleDataSource {
public:
    virtual ~LifecycleDataSource() = default;
    virtual AppState getAppState() const = 0;
    virtual LoginState getLoginState() const = 0;
    virtual LoginProcessingState getLoginProcessingState() const = 0;
    virtual ProfileState getProfileState() const = 0;
    virtual SessionState getSessionState() const = 0;
    /** True from the first login until the application state is set to 0: a logout then needs a restart. */
    virtual bool hasLoginContext() const = 0;

protected:
    LifecycleDataSource() = default;
    LifecycleDataSource(const LifecycleDataSource&) = default;
    LifecycleDataSource& operator=(const LifecycleDataSource&) = default;
    LifecycleDataSource(LifecycleDataSource&&) = default;
    LifecycleDataSource& operator=(LifecycleDataSource&&) = default;
};

}  // namespace VELTRANO
