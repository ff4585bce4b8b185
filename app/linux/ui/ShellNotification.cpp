/*
 * Maps each shell notification to its text name and back through one table, and posts by that name
 * on the default center. Posting looks the name up first, so a key without a row is never posted.
 */
#include "ShellNotification.h"

#include <NotificationCenter.h>

#include <array>
#include <utility>

namespace VELTRANO2 {

namespace {

// Built on first use and kept for the life of the process, so references to its names stay valid.
// `none` has no row on purpose of the lookups below, and a new enumerator needs both a row and a
// larger array size; without a row its name is empty and posting it returns false.
const std::array<std::pair<ShellNotification, std::string>, 17>& names() {
    static const std::array<std::pair<ShellNotification, std::string>, 17> table = {{
        {ShellNotification::windowStatus, "windowStatus"},
        {ShellNotification::sessionStateChanged, "sessionStateChanged"},
        {ShellNotification::appInitializationFailed, "appInitializationFailed"},
        {ShellNotification::appWillTerminate, "appWillTerminate"},
        {ShellNotification::restartRequired, "restartRequired"},
        {ShellNotification::quitApplication, "quitApplication"},
        {ShellNotification::webCommunicationViewWillClose, "webCommunicationViewWillClose"},
        {ShellNotification::presentLogin, "presentLogin"},
        {ShellNotification::requestUrl, "requestUrl"},
        {ShellNotification::presentTool, "presentTool"},
        {ShellNotification::closeTool, "closeTool"},
        {ShellNotification::dockTool, "dockTool"},
        {ShellNotification::toolPinningModelChanged, "toolPinningModelChanged"},
        {ShellNotification::toolPinningWindowModelChanged, "toolPinningWindowModelChanged"},
        {ShellNotification::presentFileImporter, "presentFileImporter"},
        {ShellNotification::zoomFactorChanged, "zoomFactorChanged"},
        {ShellNotification::fileDropped, "fileDropped"},
    }};
    return table;
}

}  // namespace

const std::string& shellNotificationName(ShellNotification key) {
    static const std::string empty;
    for (const auto& [value, name] : names()) {
        if (value == key) {
            return name;
        }
    }
    return empty;
}

std::optional<ShellNotification> shellNotificationFromName(const std::string& name) {
    for (const auto& [value, text] : names()) {
        if (text == name) {
            return value;
        }
    }
    // Since `none` has no row, the text "none" ends here as well.
    return std::nullopt;
}

bool postShellNotification(ShellNotification key, const std::string& object) {
    const std::string& name = shellNotificationName(key);
    // An empty name marks `none` or an unlisted value.
    if (name.empty()) {
        return false;
    }
    return VELTRANO::NotificationCenter::defaultCenter().post(name, object);
}

}  // namespace VELTRANO2
