#pragma once

#include "CustomControls.h"
#include "KeyEventListener.h"
#include "ZoomController.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkPixbuf GdkPixbuf;

namespace VELTRANO2 {

/** The zoom control's visible texts (tooltips and accessible names). */
struct ZoomTexts {
    std::string zoom_settings;
    std::string zoom_out;
    std::string zoom_in;
    std::string zoom;
};

/** What an overlay key does. */
enum class ZoomKeyAction { close, stepUp, stepDown, pass };

/** Escape closes, the arrows step (up and right up), ordinary characters and other keys pass. */
ZoomKeyAction zoomKeyAction(unsigned keyval);

/**
 * The main window's zoom control: a 36-point corner button at the bottom left that opens an overlay
 * with a floating panel (zoom out, slider, zoom in) and, while the pointer rests on the panel, a bubble
 * over the slider's knob showing the zoom factor. The open overlay takes the keyboard: Escape closes it,
 * the arrows step; a click beside the panel closes it. It never changes the zoom factor itself: it asks
 * the provider and shows what `setZoomFactor` brings back (only a drag shows its own value meanwhile).
 * Main thread.
 */
class ZoomView final {
public:
    static constexpr int kButtonSize = 36;
    static constexpr int kPanelWidth = 300;
    static constexpr double kTooltipLift = 50;

    ZoomView(std::weak_ptr<ZoomControlProvider> provider, const ZoomTexts& texts);
    ~ZoomView();
    ZoomView(const ZoomView&) = delete;
    ZoomView& operator=(const ZoomView&) = delete;
    ZoomView(ZoomView&&) = delete;
    ZoomView& operator=(ZoomView&&) = delete;

    /** The corner button's layer, aligned to the bottom-left corner. */
    GtkWidget* buttonLayer() const { return m_button; }
    /** The overlay's layer (the closing backdrop with the panel), hidden while closed. */
    GtkWidget* overlayLayer() const;
    /** The bubble's layer; it lets every event through. */
    GtkWidget* tooltipLayer() const { return m_tooltip.layer(); }

    /** The zoom factor the core answered (or the first one), in percent. */
    void setZoomFactor(double percent);
    double zoomFactor() const { return m_zoom_factor; }

    /** Whether the pointer is over the corner button or the open panel. */
    bool isHovering() const { return m_hovering_button || m_hovering_panel; }
    bool isOverlaid() const { return m_overlaid; }
    void setOverlaid(bool overlaid);

    /** The overlay's key handling (what the listener calls): true when the key is consumed. */
    bool handleKey(unsigned keyval);

    // The pieces, for their owner's wiring and for tests.
    GtkWidget* zoomButton() const { return m_button; }
    GtkWidget* panel() const { return m_panel; }
    GtkWidget* zoomOutButton() const { return m_zoom_out; }
    GtkWidget* zoomInButton() const { return m_zoom_in; }
    CustomSlider& slider() { return *m_slider; }
    const TooltipView& tooltip() const { return m_tooltip; }
    /** The knob's rectangle as last drawn, none before the first drawing. */
    const std::optional<ControlRect>& knobRect() const { return m_knob_rect; }

private:
    void ask(std::int64_t percent);
    void step(int direction);
    void knobDrawn(const ControlRect& knob);
    void updateTooltip();
    static int onButtonCrossing(GtkWidget* widget, void* event, void* self);
    static int onPanelCrossing(GtkWidget* widget, void* event, void* self);
    static int onBackdropPress(GtkWidget* widget, void* event, void* self);

    std::weak_ptr<ZoomControlProvider> m_provider;
    double m_zoom_factor = ZoomControllerDesign::kMaximum;
    bool m_overlaid = false;
    bool m_hovering_button = false;
    bool m_hovering_panel = false;
    std::optional<ControlRect> m_knob_rect;
    GtkWidget* m_button = nullptr;
    std::unique_ptr<RoundedCorners> m_button_shape;
    GdkPixbuf* m_button_icon = nullptr;
    std::unique_ptr<KeyEventListener> m_listener;
    GtkWidget* m_panel = nullptr;
    GtkWidget* m_zoom_out = nullptr;
    GtkWidget* m_zoom_in = nullptr;
    std::unique_ptr<CustomSlider> m_slider;
    TooltipView m_tooltip;
};

}  // namespace VELTRANO2
