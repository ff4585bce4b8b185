/*
 * A stereo flanger in which two phase counters and held noise form a sweep for each channel, and a
 * table curve turns the sweep into a delay length. Each input is equalised, mixed with its
 * neighbour and sent through a delay line with damping, an all-pass, a fixed filter and feedback.
 * Dry signal from before and after the equaliser reaches the outputs on separate ramps, and the
 * delayed signal is added last. Both channels share one write position and one block of memory and
 * are kept apart by their address offsets. The sweep must be computed before the delay loop, which
 * reads its lengths and all-pass coefficients page by page.
 */
#include "up_sef_u5m_vflg.h"

#include "up_sef_u5m_delay_read.h"
#include "up_sef_u5m_section_words.h"

#include <sef_lfo.h>
#include <sef_saturation.h>
#include <up_record.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
// Used both to construct the input ramps and to scale their targets, so the two stay equal.
constexpr float kInputRange = 4.0f;
constexpr float kOutputRange = 16.0f;
// Limits the shift register to its low 35 bits.
constexpr uint64_t kNoiseMask = (uint64_t{1} << 35) - 1;

float Clip(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

}  // namespace

// A shift register that gives one value per step. The state is written back at the end, so
// consecutive calls continue one sequence, and the two calls in ProcessPage give the channels
// different noise.
void Noise::Process(float* out, int32_t frames) {
    uint64_t s = state;
    for (int32_t i = 0; i < frames; ++i) {
        // Spreads the 35-bit state over -1 to 1: state 0 gives -1 and state 2^34 gives 0.
        out[i] = static_cast<float>(s) * 0x1p-34f - 1.0f;
        // A state of zero would shift to zero for good, so the step starts from 1 instead. From
        // there the states run 2, 5, 10.
        const uint64_t v = s == 0 ? 1 : s;
        s = (v * 2 + (((v >> 34) ^ (v >> 1)) & 1u)) & kNoiseMask;
    }
    state = s;
}

// The offset between the channels is a coefficient and is therefore left alone.
void FlangerPhases::Reset() {
    left = right = 0;
    heldL = heldR = 0.0f;
}

// Advances both phases and writes them as fractions. The noise pages are changed in place: each
// comes out as a staircase that takes a new value only when its channel's phase wraps.
void FlangerPhases::Process(int32_t step, float* ml, float* mr, float* nl, float* nr, int frames) {
    for (int i = 0; i < frames; ++i) {
        // Unsigned addition wraps without overflow, which makes the phase cyclic.
        const uint32_t l = left + static_cast<uint32_t>(step);
        const uint32_t r = l + offset;
        ml[i] = FromFraction(static_cast<int32_t>(l));
        mr[i] = FromFraction(static_cast<int32_t>(r));
        // Read as signed, a phase with a positive step falls only when it passes the top. With a
        // step of 0x40000000 it goes 0, 0.5, -1, and the drop to -1 takes the new noise value.
        if (static_cast<int32_t>(l) < static_cast<int32_t>(left)) {
            heldL = nl[i];
        }
        if (static_cast<int32_t>(r) < static_cast<int32_t>(right)) {
            heldR = nr[i];
        }
        nl[i] = heldL;
        nr[i] = heldR;
        left = l;
        right = r;
    }
}

// The mask wraps positions correctly only when the number of delay floats is a power of two. A
// missing table gives both curve readers a size of 0.
McdU5mVFlg::McdU5mVFlg(float* scratchArea, float* delay, uint32_t delayFloats, float* table)
    : McdBase(scratchArea),
      memory(delay),
      mask(delayFloats == 0 ? 0u : delayFloats - 1u),
      input{{s_timeItpLvl, kInputRange}, {s_timeItpLvl, kInputRange}},
      inputMatrix(s_timeItpLvl, 1.0f),
      postDry{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
      preDry{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
      outputMatrix(s_timeItpLvl, kOutputRange),
      curve{TblNrm(table, table == nullptr ? 0u : UP_TABLE_SIZE),
            TblNrm(table, table == nullptr ? 0u : UP_TABLE_SIZE)} {}

// Reset and SetSampleRate both walk this list, so a new ramp has to be added here to be covered by
// them.
std::array<HlibItpLvl*, 8> McdU5mVFlg::Ramps() {
    return {&input[0],   &input[1],  &inputMatrix, &postDry[0],
            &postDry[1], &preDry[0], &preDry[1],   &outputMatrix};
}

void McdU5mVFlg::Reset() {
    position = 0;
    phases.Reset();
    for (int c = 0; c < 2; ++c) {
        damped[c] = filtered[c] = smoothed[c] = allPass[c] = 0.0f;
    }
    lowShelf.Reset();
    peak.Reset();
    highShelf.Reset();
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mVFlg::SetSampleRate(float value) {
    sampleRate = value;
    SetIR15();
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(value);
    }
}

void McdU5mVFlg::SendBlockIpr(uint8_t code) {
    rateCode = code;
    SetIR15();
}

// Reached from the rate code and from the sample rate, both of which are stored, so either can
// change first.
void McdU5mVFlg::SetIR15() {
    const float c = itp_GetRateCoef(rateCode, sampleRate);
    offset[0].SetIR(c);
    offset[1].SetIR(c);
}

// Each channel's trim scales its two dry paths and its delayed signal, so any new mix, trim or
// cross word leads back here. A mix of 0.5 with a trim of 0.5 gives a target of 4.
void McdU5mVFlg::Retarget() {
    for (int c = 0; c < 2; ++c) {
        const float level = trim[c] * kOutputRange;
        postDry[c].target[0] = mix[c][0] * level;
        preDry[c].target[0] = mix[c][1] * level;
    }
    outputMatrix.target[0] = mix[0][2] * trim[0] * kOutputRange;
    outputMatrix.target[1] = cross * trim[0] * kOutputRange;
    outputMatrix.target[2] = mix[1][2] * trim[1] * kOutputRange;
}

void McdU5mVFlg::SetCoef(short word, uint16_t slot) {
    const float v = static_cast<float>(word) * kNrm16;
    // Each row lists the slots of A0, A1 and B1, then the factor: slot 7 sets A0 of the left low
    // shelf and slot 5 its A1.
    const FirstOrderSlots first[] = {{&lowShelf.l, 7, 5, 6, 2.0f},       {&lowShelf.r, 20, 18, 19, 2.0f},
                                     {&highShelf.l, 15, 13, 14, 16.0f},  {&highShelf.r, 28, 26, 27, 16.0f},
                                     {&pathFilter[0], 72, 70, 71, 1.0f}, {&pathFilter[1], 76, 74, 75, 1.0f}};
    // The second number starts a run of four slots for A1, A2, B1 and B2. Slot 9 with word 8192
    // therefore stores 0.25 x 4 = 1 in the left A2.
    const SecondOrderSlots second[] = {{&peak.l, 12, 8, 4.0f}, {&peak.r, 25, 21, 4.0f}};
    if (SetSectionWord(first, slot, v) || SetSectionWord(second, slot, v)) {
        return;
    }
    // The words kept as they are, L then R.
    struct Pair {
        uint16_t l, r;
        float* field;
    };
    // The last two rows differ from the rest: slots 45 and 46 are the two smoothing coefficients
    // of the left channel, 47 and 48 those of the right one.
    const Pair pairs[] = {
        {31, 37, centring},       {0, 1, scale},          {54, 57, readGain},    {35, 43, noiseWeight},
        {36, 44, triangleWeight}, {55, 56, depth},        {42, 60, feedback},    {61, 62, feelAmount},
        {63, 65, damping},        {45, 46, smoothing[0]}, {47, 48, smoothing[1]}};
    for (const Pair& p : pairs) {
        if (slot == p.l || slot == p.r) {
            p.field[slot == p.l ? 0 : 1] = v;
            return;
        }
    }
    const uint16_t mixSlots[2][3] = {{87, 88, 86}, {92, 93, 91}};
    for (int c = 0; c < 2; ++c) {
        // The position in the list is the index into mix: 0 is the dry signal after the equaliser,
        // 1 the dry signal before it and 2 the delayed signal.
        const int k = SlotIndex(mixSlots[c], slot);
        if (k >= 0) {
            mix[c][k] = v;
            Retarget();
            return;
        }
    }
    switch (slot) {
        case 2:
            frequency = v;
            break;
        case 16:
            rate = v;
            break;
        case 58:
            feelCentre = v;
            break;
        case 33:
            // Going through an unsigned 16-bit value avoids sign extension, and the shift makes
            // the word a fraction of a full cycle. Word 16384 gives 0x40000000, a quarter of a
            // cycle.
            phases.offset = static_cast<uint32_t>(static_cast<uint16_t>(word)) << 16;
            break;
        case 49:
            offset[0].SetCoef(v);
            offset[1].SetCoef(v);
            break;
        case 4:
        case 17:
            input[slot == 4 ? 0 : 1].target[0] = kInputRange * v;
            break;
        case 41:
            inputMatrix.target[0] = v;
            break;
        case 59:
            inputMatrix.target[2] = v;
            break;
        case 40:
        case 90:
            // The one word acts in two places: directly in the input matrix, and multiplied by the
            // left trim in the output matrix.
            cross = v;
            inputMatrix.target[3] = v;
            Retarget();
            break;
        case 89:
        case 94:
            trim[slot == 89 ? 0 : 1] = v;
            Retarget();
            break;
        default:
            break;  // 3, 29, 30, 32, 34, 38, 39, 50 to 53, 64, 66 to 69, 73, 77 to 85 and 95 up carry nothing
    }
}

void McdU5mVFlg::SetAdrs(uint32_t address, uint16_t slot) {
    switch (slot) {
        case 84:
        case 87:
            write[slot == 84 ? 0 : 1] = address;
            break;
        case 3:
        case 9:
            read[slot == 3 ? 0 : 1] = address;
            break;
        case 6:
        case 12:
            // Stored one past the address given, so 100 is kept as 101.
            readNext[slot == 6 ? 0 : 1] = address + 1;
            break;
        case 57:
        case 66:
            curve[slot == 57 ? 0 : 1].base = address;
            break;
        case 60:
        case 69:
            curve[slot == 60 ? 0 : 1].upperBase = address;
            break;
        default:
            break;
    }
}

// On entry m holds the phase and n the held noise. On return m holds the curve's value for the
// delay length and feel the all-pass coefficient for each sample.
void McdU5mVFlg::SweepPage(int c, float* m, const float* n, float* feel, int frames) {
    const float k1 = smoothing[c][0], k2 = smoothing[c][1];
    float s = smoothed[c];
    for (int i = 0; i < frames; ++i) {
        // A triangle from -1 to 1 out of the phase, mixed with the held noise, then smoothed.
        const float triangle = Clip((std::fabs(m[i]) + centring[c]) * 2.0f);
        // With a centring of -0.5 a phase of 0.25 gives a triangle value of -0.5. The sum is
        // clipped again because the two weights are independent and may add up beyond the range.
        const float x = Clip(triangle * triangleWeight[c] + n[i] * noiseWeight[c]);
        // A one-pole smoother with separate words for decay and input. With both at 0.25 and x at
        // 1, s goes from 0 to 0.25 and then 0.4375.
        s = (1.0f - k1) * s + k2 * x;
        feel[i] = Clip(s * feelAmount[c] + feelCentre);
        m[i] = s * depth[c];
    }
    smoothed[c] = s;
    // The gliding offset is added after the depth, so the depth does not scale it.
    offset[c].ProcessAdd(m, frames);
    for (int i = 0; i < frames; ++i) {
        // The sum can go below zero, and the curve is read only with values from 0 up.
        m[i] = std::min(std::max(m[i], 0.0f), s_fOVmax);
    }
    curve[c].ProcessNormal(m, m, frames);
}

int McdU5mVFlg::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto p = WorkPages<10>(scratch);
    float* const a = p[0];
    float* const b = p[1];
    float* const ml = p[2];
    float* const mr = p[3];
    // The noise pages are dead once the LFO has read them; the delay fractions take them.
    float* const nl = p[4];
    float* const nr = p[5];
    float* const il = p[6];
    float* const ir = p[7];
    float* const fl = p[8];
    float* const fr = p[9];
    // The paths first, so that the outputs may be the input arrays.
    input[0].ProcessMulRep(in[0], a, frames);
    input[1].ProcessMulRep(in[1], b, frames);
    preDry[0].ProcessMulRep(in[0], out[0], frames);
    preDry[1].ProcessMulRep(in[1], out[1], frames);
    lowShelf.l.Process1(a, a, frames);
    peak.l.Process2(a, a, frames);
    highShelf.l.Process1(a, a, frames);
    lowShelf.r.Process1(b, b, frames);
    peak.r.Process2(b, b, frames);
    highShelf.r.Process1(b, b, frames);
    postDry[0].ProcessMulAdd(a, out[0], frames);
    postDry[1].ProcessMulAdd(b, out[1], frames);
    // Comes after the post-equaliser dry taps, so those carry each channel unmixed, while the
    // delay gets the mixed pair.
    inputMatrix.ProcessXfdRep(a, b, a, b, frames);

    noise.Process(nl, frames);
    noise.Process(nr, frames);
    // The step is the product as a 32-bit fraction: 0.5 x 0.25 = 0.125 becomes 2^28, which takes
    // 16 samples for a full cycle.
    phases.Process(Fraction(frequency * rate), ml, mr, nl, nr, frames);
    SweepPage(0, ml, nl, fl, frames);
    SweepPage(1, mr, nr, fr, frames);
    for (int i = 0; i < frames; ++i) {
        SplitDelay(ml[i] * scale[0], il[i], nl[i]);
        SplitDelay(mr[i] * scale[1], ir[i], nr[i]);
    }
    ProcessPageDelay(a, b, il, ir, nl, nr, fl, fr, frames);
    // Without delay memory the loop returns at once, so a and b still hold the equalised input
    // here.
    outputMatrix.ProcessXfdAdd(a, b, out[0], out[1], frames);
    return 1;
}

void McdU5mVFlg::ProcessPageDelay(float* a, float* b, const float* il, const float* ir, const float* gl,
                                  const float* gr, const float* fl, const float* fr, int frames) {
    if (memory == nullptr) {
        return;
    }
    float* const io[2] = {a, b};
    const float* const whole[2] = {il, ir};
    const float* const part[2] = {gl, gr};
    const float* const feel[2] = {fl, fr};
    uint32_t w = position;
    // Runs sample by sample because feedback written for one sample may be read for a later one in
    // the same page.
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float y = ReadDelay(memory, mask, w, whole[c][i], part[c][i], read[c], readNext[c]);
            // Moves the stored value toward the read sample by the damping share: 1 follows it at
            // once and 0 holds the old value.
            const float lp = damped[c] + (readGain[c] * y - damped[c]) * damping[c];
            // A first-order all-pass on the damped signal, then the fixed filter.
            const float t = feel[c][i] * (allPass[c] + lp) - damped[c];
            const IirD1M& f = pathFilter[c];
            // Uses the all-pass and filter outputs of the previous sample, so the three states may
            // be replaced only after this line.
            const float v = f.A0 * t + f.A1 * allPass[c] + f.B1 * filtered[c];
            damped[c] = lp;
            allPass[c] = t;
            filtered[c] = v;
            // Feedback is taken behind the fixed filter, so each pass round the line is damped and
            // filtered again. After the saturation below, an x of 0.5 is stored as -0.75.
            const float x = Clip(io[c][i] + feedback[c] * v);
            // The page now carries only the delayed signal; the input sample has already gone into
            // x.
            io[c][i] = v;
            // Soft-saturated and turned over on its way into the line.
            memory[(w + write[c]) & mask] = x * std::fabs(x) - 2.0f * x;
        }
        // The position runs downward and wraps from 0 to the mask, so a stored sample lies one
        // step further above it after each frame. Both channels must be done before it moves.
        w = (w - 1u) & mask;
    }
    position = w;
}

}  // namespace heff::dmi::up::sef
