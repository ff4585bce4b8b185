// SRTP and SRTCP unprotect with a fixed key. The first byte picks the path: datagrams as they arrive
// (nearly all refused by the tag or the header checks), or the rest protected by the peer's context
// first so that the unprotect reaches its decryption, replay window and length handling; a packet
// protected and unprotected must come back unchanged.
#include "fuzz_split.h"
#include "rtp_srtp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace rtp_srtp;

namespace {

struct Keys {
    RTP_SRTP_INFO sender{};
    RTP_SRTP_INFO receiver{};
    Keys() {
        for (RTP_SRTP_INFO* info : {&sender, &receiver}) {
            info->cipher = RTP_SRTP_CIPHER_AES_CM_128;
            info->auth = RTP_SRTP_AUTH_NONE;
            info->rccm = RTP_SRTP_RCCM;
        }
        for (uint8_t i = 0; i < 16; ++i) {
            sender.send_master_key[i] = receiver.recv_master_key[i] = static_cast<uint8_t>(0x10 + i);
            sender.recv_master_key[i] = receiver.send_master_key[i] = static_cast<uint8_t>(0x80 + i);
        }
        for (uint8_t i = 0; i < 14; ++i) {
            sender.send_master_salt[i] = receiver.recv_master_salt[i] = static_cast<uint8_t>(0x40 + i);
            sender.recv_master_salt[i] = receiver.send_master_salt[i] = static_cast<uint8_t>(0xC0 + i);
        }
    }
};

const Keys& keys() {
    static const Keys k;
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) {
        return 0;
    }
    const uint8_t mode = data[0] & 3;
    const bool rtcp = (data[0] & 1) != 0;
    const bool protect_first = (mode & 2) != 0;
    SRTP_OBJ* sender = nullptr;
    SRTP_OBJ* receiver = nullptr;
    if (srtp_create(&sender, &keys().sender) != 0 || srtp_create(&receiver, &keys().receiver) != 0) {
        std::abort();
    }
    // Several packets per input, so that one context sees a sequence (replay window, rollover).
    for (std::vector<uint8_t>& plain : veltrano_fuzz::splitParts(data + 1, size - 1, 64)) {
        std::vector<uint8_t> packet(plain);
        uint32_t length = static_cast<uint32_t>(packet.size());
        if (protect_first) {
            packet.resize(packet.size() + RTP_SRTP_RTCP_OVERHEAD);
            length = rtcp ? srtcp_encrypt(sender, packet.data(), length, static_cast<uint32_t>(packet.size()))
                          : srtp_encrypt(sender, packet.data(), length, static_cast<uint32_t>(packet.size()));
            if (length == 0) {
                continue;
            }
            packet.resize(length);
        }
        const uint32_t plain_length = rtcp ? srtcp_decrypt(receiver, packet.data(), length)
                                           : srtp_decrypt(receiver, packet.data(), length);
        if (plain_length > length) {
            std::abort();
        }
        if (protect_first && plain_length != 0 &&
            (plain_length != plain.size() || std::memcmp(packet.data(), plain.data(), plain_length) != 0)) {
            std::abort();
        }
    }
    srtp_delete(sender);
    srtp_delete(receiver);
    return 0;
}
