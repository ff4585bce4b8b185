/*
 * Wraps a WebKitGTK context and its views behind plain C++ callbacks. The context answers page
 * schemes from registered handlers and, if allowed, hands views to an automation session; each
 * view is created on such a context and shares its schemes. WebKit's signals arrive in free or
 * static functions, which find their object through the user-data pointer and pass the event on
 * when a callback is set. Because those pointers are raw, the destructors disconnect the handlers
 * before they drop their references.
 */
#include "PlatformWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace VELTRANO {

// WebKit keeps a raw pointer to this entry as the data of `answerScheme`, so its address must not
// change while the scheme is in use.
struct PlatformWebContext::SchemeEntry {
    SchemeHandler handler;
};

namespace {

WebKitWebContext* asContext(void* context) {
    return static_cast<WebKitWebContext*>(context);
}

WebKitWebView* asView(void* view) {
    return static_cast<WebKitWebView*>(view);
}

// Answers within the call: the handler runs, and its result is turned into a stream, a status and
// headers before the function returns. A handler that leaves `status` alone therefore answers 404.
void answerScheme(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* entry = static_cast<const PlatformWebContext::SchemeEntry*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const PlatformSchemeResponse answer = entry->handler(uri != nullptr ? uri : "");
    // `g_bytes_new` copies the body. WebKit may read the stream after this function has returned,
    // when `answer` no longer exists.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // With headers of its own the response takes its type from them: the type goes in both places.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of `headers`, which is why they are missing from the releases
    // below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// `user_data` points at the context's stored maker, which is looked up when the session asks. With
// no maker, or a maker that returns null, the session gets no view.
WebKitWebView* makeAutomationView(WebKitAutomationSession* /*session*/, gpointer user_data) {
    auto* maker = static_cast<PlatformWebContext::AutomationViewMaker*>(user_data);
    PlatformWebView* view = (*maker) ? (*maker)() : nullptr;
    return view != nullptr ? WEBKIT_WEB_VIEW(view->widget()) : nullptr;
}

}  // namespace

PlatformWebContext::PlatformWebContext() : m_context(webkit_web_context_new()) {}

PlatformWebContext::~PlatformWebContext() {
    // Views hold references to the context too, so it can outlive this object; its signals must no
    // longer reach `this`.
    g_signal_handlers_disconnect_by_data(m_context, this);
    g_object_unref(m_context);
}

// No destroy function is given to WebKit, so the entry belongs to `m_schemes` and lasts as long as
// this object. Holding it by `unique_ptr` keeps its address the same when the vector grows.
void PlatformWebContext::registerScheme(const std::string& scheme, SchemeHandler handler) {
    auto entry = std::make_unique<SchemeEntry>();
    entry->handler = std::move(handler);
    webkit_web_context_register_uri_scheme(asContext(m_context), scheme.c_str(), &answerScheme, entry.get(),
                                           nullptr);
    // Pages of a secure scheme do not count as insecure content, for example when a secure page
    // loads from them.
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(asContext(m_context)), scheme.c_str());
    m_schemes.push_back(std::move(entry));
}

void PlatformWebContext::allowAutomation(const std::string& application_name, AutomationViewMaker maker) {
    // Name and maker are stored in members because the signals that use them come later, when a
    // session starts and when it asks for a view.
    m_application_name = application_name;
    m_automation_maker = std::move(maker);
    webkit_web_context_set_automation_allowed(asContext(m_context), TRUE);
    // The unary plus turns the lambda into a plain function pointer, which `G_CALLBACK` can cast;
    // hence `self` comes through the user data and not through a capture.
    g_signal_connect(m_context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
                         auto* self = static_cast<PlatformWebContext*>(user_data);
                         WebKitApplicationInfo* info = webkit_application_info_new();
                         webkit_application_info_set_name(info, self->m_application_name.c_str());
                         webkit_automation_session_set_application_info(session, info);
                         webkit_application_info_unref(info);
                         g_signal_connect(session, "create-web-view", G_CALLBACK(makeAutomationView),
                                          &self->m_automation_maker);
                     }),
                     this);
}

PlatformWebView::PlatformWebView(PlatformWebContext& context, const std::string& handler_name,
                                 Callbacks callbacks, bool controlled_by_automation)
    : m_callbacks(std::move(callbacks)) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    m_manager = manager;
    // Connected before the channel exists, so that no message sent right after registering is lost.
    const std::string signal = "script-message-received::" + handler_name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(&PlatformWebView::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(manager, handler_name.c_str());

    // Context, manager and automation flag can be set only while the view is being constructed, so
    // they are passed as properties here and cannot be changed later.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.native(),
                                              "user-content-manager", manager, "is-controlled-by-automation",
                                              controlled_by_automation ? TRUE : FALSE, nullptr));
    // Takes over the floating reference, so the view outlives its removal from a container.
    m_view = g_object_ref_sink(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&PlatformWebView::onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(&PlatformWebView::onCreate), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&PlatformWebView::onLoadChanged), this);
    g_signal_connect(view, "close", G_CALLBACK(&PlatformWebView::onClose), this);
    // A file dropped on the view would navigate it away from our page.
    gtk_drag_dest_unset(view);
    if (controlled_by_automation) {
        // A driven view's page console goes to the program's output, where the test keeps it.
        webkit_settings_set_enable_write_console_messages_to_stdout(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
    }
}

PlatformWebView::~PlatformWebView() {
    // A container may still hold the view, and the view holds the manager. Either can outlive this
    // object, so both are disconnected before the references are dropped.
    g_signal_handlers_disconnect_by_data(m_manager, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_unref(m_view);
    g_object_unref(m_manager);
}

GtkWidget* PlatformWebView::widget() const {
    return GTK_WIDGET(m_view);
}

void PlatformWebView::loadUri(const std::string& uri) {
    webkit_web_view_load_uri(asView(m_view), uri.c_str());
}

void PlatformWebView::reload() {
    webkit_web_view_reload(asView(m_view));
}

void PlatformWebView::evaluateScript(const std::string& script) {
    // The null world name runs the script in the page's own world, where it sees the page's
    // globals; with no callback given, the call does not wait for the script.
    webkit_web_view_evaluate_javascript(asView(m_view), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PlatformWebView::setZoom(double factor) {
    webkit_web_view_set_zoom_level(asView(m_view), factor);
}

double PlatformWebView::zoom() const {
    return webkit_web_view_get_zoom_level(asView(m_view));
}

std::string PlatformWebView::uri() const {
    const char* uri = webkit_web_view_get_uri(asView(m_view));
    return uri != nullptr ? std::string(uri) : std::string();
}

// A body that is not a string, such as an object or a number, is dropped rather than converted.
// The allocated text is copied and freed before the callback runs, so an exception there cannot
// leak it.
void PlatformWebView::onScriptMessage(void* /*manager*/, void* result, void* self) {
    auto* view = static_cast<PlatformWebView*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
    if (value == nullptr || !jsc_value_is_string(value) || !view->m_callbacks.script_text) {
        return;
    }
    char* text = jsc_value_to_string(value);
    const std::string body = text != nullptr ? std::string(text) : std::string();
    g_free(text);
    view->m_callbacks.script_text(body);
}

// Refuses by default: a missing address, an empty hook or an answer of false all end in `ignore`.
// TRUE tells WebKit that the decision has been taken. A new-window action that the hook allows
// still opens nothing, because `onCreate` returns no view.
int PlatformWebView::onDecidePolicy(void* /*view*/, void* decision, int type, void* self) {
    auto* view = static_cast<PlatformWebView*>(self);
    auto* policy = static_cast<WebKitPolicyDecision*>(decision);
    const auto kind = static_cast<WebKitPolicyDecisionType>(type);
    if (kind != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        kind != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses take WebKit's own decision
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(policy));
    WebKitURIRequest* request = action != nullptr ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const bool allow =
        uri != nullptr && view->m_callbacks.decide_navigation && view->m_callbacks.decide_navigation(uri);
    if (allow) {
        webkit_policy_decision_use(policy);
    } else {
        webkit_policy_decision_ignore(policy);
    }
    return TRUE;
}

void* PlatformWebView::onCreate(void* /*view*/, void* /*action*/, void* /*self*/) {
    return nullptr;  // no page of ours opens windows
}

// Only passes the request on; the view itself stays until its owner destroys this object.
void PlatformWebView::onClose(void* /*view*/, void* self) {
    auto* host = static_cast<PlatformWebView*>(self);
    if (host->m_callbacks.close_requested) {
        host->m_callbacks.close_requested();
    }
}

// Redirects are not passed on as an event of their own. The address is read at commit, when
// redirects have been followed, so it can differ from the one given to `loadUri`.
void PlatformWebView::onLoadChanged(void* view, int event, void* self) {
    auto* host = static_cast<PlatformWebView*>(self);
    const auto kind = static_cast<WebKitLoadEvent>(event);
    if (kind == WEBKIT_LOAD_STARTED && host->m_callbacks.load_started) {
        host->m_callbacks.load_started();
    } else if (kind == WEBKIT_LOAD_COMMITTED && host->m_callbacks.committed) {
        const char* uri = webkit_web_view_get_uri(asView(view));
        host->m_callbacks.committed(uri != nullptr ? uri : "");
    } else if (kind == WEBKIT_LOAD_FINISHED && host->m_callbacks.load_finished) {
        host->m_callbacks.load_finished();
    }
}

}  // namespace VELTRANO
