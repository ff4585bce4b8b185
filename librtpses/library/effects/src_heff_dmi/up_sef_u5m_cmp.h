#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>
#include <up_tables.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The dynamics family's kernel: compressor, enhancer and noise gate are one fixed graph. Two paths (A fed
 * from both inputs, B from the right) pass an input filter and a gain, a side chain mixed from both runs an
 * envelope follower and a gain curve, an offset opens the gain (the gate's hold), and the smoothed gain
 * drives each path's gain stage before an output filter adds the paths to the dry inputs. The words decide
 * which processor the graph is.
 */
class McdU5mCmp final : public McdBase {
public:
    explicit McdU5mCmp(float* scratch);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    void SendBlockIpr(uint8_t index) override;
    /** Recomputes the offset's rate from the stored index and rate. */
    void SetIR15();
    int ProcessPage(float** in, float** out, int frames) override;
    /** 52: the detector, the gain curve's largest value over the last page as a 16-bit word in the upper
     *  16 bits (65536 or more while the curve lets signal through). Anything else 0. */
    uint32_t ReadValue(uint16_t item) override;

    /** The offset's rate coefficient and current value. */
    const DcfItp& Offset() const { return offset; }

private:
    std::array<HlibItpLvl*, 7> Ramps();
    void RefreshLevels();
    void ApplyRate();

    float sampleRate = 44100.0f;
    uint8_t rateIndex = 0;
    DcfItp offset;
    // Stored words (x 2^-15) that ramp targets are products of.
    float w2 = 0.0f, w3 = 0.0f, w12 = 0.0f, w4 = 0.0f, w11 = 0.0f;
    float sideConstant = 0.0f;
    float w94 = 0.0f, w95 = 0.0f, w89 = 0.0f, w92 = 0.0f, w90 = 0.0f, w93 = 0.0f, w91 = 0.0f;
    uint16_t word26 = 0, word25 = 0;
    float detectorPeak = 0.0f;

    Env30 envelope;
    Gain30 gainA;
    Gain30 gainB;
    IirD1M inFilterA, inFilterB;
    IirD1M outFilterA, outFilterB;
    IirD1M gainSmoothing;
    HlibItpLvl inputMatrix;  // 0: left to A, 2: right to B, 3: right to A
    HlibItpLvl dryLeft;
    HlibItpLvl dryRight;
    HlibItpLvl outputMatrix;  // 0: A to left, 1: A to right, 2: B to right
    HlibItpLvl pathGainA;
    HlibItpLvl pathGainB;
    HlibItpLvl sideMix;  // 0: from A, 2: from B
    TblCmn curve;
};

}  // namespace heff::dmi::up::sef
