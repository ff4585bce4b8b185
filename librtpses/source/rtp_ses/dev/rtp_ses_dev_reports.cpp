// What the cycle reports back to the engine thread: peak meters and per-peer delay logs.

#include "rtp_ses_dev_internal.h"

#include <algorithm>

// Scales node peaks to 16-bit meter readings and hands gathered meters and delay entries to the
// caller. The cycles widen the meters and append to the delay rings under the session lock; both
// reading calls take that lock and consume what they return, so the next call sees only what is
// left or was added since. Peaks are clipped at full scale: 0.5 becomes 16383, and -1.0 or lower
// becomes -32767.
int16_t rtp_ses_dev_peak_value(double v) {
    if (v > 1.0) {
        return 32767;
    }
    return static_cast<int16_t>(std::max(v, -1.0) * 32767.0);
}

namespace {

void take_pair(int16_t* meter, int16_t* out, int16_t neutral) {
    for (size_t c = 0; c < 2; ++c) {
        out[c] = meter[c];
        meter[c] = neutral;
    }
}

void take(RTP_SES_DEV_PEAK& meter, RTP_SES_DEV_PEAK* out) {
    take_pair(meter.min, out->min, RTP_SES_DEV_PEAK_MIN_NEUTRAL);
    take_pair(meter.max, out->max, RTP_SES_DEV_PEAK_MAX_NEUTRAL);
}

}  // namespace

int rtp_ses_dev_take_peak(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_VOL_TYPE type, uint32_t slot,
                          RTP_SES_DEV_PEAK* out) {
    if (dev == nullptr || out == nullptr) {
        return -1;
    }
    // The slot matters for member meters only; other types ignore it.
    if (type == RTP_SES_DEV_VOL_MEMBER && slot >= RTP_SES_DEV_PEER_NUM) {
        return -1;
    }
    // The I/O thread updates the meters under the session lock, so reading and resetting under it
    // loses no cycle's peak.
    RtpSesDevLockGuard guard(dev->lock);
    switch (type) {
        case RTP_SES_DEV_VOL_CAPTURE:
            take(dev->peak_capture, out);
            return 0;
        case RTP_SES_DEV_VOL_MEMBER:
            take_pair(dev->peak_member_min[slot], out->min, RTP_SES_DEV_PEAK_MIN_NEUTRAL);
            take_pair(dev->peak_member_max[slot], out->max, RTP_SES_DEV_PEAK_MAX_NEUTRAL);
            return 0;
        case RTP_SES_DEV_VOL_PLAYER:
            take(dev->peak_player, out);
            return 0;
        case RTP_SES_DEV_VOL_MONITOR:
            take(dev->peak_monitor, out);
            return 0;
        case RTP_SES_DEV_VOL_MASTER:
            take(dev->peak_master, out);
            return 0;
        default:
            return -1;
    }
}

// Returns the number of entries, not bytes, and a partial entry's room goes unused: 10 bytes take
// at most 2.
uint32_t rtp_ses_dev_get_delay_log(RTP_SES_DEV_OBJ* dev, uint32_t slot, int32_t* out, uint32_t bytes) {
    if (dev == nullptr || out == nullptr || slot >= RTP_SES_DEV_PEER_NUM || bytes / 4 == 0) {
        return 0;
    }
    RtpSesDevLockGuard guard(dev->lock);
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    if (ws == nullptr) {
        return 0;
    }
    const uint32_t w = ws->delay_log_write[slot];
    uint32_t r = ws->delay_log_read[slot];
    if (w == r) {
        return 0;
    }
    // When the writer has wrapped, the span is the tail plus the head: reading from size - 2 with
    // the writer at 3 gives 2 + 3 = 5 entries.
    const uint32_t held = w > r ? w - r : RTP_SES_DEV_DELAY_LOG_SIZE - r + w;
    const uint32_t count = std::min(held, bytes / 4);
    const auto& ring = ws->delay_log[slot];
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = ring[r];
        r = (r + 1) % RTP_SES_DEV_DELAY_LOG_SIZE;
    }
    // Entries go out oldest first, and those that did not fit stay for the next call.
    ws->delay_log_read[slot] = r;
    return count;
}
