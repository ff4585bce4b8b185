/*
 * Stacks the page, the zoom control's layers and the drop target in one GtkOverlay, and turns
 * scrolls and pinches into zoom requests. Both kinds of input are reduced to a direction, and
 * ask() hands the provider a requested factor without setting the shown one itself. The shown
 * factor arrives separately, through the zoomFactorChanged notification or a direct
 * setZoomFactor(). The view registers itself by raw pointer with GDK, the gesture and the
 * notification centre, so the destructor withdraws those before it lets the widgets go.
 */
#include "ContentView.h"

#include "ShellNotification.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace VELTRANO2 {

namespace {

// A pinch has to change the magnification this much before its first step.
constexpr double kPinchThreshold = 0.01;

/** The scroll's vertical amount, up positive; 0 for a horizontal scroll. */
double upwardAmount(const GdkEventScroll& scroll) {
    switch (scroll.direction) {
        case GDK_SCROLL_UP:
            return 1;
        case GDK_SCROLL_DOWN:
            return -1;
        // A smooth delta_y grows downwards, so its sign is turned: 0.5 becomes -0.5, on the same
        // side as the -1 of a wheel step down.
        case GDK_SCROLL_SMOOTH:
            return -scroll.delta_y;
        default:
            return 0;
    }
}

}  // namespace

ContentView::ContentView(Dependency dependency)
    : m_root(gtk_overlay_new()), m_provider(dependency.zoom_provider) {
    // Sinking the floating reference gives the view one of its own, so m_root stays valid whatever
    // its parent does; the destructor returns it.
    g_object_ref_sink(m_root);
    gtk_widget_set_size_request(m_root, kMinimumWidth, kMinimumHeight);
    GtkWidget* page = dependency.page != nullptr ? dependency.page : gtk_event_box_new();
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_container_add(GTK_CONTAINER(m_root), page);

    m_zoom = std::make_unique<ZoomView>(dependency.zoom_provider, dependency.texts);
    m_zoom->setZoomFactor(dependency.zoom_factor);
    // Overlays stack in the order they are added, so the tooltip lies above the buttons and the
    // drop target above them all.
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->buttonLayer());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->overlayLayer());
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_zoom->tooltipLayer());
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_root), m_zoom->tooltipLayer(), TRUE);

    // The drop target: clear, letting clicks through to the page; a drop site only while droppable.
    m_drop = std::make_unique<FileDropTarget>();
    gtk_overlay_add_overlay(GTK_OVERLAY(m_root), m_drop->widget());
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m_root), m_drop->widget(), TRUE);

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
                                                 // strtod stops at the first character it can't use
                                                 // and also accepts "nan" and "inf", hence the three
                                                 // checks: "150" passes, "150%" is dropped and the
                                                 // shown factor stays.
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
    // The callbacks capture this, so they are removed while the members they use still exist.
    for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
    }
    // GDK has one event handler for the whole application. Putting plain GTK dispatch back keeps
    // other windows working and leaves no call with a dead pointer.
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
    g_signal_handlers_disconnect_by_data(m_pinch, this);
    g_object_unref(m_pinch);
    m_zoom.reset();
    gtk_widget_destroy(m_root);
    g_object_unref(m_root);
}

void ContentView::setDroppable(bool droppable) {
    m_drop->setDroppable(droppable);
}

void ContentView::handleScroll(const GdkEventScroll& scroll) {
    const bool control = (scroll.state & GDK_CONTROL_MASK) != 0;
    if (const std::optional<int> direction =
            scrollZoomDirection(m_zoom->isHovering(), control, upwardAmount(scroll))) {
        ask(*direction);
    }
}

void ContentView::pinchUpdated(double magnification) {
    // The threshold holds back only the start of a pinch: 1.005 is ignored, 1.02 begins it and is
    // compared with 1.0, and after that even tiny changes reach ask().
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
    // The provider is held weakly: lock() keeps it alive for the call, and once it is gone the
    // request is dropped. Each request starts from the factor shown now, so asks made before that
    // changes start from the same value.
    if (const std::shared_ptr<ZoomControlProvider> provider = m_provider.lock()) {
        provider->emitZoomFactor(zoomStepRequest(m_zoom->zoomFactor(), direction));
    }
}

void ContentView::onEvent(void* event, void* self) {
    auto* any = static_cast<GdkEvent*>(event);
    if (any->type == GDK_SCROLL) {
        static_cast<ContentView*>(self)->handleScroll(any->scroll);
    }
    gtk_main_do_event(any);  // the event always goes on
}

}  // namespace VELTRANO2
