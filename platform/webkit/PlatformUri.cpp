/*
 * Parses addresses with GLib's GUri, either to hand out the parts or to write the address back as
 * one text.
 */
#include "PlatformUri.h"

#include <glib.h>

namespace VELTRANO {

namespace {

// GLib gives null for a part the address lacks; that becomes an empty string here.
std::string textOr(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::optional<PlatformUriParts> platformParseUri(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) {
        return std::nullopt;
    }
    PlatformUriParts parts;
    parts.scheme = textOr(g_uri_get_scheme(parsed));
    parts.host = textOr(g_uri_get_host(parsed));
    parts.path = textOr(g_uri_get_path(parsed));
    // Not passed through `textOr`, since an address ending in "/a?" has an empty query and one
    // ending in "/a" has none.
    if (const char* query = g_uri_get_query(parsed); query != nullptr) {
        parts.query = query;
    }
    if (const char* fragment = g_uri_get_fragment(parsed); fragment != nullptr) {
        parts.fragment = fragment;
    }
    g_uri_unref(parsed);
    return parts;
}

std::optional<std::string> platformNormalizeUri(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) {
        return std::nullopt;
    }
    // The text is an allocation of its own, so `parsed` can be released first.
    char* text = g_uri_to_string(parsed);
    g_uri_unref(parsed);
    std::string result = textOr(text);
    g_free(text);
    return result;
}

}  // namespace VELTRANO
