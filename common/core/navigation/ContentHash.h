#pragma once

#include <map>
#include <string>
#include <vector>

namespace VELTRANO {

/** One shipped file of a tool page: its path below the page folder and its SHA-256 in lower-case hex. */
struct ContentHashEntry {
    std::string path;
    std::string digest;
};

/**
 * The digests of the shipped tool pages, per tool id, in the order the files are checked. The rows come
 * from "content_hash_table.inc", generated when the pages are built; the checked-in default is empty, so
 * a build without the pages refuses every page. Built before `main`, constant afterwards; any thread.
 */
struct ContentHash {
    using Table = std::map<std::string, std::vector<ContentHashEntry>>;
    static const Table table;
};

}  // namespace VELTRANO
