#pragma once

#include <string>

namespace VELTRANO2 {

/**
 * What the application asks of the tool windows (one window per tool id, kept by the window manager).
 * Main thread.
 */
class ToolWindows {
public:
    virtual ~ToolWindows() = default;

    /** Shows the tool's window, making it when it is not open; an empty id does nothing. */
    virtual void openTool(const std::string& tool_id) = 0;
    /** Closes the tool's window when one is open for that id; anything else does nothing. */
    virtual void closeTool(const std::string& tool_id) = 0;
    /** The lifecycle's session state (`SessionState` in decimal order) as it changed. */
    virtual void sessionStateChanged(int state) = 0;
    /** Closes every tool window without storing anything (the program ends). */
    virtual void closeAll() = 0;

protected:
    ToolWindows() = default;
    ToolWindows(const ToolWindows&) = default;
    ToolWindows& operator=(const ToolWindows&) = default;
    ToolWindows(ToolWindows&&) = default;
    ToolWindows& operator=(ToolWindows&&) = default;
};

}  // namespace VELTRANO2
