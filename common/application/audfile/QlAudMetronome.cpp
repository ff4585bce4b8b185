/*
 * Makes an endless click track and finds the clicks again in finished blocks. A click is a list of
 * 16-bit mono samples, either a sine burst or a built-in sound converted to the host rate;
 * getSamples copies it to the start of a beat and leaves the rest silent. setParams just stores
 * its values and raises need_reset, so the rebuild runs inside the next getSamples call, outside
 * met_mutex, and the finished click is swapped in under the lock. The detector shares no state
 * with the generator: it works on the block contents and relies on the silence between clicks.
 */
#include "QlAudMetronome.h"

#include <aud_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <numbers>
#include <utility>

namespace {

// Stands in for a missing callback, so the detector can call m_click_func without a null test.
void dummyclickfunc(void*, const AUDFILE_METRONOME_CBPARAMS*) {}

constexpr int64_t kMinBpm = 30;
constexpr int64_t kMaxBpm = 300;
constexpr uint32_t kConverterRingBytes = 4096;
constexpr int kTrailingZeros = 301;  // flushes what the converter still holds of the click

// The length is cut to whole periods, and the phase gains pi per period, so the burst stops where
// the sine is back at zero. With 44100 Hz, a frequency of 2000 and 3 ms, period is 22 and length
// is 441 * 3 / 10 = 132, exactly six periods. A length below one period is raised to one. On
// failure out is untouched.
int sineClick(const AUDFILE_METRONOME_PARAMS& params, uint32_t rate, std::vector<int16_t>& out) {
    if ((rate != 44100 && rate != 48000) || params.frequency == 0) {
        return AUDFILE_ERR_FAILED;
    }
    const uint32_t period = rate / params.frequency;
    // period equals rate at a frequency of 1 and drops below 2 once the frequency exceeds half the
    // rate; both are refused.
    if (period == rate || period < 2) {
        return AUDFILE_ERR_FAILED;
    }
    const uint32_t length = ((rate % 65536) / 100) * params.length / 10;
    const uint32_t count = length < period ? period : length - length % period;
    out.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // The peak is 80 percent of full scale. Zeros occur singly, at multiples of period, so the
        // detector's count of three silent frames is not reached inside a burst.
        const double value = std::sin(3.1415926 / period * i) * 32767.0 * 0.8;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(value));
    }
    return AUDFILE_OK;
}

/** The built-in click converted to `rate` with the audio engine's factor converter; false when the
 *  converter cannot take the rates or gives nothing. */
bool convertClick(const std::vector<int16_t>& click, uint32_t rate, std::vector<int16_t>& out) {
    struct Work {
        std::array<unsigned char, kConverterRingBytes> in_storage;
        std::array<unsigned char, kConverterRingBytes> out_storage;
        std::array<unsigned char, kConverterRingBytes> workbuf;
        AUD_DSP_BUF in;
        AUD_DSP_BUF out;
        AUD_DSP_CONV converter;
    };
    // The converter state is large: it lives on the heap for the time of one rebuild.
    const auto work = std::unique_ptr<Work>(new (std::nothrow) Work);
    if (!work) {
        return false;
    }
    aud_dsp_InitDSPBuf(&work->in, work->in_storage.data(), kConverterRingBytes);
    aud_dsp_InitDSPBuf(&work->out, work->out_storage.data(), kConverterRingBytes);
    aud_dsp_SetBufConfig(&work->in, QlAudMetronome::kBuiltinRate, 16, 1);
    aud_dsp_SetBufConfig(&work->out, rate, 16, 1);
    if (aud_dsp_src_Init(&work->converter, &work->in, &work->out) != 0) {
        return false;
    }
    std::vector<int16_t> collected;
    const size_t total = click.size() + kTrailingZeros;
    // One sample goes in per round and the output is drained at once, so neither ring has to hold
    // the whole click.
    for (size_t i = 0; i < total; ++i) {
        const int16_t sample = i < click.size() ? click[i] : int16_t{0};
        unsigned char bytes[2];
        std::memcpy(bytes, &sample, sizeof(bytes));
        aud_dsp_StoreDSPBuf(&work->in, bytes, sizeof(bytes));
        const int stop = work->converter.process(&work->converter, &work->in, &work->out);
        // Clearing the lowest bit keeps the read to whole 16-bit samples; an odd byte waits in the
        // ring for the next round.
        const unsigned int whole = aud_dsp_GetDataSize(&work->out) & ~1u;
        if (whole > 0) {
            const unsigned int got = aud_dsp_ReadDSPBuf(work->workbuf.data(), &work->out, whole);
            for (unsigned int k = 0; k + 1 < got; k += 2) {
                int16_t value = 0;
                std::memcpy(&value, work->workbuf.data() + k, sizeof(value));
                collected.push_back(value);
            }
        }
        if (stop != 0) {
            break;
        }
    }
    if (collected.empty()) {
        return false;
    }
    out.swap(collected);
    return true;
}

/**
 * The detector reports a click at the first non-zero frame after three silent ones; a click that went
 * silent for three samples in its middle would be reported twice. Such gaps become the smallest
 * non-zero value of the neighbouring sign, which nobody hears.
 */
void fillSilentGaps(std::vector<int16_t>& click) {
    // Trailing zeros stay, because they belong to the silence after the click. Leading zeros are
    // filled with 1, so {0, 5, 0, 0, -3, 0} becomes {1, 5, 1, 1, -3, 0}. For an all-zero click,
    // end equals begin and nothing changes.
    const auto last = std::find_if(click.rbegin(), click.rend(), [](int16_t s) { return s != 0; });
    const auto end = last.base();
    int16_t sign = 1;
    for (auto it = click.begin(); it != end; ++it) {
        if (*it == 0) {
            *it = sign;
        } else {
            sign = *it > 0 ? int16_t{1} : int16_t{-1};
        }
    }
}

/** A short percussive sound: decaying partials (Hz, share) with a noise transient, faded to silence. */
std::vector<int16_t> synthesizeClick(size_t length, std::initializer_list<std::pair<double, double>> partials,
                                     double decay_ms, uint32_t seed) {
    std::vector<double> shape(length);
    const double rate = QlAudMetronome::kBuiltinRate;
    const double transient = rate * 0.0015;
    const size_t fade = length / 8;
    uint32_t noise = seed;
    double peak = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0.0;
        for (const auto& [frequency, share] : partials) {
            value += share * std::cos(2.0 * std::numbers::pi * frequency * t);
        }
        value *= std::exp(-t * 1000.0 / decay_ms);
        if (static_cast<double>(i) < transient) {
            noise = noise * 1664525u + 1013904223u;  // a fixed sequence: the click is the same every run
            // The upper 24 bits of the noise word are mapped to the range from -1 up to just below
            // 1.
            const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
            value += 0.5 * white * (1.0 - static_cast<double>(i) / transient);
        }
        // The last eighth falls linearly without reaching zero: for 1852 samples fade is 231, and
        // the factor runs from 231/232 down to 1/232.
        if (i + fade >= length) {
            value *= static_cast<double>(length - i) / static_cast<double>(fade + 1);
        }
        shape[i] = value;
        peak = std::max(peak, std::abs(value));
    }
    std::vector<int16_t> click(length);
    for (size_t i = 0; i < length; ++i) {
        // Dividing by the measured peak brings the loudest sample to 80 percent of full scale,
        // whatever the partials and noise add up to.
        click[i] = static_cast<int16_t>(std::lround(shape[i] / peak * 32767.0 * 0.8));
    }
    fillSilentGaps(click);
    return click;
}

}  // namespace

// Both clicks are built on first use and then stay for the whole run, so the returned reference
// remains valid. Any index other than 0 gives the second click.
const std::vector<int16_t>& QlAudMetronome::builtinClick(uint32_t index) {
    // A wood-block tick and a lower, longer bell-like knock.
    static const std::vector<int16_t> metronome_tone0 =
        synthesizeClick(1852, {{2200.0, 0.6}, {3650.0, 0.4}}, 5.0, 0x1234567u);
    static const std::vector<int16_t> metronome_tone1 =
        synthesizeClick(2884, {{800.0, 0.55}, {540.0, 0.3}, {1660.0, 0.15}}, 12.0, 0x7654321u);
    return index == 0 ? metronome_tone0 : metronome_tone1;
}

QlAudMetronome& QlAudMetronome::shared() {
    static QlAudMetronome metronome;
    return metronome;
}

QlAudMetronome::QlAudMetronome() : m_click_func(dummyclickfunc) {
    // No lock is needed here, since no other thread can know the object yet. The default
    // parameters give a click of 132 samples.
    buildClick(m_params, host_sample_rate, clicktone);
    changeBpmLocked(m_bpm);
}

int QlAudMetronome::setParams(const AUDFILE_METRONOME_PARAMS& params) {
    // Frequency and length are checked for type 0 alone; types 1 and 2 do not use them.
    if (params.type > 2 || (params.type == 0 && (params.frequency < 800 || params.frequency > 8000 ||
                                                 params.length < 3 || params.length > 100))) {
        return AUDFILE_ERR_PARAM;
    }
    const std::lock_guard lock(met_mutex);
    m_params = params;
    need_reset = true;
    return AUDFILE_OK;
}

void QlAudMetronome::changeBpm(int64_t bpm) {
    const std::lock_guard lock(met_mutex);
    changeBpmLocked(bpm);
}

// The caller holds met_mutex, except in the constructor. The beat is split into whole samples and
// a fraction: 130 beats per minute at 44100 Hz give 20353.846, so onebeat_samples is 20353 and
// onebeat_carry about 0.846. Position 0 makes the next sample start a beat.
void QlAudMetronome::changeBpmLocked(int64_t bpm) {
    m_bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    const double beat = host_sample_rate / static_cast<double>(m_bpm) * 60.0;
    onebeat_samples = static_cast<uint32_t>(beat);
    onebeat_carry = beat - onebeat_samples;
    onebeat_car_cal = 0.0;
    need_carry_chk = false;
    curr_sample_pos = 0;
}

int QlAudMetronome::buildClick(const AUDFILE_METRONOME_PARAMS& params, uint32_t rate,
                               std::vector<int16_t>& out) {
    if (params.type == 0) {
        return sineClick(params, rate, out);
    }
    if (params.type > 2) {
        return AUDFILE_ERR_FAILED;
    }
    const std::vector<int16_t>& builtin = builtinClick(params.type - 1);
    if (rate == kBuiltinRate || !convertClick(builtin, rate, out)) {
        out = builtin;  // a failed conversion keeps the 44100 Hz samples
        return AUDFILE_OK;
    }
    // Conversion can produce new zeros, even though the built-in click had its gaps filled
    // already.
    fillSilentGaps(out);
    return AUDFILE_OK;
}

int QlAudMetronome::initParams(uint32_t rate) {
    AUDFILE_METRONOME_PARAMS params;
    {
        // Parameters set from here on ask for another rebuild.
        const std::lock_guard lock(met_mutex);
        // Copying the parameters and clearing the flag under one lock means that a setParams call
        // during the build raises the flag again and is not lost.
        params = m_params;
        need_reset = false;
    }
    std::vector<int16_t> click;
    const int built = buildClick(params, rate, click);
    const std::lock_guard lock(met_mutex);
    // The rate is taken over even when the build failed and the old click stays. It must be set
    // before changeBpmLocked, which derives the beat length from it.
    host_sample_rate = rate;
    if (built == AUDFILE_OK) {
        clicktone.swap(click);
    }
    changeBpmLocked(m_bpm);
    return built;
}

int QlAudMetronome::getSamples(int16_t* out, int n) {
    if (n < 1 || out == nullptr) {
        return 0;
    }
    // The whole block starts out silent, so the silent stretches below merely advance the write
    // index.
    std::fill(out, out + n, int16_t{0});
    bool reset = false;
    uint32_t rate = 0;
    {
        const std::lock_guard lock(met_mutex);
        reset = need_reset;
        rate = host_sample_rate;
    }
    if (reset) {
        // initParams locks met_mutex itself and the mutex is not recursive, so the lock above has
        // to be released first.
        initParams(rate);
    }

    const std::lock_guard lock(met_mutex);
    int w = 0;
    int left = n;
    // Read after the possible rebuild, which sets the position back to 0.
    uint32_t pos = curr_sample_pos;
    const auto click_length = static_cast<uint32_t>(clicktone.size());
    // A host rate of 0 gives a beat of 0 samples, which the modulo below could not divide by.
    const uint32_t beat = std::max<uint32_t>(onebeat_samples, 1);
    while (left > 0) {
        const uint32_t p = pos % beat;
        int k = 0;
        if (p < click_length) {
            k = static_cast<int>(std::min<uint32_t>(click_length - p, static_cast<uint32_t>(left)));
            std::copy_n(clicktone.begin() + p, k, out + w);
            pos = p + static_cast<uint32_t>(k);
            // The flag is a member, so when a block ends right after the click, the next call
            // still adds the carry, once for that beat.
            need_carry_chk = true;
        } else {
            if (need_carry_chk) {
                // The first silent piece of a beat: the beat takes one sample more whenever the carried
                // fractions add up to a whole sample.
                onebeat_car_cal += onebeat_carry;
                // The extra sample uses up output but does not move pos, which lengthens this beat
                // by one. With a carry of 0.846 the first beat gets none, the second reaches
                // 1.692, gets one and keeps 0.692.
                if (onebeat_car_cal > 1.0) {
                    onebeat_car_cal -= 1.0;
                    w += 1;
                    left -= 1;
                }
                need_carry_chk = false;
            }
            k = static_cast<int>(std::min<uint32_t>(beat - p, static_cast<uint32_t>(left)));
            pos = p + static_cast<uint32_t>(k);
        }
        w += k;
        left -= k;
    }
    curr_sample_pos = pos;
    return w;
}

std::vector<int16_t> QlAudMetronome::getSamples(int n) {
    std::vector<int16_t> out(static_cast<size_t>(std::max(n, 0)));
    getSamples(out.data(), n);
    return out;
}

int64_t QlAudMetronome::bpm() const {
    const std::lock_guard lock(met_mutex);
    return m_bpm;
}

uint32_t QlAudMetronome::hostSampleRate() const {
    const std::lock_guard lock(met_mutex);
    return host_sample_rate;
}

AUDFILE_METRONOME_PARAMS QlAudMetronome::params() const {
    const std::lock_guard lock(met_mutex);
    return m_params;
}

std::vector<int16_t> QlAudMetronome::clickTone() const {
    const std::lock_guard lock(met_mutex);
    return clicktone;
}

void QlAudMetronome::setClickFunc(AUDFILE_METRONOME_CLICKFUNC func, void* user_data) {
    m_click_user_data.store(user_data);
    m_click_func.store(func != nullptr ? func : dummyclickfunc);
}

// m_click_state counts silent frames and persists across blocks, so silence split between two
// blocks still counts. The samples 0, 0, 0, 500 raise it to 3 and then trigger the call; the
// non-zero frames that follow hold it at 0, so one click is reported once.
void QlAudMetronome::detectClicks(const unsigned char* buf, unsigned int bytes) {
    if (buf == nullptr) {
        return;
    }
    for (unsigned int i = 0; i + 4 <= bytes; i += 4) {
        int16_t sample = 0;
        std::memcpy(&sample, buf + i, sizeof(sample));
        if (m_click_state < 3) {
            m_click_state = sample != 0 ? 0 : m_click_state + 1;
        } else if (sample != 0) {
            const AUDFILE_METRONOME_CBPARAMS params{1};
            m_click_func.load()(m_click_user_data.load(), &params);
            m_click_state = 0;
        }
    }
}
