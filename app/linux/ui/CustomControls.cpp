/*
 * Draws the rounded shapes, the slider and the tooltip bubble, and installs the style sheet that
 * defines their named colours. Colours are looked up by name at each draw, so installShellStyle()
 * has to run first for the shell's names to resolve. In the slider a pointer position becomes a
 * value through valueAt(), a redraw is queued, and the draw handler turns the value back into
 * pixels with geometry() and reports the knob's rectangle. Widgets can outlive the objects here
 * that draw them, so those objects disconnect their handlers on destruction.
 */
#include "CustomControls.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VELTRANO2 {

namespace {

// Both palettes have to define the same names, because the style rules and the lookups use them
// whichever palette is chosen.
constexpr const char* kLightColors =
    "@define-color appSurface1 #E3E6EA;\n"
    "@define-color appSurface2 #2E6F9E;\n"
    "@define-color appSurface4 #D4D9DF;\n"
    "@define-color appGray #AEB4BB;\n"
    "@define-color appBackground1 #FFFFFF;\n"
    "@define-color appForeground1 #1E2328;\n"
    "@define-color appTransparent rgba(0,0,0,0);\n";

constexpr const char* kDarkColors =
    "@define-color appSurface1 #2B3036;\n"
    "@define-color appSurface2 #5FA8DC;\n"
    "@define-color appSurface4 #444B53;\n"
    "@define-color appGray #5A6068;\n"
    "@define-color appBackground1 #20252B;\n"
    "@define-color appForeground1 #E8EAED;\n"
    "@define-color appTransparent rgba(0,0,0,0);\n";

constexpr const char* kControlsStyle =
    ".veltrano-tooltip { padding: 8px; background-color: @appSurface4; color: @appForeground1;"
    " border-radius: 8px; }\n"
    ".veltrano-zoom-panel { background-color: @appBackground1; color: @appForeground1;"
    " border-radius: 16px; box-shadow: 0 0 2px rgba(0,0,0,0.33); }\n"
    ".veltrano-zoom-icon-button { background: none; border: none; box-shadow: none; padding: 0;"
    " min-width: 0; min-height: 0; color: @appForeground1; }\n"
    ".veltrano-zoom-backdrop { background-color: @appTransparent; }\n";

// Either sign is enough: the desktop's setting, or a theme name containing "dark" in any case,
// such as "Adwaita-dark". Without settings the answer is light.
bool prefersDark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) {
        return false;
    }
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
    bool named_dark = false;
    // g_object_get hands out a copy of the string, so the name is freed here along with its
    // lowercase form.
    if (theme != nullptr) {
        gchar* lower = g_ascii_strdown(theme, -1);
        named_dark = g_strrstr(lower, "dark") != nullptr;
        g_free(lower);
        g_free(theme);
    }
    return dark != FALSE || named_dark;
}

void fillRoundedBar(cairo_t* cr, double x, double y, double width, double height, double radius) {
    if (width <= 0) {
        return;
    }
    // The outline is built from the origin, hence the translation, which the restore takes back.
    // Very short bars stay well formed because the radius is limited again: a bar 2 wide and 4
    // high gets radius 1 instead of 2.
    const CornerRadii radii{radius, radius, radius, radius};
    cairo_save(cr);
    cairo_translate(cr, x, y);
    appendRoundedCornersPath(cr, radii, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void setSource(cairo_t* cr, const NamedColor& color) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

}  // namespace

CornerRadii limitedRadii(const CornerRadii& radii, double width, double height) {
    // A 20 by 10 shape has a limit of 5, so a radius of 16 becomes 5. The outer max keeps the
    // limit from going negative, which would put clamp's bounds in the wrong order.
    const double limit = std::max(0.0, std::min(width / 2, height / 2));
    auto limited = [limit](double corner) { return std::clamp(corner, 0.0, limit); };
    return {limited(radii.top_left), limited(radii.top_right), limited(radii.bottom_left),
            limited(radii.bottom_right)};
}

void appendRoundedCornersPath(cairo_t* cr, const CornerRadii& radii, double width, double height) {
    const CornerRadii r = limitedRadii(radii, width, height);
    // With y pointing down, cairo's angles grow clockwise: -kQuarter is up, 0 right, kQuarter
    // down. Each arc therefore starts where the line before it ends, and with radius 0 that line
    // already reaches the corner.
    constexpr double kQuarter = std::numbers::pi / 2;
    // The middle of the top edge never falls inside a corner, since no limited radius exceeds half
    // the width.
    cairo_move_to(cr, width / 2, 0);
    cairo_line_to(cr, width - r.top_right, 0);
    if (r.top_right > 0) {
        cairo_arc(cr, width - r.top_right, r.top_right, r.top_right, -kQuarter, 0);
    }
    cairo_line_to(cr, width, height - r.bottom_right);
    if (r.bottom_right > 0) {
        cairo_arc(cr, width - r.bottom_right, height - r.bottom_right, r.bottom_right, 0, kQuarter);
    }
    cairo_line_to(cr, r.bottom_left, height);
    if (r.bottom_left > 0) {
        cairo_arc(cr, r.bottom_left, height - r.bottom_left, r.bottom_left, kQuarter, 2 * kQuarter);
    }
    cairo_line_to(cr, 0, r.top_left);
    if (r.top_left > 0) {
        cairo_arc(cr, r.top_left, r.top_left, r.top_left, 2 * kQuarter, 3 * kQuarter);
    }
}

NamedColor lookupNamedColor(GtkWidget* widget, const std::string& name) {
    GdkRGBA rgba;
    if (widget != nullptr &&
        gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), name.c_str(), &rgba) != FALSE) {
        return {rgba.red, rgba.green, rgba.blue, rgba.alpha};
    }
    return {};
}

void installShellStyle() {
    // The flag is set only once there is a screen, so a call made too early does nothing and a
    // later one can still install. The palette is chosen at that moment and doesn't follow later
    // theme changes.
    static bool installed = false;
    GdkScreen* screen = gdk_screen_get_default();
    if (installed || screen == nullptr) {
        return;
    }
    installed = true;
    const std::string css = std::string(prefersDark() ? kDarkColors : kLightColors) + kControlsStyle;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    // Application priority ranks these rules above the theme's, while the user's own style sheet
    // still wins over them.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);  // the screen keeps it
}

RoundedCorners::RoundedCorners(std::string color_name, CornerRadii radii)
    : m_widget(gtk_drawing_area_new()), m_color_name(std::move(color_name)), m_radii(radii) {
    g_object_ref_sink(m_widget);
    g_signal_connect(m_widget, "draw", G_CALLBACK(&RoundedCorners::onDraw), this);
}

RoundedCorners::~RoundedCorners() {
    // A parent may keep the widget alive after this object, so its draw signal must not go on
    // calling with the old pointer.
    g_signal_handlers_disconnect_by_data(m_widget, this);
    g_object_unref(m_widget);
}

int RoundedCorners::onDraw(GtkWidget* widget, cairo_t* cr, void* self) {
    const auto* shape = static_cast<RoundedCorners*>(self);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    setSource(cr, lookupNamedColor(widget, shape->m_color_name));
    appendRoundedCornersPath(cr, shape->m_radii, width, height);
    cairo_fill(cr);
    return FALSE;
}

CustomSlider::CustomSlider(Description description)
    : m_widget(gtk_drawing_area_new()), m_description(std::move(description)) {
    g_object_ref_sink(m_widget);
    // std::clamp requires minimum <= maximum, which whoever fills in the description has to
    // ensure.
    m_description.value = std::clamp(m_description.value, m_description.minimum, m_description.maximum);
    // The width is left to the parent; the height of 16 + 4 = 20 leaves 2 pixels above and below
    // the knob.
    gtk_widget_set_size_request(m_widget, -1, static_cast<int>(kKnobSize) + 4);
    // A drawing area doesn't receive these events unless they are asked for. The button 1 mask
    // brings motion only while the primary button is held.
    gtk_widget_add_events(m_widget,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(m_widget, "draw", G_CALLBACK(&CustomSlider::onDraw), this);
    g_signal_connect(m_widget, "button-press-event", G_CALLBACK(&CustomSlider::onButtonPress), this);
    g_signal_connect(m_widget, "button-release-event", G_CALLBACK(&CustomSlider::onButtonRelease), this);
    g_signal_connect(m_widget, "motion-notify-event", G_CALLBACK(&CustomSlider::onMotion), this);
}

CustomSlider::~CustomSlider() {
    g_signal_handlers_disconnect_by_data(m_widget, this);
    g_object_unref(m_widget);
}

SliderGeometry CustomSlider::geometry(double width, double height, double minimum, double maximum,
                                      double value) {
    const double span = maximum - minimum;
    // An empty range counts as fraction 0, which avoids a division by zero. For width 116, range
    // 50 to 200 and value 125 the fraction is 0.5: the bar is 108 wide with 54 filled, and the
    // knob starts at 50, its centre at 58.
    const double fraction = span > 0 ? std::clamp((value - minimum) / span, 0.0, 1.0) : 0.0;
    SliderGeometry shape;
    // Rounding down starts the bar on a whole pixel: a height of 21 gives 8.5, hence 8.
    shape.bar = {kBarInset, std::floor(height / 2 - kBarHeight / 2), std::max(0.0, width - 2 * kBarInset),
                 kBarHeight};
    shape.filled_width = std::max(0.0, width - 2 * kBarInset) * fraction;
    const double travel = std::max(0.0, width - kKnobSize);
    shape.knob = {travel * fraction, height / 2 - kKnobSize / 2, kKnobSize, kKnobSize};
    return shape;
}

double CustomSlider::valueAt(double x, double width, double minimum, double maximum) {
    // The inverse of the knob's placement in geometry(): half a knob is taken off so that the
    // pointer holds the knob's centre. With width 116 and range 50 to 200, x 58 gives (58 - 8) /
    // 100 = 0.5, hence 125. A control no wider than the knob has no travel and yields the minimum.
    const double travel = width - kKnobSize;
    if (travel <= 0) {
        return minimum;
    }
    const double fraction = std::clamp((x - kKnobSize / 2) / travel, 0.0, 1.0);
    return minimum + fraction * (maximum - minimum);
}

void CustomSlider::setValue(double value) {
    // Unlike dragTo(), this doesn't call value_changed, so a value set from outside isn't reported
    // back as the person's choice.
    m_description.value = std::clamp(value, m_description.minimum, m_description.maximum);
    gtk_widget_queue_draw(m_widget);
}

int CustomSlider::onDraw(GtkWidget* widget, cairo_t* cr, void* self) {
    auto* slider = static_cast<CustomSlider*>(self);
    const Description& d = slider->m_description;
    const SliderGeometry shape =
        geometry(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget), d.minimum,
                 d.maximum, d.value);
    // The order matters: the full track first, the filled part over its left end, then the knob,
    // which hides the place where the two colours meet.
    setSource(cr, lookupNamedColor(widget, d.track_color));
    fillRoundedBar(cr, shape.bar.x, shape.bar.y, shape.bar.width, kBarHeight, kBarRadius);
    setSource(cr, lookupNamedColor(widget, d.track_filled_color));
    fillRoundedBar(cr, shape.bar.x, shape.bar.y, shape.filled_width, kBarHeight, kBarRadius);

    const double radius = kKnobSize / 2;
    // The radius is half a pixel short so that the 1 wide outline, centred on the path, ends
    // exactly at the knob's 16 pixel square. The fill preserves the path because the stroke needs
    // it again.
    cairo_arc(cr, shape.knob.x + radius, shape.knob.y + radius, radius - 0.5, 0, 2 * std::numbers::pi);
    setSource(cr, lookupNamedColor(widget, "appBackground1"));
    cairo_fill_preserve(cr);
    setSource(cr, lookupNamedColor(widget, d.track_color));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Runs inside the draw handler, so a callback that calls setValue() on this slider would queue
    // a redraw every time.
    if (d.knob_drawn) {
        d.knob_drawn(shape.knob);
    }
    return FALSE;
}

int CustomSlider::onButtonPress(GtkWidget* /*widget*/, void* event, void* self) {
    const auto* press = static_cast<GdkEventButton*>(event);
    // A double click also arrives as a GDK_2BUTTON_PRESS, which is not taken as another press.
    // Refused events return FALSE and travel on to the parent.
    if (press->button != GDK_BUTTON_PRIMARY || press->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    auto* slider = static_cast<CustomSlider*>(self);
    slider->m_dragging = true;
    slider->dragTo(press->x);
    return TRUE;
}

int CustomSlider::onButtonRelease(GtkWidget* /*widget*/, void* event, void* self) {
    auto* slider = static_cast<CustomSlider*>(self);
    if (static_cast<GdkEventButton*>(event)->button == GDK_BUTTON_PRIMARY) {
        slider->m_dragging = false;
    }
    return TRUE;
}

int CustomSlider::onMotion(GtkWidget* /*widget*/, void* event, void* self) {
    auto* slider = static_cast<CustomSlider*>(self);
    if (slider->m_dragging) {
        slider->dragTo(static_cast<GdkEventMotion*>(event)->x);
    }
    return TRUE;
}

void CustomSlider::dragTo(double x) {
    const double value =
        valueAt(x, gtk_widget_get_allocated_width(m_widget), m_description.minimum, m_description.maximum);
    // valueAt() already keeps the value in range. It is stored before the callback runs, so
    // value() read from there gives the new one.
    m_description.value = value;
    gtk_widget_queue_draw(m_widget);
    if (m_description.value_changed) {
        m_description.value_changed(value);
    }
}

TooltipView::TooltipView() : m_layer(gtk_fixed_new()), m_label(gtk_label_new("")) {
    // Only the layer is referenced; the label lives as its child, so m_label is valid just as long
    // as the layer keeps it.
    g_object_ref_sink(m_layer);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_label), "veltrano-tooltip");
    gtk_fixed_put(GTK_FIXED(m_layer), m_label, 0, 0);
    gtk_widget_show(m_label);
    // The layer is there only while the bubble shows: a hidden one lays no window over the content.
    gtk_widget_set_no_show_all(m_layer, TRUE);
}

TooltipView::~TooltipView() {
    g_object_unref(m_layer);
}

void TooltipView::setText(const std::string& text) {
    gtk_label_set_text(GTK_LABEL(m_label), text.c_str());
    // A new text changes the label's size, so it is moved to keep its centre on the same point.
    place();
}

std::string TooltipView::text() const {
    return gtk_label_get_text(GTK_LABEL(m_label));
}

void TooltipView::setPosition(double x, double y) {
    m_position = {x, y};
    place();
}

void TooltipView::setVisible(bool visible) {
    if (visible) {
        gtk_widget_show(m_layer);
        place();
    } else {
        gtk_widget_hide(m_layer);
    }
}

bool TooltipView::isVisible() const {
    // Reads the layer's own flag, so it can be true while a parent is hidden.
    return gtk_widget_get_visible(m_layer) != FALSE;
}

void TooltipView::place() {
    // Without a position yet, the label stays at the layer's origin, where the constructor put it.
    if (!m_position) {
        return;
    }
    GtkRequisition size;
    gtk_widget_get_preferred_size(m_label, nullptr, &size);
    // GtkFixed places by the top-left corner, so half the natural size is taken off the centre: a
    // 45 wide label centred at 100 starts at 77.5, rounded to 78.
    const int x = static_cast<int>(std::lround(m_position->first - size.width / 2.0));
    const int y = static_cast<int>(std::lround(m_position->second - size.height / 2.0));
    gtk_fixed_move(GTK_FIXED(m_layer), m_label, x, y);
}

}  // namespace VELTRANO2
