#pragma once

#include "ToolInfo.h"
#include "ToolView.h"
#include "WindowDesign.h"

#include <NotificationCenter.h>
#include <ToolWindows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkApplication GtkApplication;
typedef union _GdkEvent GdkEvent;

namespace VELTRANO2 {

/** A tool's page made for its window, and what keeps it alive while the window is open. */
struct ToolPage {
    GtkWidget* widget = nullptr;
    std::shared_ptr<void> keeper;
};

/**
 * The tool windows: one GtkWindow per tool id, each showing the tool's page in a `ToolView`. It opens
 * them with the catalog's limits as geometry hints and the core's pinning as keep-above, writes back to
 * the toolbox what they do (presented, content frame on every close, presentation state when a session
 * ends), and keeps each window's content size itself (`WindowStore` under the tool id): a tool with a
 * last frame reopens at the size it closed with. A session ending (state 0) records the open tools and
 * closes them, the next session (state 4) reopens them; termination closes them without recording.
 * On "toolPinningModelChanged" it flips the tool window's pinning. Main thread only.
 */
class WindowManager final : public std::enable_shared_from_this<WindowManager>, public ToolWindows {
public:
    /** The session states that act: none and in session. */
    static constexpr int kSessionNone = 0;
    static constexpr int kInSession = 4;

    struct Dependency {
        /** The windows join it (so the program lives while one is open); may be null (tests). */
        GtkApplication* application = nullptr;
        /** The settings folder, where `WindowStore` keeps the sizes. */
        std::string settings_directory;
        /** The tool's page for its window; a missing widget shows an empty page. */
        std::function<ToolPage(const std::string& tool_id)> make_page;
        ToolViewTexts texts;
    };

    static std::shared_ptr<WindowManager> create(Dependency dependency);
    ~WindowManager() override;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    WindowManager(WindowManager&&) = delete;
    WindowManager& operator=(WindowManager&&) = delete;

    /** The toolbox to read and to write back to; both held weakly. Until set, tools open on defaults. */
    void setToolbox(std::weak_ptr<ToolInfoProvider> info, std::weak_ptr<ToolWindowControllable> control);

    /**
     * Shows the tool's window: an open one is only raised. A new one takes the catalog's design (the
     * default design for a tool outside it), the stored size when the toolbox has a last frame (else the
     * design's default size), becomes presented and gets the stored pinning. Nothing for an empty id.
     */
    void openTool(const std::string& id) override;
    /** Closes the tool's window, if one is open: its frame is stored, it stops being presented. */
    void closeTool(const std::string& id) override;
    /** Closes every tool window without recording which were open (termination). */
    void closeAll() override;
    /** 0: records which catalog tools are open (1) or not (0), then closes all; 4: reopens the recorded. */
    void sessionStateChanged(int state) override;

    /** Keep-above on or off for the tool's open window, then "toolPinningWindowModelChanged". */
    void pin(const std::string& id, bool pinned);
    /** Pins an unpinned open window, unpins a pinned one; nothing without a window. */
    void togglePinning(const std::string& id);

    /** For every catalog tool, in order: 1 when its window is open, 0 otherwise. */
    void storePresentationState();
    /** Opens every catalog tool whose last presentation state is 1 to 4. */
    void restorePresentationState();

    bool isOpen(const std::string& id) const { return m_windows.count(id) != 0; }
    /** The tool's open window, or null. */
    GtkWidget* window(const std::string& id) const;
    /** The tool's open view, or null. */
    ToolView* view(const std::string& id) const;
    /** Whether the tool's open window is kept above the others. */
    bool isPinned(const std::string& id) const;
    std::vector<std::string> openTools() const;

private:
    struct ToolWindow {
        GtkWidget* window = nullptr;
        std::unique_ptr<ToolView> view;
        ToolPage page;
        bool is_pinned = false;
    };

    explicit WindowManager(Dependency dependency);
    void willClose(const std::string& id);
    static int onDelete(GtkWidget* window, GdkEvent* event, void* self);

    Dependency m_dependency;
    std::weak_ptr<ToolInfoProvider> m_info;
    std::weak_ptr<ToolWindowControllable> m_control;
    std::map<std::string, ToolWindow> m_windows;
    VELTRANO::NotificationCenter::ObserverId m_pinning_observer = 0;
};

}  // namespace VELTRANO2
