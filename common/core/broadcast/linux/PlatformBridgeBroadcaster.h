#pragma once

#include <string>

namespace VELTRANO {

/** The core's way to the shell for tool-page messages. */
class PlatformBridgeBroadcaster final {
public:
    PlatformBridgeBroadcaster() = delete;

    /** The name of the platform notification that carries tool-page messages. */
    static constexpr const char* kNotificationName = "core";

    /**
     * Posts `payload` (the Base64 text of one service notification) as the "core" notification: its
     * observers run at once when called on the main thread, otherwise on the main thread after this
     * returns, in post order. Any thread; never throws.
     */
    static void post(const std::string& payload);
};

}  // namespace VELTRANO
