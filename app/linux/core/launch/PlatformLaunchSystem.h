#pragma once

#include "PlatformLaunchParameter.h"

#include <LaunchParameter.h>

namespace VELTRANO {

/**
 * The shell's way into the launch system: `launch` is the program's first call into the core, `quit` its
 * last one at termination (not on a restart). Keeps no state. Main thread.
 */
class PlatformLaunchSystem final {
public:
    PlatformLaunchSystem() = delete;

    /** The launch system's parameter, field for field; an unset country list becomes an empty one. */
    static LaunchParameter toLaunchParameter(const PlatformLaunchParameter& parameter);

    /** `LaunchSystem::launch` of the shared launch system with the converted parameter. */
    static void launch(const PlatformLaunchParameter& parameter);

    /** `LaunchSystem::quit` of the shared launch system. */
    static void quit();
};

}  // namespace VELTRANO
