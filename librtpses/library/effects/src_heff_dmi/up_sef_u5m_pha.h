#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * Two eleven-stage first-order all-pass chains whose common coefficient one LFO sweeps, with a tap mask
 * per chain that chooses the output stage, routing gains between the chains (series, parallel and
 * feedback all come from them), a shelving EQ before, a peaking EQ after, and dry/wet ramps. The
 * phaser family's kernel; the dynamic phaser runs the same chain with its own control. Scratch pages
 * only: no delay memory, and address words and the block table are not read.
 */
class AllPassChains {
public:
    /** Chain A's stage k = a[k], chain B's = b[k]; stage 0 is the chain input. */
    void Reset();
    /**
     * Per frame: the tap sums from the states as the previous frame left them, the chain inputs from the
     * inputs plus the routed sums, then one all-pass step of each chain with its own coefficient. L and R
     * come in as the inputs and leave as the tap sums; t1, t8 and t10 receive chain B's states 1, 8, 10.
     */
    void Process(float* l, float* r, const float* cL, const float* cR, float* t1, float* t8, float* t10,
                 int frames);

    float tapA[10] = {};
    float tapB[10] = {};
    /** A<-A, A<-B, B<-B, B<-A. */
    float route[4] = {};
    float a[12] = {};
    float b[12] = {};
};

class McdU5mPha final : public McdBase {
public:
    explicit McdU5mPha(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                       float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 1; }
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;
    void ProcessPagePhaser(int frames);

private:
    std::array<HlibItpLvl*, 10> Ramps();
    void Retarget();
    /** The coefficient page of one side from LFO 0's page. */
    void SweepPage(float* c, float phase, float depth, float offset, float base, int frames) const;

    float trim[2] = {};
    float base[2] = {};
    /** Dry L, wet L, dry R, wet R. */
    float dryWet[4] = {};
    float phase[2] = {};
    float offset[2] = {};
    float depth[2] = {};

    AllPassChains chains;
    IirD1S lowShelf;
    IirD1S highShelf;
    IirD1S peak;

    HlibItpLvl input[2];
    HlibItpLvl matrix;
    HlibItpLvl mix1;
    HlibItpLvl mix2;
    HlibItpLvl mix3;
    HlibItpLvl dry[2];
    HlibItpLvl wet[2];
};

}  // namespace heff::dmi::up::sef
