#pragma once

#include "ToolContentServer.h"
#include "WebPage.h"

#include <NotificationCenter.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VELTRANO2 {

/** True for the standard Base64 alphabet and "=" only; the empty text passes. */
bool isBridgePayload(const std::string& text);

/**
 * The one bridge between the tool pages and the core. Page to core: a page's text goes unchanged, with
 * the tool id its view is registered under, to the core's `request`, through the main queue, in posting
 * order. Core to page: every "core" notification whose text is Base64 reaches every registered page as
 * "callWeb('<text>')". It keeps the register of views and their tool ids (strong references), forgets
 * a tool's views on "webCommunicationViewWillClose", and answers whether a view may load an address
 * (our scheme only, the registered tool's folder, the content check). Main thread only; made with
 * `create`, it lives for the run.
 */
class WebCommunicator final : public std::enable_shared_from_this<WebCommunicator> {
public:
    struct Dependency {
        /** Hands a page message to the core; false when there is no core (the message is dropped). */
        std::function<bool(const std::string& message, const std::string& tool_id)> request_core;
        ContentCheck check;
        std::string pages_directory;
        /** Where "core" and "webCommunicationViewWillClose" are observed; the default center when null. */
        VELTRANO::NotificationCenter* center = nullptr;
    };

    static std::shared_ptr<WebCommunicator> create(Dependency dependency);
    ~WebCommunicator();
    WebCommunicator(const WebCommunicator&) = delete;
    WebCommunicator& operator=(const WebCommunicator&) = delete;
    WebCommunicator(WebCommunicator&&) = delete;
    WebCommunicator& operator=(WebCommunicator&&) = delete;

    /** Enters the page under `tool_id`; a page entered again takes the new id. */
    void registerPage(const std::shared_ptr<IWebPage>& page, const std::string& tool_id);
    /** Forgets every page registered under exactly `tool_id`. */
    void unregister(const std::string& tool_id);
    /** A page's message: queued for the core when the page is registered, else dropped. */
    void callCore(const std::string& payload, const IWebPage* page);
    /** Queues "callWeb('<payload>')" for every page registered when the task runs. */
    void callWeb(const std::string& payload);
    /** Queues a reload of every registered page. */
    void reloadBrowsers();
    /**
     * Whether `page` may load `uri`: it is registered, the address is our scheme's listed page of the
     * tool it is registered under (the query does not count), and the content check passes.
     */
    bool validateContent(const std::string& uri, const IWebPage* page) const;

    /** The tool id a page is registered under, or none. */
    std::optional<std::string> toolIdOf(const IWebPage* page) const;

private:
    explicit WebCommunicator(Dependency dependency);
    void addObservers();
    void visitPagesLater(std::function<void(IWebPage&)> action);

    Dependency m_dependency;
    VELTRANO::NotificationCenter* m_center;
    std::map<const IWebPage*, std::pair<std::shared_ptr<IWebPage>, std::string>> m_browsers;
    VELTRANO::NotificationCenter::ObserverId m_core_observer = 0;
    VELTRANO::NotificationCenter::ObserverId m_close_observer = 0;
};

}  // namespace VELTRANO2
