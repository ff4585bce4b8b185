/*
 * Turns LFO register words into modulation samples, and smoothing codes into filter coefficients.
 * The setters decode a word into increment, start offset, waveform and polarity; Process then
 * steps a phase accumulator once per sample, shapes it and scales the result. The raw words are
 * kept so that a rate change can derive everything again. Codes are defined at 44.1 kHz and
 * rescaled, so speeds and smoothing times hold at other rates.
 */
#include "sef_lfo.h"

#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr uint32_t kCycle = 1u << 28;
constexpr uint32_t kMask = kCycle - 1;
constexpr float kWord = 1.0f / 32768.0f;

// Linear smoothing rates per code mod 64 at 44.1 kHz (entry 0 is the instant code 64).
constexpr double kLinear[64] = {
    2.0,          0.0477829315, 0.0477829315, 0.0477829315, 0.0477829315, 0.0436484925, 0.0436484925,
    0.0436484925, 0.0436065197, 0.0385964103, 0.0340215936, 0.0290896613, 0.0267714188, 0.0244874638,
    0.0239065792, 0.0204928983, 0.0171783268, 0.015818201,  0.0143560562, 0.0118100997, 0.0099366307,
    0.0088870823, 0.0076891799, 0.006646751,  0.0052139321, 0.0047472818, 0.0040746434, 0.0034227006,
    0.0027585633, 0.0024238792, 0.0020870124, 0.0017805569, 0.001398852,  0.0012273554, 0.0010529553,
    0.0008785506, 0.0007056291, 0.0006155936, 0.000527212,  0.0004411555, 0.0003540264, 0.0003093505,
    0.0002653644, 0.0002214394, 0.0001763936, 0.000154728,  0.0001325659, 0.0001105308, 0.0000884031,
    0.0000773244, 0.0000663023, 0.0000552385, 0.0000441585, 0.0000386952, 0.0000331028, 0.0000276024,
    0.000022209,  0.0000193394, 0.0000165514, 0.000013873,  0.0000110666, 0.0000096759, 0.0000083442,
    0.0};

// Raises what remains after one filter step, 1 - c, to the power 44100 / rate, so the decay per
// second stays equal. At 88200 Hz a c of 0.5 becomes 1 - sqrt(0.5), about 0.293.
double AtRate(double c, float rate) {
    if (rate == 44100.0f) {
        return c;
    }
    return 1.0 - std::pow(1.0 - c, 44100.0 / static_cast<double>(rate));
}

}  // namespace

const uint32_t s_lfoStartPhase[16] = {0x0,       0x1555556, 0x2000000, 0x2AAAAAC, 0x4000000, 0x5555558,
                                      0x6000000, 0x6AAAAA8, 0x8000000, 0x9555550, 0xA000000, 0xAAAAAB0,
                                      0xC000000, 0xD555550, 0xE000000, 0xEAAAAB0};

uint32_t sef_LfoIncrement(uint16_t word, float rate) {
    const uint32_t c = word & 0x3FFu;
    // Linear below 128; above that, each block of 64 codes doubles the step. The pieces join up:
    // 127 gives 2032, 128 gives 64 << 5 = 2048 and 192 gives 4096.
    const uint32_t base = c < 128 ? 16 * c : ((c % 64) + 64) << ((c / 64) + 3);
    if (rate <= 0.0f) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<double>(base) * 44100.0 / static_cast<double>(rate));
}

float itp_GetRateLfo(int code, float rate) {
    if (rate <= 0.0f) {
        return 0.0f;
    }
    // The low four bits lower the coefficient in steps of 1/32 and the bits above halve it: code
    // 15 gives 0.53125, code 16 gives 0.5.
    const double c = (1.0 - (code % 16) / 32.0) / std::ldexp(1.0, (code / 16) % 32);
    return static_cast<float>(AtRate(c, rate));
}

float itp_GetRateCoef(int code, float rate) {
    if (rate <= 0.0f) {
        return 0.0f;
    }
    code &= 127;
    if (code == 0 || code == 64) {
        return 1.0f;
    }
    if (code == 63 || code == 127) {
        return 0.0f;
    }
    if (code < 64) {
        // Four codes per halving: code 3 gives 0.625 / 4 = 0.15625 and code 4 gives 0.125.
        const double c = (1.0 - 4.0 * (code % 4) / 32.0) / std::ldexp(1.0, (code / 4) + 2);
        return static_cast<float>(AtRate(c, rate));
    }
    if (rate == 44100.0f) {
        return static_cast<float>(kLinear[code % 64]);
    }
    // Linear rates scale with the sample period, not through the exponential of AtRate.
    return static_cast<float>(kLinear[code % 64] * 44100.0 / static_cast<double>(rate));
}

Lfo::Lfo() {
    SetSampleRate(44100.0f);
}

void Lfo::SetSampleRate(float rate) {
    // The negated test also turns away NaN.
    if (!(rate > 0.0f)) {
        return;
    }
    sampleRate = rate;
    increment = sef_LfoIncrement(freqWord, sampleRate);
    // Decoding the stored word again recomputes the smoothing coefficient, which depends on the
    // rate set above.
    SetRegWave(waveWord);
    phase = 0;
    smoother.Reset();
}

void Lfo::SetRegFreq(uint16_t word) {
    freqWord = word;
    increment = sef_LfoIncrement(freqWord, sampleRate);
}

void Lfo::SetRegWave(uint16_t word) {
    waveWord = word;
    // 0xC200 decodes to polarity 1, waveform 4, phase index 2 (an eighth of a cycle) and no
    // smoothing.
    SetRegWave(word >> 15, (word >> 12) & 7, (word >> 8) & 15, word & 255);
}

void Lfo::SetRegWave(int pol, int wave, int phaseIndex, int smoothCode) {
    smoothing = smoothCode != 0;
    if (smoothing) {
        coef = itp_GetRateLfo(smoothCode, sampleRate);
        smoother.SetK(coef);
    }
    startOffset = s_lfoStartPhase[phaseIndex & 15];
    waveform = wave & 7;
    polarity = pol & 1;
}

void Lfo::SetRegReset() {
    phase = 0;
    smoother.Reset();
}

void Lfo::Process(float* buffer, int n) {
    const bool bipolar = polarity == 1;
    for (int k = 0; k < n; ++k) {
        // The offset is added on reading only, so a new start phase applies without restarting the
        // accumulator.
        const uint32_t q = (phase + startOffset) & kMask;
        int32_t s = 0;
        switch (waveform) {
            case 0: {
                // True in the first and last quarter of the cycle. The bipolar triangle starts at
                // 0, peaks at 32767 after a quarter and reaches -32768 at three quarters; the
                // unipolar one starts at 16384.
                const bool rising = ((q + 0xC000000u) >> 27 & 1u) != 0;
                const uint32_t t = rising ? q : (q ^ 0x7FFFFFFu);
                s = bipolar ? static_cast<int16_t>(t >> 11) : static_cast<int16_t>((t + (1u << 26)) >> 12);
                break;
            }
            case 1:
                s = (q >> 27 & 1u) == 0 ? 32767 : (bipolar ? -32768 : 0);
                break;
            case 2:
            case 3: {
                // The half-cycle shift makes the signed 16-bit cast start at -32768 and climb to
                // 32767; inverting the bits reverses the ramp.
                uint32_t t = (q + (bipolar ? (1u << 27) : 0u)) & kMask;
                if (waveform == 3) {
                    t ^= kMask;
                }
                s = bipolar ? static_cast<int16_t>(t >> 12) : static_cast<int32_t>(t >> 13);
                break;
            }
            case 4: {
                const int16_t* table = s_lfoSine[polarity];
                // Seven bits pick the segment and the lower 21 interpolate. Segment 127 reads
                // entry 128, which is why the table has 129 entries.
                const uint32_t i = (q >> 21) & 127u;
                const float f = static_cast<float>(q & 0x1FFFFFu) / static_cast<float>(1u << 21);
                buffer[k] =
                    (static_cast<float>(table[i]) + static_cast<float>(table[i + 1] - table[i]) * f) * kWord;
                phase = (phase + increment) & kMask;
                continue;
            }
            default:
                s = 0;
                break;
        }
        buffer[k] = static_cast<float>(s) * kWord;
        phase = (phase + increment) & kMask;
    }
    if (smoothing) {
        smoother.ProcessLPF(buffer, buffer, n);
    }
}

}  // namespace heff::dmi::up::sef
