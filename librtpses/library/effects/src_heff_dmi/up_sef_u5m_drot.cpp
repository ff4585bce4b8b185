/*
 * Runs a page of audio through a distortion stage and then a modulated delay. SetCoef and SetAdrs
 * turn parameter words into filter, clipper and ramp settings and tap addresses, which ProcessPage
 * applies: the summed input is filtered, clipped and filtered again, mixed with the clean input
 * per side and passed to ProcessPageDelay, whose four taps join the outputs. Both methods exchange
 * signals through the same six scratch pages, so their page numbers have to agree. writeIndex
 * carries the delay position from one page to the next.
 */
#include "up_sef_u5m_drot.h"

#include "up_sef_u5m_section_words.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kOutRange = 16.0f;

constexpr uint16_t kDoppler[4] = {0, 17, 47, 65};
constexpr uint16_t kAmplitude[4] = {1, 18, 48, 66};
// Address slots are numbered apart from coefficient slots: 3 is tap 0's first address in SetAdrs
// but an input gain in SetCoef.
constexpr uint16_t kFirst[4] = {3, 21, 51, 69};
constexpr uint16_t kSecond[4] = {6, 24, 54, 72};
constexpr uint16_t kLeftGain[4] = {89, 86, 87, 88};
constexpr uint16_t kRightGain[4] = {94, 91, 92, 93};

}  // namespace

// The mask is the size less one, which folds an index correctly only when the size is a power of
// two: 32768 floats give 0x7FFF. Size zero gives mask 0 instead of wrapping to all ones.
McdU5mDrot::McdU5mDrot(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      delay(delayMemory),
      delaySize(delayFloats),
      delayMask(delayFloats == 0 ? 0 : delayFloats - 1),
      inputMix(s_timeItpLvl, 8.0f),
      feed(s_timeItpLvl, 1.0f),
      leftMix(s_timeItpLvl, 4.0f),
      rightMix(s_timeItpLvl, 4.0f),
      leftDry(s_timeItpLvl, kOutRange),
      tap0(s_timeItpLvl, kOutRange),
      rightDry(s_timeItpLvl, kOutRange),
      tap1(s_timeItpLvl, kOutRange),
      taps23(s_timeItpLvl, kOutRange) {}

std::array<HlibItpLvl*, 9> McdU5mDrot::Ramps() {
    // Reset and SetSampleRate reach the ramps through this list, so a new ramp has to be entered
    // here too.
    return {&inputMix, &feed, &leftMix, &rightMix, &leftDry, &tap0, &rightDry, &tap1, &taps23};
}

void McdU5mDrot::Reset() {
    writeIndex = 0;
    for (IirD1M* s : {&f0, &f1, &f2, &f3, &f4, &f5, &pair1.l, &pair1.r, &pair2.l, &pair2.r}) {
        s->Reset();
    }
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mDrot::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

// inputA scales both the path into the distortion and the clean path, so a changed word rebuilds
// all four targets. With inputA and inputB at 0.5 the mix target is 0.5 x 0.5 x 8 = 2.
void McdU5mDrot::RetargetInputs() {
    inputMix.target[0] = inputA[0] * inputB[0] * 8.0f;
    inputMix.target[2] = inputA[1] * inputB[1] * 8.0f;
    leftMix.target[0] = inputA[0] * clean[0] * 4.0f;
    rightMix.target[0] = inputA[1] * clean[1] * 4.0f;
}

void McdU5mDrot::RetargetOutputs() {
    const float l = outputLevel[0] * kOutRange;
    const float r = outputLevel[1] * kOutRange;
    leftDry.target[0] = leftGain[0] * l;
    tap0.target[0] = leftGain[1] * l;
    taps23.target[0] = leftGain[2] * l;  // tap 2 to left
    taps23.target[3] = leftGain[3] * l;  // tap 3 to left
    rightDry.target[0] = rightGain[0] * r;
    tap1.target[0] = rightGain[1] * r;
    taps23.target[2] = rightGain[2] * r;  // tap 3 to right
    taps23.target[1] = rightGain[3] * r;  // tap 2 to right
}

// Returns true when the word has been used, which ends SetCoef. The factors set each coefficient's
// range: word 128 in slot 20 becomes 128 / 32768 x 256 = 1.
bool McdU5mDrot::SetClipper(uint16_t slot, float w) {
    switch (slot) {
        case 19:
            clipper.SetUP0(w * 16.0f);
            return true;
        case 20:
            clipper.SetUP1(w * 256.0f);
            return true;
        case 21:
            clipper.SetSC0(w * 16.0f);
            return true;
        case 22:
            clipper.SetSC1(w * 16.0f);
            return true;
        case 23:
            clipper.SetSC2(w * 16.0f);
            return true;
        case 24:
            clipper.SetSC3(w * 16.0f);
            return true;
        case 25:
            clipper.SetSC4(w * 16.0f);
            return true;
        case 30:
            clipper.SetMX0(w);
            return true;
        case 29:
            clipper.SetMX1(w);
            return true;
        case 28:
            clipper.SetMX2(w);
            return true;
        case 27:
            clipper.SetMX3(w);
            return true;
        case 26:
            clipper.SetMX4(w);
            return true;
        case 31:
            clipper.SetDWN(w);
            return true;
        default:
            return false;
    }
}

void McdU5mDrot::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    const FirstOrderSlots firstOrder[] = {{&f0, 8, 6, 7, 2.0f}, {&f1, 11, 9, 10, 2.0f}};
    const SecondOrderSlots secondOrder[] = {{&f2, 16, 12, 2.0f},      {&f3, 36, 32, 2.0f},
                                            {&f4, 41, 37, 2.0f},      {&f5, 46, 42, 16.0f},
                                            {&pair1.l, 59, 55, 2.0f}, {&pair2.l, 64, 60, 16.0f},
                                            {&pair1.r, 75, 71, 2.0f}, {&pair2.r, 80, 76, 16.0f}};
    if (SetSectionWord(firstOrder, slot, w) || SetSectionWord(secondOrder, slot, w) || SetClipper(slot, w)) {
        return;
    }
    if (const int k = SlotIndex(kDoppler, slot); k >= 0) {
        // Depth in samples per unit of LFO: word 1024 gives 1024 / 32768 x 2048 = 64 samples.
        doppler[k] = w * 2048.0f;
        return;
    }
    if (const int k = SlotIndex(kAmplitude, slot); k >= 0) {
        amplitude[k] = w;
        return;
    }
    if (const int k = SlotIndex(kLeftGain, slot); k >= 0) {
        leftGain[k] = w;
        RetargetOutputs();
        return;
    }
    if (const int k = SlotIndex(kRightGain, slot); k >= 0) {
        rightGain[k] = w;
        RetargetOutputs();
        return;
    }
    switch (slot) {
        case 2:
        case 3:
            inputA[slot - 2] = w;
            RetargetInputs();
            break;
        case 4:
        case 5:
            inputB[slot - 4] = w;
            RetargetInputs();
            break;
        case 54:
        case 70:
            clean[slot == 54 ? 0 : 1] = w;
            RetargetInputs();
            break;
        case 53:
            // The distorted signal has already passed the input gains in inputMix, so this level
            // stands alone and needs no RetargetInputs.
            leftMix.target[2] = w * 4.0f;
            break;
        case 69:
            rightMix.target[2] = w * 4.0f;
            break;
        case 81:
            feed.target[2] = w;
            break;
        case 82:
            feed.target[0] = w;
            break;
        case 83:
            feed.target[3] = w;
            break;
        case 90:
        case 95:
            outputLevel[slot == 90 ? 0 : 1] = w;
            RetargetOutputs();
            break;
        default:
            break;  // 49-52, 67, 68, 84, 85 and 96 up carry nothing here
    }
}

void McdU5mDrot::SetAdrs(uint32_t value, uint16_t slot) {
    if (const int k = SlotIndex(kFirst, slot); k >= 0) {
        first[k] = value;
    } else if (const int k2 = SlotIndex(kSecond, slot); k2 >= 0) {
        // The write position moves down through memory, so one address higher is one sample older.
        // Equal words of 100 in both slots thus read 100 and 101, the pair to interpolate between.
        second[k2] = value + 1;
    } else if (slot == 84) {
        feedA = value;
    } else if (slot == 81) {
        feedB = value;
    }
}

void McdU5mDrot::ProcessPageDelay(int frames) {
    const auto p = WorkPages<6>(scratch);
    // Without memory the tap pages are silenced, since ProcessPage still adds them to the outputs
    // and would otherwise mix in stale scratch data.
    if (delay == nullptr || delaySize == 0) {
        for (size_t k = 2; k < 6; ++k) {
            std::fill(p[k], p[k] + frames, 0.0f);
        }
        return;
    }
    uint32_t i = writeIndex;
    for (int t = 0; t < frames; ++t) {
        for (int k = 0; k < 4; ++k) {
            const float m = pages[k][t];
            const float a = 1.0f + m * amplitude[k];
            const float d = m * doppler[k];
            // The delay splits into whole samples and a fraction: d = 10.25 shifts both reads by
            // 10 and gives 0.75 x0 + 0.25 x1. A negative whole part wraps as unsigned and the mask
            // folds it back into the memory.
            const auto whole = static_cast<int32_t>(d);
            const float f = d - static_cast<float>(whole);
            const uint32_t shift = static_cast<uint32_t>(whole) + i;
            const float x0 = delay[(first[k] + shift) & delayMask];
            const float x1 = delay[(second[k] + shift) & delayMask];
            p[static_cast<size_t>(2 + k)][t] = (x0 + (x1 - x0) * f) * a;
        }
        // Both feeds are stored after the four reads, so a tap whose position meets a feed's gets
        // the old content, not this frame's sample.
        delay[(i + feedA) & delayMask] = p[0][t];
        delay[(i + feedB) & delayMask] = p[1][t];
        // At 0 the subtraction wraps and the mask turns it into the highest index.
        i = (i - 1u) & delayMask;
    }
    writeIndex = i;
}

int McdU5mDrot::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    // ProcessPageDelay takes the same pages: 0 and 1 carry the feeds to it, 2 to 5 bring the taps
    // back. Page 0 holds the distorted signal until the feeds overwrite it, so both side mixes
    // come first.
    const auto p = WorkPages<6>(scratch);
    float* const x = p[0];
    inputMix.ProcessMixRep(in[0], in[1], x, frames);
    f0.Process1(x, x, frames);
    f1.Process1(x, x, frames);
    f2.Process2(x, x, frames);
    clipper.Process(x, x, frames);
    f3.Process2(x, x, frames);
    f4.Process2(x, x, frames);
    f5.Process2(x, x, frames);
    float* const l = out[0];
    float* const r = out[1];
    leftMix.ProcessMixRep(in[0], x, l, frames);
    rightMix.ProcessMixRep(in[1], x, r, frames);
    pair1.l.Process2(l, l, frames);
    pair1.r.Process2(r, r, frames);
    pair2.l.Process2(l, l, frames);
    pair2.r.Process2(r, r, frames);
    // Feed A = left x level 0 + right x level 3, feed B = left x level 1 + right x level 2.
    feed.ProcessXfdRep(l, r, p[0], p[1], frames);
    // The dry levels are applied in place, so this has to follow the feeds, which take the
    // equalised signal at full level, and precede the taps, which are added on top.
    leftDry.ProcessMulRep(l, l, frames);
    rightDry.ProcessMulRep(r, r, frames);
    ProcessPageDelay(frames);
    tap0.ProcessMulAdd(p[2], l, frames);
    tap1.ProcessMulAdd(p[3], r, frames);
    // Taps 2 and 3: left = tap 2 x level 0 + tap 3 x level 3, right = tap 2 x level 1 + tap 3 x level 2.
    taps23.ProcessXfdAdd(p[4], p[5], l, r, frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
