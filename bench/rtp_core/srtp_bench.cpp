// SRTP per packet (1024-byte payload): our protect and unprotect, and libsrtp2's AES-CM-128 with null
// authentication protecting the same packet; BM_ProtectRatio times both in one loop and reports
// ours / libsrtp2.

#include "rtp_srtp.h"

#include <srtp2/srtp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPayloadBytes = 1024;
// 12 bytes is the RTP header without contributing sources or an extension, so a packet has 1036
// bytes.
constexpr uint32_t kPacketBytes = 12 + kPayloadBytes;
constexpr uint32_t kSsrc = 0x01234567;

// Equal keys in both directions let one result create a matching sender and receiver.
// LibSrtpSender takes its key from here too, so both implementations encrypt with the same key
// material. The byte patterns wrap at 256: i = 15 gives 258, stored as 2.
RTP_SRTP_INFO benchInfo() {
    RTP_SRTP_INFO info{};
    info.cipher = 1;
    info.rccm = 4;
    for (uint8_t i = 0; i < 16; ++i) {
        info.send_master_key[i] = info.recv_master_key[i] = static_cast<uint8_t>(i * 17 + 3);
    }
    for (uint8_t i = 0; i < 14; ++i) {
        info.send_master_salt[i] = info.recv_master_salt[i] = static_cast<uint8_t>(i * 29 + 1);
    }
    return info;
}

// Writes the fields in network byte order and leaves bytes 4 to 7, the timestamp, as they are;
// they stay 0 from the template.
void writeHeader(uint8_t* packet, uint16_t sequence) {
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    packet[8] = static_cast<uint8_t>(kSsrc >> 24);
    packet[9] = static_cast<uint8_t>(kSsrc >> 16);
    packet[10] = static_cast<uint8_t>(kSsrc >> 8);
    packet[11] = static_cast<uint8_t>(kSsrc);
}

std::vector<uint8_t> templatePacket() {
    // The 16 bytes after the packet are room for what encryption appends, and OurSender::protect
    // announces them as capacity.
    std::vector<uint8_t> packet(kPacketBytes + 16, 0);
    writeHeader(packet.data(), 0);
    for (uint32_t i = 12; i < kPacketBytes; ++i) {
        packet[i] = static_cast<uint8_t>(i);
    }
    return packet;
}

// Has the same protect(packet, sequence) shape as LibSrtpSender, which is what lets BM_Protect
// take either as its parameter. It owns its context, so copying is disabled: two copies would
// delete it twice.
class OurSender {
public:
    OurSender() {
        const RTP_SRTP_INFO info = benchInfo();
        rtp_srtp::srtp_create(&m_context, &info);
    }
    ~OurSender() { rtp_srtp::srtp_delete(m_context); }
    OurSender(const OurSender&) = delete;
    OurSender& operator=(const OurSender&) = delete;

    // Encrypts in place and returns the new length. The buffer must hold kPacketBytes + 16 bytes.
    uint32_t protect(uint8_t* packet, uint16_t sequence) {
        writeHeader(packet, sequence);
        return rtp_srtp::srtp_encrypt(m_context, packet, kPacketBytes, kPacketBytes + 16);
    }
    rtp_srtp::SRTP_OBJ* context() const { return m_context; }

private:
    rtp_srtp::SRTP_OBJ* m_context = nullptr;
};

// Starts and shuts down libsrtp for the whole process, so the lifetimes of two instances must not
// overlap: the first destructor would shut the library down under the other.
class LibSrtpSender {
public:
    LibSrtpSender() {
        srtp_init();
        const RTP_SRTP_INFO info = benchInfo();
        // libsrtp expects the master key and the salt in one block: 16 bytes of key, then 14 of
        // salt, 30 in all.
        std::memcpy(m_key, info.send_master_key, 16);
        std::memcpy(m_key + 16, info.send_master_salt, 14);
        srtp_policy_t policy;
        // Zeroing also clears the link to a next policy, which ends the list that srtp_create
        // walks.
        std::memset(&policy, 0, sizeof(policy));
        // Without authentication no tag is computed or appended, so the time is that of the AES
        // counter mode and the packet handling.
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtp);
        srtp_crypto_policy_set_aes_cm_128_null_auth(&policy.rtcp);
        // The policy applies to whatever SSRC is sent, so the session needs no entry for the one
        // in the header.
        policy.ssrc.type = ssrc_any_outbound;
        policy.key = m_key;
        policy.window_size = 128;
        policy.allow_repeat_tx = 1;
        srtp_create(&m_session, &policy);
    }
    ~LibSrtpSender() {
        srtp_dealloc(m_session);
        srtp_shutdown();
    }
    LibSrtpSender(const LibSrtpSender&) = delete;
    LibSrtpSender& operator=(const LibSrtpSender&) = delete;

    int protect(uint8_t* packet, uint16_t sequence) {
        writeHeader(packet, sequence);
        // srtp_protect reads the packet length from this variable and writes the resulting length
        // back to it.
        int length = static_cast<int>(kPacketBytes);
        srtp_protect(m_session, packet, &length);
        return length;
    }

private:
    uint8_t m_key[30] = {};
    srtp_t m_session = nullptr;
};

template <typename Sender>
void BM_Protect(benchmark::State& state) {
    Sender sender;
    const auto source = templatePacket();
    std::vector<uint8_t> packet = source;
    // Goes up by one per packet and wraps to 0 after 65535, which each sender handles as the next
    // rollover of the sequence.
    uint16_t sequence = 0;
    for (auto _ : state) {
        // Protection overwrites the packet, so each pass starts from the plain template. The copy
        // is inside the measured time, equally for both senders.
        std::memcpy(packet.data(), source.data(), kPacketBytes);
        benchmark::DoNotOptimize(sender.protect(packet.data(), sequence++));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK_TEMPLATE(BM_Protect, OurSender)->Name("BM_OurProtect");
BENCHMARK_TEMPLATE(BM_Protect, LibSrtpSender)->Name("BM_LibSrtpProtect");

// The index changes every packet so the replay window accepts each one; the payload then decrypts to
// other bytes, which costs the same.
void BM_OurUnprotect(benchmark::State& state) {
    OurSender sender;
    rtp_srtp::SRTP_OBJ* receiver = nullptr;
    const RTP_SRTP_INFO info = benchInfo();
    rtp_srtp::srtp_create(&receiver, &info);
    auto source = templatePacket();
    // The template is encrypted once, which also adds the 4-byte trailer; the copy in the loop
    // therefore takes kPacketBytes + 4 bytes.
    sender.protect(source.data(), 0);
    std::vector<uint8_t> packet = source;
    uint32_t index = 0;
    for (auto _ : state) {
        std::memcpy(packet.data(), source.data(), kPacketBytes + 4);
        writeHeader(packet.data(), static_cast<uint16_t>(index));
        // The packet index is split as SRTP does it: the low 16 bits are the sequence number, the
        // rest the rollover count. Index 65537 gives sequence 1 and count 1.
        const uint32_t roc = index >> 16;
        // The rollover count goes big-endian into the trailer, so that it agrees with the sequence
        // number just written to the header.
        packet[kPacketBytes] = static_cast<uint8_t>(roc >> 24);
        packet[kPacketBytes + 1] = static_cast<uint8_t>(roc >> 16);
        packet[kPacketBytes + 2] = static_cast<uint8_t>(roc >> 8);
        packet[kPacketBytes + 3] = static_cast<uint8_t>(roc);
        ++index;
        benchmark::DoNotOptimize(rtp_srtp::srtp_decrypt(receiver, packet.data(), kPacketBytes + 4));
        benchmark::ClobberMemory();
    }
    rtp_srtp::srtp_delete(receiver);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
}
BENCHMARK(BM_OurUnprotect);

// Both protections in one loop, in alternating batches, so that the ratio comes from one run.
void BM_ProtectRatio(benchmark::State& state) {
    // The clock is read twice per 256 packets, so its own cost hardly shows in the time per
    // packet.
    constexpr int kBatch = 256;
    OurSender ours;
    LibSrtpSender theirs;
    const auto source = templatePacket();
    std::vector<uint8_t> packet = source;
    // Each side counts its own sequence, so both see consecutive packets whatever the other has
    // done.
    uint16_t our_sequence = 0;
    uint16_t their_sequence = 0;
    std::chrono::nanoseconds our_time{0};
    std::chrono::nanoseconds their_time{0};
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(packet.data(), source.data(), kPacketBytes);
            benchmark::DoNotOptimize(ours.protect(packet.data(), our_sequence++));
        }
        our_time += Clock::now() - start;
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(packet.data(), source.data(), kPacketBytes);
            benchmark::DoNotOptimize(theirs.protect(packet.data(), their_sequence++));
        }
        their_time += Clock::now() - start;
    }
    // An iteration protects kBatch packets on each side, so this is the packet count of each side,
    // not of both together.
    const double packets = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ours_ns_per_packet"] = static_cast<double>(our_time.count()) / packets;
    state.counters["libsrtp_ns_per_packet"] = static_cast<double>(their_time.count()) / packets;
    // Below 1 means that ours is faster: 400 ns against 500 ns gives 0.8. A zero time for libsrtp
    // reports 0 in place of a division by zero.
    state.counters["ours_over_libsrtp"] = their_time.count() > 0 ? static_cast<double>(our_time.count()) /
                                                                       static_cast<double>(their_time.count())
                                                                 : 0.0;
}
BENCHMARK(BM_ProtectRatio);

}  // namespace

BENCHMARK_MAIN();
