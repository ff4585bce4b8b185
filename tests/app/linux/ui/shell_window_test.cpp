// The main window's content as GTK widgets on a private X server: the drawn controls' geometry, the
// zoom control's keys, buttons and slider against a stand-in core that limits and answers, the scroll
// and pinch gestures, and the drop target that exists only in a session and takes only local files.

#include <ContentView.h>
#include <CustomControls.h>
#include <ShellNotification.h>
#include <ZoomView.h>

#include <ManualMainQueue.h>
#include <NotificationCenter.h>

#include "GtkTestDisplay.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using VELTRANO2::ContentView;
using VELTRANO2::ControlRect;
using VELTRANO2::CornerRadii;
using VELTRANO2::CustomSlider;
using VELTRANO2::ShellNotification;
using VELTRANO2::ZoomView;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new gtk_test::XvfbEnvironment);

/** Records the requests; as the core does, it keeps the factor within 60..100 and answers with it. */
class CoreStandIn final : public VELTRANO2::ZoomControlProvider {
public:
    // The request is stored before any limiting, so a test sees what the control asked for and not
    // what the core made of it: a step up from 100 is recorded as 102, while the answer posted is
    // "100".
    void emitZoomFactor(std::int64_t percent) override {
        requests.push_back(percent);
        // The answer goes out inside the call. Tests read the shown factor straight after a click
        // without running the main loop, so they depend on the notification arriving before this
        // method returns.
        if (answers) {
            (void)VELTRANO2::postShellNotification(
                ShellNotification::zoomFactorChanged,
                std::to_string(std::clamp<std::int64_t>(percent, 60, 100)));
        }
    }
    std::vector<std::int64_t> requests;
    bool answers = true;
};

// Reads one pixel's coverage. The surface must be a CAIRO_FORMAT_ARGB32 image and x, y must lie
// inside it, as nothing is range-checked here.
int alphaAt(cairo_surface_t* surface, int x, int y) {
    // Cairo may still hold drawing back. The flush completes it before the bytes are read
    // directly.
    cairo_surface_flush(surface);
    // Rows are found by the stride in bytes, which cairo may pad beyond width * 4.
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return row[x * 4 + 3];  // ARGB32 in native order: alpha is the high byte
}

// The limit is half the shorter side and applies to each corner by itself, not as a common scale:
// with 20 x 100, radii of 30 become 10 while the neighbouring 2s stay 2. An empty size gives
// zeros, and the negative radius comes out as 0 there too.
TEST(RoundedCornersTest, RadiiAreLimitedToHalfTheSize) {
    struct Case {
        CornerRadii radii;
        double width;
        double height;
        CornerRadii limited;
    };
    const std::vector<Case> cases = {
        {{0, 24, 0, 0}, 36, 36, {0, 18, 0, 0}},        {{4, 5, 6, 7}, 36, 36, {4, 5, 6, 7}},
        {{30, 30, 30, 30}, 100, 20, {10, 10, 10, 10}}, {{30, 2, 30, 2}, 20, 100, {10, 2, 10, 2}},
        {{-3, 8, 8, 8}, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VELTRANO2::limitedRadii(c.radii, c.width, c.height), c.limited)
            << c.width << "x" << c.height << " radii " << c.radii.top_left << "," << c.radii.top_right;
    }
}

// Draws on a new image surface, which starts fully transparent, so an alpha of 255 means the path
// covers the pixel entirely and 0 means it misses it.
TEST(RoundedCornersTest, OnlyTheTopRightCornerOfTheButtonIsRounded) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 36, 36);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // The radius of 24 exceeds half of 36, so the path has to apply the same limit of 18 as
    // limitedRadii.
    VELTRANO2::appendRoundedCornersPath(cr, {0, 24, 0, 0}, 36, 36);
    cairo_fill(cr);
    // The three sharp corners are filled to their last pixel.
    EXPECT_EQ(alphaAt(surface, 0, 0), 255);
    EXPECT_EQ(alphaAt(surface, 0, 35), 255);
    EXPECT_EQ(alphaAt(surface, 35, 35), 255);
    EXPECT_EQ(alphaAt(surface, 18, 18), 255);
    // The top-right corner is a quarter circle of radius 18 around (18, 18): outside it is empty...
    EXPECT_EQ(alphaAt(surface, 35, 0), 0);
    EXPECT_EQ(alphaAt(surface, 31, 3), 0);  // 19.3 from the centre
    // ...inside it filled, so the radius is neither 24 (unlimited) nor smaller.
    EXPECT_EQ(alphaAt(surface, 29, 7), 255);  // 15.6 from the centre
    // These two pixels lie just past the ends of the arc, below row 18 on the right edge and left
    // of column 18 on the top edge. A radius of 24 would still be curving there and leave them
    // partly uncovered.
    EXPECT_EQ(alphaAt(surface, 35, 20), 255);
    EXPECT_EQ(alphaAt(surface, 16, 0), 255);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The bar and the knob scale over different lengths: the bar over the width less 8, the knob's
// left edge over the width less the knob's own 16. At width 100 and value 70 the fraction is
// 10/40, so the bar fills 0.25 * 92 = 23 and the knob starts at 0.25 * 84 = 21.
TEST(CustomSliderTest, TheFilledBarRunsOverTheControlWidthLessEight) {
    struct Case {
        double width;
        double value;
        double filled;
        double knob_x;
    };
    const std::vector<Case> cases = {
        {200, 60, 0, 0}, {200, 100, 192, 184}, {200, 80, 96, 92},
        {300, 40, 0, 0}, {300, 120, 292, 284}, {100, 70, 23, 21},
    };
    for (const Case& c : cases) {
        // Values outside 60..100 are drawn at the nearer end: 40 gives an empty bar and 120 the
        // same full bar as 100.
        const VELTRANO2::SliderGeometry shape = CustomSlider::geometry(c.width, 24, 60, 100, c.value);
        EXPECT_DOUBLE_EQ(shape.filled_width, c.filled) << c.width << " at " << c.value;
        EXPECT_DOUBLE_EQ(shape.knob.x, c.knob_x) << c.width << " at " << c.value;
        // The bar is centred in the height of 24 passed above: (24 - 4) / 2 = 10.
        EXPECT_EQ(shape.bar, (ControlRect{4, 10, c.width - 8, 4})) << "the bar is 4 high, inset 4";
        EXPECT_EQ(shape.knob.width, CustomSlider::kKnobSize);
        // A pointer on the knob's centre stands for the knob's value.
        const double centre = shape.knob.x + shape.knob.width / 2;
        // valueAt undoes geometry: for width 100 the centre is 21 + 8 = 29, and (29 - 8) / 84 * 40
        // + 60 gives 70 again. The tolerance absorbs the rounding of that division. For a value
        // from outside the range, the clamped value is what comes back.
        EXPECT_NEAR(CustomSlider::valueAt(centre, c.width, 60, 100), std::clamp(c.value, 60.0, 100.0), 1e-9);
    }
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The main queue is process-wide, so the one installed before is kept and put back in
        // TearDown. Otherwise later tests would go on using this fixture's queue.
        m_previous = VELTRANO::MainQueue::install(queue);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    }
    void TearDown() override {
        // The content view goes first, while its widgets still sit in the window. The events left
        // over from the destruction are then drained with this fixture's queue still installed.
        content.reset();
        gtk_widget_destroy(window);
        gtk_test::drain();
        VELTRANO::MainQueue::install(m_previous);
    }

    /** A content view over a plain page in the window, shown. */
    void showContent(double zoom) {
        ContentView::Dependency dependency;
        page = gtk_event_box_new();
        gtk_widget_add_events(page, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
        // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs.
        // Returning FALSE lets the scroll travel on, so counting it doesn't alter its route.
        g_signal_connect(page, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) {
                             ++*static_cast<int*>(count);
                             return FALSE;
                         }),
                         &page_scrolls);
        dependency.page = page;
        dependency.zoom_provider = core;
        dependency.texts = {"Zoom settings", "Zoom out", "Zoom in", "Zoom"};
        dependency.zoom_factor = zoom;
        content = std::make_unique<ContentView>(dependency);
        gtk_container_add(GTK_CONTAINER(window), content->widget());
        gtk_widget_show_all(window);
        // A fatal assertion in a helper leaves the helper alone; the calling test runs on after a
        // failure here.
        ASSERT_TRUE(gtk_test::runUntil([this] {
            return gtk_widget_get_mapped(content->zoomView().zoomButton()) != FALSE;
        })) << "the window was never shown";
    }

    /** Opens the overlay and waits until the slider has drawn its knob. */
    void openPanel() {
        content->zoomView().setOverlaid(true);
        // Both conditions are needed: the width is known after layout, but knobRect stays empty
        // until the slider has been drawn, and tests dereference it without asking.
        ASSERT_TRUE(gtk_test::runUntil([this] {
            return gtk_widget_get_allocated_width(content->zoomView().panel()) == ZoomView::kPanelWidth &&
                   content->zoomView().knobRect().has_value();
        })) << "the panel was never drawn";
    }

    // Builds a key press that the caller owns and must release with gdk_event_free, as press does.
    GdkEventKey* key(guint keyval) {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        // The event gives up one reference to its window when it is freed, so it has to be given
        // one of its own. Without g_object_ref the widget's window would lose a reference with
        // each event sent.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.keyval = keyval;
        event->key.time = GDK_CURRENT_TIME;
        // gdk_event_new sets no device, so the seat's keyboard is filled in as a real key press
        // would carry it.
        gdk_event_set_device(event,
                             gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        return &event->key;
    }

    /** The overlay's answer to one key press, sent to its focused listener. */
    bool press(guint keyval) {
        GdkEventKey* event = key(keyval);
        // The event is handed to the layer directly, whatever has the focus, and gtk_widget_event
        // returns whether a handler consumed it.
        const bool consumed =
            gtk_widget_event(content->zoomView().overlayLayer(), reinterpret_cast<GdkEvent*>(event)) != FALSE;
        gdk_event_free(reinterpret_cast<GdkEvent*>(event));
        return consumed;
    }

    /** A scroll put on `target`'s window as the X server would deliver it, run through the main loop. */
    void scroll(GtkWidget* target, GdkScrollDirection direction, double dx, double dy,
                GdkModifierType state) {
        GdkEvent* event = gdk_event_new(GDK_SCROLL);
        event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
        // The direction decides which fields count: GDK_SCROLL_SMOOTH is read by its deltas, where
        // a negative dy is wheel up, while the other directions are single clicks and leave the
        // deltas at 0.
        event->scroll.direction = direction;
        event->scroll.delta_x = dx;
        event->scroll.delta_y = dy;
        event->scroll.state = state;
        event->scroll.x = 5;
        event->scroll.y = 5;
        event->scroll.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event,
                             gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        // gdk_event_put queues a copy, so this one can be freed at once. Going through the queue
        // matters, because the control must notice scrolls aimed at other widgets. Draining makes
        // the counters current by the time the helper returns.
        gdk_event_put(event);
        gdk_event_free(event);
        gtk_test::drain();
    }

    /** A primary button press on `target`, as the pointer gives it. */
    void click(GtkWidget* target) {
        // A press with no release, so whatever it triggers must happen on the press itself.
        // gtk_widget_event delivers it to the target alone and doesn't pass it up to the parents.
        GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
        event->button.button = 1;
        gdk_event_set_device(event,
                             gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(target, event);
        gdk_event_free(event);
    }

    void crossing(GtkWidget* target, GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
        // Together with the normal mode, this describes a pointer truly entering or leaving the
        // widget. Moving onto a child would be GDK_NOTIFY_INFERIOR, and a grab would have another
        // mode.
        event->crossing.detail = GDK_NOTIFY_ANCESTOR;
        event->crossing.mode = GDK_CROSSING_NORMAL;
        gdk_event_set_device(event,
                             gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(target, event);
        gdk_event_free(event);
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<CoreStandIn> core = std::make_shared<CoreStandIn>();
    GtkWidget* window = nullptr;
    GtkWidget* page = nullptr;
    // The scroll handler on the page holds a pointer to this counter, so it must outlive the page.
    int page_scrolls = 0;
    std::unique_ptr<ContentView> content;

private:
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
};

TEST_F(WindowFixture, TheKnobIsReportedOnEveryDrawAlsoForAValueFromOutside) {
    showContent(60);
    openPanel();
    CustomSlider& slider = content->zoomView().slider();
    const double width = gtk_widget_get_allocated_width(slider.widget());
    EXPECT_EQ(content->zoomView().knobRect()->x, 0) << "at the minimum the knob sits at the left end";
    // Setting the factor changes the value at once, but the knob's rectangle is reported by the
    // next draw, hence the wait after it.
    content->setZoomFactor(100);
    ASSERT_TRUE(gtk_test::runUntil([&] {
        return content->zoomView().knobRect()->x == width - CustomSlider::kKnobSize;
    })) << "a value from outside redraws the knob and reports it";
    content->setZoomFactor(80);
    // 80 is the middle of 60..100, so the knob stands at exactly half of its travel and can be
    // compared without a tolerance.
    ASSERT_TRUE(gtk_test::runUntil(
        [&] { return content->zoomView().knobRect()->x == (width - CustomSlider::kKnobSize) / 2; }));
}

TEST_F(WindowFixture, OverlayKeysStepCloseOrPass) {
    showContent(80);
    ZoomView& zoom = content->zoomView();
    struct Case {
        guint keyval;
        bool consumed;
        std::vector<std::int64_t> requests;
        bool open_after;
    };
    const std::vector<Case> cases = {
        {GDK_KEY_Up, true, {82}, true},    {GDK_KEY_Right, true, {82}, true},
        {GDK_KEY_Down, true, {78}, true},  {GDK_KEY_Left, true, {78}, true},
        {GDK_KEY_a, false, {}, true},      {GDK_KEY_F5, false, {}, true},
        {GDK_KEY_Escape, true, {}, false},
    };
    // With answers on, the second arrow would start from 82 and ask 84. Silencing the core keeps
    // every row starting at 80.
    core->answers = false;
    for (const Case& c : cases) {
        // Reopened for each row, so that a key which closes the overlay can't spoil the row after
        // it.
        zoom.setOverlaid(true);
        core->requests.clear();
        EXPECT_EQ(press(c.keyval), c.consumed) << gdk_keyval_name(c.keyval);
        EXPECT_EQ(core->requests, c.requests) << gdk_keyval_name(c.keyval);
        EXPECT_EQ(zoom.isOverlaid(), c.open_after) << gdk_keyval_name(c.keyval);
    }
    // Without the navigator the arrows still belong to the overlay.
    core.reset();
    // The last row, Escape, closed the overlay, so it has to be open again before keys are sent.
    zoom.setOverlaid(true);
    for (guint keyval : {GDK_KEY_Up, GDK_KEY_Right, GDK_KEY_Down, GDK_KEY_Left}) {
        EXPECT_TRUE(press(keyval)) << gdk_keyval_name(keyval);
    }
    EXPECT_FALSE(press(GDK_KEY_b));
}

TEST_F(WindowFixture, TheButtonOpensThePanelAndAClickBesideItCloses) {
    showContent(100);
    ZoomView& zoom = content->zoomView();
    EXPECT_FALSE(gtk_widget_get_visible(zoom.overlayLayer()));
    click(zoom.zoomButton());
    EXPECT_TRUE(zoom.isOverlaid());
    // The open state changes with the click, but the panel gets its size in a later layout pass.
    ASSERT_TRUE(gtk_test::runUntil(
        [&] { return gtk_widget_get_allocated_width(zoom.panel()) == ZoomView::kPanelWidth; }));
    EXPECT_EQ(gtk_widget_get_allocated_width(zoom.zoomButton()), ZoomView::kButtonSize);
    EXPECT_EQ(gtk_widget_get_allocated_height(zoom.zoomButton()), ZoomView::kButtonSize);
    EXPECT_TRUE(gtk_widget_has_focus(zoom.overlayLayer())) << "the open overlay takes the keyboard";

    click(zoom.panel());
    EXPECT_TRUE(zoom.isOverlaid()) << "a click on the panel's free area leaves it open";
    click(zoom.overlayLayer());
    EXPECT_FALSE(zoom.isOverlaid()) << "a click beside the panel closes it";
    // The overlay is closed at this point, so the first click opens it and the second closes it.
    click(zoom.zoomButton());
    click(zoom.zoomButton());
    EXPECT_FALSE(zoom.isOverlaid()) << "the button toggles";
}

TEST_F(WindowFixture, ButtonsAskOneStepAndShowTheCoresAnswer) {
    showContent(100);
    ZoomView& zoom = content->zoomView();
    gtk_button_clicked(GTK_BUTTON(zoom.zoomInButton()));
    // The view doesn't limit its own request. It asks 100 + 2 and leaves the range to the core,
    // whose answer of 100 is then shown.
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{102}));
    EXPECT_EQ(zoom.zoomFactor(), 100) << "the core keeps 100";
    EXPECT_EQ(zoom.slider().value(), 100);
    content->setZoomFactor(60);
    gtk_button_clicked(GTK_BUTTON(zoom.zoomOutButton()));
    // The list has grown by the 58 alone, so a factor set from outside shows the new value without
    // sending a request back.
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{102, 58}));
    EXPECT_EQ(zoom.zoomFactor(), 60);
    content->setZoomFactor(87.5);
    gtk_button_clicked(GTK_BUTTON(zoom.zoomInButton()));
    // The fraction is dropped before the step: 87.5 becomes 87, and 87 + 2 = 89.
    EXPECT_EQ(core->requests.back(), 89) << "a step starts from the shown value's integer part";
}

TEST_F(WindowFixture, ADraggedKnobAsksItsIntegerPartAndTheTooltipShowsTheAnswer) {
    showContent(90);
    openPanel();
    ZoomView& zoom = content->zoomView();
    // The tooltip belongs to hovering the panel, so the pointer has to enter before the knob is
    // pressed.
    crossing(zoom.panel(), GDK_ENTER_NOTIFY);
    GtkWidget* track = zoom.slider().widget();
    ASSERT_TRUE(gtk_test::runUntil([&] { return zoom.tooltip().isVisible(); }))
        << "hovering the panel shows it";
    const double width = gtk_widget_get_allocated_width(track);
    // Where the knob's centre is at 73.6.
    const double x = CustomSlider::kKnobSize / 2 + (width - CustomSlider::kKnobSize) * (73.6 - 60) / 40;
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(track)));
    event->button.button = 1;
    // A press on the track places the knob there; no motion is needed. Value 73.6 is 0.34 of the
    // range, so x is half a knob plus 0.34 of the knob's travel.
    event->button.x = x;
    event->button.y = 5;
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(track, event);
    gdk_event_free(event);
    // 73.6 is cut to 73, not rounded to 74. A single entry also shows that moving the slider to
    // the core's answer doesn't trigger a second request.
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{73}));
    EXPECT_EQ(zoom.zoomFactor(), 73) << "the answer replaces the dragged fraction";
    EXPECT_EQ(zoom.tooltip().text(), "73");
    // The bubble follows the knob: its centre over the knob's, 50 above the slider's top edge.
    ASSERT_TRUE(gtk_test::runUntil([&] {
        // 73 lies 13 of 40 along the range, so this waits for the redraw that puts the knob at the
        // answered value and not at the pressed one.
        return zoom.knobRect() &&
               std::fabs(zoom.knobRect()->x - (width - CustomSlider::kKnobSize) * 13 / 40) < 1e-9;
    }));
    int left = 0;
    int top = 0;
    // The tooltip's position is in the content widget's coordinates while the knob's is in the
    // slider's, so the slider's origin is converted before they are compared.
    ASSERT_TRUE(gtk_widget_translate_coordinates(track, content->widget(), 0, 0, &left, &top));
    ASSERT_TRUE(zoom.tooltip().position().has_value());
    EXPECT_DOUBLE_EQ(zoom.tooltip().position()->first,
                     left + zoom.knobRect()->x + CustomSlider::kKnobSize / 2);
    EXPECT_DOUBLE_EQ(zoom.tooltip().position()->second, top - ZoomView::kTooltipLift);
    crossing(zoom.panel(), GDK_LEAVE_NOTIFY);
    EXPECT_FALSE(zoom.tooltip().isVisible());
}

// A vertical scroll asks one step of 2 whatever the size of its delta: 1.5 down at 61 asks 59.
// Horizontal scrolls and other modifiers ask nothing, and the page gets its scroll in all of these
// cases.
TEST_F(WindowFixture, TheWheelZoomsWithCtrlOrOverTheControlAndAlwaysGoesOn) {
    showContent(100);
    struct Case {
        const char* what;
        double shown;
        GdkScrollDirection direction;
        double dx;
        double dy;
        GdkModifierType state;
        std::vector<std::int64_t> requests;
    };
    const std::vector<Case> cases = {
        {"Ctrl, wheel up at 100", 100, GDK_SCROLL_SMOOTH, 0, -1, GDK_CONTROL_MASK, {102}},
        {"Ctrl, wheel down at 61", 61, GDK_SCROLL_SMOOTH, 0, 1.5, GDK_CONTROL_MASK, {59}},
        {"Ctrl, a wheel click up", 80, GDK_SCROLL_UP, 0, 0, GDK_CONTROL_MASK, {82}},
        {"Ctrl, a wheel click down", 80, GDK_SCROLL_DOWN, 0, 0, GDK_CONTROL_MASK, {78}},
        {"Ctrl, horizontal", 80, GDK_SCROLL_SMOOTH, 2, 0, GDK_CONTROL_MASK, {}},
        {"Ctrl, a click to the left", 80, GDK_SCROLL_LEFT, 0, 0, GDK_CONTROL_MASK, {}},
        {"no Ctrl", 80, GDK_SCROLL_SMOOTH, 0, -1, GdkModifierType(0), {}},
        {"Shift", 80, GDK_SCROLL_SMOOTH, 0, -1, GDK_SHIFT_MASK, {}},
    };
    for (const Case& c : cases) {
        // The core answers in this test and moves the factor, so each row sets its own starting
        // value.
        content->setZoomFactor(c.shown);
        core->requests.clear();
        const int before = page_scrolls;
        scroll(page, c.direction, c.dx, c.dy, c.state);
        EXPECT_EQ(core->requests, c.requests) << c.what;
        EXPECT_EQ(page_scrolls, before + 1) << c.what << ": the page still gets the scroll";
    }
    // Over the corner button the plain wheel zooms; leaving it ends that.
    content->setZoomFactor(80);
    core->requests.clear();
    // Hovering is tracked through enter and leave events, not through the scroll's position: both
    // scrolls below go to the page, and the one sent between the crossings is the one that zooms.
    crossing(content->zoomView().zoomButton(), GDK_ENTER_NOTIFY);
    scroll(page, GDK_SCROLL_SMOOTH, 0, -1, GdkModifierType(0));
    crossing(content->zoomView().zoomButton(), GDK_LEAVE_NOTIFY);
    scroll(page, GDK_SCROLL_SMOOTH, 0, -1, GdkModifierType(0));
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{82}));

    // Another window of the application: Ctrl and the wheel zoom there too.
    GtkWidget* tool = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_add_events(tool, GDK_SCROLL_MASK);
    gtk_widget_show_all(tool);
    // The scroll helper takes the widget's GDK window, which doesn't exist before it is realized.
    ASSERT_TRUE(gtk_test::runUntil([&] { return gtk_widget_get_realized(tool) != FALSE; }));
    content->setZoomFactor(80);
    core->requests.clear();
    scroll(tool, GDK_SCROLL_SMOOTH, 0, -1, GDK_CONTROL_MASK);
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{82}));
    gtk_widget_destroy(tool);

    // Without the navigator nothing is asked, and the scroll still goes on.
    core.reset();
    const int before = page_scrolls;
    scroll(page, GDK_SCROLL_SMOOTH, 0, -1, GDK_CONTROL_MASK);
    EXPECT_EQ(page_scrolls, before + 1);
}

// The direction comes from comparing an update with the one before it, not with the start of the
// pinch: 1.1 after 1.2 steps down to 78 although it is still above 1. An unchanged 1.2 counts as
// not growing and steps down as well.
TEST_F(WindowFixture, EachPinchUpdateStepsTheWayTheFingersLastMoved) {
    showContent(80);
    // Without answers the factor stays at 80, so a request of 82 or 78 shows the direction
    // directly.
    core->answers = false;
    struct Step {
        double magnification;
        std::optional<std::int64_t> request;
    };
    const std::vector<Step> steps = {
        {1.005, std::nullopt},  // below the threshold: not begun
        {1.2, 82},
        {1.2, 78},
        {1.1, 78},
        {1.3, 82},
        {0.9, 78},
    };
    for (const Step& step : steps) {
        core->requests.clear();
        content->pinchUpdated(step.magnification);
        EXPECT_EQ(core->requests,
                  step.request ? std::vector<std::int64_t>{*step.request} : std::vector<std::int64_t>{})
            << step.magnification;
    }
    // Ending the pinch clears the remembered magnification, and the next one must pass the
    // threshold again, for which 1.05 is enough.
    content->pinchEnded();
    core->requests.clear();
    content->pinchUpdated(1.05);
    EXPECT_EQ(core->requests, (std::vector<std::int64_t>{82})) << "a new pinch starts again from 1";
}

// Adds an observer that collects the paths posted as "fileDropped", in order of arrival.
class DropFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        m_observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
            "fileDropped", [this](const std::string&, const std::string& path) { dropped.push_back(path); });
    }
    void TearDown() override {
        // The notification centre is shared by the process and the observer captures this fixture,
        // so it must be removed before the fixture goes; a later post would otherwise write into a
        // destroyed vector.
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(m_observer);
        WindowFixture::TearDown();
    }
    std::vector<std::string> dropped;

private:
    VELTRANO::NotificationCenter::ObserverId m_observer = 0;
};

TEST_F(DropFixture, ATargetOnlyInSessionTakingOnlyTheFirstLocalFile) {
    showContent(100);
    const std::vector<std::string> file = {"file:///tmp/take%201%20%23a%C3%A9.wav"};
    // The view itself refuses the files here, apart from the widget being hidden and having no
    // target list.
    EXPECT_FALSE(content->acceptDroppedUris(file)) << "outside a session there is no target";
    EXPECT_EQ(gtk_drag_dest_get_target_list(content->dropTarget()), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(content->dropTarget()));

    struct StateCase {
        const char* state;
        bool droppable;
    };
    // State "4" comes twice to show that the target returns after being taken away. It also comes
    // last on purpose for the cases below, which need the view to be droppable.
    for (const StateCase& c : std::vector<StateCase>{{"3", false}, {"4", true}, {"5", false}, {"4", true}}) {
        (void)VELTRANO2::postShellNotification(ShellNotification::sessionStateChanged, c.state);
        EXPECT_EQ(content->isDroppable(), c.droppable) << "state " << c.state;
        EXPECT_EQ(gtk_widget_get_visible(content->dropTarget()) != FALSE, c.droppable) << "state " << c.state;
        EXPECT_EQ(gtk_drag_dest_get_target_list(content->dropTarget()) != nullptr, c.droppable)
            << "state " << c.state;
    }

    struct Case {
        std::vector<std::string> uris;
        std::optional<std::string> path;
    };
    // The first entry decides alone: a web address in front of a local file rejects the whole
    // drop. Percent escapes are decoded to UTF-8 bytes, so %23 becomes # and %C3%A9 becomes é. An
    // empty host or localhost counts as local, another host or a relative path doesn't.
    const std::vector<Case> cases = {
        {file, "/tmp/take 1 #aé.wav"},
        {{"file:///music/first.wav", "file:///music/second.wav"}, "/music/first.wav"},
        {{"file://localhost/music/here.aiff"}, "/music/here.aiff"},
        {{"https://example.invalid/song.wav"}, std::nullopt},
        {{"https://example.invalid/song.wav", "file:///music/later.wav"}, std::nullopt},
        {{"just some text"}, std::nullopt},
        {{"file://otherhost/music/there.wav"}, std::nullopt},
        {{"file:relative.wav"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        dropped.clear();
        EXPECT_EQ(content->acceptDroppedUris(c.uris), c.path.has_value())
            << (c.uris.empty() ? "" : c.uris[0]);
        // Comparing the whole list checks that an accepted drop posts one path, even when two
        // files were offered, and that a refused one posts nothing.
        EXPECT_EQ(dropped, c.path ? std::vector<std::string>{*c.path} : std::vector<std::string>{})
            << (c.uris.empty() ? "" : c.uris[0]);
    }
}

}  // namespace
