#include "social_client.h"
#include "social_client_internal.h"

#include <htc_base64.h>
#include <qlt_http.h>
#include <uriutil.h>
#include <web_encoding.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kTimeoutMs = 5000;
constexpr char kNonceAlphabet[] = "0123456789_abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kNonceAlphabetSize = sizeof(kNonceAlphabet) - 1;
constexpr std::size_t kNonceLength = 32;

// Encodes `value`, or reports that it cannot be (too long for the encoder): an empty text is a value,
// so the failure needs its own answer.
bool encode(const std::string& value, std::string& out) {
    const std::size_t before = out.size();
    put_encoded_string(out, value.c_str());
    // put_encoded_string stops at a NUL and refuses over-long texts; either would sign something other
    // than what is sent.
    return value.empty() || (out.size() > before && value.find('\0') == std::string::npos);
}

}  // namespace

void append_percent_encoded_str(std::string& out, const std::string& value) {
    put_encoded_string(out, value.c_str());
}

void put_encoded_key_value(std::string& out, const OAUTH_PARAMS::value_type& entry, char quote) {
    out += entry.first;
    out += '=';
    if (quote != '\0') {
        out += quote;
    }
    append_percent_encoded_str(out, entry.second);
    if (quote != '\0') {
        out += quote;
    }
}

std::string oauth_make_nonce() {
    // Rejection keeps every character equally likely: bytes from 222 (6 x 37) up are drawn again.
    constexpr unsigned kLimit = 256 - 256 % kNonceAlphabetSize;
    std::string nonce;
    unsigned char pool[64];
    while (nonce.size() < kNonceLength) {
        const ssize_t got = getrandom(pool, sizeof(pool), 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return std::string();
        }
        for (ssize_t i = 0; i < got && nonce.size() < kNonceLength; ++i) {
            if (pool[i] < kLimit) {
                nonce += kNonceAlphabet[pool[i] % kNonceAlphabetSize];
            }
        }
    }
    return nonce;
}

bool oauth_sign(bool is_post, const std::string& url, const OAUTH_TOKENSET& consumer,
                const OAUTH_TOKENSET* token, OAUTH_PARAMS& oauth_params, const OAUTH_PARAMS& request_params,
                int64_t timestamp_s, const std::string& nonce, OAUTH_SIGNED_REQUEST& out) {
    out = OAUTH_SIGNED_REQUEST();
    oauth_params["oauth_version"] = "1.0";
    oauth_params["oauth_signature_method"] = "HMAC-SHA1";
    oauth_params["oauth_consumer_key"] = consumer.token;
    oauth_params["oauth_timestamp"] = std::to_string(timestamp_s);
    oauth_params["oauth_nonce"] = nonce;
    if (token != nullptr) {
        oauth_params["oauth_token"] = token->token;
    }
    oauth_params.erase("oauth_signature");

    std::string key;
    bool ok = encode(consumer.secret, key);
    key += '&';
    if (token != nullptr) {
        ok = encode(token->secret, key) && ok;
    }

    // RFC 5849, section 3.4.1.3.2: encoded names and values, sorted by name and then by value (not by
    // the joined "name=value" text, where "a-b" would sort before "a"), identical pairs once.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const OAUTH_PARAMS* params : {static_cast<const OAUTH_PARAMS*>(&oauth_params), &request_params}) {
        for (const auto& [name, value] : *params) {
            std::pair<std::string, std::string> pair;
            ok = encode(name, pair.first) && !name.empty() && ok;
            ok = encode(value, pair.second) && ok;
            pairs.push_back(std::move(pair));
        }
    }
    if (!ok) {
        return false;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::string parameter_text;
    for (const auto& [name, value] : pairs) {
        if (!parameter_text.empty()) {
            parameter_text += '&';
        }
        parameter_text += name + "=" + value;
    }

    std::string base_text = is_post ? "POST&" : "GET&";
    append_percent_encoded_str(base_text, url);
    base_text += '&';
    append_percent_encoded_str(base_text, parameter_text);

    uint8_t digest[20];
    if (!hmac_sha1(key, base_text, digest)) {
        return false;
    }
    char signature[32];
    const int32_t signature_length = htc_base64_encode(signature, sizeof(signature), digest, sizeof(digest));
    if (signature_length <= 0) {
        return false;
    }
    oauth_params["oauth_signature"].assign(signature, static_cast<std::size_t>(signature_length));

    std::string authorization = "Authorization: OAuth ";
    bool first = true;
    for (const auto& entry : oauth_params) {
        if (!first) {
            authorization += ", ";
        }
        first = false;
        put_encoded_key_value(authorization, entry, '"');
    }

    std::string query;
    for (const auto& entry : request_params) {
        if (!query.empty()) {
            query += '&';
        }
        put_encoded_key_value(query, entry, '\0');
    }

    out.authorization = std::move(authorization);
    out.parameter_text = std::move(parameter_text);
    out.base_text = std::move(base_text);
    if (is_post) {
        out.url = url;
        out.has_form_body = !request_params.empty();
        out.body = std::move(query);
    } else {
        out.url = query.empty() ? url : url + "?" + query;
    }
    return true;
}

int32_t oauth_request(bool is_post, const std::string& url, const OAUTH_TOKENSET& consumer,
                      const OAUTH_TOKENSET* token, OAUTH_PARAMS& oauth_params,
                      const OAUTH_PARAMS& request_params, std::string& response,
                      std::vector<std::string>* response_headers) {
    response.clear();
    const std::string nonce = oauth_make_nonce();
    if (nonce.empty()) {
        return -1;
    }
    const int64_t now_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    OAUTH_SIGNED_REQUEST request;
    if (!oauth_sign(is_post, url, consumer, token, oauth_params, request_params, now_s, nonce, request)) {
        return -1;
    }
    std::vector<std::string> headers{request.authorization};
    if (!is_post) {
        return qlt_http_get(request.url, headers, response, response_headers, kTimeoutMs);
    }
    if (request.has_form_body) {
        headers.emplace_back("Content-Type: application/x-www-form-urlencoded");
    }
    return qlt_http_post(request.url, headers, request.body, response, response_headers, kTimeoutMs);
}

void oauth_crack_response(const std::string& answer, OAUTH_PARAMS& out) {
    std::size_t position = 0;
    while (position < answer.size()) {
        const std::size_t end = std::min(answer.find('&', position), answer.size());
        const std::size_t equals = answer.find('=', position);
        if (equals >= end) {
            return;
        }
        std::string& value = out[answer.substr(position, equals - position)];
        value.clear();
        const std::size_t length = end - equals - 1;
        if (length > 0 && length < URIUTIL_ERROR) {
            std::vector<char> decoded(length);
            const uint32_t written =
                uriutil_percent_decode(answer.data() + equals + 1, static_cast<uint32_t>(length),
                                       decoded.data(), static_cast<uint32_t>(length));
            if (written != URIUTIL_ERROR) {
                value.assign(decoded.data(), written);
            }
        }
        position = end + 1;
    }
}
