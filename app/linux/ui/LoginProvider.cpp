/*
 * Runs one login at a time in a separate window and hands the resulting redirect to the URI
 * command runner. presentForm creates the window with two events; whichever comes first, redirect
 * or closing, empties m_window through release, and that empty pointer is what marks the login as
 * over. The window itself is destroyed later from the main queue, because its own callback is
 * still on the stack when the login ends.
 */
#include "LoginProvider.h"

#include <PlatformLoginWindow.h>
#include <vtinternallog.h>

#include <cstdio>
#include <utility>

namespace VELTRANO2 {

namespace {

constexpr const char* kCancelled = "The login was cancelled by the user.";

/** The desktop's login window. */
class DesktopLoginWindow final : public LoginWindow {
public:
    DesktopLoginWindow(GtkWidget* anchor, VELTRANO::PlatformLoginWindow::Options options,
                       LoginWindowEvents events)
        : m_window(anchor, std::move(options), {std::move(events.redirected), std::move(events.closed), {}}) {
    }
    void open(const std::string& uri) override { m_window.open(uri); }
    void present() override { m_window.present(); }
    void close() override { m_window.close(); }

private:
    VELTRANO::PlatformLoginWindow m_window;
};

void logLogin(const std::string& line) {
    VELTRANO::addILog(line, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
}

}  // namespace

std::shared_ptr<LoginProvider> LoginProvider::create(Dependency dependency) {
    return std::shared_ptr<LoginProvider>(new LoginProvider(std::move(dependency)));
}

LoginProvider::LoginProvider(Dependency dependency) : m_dependency(std::move(dependency)) {
    // Filling the empty hooks here lets the later code call print_line and make_window without
    // testing them.
    if (!m_dependency.print_line) {
        m_dependency.print_line = [](const std::string& line) {
            std::puts(line.c_str());
            std::fflush(stdout);
        };
    }
    if (!m_dependency.make_window) {
        // The raw `this` is fine here: the function is stored in the provider's own m_dependency,
        // and a shared pointer would form a cycle.
        m_dependency.make_window = [this](LoginWindowEvents events) -> std::unique_ptr<LoginWindow> {
            VELTRANO::PlatformLoginWindow::Options options;
            options.title = m_dependency.title;
            options.callback_scheme = kCallbackScheme;
            options.trusted_ca_file = m_dependency.trusted_ca_file;
            GtkWidget* anchor = m_dependency.anchor ? m_dependency.anchor() : nullptr;
            return std::make_unique<DesktopLoginWindow>(anchor, std::move(options), std::move(events));
        };
    }
}

LoginProvider::~LoginProvider() {
    if (m_window) {
        m_window->close();
    }
}

void LoginProvider::presentForm() {
    if (m_window) {
        m_window->present();
        return;
    }
    const std::string uri = m_dependency.login_uri ? m_dependency.login_uri() : std::string();
    if (uri.empty()) {
        return;
    }
    // The provider owns the window, which owns these events, so they refer back weakly; an event
    // during or after the provider's destruction finds nothing to lock.
    std::weak_ptr<LoginProvider> weak = weak_from_this();
    LoginWindowEvents events;
    events.redirected = [weak](const std::string& redirect) {
        if (const std::shared_ptr<LoginProvider> self = weak.lock()) {
            self->onRedirected(redirect);
        }
    };
    events.closed = [weak] {
        if (const std::shared_ptr<LoginProvider> self = weak.lock()) {
            self->onClosed();
        }
    };
    m_window = m_dependency.make_window(std::move(events));
    if (m_window) {
        m_window->open(uri);
    }
}

void LoginProvider::onRedirected(const std::string& uri) {
    // No window means this login has already ended, so a late redirect is not run.
    if (!m_window) {
        return;
    }
    m_window->close();
    release();
    // A redirect of exactly 65536 bytes passes and one of 65537 is dropped; the log line gives the
    // size alone.
    if (uri.size() > kMaxRedirectBytes) {
        logLogin("login: a redirect of " + std::to_string(uri.size()) + " bytes was dropped");
        return;
    }
    // Comes after release, so a command that asks for a login again gets a new window instead of
    // the ended one.
    if (m_dependency.run_uri_command) {
        m_dependency.run_uri_command(uri);
    }
}

void LoginProvider::onClosed() {
    if (!m_window) {
        return;
    }
    release();
    m_dependency.print_line(kCancelled);
}

void LoginProvider::release() {
    // The window's own signal is still running: it is let go once that returned.
    std::shared_ptr<LoginWindow> ended(m_window.release());
    const std::shared_ptr<VELTRANO::MainQueue> queue =
        m_dependency.queue ? m_dependency.queue : VELTRANO::MainQueue::current();
    // Without a queue (the run is ending) it goes when this returns; GObject keeps the emitting view alive.
    if (queue) {
        (void)queue->post([ended] { (void)ended; });
    }
}

}  // namespace VELTRANO2
