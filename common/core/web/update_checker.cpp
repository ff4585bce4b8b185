/*
 * Fetches a published version list over HTTP, verifies it and compares its first entry with the
 * running version. Control runs through do_check, which clears the parsed state, downloads the
 * body, has decode_response fill the members and then check_hash recompute the digest from them.
 * Only after these steps succeed are the version comparisons made and the caller's result written.
 * The digest and the forced-update search read members that decode_response sets, so neither means
 * anything before a successful decode.
 */
#include "update_checker.h"

#include <qlt_http.h>

#include <botan/base64.h>
#include <botan/hash.h>

#include <picojson.h>

#include <cctype>
#include <memory>

namespace vt_app {

namespace {

constexpr const char* kSafeScheme = "https://";

// The pointer refers into the parsed object and lasts only as long as it does, so callers copy the
// text they want to keep. A missing member and one of another JSON type both give null.
const std::string* stringMember(const picojson::object& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<std::string>()) {
        return nullptr;
    }
    return &found->second.get<std::string>();
}

}  // namespace

int32_t update_checker::do_check(update_result& result) {
    // decode_response appends to the version list and may stop halfway, so leftovers of an earlier
    // check must go first.
    m_download_uri.clear();
    m_version_list.clear();
    m_hash.clear();
    const std::string url =
        m_params.base_uri + m_params.directory + "/" + m_params.platform + "/" + m_params.file_name;
    std::string body;
    const int32_t status = qlt_http_get(url, {}, body, nullptr, kTimeoutMs);
    if (status != 0) {
        return status;
    }
    // The order matters: the emptiness test guards front(), and the digest needs the address and
    // hash that decoding stored.
    if (!decode_response(body) || m_version_list.empty() || !check_hash(m_version_list.front())) {
        return kUnusableList;
    }
    // The first entry is taken as the latest; the list is not sorted or searched for a higher
    // number.
    const version_entry& latest = m_version_list.front();
    result.newer = is_newer_version_than_current_version(latest.version_number);
    result.latest_version = latest.version_number;
    result.forced = include_forced_update_after_current_version();
    // A published list could otherwise send users to any scheme (or a local file) to fetch the program.
    if (m_download_uri.rfind(kSafeScheme, 0) == 0) {
        result.download_uri = m_download_uri;
    }
    return 0;
}

// Members are filled while the checks proceed, so a false return can leave some of them set. The
// platform is compared before anything is stored, and one malformed list entry rejects the whole
// list.
bool update_checker::decode_response(const std::string& body) {
    picojson::value root;
    const std::string error = picojson::parse(root, body);
    if (!error.empty() || !root.is<picojson::object>()) {
        return false;
    }
    const picojson::object& object = root.get<picojson::object>();
    const std::string* platform = stringMember(object, "platform");
    if (platform == nullptr || *platform != m_params.platform) {
        return false;
    }
    const std::string* download = stringMember(object, "download_uri");
    if (download == nullptr) {
        return false;
    }
    m_download_uri = *download;
    const std::string* hash = stringMember(object, "hash");
    if (hash == nullptr) {
        return false;
    }
    m_hash = *hash;
    const auto list = object.find("version_list");
    if (list == object.end() || !list->second.is<picojson::array>()) {
        return false;
    }
    for (const picojson::value& element : list->second.get<picojson::array>()) {
        if (!element.is<picojson::object>()) {
            return false;
        }
        const picojson::object& item = element.get<picojson::object>();
        const std::string* number = stringMember(item, "version_number");
        const auto forced = item.find("forced_update");
        if (number == nullptr || forced == item.end() || !forced->second.is<bool>()) {
            return false;
        }
        m_version_list.push_back({*number, forced->second.get<bool>()});
    }
    return true;
}

// The order of the updates is part of the format: the publisher must hash the same four texts in
// the same order. An unavailable algorithm or an exception gives false with an empty text.
bool update_checker::create_hash(std::string& out, const std::string& version) const {
    out.clear();
    try {
        const std::unique_ptr<Botan::HashFunction> sha256 = Botan::HashFunction::create("SHA-256");
        if (!sha256) {
            return false;
        }
        sha256->update(m_params.hash_secret);
        sha256->update(m_params.platform);
        sha256->update(m_download_uri);
        sha256->update(version);
        const Botan::secure_vector<uint8_t> digest = sha256->final();
        out = Botan::base64_encode(digest.data(), digest.size());
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

// The Base64 texts are compared exactly, so letter case and the closing padding count.
bool update_checker::check_hash(const version_entry& entry) const {
    std::string expected;
    return create_hash(expected, entry.version_number) && expected == m_hash;
}

bool update_checker::check_version_string(const std::string& version) {
    // The whole text must be \d{1,2}\.\d{1,2}\.\d{1,2}, a digit being 0 to 9.
    std::size_t position = 0;
    for (int field = 0; field < 3; ++field) {
        if (field > 0) {
            if (position >= version.size() || version[position] != '.') {
                return false;
            }
            ++position;
        }
        // Counting every digit before testing the range makes "1.234.5" fail here, while "1.23.4"
        // passes.
        std::size_t digits = 0;
        while (position < version.size() && version[position] >= '0' && version[position] <= '9') {
            ++position;
            ++digits;
        }
        if (digits < 1 || digits > 2) {
            return false;
        }
    }
    return position == version.size();
}

// Skips index dots, then reads digits up to the first other character. For "1.10.3" and index 1 it
// starts after the first dot and returns 10.
int32_t update_checker::get_version_number(unsigned index, const std::string& version) {
    if (index > 2) {
        return -1;
    }
    std::size_t position = 0;
    for (unsigned skipped = 0; skipped < index; ++skipped) {
        const std::size_t dot = version.find('.', position);
        if (dot == std::string::npos) {
            return -1;
        }
        position = dot + 1;
    }
    int64_t number = 0;
    std::size_t digits = 0;
    while (position < version.size() && std::isdigit(static_cast<unsigned char>(version[position])) != 0) {
        number = number * 10 + (version[position] - '0');
        // Testing after each digit keeps the 64-bit number from ever overflowing, however long the
        // digit run is.
        if (number > INT32_MAX) {
            return -1;
        }
        ++position;
        ++digits;
    }
    return digits == 0 ? -1 : static_cast<int32_t>(number);
}

bool update_checker::is_newer_version_than_current_version(const std::string& version) const {
    if (!check_version_string(version) || !check_version_string(m_params.current_version)) {
        return false;
    }
    for (unsigned index = 0; index < 3; ++index) {
        const int32_t listed = get_version_number(index, version);
        const int32_t current = get_version_number(index, m_params.current_version);
        if (listed != current) {
            return listed > current;
        }
    }
    return false;
}

bool update_checker::include_forced_update_after_current_version() const {
    for (const version_entry& entry : m_version_list) {
        if (entry.forced_update && is_newer_version_than_current_version(entry.version_number)) {
            return true;
        }
    }
    return false;
}

}  // namespace vt_app
