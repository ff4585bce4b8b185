#pragma once

#include "ToolInfo.h"
#include "WindowDesign.h"

#include <NotificationCenter.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO2 {

class FileDropTarget;

/** The three button texts, in the person's language. */
struct ToolViewTexts {
    std::string dock;
    std::string pin;
    std::string unpin;
};

/**
 * The content of one tool window: a thin toolbar with the dock button (floatable tools only) and the
 * pin button at its right edge, above the tool's page, and for a droppable tool a file drop target over
 * everything. The buttons only ask the toolbox; the pin button's look follows
 * "toolPinningWindowModelChanged" for this tool, which the window manager posts whenever it pins or
 * unpins the window. Main thread only; it lives as long as its window.
 */
class ToolView final {
public:
    struct Description {
        std::string id;
        /** The tool's page (its web view, not zoomable); the view holds a reference to it. */
        GtkWidget* page = nullptr;
        bool is_droppable = false;
        ToolWindowDesigner designer;
        std::weak_ptr<ToolWindowControllable> window_controllable;
        ToolViewTexts texts;
    };

    explicit ToolView(Description description);
    ~ToolView();
    ToolView(const ToolView&) = delete;
    ToolView& operator=(const ToolView&) = delete;
    ToolView(ToolView&&) = delete;
    ToolView& operator=(ToolView&&) = delete;

    /** The whole content, for the window. */
    GtkWidget* widget() const { return m_root; }
    const std::string& id() const { return m_description.id; }
    const ToolWindowDesigner& designer() const { return m_description.designer; }
    bool isPinned() const { return m_is_pinned; }
    /** Null for a tool that is not floatable. */
    GtkWidget* dockButton() const { return m_dock_button; }
    GtkWidget* pinButton() const { return m_pin_button; }
    /** Null unless the tool takes dropped files. */
    FileDropTarget* dropTarget() const { return m_drop.get(); }

    /** The dock button's action: the tool stops floating (the core answers, the window then closes). */
    void dock();
    /** The pin button's action: asks for the opposite of the pinning shown. */
    void togglePin();

    /** The object of "toolPinningWindowModelChanged": the tool id, a line feed, "1" or "0". */
    static std::string pinningObject(const std::string& id, bool pinned);
    /** The tool id and the flag of such an object; none for any other text. */
    static std::optional<std::pair<std::string, bool>> parsePinningObject(const std::string& object);

private:
    void showPinned(bool pinned);

    Description m_description;
    GtkWidget* m_root = nullptr;
    GtkWidget* m_dock_button = nullptr;
    GtkWidget* m_pin_button = nullptr;
    std::unique_ptr<FileDropTarget> m_drop;
    bool m_is_pinned = false;
    VELTRANO::NotificationCenter::ObserverId m_observer = 0;
};

}  // namespace VELTRANO2
