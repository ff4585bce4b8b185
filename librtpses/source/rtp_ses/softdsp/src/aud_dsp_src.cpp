/*
 * Converts PCM between two rates by turning blocks of L input frames into M output frames with
 * cubic interpolation and a low-pass filter run twice. Init must succeed first: it reduces the
 * rates to L and M, designs the filters and tabulates the interpolation taps. Each pass then loads
 * a block behind four saved samples, converts it and saves the next four, so blocks join without a
 * gap. Falling rates filter before interpolating, others after, so the filter runs at the higher
 * rate either way.
 */
#include "aud_dsp.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// It must still be positive, or iirCalCoefFS returns 1 and leaves the section unwritten.
constexpr float kAntiAliasQ = 0.1f;  // not used by the Butterworth type
constexpr double kWeightScale = 16384.0;
constexpr uint32_t kMaxSampleBytes = 4;

// Samples carry two spare high bits inside the converter. A value beyond these limits would lose
// its sign when store_sample shifts it left by 2.
int32_t clamp_internal(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, AUD_DSP_INTERNAL_MIN, AUD_DSP_INTERNAL_MAX));
}

// Cubic Lagrange weights for the points -1, 0, 1, 2 around position t, in Q14.
void fill_phase(AUD_DSP_PHASE* phase, double p) {
    const int i = static_cast<int>(p);
    const double t = p - i;
    const double w[AUD_DSP_TAPS] = {
        -t * (t - 1.0) * (t - 2.0) / 6.0,
        (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0,
        -(t + 1.0) * t * (t - 2.0) / 2.0,
        (t + 1.0) * t * (t - 1.0) / 6.0,
    };
    for (uint32_t k = 0; k < AUD_DSP_TAPS; ++k) {
        // Point 0 sits at work index i + 2, two frames behind the block's own frame i, because the
        // first four places hold history. The largest i is L - 1, so the last tap is L + 3, the
        // final loaded sample, and no frame of the next block is needed.
        phase->tap[k].index = i + 1 + static_cast<int>(k);
        // Halfway between two samples (t = 0.5) the weights are -1024, 9216, 9216 and -1024, which
        // add up to 16384.
        phase->tap[k].weight = static_cast<int32_t>(w[k] * kWeightScale);
    }
}

int32_t interpolate(const AUD_DSP_PHASE& phase, const int32_t* work) {
    // A weight near 2^14 times a sample near 2^29 needs about 43 bits, hence the 64-bit sum.
    int64_t acc = 0;
    for (const AUD_DSP_TAP& tap : phase.tap) {
        acc += static_cast<int64_t>(tap.weight) * work[tap.index];
    }
    return clamp_internal(acc >> AUD_DSP_WEIGHT_SHIFT);
}

// Positions 0..3 of each channel's first work area take the previous block's last four samples,
// then L interleaved frames are read from the ring into positions 4.. .
void load_block(AUD_DSP_CONV* c, AUD_DSP_BUF* in, uint32_t channels) {
    const int bytes = static_cast<int>(in->sample_bytes);
    unsigned char sample[kMaxSampleBytes] = {};
    for (uint32_t ch = 0; ch < channels; ++ch) {
        std::memcpy(c->wbuf[ch], c->hist[ch], sizeof(c->hist[ch]));
    }
    for (uint32_t k = 0; k < c->in_block; ++k) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            // The read count goes unchecked because the callers enter only when a whole block is
            // held.
            aud_dsp_ReadDSPBuf(sample, in, in->sample_bytes);
            c->wbuf[ch][AUD_DSP_HISTORY + k] = aud_dsp_GetValueTo32(sample, bytes, AUD_DSP_INTERNAL_SHIFT);
        }
    }
}

void keep_history(AUD_DSP_CONV* c, uint32_t channels) {
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // Starting at in_block selects the last four of the L + 4 samples in the work area.
        std::memcpy(c->hist[ch], &c->wbuf[ch][c->in_block], sizeof(c->hist[ch]));
    }
}

void store_sample(AUD_DSP_BUF* out, int32_t v) {
    unsigned char sample[kMaxSampleBytes] = {};
    aud_dsp_SetValueFrom32(sample, out->sample_bytes, v, AUD_DSP_INTERNAL_SHIFT);
    aud_dsp_StoreDSPBuf(out, sample, out->sample_bytes);
}

// Both sections of a channel, from `from` through `via` back into `to`.
void filter_twice(IIR_SECTION* sections, int32_t* from, int32_t* via, int32_t* to, uint32_t n) {
    iir2Apply(from, &sections[0], via, static_cast<int>(n));
    iir2Apply(via, &sections[1], to, static_cast<int>(n));
}

}  // namespace

int aud_dsp_src_Init(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out) {
    const uint32_t channels = in->channels;
    if (channels == 0u || channels > AUD_DSP_MAX_CHANNELS || out->channels != channels ||
        in->sample_bytes == 0u || out->sample_bytes != in->sample_bytes) {
        return -1;
    }
    const uint32_t fi = in->rate;
    const uint32_t fo = out->rate;
    uint32_t g = std::gcd(fi, fo);
    // Two zero rates give a gcd of 0; dividing by 1 instead lets the range check below reject
    // them.
    if (g == 0u) {
        g = 1u;
    }
    uint32_t l = fi / g;
    uint32_t m = fo / g;
    // 48000 to 16000 reduces to 3 and 1, then becomes 12 and 4; 44100 to 48000 gives 147 and 160
    // and stays as it is.
    if (l <= 3u) {
        l *= 4u;
        m *= 4u;
    }
    // Each failure returns before the first write to c, so a converter set up earlier keeps its
    // old state.
    if (l < 1u || l > AUD_DSP_MAX_BLOCK || m < 1u || m > AUD_DSP_MAX_BLOCK) {
        return -1;
    }
    c->process = fi > fo ? aud_dsp_src_DownSampling : aud_dsp_src_OverSampling;
    // For 48000 to 16000 this is 0.9 * 8000 = 7200 Hz, below half of the lower rate.
    const float fc = static_cast<float>(0.9 * static_cast<double>(std::min(fi, fo) / 2u));
    for (uint32_t ch = 0; ch < channels; ++ch) {
        iirCalCoefFS(IIR_TYPE_LOWPASS2, &c->iir[ch][0], kAntiAliasQ, fc, 0.0f, std::max(fi, fo));
        // The copy takes the coefficients and the freshly cleared memory; from here on each
        // section keeps its own state.
        c->iir[ch][1] = c->iir[ch][0];
    }
    c->in_block = l;
    c->out_block = m;
    const double step = static_cast<double>(l) / static_cast<double>(m);
    for (uint32_t j = 0; j < m; ++j) {
        fill_phase(&c->table[j], j * step);
    }
    std::memset(c->hist, 0, sizeof(c->hist));
    return 0;
}

int aud_dsp_src_DownSampling(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out) {
    const uint32_t channels = in->channels;
    const uint32_t need = channels * c->in_block * in->sample_bytes;
    // Room is tested with the input block's size, which exceeds the output's when the rate falls.
    // Stereo 16-bit at 12 to 4 frames waits for 48 free bytes and writes 16.
    while (aud_dsp_GetDataSize(in) >= need && aud_dsp_GetFreeSize(out) >= need) {
        load_block(c, in, channels);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            int32_t* input = &c->wbuf[ch][AUD_DSP_HISTORY];
            // The four history samples in front are left out, since they were filtered and clamped
            // with the previous block.
            filter_twice(c->iir[ch], input, &c->wbuf[ch + 2][AUD_DSP_HISTORY], input, c->in_block);
            for (uint32_t k = 0; k < c->in_block; ++k) {
                input[k] = clamp_internal(input[k]);
            }
        }
        for (uint32_t j = 0; j < c->out_block; ++j) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                store_sample(out, interpolate(c->table[j], c->wbuf[ch]));
            }
        }
        keep_history(c, channels);
    }
    return 0;
}

int aud_dsp_src_OverSampling(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out) {
    const uint32_t channels = in->channels;
    const uint32_t need = in->sample_bytes * channels * c->in_block;
    const uint32_t room = in->sample_bytes * channels * c->out_block;
    while (aud_dsp_GetDataSize(in) >= need && aud_dsp_GetFreeSize(out) >= room) {
        load_block(c, in, channels);
        for (uint32_t j = 0; j < c->out_block; ++j) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                c->wbuf[ch + 2][j] = interpolate(c->table[j], c->wbuf[ch]);
            }
        }
        // This must come before the filtering, which uses the first work area as scratch space;
        // here the history holds unfiltered input.
        keep_history(c, channels);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            filter_twice(c->iir[ch], c->wbuf[ch + 2], c->wbuf[ch], c->wbuf[ch + 2], c->out_block);
        }
        for (uint32_t j = 0; j < c->out_block; ++j) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                // The filter can overshoot after interpolate has clamped, so the limit is applied
                // again before storing.
                store_sample(out, clamp_internal(c->wbuf[ch + 2][j]));
            }
        }
    }
    return 0;
}
