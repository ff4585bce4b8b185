#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO::DTLS {

/** Handshake time limits of the two roles. */
inline constexpr uint32_t kClientHandshakeLimitMs = 10000;
inline constexpr uint32_t kServerHandshakeLimitMs = 15000;

struct VTDtlsRole {
    bool isClient = false;
    uint32_t timeoutMs = 0;
};

/**
 * The DTLS role towards one member: client when the own client id sorts before the member's (byte-wise
 * over unsigned bytes, a proper prefix first), server otherwise. Both members compute the same, so
 * exactly one is the client. Equal ids give no role. Any thread.
 */
inline std::optional<VTDtlsRole> chooseDtlsRole(const std::string& localId, const std::string& remoteId) {
    const int order = localId.compare(remoteId);  // char_traits<char> compares as unsigned char
    if (order == 0) {
        return std::nullopt;
    }
    if (order < 0) {
        return VTDtlsRole{true, kClientHandshakeLimitMs};
    }
    return VTDtlsRole{false, kServerHandshakeLimitMs};
}

}  // namespace VELTRANO::DTLS
