/*
 * Checks the SRTP contexts from single functions up to whole packets. Key derivation and counter
 * mode are compared with RFC 3711 vectors and Botan's general CTR cipher, and the replay window is
 * fed bare indexes. The packet tests share a fixture whose sender protects a buffer in place and
 * appends a trailer, which the receiver, holding mirrored keys, checks and strips. Both contexts
 * keep state between calls, the ROC on one side and the indexes already seen on the other, so the
 * order of calls within a test decides the expected values. Packet calls return the new length, or
 * 0 on refusal.
 */
#include "rtp_srtp.h"
#include "srtp_obj_internal.h"

#include <botan/block_cipher.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/stream_cipher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace rtp_srtp;

namespace {

std::vector<uint8_t> hex(const std::string& text) {
    return Botan::hex_decode(text);
}

// Two ends of one SRTP association: a's send keys are b's receive keys and the other way round.
struct SrtpPair {
    RTP_SRTP_INFO a{};
    RTP_SRTP_INFO b{};

    SrtpPair() {
        for (RTP_SRTP_INFO* info : {&a, &b}) {
            info->cipher = 1;
            info->auth = 0;
            info->rccm = 4;
        }
        for (uint8_t i = 0; i < 16; ++i) {
            // Assigning both ends in one statement keeps them matched. The four byte ranges (0x10
            // and 0x80 for keys, 0x40 and 0xC0 for salts) do not overlap, so a swapped direction
            // or a salt used as a key cannot go unnoticed in a round trip.
            a.send_master_key[i] = b.recv_master_key[i] = static_cast<uint8_t>(0x10 + i);
            a.recv_master_key[i] = b.send_master_key[i] = static_cast<uint8_t>(0x80 + i);
        }
        for (uint8_t i = 0; i < 14; ++i) {
            a.send_master_salt[i] = b.recv_master_salt[i] = static_cast<uint8_t>(0x40 + i);
            a.recv_master_salt[i] = b.send_master_salt[i] = static_cast<uint8_t>(0xC0 + i);
        }
    }
};

// Each test gets new contexts, so the ROC and replay state start afresh, but within a test every
// call builds on the ones before it.
class SrtpContexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(srtp_create(&m_sender, &m_pair.a), 0u);
        ASSERT_EQ(srtp_create(&m_receiver, &m_pair.b), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(srtp_delete(m_sender), 0u);
        EXPECT_EQ(srtp_delete(m_receiver), 0u);
    }

    // The vector holds the packet plus exactly the trailer room, so its size is the capacity for
    // encryption and, once protected, the length for decryption. The same arguments give the same
    // bytes, which lets a test rebuild the plaintext instead of saving it.
    static std::vector<uint8_t> rtpPacket(uint16_t sequence, size_t payload_bytes,
                                          uint32_t ssrc = 0x11223344) {
        std::vector<uint8_t> packet(12 + payload_bytes + RTP_SRTP_RTP_OVERHEAD, 0);
        packet[0] = 0x80;
        packet[1] = 96;
        packet[2] = static_cast<uint8_t>(sequence >> 8);
        packet[3] = static_cast<uint8_t>(sequence);
        packet[8] = static_cast<uint8_t>(ssrc >> 24);
        packet[9] = static_cast<uint8_t>(ssrc >> 16);
        packet[10] = static_cast<uint8_t>(ssrc >> 8);
        packet[11] = static_cast<uint8_t>(ssrc);
        for (size_t i = 0; i < payload_bytes; ++i) {
            packet[12 + i] = static_cast<uint8_t>(i * 7 + 1);
        }
        return packet;
    }

    // Protects a packet made by rtpPacket() and returns the ROC from its trailer.
    uint32_t protect(std::vector<uint8_t>& packet) {
        // The plain length is worked out from the size, so the vector must still have the trailer
        // room at its end. With a 40-byte payload, 56 - 4 gives 52.
        const auto plain = static_cast<uint32_t>(packet.size() - RTP_SRTP_RTP_OVERHEAD);
        // EXPECT_EQ rather than ASSERT_EQ, because the fatal form cannot be used in a function
        // that returns a value.
        EXPECT_EQ(srtp_encrypt(m_sender, packet.data(), plain, static_cast<uint32_t>(packet.size())),
                  plain + RTP_SRTP_RTP_OVERHEAD);
        const uint8_t* roc = packet.data() + plain;
        return (uint32_t{roc[0]} << 24) | (uint32_t{roc[1]} << 16) | (uint32_t{roc[2]} << 8) | roc[3];
    }

    // A complete 8-byte receiver report without report blocks: its length field 1 means two 32-bit
    // words. The room behind it is zeros, which callers use for the trailer or as further report
    // body.
    static std::vector<uint8_t> rtcpReceiverReport(size_t room) {
        std::vector<uint8_t> packet(8 + room, 0);
        const uint8_t header[8] = {0x80, 201, 0x00, 0x01, 0xCA, 0xFE, 0xBA, 0xBE};
        std::memcpy(packet.data(), header, sizeof(header));
        return packet;
    }

    SrtpPair m_pair;
    SRTP_OBJ* m_sender = nullptr;
    SRTP_OBJ* m_receiver = nullptr;
};

}  // namespace

// RFC 3711 Appendix B.3: labels 0 (cipher key) and 2 (cipher salt).
TEST(SrtpKeyDerivation, MatchesRfc3711AppendixB3) {
    const auto master_key = hex("E1D1A04BBDFB00F95C07463AF37BB78B");
    const auto master_salt = hex("0EC675AD498AFEEBB6960B3AABE6");
    auto master = Botan::BlockCipher::create_or_throw("AES-128");
    master->set_key(master_key);

    std::array<uint8_t, 16> cipher_key{};
    // The master cipher must already have its key set. The fourth and fifth arguments give the
    // output and its length, so the 14-byte salt below also covers output that is shorter than one
    // AES block.
    SRTP_OBJ::key_derivation(*master, master_salt.data(), 0, cipher_key.data(), cipher_key.size());
    EXPECT_EQ(Botan::hex_encode(cipher_key.data(), cipher_key.size()), "C61E7A93744F39EE10734AFE3FF7A087");

    std::array<uint8_t, 14> cipher_salt{};
    SRTP_OBJ::key_derivation(*master, master_salt.data(), 2, cipher_salt.data(), cipher_salt.size());
    EXPECT_EQ(Botan::hex_encode(cipher_salt.data(), cipher_salt.size()), "30CBBC08863D8C85D49DB34A9AE1");
}

// A salt of zeros and the largest index put ones in every byte above the block counter: once the counter
// wraps, the carry runs through the index into the upper half of the 128-bit count. A general CTR
// implementation gives the reference keystream.
TEST(SrtpCounterMode, CarriesThroughTheWholeCounterAsAGeneralCounterDoes) {
    const auto key = hex("2B7E151628AED2A6ABF7158809CF4F3C");
    auto cipher = Botan::BlockCipher::create_or_throw("AES-128");
    cipher->set_key(key);
    const std::vector<uint8_t> salt(14, 0);
    const uint8_t ssrc[4] = {0, 0, 0, 0};
    const uint64_t index = 0xFFFFFFFFFFFFULL;
    // 0x10002 blocks run from counter 0 through 0xFFFF and two blocks past the wrap. The 5 extra
    // bytes make the last block a partial one.
    const size_t length = 0x10002 * 16 + 5;  // past the wrap, ending inside a block
    std::vector<uint8_t> stream(length, 0);
    SRTP_OBJ::applyCounterMode(*cipher, salt.data(), ssrc, index, stream.data(), stream.size());

    auto reference = Botan::StreamCipher::create_or_throw("CTR-BE(AES-128)");
    reference->set_key(key);
    std::array<uint8_t, 16> iv{};
    // Bytes 8 to 13 hold the index and bytes 14 and 15 the block counter, which starts at 0. After
    // 0x10000 blocks the carry clears all the FF bytes and sets byte 7 to 1.
    std::fill(iv.begin() + 8, iv.begin() + 14, 0xFF);
    reference->set_iv(iv.data(), iv.size());
    std::vector<uint8_t> expected(length, 0);
    // Encrypting zeros leaves the bare keystream, since XOR with zero changes nothing.
    reference->cipher1(expected.data(), expected.size());
    EXPECT_TRUE(stream == expected);
    // Offset of the first block after the carry, 1048576 bytes in. It is compared again as hex, so
    // a failure there shows the two blocks and not just a false result.
    const size_t wrap = 0x10000 * 16;
    EXPECT_EQ(Botan::hex_encode(stream.data() + wrap, 16), Botan::hex_encode(expected.data() + wrap, 16));
}

// Payloads of every length around the block and batch boundaries, of bytes that are not zero, each
// XORed with the keystream a general CTR implementation gives for the same IV (salt, SSRC and index
// all taking part).
TEST(SrtpCounterMode, XorsTheKeystreamIntoPayloadsOfEveryLength) {
    const auto key = hex("2B7E151628AED2A6ABF7158809CF4F3C");
    auto cipher = Botan::BlockCipher::create_or_throw("AES-128");
    cipher->set_key(key);
    const auto salt = hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    const uint8_t ssrc[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const uint64_t index = 0x0123456789ABULL;
    std::array<uint8_t, 16> iv{};
    // The salt fills 14 of the 16 bytes. The last two stay zero as the starting block counter.
    std::copy(salt.begin(), salt.end(), iv.begin());
    // The SSRC goes into bytes 4 to 7, so byte 4 becomes 0xF4 ^ 0xDE = 0x2A.
    for (size_t i = 0; i < 4; ++i) {
        iv[4 + i] ^= ssrc[i];
    }
    for (size_t i = 0; i < 6; ++i) {
        // The 48-bit index goes into bytes 8 to 13, high byte first: i = 0 shifts by 40 and gives
        // 0x01, i = 5 shifts by 0 and gives 0xAB.
        iv[8 + i] ^= static_cast<uint8_t>(index >> (8 * (5 - i)));
    }
    auto reference = Botan::StreamCipher::create_or_throw("CTR-BE(AES-128)");
    reference->set_key(key);
    // Length 0 checks that an empty payload, whose data() may be null, is accepted and changes
    // nothing.
    for (const size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 255, 256, 257, 511, 512, 513, 1500}) {
        std::vector<uint8_t> payload(length);
        for (size_t i = 0; i < length; ++i) {
            payload[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        std::vector<uint8_t> expected = payload;
        // Setting the IV again restarts the reference keystream. Without it each length would
        // carry on where the previous one stopped.
        reference->set_iv(iv.data(), iv.size());
        reference->cipher1(expected.data(), expected.size());
        SRTP_OBJ::applyCounterMode(*cipher, salt.data(), ssrc, index, payload.data(), payload.size());
        EXPECT_TRUE(payload == expected) << length << " bytes";
    }
}

// RFC 3711 Appendix B.2: the keystream for SSRC 0 and index 0, at the start and across the block wrap.
TEST(SrtpCounterMode, MatchesRfc3711AppendixB2) {
    auto cipher = Botan::BlockCipher::create_or_throw("AES-128");
    cipher->set_key(hex("2B7E151628AED2A6ABF7158809CF4F3C"));
    const auto salt = hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD");
    const uint8_t ssrc[4] = {0, 0, 0, 0};
    // Just long enough to hold block 0xFF01, the last one in the table. With SSRC and index 0 the
    // IV is the salt followed by two zero bytes.
    std::vector<uint8_t> stream(0xFF02 * 16, 0);
    SRTP_OBJ::applyCounterMode(*cipher, salt.data(), ssrc, 0, stream.data(), stream.size());

    // Block 0xFEFF is followed by 0xFF00, so this pair checks the carry from the low counter byte
    // into the high one.
    const std::pair<size_t, const char*> blocks[] = {
        {0x0000, "E03EAD0935C95E80E166B16DD92B4EB4"}, {0x0001, "D23513162B02D0F72A43A2FE4A5F97AB"},
        {0x0002, "41E95B3BB0A2E8DD477901E4FCA894C0"}, {0xFEFF, "EC8CDF7398607CB0F2D21675EA9EA1E4"},
        {0xFF00, "362B7C3C6773516318A077D7FC5073AE"}, {0xFF01, "6A2CC3787889374FBEB4C81B17BA6C44"},
    };
    for (const auto& [block, expected] : blocks) {
        EXPECT_EQ(Botan::hex_encode(stream.data() + block * 16, 16), expected) << "block " << block;
    }
}

TEST(SrtpCreate, AcceptsOnlyTheOneSelectorTriple) {
    struct Case {
        uint8_t cipher, auth, rccm;
        bool ok;
    };
    // The first row is the accepted triple. The next six change one field each, so every field is
    // shown to matter by itself, and the last row changes all three.
    const Case cases[] = {{1, 0, 4, true},  {0, 0, 4, false}, {2, 0, 4, false}, {1, 1, 4, false},
                          {1, 0, 0, false}, {1, 0, 3, false}, {1, 0, 5, false}, {0xFF, 0xFF, 0xFF, false}};
    for (const Case& c : cases) {
        RTP_SRTP_INFO info{};  // all-zero keys are acceptable
        info.cipher = c.cipher;
        info.auth = c.auth;
        info.rccm = c.rccm;
        SRTP_OBJ* context = nullptr;
        const uint32_t result = srtp_create(&context, &info);
        EXPECT_EQ(result, c.ok ? 0u : 0xFFFFFFFFu)
            << int(c.cipher) << "," << int(c.auth) << "," << int(c.rccm);
        // A refused creation must leave the caller's pointer null, so there is nothing to delete.
        EXPECT_EQ(context != nullptr, c.ok);
        if (context != nullptr) {
            EXPECT_EQ(srtp_delete(context), 0u);
        }
    }
    SRTP_OBJ* context = nullptr;
    EXPECT_EQ(srtp_create(&context, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(srtp_delete(nullptr), 0xFFFFFFFFu);
    // The lengths and capacities below are ones the calls accept with a real context, 22 being 8
    // bytes of RTCP plus the 14-byte trailer. That leaves the null context as the reason for the
    // 0.
    uint8_t packet[32] = {0x80};
    EXPECT_EQ(srtp_encrypt(nullptr, packet, 20, 32), 0u);
    EXPECT_EQ(srtp_decrypt(nullptr, packet, 20), 0u);
    EXPECT_EQ(srtcp_encrypt(nullptr, packet, 8, 32), 0u);
    EXPECT_EQ(srtcp_decrypt(nullptr, packet, 22), 0u);
}

TEST_F(SrtpContexts, RtpGetsRocTrailerNoTagAndRoundTrips) {
    auto packet = rtpPacket(1000, 40);
    const auto original = packet;
    EXPECT_EQ(protect(packet), 0u);
    EXPECT_EQ(std::memcmp(packet.data(), original.data(), 12), 0) << "header stays in clear";
    EXPECT_NE(std::memcmp(packet.data() + 12, original.data() + 12, 40), 0) << "payload encrypted";
    // All 56 bytes go in, and 52 come back: the 12-byte header and the 40-byte payload without the
    // ROC trailer.
    EXPECT_EQ(srtp_decrypt(m_receiver, packet.data(), static_cast<uint32_t>(packet.size())), 52u);
    EXPECT_EQ(std::memcmp(packet.data(), original.data(), 52), 0);
}

TEST_F(SrtpContexts, ShortPacketsAndCapacity) {
    auto packet = rtpPacket(7, 0);  // 12-byte header and the 4-byte trailer room
    EXPECT_EQ(srtp_encrypt(m_sender, packet.data(), 12, 15), 0u) << "capacity below length + 4";
    // The ROC of 0 also shows that the refused call above left no trace. Had it recorded sequence
    // 7, sending 7 again would count as a repeat and step the ROC to 1.
    EXPECT_EQ(protect(packet), 0u);
    EXPECT_EQ(srtp_decrypt(m_receiver, packet.data(), 15), 0u);
    // An empty payload is valid: 16 bytes are just the header and trailer. The 15-byte attempt
    // before it must not have marked the index as seen, or this call would be dropped as a repeat.
    EXPECT_EQ(srtp_decrypt(m_receiver, packet.data(), 16), 12u);

    auto bad_version = rtpPacket(8, 4);
    // 0x40 is version 1 in the top two bits, where RTP requires 2. The capacity is exactly length
    // + 4 here and in the next two cases, so it is not the cause of the refusal.
    bad_version[0] = 0x40;
    EXPECT_EQ(srtp_encrypt(m_sender, bad_version.data(), 16, 20), 0u);
    auto extension = rtpPacket(8, 4);
    // Sets the extension bit, which turns the payload bytes 01 08 0F 16 into an extension header.
    // Its length field, 0x0F16, claims 3862 words, far beyond the end of the packet.
    extension[0] = 0x90;
    EXPECT_EQ(srtp_encrypt(m_sender, extension.data(), 16, 20), 0u);
    auto padded_odd = rtpPacket(8, 5);
    // Sets the padding bit on a 17-byte packet, which is not a multiple of four. Its last byte,
    // read as the padding count, is 29, although there are only 5 payload bytes.
    padded_odd[0] = 0xA0;
    EXPECT_EQ(srtp_encrypt(m_sender, padded_odd.data(), 17, 21), 0u);
}

// The packet index is ROC * 65536 + sequence, and a repeated index would reuse keystream. The
// sender therefore steps the ROC whenever the sequence fails to rise: 65521 then 14 gives indexes
// 65521 and 65550, and sending 50 twice moves the ROC from 3 to 4.
TEST_F(SrtpContexts, RocStepsOnEveryWrapSoNoIndexRepeats) {
    struct Step {
        uint16_t sequence;
        uint32_t roc;
    };
    // 65521 -> 14 steps as the peers expect; 65535 -> 15 and any other fall of the sequence step too.
    const Step steps[] = {{65521, 0}, {14, 1}, {15, 1}, {65535, 1}, {15, 2}, {100, 2}, {50, 3}, {50, 4}};
    // All rows go through the one m_sender, so each expected ROC depends on the rows above it.
    for (const Step& step : steps) {
        auto packet = rtpPacket(step.sequence, 8);
        EXPECT_EQ(protect(packet), step.roc) << "sequence " << step.sequence;
        // A fresh receiver each time: these jumps are far larger than a stream ever makes.
        SRTP_OBJ* receiver = nullptr;
        ASSERT_EQ(srtp_create(&receiver, &m_pair.b), 0u);
        const auto original = rtpPacket(step.sequence, 8);
        EXPECT_EQ(srtp_decrypt(receiver, packet.data(), static_cast<uint32_t>(packet.size())), 20u);
        EXPECT_EQ(std::memcmp(packet.data(), original.data(), 20), 0)
            << "the receiver follows the trailer, sequence " << step.sequence;
        srtp_delete(receiver);
    }
}

TEST_F(SrtpContexts, ReplayWindowDropsRepeatsAndStalePackets) {
    std::vector<std::vector<uint8_t>> sent;
    // Entry i of sent carries sequence 1000 + i, and the 300 packets stay within ROC 0.
    for (uint16_t sequence = 1000; sequence < 1300; ++sequence) {
        sent.push_back(rtpPacket(sequence, 8));
        protect(sent.back());
    }
    auto decrypt = [&](size_t i) {
        // Decryption works in place, so each call gets a copy. The stored packet stays encrypted
        // and can be offered again as a repeat.
        auto copy = sent[i];
        return srtp_decrypt(m_receiver, copy.data(), static_cast<uint32_t>(copy.size()));
    };
    EXPECT_EQ(decrypt(10), 20u);
    EXPECT_EQ(decrypt(10), 0u) << "repeat";
    EXPECT_EQ(decrypt(12), 20u);
    EXPECT_EQ(decrypt(11), 20u) << "reordered inside the window";
    EXPECT_EQ(decrypt(11), 0u);
    EXPECT_EQ(decrypt(299), 20u);
    // The window is 128 indexes wide: with 299 as the highest it covers 172 to 299, so 171 in the
    // next check is already too old.
    EXPECT_EQ(decrypt(299 - 127), 20u) << "oldest index the window still covers";
    EXPECT_EQ(decrypt(299 - 128), 0u) << "behind the window";
    // Entry 13 was never received, so it is refused for its age and not as a repeat.
    EXPECT_EQ(decrypt(13), 0u);

    // A new SSRC is a new source: its indexes start afresh.
    auto other = rtpPacket(5, 8, 0x55667788);
    protect(other);
    EXPECT_EQ(srtp_decrypt(m_receiver, other.data(), static_cast<uint32_t>(other.size())), 20u);
}

TEST_F(SrtpContexts, SrtcpRoundTripAndCapacity) {
    auto packet = rtcpReceiverReport(RTP_SRTP_RTCP_OVERHEAD);
    const auto original = packet;
    // One byte short of the 14 that SRTCP adds: a 4-byte word with the E flag and index, then a
    // 10-byte tag.
    EXPECT_EQ(srtcp_encrypt(m_sender, packet.data(), 8, 8 + 13), 0u);
    EXPECT_EQ(packet, original) << "a refused packet is untouched";
    EXPECT_EQ(srtcp_encrypt(m_sender, packet.data(), 8, 8 + 14), 22u);
    // The report is only the 8-byte header, which stays in clear, so the word with the E flag
    // follows at byte 8.
    EXPECT_EQ(packet[8] & 0x80, 0x80) << "E flag";
    EXPECT_EQ(srtcp_decrypt(m_receiver, packet.data(), 22), 8u);
    EXPECT_EQ(std::memcmp(packet.data(), original.data(), 8), 0);
}

TEST_F(SrtpContexts, SrtcpRefusesBadTagUnencryptedAndReplayed) {
    // Layout once protected: 0 to 7 clear header, 8 to 11 encrypted body, 12 to 15 E flag and
    // index, 16 to 25 tag. The offsets used below follow from this.
    auto packet = rtcpReceiverReport(4 + RTP_SRTP_RTCP_OVERHEAD);
    ASSERT_EQ(srtcp_encrypt(m_sender, packet.data(), 12, static_cast<uint32_t>(packet.size())), 26u);

    auto tampered = packet;
    // Flips one bit in the last byte of the tag, so the check must compare all ten bytes.
    tampered[25] ^= 0x01;
    const auto tampered_copy = tampered;
    EXPECT_EQ(srtcp_decrypt(m_receiver, tampered.data(), 26), 0u);
    EXPECT_EQ(tampered, tampered_copy) << "a failed check leaves the packet unchanged";

    // E = 0 with a tag that is correct for the changed word.
    auto clear_flag = packet;
    clear_flag[12] &= 0x7F;
    auto master = Botan::BlockCipher::create_or_throw("AES-128");
    master->set_key(m_pair.a.send_master_key, 16);
    uint8_t auth_key[16];
    // The authentication key is derived here with label 4 from the sender's master key and salt.
    // It has to match the contexts' own derivation, otherwise the packet would be refused for its
    // tag and the E flag would go untested.
    SRTP_OBJ::key_derivation(*master, m_pair.a.send_master_salt, 4, auth_key, sizeof(auth_key));
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-1)");
    mac->set_key(auth_key, sizeof(auth_key));
    // The tag covers the report and the E flag and index word, 16 bytes, but not itself.
    mac->update(clear_flag.data(), 16);
    const auto tag = mac->final();
    // HMAC-SHA-1 gives 20 bytes, of which the first 10 are sent.
    std::memcpy(clear_flag.data() + 16, tag.data(), 10);
    EXPECT_EQ(srtcp_decrypt(m_receiver, clear_flag.data(), 26), 0u);

    auto first = packet;
    // This packet has the same SRTCP index as the two refused ones, so its acceptance shows that a
    // failed check does not use up the index.
    EXPECT_EQ(srtcp_decrypt(m_receiver, first.data(), 26), 12u);
    auto again = packet;
    EXPECT_EQ(srtcp_decrypt(m_receiver, again.data(), 26), 0u) << "replayed SRTCP index";

    EXPECT_EQ(srtcp_decrypt(m_receiver, packet.data(), 21), 0u) << "shorter than header and trailer";
}

TEST(SrtpReplayWindow, StrayJumpsNeedConfirmation) {
    struct Step {
        uint64_t index;
        bool admitted;
        const char* why;
    };
    // One window takes all the rows in order. A far jump, forward or back, is refused but
    // remembered, and only the index right after it moves the window: 90000 is refused and 90001
    // admitted. A lone stray therefore costs nothing, and 7 still follows 6 although 90002 came
    // between them.
    const Step steps[] = {
        {1000, true, "first"},
        {1001, true, "next"},
        {1001, false, "repeat"},
        {0xABABABAB0000ULL, false, "stray far-ahead index (a clear-text packet's bytes taken as ROC)"},
        {1002, true, "the stream goes on: the stray packet moved nothing"},
        {1002 + 3000, true, "a gap of kMaxJump is taken at once"},
        {1002 + 3000 - 128, false, "just behind the window"},
        {90000, false, "far jump, unconfirmed"},
        {90001, true, "confirmed by the next index"},
        {4002, false, "the old position is behind now"},
        {5, false, "far behind: a restart of the sender?"},
        {6, true, "confirmed: the window restarts there"},
        {90002, false, "the old stream would need confirming again"},
        {7, true, "the restarted stream goes on"},
    };
    rtp_srtp::SrtpReplayWindow window;
    for (const Step& step : steps) {
        EXPECT_EQ(window.admit(step.index), step.admitted) << step.index << ": " << step.why;
    }
}
