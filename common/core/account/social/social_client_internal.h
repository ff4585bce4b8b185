#pragma once

// The signing step of oauth_request without its clock, random source and exchange, so that tests and
// the benchmark can give the time and the nonce.

#include "social_client.h"

#include <cstdint>
#include <string>

/** A signed request, ready for the transport. */
struct OAUTH_SIGNED_REQUEST {
    std::string url;            // with "?" and the request parameters for a GET
    std::string authorization;  // the whole header line, "Authorization: OAuth ..."
    std::string body;           // the form-encoded request parameters of a POST
    bool has_form_body = false;
    std::string parameter_text;  // the normalised parameters (RFC 5849, section 3.4.1.3.2)
    std::string base_text;       // the signature base string (section 3.4.1)
};

/**
 * Adds the OAuth parameters with `timestamp_s` and `nonce` to `oauth_params`, signs and fills `out`.
 * Returns false, with `out` emptied, when a value cannot be encoded or the hash is missing.
 */
bool oauth_sign(bool is_post, const std::string& url, const OAUTH_TOKENSET& consumer,
                const OAUTH_TOKENSET* token, OAUTH_PARAMS& oauth_params, const OAUTH_PARAMS& request_params,
                int64_t timestamp_s, const std::string& nonce, OAUTH_SIGNED_REQUEST& out);

/** 32 characters of "0123456789_abcdefghijklmnopqrstuvwxyz" from the OS random source; empty on failure. */
std::string oauth_make_nonce();

/** The decimal value that starts `text` after blanks, tabs and line breaks; 0 when none. */
int64_t social_leading_decimal(const char* text);

/** The room-append digest (Base64 of HMAC-SHA1) for `time_slot`; empty when the key is empty. */
std::string room_append_digest(const std::string& key, const ROOM_APPEND_PARAM& param, int64_t time_slot);
