#pragma once

#include "WebCommunicator.h"
#include "WebPage.h"

#include <NotificationCenter.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VELTRANO2 {

/** One host's description: what page it shows, under which tool, how it zooms. */
struct WebCommunicationViewDescription {
    /** The page address; without it the view stays empty. */
    std::optional<std::string> url;
    std::optional<std::string> tool_id;
    /** 1.0 is 100 %. */
    std::optional<double> initial_zoom_factor;
    /** Follows "zoomFactorChanged". */
    bool is_zoomable = false;
    std::weak_ptr<WebCommunicator> delegate;
    /** The view asked to be closed (the window closes with it); may be empty. */
    std::function<void()> close_requested;
    /** Shows a short native text over the view ("" hides it); may be empty. */
    std::function<void(const std::string& text)> show_label;
};

/**
 * The decisions of one page host: which navigations its view may perform (only the exact page
 * address, and only while the bridge validates it; anything else is cancelled and offered as
 * "requestUrl"), which script messages reach the bridge (text bodies, only while the view shows the
 * checked page) and the zoom it follows. Main thread only.
 */
class WebPageCoordinator final {
public:
    explicit WebPageCoordinator(WebCommunicationViewDescription description);
    ~WebPageCoordinator();
    WebPageCoordinator(const WebPageCoordinator&) = delete;
    WebPageCoordinator& operator=(const WebPageCoordinator&) = delete;
    WebPageCoordinator(WebPageCoordinator&&) = delete;
    WebPageCoordinator& operator=(WebPageCoordinator&&) = delete;

    /**
     * Wires the page: zoom observer (zoomable hosts), initial zoom, registration with the bridge and the
     * load of the page address. Nothing is registered or loaded without an address; an address of
     * another scheme is never loaded.
     */
    void attach(const std::shared_ptr<IWebPage>& page);

    /** The navigation policy: true allows the view to go to `uri`. */
    bool decideNavigation(const std::string& uri);
    /** A script message's text body. */
    void scriptText(const std::string& body);
    void loadStarted();
    void committed(const std::string& uri);
    /** The load ended; a checked page that loaded is logged with its tool and the program's age. */
    void loadFinished();

    /** Whether script messages count now. */
    bool isShowingCheckedPage() const { return m_showing_checked_page; }

private:
    void followZoom(const std::string& payload);

    WebCommunicationViewDescription m_description;
    std::optional<std::string> m_normalized_url;
    std::weak_ptr<IWebPage> m_page;
    VELTRANO::NotificationCenter::ObserverId m_zoom_observer = 0;
    bool m_allowed_pending = false;
    bool m_showing_checked_page = false;
};

}  // namespace VELTRANO2
