/*
 * Checks a tool page's files against a table of digests. validateContents walks the tool's list,
 * calls validate for each file and on the way looks for the entry that is the requested file. It
 * answers true only if all digests match and that entry was found; errors and exceptions end as
 * false.
 */
#include "ContentValidator.h"

#include <PathUtility.h>

#include <botan/hash.h>
#include <botan/hex.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace VELTRANO {

bool ContentValidator::validate(const std::string& file_path, const std::string& expected_digest) {
    try {
        std::ifstream in(file_path, std::ios::binary);
        if (!in) {
            return false;
        }
        // The whole file is held in memory. The extra parentheses keep the line from being parsed
        // as a function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return false;
        }
        const std::unique_ptr<Botan::HashFunction> sha256 = Botan::HashFunction::create("SHA-256");
        if (!sha256) {
            return false;
        }
        sha256->update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const Botan::secure_vector<uint8_t> digest = sha256->final();
        // The argument false selects lower-case output, so a table digest with upper-case letters
        // would never match.
        return Botan::hex_encode(digest.data(), digest.size(), false) == expected_digest;
    } catch (...) {
        return false;
    }
}

bool ContentValidator::validateContents(const std::string& content_directory,
                                        const std::string& requested_path, const std::string& tool_id) {
    return validateContents(ContentHash::table, content_directory, requested_path, tool_id);
}

bool ContentValidator::validateContents(const ContentHash::Table& table, const std::string& content_directory,
                                        const std::string& requested_path, const std::string& tool_id) {
    const auto found = table.find(tool_id);
    if (found == table.end() || found->second.empty()) {
        return false;
    }
    try {
        bool requested_is_listed = false;
        for (const ContentHashEntry& entry : found->second) {
            const std::string file = PathUtility::combine(content_directory, entry.path);
            if (!validate(file, entry.digest)) {
                return false;
            }
            // The search stops at the first hit but the loop goes on, so a bad digest in a later
            // file still gives false.
            if (!requested_is_listed) {
                std::error_code error;
                if (!std::filesystem::exists(requested_path, error)) {
                    return false;
                }
                // An error here counts as no match for this entry only; a later entry may still
                // match.
                requested_is_listed = std::filesystem::equivalent(file, requested_path, error) && !error;
            }
        }
        return requested_is_listed;
    } catch (...) {
        return false;
    }
}

}  // namespace VELTRANO
