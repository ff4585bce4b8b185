// Wire check against libsrtp2, an independent SRTP implementation: our RTP packets, with the ROC
// trailer removed, are what AES-CM-128 with null authentication produces, and the other way round.

#include "rtp_srtp.h"

#include <srtp2/srtp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Used in the packet header, the inbound policy and srtp_set_stream_roc(). All three must agree,
// because an inbound session is set up for this one SSRC.
constexpr uint32_t kSsrc = 0x0A0B0C0D;

// Send and receive material come from different formulas, so using the wrong direction's key shows
// up in the byte comparisons. For i = 15 the send key byte is 0xA0 ^ 195 = 0x63 and the receive
// one 0x3C ^ 75 = 0x77.
RTP_SRTP_INFO makeInfo() {
    RTP_SRTP_INFO info{};
    info.cipher = 1;
    info.auth = 0;
    info.rccm = 4;
    for (uint8_t i = 0; i < 16; ++i) {
        info.send_master_key[i] = static_cast<uint8_t>(0xA0 ^ (i * 13));
        info.recv_master_key[i] = static_cast<uint8_t>(0x3C ^ (i * 5));
    }
    for (uint8_t i = 0; i < 14; ++i) {
        info.send_master_salt[i] = static_cast<uint8_t>(0x71 + i * 3);
        info.recv_master_salt[i] = static_cast<uint8_t>(0x19 + i * 7);
    }
    return info;
}

// The returned size is the buffer's capacity, 16 bytes more than the packet, so callers pass the
// real length, 12 + payload_bytes, themselves. Sequence and SSRC are stored high byte first:
// sequence 500 becomes 01 F4.
std::vector<uint8_t> rtpPacket(uint16_t sequence, size_t payload_bytes) {
    std::vector<uint8_t> packet(12 + payload_bytes + 16, 0);  // room for any SRTP trailer
    packet[0] = 0x80;
    packet[1] = 0x80 | 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    packet[7] = 0x2A;
    packet[8] = static_cast<uint8_t>(kSsrc >> 24);
    packet[9] = static_cast<uint8_t>(kSsrc >> 16);
    packet[10] = static_cast<uint8_t>(kSsrc >> 8);
    packet[11] = static_cast<uint8_t>(kSsrc);
    for (size_t i = 0; i < payload_bytes; ++i) {
        packet[12 + i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    return packet;
}

class LibSrtpSession {
public:
    LibSrtpSession(const uint8_t* master_key, const uint8_t* master_salt, bool inbound) {
        std::memcpy(m_key, master_key, 16);
        // libsrtp takes the key as one 30-byte string, with the 14-byte salt directly after the
        // 16-byte master key.
        std::memcpy(m_key + 16, master_salt, 14);
        srtp_policy_t policy;
        // Clearing also nulls the policy's next pointer, which srtp_create() follows to find
        // further policies.
        std::memset(&policy, 0, sizeof(policy));
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
        if (inbound) {
            // A specific SSRC makes the stream exist as soon as the session does, which
            // srtp_set_stream_roc() needs. A wildcard stream would appear only with its first
            // packet, too late to set the ROC.
            policy.ssrc.type = ssrc_specific;
            policy.ssrc.value = kSsrc;
        } else {
            policy.ssrc.type = ssrc_any_outbound;
        }
        policy.key = m_key;
        policy.window_size = 128;
        // ASSERT_EQ cannot be used in a constructor, so the result is kept for the test to check
        // through status() before it uses get().
        m_status = srtp_create(&m_session, &policy);
    }
    ~LibSrtpSession() {
        if (m_session != nullptr) {
            srtp_dealloc(m_session);
        }
    }
    // A copy would free the same libsrtp session twice.
    LibSrtpSession(const LibSrtpSession&) = delete;
    LibSrtpSession& operator=(const LibSrtpSession&) = delete;

    srtp_err_status_t status() const { return m_status; }
    srtp_t get() const { return m_session; }

private:
    uint8_t m_key[30] = {};
    srtp_t m_session = nullptr;
    srtp_err_status_t m_status = srtp_err_status_fail;
};

class LibSrtpWire : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(srtp_init(), srtp_err_status_ok); }
    static void TearDownTestSuite() { srtp_shutdown(); }
};

}  // namespace

TEST_F(LibSrtpWire, LibSrtpDecryptsOurPacketsWithTheTrailerRoc) {
    const RTP_SRTP_INFO info = makeInfo();
    rtp_srtp::SRTP_OBJ* ours = nullptr;
    ASSERT_EQ(rtp_srtp::srtp_create(&ours, &info), 0u);

    struct Case {
        uint16_t sequence;
        uint32_t expected_roc;
    };
    // The last two cross a wrap, so the second one is sent with ROC 1.
    const Case cases[] = {{1, 0}, {2, 0}, {65535, 0}, {3, 1}};
    for (const Case& c : cases) {
        auto packet = rtpPacket(c.sequence, 160);
        const auto original = packet;
        const uint32_t length =
            rtp_srtp::srtp_encrypt(ours, packet.data(), 12 + 160, static_cast<uint32_t>(packet.size()));
        ASSERT_EQ(length, 12u + 160 + 4);
        const uint8_t* trailer = packet.data() + 172;
        const uint32_t roc = (uint32_t{trailer[0]} << 24) | (uint32_t{trailer[1]} << 16) |
                             (uint32_t{trailer[2]} << 8) | trailer[3];
        EXPECT_EQ(roc, c.expected_roc);

        // A fresh libsrtp receiver per packet, told the stream's ROC as signalled by the trailer.
        LibSrtpSession theirs(info.send_master_key, info.send_master_salt, true);
        ASSERT_EQ(theirs.status(), srtp_err_status_ok);
        ASSERT_EQ(srtp_set_stream_roc(theirs.get(), kSsrc, roc), srtp_err_status_ok);
        // The ROC trailer is not part of the packet libsrtp knows, so it is given 172 of the 176
        // bytes. The call writes the decrypted length back into this variable.
        int srtp_length = static_cast<int>(length - 4);
        ASSERT_EQ(srtp_unprotect(theirs.get(), packet.data(), &srtp_length), srtp_err_status_ok)
            << "sequence " << c.sequence;
        ASSERT_EQ(srtp_length, 172);
        // With null authentication a wrong key or ROC would still return ok from srtp_unprotect(),
        // so this comparison is what proves the decryption.
        EXPECT_EQ(std::memcmp(packet.data(), original.data(), 172), 0) << "sequence " << c.sequence;
    }
    rtp_srtp::srtp_delete(ours);
}

TEST_F(LibSrtpWire, WeDecryptLibSrtpPacketsWithAnAppendedRoc) {
    const RTP_SRTP_INFO info = makeInfo();
    rtp_srtp::SRTP_OBJ* ours = nullptr;
    ASSERT_EQ(rtp_srtp::srtp_create(&ours, &info), 0u);
    // libsrtp plays the far end here, so it sends with the key and salt our context receives with.
    LibSrtpSession theirs(info.recv_master_key, info.recv_master_salt, false);
    ASSERT_EQ(theirs.status(), srtp_err_status_ok);

    for (uint16_t sequence = 500; sequence < 505; ++sequence) {
        auto packet = rtpPacket(sequence, 100);
        const auto original = packet;
        int length = 112;
        ASSERT_EQ(srtp_protect(theirs.get(), packet.data(), &length), srtp_err_status_ok);
        ASSERT_EQ(length, 112) << "null authentication adds no tag";
        // The sending session starts at ROC 0 and runs from 500 to 504 without a wrap, so the same
        // four zero bytes are right for every packet.
        std::memset(packet.data() + 112, 0, 4);  // ROC 0
        EXPECT_EQ(rtp_srtp::srtp_decrypt(ours, packet.data(), 116), 112u);
        EXPECT_EQ(std::memcmp(packet.data(), original.data(), 112), 0);
    }
    rtp_srtp::srtp_delete(ours);
}
