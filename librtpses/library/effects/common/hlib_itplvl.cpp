/*
 * Applies gains that slide toward their targets to blocks of samples, so a level change is spread
 * across a block. Each processing method first advances the slots it uses, which stores their
 * end-of-block levels, then hands the starting levels and per-sample increments to a buffer
 * kernel. The stored levels are the only link between calls, so consecutive blocks join without a
 * jump.
 */
#include "hlib_itplvl.h"

#include "hlib_buf.h"

HlibItpLvl::HlibItpLvl(float rampTime, float fullRange) : time(rampTime), range(fullRange) {
    // The default member initializers have run by now, so the slope is computed from the 44100 Hz
    // default rate.
    SetDelta();
}

void HlibItpLvl::SetDelta() {
    // A time of 0 lets one sample's travel cover the full range, yet Advance still spreads the
    // change over the block. Code that writes time, range or sampleRate directly must call this
    // again.
    delta = time > 0.0f ? range / (sampleRate * time) : range;
}

void HlibItpLvl::Reset() {
    for (float& l : level) {
        l = 0.0f;
    }
}

void HlibItpLvl::SetSampleRate(float rate) {
    if (rate < 0.0f) {
        return;
    }
    sampleRate = rate;
    SetDelta();
}

HlibItpLvl::Move HlibItpLvl::Advance(int k, int32_t n) {
    const float old = level[k];
    // Exact comparison is enough because the clamps below store the target itself on arrival. The
    // count test also protects the division at the end.
    if (n <= 0 || old == target[k]) {
        return {old, 0.0f};
    }
    // With range 1, the 0.005565 s ramp time and 44100 Hz, delta is about 0.00407, so 64 samples
    // travel about 0.261. From 0 to 1 the level goes 0.261, 0.522, 0.782, then clamps to 1 in the
    // fourth call.
    const float travel = delta * static_cast<float>(n);
    float moved;
    if (target[k] > old) {
        moved = old + travel;
        moved = moved < target[k] ? moved : target[k];
    } else {
        moved = old - travel;
        moved = moved > target[k] ? moved : target[k];
    }
    level[k] = moved;
    // Dividing the clamped distance makes a shorter last step use a gentler slope across the whole
    // block instead of stopping partway.
    return {old, (moved - old) / static_cast<float>(n)};
}

void HlibItpLvl::ProcessMulRep(const float* in, float* out, int32_t n) {
    const Move m = Advance(0, n);
    // A settled slot takes the constant-gain kernel.
    if (m.increment == 0.0f) {
        hlib_buf_MulRep(in, m.start, out, n);
    } else {
        hlib_buf_MulRep(in, m.start, m.increment, out, n);
    }
}

void HlibItpLvl::ProcessMulAdd(const float* in, float* out, int32_t n) {
    const Move m = Advance(0, n);
    if (m.increment == 0.0f) {
        hlib_buf_MulAdd(in, m.start, out, n);
    } else {
        hlib_buf_MulAdd(in, m.start, m.increment, out, n);
    }
}

void HlibItpLvl::ProcessMulRep(const float* inA, const float* inB, float* outA, float* outB, int32_t n) {
    const Move a = Advance(0, n);
    const Move b = Advance(2, n);
    // If just one channel is moving, the ramped kernel serves both, and the zero increment holds
    // the other gain constant.
    if (a.increment == 0.0f && b.increment == 0.0f) {
        hlib_buf_MulRep(inA, a.start, inB, b.start, outA, outB, n);
    } else {
        hlib_buf_MulRep(inA, a.start, a.increment, inB, b.start, b.increment, outA, outB, n);
    }
}

void HlibItpLvl::ProcessMulAdd(const float* inA, const float* inB, float* outA, float* outB, int32_t n) {
    const Move a = Advance(0, n);
    const Move b = Advance(2, n);
    if (a.increment == 0.0f && b.increment == 0.0f) {
        hlib_buf_MulAdd(inA, a.start, inB, b.start, outA, outB, n);
    } else {
        hlib_buf_MulAdd(inA, a.start, a.increment, inB, b.start, b.increment, outA, outB, n);
    }
}

void HlibItpLvl::ProcessMixRep(const float* a, const float* b, float* out, int32_t n) {
    const Move ma = Advance(0, n);
    const Move mb = Advance(2, n);
    if (ma.increment == 0.0f && mb.increment == 0.0f) {
        hlib_buf_MixRep(a, ma.start, b, mb.start, out, n);
    } else {
        hlib_buf_MixRep(a, ma.start, ma.increment, b, mb.start, mb.increment, out, n);
    }
}

void HlibItpLvl::ProcessMixAdd(const float* a, const float* b, float* out, int32_t n) {
    const Move ma = Advance(0, n);
    const Move mb = Advance(2, n);
    if (ma.increment == 0.0f && mb.increment == 0.0f) {
        hlib_buf_MixAdd(a, ma.start, b, mb.start, out, n);
    } else {
        hlib_buf_MixAdd(a, ma.start, ma.increment, b, mb.start, mb.increment, out, n);
    }
}

void HlibItpLvl::ProcessXfdRep(const float* a, const float* b, float* outA, float* outB, int32_t n) {
    const Move m0 = Advance(0, n);
    const Move m1 = Advance(1, n);
    const Move m2 = Advance(2, n);
    const Move m3 = Advance(3, n);
    if (m0.increment == 0.0f && m1.increment == 0.0f && m2.increment == 0.0f && m3.increment == 0.0f) {
        // Slots 0 to 3 match the kernel's gain order AA, AB, BB, BA, so slot 3 feeds b into outA.
        hlib_buf_XfdRep(a, m0.start, m1.start, b, m2.start, m3.start, outA, outB, n);
    } else {
        hlib_buf_XfdRep(a, m0.start, m0.increment, m1.start, m1.increment, b, m2.start, m2.increment,
                        m3.start, m3.increment, outA, outB, n);
    }
}

void HlibItpLvl::ProcessXfdAdd(const float* a, const float* b, float* outA, float* outB, int32_t n) {
    const Move m0 = Advance(0, n);
    const Move m1 = Advance(1, n);
    const Move m2 = Advance(2, n);
    const Move m3 = Advance(3, n);
    if (m0.increment == 0.0f && m1.increment == 0.0f && m2.increment == 0.0f && m3.increment == 0.0f) {
        hlib_buf_XfdAdd(a, m0.start, m1.start, b, m2.start, m3.start, outA, outB, n);
    } else {
        hlib_buf_XfdAdd(a, m0.start, m0.increment, m1.start, m1.increment, b, m2.start, m2.increment,
                        m3.start, m3.increment, outA, outB, n);
    }
}
