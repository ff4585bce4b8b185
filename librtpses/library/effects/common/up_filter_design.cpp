/*
 * Turns a frequency index, a gain index and a quality into 16-bit filter words in three stages:
 * table lookup, closed-form float design and quantisation. up_SetIIR takes five float coefficients
 * from up_DesignIIR, scales and rounds them, lets Compensate move a unit within a group, and
 * saturates last. up_SetFIR goes the shorter way, from the gain table and a position straight to
 * rounding and saturation. The tables are the only shared state and are constant once filled.
 */
#include "up_filter_design.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// The position in this list is the frequency index, so the order is part of the parameter format:
// index 34 is 1000 Hz and index 60 is 20000 Hz.
constexpr std::array<double, 61> kFrequencyHz = {
    20,   22,   25,   28,   32,   36,   40,    45,    50,    56,    63,    70,    80,   90,   100,  110,
    125,  140,  160,  180,  200,  225,  250,   280,   315,   355,   400,   450,   500,  560,  630,  700,
    800,  900,  1000, 1100, 1200, 1400, 1600,  1800,  2000,  2200,  2500,  2800,  3200, 3600, 4000, 4500,
    5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000, 12000, 14000, 16000, 18000, 20000};

// Near half the rate the tangent grows without bound and past it turns negative: both are held at 8.
constexpr double kTanLimit = 8.0;

std::array<float, 64> TangentTable(double rateHz) {
    std::array<float, 64> table{};
    for (size_t i = 0; i < kFrequencyHz.size(); ++i) {
        const double f = kFrequencyHz[i];
        // The test on twice f keeps tan out of its negative branch, and the next line caps what is
        // left just below half the rate. At 11025 Hz the 5000 Hz entry is about 6.8, while 5600 Hz
        // is past half the rate and gets 8.
        const double t = f * 2.0 < rateHz ? std::tan(std::numbers::pi * f / rateHz) : kTanLimit;
        table[i] = static_cast<float>(t < kTanLimit ? t : kTanLimit);
    }
    return table;
}

std::array<float, 52> GainTable(bool squareRoot) {
    std::array<float, 52> table{};
    for (int i = 0; i <= 48; ++i) {
        // One step is 1 dB around unity at i = 24: i = 30 gives about 1.995, and its square root
        // about 1.413.
        const double g = std::pow(10.0, (i - 24) / 20.0);
        table[static_cast<size_t>(i)] = static_cast<float>(squareRoot ? std::sqrt(g) : g);
    }
    return table;
}

int Clamp(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

/** (16 >> shift) << 11 for shifts 0 to 4; 0 for any other. */
float ShiftScale(int shift) {
    // A larger shift trades resolution for range: shift 1 scales by 16384, so coefficients up to
    // just under 2 fit in a word.
    return shift >= 0 && shift <= 4 ? static_cast<float>((16 >> shift) << 11) : 0.0f;
}

/** A scaled coefficient rounded half away from zero (in float, as the word's arithmetic is), with its
 *  rounding error. Values beyond ±2^30 (never met with clamped arguments) are held there so the
 *  conversion stays defined. */
struct Rounded {
    int32_t value;
    // Rounded minus exact, so a positive error means the word is too high.
    float error;
};
Rounded Round(float c, float scale) {
    constexpr float kHold = 1073741824.0f;
    float v = c * scale;
    v = v > kHold ? kHold : (v < -kHold ? -kHold : v);
    // Adding half with the sign of v before truncating sends 2.5 to 3 (error 0.5) and -2.5 to -3
    // (error -0.5).
    const float r = std::trunc(v + std::copysign(0.5f, v));
    return {static_cast<int32_t>(r), r - v};
}

// Needed even for unity gain: 1.0 at shift 0 scales to 32768 and is stored as 32767.
int16_t Saturate(int32_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

/**
 * Moves one word of a group by a unit when the group's rounding errors sum below -0.5 (the word with
 * the smallest error rises; the earliest on a tie) or above 0.5 (the word with the largest error falls;
 * the latest on a tie).
 */
template <size_t N>
void Compensate(Rounded* const (&group)[N]) {
    float sum = 0.0f;
    for (const Rounded* w : group) {
        sum += w->error;
    }
    // With errors -0.4 and -0.3 the sum is -0.7; the first word rises by one, which brings the
    // group's total error to 0.3.
    if (sum < -0.5f) {
        size_t pick = 0;
        for (size_t k = 1; k < N; ++k) {
            if (group[k]->error < group[pick]->error) {
                pick = k;
            }
        }
        group[pick]->value += 1;
    } else if (sum > 0.5f) {
        size_t pick = N - 1;
        // The decrement happens inside the test, so the body sees N - 2 down to 0 and the unsigned
        // index is not used after it wraps.
        for (size_t k = N - 1; k-- > 0;) {
            if (group[k]->error > group[pick]->error) {
                pick = k;
            }
        }
        group[pick]->value -= 1;
    }
}

}  // namespace

// The extern declarations in the header give these const objects external linkage. The frequencies
// they are built from are constexpr, so they are ready whatever the initialisation order.
const std::array<float, 64> up_tTanFc11025 = TangentTable(11025.0);
const std::array<float, 64> up_tTanFc22050 = TangentTable(22050.0);
const std::array<float, 64> up_tTanFc25000 = TangentTable(25000.0);
const std::array<float, 64> up_tTanFc32000 = TangentTable(32000.0);
const std::array<float, 64> up_tTanFc44100 = TangentTable(44100.0);
const std::array<float, 64> up_tTanFc48000 = TangentTable(48000.0);
const std::array<float, 64> up_tTanFc50000 = TangentTable(50000.0);
const std::array<float, 52> up_tPowFil = GainTable(false);
const std::array<float, 52> up_tSqrtFil = GainTable(true);

// The table's rate stands in for the real one, so a corner scales with their ratio: at 16000 Hz
// the 22050 table is used and the 1000 Hz entry lands near 726 Hz.
const std::array<float, 64>& up_TanTableForRate(uint32_t rateHz) {
    if (rateHz < 11026) {
        return up_tTanFc11025;
    }
    if (rateHz < 22051) {
        return up_tTanFc22050;
    }
    if (rateHz < 25001) {
        return up_tTanFc25000;
    }
    if (rateHz < 32001) {
        return up_tTanFc32000;
    }
    if (rateHz < 44101) {
        return up_tTanFc44100;
    }
    if (rateHz < 48001) {
        return up_tTanFc48000;
    }
    return up_tTanFc50000;
}

std::array<float, 5> up_DesignIIR(uint32_t rateHz, int kind, int freqIndex, int gainIndex, int quality) {
    // The clamp is to the table size, not to the last frequency: indices 61 to 63 read a zero
    // entry and design with t = 0.
    const float t = up_TanTableForRate(rateHz)[static_cast<size_t>(Clamp(freqIndex, 0, 63))];
    const int g = Clamp(gainIndex, 40, 88);
    const bool boost = g >= 64;
    // Gain index 64 is entry 24, unity. For a cut such as 58, G is entry 18 (about 0.501) and the
    // mirrored Gc is entry 30 (about 1.995), so Gc is 1/G.
    const float G = up_tPowFil[static_cast<size_t>(g - 40)];
    const float S = up_tSqrtFil[static_cast<size_t>(g - 40)];
    // A cut takes the boost of the same size and moves it into the denominator.
    const float Gc = up_tPowFil[static_cast<size_t>(88 - g)];
    const float Sc = up_tSqrtFil[static_cast<size_t>(88 - g)];
    const float q = static_cast<float>(quality > 1 ? quality : 1);
    // The quality is in tenths, so this is t/Q: 7 means Q = 0.7. The floor of 1 above keeps the
    // division defined.
    const float k = 10.0f * t / q;
    const float tt = t * t;
    // t and k are never negative, so this and the other denominators below are at least 1.
    const float D = 1.0f + k + tt;
    const float p1 = (1.0f + t) * (1.0f + t);
    // The second-order sections other than the shelves and the cut share one denominator.
    const float B1 = (2.0f - 2.0f * tt) / D;
    const float B2 = (k - 1.0f - tt) / D;

    switch (kind) {
        // Kinds 0 and 1 are the first-order low-pass and high-pass; G is the gain at zero
        // frequency and at half the rate respectively.
        case 0:
            return {G * t / (1.0f + t), G * t / (1.0f + t), 0.0f, (1.0f - t) / (1.0f + t), 0.0f};
        case 1:
            return {G / (1.0f + t), -G / (1.0f + t), 0.0f, (1.0f - t) / (1.0f + t), 0.0f};
        // Low shelf: gain G at zero frequency, 1 at half the rate. Kind 3 is the reverse.
        case 2:
            if (boost) {
                return {(1.0f + G * t) / (1.0f + t), (G * t - 1.0f) / (1.0f + t), 0.0f,
                        (1.0f - t) / (1.0f + t), 0.0f};
            }
            return {(1.0f + t) / (1.0f + Gc * t), (t - 1.0f) / (1.0f + Gc * t), 0.0f,
                    (1.0f - Gc * t) / (1.0f + Gc * t), 0.0f};
        case 3:
            if (boost) {
                return {(t + G) / (t + 1.0f), (t - G) / (t + 1.0f), 0.0f, (1.0f - t) / (1.0f + t), 0.0f};
            }
            return {(t + 1.0f) / (t + Gc), (t - 1.0f) / (t + Gc), 0.0f, (Gc - t) / (Gc + t), 0.0f};
        case 4:
            return {G * tt / D, 2.0f * G * tt / D, G * tt / D, B1, B2};
        case 5:
            return {G / D, -2.0f * G / D, G / D, B1, B2};
        // Second-order low shelf with double real poles and zeros. S enters squared, so the gain
        // at zero frequency is G; the quality plays no part here or in kind 7, the high shelf.
        case 6: {
            if (boost) {
                const float u = S * t;
                return {(1.0f + u) * (1.0f + u) / p1, (2.0f * u * u - 2.0f) / p1,
                        (1.0f - u) * (1.0f - u) / p1, (2.0f - 2.0f * tt) / p1,
                        -((1.0f - t) * (1.0f - t)) / p1};
            }
            const float u = Sc * t;
            const float pu = (1.0f + u) * (1.0f + u);
            return {p1 / pu, (2.0f * tt - 2.0f) / pu, (1.0f - t) * (1.0f - t) / pu,
                    (2.0f - 2.0f * u * u) / pu, -((1.0f - u) * (1.0f - u)) / pu};
        }
        case 7: {
            if (boost) {
                return {(S + t) * (S + t) / p1, (2.0f * tt - 2.0f * G) / p1, (S - t) * (S - t) / p1,
                        (2.0f - 2.0f * tt) / p1, -((1.0f - t) * (1.0f - t)) / p1};
            }
            const float ps = (t + Sc) * (t + Sc);
            return {p1 / ps, (2.0f * tt - 2.0f) / ps, (1.0f - t) * (1.0f - t) / ps,
                    (2.0f * Gc - 2.0f * tt) / ps, -((Sc - t) * (Sc - t)) / ps};
        }
        // Band-pass with unity gain at the centre; the gain index has no effect, nor has it in
        // kind 9, the notch.
        case 8:
            return {k / D, 0.0f, -k / D, B1, B2};
        case 9:
            return {(1.0f + tt) / D, (2.0f * tt - 2.0f) / D, (1.0f + tt) / D, B1, B2};
        // Peak: G at the centre, 1 at both ends. At gain index 64 the numerator equals the
        // denominator and the section passes its input unchanged.
        case 10: {
            if (boost) {
                return {(1.0f + G * k + tt) / D, (2.0f * tt - 2.0f) / D, (1.0f - G * k + tt) / D, B1, B2};
            }
            const float Dc = 1.0f + Gc * k + tt;
            return {(1.0f + k + tt) / Dc, (2.0f * tt - 2.0f) / Dc, (1.0f - k + tt) / Dc,
                    (2.0f - 2.0f * tt) / Dc, (Gc * k - 1.0f - tt) / Dc};
        }
        case 11:
            return {G, 0.0f, 0.0f, 0.0f, 0.0f};
        default:
            return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    }
}

int up_SetIIR(uint32_t rateHz, int order, int shiftA, int shiftB, int kind, int freqIndex, int gainIndex,
              int quality, int16_t* out) {
    const std::array<float, 5> c = up_DesignIIR(rateHz, kind, freqIndex, gainIndex, quality);
    const float scaleA = ShiftScale(shiftA);
    const float scaleB = ShiftScale(shiftB);
    Rounded a0 = Round(c[0], scaleA);
    Rounded a1 = Round(c[1], scaleA);
    Rounded a2 = Round(c[2], scaleA);
    Rounded b1 = Round(c[3], scaleB);
    Rounded b2 = Round(c[4], scaleB);
    // B1 stands alone here, so its error has no partner to be balanced against.
    if (order == 1) {
        Compensate({&a0, &a1});
        out[0] = Saturate(a0.value);
        out[1] = Saturate(a1.value);
        out[2] = Saturate(b1.value);
        out[3] = 0;
        out[4] = 0;
        return 0;
    }
    // Compensation comes before saturation, so a word raised past 32767 is held there instead of
    // wrapping.
    Compensate({&a0, &a1, &a2});
    Compensate({&b1, &b2});
    if (order == 2) {
        out[0] = Saturate(a0.value);
        out[1] = Saturate(a1.value);
        out[2] = Saturate(a2.value);
        out[3] = Saturate(b1.value);
        out[4] = Saturate(b2.value);
    } else {
        // This layout has no room for A1, which suits kind 8, where A1 is 0. There A0 and A2 are
        // exact negatives, their errors cancel and neither word is moved.
        out[0] = Saturate(a0.value);
        out[1] = Saturate(a2.value);
        out[2] = Saturate(b1.value);
        out[3] = Saturate(b2.value);
        out[4] = 0;
    }
    return 0;
}

void up_SetFIR(int shift, int kind, int position, int gainIndex, int16_t* out) {
    const float G = up_tPowFil[static_cast<size_t>(Clamp(gainIndex, 40, 88) - 40)];
    // Positions -8 to 10 span x = 0 to 1, and position 1 gives two taps of equal size. The
    // position is not clamped.
    const float x = (static_cast<float>(position) + 8.0f) / 18.0f;
    float c0 = 0.0f;
    float c1 = 0.0f;
    switch (kind) {
        case 0:
            c0 = G * x;
            c1 = G * (1.0f - x);
            // 0.99997 times 32768 rounds to 32767, the largest word.
            if (shift == 0 && c0 > 0.99997f) {
                c0 = 0.99997f;
            }
            break;
        case 1:
            c0 = G * x;
            c1 = G * (x - 1.0f);
            break;
        case 2:
            c0 = G;
            break;
        default:
            break;
    }
    const float scale = ShiftScale(shift);
    out[0] = Saturate(Round(c0, scale).value);
    out[1] = Saturate(Round(c1, scale).value);
}
