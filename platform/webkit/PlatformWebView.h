#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace VELTRANO {

class PlatformWebView;

/** One answer of a page scheme: status, content type, body and extra response headers. */
struct PlatformSchemeResponse {
    int status = 404;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/**
 * A WebKitGTK web context: the one process holds one for its tool pages. It serves a page scheme of
 * ours from a handler and, when asked, lets a WebDriver automation session drive views of it. Main
 * thread only (the GTK thread); the context lives until the object is destroyed.
 */
class PlatformWebContext final {
public:
    using SchemeHandler = std::function<PlatformSchemeResponse(const std::string& uri)>;
    /** Makes a view for the automation session; returns it (owned by the caller) or null. */
    using AutomationViewMaker = std::function<PlatformWebView*()>;

    PlatformWebContext();
    ~PlatformWebContext();
    PlatformWebContext(const PlatformWebContext&) = delete;
    PlatformWebContext& operator=(const PlatformWebContext&) = delete;
    PlatformWebContext(PlatformWebContext&&) = delete;
    PlatformWebContext& operator=(PlatformWebContext&&) = delete;

    /**
     * Serves `scheme` (registered as secure) from `handler`, called on the main thread once per request.
     * Register before the first view loads anything; a scheme registered twice keeps the first handler.
     */
    void registerScheme(const std::string& scheme, SchemeHandler handler);

    /**
     * Allows a WebDriver session on this context: its "create-web-view" requests call `maker`. Only
     * programs started for automation call this.
     */
    void allowAutomation(const std::string& application_name, AutomationViewMaker maker);

    /** The WebKitWebContext (borrowed). */
    void* native() const { return m_context; }

    /** One registered scheme's handler (the C callback's data). */
    struct SchemeEntry;

private:
    void* m_context = nullptr;
    std::vector<std::unique_ptr<SchemeEntry>> m_schemes;
    std::string m_application_name;
    AutomationViewMaker m_automation_maker;
};

/**
 * One WebKitGTK web view on a context, with a script-message channel of one name whose text bodies it
 * passes on (any other body is dropped here), a navigation hook asked for every navigation and
 * new-window action (false cancels it), and no new windows, no file drops. Main thread only; the
 * callbacks run on the main thread and never after the object is destroyed.
 */
class PlatformWebView final {
public:
    struct Callbacks {
        /** A script message with a text body. */
        std::function<void(const std::string& text)> script_text;
        /** Whether the view may go to `uri`; an empty hook cancels every navigation. */
        std::function<bool(const std::string& uri)> decide_navigation;
        /** A load committed at `uri` (the page now shown). */
        std::function<void(const std::string& uri)> committed;
        /** A load started: until its commit, no page of ours is shown. */
        std::function<void()> load_started;
        /** The load ended: the page and what it loads are in (or the load failed). */
        std::function<void()> load_finished;
        /** The page or an automation session asked to close the view ("close"). */
        std::function<void()> close_requested;
    };

    /** `handler_name`: the script message channel ("window.webkit.messageHandlers.<name>"). */
    PlatformWebView(PlatformWebContext& context, const std::string& handler_name, Callbacks callbacks,
                    bool controlled_by_automation);
    ~PlatformWebView();
    PlatformWebView(const PlatformWebView&) = delete;
    PlatformWebView& operator=(const PlatformWebView&) = delete;
    PlatformWebView(PlatformWebView&&) = delete;
    PlatformWebView& operator=(PlatformWebView&&) = delete;

    /** The view's widget (the object keeps its own reference). */
    GtkWidget* widget() const;
    void loadUri(const std::string& uri);
    void reload();
    /** Runs `script` in the page; its result and errors are ignored. */
    void evaluateScript(const std::string& script);
    void setZoom(double factor);
    double zoom() const;
    /** The address shown or being loaded; "" when none. */
    std::string uri() const;

private:
    static void onScriptMessage(void* manager, void* result, void* self);
    static int onDecidePolicy(void* view, void* decision, int type, void* self);
    static void* onCreate(void* view, void* action, void* self);
    static void onLoadChanged(void* view, int event, void* self);
    static void onClose(void* view, void* self);

    void* m_view = nullptr;
    void* m_manager = nullptr;
    Callbacks m_callbacks;
};

}  // namespace VELTRANO
