#pragma once

#include <cstdint>

namespace VELTRANO {

/** Whether the application core runs; 3 asks the shell to restart the core. */
enum class AppState : int32_t {
    notRunning = 0,
    running = 1,
    loggingOut = 2,
    restartRequired = 3,
    quitting = 4,
};

enum class LoginState : int32_t {
    unknown = 0,
    loggedIn = 1,
    loggedOut = 2,
};

enum class LoginProcessingState : int32_t {
    idle = 0,
    loggingInWithStoredTokens = 1,
    refreshingTokens = 2,
    completingBrowserLogin = 3,
    loggingOut = 4,
};

enum class ProfileState : int32_t {
    none = 0,
    loaded = 1,
};

enum class SessionState : int32_t {
    none = 0,
    preparing = 1,
    entering = 2,
    joining = 3,
    inSession = 4,
    selfExiting = 5,
};

}  // namespace VELTRANO
