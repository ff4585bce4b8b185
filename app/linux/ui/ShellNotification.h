#pragma once

#include <optional>
#include <string>

namespace VELTRANO2 {

/**
 * The shell's own notifications. Each is posted on the process's default notification center under
 * its name (the text `shellNotificationName` gives), with a text object (a tool id, an address, a
 * zoom factor in decimal) or none.
 */
enum class ShellNotification {
    none = 0,
    windowStatus,
    sessionStateChanged,
    appInitializationFailed,
    appWillTerminate,
    restartRequired,
    quitApplication,
    webCommunicationViewWillClose,
    presentLogin,
    requestUrl,
    presentTool,
    closeTool,
    dockTool,
    toolPinningModelChanged,
    toolPinningWindowModelChanged,
    presentFileImporter,
    zoomFactorChanged,
    fileDropped,
};

/** The notification's name; "" for `none` or a value outside the enumeration. */
const std::string& shellNotificationName(ShellNotification key);

/** The notification whose name is exactly `name`, or none. */
std::optional<ShellNotification> shellNotificationFromName(const std::string& name);

/**
 * Posts `key` with `object` on the default notification center: on the main thread its observers run
 * before the call returns, from any other thread later on the main thread, in posting order. False
 * when it could not be queued (no main queue) or for `none`. Any thread.
 */
bool postShellNotification(ShellNotification key, const std::string& object = std::string());

}  // namespace VELTRANO2
