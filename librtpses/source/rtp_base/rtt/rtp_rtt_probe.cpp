/*
 * Measures round-trip time by exchanging ticks in both directions of a session. Parsing a received
 * packet stores the peer's tick and its local arrival time in the probe, and the next packet built
 * sends that pair back once. When the peer returns one of our own ticks, parsing subtracts the
 * time the peer held it from the time elapsed here. Apart from the atomic first delay word, the
 * probe's fields are plain memory, so building, parsing and resetting one probe must not overlap.
 */
#include "rtp_rtt.h"

#include <atomic>
#include <cstring>

// "RTT " APP packet data (after the APP header and SSRC), all words big-endian:
//
//   0                   1                   2                   3
//   0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//  +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//  |                        name "RTT "                            |  word 0
//  |                 sender's tick when made (ms)                  |  word 1
//  |         echoed peer tick          (only with an echo)         |  word 2
//  |   sender's tick when that probe arrived (only with an echo)   |  word 3
//  |   delays 0, 1, 2, 3, 5, 4, 6 (only mode 3 with an echo)       |  words 4-10
//  +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//
// The APP header's subtype is the mode (1 or 3).

namespace {

constexpr uint8_t kName[4] = {'R', 'T', 'T', ' '};
constexpr uint32_t kPlainWords = 2;
constexpr uint32_t kEchoWords = 4;
constexpr uint32_t kDelayWords = 11;
// Wire order of the delay words: positions 4 and 5 are swapped.
constexpr uint32_t kDelayOrder[7] = {0, 1, 2, 3, 5, 4, 6};

std::atomic<RTP_RTT_TICK_FUNC> g_tick_func{nullptr};

void store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t load32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Two words, a probe without an echo, fit either mode. With an echo the length must match the mode
// exactly: 11 words in mode 3, 4 words in mode 1.
bool acceptableWords(uint8_t mode, uint32_t words) {
    if (words == kPlainWords) {
        return true;
    }
    return mode == RTP_RTT_MODE_DELAYS ? words == kDelayWords : words == kEchoWords;
}

const RTP_RTCP_ITEM* findProbeItem(const RTP_RTT_OBJ& probe, const RTP_RTCP_ITEM* items, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // The low five bits hold the subtype, so a packet of the other mode is passed over and
        // both ends must run the same mode.
        if (items[i].packet_type == RTP_RTT_APP_PACKET_TYPE && (items[i].count & 0x1F) == probe.mode) {
            return &items[i];
        }
    }
    return nullptr;
}

}  // namespace

void rtp_rtt_SetTickFunc(RTP_RTT_TICK_FUNC func) {
    g_tick_func.store(func);
}

uint32_t rtp_rtt_GetTick(void) {
    // Loaded once, so that the pointer tested is also the one called if another thread replaces it
    // in between.
    const RTP_RTT_TICK_FUNC func = g_tick_func.load();
    return func != nullptr ? func() : rtp_md_get_tick();
}

uint32_t rtp_rtt_Init(RTP_RTT_OBJ* probe, const RTP_RTT_DELAYS* delays) {
    if (probe == nullptr) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    *probe = RTP_RTT_OBJ{};
    if (delays != nullptr) {
        probe->mode = RTP_RTT_MODE_DELAYS;
        probe->delays = *delays;
    } else {
        probe->mode = RTP_RTT_MODE_PLAIN;
    }
    return RTP_OK;
}

uint32_t rtp_rtt_MakePayload(RTP_RTT_OBJ* probe, RTP_RTCP_ITEM* item) {
    if (probe == nullptr || item == nullptr) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    const uint32_t now = rtp_rtt_GetTick();
    item->padding = 0;
    item->count = probe->mode;
    item->packet_type = RTP_RTT_APP_PACKET_TYPE;
    item->data = probe->payload;
    std::memcpy(probe->payload, kName, sizeof(kName));
    store32(probe->payload + 4, now);
    if (probe->started == 0) {
        probe->started = 1;
        // One tick before the first probe, so that its echo counts as newer (difference 1) while
        // echoes of earlier ticks are rejected.
        probe->last_echo = now - 1;
    }
    if (probe->echo_pending == 0) {
        item->length = kPlainWords * 4;
        return RTP_OK;
    }
    // Each arrival is echoed once; until another peer probe is parsed, later packets shrink back
    // to two words.
    probe->echo_pending = 0;
    store32(probe->payload + 8, probe->peer_tick);
    store32(probe->payload + 12, probe->peer_arrival);
    item->length = kEchoWords * 4;
    if (probe->mode == RTP_RTT_MODE_DELAYS) {
        // delay[0] is refreshed by the session's receive thread; one 32-bit read.
        for (uint32_t i = 0; i < 7; ++i) {
            uint32_t& delay = probe->delays.delay[kDelayOrder[i]];
            const uint32_t value = kDelayOrder[i] == 0
                                       ? std::atomic_ref<uint32_t>(delay).load(std::memory_order_relaxed)
                                       : delay;
            // For i = 4 this writes delay[5] at byte 32, which is word 8.
            store32(probe->payload + 16 + i * 4, value);
        }
        item->length = kDelayWords * 4;
    }
    return RTP_OK;
}

uint32_t rtp_rtt_ParsePayload(RTP_RTT_OBJ* probe, const RTP_RTCP_ITEM* items, uint32_t count,
                              RTP_RTT_DELAYS* delays) {
    if (probe == nullptr || (items == nullptr && count != 0)) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    const uint32_t now = rtp_rtt_GetTick();
    const RTP_RTCP_ITEM* item = findProbeItem(*probe, items, count);
    if (item == nullptr || item->data == nullptr || item->length % 4 != 0 ||
        !acceptableWords(probe->mode, item->length / 4) || std::memcmp(item->data, kName, 4) != 0) {
        return 0xFFFFFFFFu;
    }
    const uint8_t* data = item->data;
    // Recorded before the echo is judged, so the peer gets its answer even when this packet yields
    // no round-trip time here.
    probe->echo_pending = 1;
    probe->peer_tick = load32(data + 4);
    probe->peer_arrival = now;
    // Also keeps the reads below inside the data, since a two-word packet has no echo words.
    if (item->length / 4 == kPlainWords || probe->started == 0) {
        return 0;
    }
    const uint32_t echoed = load32(data + 8);
    // Unsigned subtraction read as signed survives a tick wrap: now 5 and echoed 0xFFFFFFFB give
    // 10 ms.
    const auto elapsed = static_cast<int32_t>(now - echoed);
    if (static_cast<int32_t>(echoed - probe->last_echo) <= 0 || elapsed < 0) {
        return 0;  // an old or repeated echo
    }
    // Advanced before the result is checked, so an echo rejected below for a negative time is not
    // tried again.
    probe->last_echo = echoed;
    // The time the peer held our probe before echoing it is not part of the round trip.
    const auto held = static_cast<int32_t>(probe->peer_tick - load32(data + 12));
    // Sent at 1000 and back at 1100 gives 100 elapsed; if the peer received it at 5020 and
    // answered at 5070, 50 were held and the result is 50 ms. The peer's clock offset cancels out,
    // and 64 bits keep the subtraction from overflowing.
    const int64_t rtt = int64_t{elapsed} - held;
    if (rtt < 0) {
        return 0;
    }
    probe->rtt_valid = 1;
    probe->rtt_ms = rtt == 0 ? 1u : static_cast<uint32_t>(rtt);
    if (delays != nullptr) {
        *delays = RTP_RTT_DELAYS{};
        // In mode 3 only the 11-word form gets this far, so all seven delay words are present.
        if (probe->mode == RTP_RTT_MODE_DELAYS) {
            for (uint32_t i = 0; i < 7; ++i) {
                delays->delay[kDelayOrder[i]] = load32(data + 16 + i * 4);
            }
        }
    }
    return 1;
}
