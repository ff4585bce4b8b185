#pragma once

#include <PlatformWebView.h>

#include <functional>
#include <optional>
#include <string>

namespace VELTRANO2 {

/** The policy every tool page is served under: script and style only from the page's own files. */
inline constexpr const char* kToolPageContentSecurityPolicy =
    "default-src 'self'; connect-src 'none'; frame-src 'none'; img-src 'self' https: data:";

/** Whether a tool folder's files are the shipped ones: `PlatformCore::validateContent`'s form. */
using ContentCheck = std::function<bool(const std::string& content_directory,
                                        const std::string& requested_path, const std::string& tool_id)>;

/** A request address taken apart: the tool's folder, the requested file and the tool id. */
struct ToolPageTarget {
    std::string tool_id;
    /** Relative to the tool's folder, one of `toolPageFiles()`. */
    std::string file;
    std::string content_directory;
    std::string requested_path;
};

/**
 * The tool and file an address of our scheme names, when it names a built-in tool's listed file under
 * `pages_directory`; none for any other scheme, host, tool or path (a "../" or an unlisted file
 * included). The query and fragment are not looked at.
 */
std::optional<ToolPageTarget> toolPageTarget(const std::string& uri, const std::string& pages_directory);

/**
 * Serves the tool pages of our scheme: a listed file of a built-in tool, only while the content check
 * passes for it, under the page policy; everything else is a 404 with one internal-log line naming the
 * tool, and `refused` is told the tool id ("" when none could be read). Main thread (WebKit calls the
 * scheme there).
 */
class ToolContentServer final {
public:
    ToolContentServer(std::string pages_directory, ContentCheck check,
                      std::function<void(const std::string& tool_id)> refused);

    VELTRANO::PlatformSchemeResponse serve(const std::string& uri) const;

private:
    VELTRANO::PlatformSchemeResponse refuse(const std::string& tool_id, const std::string& reason) const;

    std::string m_pages_directory;
    ContentCheck m_check;
    std::function<void(const std::string&)> m_refused;
};

}  // namespace VELTRANO2
