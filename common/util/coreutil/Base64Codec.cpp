#include "Base64Codec.h"

#include <botan/base64.h>

#include <exception>

namespace VELTRANO {

std::string Base64Codec::encode(const std::string& bytes) {
    return Botan::base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

namespace {

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string Base64Codec::decode(const std::string& text) {
    // Botan refuses "=" after a complete group; padding is dropped here instead, wherever it stands.
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (isBlank(c) || c == '=') {
            continue;
        }
        if (!isAlphabet(c)) {
            return std::string();
        }
        digits.push_back(c);
    }
    try {
        const Botan::secure_vector<uint8_t> bytes = Botan::base64_decode(digits, false);
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace VELTRANO
