#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt_app {

/**
 * One check of the published version list "update.json": fetches it, proves it belongs to this platform
 * and carries the integrity digest made with the shared secret, and compares its newest version with the
 * running one. Made for one check and then dropped; one thread at a time. `do_check` blocks for up to
 * 5000 ms.
 */
class update_checker {
public:
    /** The request's location and what the list is checked against. */
    struct update_params {
        std::string base_uri;         ///< scheme, host and any leading path
        std::string directory;        ///< below the base: the identity provider's code
        std::string platform;         ///< the running platform's key
        std::string file_name;        ///< "update.json"
        std::string current_version;  ///< major.minor.patch
        std::string hash_secret;      ///< mixed into the digest; never sent or logged
    };

    struct version_entry {
        std::string version_number;
        bool forced_update = false;
    };

    /** Written only by a successful check. */
    struct update_result {
        bool newer = false;
        bool forced = false;
        std::string latest_version;
        /** Kept as it was unless the list names an "https://" address. */
        std::string download_uri;
    };

    /** The transport's time-out of the request. */
    static constexpr uint32_t kTimeoutMs = 5000;
    /** The answer for a list that is malformed, of another platform, empty or of a wrong digest. */
    static constexpr int32_t kUnusableList = -2;

    explicit update_checker(const update_params& params) { set_params(params); }

    void set_params(const update_params& params) { m_params = params; }

    /**
     * 0 with `result` filled; `kUnusableList`; or the transport's negative answer (-1 no exchange, the
     * negated HTTP status otherwise), `result` untouched.
     */
    int32_t do_check(update_result& result);

    /** Reads the list; false when it is not the platform's well-formed list. */
    bool decode_response(const std::string& body);
    /** Whether the response's digest is the one made over `entry`'s version. */
    bool check_hash(const version_entry& entry) const;
    /** Base64 of SHA-256 over secret, platform, download address and `version`. */
    bool create_hash(std::string& out, const std::string& version) const;
    bool is_newer_version_than_current_version(const std::string& version) const;
    /** Whether any listed version newer than the current one is a forced update. */
    bool include_forced_update_after_current_version() const;
    /** One or two digits, three times, joined by dots; nothing else. */
    static bool check_version_string(const std::string& version);
    /** The number after `index` dots (index 0 to 2); -1 when there is none. */
    static int32_t get_version_number(unsigned index, const std::string& version);

    const std::vector<version_entry>& version_list() const { return m_version_list; }
    const std::string& download_uri() const { return m_download_uri; }

private:
    update_params m_params;
    std::vector<version_entry> m_version_list;
    std::string m_download_uri;
    std::string m_hash;
};

}  // namespace vt_app
