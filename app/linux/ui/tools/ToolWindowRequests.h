#pragma once

#include <NotificationCenter.h>

#include <memory>
#include <vector>

namespace VELTRANO2 {

class WindowManager;

/**
 * The shell notifications that move tool windows, handed to the window manager: "presentTool" opens the
 * tool, "closeTool" and "dockTool" close it, "sessionStateChanged" passes the state on (a text that is
 * no whole number in decimal is ignored). For a program whose scene does not handle them itself. Main
 * thread; the observers go with it.
 */
class ToolWindowRequests final {
public:
    explicit ToolWindowRequests(std::weak_ptr<WindowManager> manager);
    ~ToolWindowRequests();
    ToolWindowRequests(const ToolWindowRequests&) = delete;
    ToolWindowRequests& operator=(const ToolWindowRequests&) = delete;
    ToolWindowRequests(ToolWindowRequests&&) = delete;
    ToolWindowRequests& operator=(ToolWindowRequests&&) = delete;

private:
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

}  // namespace VELTRANO2
