#pragma once

#include "LifecycleState.h"

namespace VELTRANO {

/**
 * The lifecycle's write side. Every write stores the value (also an unchanged one), announces its
 * lifecycle widget and, for the login, login-processing and session states, posts its bus key. Any thread:
 * the announcements reach their receivers on the main thread.
 */
class LifecycleDelegate {
public:
    virtual ~LifecycleDelegate() = default;
    virtual void setAppState(AppState state) = 0;
    virtual void setLoginState(LoginState state) = 0;
    virtual void setLoginProcessingState(LoginProcessingState state) = 0;
    virtual void setSessionState(SessionState state) = 0;

protected:
    LifecycleDelegate() = default;
    LifecycleDelegate(const LifecycleDelegate&) = default;
    LifecycleDelegate& operator=(const LifecycleDelegate&) = default;
    LifecycleDelegate(LifecycleDelegate&&) = default;
    LifecycleDelegate& operator=(LifecycleDelegate&&) = default;
};

}  // namespace VELTRANO
