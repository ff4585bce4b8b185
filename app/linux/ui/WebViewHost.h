#pragma once

#include "WebCommunicationView.h"
#include "WebPage.h"

#include <PlatformWebView.h>

#include <memory>

namespace VELTRANO2 {

/**
 * One web view for a tool page: its coordinator is made first, then the view with the "veltrano"
 * channel, its policy hooks wired to the coordinator; then the coordinator registers and loads it.
 * Main thread only.
 */
class WebViewHost final : public IWebPage {
public:
    static std::shared_ptr<WebViewHost> create(VELTRANO::PlatformWebContext& context,
                                               WebCommunicationViewDescription description,
                                               bool controlled_by_automation);
    ~WebViewHost() override = default;
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;
    WebViewHost(WebViewHost&&) = delete;
    WebViewHost& operator=(WebViewHost&&) = delete;

    VELTRANO::PlatformWebView& view() { return *m_view; }

    void evaluateScript(const std::string& script) override { m_view->evaluateScript(script); }
    void reload() override { m_view->reload(); }
    void loadUri(const std::string& uri) override { m_view->loadUri(uri); }
    void setZoom(double factor) override { m_view->setZoom(factor); }

private:
    explicit WebViewHost(WebCommunicationViewDescription description);

    std::unique_ptr<WebPageCoordinator> m_coordinator;
    std::unique_ptr<VELTRANO::PlatformWebView> m_view;
};

}  // namespace VELTRANO2
