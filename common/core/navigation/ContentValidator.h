#pragma once

#include "ContentHash.h"

#include <string>

namespace VELTRANO {

/**
 * Decides whether a tool page may be loaded from a content folder: every file of the tool's digest list
 * must match its SHA-256 digest and the requested path must be one of those files (the same file of the
 * file system, so a link or another spelling of a listed file counts). Every listed file is read and
 * hashed afresh on each call; nothing is cached or logged, and every failure is false. Stateless; any
 * thread.
 */
class ContentValidator final {
public:
    ContentValidator() = delete;

    /** Whether the file's SHA-256, as lower-case hex, equals `expected_digest` byte for byte. */
    static bool validate(const std::string& file_path, const std::string& expected_digest);

    /** Against the built-in table (`ContentHash::table`). */
    static bool validateContents(const std::string& content_directory, const std::string& requested_path,
                                 const std::string& tool_id);

    /** Against `table`; an unknown tool or an empty list is false without reading a file. */
    static bool validateContents(const ContentHash::Table& table, const std::string& content_directory,
                                 const std::string& requested_path, const std::string& tool_id);
};

}  // namespace VELTRANO
