#pragma once

#include "FileDropTarget.h"
#include "ZoomView.h"

#include <NotificationCenter.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventScroll GdkEventScroll;
typedef struct _GtkGesture GtkGesture;

namespace VELTRANO2 {

/**
 * The main window's content: the system page filling it, the zoom control over its bottom-left corner
 * and, only while the person is in a session, a clear drop target over everything that takes the first
 * dropped file. It turns Ctrl and the wheel (anywhere in the application) and the pinch into zoom
 * requests, and follows "zoomFactorChanged" and "sessionStateChanged". Main thread only; one at a time
 * (it owns GDK's event handler while it lives).
 */
class ContentView final {
public:
    static constexpr int kMinimumWidth = 700;
    static constexpr int kMinimumHeight = 400;
    /** The session state "in session", the one state with a drop target. */
    static constexpr const char* kInSession = "4";

    struct Dependency {
        /** The page's widget (the system tool's web view); the content holds a reference to it. */
        GtkWidget* page = nullptr;
        std::weak_ptr<ZoomControlProvider> zoom_provider;
        ZoomTexts texts;
        /** The zoom factor shown first, in percent. */
        double zoom_factor = ZoomControllerDesign::kMaximum;
    };

    explicit ContentView(Dependency dependency);
    ~ContentView();
    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;
    ContentView(ContentView&&) = delete;
    ContentView& operator=(ContentView&&) = delete;

    /** The whole content (a GtkOverlay) for the window. */
    GtkWidget* widget() const { return m_root; }
    ZoomView& zoomView() { return *m_zoom; }

    void setZoomFactor(double percent) { m_zoom->setZoomFactor(percent); }
    /** Whether the drop target is there: present only while droppable. */
    void setDroppable(bool droppable);
    bool isDroppable() const { return m_drop->isDroppable(); }
    /** The drop target's widget (hidden and without drop site while not droppable). */
    GtkWidget* dropTarget() const { return m_drop->widget(); }

    /**
     * A scroll anywhere in the application (what the GDK event handler sees before passing the event
     * on): Ctrl with a vertical scroll, or any vertical scroll over the zoom control, asks for one step.
     */
    void handleScroll(const GdkEventScroll& scroll);
    /** One update of a pinch, with the gesture's magnification since it began. */
    void pinchUpdated(double magnification);
    /** The pinch ended: the next one starts from 1. */
    void pinchEnded();

    /** A drop's addresses, as the drop target takes them (see `FileDropTarget`). */
    bool acceptDroppedUris(const std::vector<std::string>& uris) { return m_drop->acceptDroppedUris(uris); }

private:
    static void onEvent(void* event, void* self);
    void ask(int direction);

    GtkWidget* m_root = nullptr;
    std::unique_ptr<ZoomView> m_zoom;
    std::weak_ptr<ZoomControlProvider> m_provider;
    std::unique_ptr<FileDropTarget> m_drop;
    GtkGesture* m_pinch = nullptr;
    double m_magnification = 1.0;
    bool m_pinching = false;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

}  // namespace VELTRANO2
