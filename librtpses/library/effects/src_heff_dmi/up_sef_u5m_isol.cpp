/*
 * Splits each channel into low, mid and high bands, delays the low band and sums the bands with
 * the dry signal at their own levels. In ProcessPage the first split separates the low band, the
 * second divides the remainder into high and mid, and further filters shape each part. DelayLow
 * then handles both low bands together, because the channels share one memory and one position.
 * SetCoef and SetAdrs supply the filter words, levels and delay addresses that these steps read.
 */
#include "up_sef_u5m_isol.h"

#include "up_sef_u5m_section_words.h"

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

/** The split's words in the order DV, TX0, TX1, TX2, K, C. */
void SetSplit(FltIsoM& s, int position, float v) {
    switch (position) {
        case 0:
            s.SetDV(v);
            break;
        case 1:
            s.SetTX0(v);
            break;
        case 2:
            s.SetTX1(v);
            break;
        case 3:
            s.SetTX2(v);
            break;
        case 4:
            // K and C arrive at half scale: word 16384 is 0.5 and becomes 1.0.
            s.SetK(2.0f * v);
            break;
        case 5:
            s.SetC(2.0f * v);
            break;
        default:
            break;
    }
}

/** The mid low-pass words A0, A1, A2, A3, A4: its numerator's b1 and b2 at full scale. */
void SetMid(IirD2M& s, int position, float v) {
    switch (position) {
        case 0:
            s.SetA0(2.0f * v);
            break;
        case 1:
            s.SetA1(v);
            break;
        case 2:
            s.SetA2(v);
            break;
        case 3:
            s.SetA3(2.0f * v);
            break;
        case 4:
            s.SetA4(2.0f * v);
            break;
        default:
            break;
    }
}

/** The position of `slot` in a list, or -1. */
template <size_t N>
int Find(const uint16_t (&list)[N], uint16_t slot) {
    const auto* at = std::find(list, list + N, slot);
    return at == list + N ? -1 : static_cast<int>(at - list);
}

// Rows are the channels, left then right, and columns follow the position numbers of SetSplit and
// SetMid, so reordering a row sends words to the wrong coefficient.
constexpr uint16_t kSplit1[2][6] = {{16, 3, 22, 34, 1, 13}, {23, 6, 29, 43, 4, 14}};
constexpr uint16_t kSplit2[2][6] = {{52, 9, 64, 70, 7, 31}, {58, 12, 65, 74, 10, 32}};
constexpr uint16_t kMid[2][5] = {{78, 81, 82, 79, 80}, {83, 86, 87, 84, 85}};
// Columns are low, mid, high and dry, the order in which RefreshLevels reads band.
constexpr uint16_t kLevels[2][4] = {{88, 89, 90, 44}, {92, 93, 94, 71}};

template <class Section>
Section& Side(StereoPair<Section>& pair, int c) {
    return c == 0 ? pair.l : pair.r;
}

// Gives the largest power of two that fits, less one, so any memory length yields a usable mask:
// 48000 floats give 32767, leaving the rest unused. Lengths 0 and 1 both give 0.
uint32_t MaskOf(uint32_t floats) {
    uint32_t m = 1;
    // The second test stops at 2^31, where doubling wraps to 0; without it the loop would never
    // end for lengths that large.
    while (m * 2 <= floats && m * 2 != 0) {
        m *= 2;
    }
    return floats == 0 ? 0u : m - 1;
}

}  // namespace

// A null delay counts as length zero whatever delayFloats says.
McdU5mIsol::McdU5mIsol(float* scratchArea, float* delay, uint32_t delayFloats)
    : McdBase(scratchArea),
      memory(delay),
      size(delay != nullptr ? delayFloats : 0u),
      mask(MaskOf(delay != nullptr ? delayFloats : 0u)),
      high{HlibItpLvl(s_timeItpLvl, 64.0f), HlibItpLvl(s_timeItpLvl, 64.0f)},
      lowMid{HlibItpLvl(s_timeItpLvl, 128.0f), HlibItpLvl(s_timeItpLvl, 128.0f)},
      dry{HlibItpLvl(s_timeItpLvl, 128.0f), HlibItpLvl(s_timeItpLvl, 128.0f)} {}

void McdU5mIsol::Reset() {
    position = 0;
    split1.Reset();
    split2.Reset();
    highPass1.Reset();
    lowPass1.Reset();
    highPass2.Reset();
    for (int c = 0; c < 2; ++c) {
        high[c].Reset();
        lowMid[c].Reset();
        dry[c].Reset();
    }
    midLowPass.Reset();
}

void McdU5mIsol::SetSampleRate(float rate) {
    if (rate < 0.0f) {
        return;
    }
    for (int c = 0; c < 2; ++c) {
        high[c].SetSampleRate(rate);
        lowMid[c].SetSampleRate(rate);
        dry[c].SetSampleRate(rate);
    }
}

// Lane 0 of lowMid belongs to the mid band and lane 2 to the low band, matching the argument order
// in ProcessPage. With band and master at 0.5, low, mid and dry get 0.25 x 128 = 32 and high gets
// 0.25 x 64 = 16.
void McdU5mIsol::RefreshLevels(int c) {
    const float m = master[c];
    lowMid[c].target[2] = band[c][0] * m * 128.0f;
    lowMid[c].target[0] = band[c][1] * m * 128.0f;
    high[c].target[0] = band[c][2] * m * 64.0f;
    dry[c].target[0] = band[c][3] * m * 128.0f;
}

void McdU5mIsol::SetCoef(short word, uint16_t slot) {
    const float v = static_cast<float>(word) * kNrm16;
    switch (slot) {
        case 0:
            // Shared by both channels; DelayLow multiplies it by factorL or factorR.
            factor = v;
            return;
        case 15:
            factorL = v;
            return;
        case 35:
            factorR = v;
            return;
        case 91:
        case 95:
            master[slot == 91 ? 0 : 1] = v;
            RefreshLevels(slot == 91 ? 0 : 1);
            return;
        default:
            break;
    }
    // The designed sections, c0 then c1 to c4, each at half scale.
    const SecondOrderSlots sections[6] = {{&highPass1.l, 21, 17, 2.0f}, {&highPass1.r, 28, 24, 2.0f},
                                          {&lowPass1.l, 42, 38, 2.0f},  {&lowPass1.r, 51, 47, 2.0f},
                                          {&highPass2.l, 57, 53, 2.0f}, {&highPass2.r, 63, 59, 2.0f}};
    if (SetSectionWord(sections, slot, v)) {
        return;
    }
    for (int c = 0; c < 2; ++c) {
        int k = Find(kLevels[c], slot);
        if (k >= 0) {
            band[c][k] = v;
            RefreshLevels(c);
            return;
        }
        if ((k = Find(kSplit1[c], slot)) >= 0) {
            SetSplit(Side(split1, c), k, v);
        } else if ((k = Find(kSplit2[c], slot)) >= 0) {
            SetSplit(Side(split2, c), k, v);
        } else if ((k = Find(kMid[c], slot)) >= 0) {
            SetMid(Side(midLowPass, c), k, v);
        }
    }
}

void McdU5mIsol::SetAdrs(uint32_t address, uint16_t slot) {
    switch (slot) {
        case 45:
            writeL = address;
            break;
        case 18:
            readL1 = address;
            break;
        case 21:
            // The second read lies one address higher, which is one sample older because the
            // position counts down.
            readL2 = address + 1;
            break;
        case 54:
            writeR = address;
            break;
        case 39:
            readR1 = address;
            break;
        case 42:
            readR2 = address + 1;
            break;
        default:
            break;
    }
}

void McdU5mIsol::DelayLow(float* lowL, float* lowR, int32_t n) {
    // Without memory the low band passes on undelayed, still in its pages.
    if (memory == nullptr) {
        return;
    }
    // The product is a delay in samples, fixed for the page. factor from word 10 and factorL at
    // 0.25 give 2.5: kL is 2, xL is 0.5, and the output is the mean of the two reads.
    const float fL = factorL * factor * 32768.0f;
    const float fR = factor * factorR * 32768.0f;
    // The step through int32_t matters for negative values, since converting a negative float
    // straight to unsigned is undefined. The wrapped result is folded by the mask.
    const auto kL = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(fL)));
    const auto kR = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(fR)));
    const float xL = fL - std::trunc(fL);
    const float xR = fR - std::trunc(fR);
    for (int32_t i = 0; i < n; ++i) {
        const float a = memory[(kL + readL1 + position) & mask];
        const float b = memory[(kR + readR1 + position) & mask];
        const float c = memory[(readL2 + kL + position) & mask];
        const float e = memory[(readR2 + kR + position) & mask];
        // The input has to be stored before the delayed sample replaces it in the same page, and
        // after the reads, which want the older content.
        memory[(writeL + position) & mask] = lowL[i];
        memory[(writeR + position) & mask] = lowR[i];
        lowL[i] = a + (c - a) * xL;
        lowR[i] = b + (e - b) * xR;
        // One step serves both channels, so only their addresses keep their regions apart. From 0
        // the position wraps to the mask.
        position = (position - 1) & mask;
    }
}

int McdU5mIsol::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    const int32_t n = std::min(frames, SEF_PAGE);
    const auto work = WorkPages<6>(scratch);
    float* h[2] = {work[0], work[1]};
    float* b[2] = {work[2], work[3]};
    float* t[2] = {work[4], work[5]};
    for (int c = 0; c < 2; ++c) {
        Side(split1, c).Process(in[c], h[c], b[c], n);
        // Comes after the first split has read the input, so out may be the same array as in. It
        // replaces the output; the bands are added to it later.
        dry[c].ProcessMulRep(in[c], out[c], n);
        Side(highPass1, c).Process2(h[c], h[c], n);
        Side(lowPass1, c).Process2(b[c], b[c], n);
        // Reads the remainder from h and writes the mid band back over it, while the high band
        // goes to t.
        Side(split2, c).Process(h[c], t[c], h[c], n);
        Side(highPass2, c).Process2(t[c], t[c], n);
        Side(midLowPass, c).Process2(h[c], h[c], n);
        high[c].ProcessMulAdd(t[c], out[c], n);
    }
    // Runs between the two loops because it needs the filtered low band of both channels, and the
    // mix below needs its result.
    DelayLow(b[0], b[1], n);
    for (int c = 0; c < 2; ++c) {
        lowMid[c].ProcessMixAdd(h[c], b[c], out[c], n);
    }
    return 1;
}

}  // namespace heff::dmi::up::sef
