/*
 * Shows a login page in a modal GTK window and watches its navigations for the address that ends
 * the login. The constructor builds the view and the window, `open` shows and loads, and from then
 * on signals drive the static handlers, which get the object back through their last argument.
 * Callback addresses go to `redirected`, certificate errors to a check against extra roots, and
 * other load errors to `failed`. Closing is final: the window is not built again, while the view
 * and the context stay until the destructor.
 */
#include "PlatformLoginWindow.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace VELTRANO {

namespace {

// GLib returns a newly allocated string or null, so the text is copied before `g_free`; a null or
// unparsable address gives an empty scheme.
std::string schemeOf(const char* uri) {
    char* scheme = uri != nullptr ? g_uri_parse_scheme(uri) : nullptr;
    std::string text = scheme != nullptr ? scheme : "";
    g_free(scheme);
    return text;
}

}  // namespace

PlatformLoginWindow::PlatformLoginWindow(GtkWidget* anchor, Options options, Callbacks callbacks)
    : m_options(std::move(options)), m_callbacks(std::move(callbacks)) {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    m_context = context;
    // A new widget's reference is floating. Sinking it makes this object an owner, so `m_view`
    // stays valid after the window that contains it is destroyed.
    m_view = GTK_WIDGET(g_object_ref_sink(webkit_web_view_new_with_context(context)));
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&PlatformLoginWindow::onDecidePolicy), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(&PlatformLoginWindow::onTlsErrors),
                     this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(&PlatformLoginWindow::onLoadFailed), this);
    // Without a drop target, a file dragged onto the login page cannot replace it.
    gtk_drag_dest_unset(m_view);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), m_options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(m_window), m_options.width, m_options.height);
    gtk_window_set_modal(GTK_WINDOW(m_window), TRUE);
    GtkWidget* top = anchor != nullptr ? gtk_widget_get_toplevel(anchor) : nullptr;
    // For a widget not yet placed in a window, `gtk_widget_get_toplevel` returns the topmost
    // widget, which need not be a window.
    if (top != nullptr && GTK_IS_WINDOW(top)) {
        gtk_window_set_transient_for(GTK_WINDOW(m_window), GTK_WINDOW(top));
        // GTK may now destroy the window along with its parent; the reference taken above keeps
        // `m_window` a valid pointer until `close`.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(m_window), TRUE);
    }
    gtk_container_add(GTK_CONTAINER(m_window), m_view);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&PlatformLoginWindow::onDelete), this);
}

PlatformLoginWindow::~PlatformLoginWindow() {
    // Must come first, as `close` still stops the load through `m_view`.
    close();
    if (m_view != nullptr) {
        // Others may still hold the view, so its handlers have to go before `this` does.
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_object_unref(m_view);
    }
    g_object_unref(m_context);
}

void PlatformLoginWindow::open(const std::string& uri) {
    if (m_window == nullptr) {
        return;
    }
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(m_view), uri.c_str());
}

void PlatformLoginWindow::present() {
    if (m_window != nullptr) {
        gtk_window_present(GTK_WINDOW(m_window));
    }
}

void PlatformLoginWindow::close() {
    if (m_window == nullptr) {
        return;
    }
    GtkWidget* window = m_window;
    // Clearing the member first makes a nested `close` return at once and `isOpen` answer false
    // while the window is torn down.
    m_window = nullptr;
    g_signal_handlers_disconnect_by_data(window, this);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(m_view));
    gtk_widget_destroy(window);
    g_object_unref(window);
}

int PlatformLoginWindow::onDelete(void* /*widget*/, void* /*event*/, void* self) {
    auto* login = static_cast<PlatformLoginWindow*>(self);
    login->close();
    if (login->m_callbacks.closed) {
        login->m_callbacks.closed();  // may destroy the object: nothing of it is touched after
    }
    // `close` has already destroyed the window, so GTK's default handling of the event is stopped.
    return TRUE;
}

// TRUE means the decision was taken here, FALSE leaves it to WebKit. Ordinary navigations and
// responses therefore load as usual.
int PlatformLoginWindow::onDecidePolicy(void* /*view*/, void* decision, int type, void* self) {
    auto* login = static_cast<PlatformLoginWindow*>(self);
    auto* policy = static_cast<WebKitPolicyDecision*>(decision);
    const auto kind = static_cast<WebKitPolicyDecisionType>(type);
    if (kind == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(policy);
        return TRUE;
    }
    if (kind != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(policy));
    WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    // With a `callback_scheme` of "myapp", a navigation to "MyApp:done" matches and is refused
    // below, while an "https" page goes on.
    if (g_ascii_strcasecmp(schemeOf(uri).c_str(), login->m_options.callback_scheme.c_str()) != 0) {
        return FALSE;
    }
    webkit_policy_decision_ignore(policy);
    // Later matches are still refused but no longer reported. The flag is set before the callback
    // runs, because the object may be gone afterwards.
    if (login->m_redirected) {
        return TRUE;
    }
    login->m_redirected = true;
    if (login->m_callbacks.redirected) {
        login->m_callbacks.redirected(uri);  // may destroy the object
    }
    return TRUE;
}

// Takes the host from the failing address and has GLib verify the chain against the roots in
// `trusted_ca_file`. A step that fails answers false, which leaves the certificate refused.
bool PlatformLoginWindow::trustedByOwnRoots(const char* failing_uri, void* certificate) {
    if (m_options.trusted_ca_file.empty() || failing_uri == nullptr || certificate == nullptr) {
        return false;
    }
    GUri* parsed = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) {
        return false;
    }
    // The getters return strings owned by `parsed`, so they are copied before it is released.
    const std::string host = g_uri_get_host(parsed) != nullptr ? g_uri_get_host(parsed) : "";
    const int port = g_uri_get_port(parsed);
    const std::string scheme = g_uri_get_scheme(parsed) != nullptr ? g_uri_get_scheme(parsed) : "";
    g_uri_unref(parsed);
    if (host.empty() || scheme != "https") {
        return false;
    }
    GTlsDatabase* roots = g_tls_file_database_new(m_options.trusted_ca_file.c_str(), nullptr);
    if (roots == nullptr) {
        return false;
    }
    // GUri gives -1 for an address without a port, which becomes 443 here; a written 8443 stays
    // 8443.
    GSocketConnectable* identity =
        g_network_address_new(host.c_str(), static_cast<guint16>(port > 0 ? port : 443));
    const GTlsCertificateFlags problems = g_tls_database_verify_chain(
        roots, G_TLS_CERTIFICATE(certificate), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    g_object_unref(roots);
    // The result is a set of problem flags, so only zero means that the chain and the host both
    // passed.
    if (problems != 0) {
        return false;
    }
    webkit_web_context_allow_tls_certificate_for_host(static_cast<WebKitWebContext*>(m_context),
                                                      G_TLS_CERTIFICATE(certificate), host.c_str());
    return true;
}

int PlatformLoginWindow::onTlsErrors(void* view, const char* failing_uri, void* certificate, int /*errors*/,
                                     void* self) {
    auto* login = static_cast<PlatformLoginWindow*>(self);
    // `m_retried` is tested first: if the page's certificate were refused again after the
    // exception was added, reloading could otherwise repeat without end.
    if (login->m_retried || !login->trustedByOwnRoots(failing_uri, certificate)) {
        if (login->m_callbacks.failed) {
            login->m_callbacks.failed("the page's certificate is not trusted");
        }
        return FALSE;  // WebKit shows its error page
    }
    login->m_retried = true;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), failing_uri);
    return TRUE;
}

int PlatformLoginWindow::onLoadFailed(void* /*view*/, int /*event*/, const char* /*failing_uri*/, void* error,
                                      void* self) {
    auto* login = static_cast<PlatformLoginWindow*>(self);
    auto* failure = static_cast<GError*>(error);
    // A refused navigation (our callback scheme) ends the load too; that is no failure.
    if (failure != nullptr && g_error_matches(failure, WEBKIT_POLICY_ERROR,
                                              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return FALSE;
    }
    if (login->m_callbacks.failed) {
        login->m_callbacks.failed(failure != nullptr ? failure->message : "");
    }
    return FALSE;
}

}  // namespace VELTRANO
