/*
 * Builds the GTK content of one tool window and keeps its pin button in step with the window.
 * Clicks go out as requests to the weakly held toolbox and change nothing here. The pinning comes
 * back as a notification whose object packs tool id and flag, and `showPinned` is what then
 * updates the flag and the look. Signal handlers and observer hold a bare `this`, so the
 * destructor has to remove them before the view goes.
 */
#include "ToolView.h"

#include <FileDropTarget.h>
#include <ShellNotification.h>

#include <gtk/gtk.h>

#include <utility>

namespace VELTRANO2 {

namespace {

constexpr const char* kDockIcon = "window-restore-symbolic";
constexpr const char* kPinIcon = "view-pin-symbolic";

// The caller owns the returned reference; `~ToolView` gives it back.
GtkWidget* makeButton(const char* icon, const std::string& text) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, text.c_str());
    // The button shows just an icon, so assistive technology needs this name.
    atk_object_set_name(gtk_widget_get_accessible(button), text.c_str());
    // Ours as long as the view lives: the window may destroy its children before the view goes.
    g_object_ref_sink(button);
    return button;
}

}  // namespace

ToolView::ToolView(Description description) : m_description(std::move(description)) {
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The buttons sit at the right edge: packed from the end, pin outermost.
    m_pin_button = makeButton(kPinIcon, m_description.texts.pin);
    gtk_box_pack_end(GTK_BOX(toolbar), m_pin_button, FALSE, FALSE, 0);
    g_signal_connect_swapped(m_pin_button, "clicked", G_CALLBACK(+[](ToolView* self) { self->togglePin(); }),
                             this);
    if (m_description.designer.isFloatable) {
        m_dock_button = makeButton(kDockIcon, m_description.texts.dock);
        gtk_box_pack_end(GTK_BOX(toolbar), m_dock_button, FALSE, FALSE, 0);
        g_signal_connect_swapped(m_dock_button, "clicked", G_CALLBACK(+[](ToolView* self) { self->dock(); }),
                                 this);
    }

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), toolbar, FALSE, FALSE, 0);
    // Without a page an empty box takes its place, so the layout below is the same in both cases.
    GtkWidget* page = m_description.page != nullptr ? m_description.page : gtk_event_box_new();
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_box_pack_start(GTK_BOX(column), page, TRUE, TRUE, 0);

    m_root = gtk_overlay_new();
    g_object_ref_sink(m_root);
    gtk_container_add(GTK_CONTAINER(m_root), column);
    if (m_description.is_droppable) {
        m_drop = std::make_unique<FileDropTarget>();
        gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_drop->widget());
        // Lets pointer input through to the page beneath, which the drop target covers.
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_root), m_drop->widget(), TRUE);
        m_drop->setDroppable(true);
    }
    gtk_widget_show_all(m_root);

    m_observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
        shellNotificationName(ShellNotification::toolPinningWindowModelChanged),
        [this](const std::string&, const std::string& object) {
            // The notification reaches the views of other tools too, hence the id check. Until the
            // first one for this tool arrives, the view counts as unpinned.
            const std::optional<std::pair<std::string, bool>> pinning = parsePinningObject(object);
            if (pinning && pinning->first == m_description.id) {
                showPinned(pinning->second);
            }
        });
}

ToolView::~ToolView() {
    // Goes first, since its block uses `this` and the pin button.
    VELTRANO::NotificationCenter::defaultCenter().removeObserver(m_observer);
    for (GtkWidget* button : {m_pin_button, m_dock_button}) {
        if (button != nullptr) {
            // Matches the handlers by the `this` given when connecting. Our reference keeps the
            // button's memory valid even if the window has already destroyed it.
            g_signal_handlers_disconnect_by_data(button, this);
            g_object_unref(button);
        }
    }
    // Destroying takes the root out of its parent and breaks up its children; the unref then gives
    // up the reference taken in the constructor.
    gtk_widget_destroy(m_root);
    g_object_unref(m_root);
}

void ToolView::dock() {
    // The toolbox may be gone before the view; the click then does nothing.
    if (const std::shared_ptr<ToolWindowControllable> toolbox = m_description.window_controllable.lock()) {
        toolbox->setFloating(m_description.id, false);
    }
}

void ToolView::togglePin() {
    // The look changes only when the window really is pinned or unpinned (the notification).
    if (const std::shared_ptr<ToolWindowControllable> toolbox = m_description.window_controllable.lock()) {
        // Two clicks before the notification arrives both ask for the same value, as `m_is_pinned`
        // has not changed yet.
        toolbox->setPinned(m_description.id, !m_is_pinned);
    }
}

void ToolView::showPinned(bool pinned) {
    m_is_pinned = pinned;
    const std::string& text = pinned ? m_description.texts.unpin : m_description.texts.pin;
    gtk_widget_set_tooltip_text(m_pin_button, text.c_str());
    atk_object_set_name(gtk_widget_get_accessible(m_pin_button), text.c_str());
    // GTK has no filled pin: the pressed look of the button says "pinned".
    GtkStyleContext* style = gtk_widget_get_style_context(m_pin_button);
    if (pinned) {
        gtk_style_context_add_class(style, "pinned");
        // FALSE adds the flag without clearing others such as hover or focus. This is a plain
        // button, so GTK does not toggle the state on a click.
        gtk_widget_set_state_flags(m_pin_button, GTK_STATE_FLAG_CHECKED, FALSE);
    } else {
        gtk_style_context_remove_class(style, "pinned");
        gtk_widget_unset_state_flags(m_pin_button, GTK_STATE_FLAG_CHECKED);
    }
}

std::string ToolView::pinningObject(const std::string& id, bool pinned) {
    return id + "\n" + (pinned ? "1" : "0");
}

std::optional<std::pair<std::string, bool>> ToolView::parsePinningObject(const std::string& object) {
    // Splits at the last line feed, so an id that contains one survives: "a\nb\n1" gives the id
    // "a\nb" and true.
    const std::size_t line_feed = object.rfind('\n');
    if (line_feed == std::string::npos) {
        return std::nullopt;
    }
    const std::string flag = object.substr(line_feed + 1);
    // The flag has to be exactly one of the two characters: "a\n10" and "a\n" both give none.
    if (flag != "1" && flag != "0") {
        return std::nullopt;
    }
    return std::make_pair(object.substr(0, line_feed), flag == "1");
}

}  // namespace VELTRANO2
