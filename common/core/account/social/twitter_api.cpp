/*
 * Makes OAuth-signed calls to a web API and turns the answers into token, user and rate limit
 * values. Every exchange goes through signedCall, which fetches the consumer pair, builds the
 * address and maps the transport's number to a SOCIAL_RESULT value. Sign-in runs in order: a
 * request token, the address where the user approves it, then the access token bought with the
 * verifier; the profile and status calls need that access token. Token answers are split by
 * oauth_crack_response, while the profile is parsed as JSON. Nothing is remembered between calls,
 * so the caller carries the tokens from step to step.
 */
#include "social_client.h"
#include "social_client_internal.h"

#include <DeploymentParams.h>
#include <web_encoding.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// "https://" and a host: every address of the API is built on it, so anything else sends nothing.
std::string apiUrl(const char* path) {
    const std::string origin = qlconstparam::GetParam("social_api_url");
    if (origin.rfind("https://", 0) != 0 || origin.size() <= 8 ||
        origin.find_first_of("/?#@ \t\r\n", 8) != std::string::npos) {
        return std::string();
    }
    return origin + path;
}

// The transport reports 0 for success and, for the two refusals told apart here, the negated HTTP
// status. Any other number, -500 for instance, becomes the general failure.
int32_t socialResult(int32_t transport_result) {
    switch (transport_result) {
        case 0:
            return SOCIAL_RESULT_OK;
        case -401:
            return SOCIAL_RESULT_UNAUTHORIZED;
        case -429:
            return SOCIAL_RESULT_RATE_LIMITED;
        default:
            return SOCIAL_RESULT_FAILURE;
    }
}

// One signed exchange with the consumer pair; -1 without a consumer pair or an address.
int32_t signedCall(bool is_post, const char* path, const OAUTH_TOKENSET* token, OAUTH_PARAMS& oauth_params,
                   const OAUTH_PARAMS& request_params, std::string& response,
                   std::vector<std::string>* response_headers) {
    // Cleared before the early return, so a call that was never sent cannot leave an older answer
    // in the caller's buffer.
    response.clear();
    OAUTH_TOKENSET consumer;
    const std::string url = apiUrl(path);
    if (!get_consumer_key(consumer) || url.empty()) {
        return SOCIAL_RESULT_FAILURE;
    }
    return socialResult(oauth_request(is_post, url, consumer, token, oauth_params, request_params, response,
                                      response_headers));
}

// An absent name gives an empty text, the same as a name sent without a value.
std::string entry(const OAUTH_PARAMS& params, const char* name) {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

// UTF-8 (valid, as the parser checked) to UTF-16; false for a surrogate code point written in UTF-8.
bool toUtf16(const char* text, std::size_t length, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < length;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the sequence length, which holds only because the input was
        // validated: a stray continuation byte such as 0x85 would otherwise count as a lead of
        // two.
        const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + size > length) {
            return false;
        }
        // The mask strips the length bits from the lead, then each further byte adds six bits: E2
        // 82 AC gives 0x2, 0x82 and finally 0x20AC.
        uint32_t code = size == 1   ? lead
                        : size == 2 ? (lead & 0x1Fu)
                        : size == 3 ? (lead & 0x0Fu)
                                    : (lead & 0x07u);
        for (std::size_t k = 1; k < size; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        i += size;
        if (code >= 0xD800 && code <= 0xDFFF) {
            return false;
        }
        // Code points above 0xFFFF need a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its
        // upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FFu));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return true;
}

// The answer's member `name` when it is a string.
bool stringMember(const rapidjson::Document& document, const char* name, std::string& out) {
    const auto member = document.FindMember(name);
    if (member == document.MemberEnd() || !member->value.IsString()) {
        return false;
    }
    // Copied by length, because a JSON string may hold an escaped NUL that would end a plain C
    // string copy early.
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// The profile's members, read with a parser: a text search for "name" would find it inside
// "screen_name". An answer that is not one well-formed JSON object (a malformed escape included) gives
// nothing. The iterative parser keeps deep nesting off the stack.
void readProfile(const std::string& answer, TWITTER_USER& user) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(answer.c_str(),
                                                                                           answer.size());
    if (document.HasParseError() || !document.IsObject()) {
        return;
    }
    stringMember(document, "screen_name", user.screen_name);
    std::string name;
    // toUtf16 may stop halfway with part of the name written, so a failed conversion is cleared
    // instead of leaving a truncated name.
    if (stringMember(document, "name", name) && !toUtf16(name.data(), name.size(), user.name)) {
        user.name.clear();
    }
    // The second member is tried only when the first is absent or not a string; an empty first one
    // counts as found.
    if (!stringMember(document, "profile_image_url_https", user.profile_image_url)) {
        stringMember(document, "profile_image_url", user.profile_image_url);
    }
}

// Each header is matched by its prefix, colon included, and the sizeof less one leaves out the
// literal's NUL. Fields without a matching line keep their values, and a repeated header
// overwrites the earlier one.
void readRateLimits(const std::vector<std::string>& lines, TWITTER_RATE_LIMIT& limits) {
    static const char kLimit[] = "X-Rate-Limit-Limit:";
    static const char kRemaining[] = "X-Rate-Limit-Remaining:";
    static const char kReset[] = "X-Rate-Limit-Reset:";
    constexpr auto kInt32Max = std::numeric_limits<int32_t>::max();
    for (const std::string& line : lines) {
        const char* text = line.c_str();
        if (qlt_strcasecmp(text, kLimit, sizeof(kLimit) - 1) == 0) {
            const int64_t value = social_leading_decimal(text + sizeof(kLimit) - 1);
            // The parsed value is never negative, so only the upper bound needs a clamp:
            // 3000000000 is stored as 2147483647 instead of wrapping.
            limits.limit = static_cast<int32_t>(value > kInt32Max ? kInt32Max : value);
        } else if (qlt_strcasecmp(text, kRemaining, sizeof(kRemaining) - 1) == 0) {
            const int64_t value = social_leading_decimal(text + sizeof(kRemaining) - 1);
            limits.remaining = static_cast<int32_t>(value > kInt32Max ? kInt32Max : value);
        } else if (qlt_strcasecmp(text, kReset, sizeof(kReset) - 1) == 0) {
            limits.reset = social_leading_decimal(text + sizeof(kReset) - 1);
        }
    }
}

}  // namespace

// Reads the digits after leading blanks and stops at the first other character: " 15\r\n" gives
// 15, while "-3" or a text without digits gives 0. The text must be NUL-terminated and not null.
int64_t social_leading_decimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') {
        ++text;
    }
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        // Tested before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives exactly the maximum, whereas an 8
        // returns the maximum at once.
        if (value > (kMax - digit) / 10) {
            return kMax;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Gives both halves or neither: if one parameter is empty, out stays blank and signedCall sends
// nothing.
bool get_consumer_key(OAUTH_TOKENSET& out) {
    out = OAUTH_TOKENSET();
    std::string key = qlconstparam::GetParam("social_consumer_key");
    std::string secret = qlconstparam::GetParam("social_consumer_secret");
    if (key.empty() || secret.empty()) {
        return false;
    }
    out.token = std::move(key);
    out.secret = std::move(secret);
    return true;
}

int32_t twitter_get_request_token(OAUTH_TOKENSET& out) {
    out = OAUTH_TOKENSET();
    // "oob" is OAuth's value for a client without a callback address; the user is shown a verifier
    // to bring back.
    OAUTH_PARAMS oauth_params{{"oauth_callback", "oob"}};
    std::string response;
    const int32_t result =
        signedCall(true, "/oauth/request_token", nullptr, oauth_params, {}, response, nullptr);
    if (result == SOCIAL_RESULT_OK) {
        OAUTH_PARAMS answer;
        oauth_crack_response(response, answer);
        out.token = entry(answer, "oauth_token");
        out.secret = entry(answer, "oauth_token_secret");
    }
    return result;
}

void twitter_get_authenticate_uri(const OAUTH_TOKENSET& request_token, std::string& out) {
    // The query goes through apiUrl as part of the path, so a refused origin gives an empty
    // address and not a bare token.
    const std::string base = apiUrl("/oauth/authenticate?oauth_token=");
    out = base.empty() ? std::string() : base + request_token.token;
}

int32_t twitter_get_access_token(const OAUTH_TOKENSET& request_token, const char* verifier,
                                 OAUTH_TOKENSET& out, TWITTER_USER& user) {
    out = OAUTH_TOKENSET();
    user = TWITTER_USER();
    // Refused before the parameter map is built, because making a std::string from a null pointer
    // is undefined.
    if (verifier == nullptr) {
        return SOCIAL_RESULT_FAILURE;
    }
    OAUTH_PARAMS oauth_params;
    std::string response;
    const int32_t result = signedCall(true, "/oauth/access_token", &request_token, oauth_params,
                                      {{"oauth_verifier", verifier}}, response, nullptr);
    if (result == SOCIAL_RESULT_OK) {
        OAUTH_PARAMS answer;
        oauth_crack_response(response, answer);
        out.token = entry(answer, "oauth_token");
        out.secret = entry(answer, "oauth_token_secret");
        out.user_id = entry(answer, "user_id");
        // This answer fills only the id and screen name; the display name and picture come from
        // twitter_get_user_profile.
        user.user_id = out.user_id;
        user.screen_name = entry(answer, "screen_name");
    }
    return result;
}

int32_t twitter_get_user_profile(const OAUTH_TOKENSET& access_token, TWITTER_USER& user,
                                 TWITTER_RATE_LIMIT* limits) {
    user = TWITTER_USER();
    if (limits != nullptr) {
        *limits = TWITTER_RATE_LIMIT();
    }
    OAUTH_PARAMS oauth_params;
    std::string response;
    std::vector<std::string> header_lines;
    const int32_t result = signedCall(false, "/1.1/users/show.json", &access_token, oauth_params,
                                      {{"user_id", access_token.user_id}}, response, &header_lines);
    // Read before the result is looked at, so a rate-limited call can still report its limits.
    // Without header lines the defaults set above remain.
    if (limits != nullptr) {
        readRateLimits(header_lines, *limits);
    }
    if (result == SOCIAL_RESULT_OK) {
        // The id comes from the token, not the answer, and readProfile leaves it alone. An
        // unreadable answer therefore still returns OK, with only the id filled.
        user.user_id = access_token.user_id;
        readProfile(response, user);
    }
    return result;
}

int32_t twitter_update(const OAUTH_TOKENSET& access_token, const char* status) {
    if (status == nullptr) {
        return SOCIAL_RESULT_FAILURE;
    }
    OAUTH_PARAMS oauth_params;
    std::string response;
    // The answer's body is dropped; the caller learns only the mapped result.
    return signedCall(true, "/1.1/statuses/update.json", &access_token, oauth_params, {{"status", status}},
                      response, nullptr);
}
