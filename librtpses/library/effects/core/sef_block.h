#pragma once

#include "sef_lfo.h"
#include "sef_mcd.h"
#include "up_block.h"

#include <hlib_itplvl.h>
#include <up_sef_u5m_kernels.h>

#include <array>

namespace heff::dmi::up::sef {

inline constexpr float SEF_MUTE_TIME = 0.04301f;

/**
 * The processing side of a block: turns register writes into kernel settings and runs the kernel in
 * pages of at most 64 frames, with up to eight LFOs, a 10 ms tick for the algorithms' timers and a
 * mute ramp that hides every type or mode change. Nothing is allocated after construction.
 */
class Block : public up::Block {
public:
    Block(uint8_t mode, uint8_t config, uint16_t third);

    void Process(float** in, float** out, int frames) override;
    uint32_t GetMemSize() override { return SEF_DELAY_FLOATS; }
    void SendHalt(uint8_t on) override;
    void SendMcode16bitData(uint16_t address, uint8_t kind, uint16_t word) override;
    void SendBlockIpr(uint8_t value) override;
    void SetSampleRateSpc(float rate) override;
    void SetModeSpc() override;
    void SetTypeSpc() override;
    void ResetSpc() override;
    void SetCoef(short value, uint16_t index) override;
    void SetAdrs(uint32_t value, uint16_t index) override;
    void WriteRegister(uint16_t reg, uint16_t index, uint16_t value) override;
    uint32_t ReadValue(uint16_t item) override { return kernel->ReadValue(item); }

    McdBase* Kernel() const { return kernel; }
    int LfosInUse() const { return lfosInUse; }
    uint32_t TimerCounter() const { return timerCounter; }
    uint32_t TimerPeriod() const { return timerPeriod; }
    const HlibItpLvl& Ramp(int channel) const { return ramps[channel]; }
    const float* Scratch() const { return scratch.data(); }
    const float* Delay() const { return delay.data(); }

protected:
    void ProcessPage(float** in, float** out, int frames);
    /** Gives the kernel and its LFOs the block's rate. */
    void ApplyRate(float rate);

    McdBase* kernel = nullptr;
    std::array<float, SEF_SCRATCH_FLOATS> scratch{};
    std::array<float, SEF_DELAY_FLOATS> delay{};
    Lfo lfos[SEF_LFO_PAGES];
    int lfosInUse = 0;
    uint16_t lfoResetMask = 0;
    HlibItpLvl ramps[2] = {HlibItpLvl(SEF_MUTE_TIME, 1.0f), HlibItpLvl(SEF_MUTE_TIME, 1.0f)};
    uint32_t timerCounter = 0;
    uint32_t timerPeriod = 441;
    /** The family's work record (`rec.work`) with the timer it repeats. */
    UP_WorkRecord workRecord;
};

/** The block of this engine: one instance of every kernel, the register arrays and the block table. */
class BlockU5m final : public Block {
public:
    BlockU5m(uint8_t mode, uint8_t config, uint16_t third);

    void SendBlockTbl(uint32_t offset, uint32_t count, const int16_t* words) override;
    void ResetTimer() override;
    void SetMcd() override;

    const float* BlockTable() const { return table.data(); }
    McdBase* KernelFor(uint32_t baseType);
    McdBase* NoEff() { return &noEff; }
    McdBase* Thru() { return &thru; }

private:
    std::array<float, UP_TABLE_SIZE> table{};
    int16_t coefRegs[UP_COEF_REGS] = {};
    uint32_t adrsRegs[UP_ADRS_REGS] = {};
    uint16_t lfoRegs[2 * UP_LFO_REGS] = {};

    McdNoEff noEff;
    McdThru thru;
    McdU5mAPan aPan;
    McdU5mAsim asim;
    McdU5mCdd cdd;
    McdU5mCmp cmp;
    McdU5mDFlg dFlg;
    McdU5mDFlt dFlt;
    McdU5mDlrot dlrot;
    McdU5mDrot drot;
    McdU5mDPha dPha;
    McdU5mEr er;
    McdU5mIsol isol;
    McdU5mLofi lofi;
    McdU5mMCmp mCmp;
    McdU5mMod mod;
    McdU5mPch pch;
    McdU5mPha pha;
    McdU5mRev rev1;
    McdU5mRev rev2;
    McdU5mRing ring;
    McdU5mSdst sdst;
    McdU5mTkm tkm;
    McdU5mVdst vdst;
    McdU5mVFlg vFlg;
    McdU5mWdd wdd;
    McdU5mWdst wdst;
    /** Kernels of base types 51 to 267. */
    McdBase* kernels[217] = {};
};

}  // namespace heff::dmi::up::sef

namespace heff::dmi {
/** A constructed and initialised block, or null when it cannot be allocated. */
up::Block* up_sef_u5m_Create(uint8_t mode, uint8_t config, uint16_t third);
}  // namespace heff::dmi
