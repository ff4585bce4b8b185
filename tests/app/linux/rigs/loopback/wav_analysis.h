#pragma once
/* Reading WAV files with libsndfile and measuring a tone in them: a least-squares fit of one sine (plus
 * an offset) at a given frequency, the ratio of the fitted tone's power to everything else, the
 * strongest frequency in a range, and the span in which a signal is present. */

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace veltrano_test {

struct WavData {
    int rate = 0;
    int channels = 0;
    int format = 0;
    int64_t frames = 0;
    std::vector<double> samples;  // interleaved, -1..1
};

inline bool readWav(const std::string& path, WavData* out, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = std::string("cannot read ") + path + ": " + sf_strerror(nullptr);
        return false;
    }
    out->rate = info.samplerate;
    out->channels = info.channels;
    out->format = info.format;
    out->frames = info.frames;
    out->samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0);
    const sf_count_t got = sf_readf_double(file, out->samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) {
        *error = "short read of " + path;
        return false;
    }
    return true;
}

inline bool writeWav16(const std::string& path, int rate, int channels, const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool is_ok = sf_write_double(file, samples.data(), count) == count;
    return sf_close(file) == 0 && is_ok;
}

/** One channel between two times (seconds), clipped to the file. */
inline std::vector<double> channelPart(const WavData& wav, int channel, double from_s, double to_s) {
    const auto first = static_cast<int64_t>(std::max(0.0, from_s) * wav.rate);
    const auto last = std::min<int64_t>(wav.frames, static_cast<int64_t>(to_s * wav.rate));
    std::vector<double> part;
    for (int64_t f = first; f < last; ++f) {
        part.push_back(wav.samples[static_cast<size_t>(f * wav.channels + channel)]);
    }
    return part;
}

struct ToneFit {
    double amplitude = 0;   // of the fitted sine
    double tone_power = 0;  // mean square of the fitted sine
    double rest_power = 0;  // mean square of what the fit leaves (offset included)
    double tone_to_rest_db() const { return 10.0 * std::log10(tone_power / std::max(rest_power, 1e-20)); }
};

/** Least-squares fit of a*cos + b*sin + c at `frequency_hz`. */
inline ToneFit fitTone(const std::vector<double>& x, double rate, double frequency_hz) {
    ToneFit fit;
    const size_t n = x.size();
    if (n < 3) {
        return fit;
    }
    // Normal equations of the three basis functions.
    double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0;
    const double w = 2.0 * std::numbers::pi * frequency_hz / rate;
    for (size_t i = 0; i < n; ++i) {
        const double c = std::cos(w * static_cast<double>(i));
        const double s = std::sin(w * static_cast<double>(i));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        c1 += c;
        s1 += s;
        xc += x[i] * c;
        xs += x[i] * s;
        x1 += x[i];
    }
    const double nn = static_cast<double>(n);
    // Solve [[cc cs c1][cs ss s1][c1 s1 n]] [a b k] = [xc xs x1] by Cramer's rule.
    const auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                         double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
    };
    const double d = det3(cc, cs, c1, cs, ss, s1, c1, s1, nn);
    if (std::fabs(d) < 1e-12) {
        return fit;
    }
    const double a = det3(xc, cs, c1, xs, ss, s1, x1, s1, nn) / d;
    const double b = det3(cc, xc, c1, cs, xs, s1, c1, x1, nn) / d;
    const double k = det3(cc, cs, xc, cs, ss, xs, c1, s1, x1) / d;
    double tone = 0, rest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = a * std::cos(w * static_cast<double>(i)) + b * std::sin(w * static_cast<double>(i));
        tone += t * t;
        const double r = x[i] - t - k;
        rest += r * r;
    }
    // The offset counts as "everything else" too.
    rest += k * k * nn;
    fit.amplitude = std::hypot(a, b);
    fit.tone_power = tone / nn;
    fit.rest_power = rest / nn;
    return fit;
}

/** The tone-to-rest figure of each block of `block_s` seconds, each fitted on its own. */
inline std::vector<double> blockToneToRest(const std::vector<double>& x, double rate, double frequency_hz,
                                           double block_s) {
    std::vector<double> figures;
    const auto block = static_cast<size_t>(block_s * rate);
    for (size_t at = 0; block > 0 && at + block <= x.size(); at += block) {
        const std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(at),
                                       x.begin() + static_cast<std::ptrdiff_t>(at + block));
        figures.push_back(fitTone(part, rate, frequency_hz).tone_to_rest_db());
    }
    return figures;
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double shareAtLeast(const std::vector<double>& values, double threshold) {
    if (values.empty()) {
        return 0;
    }
    const auto count = std::count_if(values.begin(), values.end(), [&](double v) { return v >= threshold; });
    return static_cast<double>(count) / static_cast<double>(values.size());
}

/** The frequency in [low, high] (steps of `step_hz`) whose fitted sine carries the most power. */
inline double strongestFrequency(const std::vector<double>& x, double rate, double low, double high,
                                 double step_hz) {
    double best = low;
    double best_power = -1;
    for (double f = low; f <= high; f += step_hz) {
        const double power = fitTone(x, rate, f).tone_power;
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    return best;
}

struct Span {
    double start_s = -1;
    double end_s = -1;
    double length_s() const { return end_s - start_s; }
};

/** First and last 10 ms window whose RMS is above `threshold`; start -1 when none is. */
inline Span activeSpan(const std::vector<double>& x, double rate, double threshold) {
    Span span;
    const auto window = static_cast<size_t>(rate / 100);
    for (size_t at = 0; at + window <= x.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) {
            sum += x[i] * x[i];
        }
        if (std::sqrt(sum / static_cast<double>(window)) > threshold) {
            if (span.start_s < 0) {
                span.start_s = static_cast<double>(at) / rate;
            }
            span.end_s = static_cast<double>(at + window) / rate;
        }
    }
    return span;
}

/** A stereo sine of `seconds`, optionally with white noise of RMS `noise_rms` (seeded). */
inline std::vector<double> stereoTone(double frequency_hz, double amplitude, double rate, double seconds,
                                      double noise_rms = 0, uint32_t seed = 1) {
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<double> samples(2 * frames);
    uint32_t state = seed;
    const auto uniform = [&state] {  // xorshift32, -0.5..0.5
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 4294967296.0 - 0.5;
    };
    const double noise_scale = noise_rms * std::sqrt(12.0);
    for (size_t f = 0; f < frames; ++f) {
        const double v =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency_hz * static_cast<double>(f) / rate);
        samples[2 * f] = v + noise_scale * uniform();
        samples[2 * f + 1] = v + noise_scale * uniform();
    }
    return samples;
}

}  // namespace veltrano_test
