/*
 * Subscribes to four shell notifications when built and turns each into a call on the window
 * manager, then unsubscribes when destroyed. The notification's object string is the tool id for
 * the present, close and dock requests and a decimal number for the session state. The manager is
 * held weakly, so a request that arrives after it has gone does nothing.
 */
#include "ToolWindowRequests.h"

#include "WindowManager.h"

#include <ShellNotification.h>

#include <charconv>
#include <functional>
#include <string>
#include <utility>

namespace VELTRANO2 {

ToolWindowRequests::ToolWindowRequests(std::weak_ptr<WindowManager> manager) {
    VELTRANO::NotificationCenter& center = VELTRANO::NotificationCenter::defaultCenter();
    const auto forward = [&center, this, manager](
                             ShellNotification key,
                             std::function<void(WindowManager&, const std::string&)> act) {
        // The stored callback captures the weak pointer and `act` by value and nothing of this
        // object, so it does not depend on the constructor's locals, which are gone when it runs.
        m_observers.push_back(center.addObserver(
            shellNotificationName(key),
            [manager, act = std::move(act)](const std::string&, const std::string& object) {
                if (const std::shared_ptr<WindowManager> windows = manager.lock()) {
                    act(*windows, object);
                }
            }));
    };
    forward(ShellNotification::presentTool,
            [](WindowManager& windows, const std::string& id) { windows.openTool(id); });
    forward(ShellNotification::closeTool,
            [](WindowManager& windows, const std::string& id) { windows.closeTool(id); });
    forward(ShellNotification::dockTool,
            [](WindowManager& windows, const std::string& id) { windows.closeTool(id); });
    forward(ShellNotification::sessionStateChanged, [](WindowManager& windows, const std::string& text) {
        int state = 0;
        const char* end = text.data() + text.size();
        const auto [last, error] = std::from_chars(text.data(), end, state);
        // from_chars stops at the first character that does not fit without reporting an error:
        // "4x" gives 4 with `last` before `end`, so only the comparison with `end` rejects it.
        if (!text.empty() && error == std::errc() && last == end) {
            windows.sessionStateChanged(state);
        }
    });
}

ToolWindowRequests::~ToolWindowRequests() {
    for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
    }
}

}  // namespace VELTRANO2
