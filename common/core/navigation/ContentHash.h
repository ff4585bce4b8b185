#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO {

/** The shipped tool pages' SHA-256 digests, written at build time from the pages. */
struct ContentHash final {
    /** A tool's files, relative to its folder, each with its digest in lower-case hex. */
    using FileDigests = std::vector<std::pair<std::string, std::string>>;

    /** Tool id to its files' digests; a tool not listed has no page that passes. Any thread. */
    static const std::map<std::string, FileDigests>& table();
};

}  // namespace VELTRANO
