#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <string>

namespace VELTRANO::DTLS {

/** SRTP master key and salt sizes that the member's SRTP contexts take. */
inline constexpr size_t kSrtpMasterKeyBytes = 16;
inline constexpr size_t kSrtpMasterSaltBytes = 14;

/** The result of one DTLS-SRTP key agreement. Keys live in secure memory (zeroed when released). */
struct VTDtlsSrtpNotificationParam {
    Botan::secure_vector<uint8_t> localMasterKey;    // what this member sends, 16 bytes on success
    Botan::secure_vector<uint8_t> localMasterSalt;   // 14 bytes on success
    Botan::secure_vector<uint8_t> remoteMasterKey;   // what the peer sends, 16 bytes on success
    Botan::secure_vector<uint8_t> remoteMasterSalt;  // 14 bytes on success
    std::string remoteId;
    std::string signalingId;

    /** Zeroes and frees the four key fields at once. */
    void wipeKeys() {
        Botan::zap(localMasterKey);
        Botan::zap(localMasterSalt);
        Botan::zap(remoteMasterKey);
        Botan::zap(remoteMasterSalt);
    }
};

}  // namespace VELTRANO::DTLS
