/*
 * Keeps the fixed table of receive buffers and turns a delay into the sample counts that steer
 * each one. Creating claims the first slot without rings, clears it and allocates a ring per
 * channel; callers then hold only an index, which the lookup resolves, taking a non-null first
 * ring as the sign of a live slot. Deleting frees the rings, which makes the slot claimable again.
 */
#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <rtp_md.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Static and cleared once: creating a buffer only allocates its rings.
RTP_AUD_BUF g_buffers[RTP_AUD_BUF_COUNT];
RTP_AUD_BUF_TICK_FUNC g_tick = rtp_md_get_tick;
// Claims and releases of table slots: callers make buffers without holding the audio cycle's lock, so
// two sessions may claim at once. The cycle itself never takes it.
std::mutex g_claims;

// Nulling the pointers marks the slot free and lets a second call pass, since delete[] accepts
// null.
void free_rings(RTP_AUD_BUF* b) {
    for (double*& ring : b->chan) {
        delete[] ring;
        ring = nullptr;
    }
}

bool valid_bits(uint8_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

void apply_thresholds(RTP_AUD_BUF* b, const RTP_AUD_BUF_THRESHOLDS& t) {
    b->target = t.target;
    b->low = t.low;
    b->high = t.high;
    b->limit = t.limit;
}

// A step of 0 means no drift correction. Both sample counts restart together so that they cover
// the same stretch of time.
void restart_drift(RTP_AUD_BUF* b) {
    b->drift_ratio = 1.0;
    b->drift_step = 0;
    b->drift_count = 0;
    b->written = 0;
    b->read = 0;
    b->written_window = 0;
}

}  // namespace

RTP_AUD_BUF* rtp_aud_buf_lookup(uint32_t index) {
    if (index >= RTP_AUD_BUF_COUNT || g_buffers[index].chan[0] == nullptr) {
        return nullptr;
    }
    return &g_buffers[index];
}

void rtp_aud_buf_set_tick_source(RTP_AUD_BUF_TICK_FUNC tick) {
    g_tick = (tick != nullptr) ? tick : rtp_md_get_tick;
}

uint32_t rtp_aud_buf_now() {
    return g_tick();
}

// The limit is ten delays' worth of samples, the target one delay. At 48 kHz and 20 ms: target
// 960, low 720, high 1200, limit 9600. At 4 ms the upper band of 48 samples is not wider than a
// millisecond, so high becomes 288 instead of 240.
bool rtp_aud_buf_compute_thresholds(uint32_t rate, uint32_t delay_ms, RTP_AUD_BUF_THRESHOLDS* out) {
    const double d = static_cast<double>(rate) * static_cast<double>(delay_ms) * 10.0 / 1000.0;
    if (d * 8.0 > 2147483647.0) {
        return false;
    }
    RTP_AUD_BUF_THRESHOLDS t{};
    t.target = static_cast<uint32_t>(d * 4.0 / 40.0);
    t.low = static_cast<uint32_t>(d * 3.0 / 40.0);
    const auto high5 = static_cast<uint32_t>(d * 5.0 / 40.0);
    // The band above the target must be wider than one millisecond, else it is widened.
    t.high = (high5 - t.target > rate / 1000) ? high5 : static_cast<uint32_t>(d * 6.0 / 40.0);
    t.limit = static_cast<uint32_t>(d);
    *out = t;
    return true;
}

// Smallest delay whose low threshold covers the margin, or 0 if the thresholds go out of range
// first. Low is three quarters of the delay, so 30 ms (1440 samples) needs 40 ms, and the search
// can start at the margin itself.
uint32_t rtp_aud_buf_delay_for_margin(uint32_t margin_ms) {
    // The band is a fixed share of the delay at any rate; 48 kHz gives whole samples per ms.
    constexpr uint32_t kRate = 48000;
    const uint64_t margin = uint64_t{margin_ms} * kRate / 1000;
    RTP_AUD_BUF_THRESHOLDS t{};
    for (uint32_t delay_ms = std::max<uint32_t>(margin_ms, 1);
         rtp_aud_buf_compute_thresholds(kRate, delay_ms, &t); ++delay_ms) {
        if (t.low >= margin) {
            return delay_ms;
        }
    }
    return 0;
}

// Samples between two corrections; a negative step drops a sample, a positive one inserts. A ratio
// of 1.01 yields about 100, raised to 192, the closest spacing allowed; 0.99 yields -192.
int32_t rtp_aud_buf_drift_step(double drift_ratio) {
    if (drift_ratio == 1.0) {
        return 0;
    }
    const double x = -1.0 / (1.0 - drift_ratio);
    // A ratio a hair away from 1 needs no correction within the range of the step.
    const double bounded = std::clamp(x, -2147483647.0, 2147483647.0);
    auto step = static_cast<int32_t>(bounded);
    if (std::abs(step) < 192) {
        step = (x < 0.0) ? -192 : 192;
    }
    return step;
}

// The integer division sorts the rates into steps: 8000 gives 0, 16000 gives 1, 32000 gives 2, and
// 48000 or more gives 3, hence 48, 32 and 5120.
RTP_AUD_BUF_CONCEAL_SIZES rtp_aud_buf_conceal_sizes(uint32_t rate) {
    const uint32_t l = std::min<uint32_t>(rate / 12001, 3);
    return {12 * l + 12, 8 * l + 8, 1280 * l + 1280};
}

uint32_t rtp_aud_buf_init() {
    for (RTP_AUD_BUF& b : g_buffers) {
        free_rings(&b);
    }
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_end() {
    return rtp_aud_buf_init();
}

uint32_t rtp_aud_buf_create(const RTP_AUD_BUF_PRM* prm) {
    if (prm == nullptr || prm->max_delay == 0 || prm->rate == 0 || prm->channels < 1 ||
        prm->channels > RTP_AUD_BUF_MAX_CHANNELS || !valid_bits(prm->bits)) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    const std::lock_guard<std::mutex> claim(g_claims);
    uint32_t index = 0;
    while (index < RTP_AUD_BUF_COUNT && g_buffers[index].chan[0] != nullptr) {
        ++index;
    }
    if (index == RTP_AUD_BUF_COUNT) {
        return RTP_AUD_BUF_ERR_NO_RESOURCE;
    }
    RTP_AUD_BUF* b = &g_buffers[index];
    // A reused slot still holds the old state; clearing it also nulls the ring pointers, so
    // free_rings can undo a partial allocation.
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    b->max_delay = prm->max_delay;
    b->rate = prm->rate;
    b->channels = prm->channels;
    b->use_adjust = prm->use_adjust;
    b->use_audintpol = prm->use_audintpol;

    RTP_AUD_BUF_THRESHOLDS t{};
    if (!rtp_aud_buf_compute_thresholds(b->rate, b->max_delay, &t) || t.limit + 1 > 0x1FFFFFFFu) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    apply_thresholds(b, t);
    // One position more than the limit, so a full ring never has wr equal to rd, which means
    // empty.
    b->size = t.limit + 1;
    for (uint32_t c = 0; c < b->channels; ++c) {
        b->chan[c] = new (std::nothrow) double[b->size]();
        if (b->chan[c] == nullptr) {
            free_rings(b);
            return RTP_AUD_BUF_ERR_NO_RESOURCE;
        }
    }
    rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_BUFFERING);
    restart_drift(b);
    b->fade_in_on_read = 1;
    for (uint32_t c = 0; c < b->channels; ++c) {
        aud_intpol_init(&b->hist[c]);
    }
    init_audpol_obj(b, true);
    return index;
}

uint32_t rtp_aud_buf_delete(uint32_t index) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    const std::lock_guard<std::mutex> claim(g_claims);
    free_rings(b);
    return RTP_AUD_BUF_OK;
}

// The rings were sized for max_delay, so a longer delay could put the limit beyond them. Only the
// thresholds change; audio already buffered stays.
uint32_t rtp_aud_buf_setdelay(uint32_t index, uint32_t delay_ms) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr || delay_ms == 0 || delay_ms > b->max_delay) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    RTP_AUD_BUF_THRESHOLDS t{};
    if (!rtp_aud_buf_compute_thresholds(b->rate, delay_ms, &t)) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    apply_thresholds(b, t);
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_setinterval(uint32_t index, uint32_t interval_ms) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    b->interval_ms = interval_ms;
    return RTP_AUD_BUF_OK;
}

// Reports steady once the fill reaches the target plus two thirds of the set interval, 640 samples
// at 48 kHz and 20 ms. The stored mode stays buffering until a read completes, and until then each
// such query restarts the drift counts.
uint32_t rtp_aud_buf_getstate(uint32_t index, uint32_t* mode) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr || mode == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    const uint64_t ready_at =
        static_cast<uint64_t>(b->target) + static_cast<uint64_t>(b->rate) * b->interval_ms * 2 / 3000;
    if (b->mode == RTP_AUD_BUF_MODE_BUFFERING && rtp_aud_buf_fill(b) >= ready_at) {
        *mode = RTP_AUD_BUF_MODE_STEADY;
        restart_drift(b);
    } else {
        *mode = b->mode;
    }
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_getintpolcnt(uint32_t index, uint32_t* added, uint32_t* got) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr || added == nullptr || got == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    *added = b->intpol_add;
    *got = b->intpol_get;
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_clearintpolcnt(uint32_t index) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    b->intpol_add = 0;
    b->intpol_get = 0;
    return RTP_AUD_BUF_OK;
}

// The dropped count is in samples per channel and includes the part of a packet beyond the limit.
uint32_t rtp_aud_buf_getoverflowcnt(uint32_t index, uint32_t* cuts, uint32_t* dropped) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr || cuts == nullptr || dropped == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    *cuts = b->overflow_cuts;
    *dropped = b->overflow_dropped;
    return RTP_AUD_BUF_OK;
}
