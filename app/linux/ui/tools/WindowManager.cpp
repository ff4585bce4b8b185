/*
 * Keeps one GTK window per open tool in a map, which is the record of what is open. Opening reads
 * design and status from the toolbox and the size from disk, enters the window in the map, then
 * reports it. Closing, by request or by the window's close button, takes one path that removes the
 * entry, saves the size, reports and destroys the window. Session changes run the same opening and
 * closing over many tools. The toolbox is locked anew for each call, so without one tools open on
 * defaults and nothing is written back to it.
 */
#include "WindowManager.h"

#include "WindowStore.h"

#include <ShellConfig.h>
#include <ShellNotification.h>

#include <Identifier.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace VELTRANO2 {

namespace {

// X11 sizes are 16-bit: the largest size a hint can name, used for "no upper limit".
constexpr double kLargestSize = 32767;

// Clamping comes before rounding so that the result fits an int: infinity becomes 32767, 0 becomes
// 1, and 700.5 rounds to 701.
int pixels(double points) {
    return static_cast<int>(std::lround(std::clamp(points, 1.0, kLargestSize)));
}

/** The design's limits as hints; a missing minimum lets GTK use what the content asks for. */
void applyLimits(GtkWindow* window, const WindowDesigner& designer) {
    GdkGeometry geometry{};
    geometry.min_width = designer.minWidth ? pixels(*designer.minWidth) : -1;
    geometry.min_height = designer.minHeight ? pixels(*designer.minHeight) : -1;
    geometry.max_width = designer.maxWidth ? pixels(*designer.maxWidth) : static_cast<int>(kLargestSize);
    geometry.max_height = designer.maxHeight ? pixels(*designer.maxHeight) : static_cast<int>(kLargestSize);
    // Each flag covers both axes, so one given limit turns it on and the other axis uses its
    // filler from above: a minimum width of 700 alone gives 700 by -1. Without limits no flag is
    // set and the geometry has no effect.
    int hints = 0;
    if (designer.minWidth || designer.minHeight) {
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (designer.maxWidth || designer.maxHeight) {
        hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

}  // namespace

std::shared_ptr<WindowManager> WindowManager::create(Dependency dependency) {
    std::shared_ptr<WindowManager> manager(new WindowManager(std::move(dependency)));
    // The observer is registered here and not in the constructor, because a weak pointer to the
    // manager exists only once a shared_ptr owns it. Capturing the shared_ptr itself would let the
    // notification center keep the manager alive, and the destructor that removes the observer
    // would not run.
    std::weak_ptr<WindowManager> weak = manager;
    manager->m_pinning_observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
        shellNotificationName(ShellNotification::toolPinningModelChanged),
        [weak](const std::string&, const std::string& id) {
            if (const std::shared_ptr<WindowManager> self = weak.lock()) {
                self->togglePinning(id);
            }
        });
    return manager;
}

WindowManager::WindowManager(Dependency dependency) : m_dependency(std::move(dependency)) {}

WindowManager::~WindowManager() {
    VELTRANO::NotificationCenter::defaultCenter().removeObserver(m_pinning_observer);
    // Windows still open at this point go without their size being saved or the toolbox being
    // told; closeAll beforehand does both. The views live until the map is destroyed after this
    // body, so they outlast their windows.
    for (auto& [id, tool] : m_windows) {
        g_signal_handlers_disconnect_by_data(tool.window, this);
        gtk_widget_destroy(tool.window);
    }
}

void WindowManager::setToolbox(std::weak_ptr<ToolInfoProvider> info,
                               std::weak_ptr<ToolWindowControllable> control) {
    m_info = std::move(info);
    m_control = std::move(control);
}

void WindowManager::openTool(const std::string& id) {
    if (id.empty()) {
        return;
    }
    if (const auto open = m_windows.find(id); open != m_windows.end()) {
        gtk_window_present(GTK_WINDOW(open->second.window));
        return;
    }
    const std::shared_ptr<ToolInfoProvider> info = m_info.lock();
    ToolWindowDesigner designer = defaultToolWindowDesign();
    if (std::optional<WindowConfig> config = info ? info->windowConfig(id) : std::nullopt) {
        config->sanitize();
        designer = toolWindowDesign(*config);
    }
    const WindowStatus status = info ? info->windowStatus(id) : WindowStatus();
    // A tool that has closed before comes back at the size it closed with, kept by us.
    std::optional<WindowSize> size;
    // Only the presence of the toolbox's frame counts here, its numbers are not used. If the store
    // lacks either value, `size` stays empty and the design's default applies.
    if (status.lastContentFrame) {
        size = WindowStore(m_dependency.settings_directory, id).windowSize();
    }
    if (!size) {
        size = WindowSize{designer.defaultWidth, designer.defaultHeight};
    }

    ToolWindow tool;
    // The page is kept in the map entry together with its keeper, so what the widget depends on
    // lives as long as the window's entry.
    tool.page = m_dependency.make_page ? m_dependency.make_page(id) : ToolPage();
    ToolView::Description description;
    description.id = id;
    description.page = tool.page.widget;
    description.is_droppable = id == VELTRANO::Identifier::WebTool::audioPlayer;
    description.designer = designer;
    description.window_controllable = m_control;
    description.texts = m_dependency.texts;
    tool.view = std::make_unique<ToolView>(std::move(description));

    tool.window = m_dependency.application != nullptr ? gtk_application_window_new(m_dependency.application)
                                                      : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(tool.window);
    gtk_window_set_title(window, toolName(id).value_or(std::string()).c_str());
    gtk_container_add(GTK_CONTAINER(window), tool.view->widget());
    applyLimits(window, designer);
    gtk_window_set_default_size(window, pixels(size->width), pixels(size->height));
    g_signal_connect(tool.window, "delete-event", G_CALLBACK(&WindowManager::onDelete), this);
    // The entry has to exist before the calls below: pin looks the id up and would do nothing
    // without it, and anything setPresented sets off can already see the tool as open. `tool` is
    // moved from here, so the code after it uses `window`.
    m_windows.emplace(id, std::move(tool));
    gtk_window_present(window);

    if (const std::shared_ptr<ToolWindowControllable> control = m_control.lock()) {
        control->setPresented(id, true);
    }
    // Runs for an unpinned tool too, so a new window also announces that it is not pinned. If the
    // tool was closed during setPresented, pin finds no entry and returns.
    pin(id, status.isPinned);
}

void WindowManager::closeTool(const std::string& id) {
    if (!id.empty()) {
        willClose(id);
    }
}

void WindowManager::willClose(const std::string& id) {
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) {
        return;
    }
    // Out of the map first: whatever the notifications below set off sees the tool closed already.
    ToolWindow tool = std::move(found->second);
    // The local `tool` now owns the view and the page until this function returns, which is after
    // the window showing them has been destroyed. A second close of the same id set off from below
    // finds no entry and stops.
    m_windows.erase(found);
    int width = 0;
    int height = 0;
    // The size has to be read while the window still exists. It is in the same measure that
    // gtk_window_set_default_size takes in openTool, so a window closed at 800 by 600 is asked to
    // reopen at 800 by 600.
    gtk_window_get_size(GTK_WINDOW(tool.window), &width, &height);
    (void)WindowStore(m_dependency.settings_directory, id).saveWindowSize({double(width), double(height)});
    if (const std::shared_ptr<ToolWindowControllable> control = m_control.lock()) {
        ContentFrame frame;
        frame.width = width;
        frame.height = height;
        control->storeContentFrame(id, frame);
        control->setPresented(id, false);
    }
    (void)postShellNotification(ShellNotification::webCommunicationViewWillClose, id);
    g_signal_handlers_disconnect_by_data(tool.window, this);
    gtk_widget_destroy(tool.window);
}

// The signal carries the widget and no id, so the entry is found by comparing windows. Returning
// TRUE stops GTK's default handling, which would destroy the window itself.
int WindowManager::onDelete(GtkWidget* window, GdkEvent* /*event*/, void* self) {
    auto* manager = static_cast<WindowManager*>(self);
    for (const auto& [id, tool] : manager->m_windows) {
        if (tool.window == window) {
            // willClose erases the entry that owns this key and goes on using the id afterwards,
            // so it needs a copy. The erase also invalidates the loop's iterator, hence the break
            // right after it.
            const std::string closing = id;
            manager->willClose(closing);
            break;
        }
    }
    return TRUE;  // destroyed above, or not ours to keep
}

void WindowManager::closeAll() {
    // Iterates over a copy of the ids, because each close erases from the map. An id already
    // closed by a side effect of an earlier one is simply not found.
    for (const std::string& id : openTools()) {
        closeTool(id);
    }
}

void WindowManager::sessionStateChanged(int state) {
    if (state == kSessionNone) {
        // Has to come before closeAll: afterwards every catalog tool would be recorded as closed
        // and the next session would reopen none.
        storePresentationState();
        closeAll();
    } else if (state == kInSession) {
        restorePresentationState();
    }
}

void WindowManager::pin(const std::string& id, bool pinned) {
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) {
        return;
    }
    gtk_window_set_keep_above(GTK_WINDOW(found->second.window), pinned ? TRUE : FALSE);
    // Set before the notification goes out, so observers that ask isPinned get the new value.
    // `found` is not used after posting, since an observer may close the window.
    found->second.is_pinned = pinned;
    (void)postShellNotification(ShellNotification::toolPinningWindowModelChanged,
                                ToolView::pinningObject(id, pinned));
}

void WindowManager::togglePinning(const std::string& id) {
    if (const auto found = m_windows.find(id); found != m_windows.end()) {
        pin(id, !found->second.is_pinned);
    }
}

void WindowManager::storePresentationState() {
    const std::shared_ptr<ToolInfoProvider> info = m_info.lock();
    const std::shared_ptr<ToolWindowControllable> control = m_control.lock();
    if (!info || !control || !info->catalog()) {
        return;
    }
    // An open window whose tool is not in the catalog is not recorded, so it does not come back
    // with the next session.
    for (const ToolProperty& tool : info->catalog()->properties) {
        control->setLastPresentationState(tool.id, isOpen(tool.id) ? kWindowWasOpen : kWindowWasClosed);
    }
}

void WindowManager::restorePresentationState() {
    const std::shared_ptr<ToolInfoProvider> info = m_info.lock();
    if (!info || !info->catalog()) {
        return;
    }
    const ToolCatalog catalog = *info->catalog();  // opening may bring a new catalog
    for (const ToolProperty& tool : catalog.properties) {
        // The status is read when the tool's turn comes, not up front, and openTool only raises a
        // tool that is already open.
        if (info->windowStatus(tool.id).wasOpen()) {
            openTool(tool.id);
        }
    }
}

GtkWidget* WindowManager::window(const std::string& id) const {
    const auto found = m_windows.find(id);
    return found != m_windows.end() ? found->second.window : nullptr;
}

ToolView* WindowManager::view(const std::string& id) const {
    const auto found = m_windows.find(id);
    return found != m_windows.end() ? found->second.view.get() : nullptr;
}

bool WindowManager::isPinned(const std::string& id) const {
    const auto found = m_windows.find(id);
    return found != m_windows.end() && found->second.is_pinned;
}

// The ids come in the map's sorted order, not in the order of opening.
std::vector<std::string> WindowManager::openTools() const {
    std::vector<std::string> ids;
    for (const auto& entry : m_windows) {
        ids.push_back(entry.first);
    }
    return ids;
}

}  // namespace VELTRANO2
