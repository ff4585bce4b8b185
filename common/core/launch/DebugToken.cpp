#include "DebugToken.h"

#include <Base64Codec.h>
#include <DeploymentParams.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>

namespace VELTRANO {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kIvBytes = 16;
constexpr std::size_t kDateDigits = 8;

std::optional<std::string> fromHex(const std::string& text, std::size_t bytes) {
    if (text.size() != bytes * 2) {
        return std::nullopt;
    }
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

std::optional<std::string> decryptCtr(const std::string& key, const std::string& iv,
                                      const std::string& data) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    if (!context) {
        return std::nullopt;
    }
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv_bytes = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, key_bytes, iv_bytes) != 1) {
        return std::nullopt;
    }
    std::string plain(data.size() + kIvBytes, '\0');
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (EVP_DecryptUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

}  // namespace

bool DebugToken::unlocks(const std::string& token, int64_t today) {
    if (token.empty()) {
        return false;
    }
    const std::string sealed = Base64Codec::decode(token);
    if (sealed.empty() || sealed.size() > kMaxTokenBytes) {
        return false;
    }
    // Fail closed: a deployment without its own key, salt, vector or byte has no debug mode.
    std::string key = qlconstparam::GetParam(kKeyParam);
    const std::string salt = qlconstparam::GetParam(kSaltParam);
    const std::optional<std::string> iv = fromHex(qlconstparam::GetParam(kIvParam), kIvBytes);
    const std::optional<std::string> mac_byte = fromHex(qlconstparam::GetParam(kMacByteParam), 1);
    if (key.empty() || key.size() > kKeyBytes || salt.empty() || !iv || !mac_byte) {
        return false;
    }
    key.resize(kKeyBytes, '\0');
    const std::optional<std::string> plain = decryptCtr(key, *iv, sealed);
    if (!plain || plain->size() < kDateDigits) {
        return false;
    }
    int64_t day = 0;
    for (std::size_t i = 0; i < kDateDigits; ++i) {
        const char c = (*plain)[i];
        if (c < '0' || c > '9') {
            return false;
        }
        day = day * 10 + (c - '0');
    }
    const std::string code = Base64Codec::decode(plain->substr(kDateDigits));
    if (code.empty()) {
        return false;
    }
    const std::string mac_key = key + *mac_byte;
    const std::string message = salt + plain->substr(0, kDateDigits);
    std::array<unsigned char, EVP_MAX_MD_SIZE> expected{};
    unsigned int expected_size = 0;
    if (HMAC(EVP_sha256(), mac_key.data(), static_cast<int>(mac_key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), expected.data(),
             &expected_size) == nullptr) {
        return false;
    }
    if (code.size() != expected_size || CRYPTO_memcmp(code.data(), expected.data(), expected_size) != 0) {
        return false;
    }
    return day >= today;
}

int64_t DebugToken::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        // No date, no debug mode: no token is valid that late.
        return std::numeric_limits<int64_t>::max();
    }
    return 20000000 + static_cast<int64_t>(local.tm_year % 100) * 10000 +
           static_cast<int64_t>(local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace VELTRANO
