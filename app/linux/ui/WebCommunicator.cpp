#include "WebCommunicator.h"

#include "ShellNotification.h"

#include <MainQueue.h>

#include <vector>

namespace VELTRANO2 {

bool isBridgePayload(const std::string& text) {
    for (const char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             c == '+' || c == '/' || c == '=';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<WebCommunicator> WebCommunicator::create(Dependency dependency) {
    std::shared_ptr<WebCommunicator> bridge(new WebCommunicator(std::move(dependency)));
    bridge->addObservers();
    return bridge;
}

WebCommunicator::WebCommunicator(Dependency dependency)
    : m_dependency(std::move(dependency)),
      m_center(m_dependency.center != nullptr ? m_dependency.center
                                              : &VELTRANO::NotificationCenter::defaultCenter()) {}

WebCommunicator::~WebCommunicator() {
    m_center->removeObserver(m_core_observer);
    m_center->removeObserver(m_close_observer);
}

void WebCommunicator::addObservers() {
    const std::weak_ptr<WebCommunicator> weak = weak_from_this();
    // The center delivers on the main thread; the payload check runs there, the pages are called from a
    // later main-queue task so that a page's answer never runs inside the core's post.
    m_core_observer = m_center->addObserver("core", [weak](const std::string&, const std::string& payload) {
        const std::shared_ptr<WebCommunicator> self = weak.lock();
        if (self && isBridgePayload(payload)) {
            self->callWeb(payload);
        }
    });
    m_close_observer =
        m_center->addObserver(shellNotificationName(ShellNotification::webCommunicationViewWillClose),
                              [weak](const std::string&, const std::string& tool_id) {
                                  if (const auto self = weak.lock()) {
                                      self->unregister(tool_id);
                                  }
                              });
}

void WebCommunicator::registerPage(const std::shared_ptr<IWebPage>& page, const std::string& tool_id) {
    if (page) {
        m_browsers[page.get()] = {page, tool_id};
    }
}

void WebCommunicator::unregister(const std::string& tool_id) {
    for (auto it = m_browsers.begin(); it != m_browsers.end();) {
        it = it->second.second == tool_id ? m_browsers.erase(it) : std::next(it);
    }
}

std::optional<std::string> WebCommunicator::toolIdOf(const IWebPage* page) const {
    const auto found = m_browsers.find(page);
    if (found == m_browsers.end()) {
        return std::nullopt;
    }
    return found->second.second;
}

void WebCommunicator::callCore(const std::string& payload, const IWebPage* page) {
    const std::optional<std::string> tool_id = toolIdOf(page);
    if (!tool_id) {
        return;
    }
    const std::weak_ptr<WebCommunicator> weak = weak_from_this();
    VELTRANO::MainQueue::postToMain([weak, payload, tool = *tool_id] {
        const std::shared_ptr<WebCommunicator> self = weak.lock();
        if (self && self->m_dependency.request_core) {
            (void)self->m_dependency.request_core(payload, tool);
        }
    });
}

void WebCommunicator::callWeb(const std::string& payload) {
    // A page still loading has no callWeb yet: the call would only print an error. Such a page reads
    // its widgets once its script runs, so it misses nothing.
    visitPagesLater([script = "if (typeof callWeb === 'function') callWeb('" + payload +
                              "')"](IWebPage& page) { page.evaluateScript(script); });
}

void WebCommunicator::reloadBrowsers() {
    visitPagesLater([](IWebPage& page) { page.reload(); });
}

void WebCommunicator::visitPagesLater(std::function<void(IWebPage&)> action) {
    const std::weak_ptr<WebCommunicator> weak = weak_from_this();
    VELTRANO::MainQueue::postToMain([weak, action = std::move(action)] {
        const std::shared_ptr<WebCommunicator> self = weak.lock();
        if (!self) {
            return;
        }
        // The pages registered when the task runs, held while they are visited.
        std::vector<std::shared_ptr<IWebPage>> pages;
        for (const auto& entry : self->m_browsers) {
            pages.push_back(entry.second.first);
        }
        for (const auto& page : pages) {
            action(*page);
        }
    });
}

bool WebCommunicator::validateContent(const std::string& uri, const IWebPage* page) const {
    const std::optional<std::string> tool_id = toolIdOf(page);
    if (!tool_id) {
        return false;
    }
    const std::optional<ToolPageTarget> target = toolPageTarget(uri, m_dependency.pages_directory);
    // Only the page itself, of the tool the view was made for: never another tool's folder.
    if (!target || target->tool_id != *tool_id || target->file != "index.html") {
        return false;
    }
    return m_dependency.check &&
           m_dependency.check(target->content_directory, target->requested_path, *tool_id);
}

}  // namespace VELTRANO2
