#pragma once

#include "up_sef_u5m_section_words.h"

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The dynamic filter's kernel: an envelope of both inputs (after a first-order input EQ) moves the
 * frequency, damping and extra-pole coefficients of a four-pole filter per channel; its six responses
 * (four-, three-, two-pole low-pass, high-pass, band-pass, notch) are mixed with the dry signal taken
 * before and after the EQ, each through its own level ramp. Scratch pages only: no delay memory, and
 * address words and the block table are not read.
 */
class McdU5mDFlt final : public McdBase {
public:
    explicit McdU5mDFlt(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                        float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    /** The envelope's input gains, as the last of slots 16 to 19 set them. */
    float SensitivityL() const { return envelope.CL; }
    float SensitivityR() const { return envelope.CR; }

private:
    std::array<HlibItpLvl*, 14> Ramps();
    /** Every ramp target of one channel from its stored words and its output level. */
    void Retarget(int channel);

    float dampingBase = 0.0f;
    float frequencyCorrection = 0.0f;
    float curveFactor = 0.0f;
    float envelopeScale = 0.0f;
    float envelopeOffset = 0.0f;
    float resonance = 0.0f;
    float qLimit = 0.0f;
    /** Per channel the response words (four-, three-, two-pole, high-pass, band-pass, notch), then dry
     *  before and after the EQ, times 2^-15 as received. */
    float words[2][8] = {};
    float outputLevel[2] = {};
    EnvelopeHalves halves;

    Dcf4M filter[2];
    EnvDyna envelope;
    FltNtcS highCut;
    IirD1S lowShelf;
    IirD1S highShelf;

    HlibItpLvl input[2];
    HlibItpLvl feed[2];
    /** Per channel: four-/three-pole, two-pole/high-pass, band-pass/notch (levels 0 and 2). */
    HlibItpLvl pair[3][2];
    HlibItpLvl dryBefore[2];
    HlibItpLvl dryAfter[2];
};

}  // namespace heff::dmi::up::sef
