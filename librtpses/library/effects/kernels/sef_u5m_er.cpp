/*
 * Register writes become gains, filter settings and delay addresses, which a page-by-page process
 * then uses. SetCoef scales each accepted word through kScale, keeps it in coef and hands copies
 * to the filters, tapGain and levels, while SetAdrs fills the address slots that ProcessPageDelay
 * reads. ProcessPage gets a mono page from SendAndDry, filters it in place, and lets
 * ProcessPageDelay replace it with the left wet side while filling the right page, before AddWet
 * finishes the output.
 */
#include "sef_u5m_er.h"

#include "sef_saturation.h"

#include <algorithm>
#include <iterator>

namespace heff::dmi::up::sef {
namespace {

constexpr int kMixPage = 512;
// The two pages start 64 floats apart, so a mix page longer than 64 samples would run into the
// right page.
constexpr int kRightPage = 576;

/** Scale of each coefficient register (Q15, Q14 or Q13), 0 where nothing reads it. */
constexpr auto kScale = [] {
    struct Table {
        float v[96];
    } t{};
    for (float& s : t.v) {
        s = 1.0f;
    }
    for (int r = 4; r <= 31; ++r) {
        t.v[r] = s_fS1;
    }
    // Overrides part of the range set just above, so it must come second: these five registers
    // belong to the third filter, as (14 - 4) / 5 = 2.
    for (int r = 14; r <= 18; ++r) {
        t.v[r] = s_fS2;
    }
    t.v[33] = s_fS1;
    t.v[34] = s_fS1;
    for (int r = 64; r <= 71; ++r) {
        t.v[r] = s_fS1;
    }
    // A zero scale makes SetCoef drop the write, so coef keeps its initial 0 for these registers.
    for (int r : {32, 35, 38, 39, 40, 41}) {
        t.v[r] = 0.0f;
    }
    return t;
}();

// Address slots (register / 3).
constexpr int kOddTap[9] = {2, 3, 4, 5, 6, 7, 10, 13, 14};
constexpr int kEvenTap[9] = {17, 18, 19, 20, 23, 24, 25, 26, 27};
constexpr int kLineWrite = 21, kFeedbackTap = 29;
constexpr int kAp1w = 8, kAp2w = 9, kAp3w = 22, kAp4w = 28, kAp1r = 0, kAp2r = 1, kAp3r = 15, kAp4r = 16;
constexpr int kCrossLw = 12, kCrossLr = 30, kCrossRw = 11, kCrossRr = 31;

// Accepts the 32 multiples of three from 0 to 93, so index / 3 in SetAdrs stays within the 32
// entries of adrs.
constexpr bool IsAddressRegister(uint16_t r) {
    switch (r) {
        case 63:
        case 6:
        case 9:
        case 12:
        case 15:
        case 18:
        case 21:
        case 30:
        case 39:
        case 42:
        case 51:
        case 54:
        case 57:
        case 60:
        case 69:
        case 72:
        case 75:
        case 78:
        case 81:
        case 87:
        case 24:
        case 27:
        case 66:
        case 84:
        case 0:
        case 3:
        case 45:
        case 48:
        case 36:
        case 90:
        case 33:
        case 93:
            return true;
        default:
            return false;
    }
}

}  // namespace

McdU5mEr::McdU5mEr(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea), memory(delayMemory, delayFloats), levels({72, 73, 74, 75, 76, 77}) {}

// Clears the running state only: coefficients, addresses, tap gains and the contents of the shared
// delay cells are left as they are.
void McdU5mEr::Reset() {
    memory.Rewind();
    std::fill(std::begin(sums), std::end(sums), 0.0f);
    feedback = fbRead1 = fbRead2 = 0.0f;
    crossL = crossR = 0.0f;
    for (IirD1M& f : filters) {
        f.Reset();
    }
    levels.Reset();
}

void McdU5mEr::SetSampleRate(float rate) {
    levels.SetSampleRate(rate);
}

void McdU5mEr::SetCoef(short value, uint16_t index) {
    if (index >= 96 || kScale.v[index] == 0.0f) {
        return;
    }
    const float v = static_cast<float>(value) * s_fNrm16 * kScale.v[index];
    coef[index] = v;
    if (index >= 4 && index <= 18) {
        // A1, A2, A0, B1, B2 of filters 1 to 3.
        IirD1M& f = filters[(index - 4) / 5];
        // Register 11, for example, gives (11 - 4) / 5 = 1 and 7 % 5 = 2, which is A0 of the
        // second filter.
        switch ((index - 4) % 5) {
            case 0:
                f.SetA1(v);
                break;
            case 1:
                f.SetA2(v);
                break;
            case 2:
                f.SetA0(v);
                break;
            case 3:
                f.SetB1(v);
                break;
            default:
                f.SetB2(v);
                break;
        }
    } else if (index >= 42 && index <= 50) {
        tapGain[index - 42][0] = v;
    } else if (index >= 51 && index <= 59) {
        tapGain[index - 51][1] = v;
    } else if (index >= 87) {
        // The even taps' ranges are crossed: 87 to 95 fill column 2 and 78 to 86 column 3.
        // Register 89 sets tapGain[2][2], the weight of address slot 19 in sums[2].
        tapGain[index - 87][2] = v;
    } else if (index >= 78 && index <= 86) {
        tapGain[index - 78][3] = v;
    }
    levels.Update(coef, index);
}

void McdU5mEr::SetAdrs(uint32_t value, uint16_t index) {
    if (IsAddressRegister(index)) {
        adrs[index / 3] = value;
    }
}

int McdU5mEr::ProcessPage(float** in, float** out, int frames) {
    const int n = std::clamp(frames, 0, SEF_PAGE);
    // A count of 0 or less returns before the levels, the filters or the output are touched.
    if (n == 0) {
        return 1;
    }
    float* mix = scratch + kMixPage;
    float* right = scratch + kRightPage;
    levels.SendAndDry(in, out, mix, n);
    for (IirD1M& f : filters) {
        f.Process2(mix, mix, n);
    }
    ProcessPageDelay(n);
    levels.AddWet(mix, right, out, n);
    return 1;
}

void McdU5mEr::ProcessPageDelay(int n) {
    using hlib::V4;
    float* mix = scratch + kMixPage;
    float* right = scratch + kRightPage;
    const float* c = coef;
    for (int i = 0; i < n; ++i) {
        const float x = mix[i];
        // The position moves down one cell per sample, so a delay is the read address minus the
        // write address. A value written at address 2 with position 5 lands in cell 7, which
        // address 3 reaches at position 4.
        float r = Cell(adrs[kAp1r]);
        Cell(adrs[kAp1w]) = c[22] * x + c[21] * r;
        const float y1 = c[20] * x + c[19] * r;
        r = Cell(adrs[kAp2r]);
        Cell(adrs[kAp2w]) = c[26] * y1 + c[25] * r;
        const float y2 = c[24] * y1 + c[23] * r;

        // Must stay above the refill of sums below: these are the previous sample's tap sums.
        const float L = c[30] * sums[0] + c[31] * sums[1];
        const float R = c[34] * sums[3] + c[33] * sums[2];

        // Tap pair k: odd tap k into sums 1 and 2, even tap k into sums 3 and 4, in one product.
        V4 acc = V4::Splat(0.0f);
        for (int k = 0; k < 9; ++k) {
            const float o = Cell(adrs[kOddTap[k]]);
            const float e = Cell(adrs[kEvenTap[k]]);
            acc = acc + V4::Load(tapGain[k]) * V4::Lanes(o, o, e, e);
        }
        float s[4];
        hlib::Store(s, acc);
        sums[0] = s[0];
        sums[1] = s[1];
        sums[2] = s[2];
        sums[3] = s[3];

        // Works on the two previous tap reads. fbRead2 must take fbRead1 before the new read
        // replaces it.
        feedback = c[27] * fbRead1 + c[28] * fbRead2 + c[29] * feedback;
        fbRead2 = fbRead1;
        fbRead1 = Cell(adrs[kFeedbackTap]);

        const float line = c[36] * y2 + c[37] * feedback;
        // The clamp bounds what recirculates through the feedback tap; a sum of 1.5 is stored as
        // 32767/32768.
        Cell(adrs[kLineWrite]) = std::clamp(line, s_fOVmin, s_fOVmax);

        // q holds the read made one sample ago, so the right side's signal reaches the left one
        // sample later than the two addresses alone would give.
        const float q = crossL;
        crossL = Cell(adrs[kCrossLr]);
        Cell(adrs[kCrossLw]) = R;
        r = Cell(adrs[kAp3r]);
        const float p = c[60] * L + c[61] * q;
        Cell(adrs[kAp3w]) = c[64] * p + c[65] * r;
        mix[i] = c[66] * p + c[67] * r;

        const float q2 = crossR;
        crossR = Cell(adrs[kCrossRr]);
        Cell(adrs[kCrossRw]) = L;
        r = Cell(adrs[kAp4r]);
        const float p2 = c[62] * R + c[63] * q2;
        Cell(adrs[kAp4w]) = c[68] * p2 + c[69] * r;
        right[i] = c[70] * p2 + c[71] * r;
        memory.Advance();
    }
}

}  // namespace heff::dmi::up::sef
