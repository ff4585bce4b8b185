/*
 * ICF bit stream. A packet is channel 0's runs, then for a second channel one zero byte and channel 1's
 * runs. A channel's values are its first sample, then previous-minus-current differences, wrapped to
 * the sample width; all taken after an arithmetic right shift by `shift`. Values go in groups of four;
 * consecutive groups of one width form a run of at most 63 groups:
 *
 *    7   6   5                   0
 *   +-------+---------------------+-----------------------------+
 *   | width |  groups (1 to 63)   | groups x 4 packed values    |
 *   +-------+---------------------+-----------------------------+
 *   width 0: 4 bits (2 bytes/group)  1: 8 bits (4)  2: 12 bits (6)  3: 16 bits (8)
 *
 * 4-bit values pair up high nibble first; 12-bit pairs take three bytes (a[11:4], a[3:0]b[11:8], b[7:0]);
 * 16-bit values are big-endian. A header byte of 0 is the channel separator.
 */
#include "rtp_aud_codec.h"
#include "rtp_aud_codec_internal.h"
#include "rtp_aud_icf_internal.h"

#include <algorithm>
#include <cstring>

namespace {

struct IcfFormat {
    uint32_t channels;
    uint32_t bytes;
    uint32_t shift;
};

bool read_format(const RTP_AUD_CODEC_IO* io, IcfFormat* format) {
    if (!rtp_aud_codec_io_usable(io) || io->ctx == nullptr) {
        return false;
    }
    const auto* ctx = static_cast<const RTP_AUD_ICF_CTX*>(io->ctx);
    if ((ctx->channels != 1 && ctx->channels != 2) || (ctx->bytes != 1 && ctx->bytes != 2)) {
        return false;
    }
    format->channels = ctx->channels;
    format->bytes = ctx->bytes;
    format->shift = std::min<uint32_t>(ctx->shift, 8);
    return true;
}

/** The context of a call with a usable record and context, results cleared; null otherwise. */
RTP_AUD_ICF_CTX* begin_call(RTP_AUD_CODEC_IO* io, IcfFormat* format) {
    if (!read_format(io, format)) {
        return nullptr;
    }
    io->consumed = 0;
    io->produced = 0;
    return static_cast<RTP_AUD_ICF_CTX*>(io->ctx);
}

int32_t read_sample(const uint8_t* in, uint32_t index, uint32_t bytes) {
    if (bytes == 1) {
        return static_cast<int8_t>(in[index]);
    }
    int16_t sample = 0;
    std::memcpy(&sample, in + 2 * index, sizeof sample);
    return sample;
}

/** Of two values, the one that needs more bits: the larger magnitude, the positive one on a tie. */
int16_t wider(int16_t a, int16_t b) {
    const int32_t mag_a = a < 0 ? -static_cast<int32_t>(a) : a;
    const int32_t mag_b = b < 0 ? -static_cast<int32_t>(b) : b;
    if (mag_b > mag_a || (mag_b == mag_a && b > a)) {
        return b;
    }
    return a;
}

/** Values (first sample, then differences) and group peaks of one channel. */
void compute_values(RTP_AUD_ICF_CTX* ctx, uint32_t channel, const IcfFormat& format, const uint8_t* in,
                    uint32_t frames) {
    int16_t* values = ctx->enc_diff[channel];
    int32_t previous = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const int32_t x = read_sample(in, k * format.channels + channel, format.bytes) >> format.shift;
        const int32_t value = (k == 0) ? x : previous - x;
        values[k] = (format.bytes == 1) ? static_cast<int8_t>(value) : static_cast<int16_t>(value);
        previous = x;
    }
    for (uint32_t g = 0; g < frames / 4; ++g) {
        const int16_t* group = values + 4 * g;
        ctx->enc_peak[channel][g] = wider(wider(group[0], group[1]), wider(group[2], group[3]));
    }
}

/** One channel's packed output while it is being built. */
struct RunState {
    uint8_t* stage;
    uint32_t length;
    uint32_t header_at;
    uint32_t width_code;
    uint32_t groups;  // groups in the open run; 0 when no run is open
};

bool opens_run(const RunState& run, uint32_t width_code) {
    return run.groups == 0 || run.width_code != width_code || run.groups == RTP_AUD_ICF_MAX_RUN_GROUPS;
}

void pack_group(RunState* run, uint32_t width_code, const int16_t* values) {
    if (opens_run(*run, width_code)) {
        run->header_at = run->length;
        run->stage[run->length++] = static_cast<uint8_t>(width_code << 6);
        run->width_code = width_code;
        run->groups = 0;
    }
    run->length +=
        wx_funcs[width_code](run->stage + run->length, RTP_AUD_ICF_STAGE_BYTES - run->length, values, 4);
    ++run->groups;
    ++run->stage[run->header_at];
}

/** Packs whole groups, the same for every channel, while the budget and the staging areas allow. */
uint32_t pack_groups(RTP_AUD_ICF_CTX* ctx, const IcfFormat& format, uint32_t groups, int64_t budget,
                     RunState* runs) {
    for (uint32_t g = 0; g < groups; ++g) {
        int64_t cost = 0;
        for (uint32_t c = 0; c < format.channels; ++c) {
            const uint32_t code = rtp_aud_icf_width_code(ctx->enc_peak[c][g]);
            const uint32_t channel_cost =
                (opens_run(runs[c], code) ? 1u : 0u) + rtp_aud_icf_group_bytes(code);
            if (runs[c].length + channel_cost > RTP_AUD_ICF_STAGE_BYTES) {
                return g;
            }
            cost += channel_cost;
        }
        if (cost > budget) {
            return g;
        }
        budget -= cost;
        for (uint32_t c = 0; c < format.channels; ++c) {
            pack_group(&runs[c], rtp_aud_icf_width_code(ctx->enc_peak[c][g]), ctx->enc_diff[c] + 4 * g);
        }
    }
    return groups;
}

}  // namespace

uint32_t rtp_aud_icf_init() {
    return RTP_AUD_CODEC_OK;
}

uint32_t rtp_aud_icf_encode(RTP_AUD_CODEC_IO* io) {
    IcfFormat format{};
    RTP_AUD_ICF_CTX* ctx = begin_call(io, &format);
    if (ctx == nullptr) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    const uint32_t separators = format.channels - 1;
    if (io->out_cap < separators) {
        return RTP_AUD_CODEC_OK;  // no room even for the separator: nothing is packed
    }

    uint32_t frames = io->in_len / (format.channels * format.bytes);
    frames = std::min(frames - frames % 4, RTP_AUD_ICF_MAX_FRAMES);
    for (uint32_t c = 0; c < format.channels; ++c) {
        compute_values(ctx, c, format, io->in, frames);
    }

    RunState runs[2] = {};
    for (uint32_t c = 0; c < format.channels; ++c) {
        runs[c].stage = reinterpret_cast<uint8_t*>(ctx->enc_stage[c]);
    }
    const uint32_t packed = pack_groups(ctx, format, frames / 4, io->out_cap - separators, runs);

    uint32_t produced = 0;
    for (uint32_t c = 0; c < format.channels; ++c) {
        if (c > 0) {
            io->out[produced++] = 0;
        }
        std::memcpy(io->out + produced, runs[c].stage, runs[c].length);
        produced += runs[c].length;
    }
    io->consumed = packed * 4 * format.bytes * format.channels;
    io->produced = produced;

    // With nothing packed the ratio has no meaning; keep the last one instead of poisoning it with NaN.
    if (io->consumed > 0) {
        double ratio = static_cast<double>(io->produced) / static_cast<double>(io->consumed);
        if (format.bytes == 1) {
            ratio /= 2.0;
        }
        ctx->ratio = static_cast<double>(0.99f) * ctx->ratio + static_cast<double>(0.01f) * ratio;
    }
    return RTP_AUD_CODEC_OK;
}

uint32_t rtp_aud_icf_decode(RTP_AUD_CODEC_IO* io) {
    IcfFormat format{};
    RTP_AUD_ICF_CTX* ctx = begin_call(io, &format);
    if (ctx == nullptr) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }

    uint32_t counts[2] = {0, 0};
    uint32_t channel = 0;
    uint32_t pos = 0;
    while (pos < io->in_len) {
        const uint32_t header = io->in[pos++];
        if (header == 0) {
            if (++channel == format.channels) {
                break;
            }
            continue;
        }
        const uint32_t code = header >> 6;
        const uint32_t groups = header & 0x3F;
        const uint32_t run_bytes = groups * rtp_aud_icf_group_bytes(code);
        if (io->in_len - pos < run_bytes) {
            io->consumed = io->in_len;  // truncated packet: dropped whole
            return RTP_AUD_CODEC_OK;
        }
        counts[channel] += rd_funcs[code](ctx->dec_values[channel] + counts[channel],
                                          RTP_AUD_ICF_MAX_FRAMES - counts[channel], io->in + pos, groups * 4);
        pos += run_bytes;
    }
    io->consumed = pos;

    for (uint32_t c = channel + 1; c < format.channels; ++c) {
        std::fill_n(ctx->dec_values[c], counts[0], int16_t{0});
        counts[c] = counts[0];
    }
    uint32_t frames = io->out_cap / format.bytes / format.channels;
    for (uint32_t c = 0; c < format.channels; ++c) {
        frames = std::min(frames, counts[c]);
    }

    for (uint32_t c = 0; c < format.channels; ++c) {
        int16_t* values = ctx->dec_values[c];
        uint16_t sample = 0;
        for (uint32_t k = 0; k < frames; ++k) {
            sample = (k == 0) ? static_cast<uint16_t>(values[0])
                              : static_cast<uint16_t>(sample - static_cast<uint16_t>(values[k]));
            const uint32_t index = k * format.channels + c;
            if (format.bytes == 1) {
                io->out[index] = static_cast<uint8_t>(sample & 0xFF);
            } else {
                const auto shifted = static_cast<uint16_t>(sample << format.shift);
                std::memcpy(io->out + 2 * index, &shifted, sizeof shifted);
            }
        }
    }
    io->produced = frames * format.bytes * format.channels;
    return RTP_AUD_CODEC_OK;
}

const RTP_AUD_CODEC_FUNCS rtp_aud_icf_funcs = {rtp_aud_icf_decode, rtp_aud_icf_encode};
