/*
 * Turns a drag onto an invisible GTK event box into one "fileDropped" notification. A drop first
 * reaches onDragDrop, which requests the URI list; GTK then delivers the data to
 * onDragDataReceived, which copies the addresses, lets acceptDroppedUris judge them and ends the
 * drag with that verdict. The droppable flag drives both the registration as a drop site and the
 * widget's visibility, and is checked again when the data arrives.
 */
#include "FileDropTarget.h"

#include "ShellNotification.h"

#include <gtk/gtk.h>

namespace VELTRANO2 {

namespace {

constexpr const char* kUriListTarget = "text/uri-list";

}  // namespace

FileDropTarget::FileDropTarget() : m_widget(gtk_event_box_new()) {
    // A new widget carries a floating reference; sinking it gives this object its own, so the
    // widget outlives removal from its container until the destructor.
    g_object_ref_sink(m_widget);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_widget), FALSE);
    // A gtk_widget_show_all on an ancestor must not reveal the box: setDroppable alone shows it.
    gtk_widget_set_no_show_all(m_widget, TRUE);
    g_signal_connect(m_widget, "drag-drop", G_CALLBACK(&FileDropTarget::onDragDrop), this);
    g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(&FileDropTarget::onDragDataReceived), this);
}

FileDropTarget::~FileDropTarget() {
    // A container may keep the widget alive longer than this object, so the handlers holding
    // `this` go first.
    g_signal_handlers_disconnect_by_data(m_widget, this);
    g_object_unref(m_widget);
}

void FileDropTarget::setDroppable(bool droppable) {
    if (droppable == m_droppable) {
        return;
    }
    m_droppable = droppable;
    if (droppable) {
        const GtkTargetEntry uri_list = {const_cast<gchar*>(kUriListTarget), 0, 0};
        // With the motion default alone, GTK neither requests the data nor finishes the drag by
        // itself.
        gtk_drag_dest_set(m_widget, GTK_DEST_DEFAULT_MOTION, &uri_list, 1, GDK_ACTION_COPY);
        gtk_widget_show(m_widget);
    } else {
        gtk_drag_dest_unset(m_widget);
        gtk_widget_hide(m_widget);
    }
}

bool FileDropTarget::acceptDroppedUris(const std::vector<std::string>& uris) {
    if (!m_droppable || uris.empty()) {
        return false;
    }
    // Only a file address becomes a path: anything else would reach the engine as a file name.
    gchar* scheme = g_uri_parse_scheme(uris.front().c_str());
    // Schemes compare without case: "FILE:" passes, while plain text yields a null scheme and is
    // refused.
    const bool is_file = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0;
    g_free(scheme);
    if (!is_file) {
        return false;
    }
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uris.front().c_str(), &host, nullptr);
    // A file of another machine is no file the engine can open here.
    const bool local = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
    g_free(host);
    if (path == nullptr || !local) {
        g_free(path);
        return false;
    }
    const std::string dropped(path);
    g_free(path);
    (void)postShellNotification(ShellNotification::fileDropped, dropped);
    return true;
}

int FileDropTarget::onDragDrop(GtkWidget* widget, void* context, int /*x*/, int /*y*/, unsigned time,
                               void* /*self*/) {
    gtk_drag_get_data(widget, static_cast<GdkDragContext*>(context),
                      gdk_atom_intern_static_string(kUriListTarget), time);
    return TRUE;
}

void FileDropTarget::onDragDataReceived(GtkWidget* /*widget*/, void* context, int /*x*/, int /*y*/,
                                        void* data, unsigned /*info*/, unsigned time, void* self) {
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(data))) {
        for (gchar** uri = list; *uri != nullptr; ++uri) {
            uris.emplace_back(*uri);
        }
        g_strfreev(list);
    }
    const bool accepted = static_cast<FileDropTarget*>(self)->acceptDroppedUris(uris);
    if (context != nullptr) {
        // A refused drop is finished too, so the source is not left waiting; the second FALSE
        // means it need not delete its original.
        gtk_drag_finish(static_cast<GdkDragContext*>(context), accepted ? TRUE : FALSE, FALSE, time);
    }
}

}  // namespace VELTRANO2
