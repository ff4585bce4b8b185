#pragma once

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO {

/**
 * A modal window, transient for the window of an anchor widget, holding its own WebKitGTK view on an
 * ephemeral web context: no script channel, no page scheme, no cookies or storage kept, no new windows.
 * Every navigation (a redirect included) to an address of `callback_scheme` is refused and reported once;
 * a certificate the system store refuses is taken only when a GLib TLS database of `trusted_ca_file`
 * verifies its whole chain for the page's host, and then for that host alone, with one retry of the
 * page. Main thread only; the callbacks run on the main thread and never after the object is destroyed.
 */
class PlatformLoginWindow final {
public:
    struct Options {
        std::string title;
        /** Compared case-insensitively with each navigation's scheme. */
        std::string callback_scheme;
        /** PEM roots beyond the system's for the page's certificate; "" for none. */
        std::string trusted_ca_file;
        int width = 560;
        int height = 720;
    };
    struct Callbacks {
        /** A navigation to `callback_scheme` was refused: its whole address. At most once per window. */
        std::function<void(const std::string& uri)> redirected;
        /** The person closed the window (not called for `close` or the destructor). */
        std::function<void()> closed;
        /** A load failed (the view shows WebKit's error page); the text is WebKit's error message. */
        std::function<void(const std::string& message)> failed;
    };

    /** `anchor`: any widget of the main window, or null for a window of its own. */
    PlatformLoginWindow(GtkWidget* anchor, Options options, Callbacks callbacks);
    ~PlatformLoginWindow();
    PlatformLoginWindow(const PlatformLoginWindow&) = delete;
    PlatformLoginWindow& operator=(const PlatformLoginWindow&) = delete;
    PlatformLoginWindow(PlatformLoginWindow&&) = delete;
    PlatformLoginWindow& operator=(PlatformLoginWindow&&) = delete;

    /** Shows the window and loads `uri`. */
    void open(const std::string& uri);
    /** Raises the window. */
    void present();
    /** Destroys the window without calling `closed`; later calls do nothing. */
    void close();
    bool isOpen() const { return m_window != nullptr; }

private:
    static int onDelete(void* widget, void* event, void* self);
    static int onDecidePolicy(void* view, void* decision, int type, void* self);
    static int onTlsErrors(void* view, const char* failing_uri, void* certificate, int errors, void* self);
    static int onLoadFailed(void* view, int event, const char* failing_uri, void* error, void* self);
    bool trustedByOwnRoots(const char* failing_uri, void* certificate);

    Options m_options;
    Callbacks m_callbacks;
    void* m_context = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_view = nullptr;
    bool m_redirected = false;
    bool m_retried = false;
};

}  // namespace VELTRANO
