#include "rtp_aud_dev.h"
#include "rtp_aud_internal.h"

#include <rtp_aud_buf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kJumpSeconds = 10;
constexpr uint32_t kMedianIndex = RTP_AUD_OFFSET_SAMPLES / 2;
constexpr uint32_t kStepLowMs = 50;
constexpr uint32_t kStepHighMs = 2000;

int64_t magnitude(int32_t value) {
    return std::llabs(int64_t{value});
}

/** The distance of a packet from what a path expects: 0 when its sequence number follows on. */
int32_t pathGap(uint16_t seq, uint16_t expected_seq, uint32_t ts, uint32_t expected_ts) {
    return seq == expected_seq ? 0 : static_cast<int32_t>(ts - expected_ts);
}

/** The end of what a path has been fed: an overlapping packet that lies wholly in the past does not
 *  move it back. */
uint32_t pathEnd(uint32_t expected, uint32_t ts, uint32_t frames, int32_t gap) {
    const uint32_t end = ts + frames;
    return gap < 0 && static_cast<int32_t>(end - expected) <= 0 ? expected : end;
}

/** The receive buffer's lock around a packet's work, unless the reader is the device cycle, which holds
 *  it already. */
void lockForPacket(rtp_aud_obj& obj, RTP_AUD_READER reader) {
    if (reader != RTP_AUD_READER_CYCLE) {
        rtp_md_lock(obj.buffer_lock);
    }
}

void unlockForPacket(rtp_aud_obj& obj, RTP_AUD_READER reader) {
    if (reader != RTP_AUD_READER_CYCLE) {
        rtp_md_unlock(obj.buffer_lock);
    }
}

/** Until the first packet after a receive start, with a total-delay target the buffer's delay is set
 *  from the one-way time of that packet; false while it cannot be (event 1 each time). */
void startReception(rtp_aud_obj& obj, uint32_t ts, uint32_t now, RTP_AUD_READER reader) {
    if (obj.total_delay_target_ms == 0) {
        obj.started = 1;
        return;
    }
    const int64_t one_way_ms = int64_t{static_cast<int32_t>(now - ts)} * 1000 / obj.prm.recv_fmt.rate;
    const int64_t delay_ms =
        int64_t{obj.total_delay_target_ms} - (one_way_ms + rtp_aud_dev_GetRenderDelay(obj.prm.device));
    bool is_set = false;
    if (one_way_ms >= 0 && delay_ms >= 1) {
        lockForPacket(obj, reader);
        is_set = obj.recv_buf >= 0 && rtp_aud_buf_setdelay(static_cast<uint32_t>(obj.recv_buf),
                                                           static_cast<uint32_t>(delay_ms)) == 0;
        unlockForPacket(obj, reader);
    }
    if (!is_set) {
        rtp_aud_raise(obj, RTP_AUD_EVT_RECV_DELAY_FAILED);
        return;
    }
    obj.recv_delay_ms = static_cast<uint32_t>(delay_ms);
    obj.started = 1;
}

void updateLateState(rtp_aud_obj& obj, uint32_t ts, uint32_t now) {
    if (obj.offset_state == RTP_AUD_OFFSET_LATE && static_cast<int32_t>(ts - obj.late_end) >= 0) {
        obj.offset_state = RTP_AUD_OFFSET_TRACKING;
    }
    if (obj.offset_state == RTP_AUD_OFFSET_TRACKING &&
        int64_t{static_cast<int32_t>(now - (ts + obj.offset))} > int64_t{obj.late_threshold}) {
        obj.offset_state = RTP_AUD_OFFSET_LATE;
        obj.late_end = now - obj.offset;
    }
}

/** Frames fed on each path by one packet. */
struct FedFrames {
    uint32_t normal = 0;
    uint32_t conceal = 0;
};

void startRenderingIfIdle(rtp_aud_obj& obj) {
    if (obj.render_id != -1) {
        return;
    }
    const uint32_t id = rtp_aud_dev_RenderStart(obj.prm.device, &obj.prm.recv_fmt, &obj, rtp_aud_cb_render,
                                                rtp_aud_cb_render_doubles);
    obj.render_id = id == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(id);
}

/** Decodes the payload block by block and feeds both paths; under the buffer lock per block. */
FedFrames decodeAndFeed(rtp_aud_obj& obj, const RTP_RECV_DATA& data, int32_t gap, int32_t conceal_gap,
                        RTP_AUD_READER reader) {
    FedFrames fed;
    const uint32_t frame_bytes = uint32_t{obj.prm.recv_fmt.channels} * obj.prm.recv_fmt.bits / 8;
    if (frame_bytes == 0 || data.length <= RTP_HEADER_BYTES) {
        return fed;
    }
    const bool normal_path = obj.offset_state != RTP_AUD_OFFSET_LATE;
    int16_t decoded[RTP_AUD_DECODE_BYTES / 2];
    uint32_t at = RTP_HEADER_BYTES;
    bool first_round = true;
    while (at < data.length) {
        RTP_AUD_CODEC_IO io{obj.prm.codec_ctx,
                            data.buffer + at,
                            data.length - at,
                            0,
                            reinterpret_cast<uint8_t*>(decoded),
                            sizeof(decoded),
                            0};
        if (obj.prm.codec.decode(&io) != 0 || io.produced == 0 || io.consumed == 0) {
            break;
        }
        at += io.consumed;
        const uint32_t frames = io.produced / frame_bytes;
        const uint32_t bytes = frames * frame_bytes;
        const int16_t* samples = decoded;

        lockForPacket(obj, reader);
        uint32_t mode = 0;
        const auto buffer = static_cast<uint32_t>(obj.recv_buf);
        uint32_t cuts_before = 0;
        uint32_t dropped = 0;
        if (obj.recv_buf < 0 || (first_round && rtp_aud_buf_getstate(buffer, &mode) != 0) ||
            rtp_aud_buf_getoverflowcnt(buffer, &cuts_before, &dropped) != 0) {
            unlockForPacket(obj, reader);
            break;
        }
        first_round = false;
        const int32_t gap_bytes = gap * static_cast<int32_t>(frame_bytes);
        rtp_aud_buf_add_L16_paths(buffer, samples, bytes, conceal_gap * static_cast<int32_t>(frame_bytes),
                                  normal_path ? &gap_bytes : nullptr);
        fed.conceal += frames;
        if (normal_path) {
            fed.normal += frames;
            // A block that found the buffer full made room by dropping the oldest audio: the delay
            // logic hears of it as of a full buffer.
            uint32_t cuts_after = cuts_before;
            const bool full =
                rtp_aud_buf_getoverflowcnt(buffer, &cuts_after, &dropped) == 0 && cuts_after != cuts_before;
            if (full) {
                rtp_aud_raise(obj, RTP_AUD_EVT_RECV_BUFFER_FULL);
            }
            if (rtp_aud_buf_getstate(buffer, &mode) == 0 &&
                (mode == RTP_AUD_BUF_MODE_STEADY || mode == RTP_AUD_BUF_MODE_DRAINING || full)) {
                startRenderingIfIdle(obj);
            }
        }
        unlockForPacket(obj, reader);
        // A loss is applied once; an overlap shrinks by what this block covered.
        gap = gap > 0 ? 0 : std::min(0, gap + static_cast<int32_t>(frames));
        conceal_gap = conceal_gap > 0 ? 0 : std::min(0, conceal_gap + static_cast<int32_t>(frames));
    }
    return fed;
}

}  // namespace

void rtp_aud_note_transit(rtp_aud_obj& obj, uint32_t transit) {
    if (obj.spread_packets == 0) {
        obj.spread_base = transit;
        std::fill(std::begin(obj.spread_bins), std::end(obj.spread_bins), uint16_t{0});
    }
    // Whole ms below the value, also for transits earlier than the first packet's.
    const int64_t relative_units = static_cast<int32_t>(transit - obj.spread_base);
    const int64_t rate = obj.prm.recv_fmt.rate;
    const int64_t scaled = relative_units * 1000;
    const int64_t relative_ms = scaled >= 0 ? scaled / rate : -((-scaled + rate - 1) / rate);
    const int64_t bin =
        std::clamp<int64_t>(relative_ms + RTP_AUD_SPREAD_BINS / 2, 0, RTP_AUD_SPREAD_BINS - 1);
    uint16_t& count = obj.spread_bins[static_cast<size_t>(bin)];
    if (count != 0xFFFF) {
        ++count;
    }
    ++obj.spread_packets;
}

uint32_t rtp_aud_take_spread(rtp_aud_obj& obj, uint32_t* packets) {
    uint32_t spread_ms = 0;
    if (obj.spread_packets != 0) {
        uint64_t total = 0;
        for (uint16_t count : obj.spread_bins) {
            total += count;
        }
        const auto covered =
            static_cast<uint64_t>(std::ceil(static_cast<double>(total) * RTP_AUD_SPREAD_SHARE));
        uint32_t least = RTP_AUD_SPREAD_BINS;
        uint64_t seen = 0;
        for (uint32_t bin = 0; bin < RTP_AUD_SPREAD_BINS; ++bin) {
            if (obj.spread_bins[bin] == 0) {
                continue;
            }
            least = std::min(least, bin);
            seen += obj.spread_bins[bin];
            if (seen >= covered) {
                spread_ms = bin - least;
                break;
            }
        }
    }
    *packets = obj.spread_packets;
    obj.spread_packets = 0;
    return spread_ms;
}

void rtp_aud_reset_offset(rtp_aud_obj& obj) {
    obj.offset = 0;
    std::fill(std::begin(obj.offset_samples), std::end(obj.offset_samples), 0u);
    obj.sample_count = 0;
    obj.offset_state = RTP_AUD_OFFSET_COLLECTING;
}

bool rtp_aud_track_offset(rtp_aud_obj& obj, uint32_t ts, uint32_t now) {
    const uint32_t rate = obj.prm.recv_fmt.rate;
    if (obj.first_packet != 0) {
        obj.first_packet = 0;
    } else if (magnitude(static_cast<int32_t>(ts - obj.last_packet_ts)) > int64_t{kJumpSeconds} * rate) {
        // The sender restarted its clock: drop the packet and measure the offset again.
        rtp_aud_reset_offset(obj);
        obj.last_packet_ts = ts;
        return false;
    }
    obj.last_packet_ts = ts;

    if (obj.offset_state == RTP_AUD_OFFSET_COLLECTING) {
        obj.offset_samples[obj.sample_count++] = now - ts;
        if (obj.sample_count == RTP_AUD_OFFSET_SAMPLES) {
            std::sort(std::begin(obj.offset_samples), std::end(obj.offset_samples));
            obj.offset = obj.offset_samples[kMedianIndex];
            obj.offset_state = RTP_AUD_OFFSET_TRACKING;
        }
        return true;
    }
    const auto deviation = static_cast<int32_t>(now - ts - obj.offset);
    const auto low = static_cast<int32_t>(uint64_t{rate} * kStepLowMs / 1000);
    const auto high = static_cast<int32_t>(uint64_t{rate} * kStepHighMs / 1000);
    // Moderate lateness moves the offset only slowly; small drift and big jumps are followed directly.
    const int32_t step = (low <= deviation && deviation < high) ? low : deviation;
    obj.offset += static_cast<uint32_t>(step / 4);
    const auto current = static_cast<int32_t>(now - (obj.offset + ts));
    obj.current_deviation.store(current, std::memory_order_relaxed);
    if (magnitude(current) > magnitude(obj.peak_deviation.load(std::memory_order_relaxed))) {
        obj.peak_deviation.store(current, std::memory_order_relaxed);
    }
    return true;
}

void rtp_aud_handle_packet(rtp_aud_obj& obj, const RTP_RECV_DATA& data, uint32_t now, RTP_AUD_READER reader) {
    const uint32_t ts = data.timestamp;
    const bool is_first = obj.first_packet != 0;
    if (!rtp_aud_track_offset(obj, ts, now)) {
        return;
    }
    rtp_aud_note_transit(obj, now - ts);
    int32_t gap = 0;
    if (obj.started == 0) {
        startReception(obj, ts, now, reader);
    } else {
        gap = pathGap(data.sequence, obj.expected_seq, ts, obj.expected_ts);
    }
    updateLateState(obj, ts, now);
    // Nothing is expected of the first packet after a receive start on either path.
    const int32_t conceal_gap =
        is_first ? 0 : pathGap(data.sequence, obj.conceal_expected_seq, ts, obj.conceal_expected_ts);
    const bool normal_path = obj.offset_state != RTP_AUD_OFFSET_LATE;
    if (gap >= 0) {
        if (normal_path) {
            obj.expected_seq = static_cast<uint16_t>(data.sequence + 1);
        }
        obj.conceal_expected_seq = static_cast<uint16_t>(data.sequence + 1);
    }
    const FedFrames fed = decodeAndFeed(obj, data, gap, conceal_gap, reader);
    obj.conceal_expected_ts = pathEnd(obj.conceal_expected_ts, ts, fed.conceal, conceal_gap);
    if (normal_path) {
        obj.expected_ts = pathEnd(obj.expected_ts, ts, fed.normal, gap);
    }
}
