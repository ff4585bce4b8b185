/*
 * Designs filter sections and runs integer samples through them. iirCalCoefFS does the work for
 * its two 44100 Hz wrappers: it checks the input, warps the frequency into K, takes raw terms from
 * design_row and divides them by the row's norm. iir2Apply then runs the designed section and
 * carries its two state values from call to call, so a stream can be cut into blocks. iir1Apply is
 * separate integer arithmetic on its own record, which the design functions do not touch.
 */
#include "iir.h"

#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kButterworthQ = 0.70710677f;

// One design before scaling: the other five values must be divided by norm before use. First-order
// types leave b2 and a2 at zero, so iir2Apply needs no special case for them.
struct Row {
    float norm, b0, b1, b2, a1, a2;
};

void set_identity(IIR_SECTION* s) {
    s->coef[IIR_COEF_B0] = 1.0f;
    s->coef[IIR_COEF_B1] = 0.0f;
    s->coef[IIR_COEF_B2] = 0.0f;
    s->coef[IIR_COEF_C1] = 0.0f;
    s->coef[IIR_COEF_C2] = 0.0f;
}

// The gain condition of each type: peaking and shelves need a non-zero gain, the pass filters a
// non-negative one, band-pass/notch take any.
bool gain_accepted(unsigned int type, float gain_db) {
    switch (type) {
        case IIR_TYPE_BANDPASS_NOTCH:
            return true;
        case IIR_TYPE_LOWPASS2:
        case IIR_TYPE_HIGHPASS2:
        case IIR_TYPE_LOWPASS1:
        case IIR_TYPE_HIGHPASS1:
            return gain_db >= 0.0f;
        default:
            // At 0 dB a peaking or shelf design has V = 1 and equal numerator and denominator, so
            // the identity section chosen by the caller gives the same response.
            return gain_db != 0.0f;
    }
}

// V and W are at least 1, because the caller passes the magnitude of the gain; the direction comes
// from boost alone.
Row design_row(unsigned int type, float K, float q, float V, float W, bool boost, bool non_negative_gain) {
    const float K2 = K * K;
    switch (type) {
        case IIR_TYPE_PEAKING:
            if (boost) {
                return {1 + K / q + K2,     1 + V * K / q + K2, 2 * (K2 - 1),
                        1 - V * K / q + K2, 2 * (K2 - 1),       1 - K / q + K2};
            }
            // A cut is the boost with numerator and denominator swapped, so +6 dB and -6 dB at the
            // same K and q cancel. The shelves below keep the same symmetry, which an edit to one
            // branch must preserve in the other.
            return {1 + V * K / q + K2, 1 + K / q + K2, 2 * (K2 - 1),
                    1 - K / q + K2,     2 * (K2 - 1),   1 - V * K / q + K2};
        case IIR_TYPE_BANDPASS_NOTCH:
            // Just the sign of the gain counts: zero or more selects the band-pass, a negative
            // gain the notch.
            if (non_negative_gain) {
                return {1 + K / q + K2, K / q, 0, -K / q, 2 * (K2 - 1), 1 - K / q + K2};
            }
            return {1 + K / q + K2, 1 + K2, 2 * (K2 - 1), 1 + K2, 2 * (K2 - 1), 1 - K / q + K2};
        case IIR_TYPE_LOW_SHELF2:
            if (boost) {
                return {(1 + K) * (1 + K), (1 + W * K) * (1 + W * K),
                        2 * (V * K2 - 1),  (1 - W * K) * (1 - W * K),
                        2 * (K2 - 1),      (1 - K) * (1 - K)};
            }
            return {(1 + W * K) * (1 + W * K), (1 + K) * (1 + K), 2 * (K2 - 1),
                    (1 - K) * (1 - K),         2 * (V * K2 - 1),  (1 - W * K) * (1 - W * K)};
        case IIR_TYPE_HIGH_SHELF2:
            if (boost) {
                return {(1 + K) * (1 + K), (W + K) * (W + K), 2 * (K2 - V),
                        (W - K) * (W - K), 2 * (K2 - 1),      (1 - K) * (1 - K)};
            }
            return {(W + K) * (W + K), (1 + K) * (1 + K), 2 * (K2 - 1),
                    (1 - K) * (1 - K), 2 * (K2 - V),      (W - K) * (W - K)};
        case IIR_TYPE_LOWPASS2:
            // With K = 1 the norm is 3.414, giving b0 = 0.293, b1 = 0.586, b2 = 0.293, c1 = 0 and
            // c2 = -0.172, which is a gain of 1 at 0 Hz.
            return {1 + K / kButterworthQ + K2, K2, 2 * K2, K2, 2 * (K2 - 1), 1 - K / kButterworthQ + K2};
        case IIR_TYPE_HIGHPASS2:
            return {1 + K / kButterworthQ + K2, 1, -2, 1, 2 * (K2 - 1), 1 - K / kButterworthQ + K2};
        case IIR_TYPE_LOWPASS1:
            return {1 + K, K, K, 0, K - 1, 0};
        case IIR_TYPE_HIGHPASS1:
            return {1 + K, 1, -1, 0, K - 1, 0};
        case IIR_TYPE_LOW_SHELF1:
            if (boost) {
                return {1 + K, 1 + V * K, V * K - 1, 0, K - 1, 0};
            }
            return {1 + V * K, 1 + K, K - 1, 0, V * K - 1, 0};
        case IIR_TYPE_HIGH_SHELF1:
            if (boost) {
                return {1 + K, V + K, K - V, 0, K - 1, 0};
            }
            return {V + K, 1 + K, K - 1, 0, K - V, 0};
        case IIR_TYPE_LOW_SHELF1_UPPER:
            if (boost) {
                return {1 + K / V, 1 + K, K - 1, 0, K / V - 1, 0};
            }
            return {1 + K, 1 + K / V, K / V - 1, 0, K - 1, 0};
        default:  // IIR_TYPE_HIGH_SHELF1_MOVED
            if (boost) {
                return {1 + V * K, V * (1 + K), V * (K - 1), 0, V * K - 1, 0};
            }
            return {1 + K, K + 1 / V, K - 1 / V, 0, K - 1, 0};
    }
}

// Float to int as a truncating cast, saturated so that an unstable section cannot cause an
// undefined conversion.
int to_int_truncated(float y) {
    constexpr float kMax = 2147483520.0f;  // largest float below 2^31
    if (std::isnan(y)) {
        return 0;
    }
    if (y >= kMax) {
        return std::numeric_limits<int>::max();
    }
    if (y <= -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(y);
}

// Multiplies by a fraction of 2^32: 1000 times 2^30 gives 250. The shift rounds down, so small
// negative products become -1, not 0.
int32_t high_word(int64_t product) {
    return static_cast<int32_t>(product >> 32);
}

}  // namespace

int iirCalCoefFS(unsigned int type, IIR_SECTION* s, float q, float f, float gain_db, double fs) {
    // The negated test also rejects a NaN q. A positive q is required even for types that ignore
    // it.
    if (s == nullptr || !(q > 0.0f)) {
        return 1;
    }
    // The identity fallback clears the memory too, so redesigning a section in mid-stream restarts
    // it from silence.
    s->flt_state[0] = 0.0f;
    s->flt_state[1] = 0.0f;
    // The type range is tested before design_row runs, which lets its default case stand for the
    // last type alone.
    if (!(f > 0.0f) || static_cast<double>(f) > fs / 2.0 || type < IIR_TYPE_PEAKING ||
        type > IIR_TYPE_HIGH_SHELF1_MOVED || !gain_accepted(type, gain_db)) {
        set_identity(s);
        return 0;
    }
    // The tangent offsets the frequency warping of the bilinear transform: f = 11025 at fs = 44100
    // gives tan(pi/4), so K = 1.
    const float K = std::tan(static_cast<float>(static_cast<double>(f * kPi) / fs));
    const bool boost = gain_db > 0.0f;
    const float V = std::pow(10.0f, (boost ? gain_db : -gain_db) / 20.0f);
    const float W = std::sqrt(V);
    const Row r = design_row(type, K, q, V, W, boost, gain_db >= 0.0f);
    s->coef[IIR_COEF_B0] = r.b0 / r.norm;
    s->coef[IIR_COEF_B1] = r.b1 / r.norm;
    s->coef[IIR_COEF_B2] = r.b2 / r.norm;
    s->coef[IIR_COEF_C1] = -(r.a1 / r.norm);
    s->coef[IIR_COEF_C2] = -(r.a2 / r.norm);
    return 0;
}

int iirCalCoef(unsigned int type, IIR_SECTION* s, float q, float f, float gain_db) {
    return iirCalCoefFS(type, s, q, f, gain_db, 44100.0);
}

int iirCalCoef2(const IIR_PARAM* p, IIR_SECTION* s) {
    if (p == nullptr) {
        return 1;
    }
    return iirCalCoefFS(p->type, s, p->q, p->f, p->gain, 44100.0);
}

void iir2Apply(const int* in, IIR_SECTION* s, int* out, int n) {
    const float b0 = s->coef[IIR_COEF_B0];
    const float b1 = s->coef[IIR_COEF_B1];
    const float b2 = s->coef[IIR_COEF_B2];
    const float c1 = s->coef[IIR_COEF_C1];
    const float c2 = s->coef[IIR_COEF_C2];
    float s1 = s->flt_state[0];
    float s2 = s->flt_state[1];
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(in[k]);
        // Feedback uses the unrounded y, so truncating the output adds no error to the state. x is
        // read before out[k] is written, which is what permits in-place use.
        const float y = b0 * x + s1;
        out[k] = to_int_truncated(y);
        s1 = b1 * x + c1 * y + s2;
        s2 = b2 * x + c2 * y;
    }
    s->flt_state[0] = s1;
    s->flt_state[1] = s2;
}

void iir1Apply(const int* in, IIR1_SECTION* s, int* out, int n) {
    uint32_t state = static_cast<uint32_t>(s->s);
    const unsigned shift = static_cast<unsigned>(s->shift) & 31u;
    for (int k = 0; k < n; ++k) {
        const int64_t x = in[k];
        const uint32_t sum = static_cast<uint32_t>(high_word(x * s->c0)) + state;
        // A 32-bit coefficient stays within half of 2^32 in magnitude, so the shift supplies
        // larger gains: c0 = 2^30 with shift 2 passes 1000 as 250 << 2 = 1000.
        const int32_t y = static_cast<int32_t>(sum << shift);
        out[k] = y;
        state = static_cast<uint32_t>(high_word(static_cast<int64_t>(y) * s->c2)) +
                static_cast<uint32_t>(high_word(x * s->c1));
    }
    if (n > 0) {
        s->s = static_cast<int32_t>(state);
    }
}
