#pragma once

#include <sef_filters.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/** One cycle of the sine LFO per polarity (0 unipolar, 1 bipolar), 129 entries, the last equal to the first.
 */
extern const int16_t s_lfoSine[2][129];
/** 28-bit start offsets of the 16 start phase indexes. */
extern const uint32_t s_lfoStartPhase[16];

/** Phase increment per sample of frequency code `code` (bits 0-9 of the word) at `rate` Hz. */
uint32_t sef_LfoIncrement(uint16_t code, float rate);

/**
 * A kernel LFO: turns its two register words into a page of modulation samples in [-1, 1). The phase
 * is a 28-bit accumulator; a smoothing code other than 0 low-passes the output.
 */
class Lfo {
public:
    Lfo();

    /** Ignored when rate <= 0; restarts the phase and the smoothing. */
    void SetSampleRate(float rate);
    void SetRegFreq(uint16_t word);
    void SetRegWave(uint16_t word);
    void SetRegWave(int polarity, int waveform, int phaseIndex, int smoothing);
    void SetRegReset();
    void Process(float* buffer, int n);

    uint32_t Increment() const { return increment; }

private:
    Dcf1M smoother;
    float coef = 1.0f;
    uint16_t freqWord = 0;
    uint16_t waveWord = 0;
    float sampleRate = 44100.0f;
    uint32_t phase = 0;
    uint32_t increment = 0;
    uint32_t startOffset = 0;
    int waveform = 0;
    int polarity = 0;
    bool smoothing = false;
};

/** One-pole coefficient of LFO smoothing code `code` at `rate`; 0 for a rate <= 0. */
float itp_GetRateLfo(int code, float rate);
/** One-pole coefficient of a 7-bit smoothing code at `rate`; 0 for a rate <= 0. */
float itp_GetRateCoef(int code, float rate);

}  // namespace heff::dmi::up::sef
