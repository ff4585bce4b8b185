#include "ContentView.h"

#include "ShellNotification.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace VELTRANO2 {

namespace {

constexpr const char* kUriListTarget = "text/uri-list";
// A pinch has to change the magnification this much before its first step.
constexpr double kPinchThreshold = 0.01;

/** The scroll's vertical amount, up positive; 0 for a horizontal scroll. */
double upwardAmount(const GdkEventScroll& scroll) {
    switch (scroll.direction) {
        case GDK_SCROLL_UP:
            return 1;
        case GDK_SCROLL_DOWN:
            return -1;
        case GDK_SCROLL_SMOOTH:
            return -scroll.delta_y;
        default:
            return 0;
    }
}

}  // namespace

ContentView::ContentView(Dependency dependency)
    : m_root(gtk_overlay_new()), m_provider(dependency.zoom_provider) {
    g_object_ref_sink(m_root);
    gtk_widget_set_size_request(m_root, kMinimumWidth, kMinimumHeight);
    GtkWidget* page = dependency.page != nullptr ? dependency.page : gtk_event_box_new();
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_container_add(GTK_CONTAINER(m_root), page);

    m_zoom = std::make_unique<ZoomView>(dependency.zoom_provider, dependency.texts);
    m_zoom->setZoomFactor(dependency.zoom_factor);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->buttonLayer());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->overlayLayer());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->tooltipLayer());
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_root), m_zoom->tooltipLayer(), TRUE);

    // The drop target: clear, letting clicks through to the page; a drop site only while droppable.
    m_drop_target = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_drop_target), FALSE);
    gtk_widget_set_no_show_all(m_drop_target, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_drop_target);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_root), m_drop_target, TRUE);
    g_signal_connect(m_drop_target, "drag-drop", G_CALLBACK(&ContentView::onDragDrop), this);
    g_signal_connect(m_drop_target, "drag-data-received", G_CALLBACK(&ContentView::onDragDataReceived), this);

    // The pinch over the whole content, seen before the page's own gestures.
    m_pinch = gtk_gesture_zoom_new(m_root);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_pinch), GTK_PHASE_CAPTURE);
    g_signal_connect(m_pinch, "scale-changed", G_CALLBACK(+[](GtkGestureZoom*, gdouble scale, gpointer self) {
                         static_cast<ContentView*>(self)->pinchUpdated(scale);
                     }),
                     this);
    g_signal_connect(m_pinch, "end", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer self) {
                         static_cast<ContentView*>(self)->pinchEnded();
                     }),
                     this);

    // Every event of the application passes here first, so Ctrl and the wheel zoom over any window.
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer self) { ContentView::onEvent(event, self); }, this, nullptr);

    VELTRANO::NotificationCenter& center = VELTRANO::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(shellNotificationName(ShellNotification::zoomFactorChanged),
                                             [this](const std::string&, const std::string& percent) {
                                                 char* end = nullptr;
                                                 const double value = std::strtod(percent.c_str(), &end);
                                                 if (end != percent.c_str() && *end == '\0' &&
                                                     std::isfinite(value)) {
                                                     setZoomFactor(value);
                                                 }
                                             }));
    m_observers.push_back(center.addObserver(
        shellNotificationName(ShellNotification::sessionStateChanged),
        [this](const std::string&, const std::string& state) { setDroppable(state == kInSession); }));
}

ContentView::~ContentView() {
    for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
    }
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    g_signal_handlers_disconnect_by_data(m_pinch, this);
    g_object_unref(m_pinch);
    g_signal_handlers_disconnect_by_data(m_drop_target, this);
    m_zoom.reset();
    gtk_widget_destroy(m_root);
    g_object_unref(m_root);
}

void ContentView::setDroppable(bool droppable) {
    if (droppable == m_droppable) {
        return;
    }
    m_droppable = droppable;
    if (droppable) {
        const GtkTargetEntry uri_list = {const_cast<gchar*>(kUriListTarget), 0, 0};
        gtk_drag_dest_set(m_drop_target, GTK_DEST_DEFAULT_MOTION, &uri_list, 1, GDK_ACTION_COPY);
        gtk_widget_show(m_drop_target);
    } else {
        gtk_drag_dest_unset(m_drop_target);
        gtk_widget_hide(m_drop_target);
    }
}

void ContentView::handleScroll(const GdkEventScroll& scroll) {
    const bool control = (scroll.state & GDK_CONTROL_MASK) != 0;
    if (const std::optional<int> direction =
            scrollZoomDirection(m_zoom->isHovering(), control, upwardAmount(scroll))) {
        ask(*direction);
    }
}

void ContentView::pinchUpdated(double magnification) {
    if (!m_pinching && std::fabs(magnification - 1.0) < kPinchThreshold) {
        return;  // not begun yet
    }
    m_pinching = true;
    ask(pinchZoomDirection(magnification, m_magnification));
    m_magnification = magnification;
}

void ContentView::pinchEnded() {
    m_pinching = false;
    m_magnification = 1.0;
}

void ContentView::ask(int direction) {
    if (const std::shared_ptr<ZoomControlProvider> provider = m_provider.lock()) {
        provider->emitZoomFactor(zoomStepRequest(m_zoom->zoomFactor(), direction));
    }
}

bool ContentView::acceptDroppedUris(const std::vector<std::string>& uris) {
    if (!m_droppable || uris.empty()) {
        return false;
    }
    // Only a file address becomes a path: anything else would reach the engine as a file name.
    gchar* scheme = g_uri_parse_scheme(uris.front().c_str());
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

void ContentView::onEvent(void* event, void* self) {
    auto* any = static_cast<GdkEvent*>(event);
    if (any->type == GDK_SCROLL) {
        static_cast<ContentView*>(self)->handleScroll(any->scroll);
    }
    gtk_main_do_event(any);  // the event always goes on
}

int ContentView::onDragDrop(GtkWidget* widget, void* context, int /*x*/, int /*y*/, unsigned time,
                            void* /*self*/) {
    gtk_drag_get_data(widget, static_cast<GdkDragContext*>(context),
                      gdk_atom_intern_static_string(kUriListTarget), time);
    return TRUE;
}

void ContentView::onDragDataReceived(GtkWidget* /*widget*/, void* context, int /*x*/, int /*y*/, void* data,
                                     unsigned /*info*/, unsigned time, void* self) {
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(static_cast<GtkSelectionData*>(data))) {
        for (gchar** uri = list; *uri != nullptr; ++uri) {
            uris.emplace_back(*uri);
        }
        g_strfreev(list);
    }
    const bool accepted = static_cast<ContentView*>(self)->acceptDroppedUris(uris);
    if (context != nullptr) {
        gtk_drag_finish(static_cast<GdkDragContext*>(context), accepted ? TRUE : FALSE, FALSE, time);
    }
}

}  // namespace VELTRANO2
