/*
 * Builds one web view together with its coordinator, passes the view's events to the coordinator,
 * and starts the load last, once both exist.
 */
#include "WebViewHost.h"

namespace VELTRANO2 {

WebViewHost::WebViewHost(WebCommunicationViewDescription description)
    : m_coordinator(std::make_unique<WebPageCoordinator>(std::move(description))) {}

std::shared_ptr<WebViewHost> WebViewHost::create(VELTRANO::PlatformWebContext& context,
                                                 WebCommunicationViewDescription description,
                                                 bool controlled_by_automation) {
    // Copied out first, because the description is moved away on the next line.
    std::function<void()> close_requested = description.close_requested;
    std::shared_ptr<WebViewHost> host(new WebViewHost(std::move(description)));
    // A bare pointer is enough: the host owns both objects and destroys m_view before
    // m_coordinator, which is declared earlier. Keep that member order.
    WebPageCoordinator* coordinator = host->m_coordinator.get();
    VELTRANO::PlatformWebView::Callbacks callbacks;
    callbacks.script_text = [coordinator](const std::string& body) { coordinator->scriptText(body); };
    callbacks.decide_navigation = [coordinator](const std::string& uri) {
        return coordinator->decideNavigation(uri);
    };
    callbacks.load_started = [coordinator] { coordinator->loadStarted(); };
    callbacks.committed = [coordinator](const std::string& uri) { coordinator->committed(uri); };
    callbacks.load_finished = [coordinator] { coordinator->loadFinished(); };
    callbacks.close_requested = std::move(close_requested);
    host->m_view = std::make_unique<VELTRANO::PlatformWebView>(context, "veltrano", std::move(callbacks),
                                                               controlled_by_automation);
    // Needs m_view in place, since attach may call setZoom and loadUri on the host.
    coordinator->attach(host);
    return host;
}

}  // namespace VELTRANO2
