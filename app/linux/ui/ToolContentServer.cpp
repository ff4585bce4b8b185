/*
 * Turns a request address into a file below the pages directory and answers with its bytes or with
 * a 404. The address is first taken apart without touching the disk; serve then runs the content
 * check, reads the file and builds the response, in that order, so no body is read before the
 * check has passed. Each failing step ends in refuse, which logs, tells the callback and returns
 * the 404. No result is kept between requests, so a file is checked and read again each time it is
 * asked for.
 */
#include "ToolContentServer.h"

#include "ShellConfig.h"

#include <PlatformUri.h>
#include <vtinternallog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace VELTRANO2 {

namespace {

// A name without the ".html" ending is answered as JavaScript. A listed file of another kind needs
// its own case here, because the nosniff header stops the browser from working out the type
// itself.
std::string contentType(const std::string& file) {
    if (file.size() >= 5 && file.compare(file.size() - 5, 5, ".html") == 0) {
        return "text/html";
    }
    return "text/javascript";
}

/** The whole file, or none when it cannot be read. */
std::optional<std::string> readWhole(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;  // a folder of the file's name would read as an empty page
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file inserts no characters, which sets the fail bit of `bytes` alone; the result is
    // then an empty text, not none.
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

}  // namespace

std::optional<ToolPageTarget> toolPageTarget(const std::string& uri, const std::string& pages_directory) {
    const std::optional<VELTRANO::PlatformUriParts> parts = VELTRANO::platformParseUri(uri);
    if (!parts || parts->scheme != kToolScheme || parts->host != kToolHost || parts->path.size() < 2 ||
        parts->path[0] != '/') {
        return std::nullopt;
    }
    // For the path "/abc/index.html" the second slash is at 4: the id is the 3 characters from 1,
    // "abc", and the file is "index.html".
    const std::size_t slash = parts->path.find('/', 1);
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    ToolPageTarget target;
    target.tool_id = parts->path.substr(1, slash - 1);
    target.file = parts->path.substr(slash + 1);
    // Must come before the join below: the file part is everything after the second slash and may
    // still hold slashes or "..", and joining an absolute part would replace the folder
    // altogether.
    if (!toolName(target.tool_id) || !isToolPageFile(target.file)) {
        return std::nullopt;
    }
    const std::filesystem::path folder = std::filesystem::path(pages_directory) / target.tool_id;
    target.content_directory = folder.string();
    target.requested_path = (folder / target.file).string();
    return target;
}

ToolContentServer::ToolContentServer(std::string pages_directory, ContentCheck check,
                                     std::function<void(const std::string& tool_id)> refused)
    : m_pages_directory(std::move(pages_directory)),
      m_check(std::move(check)),
      m_refused(std::move(refused)) {}

VELTRANO::PlatformSchemeResponse ToolContentServer::serve(const std::string& uri) const {
    const std::optional<ToolPageTarget> target = toolPageTarget(uri, m_pages_directory);
    if (!target) {
        // The address itself is never logged: it is whatever a page asked for. The tool, when the
        // path names one, is enough to find the folder.
        const std::optional<VELTRANO::PlatformUriParts> parts = VELTRANO::platformParseUri(uri);
        std::string tool;
        if (parts && parts->path.size() > 1) {
            // A path with no second slash, such as "/abc", still gives the tool "abc".
            const std::size_t end = parts->path.find('/', 1);
            tool = parts->path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        }
        // Only an id that toolName accepts reaches the log and the callback; other text from the
        // path becomes "".
        return refuse(toolName(tool) ? tool : std::string(), "not a listed file");
    }
    // Without a check function every request is refused.
    if (!m_check || !m_check(target->content_directory, target->requested_path, target->tool_id)) {
        return refuse(target->tool_id, "content check failed");
    }
    std::optional<std::string> body = readWhole(target->requested_path);
    if (!body) {
        return refuse(target->tool_id, "file unreadable");
    }
    VELTRANO::PlatformSchemeResponse response;
    response.status = 200;
    response.content_type = contentType(target->file);
    response.body = std::move(*body);
    // With no-store a later load comes back through the content check instead of out of a cache.
    response.headers = {
        {"Content-Security-Policy", kToolPageContentSecurityPolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"Cache-Control", "no-store"},
    };
    return response;
}

VELTRANO::PlatformSchemeResponse ToolContentServer::refuse(const std::string& tool_id,
                                                           const std::string& reason) const {
    VELTRANO::addILog("tool page refused: " + reason,
                      {{"tool", tool_id.empty() ? std::string("-") : tool_id}},
                      VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
    if (m_refused) {
        m_refused(tool_id);
    }
    VELTRANO::PlatformSchemeResponse response;
    response.status = 404;
    response.body = "Not found";
    response.headers = {{"Content-Security-Policy", kToolPageContentSecurityPolicy}};
    return response;
}

}  // namespace VELTRANO2
