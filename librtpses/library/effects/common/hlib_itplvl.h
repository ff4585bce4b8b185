#pragma once

#include <cstdint>

namespace heff::dmi::up::sef {
/** The ramp time of every kernel's level ramps: a full-range change takes about 245 samples at 44.1 kHz. */
inline constexpr float s_timeItpLvl = 0.005565f;
}  // namespace heff::dmi::up::sef

/**
 * A gain that moves toward its target at a fixed slew rate, linearly within each processing call, so
 * that no level change steps the output. The owner writes `target[k]` at any time; each call moves the
 * slots it uses by at most `delta` × count toward their targets and applies old level + i × increment to
 * sample i, so the new level is first applied to sample 0 of the next call. A change of the full
 * `range` takes `time` seconds; a smaller change takes its share of that, in whole calls.
 *
 * Slots: the single-signal forms use 0; the two-signal and mix forms 0 and 2; the cross-fade forms all
 * four. Owned by value by its kernel or block; the owner's processing and parameter paths both write it
 * and never overlap. No allocation, no blocking. Counts of 0 or less change nothing.
 */
class HlibItpLvl {
public:
    /** Rate 44100 Hz, every level and target 0. */
    HlibItpLvl(float rampTime, float fullRange);

    /** delta = range / (rate × time) when time is above 0, else the range itself. */
    void SetDelta();
    /** Every current level to 0; targets stay, so levels rise from silence to them. */
    void Reset();
    /** Stores the rate and recomputes delta; a negative rate is ignored. */
    void SetSampleRate(float rate);

    /** out = in × level 0. */
    void ProcessMulRep(const float* in, float* out, int32_t n);
    /** out += in × level 0. */
    void ProcessMulAdd(const float* in, float* out, int32_t n);
    /** outA = inA × level 0; outB = inB × level 2. */
    void ProcessMulRep(const float* inA, const float* inB, float* outA, float* outB, int32_t n);
    void ProcessMulAdd(const float* inA, const float* inB, float* outA, float* outB, int32_t n);
    /** out = a × level 0 + b × level 2. */
    void ProcessMixRep(const float* a, const float* b, float* out, int32_t n);
    void ProcessMixAdd(const float* a, const float* b, float* out, int32_t n);
    /** outA = a × level 0 + b × level 3; outB = a × level 1 + b × level 2. */
    void ProcessXfdRep(const float* a, const float* b, float* outA, float* outB, int32_t n);
    void ProcessXfdAdd(const float* a, const float* b, float* outA, float* outB, int32_t n);

    float sampleRate = 44100.0f;
    /** Seconds a change of the whole range takes. */
    float time;
    /** The full-scale level; owners also scale their own level words by it. */
    float range;
    float level[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /** Level change per sample. */
    float delta = 0.0f;

private:
    /** Moves slot k for a call of n samples; returns the slot's level at sample 0 and its increment. */
    struct Move {
        float start;
        float increment;
    };
    Move Advance(int k, int32_t n);
};
