#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO {

/**
 * A GtkApplication: one instance per session bus. `run` returns when the last window closed or `quit`
 * was called. Main thread only.
 */
class PlatformApplication final {
public:
    struct Callbacks {
        /** The primary instance started (GApplication "activate"): make the window here. */
        std::function<void()> activate;
        /** The run ends (GApplication "shutdown"), before `run` returns. */
        std::function<void()> shutdown;
        /**
         * Addresses were opened (GApplication "open", also when a second process of the same id handed
         * its arguments over): each address as it was given. Empty: addresses only activate.
         */
        std::function<void(const std::vector<std::string>& uris)> open;
    };

    PlatformApplication(const std::string& application_id, Callbacks callbacks);
    ~PlatformApplication();
    PlatformApplication(const PlatformApplication&) = delete;
    PlatformApplication& operator=(const PlatformApplication&) = delete;
    PlatformApplication(PlatformApplication&&) = delete;
    PlatformApplication& operator=(PlatformApplication&&) = delete;

    /**
     * Runs the main loop; our own options are not passed on: GApplication sees argv[0] and `uris`,
     * which reach the first instance's `open` (in this process, or in the one already running, when
     * this one then returns at once).
     */
    int run(const char* program_name, const std::vector<std::string>& uris = {});
    void quit();
    /**
     * Adds application action `name` taking one text: activated (also over the session bus, as
     * GApplication exports its actions) it calls `handler` with the text on the main thread.
     */
    void addTextAction(const std::string& name, std::function<void(const std::string&)> handler);
    /** The GtkApplication (borrowed). */
    void* native() const { return m_application; }

private:
    void* m_application = nullptr;
    Callbacks m_callbacks;
    std::vector<std::unique_ptr<std::function<void(const std::string&)>>> m_action_handlers;
};

/**
 * One application window holding a GtkOverlay: the main child below, native labels above it. Closing
 * the window calls `close_requested` and lets the window go. Main thread only.
 */
class PlatformWindow final {
public:
    PlatformWindow(PlatformApplication& application, const std::string& title, int width, int height,
                   int min_width, int min_height, std::function<void()> close_requested);
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;
    PlatformWindow(PlatformWindow&&) = delete;
    PlatformWindow& operator=(PlatformWindow&&) = delete;

    /** Puts `child` under the overlay (replacing the previous one) and shows everything. */
    void setMainChild(GtkWidget* child);
    /** Shows a short label centred over the main child; an empty text hides it. */
    void showLabel(const std::string& text);
    void present();
    /** Destroys the window (no close request). */
    void destroy();
    /** Whether the window is the one that has the keyboard (GTK's "is-active"). */
    bool isActive() const;
    /** The size of the window's content (its title bar and borders not included), in pixels. */
    void contentSize(int* width, int* height) const;
    void setContentSize(int width, int height);
    /** Called with the new state each time the window becomes active or stops being it. */
    void setActiveChanged(std::function<void(bool active)> changed);
    /** The GtkWindow (borrowed). */
    void* native() const { return m_window; }

private:
    static int onDelete(void* widget, void* event, void* self);
    static void onActiveNotify(void* window, void* property, void* self);

    GtkWidget* m_window = nullptr;
    GtkWidget* m_overlay = nullptr;
    GtkWidget* m_child = nullptr;
    GtkWidget* m_label = nullptr;
    std::function<void()> m_close_requested;
    std::function<void(bool)> m_active_changed;
};

}  // namespace VELTRANO
