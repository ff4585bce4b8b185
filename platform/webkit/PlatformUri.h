#pragma once

#include <optional>
#include <string>

namespace VELTRANO {

/** An absolute address split by GLib's parser (RFC 3986, dot segments removed); path, query and fragment
 *  stay percent-encoded, so an encoded "/" never becomes a separator. */
struct PlatformUriParts {
    std::string scheme;
    std::string host;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

/** Parses an absolute address; none when GLib refuses it. Any thread; never throws. */
std::optional<PlatformUriParts> platformParseUri(const std::string& uri);

/**
 * The address GLib writes back after parsing (scheme and host in lower case, the rest as given), or none
 * when it does not parse: two addresses are the same page only when these are equal. Any thread.
 */
std::optional<std::string> platformNormalizeUri(const std::string& uri);

}  // namespace VELTRANO
