// Per-packet cost of the audio session's two paths for ten members, in packets per second:
// receive = SRTP decrypt, linear decode and both receive-buffer writes (offset tracking included);
// send = capture callback: linear encode, SRTP encrypt and the loopback send to each member.
#include "rtp_loopback_support.h"

#include <rtp_aud.h>
#include <rtp_aud_buf.h>
#include <rtp_aud_dev.h>
#include <rtp_aud_internal.h>

#include <netc.h>
#include <rtp.h>
#include <rtp_srtp.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kMembers = 10;
constexpr uint32_t kFrames = 240;  // 5 ms at 48 kHz, stereo 16-bit
// 240 frames of two 16-bit samples are 960 bytes.
constexpr uint32_t kPayloadBytes = kFrames * 4;
constexpr uint32_t kPacketBytes = RTP_HEADER_BYTES + kPayloadBytes;
constexpr uint32_t kBatch = 256;  // packets per member prepared while the clock is paused

// Produces samples in host byte order, as a capture device delivers them; encryptBatch swaps them
// for the wire. The sine advances with each sample, so left and right hold neighbouring points of
// one tone.
std::vector<uint8_t> tonePayload() {
    std::vector<uint8_t> pcm(kPayloadBytes);
    for (uint32_t f = 0; f < kFrames * 2; ++f) {
        const auto v = static_cast<int16_t>(8000.0 * std::sin(0.13 * f));
        std::memcpy(pcm.data() + f * 2, &v, 2);
    }
    return pcm;
}

// Both directions get the same key and salt, so two contexts created from one result can act as
// sender and receiver of the same stream. The seed separates the members: seed 9 starts the key at
// 9 and the salt at 27.
RTP_SRTP_INFO keys(uint8_t seed) {
    RTP_SRTP_INFO info{1, 0, 4, {}, {}, {}, {}};
    for (uint8_t i = 0; i < 16; ++i) {
        info.send_master_key[i] = info.recv_master_key[i] = static_cast<uint8_t>(seed + i);
    }
    for (uint8_t i = 0; i < 14; ++i) {
        info.send_master_salt[i] = info.recv_master_salt[i] = static_cast<uint8_t>(seed * 3 + i);
    }
    return info;
}

struct ReceiveMember {
    rtp_aud_obj obj{};
    rtp_srtp::SRTP_OBJ* sender = nullptr;
    rtp_srtp::SRTP_OBJ* receiver = nullptr;
    // Each slot is 4 bytes longer than the plain packet, for the trailer that encryption appends.
    // encryptBatch and the receive loop must use the same stride.
    std::vector<uint8_t> packets = std::vector<uint8_t>(size_t{kBatch} * (kPacketBytes + 4));
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
};

// Fills all slots of a member with encrypted packets. The sequence and timestamp continue from the
// previous batch, so the receiver sees one unbroken stream; starting over would present sequence
// numbers it has already accepted. The 16-bit sequence wraps after 256 batches.
void encryptBatch(ReceiveMember& m, const std::vector<uint8_t>& payload) {
    for (uint32_t i = 0; i < kBatch; ++i) {
        uint8_t* p = m.packets.data() + size_t{i} * (kPacketBytes + 4);
        p[0] = 0x80;
        p[1] = 96;
        p[2] = static_cast<uint8_t>(m.sequence >> 8);
        p[3] = static_cast<uint8_t>(m.sequence);
        for (int b = 0; b < 4; ++b) {
            p[4 + b] = static_cast<uint8_t>(m.timestamp >> (24 - 8 * b));
            p[8 + b] = static_cast<uint8_t>(0x5EED0000u >> (24 - 8 * b));
        }
        // The linear codec's wire order: big-endian samples.
        for (uint32_t s = 0; s < kPayloadBytes; s += 2) {
            // Swaps the two bytes of each sample, which gives big-endian order on a little-endian
            // host: 0x1234, stored as 34 12, is sent as 12 34.
            p[12 + s] = payload[s + 1];
            p[13 + s] = payload[s];
        }
        // Encryption works in place, and the last argument is the capacity of the slot, trailer
        // included.
        rtp_srtp::srtp_encrypt(m.sender, p, kPacketBytes, kPacketBytes + 4);
        ++m.sequence;
        m.timestamp += kFrames;
    }
}

// Empties a receive buffer between batches, because no device renders in this benchmark. Reading
// stops when the buffer reports that it is buffering again, or after 64 reads. One read takes 2048
// frames, so a batch of 256 * 240 = 61440 frames would need 30.
void drain(ReceiveMember& m) {
    static int16_t sink[2048 * 2];
    const auto buffer = static_cast<uint32_t>(m.obj.recv_buf);
    uint32_t mode = 0;
    for (int i = 0; i < 64 && rtp_aud_buf_getstate(buffer, &mode) == 0 && mode != RTP_AUD_BUF_MODE_BUFFERING;
         ++i) {
        rtp_aud_buf_get_L16(buffer, sink, sizeof(sink));
    }
}

void BM_ReceivePathPerPacket(benchmark::State& state) {
    rtp_aud_buf_init();
    const std::vector<uint8_t> payload = tonePayload();
    std::vector<std::unique_ptr<ReceiveMember>> members;
    for (uint32_t k = 0; k < kMembers; ++k) {
        auto m = std::make_unique<ReceiveMember>();
        m->obj.prm.recv_fmt = RTP_AUD_FMT{48000, 2, 16};
        m->obj.prm.send_fmt = m->obj.prm.recv_fmt;
        m->obj.prm.codec = default_codec_funcs;
        m->obj.prm.codec_ctx = &m->obj;
        m->obj.prm.device = 0xFFu;  // no device: rendering never starts
        m->obj.render_id = -1;
        rtp_md_create_lock(&m->obj.buffer_lock);
        RTP_AUD_BUF_PRM prm{400, 48000, 2, 16, 1, 1};
        m->obj.recv_buf = static_cast<int32_t>(rtp_aud_buf_create(&prm));
        rtp_aud_buf_setdelay(static_cast<uint32_t>(m->obj.recv_buf), 400);
        rtp_aud_buf_setinterval(static_cast<uint32_t>(m->obj.recv_buf), 5);
        // 240 frames at 48 kHz last 5 ms; a change of kFrames has to be carried over to this
        // value.
        rtp_aud_reset_offset(m->obj);
        m->obj.first_packet = 1;
        const RTP_SRTP_INFO info = keys(static_cast<uint8_t>(k));
        // Sender and receiver are separate contexts with equal keys, so each keeps its own packet
        // index.
        rtp_srtp::srtp_create(&m->sender, &info);
        rtp_srtp::srtp_create(&m->receiver, &info);
        encryptBatch(*m, payload);
        members.push_back(std::move(m));
    }
    uint32_t used = 0;
    for (auto _ : state) {
        // After 2560 packets all slots are used. Decryption has overwritten them and their
        // sequence numbers are spent, so new ones are encrypted with the clock stopped.
        if (used == kBatch * kMembers) {
            state.PauseTiming();
            for (auto& m : members) {
                drain(*m);
                encryptBatch(*m, payload);
            }
            used = 0;
            state.ResumeTiming();
        }
        // Members take turns, as packets from a room would arrive: used = 23 selects member 3 and
        // its packet 2. Each packet thus touches another member's state than the one before.
        ReceiveMember& m = *members[used % kMembers];
        uint8_t* p = m.packets.data() + size_t{used / kMembers} * (kPacketBytes + 4);
        ++used;
        const uint32_t length = rtp_srtp::srtp_decrypt(m.receiver, p, kPacketBytes + 4);
        RTP_RECV_DATA data{0, 0, p, length, 0, 0, 1, 0, 0, nullptr};
        // SRTP leaves the RTP header unencrypted, so the sequence and timestamp can be read from
        // the packet bytes directly.
        data.sequence = static_cast<uint16_t>(p[2] << 8 | p[3]);
        data.timestamp = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
        // The time passed in stays 4800 ticks ahead of the timestamp, 100 ms at 48 kHz, so the
        // offset tracking sees a constant transit time.
        rtp_aud_handle_packet(m.obj, data, data.timestamp + 4800, RTP_AUD_READER_THREAD);
        benchmark::DoNotOptimize(length);
    }
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The buffers are deleted one by one before rtp_aud_buf_end closes the module they belong to.
    for (auto& m : members) {
        rtp_aud_buf_delete(static_cast<uint32_t>(m->obj.recv_buf));
        rtp_md_delete_lock(m->obj.buffer_lock);
        rtp_srtp::srtp_delete(m->sender);
        rtp_srtp::srtp_delete(m->receiver);
    }
    rtp_aud_buf_end();
}
BENCHMARK(BM_ReceivePathPerPacket);

using rtp_loopback::freePort;

void BM_SendPathPerPacket(benchmark::State& state) {
    // The modules build on one another, so they start in this order and end in reverse at the
    // bottom.
    netc_initModule();
    rtp_InitModule();
    rtp_aud_InitModule();
    rtp_aud_dev_BindInstance(0, 1, nullptr);
    // The members: one sink socket pair that nobody reads (the kernel drops what does not fit).
    const int sink = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000003u);
    bind(sink, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    // No port was set before bind, so the kernel picked one; getsockname reads it back for the
    // members' addresses.
    socklen_t size = sizeof(local);
    getsockname(sink, reinterpret_cast<sockaddr*>(&local), &size);
    const uint16_t sink_port = ntohs(local.sin_port);

    std::vector<std::unique_ptr<rtp_aud_obj>> sessions;
    const RTP_SRTP_INFO info = keys(7);
    for (uint32_t k = 0; k < kMembers; ++k) {
        auto obj = std::make_unique<rtp_aud_obj>();
        RTP_AUD_SES_PRM prm{};
        prm.device = k;
        prm.send_fmt = prm.recv_fmt = RTP_AUD_FMT{48000, 2, 16};
        prm.local_addr = rtp_loopback::loopbackAddr(2);
        prm.rtp_port = freePort(2);
        prm.rtcp_port = freePort(2);
        prm.payload_type = 96;
        prm.srtp = &info;
        if (rtp_aud_CreateSession(obj.get(), &prm) != 0) {
            // Leaves fewer than kMembers sessions; the check in the timed loop then keeps it from
            // indexing a session that was not created.
            state.SkipWithError("session creation failed");
            break;
        }
        const RTP_MEMBER_PRM member = rtp_loopback::loopbackMember(3, sink_port, sink_port);
        rtp_aud_SetRemote(obj.get(), &member, 0);
        rtp_aud_SendStart(obj.get(), 0, 0, 0);
        // Only the pointer moves into the vector. The object keeps the address that was given to
        // rtp_aud_CreateSession, even when the vector grows.
        sessions.push_back(std::move(obj));
    }
    std::vector<uint8_t> pcm = tonePayload();
    uint32_t next = 0;
    for (auto _ : state) {
        if (sessions.size() != kMembers) {
            break;
        }
        rtp_aud_obj* obj = sessions[next].get();
        next = (next + 1) % kMembers;
        benchmark::DoNotOptimize(rtp_aud_cb_capture(static_cast<int>(next), obj, pcm.data(), kPayloadBytes));
    }
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Runs while the vector still owns the session objects, which are freed only when the function
    // returns.
    rtp_aud_EndModule();
    rtp_EndModule();
    netc_endModule();
    close(sink);
}
// Wall-clock time also counts what the CPU time of this thread would miss, such as waiting in the
// socket send.
BENCHMARK(BM_SendPathPerPacket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
