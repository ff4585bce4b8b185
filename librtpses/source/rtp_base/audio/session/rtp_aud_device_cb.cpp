/*
 * Connects a session to the audio device cycle: render callbacks fill the device's block from the
 * receive buffer, and the capture callback encodes the device's block and sends it as packets.
 * Both render forms share one path that differs only in the buffer read, and they write silence
 * whenever nothing was delivered. Buffer and send work runs under the session's buffer lock if the
 * session owns it. Conditions that the session thread must handle are posted to it as preallocated
 * notices, so the callbacks do not allocate a message.
 */
#include "rtp_aud_internal.h"

#include <rtp_aud_buf.h>

#include <algorithm>
#include <cstring>

namespace {

// A notice's payload is its in-use mark, which its release clears.
void freeNotice(RTP_MESSAGE* message) {
    // Clear the type before the mark: once the mark is 0, another post may claim and rewrite this
    // message.
    message->type = 0;
    static_cast<std::atomic<uint32_t>*>(message->payload)->store(0);
}

/** Encodes and sends one captured block; under the buffer lock, on the device thread. */
void rtp_aud_do_send_data(rtp_aud_obj& obj, const uint8_t* pcm, uint32_t bytes) {
    const uint32_t now = rtp_aud_now(obj, true);
    const uint32_t frame_bytes = uint32_t{obj.prm.send_fmt.channels} * obj.prm.send_fmt.bits / 8;
    if (frame_bytes == 0) {
        return;
    }
    const uint32_t frames = bytes / frame_bytes;
    // A block that follows on keeps the timestamps continuous; after a pause they restart from the clock.
    const auto since_last = static_cast<int32_t>(now - obj.last_capture_time);
    const bool restart =
        since_last < 0 || static_cast<uint32_t>(since_last) > frames + obj.prm.send_fmt.rate / 2;
    uint32_t ts = restart ? now : obj.next_send_ts;
    // Advanced for the whole block before encoding, so if the encoder fails midway the next block
    // still gets its proper timestamp and the unsent frames show as a gap.
    obj.next_send_ts = ts + frames;
    obj.last_capture_time = now;

    uint8_t packet[RTP_AUD_SEND_CAPACITY];
    // Drops a trailing partial frame: with 4-byte frames, 1922 bytes become 480 frames, or 1920
    // bytes.
    uint32_t left = frames * frame_bytes;
    while (left >= frame_bytes) {
        RTP_AUD_CODEC_IO io{obj.prm.codec_ctx,        pcm, left, 0, packet + RTP_HEADER_BYTES,
                            RTP_AUD_PAYLOAD_CAPACITY, 0};
        // Zero consumed would loop forever, and more than `left` would wrap the unsigned count, so
        // either ends the block.
        if (obj.prm.codec.encode(&io) != 0 || io.consumed == 0 || io.consumed > left) {
            break;
        }
        RTP_SEND_DATA send{0, 0, packet, RTP_HEADER_BYTES + io.produced, RTP_AUD_SEND_CAPACITY, ts, 0};
        rtp_SendData(static_cast<uint32_t>(obj.session), &send);
        // Each packet is stamped with its first frame: after 960 bytes of 4-byte frames the next
        // one is 240 later.
        ts += io.consumed / frame_bytes;
        pcm += io.consumed;
        left -= io.consumed;
    }
}

rtp_aud_obj* validObject(void* arg) {
    auto* obj = static_cast<rtp_aud_obj*>(arg);
    return obj != nullptr && obj->magic == RTP_AUD_MAGIC ? obj : nullptr;
}

// The context must be the session object itself, because the sample width is read from its receive
// format when decoding and its send format when encoding.
uint32_t linearCodec(RTP_AUD_CODEC_IO* io, bool decode) {
    if (io == nullptr || io->ctx == nullptr) {
        return RTP_AUD_ERR_GENERAL;
    }
    const auto* obj = static_cast<const rtp_aud_obj*>(io->ctx);
    return rtp_aud_linear_change_byteorder(io, decode ? obj->prm.recv_fmt.bits : obj->prm.send_fmt.bits);
}

}  // namespace

void rtp_aud_post_notice(rtp_aud_obj& obj, RTP_MESSAGE& notice, std::atomic<uint32_t>& in_use,
                         uint32_t type) {
    uint32_t expected = 0;
    // The mark goes from 0 to the type in one step, so a notice still queued is not overwritten
    // and a repeated post is dropped. `type` must be non-zero, or the mark would still read as
    // free.
    if (!in_use.compare_exchange_strong(expected, type)) {
        return;
    }
    notice = RTP_MESSAGE{};
    notice.release = freeNotice;
    notice.type = type;
    notice.session = static_cast<uint32_t>(obj.session);
    notice.member = -2;
    notice.payload = &in_use;
    if (rtp_md_send_mailbox(obj.mailbox, &notice) != RTP_MD_OK) {
        // A message that was not queued won't be released by the receiving thread, so the mark is
        // cleared here; otherwise this notice could never be posted again.
        in_use.store(0);
    }
}

void rtp_aud_callback_lock(rtp_aud_obj& obj) {
    if (obj.own_lock != 0) {
        rtp_md_lock(obj.buffer_lock);
    }
}

void rtp_aud_callback_unlock(rtp_aud_obj& obj) {
    if (obj.own_lock != 0) {
        rtp_md_unlock(obj.buffer_lock);
    }
}

namespace {

/** The buffer's frames through `read(buffer)` (true when it delivered) unless it is buffering; false when
 *  nothing was delivered and the caller writes silence. */
template <typename Read>
bool renderFromBuffer(rtp_aud_obj& obj, Read read) {
    bool delivered = false;
    rtp_aud_note_render(obj);
    rtp_aud_callback_lock(obj);
    if (obj.receiving.load() != 0 && obj.recv_buf >= 0) {
        const auto buffer = static_cast<uint32_t>(obj.recv_buf);
        // A failed state query counts as buffering, so the buffer is not read.
        uint32_t mode = RTP_AUD_BUF_MODE_BUFFERING;
        if (rtp_aud_buf_getstate(buffer, &mode) != 0) {
            mode = RTP_AUD_BUF_MODE_BUFFERING;
        }
        if (mode != RTP_AUD_BUF_MODE_BUFFERING) {
            delivered = read(buffer);
            uint32_t after = 0;
            // The read itself can drain the buffer into buffering. The event is raised at that
            // change; later cycles that find it still buffering take the branch below and post a
            // notice instead.
            if (rtp_aud_buf_getstate(buffer, &after) == 0 && after == RTP_AUD_BUF_MODE_BUFFERING) {
                rtp_aud_raise(obj, RTP_AUD_EVT_RECV_BUFFER_EMPTY);
            }
        } else {
            rtp_aud_post_notice(obj, obj.render_notice, obj.render_notice_type, RTP_AUD_MSG_RENDER_EMPTY);
        }
    }
    rtp_aud_callback_unlock(obj);
    return delivered;
}

}  // namespace

// An invalid session still gets its block filled with silence, so the device doesn't play stale
// memory, but returns -1. Silence for a valid session returns 0. Only a null `pcm` leaves nothing
// written.
int rtp_aud_cb_render(int /*device*/, void* arg, unsigned char* pcm, unsigned int bytes) {
    rtp_aud_obj* obj = validObject(arg);
    if (pcm == nullptr) {
        return -1;
    }
    const bool delivered =
        obj != nullptr && renderFromBuffer(*obj, [&](uint32_t buffer) {
            return rtp_aud_buf_get_L16(buffer, reinterpret_cast<int16_t*>(pcm), bytes) == 0;
        });
    if (!delivered) {
        std::memset(pcm, 0, bytes);
    }
    return obj != nullptr ? 0 : -1;
}

int rtp_aud_cb_render_doubles(void* arg, double* frames, unsigned int channels, unsigned int count) {
    rtp_aud_obj* obj = validObject(arg);
    if (frames == nullptr) {
        return -1;
    }
    const bool delivered = obj != nullptr && renderFromBuffer(*obj, [&](uint32_t buffer) {
                               return rtp_aud_buf_get_interleaved(buffer, frames, channels, count) == 0;
                           });
    if (!delivered) {
        // The cast widens the product before multiplying; 2 channels of 480 frames clear 960
        // doubles.
        std::fill(frames, frames + static_cast<size_t>(channels) * count, 0.0);
    }
    return obj != nullptr ? 0 : -1;
}

// Returns 0 for a valid session even when it is not sending or the encoder stops early; -1 means
// only a bad session or a null block.
int rtp_aud_cb_capture(int /*device*/, void* arg, unsigned char* pcm, unsigned int bytes) {
    rtp_aud_obj* obj = validObject(arg);
    if (obj == nullptr || pcm == nullptr) {
        return -1;
    }
    rtp_aud_callback_lock(*obj);
    if (obj->sending.load() != 0) {
        rtp_aud_do_send_data(*obj, pcm, bytes);
    }
    rtp_aud_callback_unlock(*obj);
    return 0;
}

uint32_t rtp_aud_linear_change_byteorder_d(RTP_AUD_CODEC_IO* io) {
    return linearCodec(io, true);
}

uint32_t rtp_aud_linear_change_byteorder_e(RTP_AUD_CODEC_IO* io) {
    return linearCodec(io, false);
}

// Decoder first, then encoder. Both have the same signature, so swapping them would compile but
// apply the wrong direction's sample width.
const RTP_AUD_CODEC_FUNCS default_codec_funcs = {rtp_aud_linear_change_byteorder_d,
                                                 rtp_aud_linear_change_byteorder_e};
