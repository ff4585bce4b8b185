/*
 * Runs the sample loops of the filter, smoothing and delay sections that the effect kernels are
 * put together from. A loop takes its input sample before it writes an output, computes the result
 * from the stored state and then moves that state on. Since the state stays in the object's fields
 * between calls, a block cut into several calls gives the same samples as one long call. The order
 * of the updates within a sample is part of each filter's response.
 */
#include "sef_filters.h"

#include "sef_saturation.h"

namespace heff::dmi::up::sef {

void IirD1M::Reset() {
    x1 = x2 = y1 = y2 = 0.0f;
}

void IirD1M::Process1(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = A0 * x + A1 * x1 + B1 * y1;
        x1 = x;
        y1 = y;
        out[i] = y;
    }
}

void IirD1M::Process2(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float y = A0 * x + A1 * x1 + A2 * x2 + B1 * y1 + B2 * y2;
        // The older value shifts first: with x1 assigned before x2, both would hold the new sample
        // and the second delay would be lost.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
}

void IirD2M::Reset() {
    w1 = w2 = 0.0f;
}

void IirD2M::Process2(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float w = A0 * in[i] + A3 * w1 + A4 * w2;
        // Output and feedback share w1 and w2, so they may shift only after y is taken.
        const float y = w + A1 * w1 + A2 * w2;
        w2 = w1;
        w1 = w;
        out[i] = y;
    }
}

void FltNtcM::Reset() {
    x1 = 0.0f;
}

void FltNtcM::Process(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        // NTC 0 passes the input through; NTC 1 delays it by one sample.
        out[i] = x + NTC * (x1 - x);
        x1 = x;
    }
}

void Dcf1M::Reset() {
    y = 0.0f;
}

void Dcf1M::ProcessLPF(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        y = y + K * (in[i] - y);
        out[i] = y;
    }
}

void Dcf1M::ProcessMCmp(const float* in, float* high, float* low, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float before = y;
        y = y + K * (x - y);
        // The two bands add up to x. With K 0.25, y 0 and a steady input of 1.0, the first sample
        // gives high 1.0 and low 0, the next high 0.75 and low 0.25.
        high[i] = x - before;
        low[i] = before;
    }
}

void DcfItp::SetCoef(float v) {
    target = v;
    if (immediate) {
        current = v;
    }
}

void DcfItp::SetIR(float v) {
    IR = v;
    immediate = v == 1.0f;
    if (immediate) {
        current = target;
    }
}

void DcfItp::ProcessAdd(float* buf, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // The step comes before the add: from 0 toward 1.0 with IR 0.5 the samples gain 0.5, 0.75,
        // 0.875.
        current = current + IR * (target - current);
        buf[i] += current;
    }
}

void Dcf2M::Reset() {
    s1 = s2 = k = q = b = 0.0f;
}

void Dcf2M::ProcessTkm(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float hpf = in[i] - q * s1 - s2;
        s1 = s1 + k * hpf;
        s2 = s2 + k * s1;
        out[i] = hpf + s2 + b * s1;
        // The glide moves after the output, so a new setting first counts on the next sample.
        // After Reset with IR 1.0, one sample passes unchanged because k, q and b are still 0.
        k += IR * (K - k);
        q += IR * (Q - q);
        b += IR * (B - b);
    }
}

void Dcf2M::ProcessWah(const float* in, const float* c, float* out, int32_t n) {
    // The second integrator's damping stays just below unity, as the processor's largest word does.
    for (int32_t i = 0; i < n; ++i) {
        // Q is added here but subtracted in ProcessTkm, so the two take damping with opposite
        // signs. Q is also read directly, without the glide.
        s1 = s1 + c[i] * (in[i] + Q * s1 - s_fOVmax * s2);
        s2 = s2 + c[i] * s1;
        out[i] = s1;
    }
}

void Dcf4M::Reset() {
    o4 = o3 = lp = hp = bp = u = 0.0f;
}

void Dcf4M::ProcessDFlt(const float* in, const float* c1, const float* c2, const float* c3, float* out0,
                        float* out1, float* out2, float* out3, float* out4, float* out5, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float f = c1[i];
        const float damping = c2[i];
        const float smooth = c3[i];
        // The outputs take the state left by the previous sample, before the updates below.
        out0[i] = o4;
        out1[i] = o3;
        out2[i] = lp;
        out3[i] = hp;
        out4[i] = bp;
        out5[i] = u;
        u = x + damping * bp;
        hp = u - lp;
        // From here each stage uses the value just computed above it; only hp sees the lp of the
        // previous sample.
        bp = bp + 4.0f * f * hp;
        lp = lp + f * bp;
        o3 = o3 + smooth * (lp - o3);
        o4 = o4 + smooth * (o3 - o4);
    }
}

void FltIsoM::Reset() {
    s1 = s2 = 0.0f;
}

void FltIsoM::Process(const float* in, float* outA, float* outB, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float high = (C * (K * s1 + TX0 * s1 + s2) + in[i]) * DV;
        const float s1n = s1 + TX1 * high;
        const float s2n = s2 + TX2 * (s1 + s1n);
        outA[i] = high;
        // This is the sum of the old and new integrator state, not halved to an average.
        outB[i] = s2 + s2n;
        s1 = s1n;
        s2 = s2n;
    }
}

namespace {
uint32_t PowerOfTwoMask(const float* memory, uint32_t length) {
    if (memory == nullptr || length == 0) {
        return 0;
    }
    uint32_t size = 1;
    // Comparing with half the length keeps the doubling from overflowing. A length of 1000 stops
    // at size 512 and gives mask 511.
    while (size <= length / 2) {
        size *= 2;
    }
    return size - 1;
}
}  // namespace

// A length of 0 also drops the pointer, so the null test in Process covers both cases without
// memory.
DlyMini::DlyMini(float* memory, uint32_t length)
    : buffer(length == 0 ? nullptr : memory), mask(PowerOfTwoMask(memory, length)) {}

// The memory is the owner's and keeps its samples.
void DlyMini::Reset() {
    position = 0;
    x1 = y1 = 0.0f;
}

void DlyMini::Process(const float* in, float* out1, float* out2, float* out3, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (buffer == nullptr) {
            out1[i] = out2[i] = out3[i] = 0.0f;
            continue;
        }
        const float x = in[i];
        const float t1 = At(RA1);
        const float t2 = At(RA2);
        const float t3 = At(RA3);
        const float r = At(RA0);
        const float y = A0 * r + A1 * x1 + B1 * y1;
        x1 = r;
        y1 = y;
        // Only the stored sum is held to range; the taps and the filter history y1 are not.
        At(WA) = Saturate(hlib::F1{x + FB * y}).v;
        out1[i] = t1;
        out2[i] = t2;
        out3[i] = t3;
        // The unsigned step from 0 wraps to the top of the buffer: with mask 7, position 0 is
        // followed by 7.
        position = (position - 1) & mask;
    }
}

}  // namespace heff::dmi::up::sef
