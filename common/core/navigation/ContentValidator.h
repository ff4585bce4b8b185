#pragma once

#include <string>

namespace VELTRANO {

/**
 * Decides whether a tool page may be loaded from a content folder: only the files of the tool's
 * built-in digest list, each matching its SHA-256 digest, may be. No built-in tool carries a digest
 * list, so every page is refused. Stateless; any thread.
 */
class ContentValidator final {
public:
    ContentValidator() = delete;

    /** False for a tool without a digest list, which is every built-in tool. */
    static bool validateContents(const std::string& content_directory, const std::string& requested_path,
                                 const std::string& tool_id);
};

}  // namespace VELTRANO
