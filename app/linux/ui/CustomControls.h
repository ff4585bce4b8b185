#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

typedef struct _cairo cairo_t;
typedef struct _GtkWidget GtkWidget;

namespace VELTRANO2 {

/** A rectangle in a widget's own coordinates (y grows downwards). */
struct ControlRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ControlRect&) const = default;
};

/** The four corner radii of a rounded shape. */
struct CornerRadii {
    double top_left = 0;
    double top_right = 0;
    double bottom_left = 0;
    double bottom_right = 0;
    bool operator==(const CornerRadii&) const = default;
};

/** Each radius limited to half the width and half the height: a corner never eats its neighbour. */
CornerRadii limitedRadii(const CornerRadii& radii, double width, double height);

/**
 * Appends the rounded shape's outline to `cr`'s path: from the top edge's middle clockwise, each
 * corner an arc of its limited radius (0 is a sharp corner). Not closed: a fill closes it along the top.
 */
void appendRoundedCornersPath(cairo_t* cr, const CornerRadii& radii, double width, double height);

/** A named colour of the shell's style sheet ("appSurface1"), opaque magenta when unknown. */
struct NamedColor {
    double red = 1;
    double green = 0;
    double blue = 1;
    double alpha = 1;
};
NamedColor lookupNamedColor(GtkWidget* widget, const std::string& name);

/**
 * The named colours in light and dark values, and the look of the zoom control's pieces, installed once
 * on the default screen. The dark values are taken when the desktop prefers a dark theme.
 */
void installShellStyle();

/**
 * A filled shape whose corners have radii of their own, in a named colour; it fills whatever size it
 * is given. Main thread. The widget belongs to its GTK parent once added.
 */
class RoundedCorners final {
public:
    RoundedCorners(std::string color_name, CornerRadii radii);
    ~RoundedCorners();
    RoundedCorners(const RoundedCorners&) = delete;
    RoundedCorners& operator=(const RoundedCorners&) = delete;
    RoundedCorners(RoundedCorners&&) = delete;
    RoundedCorners& operator=(RoundedCorners&&) = delete;

    GtkWidget* widget() const { return m_widget; }

private:
    static int onDraw(GtkWidget* widget, cairo_t* cr, void* self);

    GtkWidget* m_widget = nullptr;
    std::string m_color_name;
    CornerRadii m_radii;
};

/** Where the slider's pieces go for a control of the given size at the given value. */
struct SliderGeometry {
    /** The whole bar: 4 high, from x 4 to the width less 4, centred vertically. */
    ControlRect bar;
    /** The filled part's width: (control width − 8) × the value's fraction of the range. */
    double filled_width = 0;
    /** The knob's square. */
    ControlRect knob;
};

/**
 * A horizontal slider drawn by us: a thin two-colour bar and a round knob. It reports the knob's
 * rectangle each time it draws the knob, so that a tooltip can follow it, and reports every value the
 * person drags it to (continuously, fractions included). Main thread.
 */
class CustomSlider final {
public:
    static constexpr double kBarHeight = 4;
    static constexpr double kBarRadius = 2;
    static constexpr double kBarInset = 4;
    static constexpr double kKnobSize = 16;

    struct Description {
        double minimum = 0;
        double maximum = 1;
        double value = 0;
        std::string track_filled_color;
        std::string track_color;
        /** Each drawing of the knob, with its rectangle in the slider's coordinates. */
        std::function<void(const ControlRect& knob)> knob_drawn;
        /** The person moved the knob to this value. */
        std::function<void(double value)> value_changed;
    };

    explicit CustomSlider(Description description);
    ~CustomSlider();
    CustomSlider(const CustomSlider&) = delete;
    CustomSlider& operator=(const CustomSlider&) = delete;
    CustomSlider(CustomSlider&&) = delete;
    CustomSlider& operator=(CustomSlider&&) = delete;

    static SliderGeometry geometry(double width, double height, double minimum, double maximum, double value);
    /** The value a pointer at `x` stands for, within the range. */
    static double valueAt(double x, double width, double minimum, double maximum);

    GtkWidget* widget() const { return m_widget; }
    double value() const { return m_description.value; }
    /** A value from outside (the range limits it); redraws, so the knob is reported again. */
    void setValue(double value);

private:
    static int onDraw(GtkWidget* widget, cairo_t* cr, void* self);
    static int onButtonPress(GtkWidget* widget, void* event, void* self);
    static int onButtonRelease(GtkWidget* widget, void* event, void* self);
    static int onMotion(GtkWidget* widget, void* event, void* self);
    void dragTo(double x);

    GtkWidget* m_widget = nullptr;
    Description m_description;
    bool m_dragging = false;
};

/** A text bubble whose centre sits at a given point of a `GtkFixed` layer. Main thread. */
class TooltipView final {
public:
    TooltipView();
    ~TooltipView();
    TooltipView(const TooltipView&) = delete;
    TooltipView& operator=(const TooltipView&) = delete;
    TooltipView(TooltipView&&) = delete;
    TooltipView& operator=(TooltipView&&) = delete;

    /** The layer to lay over the content (it lets every event through). */
    GtkWidget* layer() const { return m_layer; }
    /** The text, shown as it is (never looked up). */
    void setText(const std::string& text);
    std::string text() const;
    /** Puts the bubble's centre at (x, y) of the layer. */
    void setPosition(double x, double y);
    /** The bubble's centre as last placed, none before the first placement. */
    std::optional<std::pair<double, double>> position() const { return m_position; }
    void setVisible(bool visible);
    bool isVisible() const;

private:
    void place();

    GtkWidget* m_layer = nullptr;
    GtkWidget* m_label = nullptr;
    std::optional<std::pair<double, double>> m_position;
};

}  // namespace VELTRANO2
