/*
 * Builds the zoom control from GTK widgets and turns clicks, drags and keys into zoom requests.
 * Buttons and arrow keys go through `step`, a drag goes straight to `ask`, and both end at the
 * weakly held provider; the answer comes back through `setZoomFactor`. The shown number, the open
 * state and the hover flags are shared by the handlers, and `updateTooltip` derives the bubble
 * from them, so it has to run after changes to what it reads. The signal handlers carry a raw
 * pointer to the view, which the destructor takes out again.
 */
#include "ZoomView.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace VELTRANO2 {

namespace {

// Our own magnifier icons; the stroke takes the foreground's colour when they are made.
constexpr const char* kMagnifierSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24' fill='none'"
    " stroke='%s' stroke-width='2' stroke-linecap='round'>"
    "<circle cx='10' cy='10' r='7'/><line x1='15.2' y1='15.2' x2='21' y2='21'/>"
    "<line x1='6.5' y1='10' x2='13.5' y2='10'/>%s</svg>";
constexpr const char* kPlusBar = "<line x1='10' y1='6.5' x2='10' y2='13.5'/>";

// Fills the SVG template with the named colour and lets gdk-pixbuf draw it at `size`. A channel of
// 0.5 becomes 127.5, rounds to 128 and is written as "80". Returns a reference the caller must
// release, or null when the picture could not be made.
GdkPixbuf* magnifierIcon(GtkWidget* styled, bool plus, int size) {
    const NamedColor color = lookupNamedColor(styled, "appForeground1");
    char stroke[16];
    std::snprintf(stroke, sizeof stroke, "#%02X%02X%02X", static_cast<unsigned>(std::lround(color.red * 255)),
                  static_cast<unsigned>(std::lround(color.green * 255)),
                  static_cast<unsigned>(std::lround(color.blue * 255)));
    char svg[1024];
    std::snprintf(svg, sizeof svg, kMagnifierSvg, stroke, plus ? kPlusBar : "");
    // gdk-pixbuf reads SVG through a separate loader module; without one this gives null and the
    // control goes on without its icon.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
    if (loader == nullptr) {
        return nullptr;
    }
    // Must come before the first write, since the loader settles the size while it parses.
    gdk_pixbuf_loader_set_size(loader, size, size);
    GdkPixbuf* icon = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg), std::strlen(svg), nullptr) !=
            FALSE &&
        gdk_pixbuf_loader_close(loader, nullptr) != FALSE) {
        icon = gdk_pixbuf_loader_get_pixbuf(loader);
        if (icon != nullptr) {
            // The pixbuf belongs to the loader, so it needs a reference of its own to outlive the
            // unref below.
            g_object_ref(icon);
        }
    } else {
        (void)gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return icon;
}

// An icon that could not be made leaves an empty image of the same size, so the panel's layout
// stays as it is. The image takes its own reference to the pixbuf, hence the release here.
GtkWidget* iconImage(GtkWidget* styled, bool plus, int size) {
    GdkPixbuf* icon = magnifierIcon(styled, plus, size);
    GtkWidget* image = icon != nullptr ? gtk_image_new_from_pixbuf(icon) : gtk_image_new();
    if (icon != nullptr) {
        g_object_unref(icon);
    }
    gtk_widget_set_size_request(image, size, size);
    return image;
}

void describe(GtkWidget* widget, const std::string& text) {
    gtk_widget_set_tooltip_text(widget, text.c_str());
    if (AtkObject* accessible = gtk_widget_get_accessible(widget)) {
        atk_object_set_name(accessible, text.c_str());
    }
}

GtkWidget* panelButton(GtkWidget* styled, bool plus, const std::string& text) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "veltrano-zoom-icon-button");
    gtk_container_add(GTK_CONTAINER(button), iconImage(styled, plus, 18));
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    describe(button, text);
    return button;
}

}  // namespace

// The keypad arrows have key values of their own and are listed beside the plain ones. With Num
// Lock on, the keypad sends digits instead, which pass.
ZoomKeyAction zoomKeyAction(unsigned keyval) {
    switch (keyval) {
        case GDK_KEY_Escape:
            return ZoomKeyAction::close;
        case GDK_KEY_Up:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Up:
        case GDK_KEY_KP_Right:
            return ZoomKeyAction::stepUp;
        case GDK_KEY_Down:
        case GDK_KEY_Left:
        case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Left:
            return ZoomKeyAction::stepDown;
        default:
            return ZoomKeyAction::pass;  // characters and the other special keys
    }
}

ZoomView::ZoomView(std::weak_ptr<ZoomControlProvider> provider, const ZoomTexts& texts)
    : m_provider(std::move(provider)) {
    installShellStyle();

    // The corner button: its shape rounded at the top right only, the magnifier 8 points inside, both
    // drawn in one window under the event box that takes the pointer (a window of the face's own above
    // the box would take the clicks away from it).
    m_button = gtk_event_box_new();
    // Turns the floating reference into one the view owns, so the button outlives its removal from
    // a container until the destructor lets go.
    g_object_ref_sink(m_button);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_button), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(m_button), TRUE);
    // The wheel over the control zooms: its windows must ask for scroll events, or none arrives there.
    constexpr int kWheel = GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK;
    gtk_widget_add_events(m_button,
                          GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | kWheel);
    gtk_widget_set_size_request(m_button, kButtonSize, kButtonSize);
    gtk_widget_set_halign(m_button, GTK_ALIGN_START);
    gtk_widget_set_valign(m_button, GTK_ALIGN_END);
    m_button_shape = std::make_unique<RoundedCorners>("appSurface1", CornerRadii{0, 24, 0, 0});
    // The icon is 36 - 16 = 20 wide, which with the offset of 8 used in the drawing leaves 8 on
    // each side.
    m_button_icon = magnifierIcon(m_button, true, kButtonSize - 16);
    // Connected after the default handler so that the icon is painted over the rounded shape. The
    // handler's data is the icon, not the view, which is why the destructor disconnects it by that
    // pointer.
    g_signal_connect_after(m_button_shape->widget(), "draw",
                           G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer icon) {
                               if (icon != nullptr) {
                                   gdk_cairo_set_source_pixbuf(cr, static_cast<GdkPixbuf*>(icon), 8, 8);
                                   cairo_paint(cr);
                               }
                               return FALSE;
                           }),
                           m_button_icon);
    gtk_container_add(GTK_CONTAINER(m_button), m_button_shape->widget());
    describe(m_button, texts.zoom_settings);
    g_signal_connect(m_button, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* press, gpointer self) {
                         // GTK reports a double click as two presses plus a `GDK_2BUTTON_PRESS`;
                         // without the type test the extra event would toggle a third time.
                         if (press->button == GDK_BUTTON_PRIMARY && press->type == GDK_BUTTON_PRESS) {
                             auto* view = static_cast<ZoomView*>(self);
                             view->setOverlaid(!view->m_overlaid);
                         }
                         return TRUE;
                     }),
                     this);
    g_signal_connect(m_button, "enter-notify-event", G_CALLBACK(&ZoomView::onButtonCrossing), this);
    g_signal_connect(m_button, "leave-notify-event", G_CALLBACK(&ZoomView::onButtonCrossing), this);

    // The panel: zoom out, the slider, zoom in.
    m_panel = gtk_event_box_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(m_panel), "veltrano-zoom-panel");
    gtk_widget_set_size_request(m_panel, kPanelWidth, -1);
    gtk_widget_set_halign(m_panel, GTK_ALIGN_START);
    gtk_widget_set_valign(m_panel, GTK_ALIGN_END);
    // Lifts the panel by the button's height, so that it stands above the corner button instead of
    // covering it.
    gtk_widget_set_margin_bottom(m_panel, kButtonSize);
    gtk_widget_set_margin_start(m_panel, 12);
    gtk_widget_add_events(m_panel,
                          GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK | kWheel);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_add(GTK_CONTAINER(m_panel), row);
    m_zoom_out = panelButton(m_button, false, texts.zoom_out);
    gtk_widget_set_margin_start(m_zoom_out, 10);
    m_zoom_in = panelButton(m_button, true, texts.zoom_in);
    gtk_widget_set_margin_end(m_zoom_in, 10);
    CustomSlider::Description slider;
    slider.minimum = ZoomControllerDesign::kMinimum;
    slider.maximum = ZoomControllerDesign::kMaximum;
    slider.value = m_zoom_factor;
    slider.track_filled_color = "appSurface2";
    slider.track_color = "appGray";
    slider.knob_drawn = [this](const ControlRect& knob) { knobDrawn(knob); };
    // After a drag to 87.6 the bubble shows 87 and 87 is asked for. The fraction stays in
    // `m_zoom_factor` until an answer replaces it.
    slider.value_changed = [this](double value) {
        // A drag shows its own value at once and asks for its integer part.
        m_zoom_factor = value;
        updateTooltip();
        ask(static_cast<std::int64_t>(value));
    };
    m_slider = std::make_unique<CustomSlider>(std::move(slider));
    GtkWidget* track = m_slider->widget();
    gtk_widget_set_hexpand(track, TRUE);
    gtk_widget_set_margin_top(track, 20);
    gtk_widget_set_margin_bottom(track, 20);
    gtk_widget_set_margin_start(track, 10);
    gtk_widget_set_margin_end(track, 10);
    describe(track, texts.zoom);
    gtk_box_pack_start(GTK_BOX(row), m_zoom_out, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), track, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(row), m_zoom_in, FALSE, FALSE, 0);
    g_signal_connect_swapped(m_zoom_out, "clicked", G_CALLBACK(+[](ZoomView* self) { self->step(-1); }),
                             this);
    g_signal_connect_swapped(m_zoom_in, "clicked", G_CALLBACK(+[](ZoomView* self) { self->step(1); }), this);
    // A click on the panel's free area stays here: it must not reach the closing backdrop.
    g_signal_connect(m_panel, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }), nullptr);
    g_signal_connect(m_panel, "enter-notify-event", G_CALLBACK(&ZoomView::onPanelCrossing), this);
    g_signal_connect(m_panel, "leave-notify-event", G_CALLBACK(&ZoomView::onPanelCrossing), this);

    // The backdrop: the whole window, clear; a click there closes; it takes the keyboard.
    m_listener = std::make_unique<KeyEventListener>(
        [this](const GdkEventKey& key) { return handleKey(key.keyval); }, nullptr);
    GtkWidget* backdrop = m_listener->widget();
    gtk_style_context_add_class(gtk_widget_get_style_context(backdrop), "veltrano-zoom-backdrop");
    gtk_widget_add_events(backdrop, GDK_BUTTON_PRESS_MASK | kWheel);
    gtk_container_add(GTK_CONTAINER(backdrop), m_panel);
    g_signal_connect(backdrop, "button-press-event", G_CALLBACK(&ZoomView::onBackdropPress), this);
    // Keeps a `gtk_widget_show_all` on the window from opening the overlay; `setOverlaid` shows it
    // explicitly. The same flag stops the recursion at the backdrop, so the panel inside has to be
    // shown on its own here.
    gtk_widget_set_no_show_all(backdrop, TRUE);
    gtk_widget_show_all(m_panel);
}

// Containers may hold the widgets longer than the view lives, so handlers carrying its pointer are
// disconnected before the members go. A new signal connection with `this` as data needs its
// counterpart here.
ZoomView::~ZoomView() {
    g_signal_handlers_disconnect_by_data(m_button, this);
    if (m_button_icon != nullptr) {
        // Has to precede the unref, because the draw handler paints with this very pixbuf.
        g_signal_handlers_disconnect_by_data(m_button_shape->widget(), m_button_icon);
        g_object_unref(m_button_icon);
    }
    g_signal_handlers_disconnect_by_data(m_panel, this);
    g_signal_handlers_disconnect_by_data(m_zoom_in, this);
    g_signal_handlers_disconnect_by_data(m_zoom_out, this);
    g_signal_handlers_disconnect_by_data(m_listener->widget(), this);
    g_object_unref(m_button);
}

GtkWidget* ZoomView::overlayLayer() const {
    return m_listener->widget();
}

// The number is stored before the slider moves: `updateTooltip`, which a drawing of the knob also
// reaches, reads the field and not the slider. The value is taken as it comes, with no limiting
// here.
void ZoomView::setZoomFactor(double percent) {
    m_zoom_factor = percent;
    m_slider->setValue(percent);
    updateTooltip();
}

// Opening shows the backdrop before asking for the focus, since a hidden widget cannot hold it.
// Calling it again with the same state is allowed and takes the focus anew when open.
void ZoomView::setOverlaid(bool overlaid) {
    m_overlaid = overlaid;
    GtkWidget* backdrop = m_listener->widget();
    if (overlaid) {
        gtk_widget_show(backdrop);
        m_listener->takeFocus();
    } else {
        gtk_widget_hide(backdrop);
        // Cleared by hand rather than waiting for a leave event from a hidden panel. A stale flag
        // would keep `isHovering` true and show the bubble at the next opening with the pointer
        // elsewhere.
        m_hovering_panel = false;
    }
    updateTooltip();
}

bool ZoomView::handleKey(unsigned keyval) {
    switch (zoomKeyAction(keyval)) {
        case ZoomKeyAction::close:
            setOverlaid(false);
            return true;
        case ZoomKeyAction::stepUp:
            step(1);
            return true;  // also without a provider: the arrows belong to the open overlay
        case ZoomKeyAction::stepDown:
            step(-1);
            return true;
        case ZoomKeyAction::pass:
            return false;
    }
    return false;
}

// A provider that has ended drops the request silently, and the shown number stays as it was.
void ZoomView::ask(std::int64_t percent) {
    if (const std::shared_ptr<ZoomControlProvider> provider = m_provider.lock()) {
        provider->emitZoomFactor(percent);
    }
}

// Counts from the shown value, not from the last request: at 80, two quick steps up before an
// answer both ask for 82. At 100 a step up asks for 102, as the limit is left to the provider's
// side.
void ZoomView::step(int direction) {
    ask(zoomStepRequest(m_zoom_factor, direction));
}

// Called by the slider with the knob's rectangle in the slider's own coordinates. It moves the
// bubble along, so the bubble has no position, and stays hidden, until the knob was first drawn.
void ZoomView::knobDrawn(const ControlRect& knob) {
    m_knob_rect = knob;
    // The bubble's centre: over the knob's centre, 50 points above the slider's top edge.
    int left = 0;
    int top = 0;
    // The layer fills its parent, and is unrealised while hidden: place against the parent.
    GtkWidget* parent = gtk_widget_get_parent(m_tooltip.layer());
    GtkWidget* frame = parent != nullptr ? parent : gtk_widget_get_toplevel(m_slider->widget());
    // The translation fails while the widgets share no realised window; the bubble then keeps its
    // last position.
    if (gtk_widget_translate_coordinates(m_slider->widget(), frame, 0, 0, &left, &top) != FALSE) {
        // With the slider at left 60 and top 500 and a knob at 40 that is 20 wide, the centre is x
        // = 60 + 40 + 10 = 110 and y = 500 - 50 = 450.
        const double x = left + knob.x + knob.width / 2;
        const double y = top - kTooltipLift;
        const std::optional<std::pair<double, double>> now = m_tooltip.position();
        // This runs during drawing, so an unchanged position is not set again; doing so could call
        // for another drawing each time. Equal inputs give equal doubles, so the exact comparison
        // suffices.
        if (!now || now->first != x || now->second != y) {
            m_tooltip.setPosition(x, y);
        }
    }
    updateTooltip();
}

// Derives text and visibility from the fields and passes on only differences, so it can be called
// freely. The number is cut, not rounded: 99.9 shows as "99", in line with what `step` and a drag
// ask for.
void ZoomView::updateTooltip() {
    const std::string text = std::to_string(static_cast<std::int64_t>(m_zoom_factor));
    if (m_tooltip.text() != text) {
        m_tooltip.setText(text);
    }
    const bool visible = m_overlaid && m_hovering_panel && m_tooltip.position().has_value();
    if (m_tooltip.isVisible() != visible) {
        m_tooltip.setVisible(visible);
    }
}

// Leaves the bubble alone, because its visibility depends on the panel's flag and not on this one.
// FALSE lets further handlers see the crossing.
int ZoomView::onButtonCrossing(GtkWidget* /*widget*/, void* event, void* self) {
    const auto* crossing = static_cast<GdkEventCrossing*>(event);
    auto* view = static_cast<ZoomView*>(self);
    view->m_hovering_button = crossing->type == GDK_ENTER_NOTIFY;
    return FALSE;
}

int ZoomView::onPanelCrossing(GtkWidget* /*widget*/, void* event, void* self) {
    const auto* crossing = static_cast<GdkEventCrossing*>(event);
    if (crossing->detail == GDK_NOTIFY_INFERIOR) {
        return FALSE;  // into or out of one of the panel's own controls: still over the panel
    }
    auto* view = static_cast<ZoomView*>(self);
    view->m_hovering_panel = crossing->type == GDK_ENTER_NOTIFY;
    view->updateTooltip();
    return FALSE;
}

// Presses on the panel end in its own handler and do not come here. TRUE is returned for double
// clicks too, so no press travels further up from the backdrop.
int ZoomView::onBackdropPress(GtkWidget* /*widget*/, void* event, void* self) {
    if (static_cast<GdkEventButton*>(event)->type == GDK_BUTTON_PRESS) {
        static_cast<ZoomView*>(self)->setOverlaid(false);
    }
    return TRUE;
}

}  // namespace VELTRANO2
