#pragma once

#include <MainQueue.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO2 {

/** What a login window tells its provider. */
struct LoginWindowEvents {
    /** A navigation to "veltrano2:" was refused; its whole address. */
    std::function<void(const std::string& uri)> redirected;
    /** The person closed the window. */
    std::function<void()> closed;
};

/** The window a login runs in (the desktop one is a `PlatformLoginWindow`). */
class LoginWindow {
public:
    virtual ~LoginWindow() = default;
    virtual void open(const std::string& uri) = 0;
    virtual void present() = 0;
    virtual void close() = 0;
};

/**
 * Signs the person in with the member-ID service in a window of its own: the page the core's login
 * address names, until the service redirects to "veltrano2:", whose whole address goes once to the
 * core's URI commands. One window at a time: a second request while one is open presents it again,
 * since a second login would invalidate the first one's state. The addresses carry codes: they are
 * never logged or printed. Main thread only.
 */
class LoginProvider final : public std::enable_shared_from_this<LoginProvider> {
public:
    /** The longest redirect handed to the core; a longer one is dropped. */
    static constexpr std::size_t kMaxRedirectBytes = 64 * 1024;
    static constexpr const char* kCallbackScheme = "veltrano2";

    struct Dependency {
        /** The login page's address; "" when there is none (no window then). */
        std::function<std::string()> login_uri;
        /** The core's URI command runner; its answer is not used. */
        std::function<void(const std::string& uri)> run_uri_command;
        /** Makes a window; empty: a `PlatformLoginWindow` over `anchor` and `trusted_ca_file`. */
        std::function<std::unique_ptr<LoginWindow>(LoginWindowEvents events)> make_window;
        /** A widget of the main window the login window is modal for; may give null. */
        std::function<GtkWidget*()> anchor;
        /** The deployment's extra roots (the "trusted_CAs" file); "" for none. */
        std::string trusted_ca_file;
        /** The window's title. */
        std::string title;
        /** One line for the standard output (cancellation); empty: `std::puts`. */
        std::function<void(const std::string& line)> print_line;
        /** Where the window is let go after it ended; the current queue when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    static std::shared_ptr<LoginProvider> create(Dependency dependency);
    ~LoginProvider();
    LoginProvider(const LoginProvider&) = delete;
    LoginProvider& operator=(const LoginProvider&) = delete;
    LoginProvider(LoginProvider&&) = delete;
    LoginProvider& operator=(LoginProvider&&) = delete;

    /** Opens the login window on the core's login address, or presents the one already open. */
    void presentForm();
    bool isPresenting() const { return m_window != nullptr; }

private:
    explicit LoginProvider(Dependency dependency);
    void onRedirected(const std::string& uri);
    void onClosed();
    void release();

    Dependency m_dependency;
    std::unique_ptr<LoginWindow> m_window;
};

}  // namespace VELTRANO2
