#include "portcheck.h"

#include <DeploymentParams.h>
#include <htc_base64.h>
#include <netc_endpoint_compare.h>

#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/stream_cipher.h>
#include <botan/system_rng.h>

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kNonceTextBytes = 12;
constexpr size_t kMacBytes = 32;
constexpr size_t kMacTextBytes = 44;
constexpr size_t kAnswerKeyBytes = 32;

uint64_t nowMilliseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

std::string requestKey(int32_t variant) {
    return qlconstparam::GetParam(variant == PORTCHECK_VARIANT_ADDRESS ? "request_secret__for_GIP"
                                                                       : "request_secret");
}

// The answer key: 64 hex digits; anything else counts as missing.
bool answerKey(uint8_t key[kAnswerKeyBytes]) {
    const std::string text = qlconstparam::GetParam("response_secret");
    if (text.size() != 2 * kAnswerKeyBytes) {
        return false;
    }
    try {
        const std::vector<uint8_t> bytes = Botan::hex_decode(text, false);
        if (bytes.size() != kAnswerKeyBytes) {
            return false;
        }
        std::memcpy(key, bytes.data(), kAnswerKeyBytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads `"address" , "port"`: each field runs to the next double quote, which becomes a zero byte.
// Anything after the closing quote of the port is ignored. False for any other shape.
bool scanAnswer(char* text, size_t length, char** address, char** port) {
    int state = 0;
    for (size_t i = 0; i < length && state != 5; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == 0 || c >= 0x80) {
            return false;
        }
        switch (state) {
            case 0:
            case 3:
                if (isSpace(c)) {
                    break;
                }
                if (c != '"') {
                    return false;
                }
                (state == 0 ? *address : *port) = text + i + 1;
                ++state;
                break;
            case 1:
            case 4:
                if (c == '"') {
                    text[i] = '\0';
                    ++state;
                }
                break;
            case 2:
                if (isSpace(c)) {
                    break;
                }
                if (c != ',') {
                    return false;
                }
                state = 3;
                break;
            default:
                break;
        }
    }
    return state == 5;
}

// Decimal 1..65535, digits only: a port of 0, a sign or an overflow is no port at all.
bool parsePort(const char* text, uint16_t* port) {
    uint32_t value = 0;
    size_t digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        if (text[digits] < '0' || text[digits] > '9' || digits >= 5) {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
    }
    if (digits == 0 || value == 0 || value > 65535) {
        return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

void portchecker_init(void) {
    std::srand(static_cast<unsigned>(nowMilliseconds() & 0xFFFFFFFFu));
}

int32_t portchecker_time_slot(uint64_t unix_time_ms) {
    return static_cast<int32_t>(unix_time_ms / 1000u / PORTCHECK_SLOT_SECONDS);
}

uint32_t portchecker_send_request(portchecker_ctx* ctx, uint32_t sock, const netc_endpoint* server,
                                  int32_t variant) {
    const std::string key = requestKey(variant);
    if (ctx == nullptr || server == nullptr || key.empty()) {
        return PORTCHECK_FAILED;
    }
    try {
        Botan::system_rng().randomize(ctx->nonce, sizeof ctx->nonce);
        ctx->time_slot = portchecker_time_slot(nowMilliseconds());

        char request[PORTCHECK_REQUEST_BYTES];
        request[0] = '"';
        if (htc_base64_encode(request + 1, kNonceTextBytes, ctx->nonce, sizeof ctx->nonce) !=
            static_cast<int32_t>(kNonceTextBytes)) {
            return PORTCHECK_FAILED;
        }
        const std::string signed_text =
            std::string(request + 1, kNonceTextBytes) + std::to_string(ctx->time_slot);
        auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
        mac->set_key(reinterpret_cast<const uint8_t*>(key.data()), key.size());
        mac->update(signed_text);
        const Botan::secure_vector<uint8_t> tag = mac->final();
        std::memcpy(request + 1 + kNonceTextBytes, "\",\"", 3);
        if (htc_base64_encode(request + 4 + kNonceTextBytes, kMacTextBytes, tag.data(), kMacBytes) !=
            static_cast<int32_t>(kMacTextBytes)) {
            return PORTCHECK_FAILED;
        }
        request[PORTCHECK_REQUEST_BYTES - 1] = '"';

        const uint32_t sent = netc_sendUdp(sock, request, sizeof request, server, 0);
        if (sent != sizeof request) {
            return sent;
        }
        ctx->server = *server;
        ctx->state = PORTCHECK_STATE_SENT;
        return 0;
    } catch (...) {
        return PORTCHECK_FAILED;
    }
}

uint32_t portchecker_check_response(portchecker_ctx* ctx, const uint8_t* data, uint32_t length,
                                    const netc_endpoint* from, netc_endpoint* result, int32_t variant) {
    if (ctx == nullptr || data == nullptr || from == nullptr || length > PORTCHECK_ANSWER_BYTES ||
        ctx->state != PORTCHECK_STATE_SENT || !netc_sameEndpoint(from, &ctx->server)) {
        return PORTCHECK_FAILED;
    }
    uint8_t key[kAnswerKeyBytes];
    if (!answerKey(key)) {
        return PORTCHECK_FAILED;
    }
    try {
        uint8_t counter[16] = {};
        std::memcpy(counter, ctx->nonce, PORTCHECK_NONCE_BYTES);
        const auto slot = static_cast<uint32_t>(ctx->time_slot);
        counter[8] = static_cast<uint8_t>(slot >> 24);
        counter[9] = static_cast<uint8_t>(slot >> 16);
        counter[10] = static_cast<uint8_t>(slot >> 8);
        counter[11] = static_cast<uint8_t>(slot);

        std::memset(ctx->answer, 0, sizeof ctx->answer);
        std::memcpy(ctx->answer, data, length);
        auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
        cipher->set_key(key, sizeof key);
        cipher->set_iv(counter, sizeof counter);
        cipher->cipher1(reinterpret_cast<uint8_t*>(ctx->answer), length);
        std::memset(key, 0, sizeof key);

        char* address = nullptr;
        char* port_text = nullptr;
        uint16_t port = 0;
        if (!scanAnswer(ctx->answer, length, &address, &port_text) || !parsePort(port_text, &port)) {
            return PORTCHECK_FAILED;
        }
        if (result != nullptr) {
            netc_endpoint filled{};
            filled.port = port;
            if (variant == PORTCHECK_VARIANT_ADDRESS) {
                netc_addr parsed{};
                if (netc_pton(NETC_AF_INET4, address, &parsed) == NETC_OK ||
                    netc_pton(NETC_AF_INET6, address, &parsed) == NETC_OK) {
                    filled.addr = parsed;
                }
            }
            *result = filled;
        }
        return 0;
    } catch (...) {
        std::memset(key, 0, sizeof key);
        return PORTCHECK_FAILED;
    }
}
