/*
 * Decides what one web view may show and when its page may talk to the core. A load passes through
 * decideNavigation, loadStarted, committed and loadFinished, and two flags carry the outcome
 * along: m_allowed_pending from the decision to the commit, m_showing_checked_page from the commit
 * to the next load start. Script messages pass only while the second is set. The page and the
 * bridge are held weakly, so they are locked at each use and the work is skipped when they are
 * gone. attach has to come first, since a navigation is refused while there is no page.
 */
#include "WebCommunicationView.h"

#include "ShellConfig.h"
#include "ShellNotification.h"

#include <MainQueue.h>
#include <PlatformUri.h>
#include <vtinternallog.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace VELTRANO2 {

namespace {

/** The integer a text holds entirely, or none. */
std::optional<int> integerOf(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes neither a leading space nor a plus sign, and it stops at the first
    // character that is no digit: "125" gives 125, while "125%" leaves ptr before end and gives
    // none. A number too large for int sets error.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

/**
 * Milliseconds since the kernel started this process (its start in /proc/self/stat against the boot
 * clock), so a start-up's figure includes loading the libraries; "-" when unreadable.
 */
std::string processAgeMs() {
    // The "e" closes the descriptor on exec, so a child process does not inherit it.
    std::FILE* file = std::fopen("/proc/self/stat", "re");
    if (file == nullptr) {
        return "-";
    }
    char line[1024] = {};
    const size_t length = std::fread(line, 1, sizeof(line) - 1, file);
    std::fclose(file);
    // The command name may hold spaces and parentheses: the fields count from its last ")".
    const std::string_view text(line, length);
    const size_t name_end = text.rfind(')');
    if (name_end == std::string_view::npos) {
        return "-";
    }
    size_t at = name_end + 2;  // field 3, the state
    // Each pass steps over one space, so 19 passes lead from field 3 to field 22, the start time
    // in clock ticks since boot. A line that ends early leaves `at` at the end of the text, where
    // the parse below finds no digits and the answer is "-".
    for (int field = 3; field < 22 && at < text.size(); ++field) {
        at = text.find(' ', at);
        at = at == std::string_view::npos ? text.size() : at + 1;
    }
    unsigned long long start_ticks = 0;
    const auto [ptr, error] = std::from_chars(text.data() + at, text.data() + text.size(), start_ticks);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    // The boot clock also counts time spent suspended, as the start time does; the monotonic clock
    // would make the age too small after a sleep.
    timespec now{};
    if (error != std::errc() || ptr == text.data() + at || ticks_per_second <= 0 ||
        clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return "-";
    }
    // At 5 s and 250000000 ns now_ms is 5250; a start of 500 ticks at 100 per second is 5000 ms,
    // so the age is "250".
    const long long now_ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const long long start_ms = static_cast<long long>(start_ticks) * 1000 / ticks_per_second;
    return std::to_string(now_ms - start_ms);
}

}  // namespace

WebPageCoordinator::WebPageCoordinator(WebCommunicationViewDescription description)
    : m_description(std::move(description)) {
    // Normalized once here, because later comparisons are between normalized forms. Without an
    // address the value stays empty and no navigation is ever allowed.
    if (m_description.url) {
        m_normalized_url = VELTRANO::platformNormalizeUri(*m_description.url);
    }
}

WebPageCoordinator::~WebPageCoordinator() {
    // The observer captures a bare `this`, so it must not outlive the coordinator. An id of 0
    // means none was added.
    if (m_zoom_observer != 0) {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(m_zoom_observer);
    }
}

void WebPageCoordinator::attach(const std::shared_ptr<IWebPage>& page) {
    m_page = page;
    // The test for 0 keeps a second attach from adding a second observer.
    if (m_description.is_zoomable && m_zoom_observer == 0) {
        m_zoom_observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
            shellNotificationName(ShellNotification::zoomFactorChanged),
            [this](const std::string&, const std::string& payload) { followZoom(payload); });
    }
    if (m_description.initial_zoom_factor) {
        page->setZoom(*m_description.initial_zoom_factor);
    }
    if (!m_description.url) {
        return;
    }
    const std::shared_ptr<WebCommunicator> delegate = m_description.delegate.lock();
    // Registration has to precede loadUri: the load asks decideNavigation, whose validateContent
    // call refuses a page that is not registered.
    if (m_description.tool_id && delegate) {
        delegate->registerPage(page, *m_description.tool_id);
    }
    const std::optional<VELTRANO::PlatformUriParts> parts = VELTRANO::platformParseUri(*m_description.url);
    if (!parts || parts->scheme != kToolScheme) {
        // A host shows our own pages only: a remote page would hold the bridge.
        VELTRANO::addILog("web view host: not a tool page address",
                          {{"tool", m_description.tool_id.value_or("-")}}, VELTRANO::IVTInternalLog::OTHER,
                          VELTRANO::IVTInternalLog::WARNING);
        return;
    }
    page->loadUri(*m_description.url);
}

bool WebPageCoordinator::decideNavigation(const std::string& uri) {
    const std::shared_ptr<WebCommunicator> delegate = m_description.delegate.lock();
    const std::shared_ptr<IWebPage> page = m_page.lock();
    if (!delegate || !page) {
        return false;
    }
    const std::optional<std::string> normalized = VELTRANO::platformNormalizeUri(uri);
    if (!normalized) {
        return false;
    }
    if (m_normalized_url && *normalized == *m_normalized_url) {
        if (delegate->validateContent(uri, page.get())) {
            // Good for one commit only: committed clears it whatever the result.
            m_allowed_pending = true;
            return true;
        }
        VELTRANO::addILog("web view host: the page failed its content check",
                          {{"tool", m_description.tool_id.value_or("-")}}, VELTRANO::IVTInternalLog::OTHER,
                          VELTRANO::IVTInternalLog::ERR);
        if (m_description.show_label) {
            m_description.show_label("This page could not be verified.");
        }
        return false;
    }
    // Posted, so observers of the request run after this decision has returned. The address is
    // copied because `uri` is a reference that may be gone by then.
    VELTRANO::MainQueue::postToMain(
        [address = uri] { (void)postShellNotification(ShellNotification::requestUrl, address); });
    return false;
}

void WebPageCoordinator::scriptText(const std::string& body) {
    if (!m_showing_checked_page) {
        return;
    }
    const std::shared_ptr<WebCommunicator> delegate = m_description.delegate.lock();
    const std::shared_ptr<IWebPage> page = m_page.lock();
    if (delegate && page) {
        delegate->callCore(body, page.get());
    }
}

void WebPageCoordinator::loadStarted() {
    // Cleared at the start and not at the commit, so a page on its way out can no longer reach the
    // bridge.
    m_showing_checked_page = false;
}

void WebPageCoordinator::committed(const std::string& uri) {
    const std::optional<std::string> normalized = VELTRANO::platformNormalizeUri(uri);
    // Both halves are needed: the pending flag says that a check passed, and the comparison says
    // that the address which arrived is the checked one. A load that ends up elsewhere, for
    // instance by a redirect, leaves the bridge closed.
    m_showing_checked_page =
        m_allowed_pending && normalized && m_normalized_url && *normalized == *m_normalized_url;
    m_allowed_pending = false;
}

void WebPageCoordinator::loadFinished() {
    if (!m_showing_checked_page) {
        return;
    }
    // How long a page took to come up after the start is what a slow start-up report needs first.
    VELTRANO::addILog("web view host: page loaded",
                      {{"tool", m_description.tool_id.value_or("-")}, {"msAfterStart", processAgeMs()}},
                      VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
}

void WebPageCoordinator::followZoom(const std::string& payload) {
    const std::optional<int> percent = integerOf(payload);
    const std::shared_ptr<IWebPage> page = m_page.lock();
    if (percent && page) {
        // The payload is in percent: "125" sets 1.25. Dividing by 100.0 keeps the fraction, which
        // integer division would cut to 1. A payload that is no whole number leaves the zoom as it
        // was.
        page->setZoom(*percent / 100.0);
    }
}

}  // namespace VELTRANO2
