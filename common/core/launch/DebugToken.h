#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The developer debug mode's token: Base64 of AES-256-CTR ciphertext whose plaintext is the last day of
 * validity (8 digits, YYYYMMDD) followed by the Base64 of HMAC-SHA-256 over the salt and those digits.
 * The cipher key, the salt, the counter's initial block and the MAC key's final byte are deployment
 * parameters ("debug_mode_key", "debug_mode_salt", "debug_mode_iv" as 32 hexadecimal digits,
 * "debug_mode_mac_byte" as 2); a missing or malformed one turns the mode off. Stateless; any thread.
 */
class DebugToken final {
public:
    DebugToken() = delete;

    static constexpr const char* kKeyParam = "debug_mode_key";
    static constexpr const char* kSaltParam = "debug_mode_salt";
    static constexpr const char* kIvParam = "debug_mode_iv";
    static constexpr const char* kMacByteParam = "debug_mode_mac_byte";
    /** Longest decoded token. */
    static constexpr std::size_t kMaxTokenBytes = 128;

    /**
     * Whether `token` unlocks the debug mode on the day `today` (YYYYMMDD as a number): it decodes,
     * decrypts, carries a code that matches (compared in constant time) and a day not before `today`.
     */
    static bool unlocks(const std::string& token, int64_t today);

    /** Today's local date as YYYYMMDD. */
    static int64_t today();
};

}  // namespace VELTRANO
