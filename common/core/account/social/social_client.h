#pragma once

// A stand-alone client of the social network's REST API: OAuth 1.0a request and access tokens (RFC
// 5849, HMAC-SHA1), the member's profile and rate limits, a status post, an obfuscated text form of a
// token set, and the room-append poster. Plain functions over the synchronous HTTPS transport; nothing
// is logged (the transport logs its own failures without headers or bodies).
//
// Threads: every function may be called from any thread; the network operations block the calling
// thread for one exchange (at most 5 s).
//
// Deployment parameters (all read at each call, none built in):
//   "social_api_url"           https scheme and host of the API ("https://api.social.example")
//   "social_consumer_key", "social_consumer_secret"   the application's consumer pair
//   "social_scramble_table"    512 hexadecimal digits: the 256-byte table of the token scrambler
//   "room_append_url"          the room-append service's address, when the caller gives none
//   "room_append_key"          the room-append digest's key
//   "room_append_slot_seconds" the digest's time-slot length in seconds (decimal, above 0)

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** Result codes of the social-network operations. */
inline constexpr int32_t SOCIAL_RESULT_OK = 0;
/** The service answered HTTP 401 (a refused signature or token). */
inline constexpr int32_t SOCIAL_RESULT_UNAUTHORIZED = static_cast<int32_t>(0xFAED0000u);
/** The service answered HTTP 429 (rate limited). */
inline constexpr int32_t SOCIAL_RESULT_RATE_LIMITED = static_cast<int32_t>(0xFAED0001u);
/** Every other failure: bad arguments, a missing parameter, another status, a transport failure. */
inline constexpr int32_t SOCIAL_RESULT_FAILURE = -1;

/** A token (or, for the consumer pair, the consumer key), its secret and, for an access token, the user id.
 */
struct OAUTH_TOKENSET {
    std::string token;
    std::string secret;
    std::string user_id;
};

struct TWITTER_USER {
    std::string user_id;
    std::string screen_name;
    std::u16string name;  // the display name in UTF-16
    std::string profile_image_url;
};

struct TWITTER_RATE_LIMIT {
    int32_t limit = 0;
    int32_t remaining = 0;
    int64_t reset = 0;  // as the service sends it (Unix seconds)
};

struct ROOM_APPEND_PARAM {
    uint32_t mid = 0;
    uint32_t realm = 0;
    const char* room = nullptr;
    uint32_t tag_mask = 0;
    const char* message = nullptr;
    const char* tag_orig = nullptr;  // sent as "tagorig" when not null
};

/** Passed to post_icon_data, which does not read it. */
struct ROOM_ICON_PARAM {};

/** Name to value, in ascending byte order of the names. */
using OAUTH_PARAMS = std::map<std::string, std::string>;

/**
 * Signs one request with OAuth 1.0a HMAC-SHA1 and sends it. `oauth_params` (which may hold entries of
 * the caller, such as "oauth_callback") gains "oauth_version", "oauth_signature_method",
 * "oauth_consumer_key", "oauth_timestamp", "oauth_nonce" (32 characters of
 * "0123456789_abcdefghijklmnopqrstuvwxyz" from the OS random source), "oauth_token" when `token` is not
 * null, and "oauth_signature"; they all go in the "Authorization: OAuth" header line. `request_params`
 * go in the body of a POST (form-encoded, with its content type) or after "?" of a GET. The signing key
 * is the encoded consumer secret, "&" and the encoded token secret (nothing after "&" without a token).
 * `response` is emptied, then receives the body of a 200 answer; `response_headers`, when not null,
 * receives the answer's header lines.
 *
 * Returns the transport's result (0 for HTTP 200, the negated status, -1 for a transport failure), or
 * -1 when the request could not be built (no random source, a value too long to encode).
 */
int32_t oauth_request(bool is_post, const std::string& url, const OAUTH_TOKENSET& consumer,
                      const OAUTH_TOKENSET* token, OAUTH_PARAMS& oauth_params,
                      const OAUTH_PARAMS& request_params, std::string& response,
                      std::vector<std::string>* response_headers);

/**
 * Parses a form-encoded answer ("name=value&name=value") into `out` (entries added or replaced): names
 * are taken as written, values percent-decoded with "+" as a blank. Parsing stops at the first segment
 * without "="; a value that does not decode leaves its entry empty.
 */
void oauth_crack_response(const std::string& answer, OAUTH_PARAMS& out);

/**
 * Appends the entry's name, "=" and its percent-encoded value, the value wrapped in `quote` unless
 * `quote` is NUL.
 */
void put_encoded_key_value(std::string& out, const OAUTH_PARAMS::value_type& entry, char quote);

/** Appends the percent-encoding of `value` (the rule of put_encoded_string); nothing for an empty value. */
void append_percent_encoded_str(std::string& out, const std::string& value);

/**
 * HMAC-SHA1 (RFC 2104) of `message` with `key` into `digest` (20 bytes). Returns false, with `digest`
 * untouched, only when the hash is not available.
 */
bool hmac_sha1(const std::string& key, const std::string& message, uint8_t digest[20]);

/** SHA-1 (FIPS 180-4) in steps. A context must be initialised before use and is spent by SHA1Final. */
struct SHA1_CTX;
/** A new context; null when the hash is not available. */
SHA1_CTX* SHA1Init();
void SHA1Update(SHA1_CTX* context, const uint8_t* data, std::size_t length);
/** Writes the 20-byte digest and frees the context (both may be null: then it only frees). */
void SHA1Final(uint8_t digest[20], SHA1_CTX* context);

/**
 * The application's consumer key (as `token`) and secret from the deployment parameters; the user id
 * stays empty. Returns false, with `out` emptied, when either is missing.
 */
bool get_consumer_key(OAUTH_TOKENSET& out);

/**
 * Fetches a request token ("oauth_callback" "oob", no token) into `out` (token and secret).
 * Returns SOCIAL_RESULT_OK, SOCIAL_RESULT_UNAUTHORIZED, SOCIAL_RESULT_RATE_LIMITED or SOCIAL_RESULT_FAILURE.
 */
int32_t twitter_get_request_token(OAUTH_TOKENSET& out);

/** The browser address where the member authorises `request_token`; empty without "social_api_url". */
void twitter_get_authenticate_uri(const OAUTH_TOKENSET& request_token, std::string& out);

/**
 * Exchanges the request token and the member's `verifier` for an access token: `out` gets its token,
 * secret and user id, `user` the user id and screen name. A null verifier fails at once, nothing sent.
 * Result codes as twitter_get_request_token.
 */
int32_t twitter_get_access_token(const OAUTH_TOKENSET& request_token, const char* verifier,
                                 OAUTH_TOKENSET& out, TWITTER_USER& user);

/**
 * Reads the member's profile: user id (from the token), screen name, display name and profile image
 * address ("profile_image_url_https", else "profile_image_url"). Members the answer lacks stay empty;
 * an answer that is not well-formed JSON leaves all but the user id empty. `limits`, when not null, is
 * filled from the answer's "X-Rate-Limit-Limit", "-Remaining" and "-Reset" header lines (any letter
 * case) whatever the result. Result codes as twitter_get_request_token.
 */
int32_t twitter_get_user_profile(const OAUTH_TOKENSET& access_token, TWITTER_USER& user,
                                 TWITTER_RATE_LIMIT* limits);

/**
 * Posts `status` with the access token. A null status fails at once, nothing sent. Result codes as
 * twitter_get_request_token.
 */
int32_t twitter_update(const OAUTH_TOKENSET& access_token, const char* status);

/**
 * The obfuscated text form of a token set under `label` (a fixed-table XOR, not encryption: nothing
 * stores tokens with it). `out` is left empty when the table parameter is missing or malformed.
 */
void twitter_scramble_token(const OAUTH_TOKENSET& tokens, const std::string& label, std::string& out);

/**
 * Reverses twitter_scramble_token. `out` is emptied and filled only when the text was made under the
 * same label and holds exactly the three terminated texts.
 */
void twitter_descramble_token(const std::string& scrambled, const std::string& label, OAUTH_TOKENSET& out);

/**
 * Posts a message to a room's append service at `service_url` (null or empty: the deployment
 * parameter "room_append_url"), signed with a digest over the room, realm, mid, message and time slot.
 *
 * Returns 0 for an answer holding "OK", -1 for "NG", for a null room or message or a missing key,
 * slot length or address (nothing sent then), -400 for any other answer (also an empty one after a
 * transport failure of -1), and a transport result below -1 unchanged.
 */
int32_t post_room_append(const char* service_url, const ROOM_APPEND_PARAM& param);

/** Does nothing and returns 0. */
int32_t post_icon_data(const char* service_url, const ROOM_ICON_PARAM& param);
