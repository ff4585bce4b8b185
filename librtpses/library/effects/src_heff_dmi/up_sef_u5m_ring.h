#pragma once

#include "up_sef_u5m_dyna.h"
#include "up_sef_u5m_section_words.h"

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>
#include <up_tables.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The ring modulator kernel: a first-order shelving EQ and a second-order band limit per channel, then
 * both band-limited channels times one carrier. The carrier's frequency (a gliding base word, an offset
 * and the input's envelope times a gain) is integrated into a 32-bit phase that reads a sine table in the
 * block table; the carrier then passes a delay line whose read position LFO 0 swings (the vibrato). Ring
 * outputs, the equalised dry signal and the plain input reach the outputs through level ramps.
 */
class McdU5mRing final : public McdBase {
public:
    McdU5mRing(float* scratch, float* delay, uint32_t delayFloats, float* table);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 1; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    void SendBlockIpr(uint8_t rate) override;
    int ProcessPage(float** in, float** out, int frames) override;
    /** Recomputes the frequency glide from the stored rate code. */
    void SetIR15();

    /** The carrier's base frequency glide (read by tests). */
    const DcfItp& Frequency() const { return frequency; }

private:
    void Retarget();
    void ProcessPageRing(int frames);

    float sampleRate = 44100.0f;
    uint8_t rateCode = 0;
    DcfItp frequency;
    float* memory;
    uint32_t size;
    uint32_t mask;
    uint32_t writeIndex = 0;
    float phaseScale = 0.0f;
    float feedback[2] = {};
    float smoothB0[2] = {};
    float smoothB1[2] = {};
    float routing[10] = {};
    float envelopeGain = 0.0f;
    float frequencyOffset = 0.0f;
    float lfoDepth = 0.0f;
    FollowerWords follower;
    uint32_t writeBase = 0;
    uint32_t readBase[2] = {};
    uint32_t phase = 0;
    float smoothed[2] = {};
    float lastRing[2] = {};
    EnvDyna envelope;
    IirD1M shelfLow[2];
    IirD1M shelfHigh[2];
    IirD1M highPass[2];
    IirD1M lowPass[2];
    HlibItpLvl input[2];
    HlibItpLvl detector[2];
    HlibItpLvl ring[2];
    HlibItpLvl plain[2];
    HlibItpLvl equalised[2];
    TblNrm reader;
};

}  // namespace heff::dmi::up::sef
