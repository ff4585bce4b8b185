#pragma once

#include <cstdint>

namespace heff::dmi::up::sef {

inline constexpr int SEF_PAGE = 64;
inline constexpr int SEF_LFO_PAGES = 8;
/** LFO pages 0-7, then the kernels' work pages 8-18; kept apart from the delay memory. */
inline constexpr int SEF_SCRATCH_FLOATS = 1216;
inline constexpr uint32_t SEF_DELAY_FLOATS = 131072;

/**
 * A processing kernel: takes the register words of its family and runs pages of at most 64 frames on
 * two planar channels. Every kernel exists once per block, built on the block's buffers; only the
 * selected one runs.
 */
class McdBase {
public:
    explicit McdBase(float* scratch);
    McdBase(const McdBase&) = delete;
    McdBase& operator=(const McdBase&) = delete;
    virtual ~McdBase() = default;

    virtual void Reset() {}
    virtual void SetSampleRate(float /*rate*/) {}
    virtual void SetParameter(int /*id*/, float /*value*/) {}
    virtual int GetLfoNums() { return 0; }
    virtual void SetCoef(short /*value*/, uint16_t /*index*/) {}
    virtual void SetAdrs(uint32_t /*value*/, uint16_t /*index*/) {}
    virtual void SendMcode16bitData(uint16_t /*address*/, uint8_t /*kind*/, uint16_t /*word*/) {}
    virtual void SendBlockIpr(uint8_t /*value*/) {}
    virtual int ProcessPage(float** in, float** out, int frames) = 0;
    /** A live value for the parameter side's read-back routines; 0 for an item the kernel does not keep. */
    virtual uint32_t ReadValue(uint16_t /*item*/) { return 0; }

protected:
    float* scratch;
    /** Page k = scratch floats 64 k to 64 k + 63; LFO k writes page k. */
    float* pages[SEF_LFO_PAGES];
};

/** Silence on both channels. */
class McdNoEff : public McdBase {
public:
    using McdBase::McdBase;
    int ProcessPage(float** in, float** out, int frames) override;
};

/** Input channel k copied to output channel k. */
class McdThru final : public McdBase {
public:
    using McdBase::McdBase;
    int ProcessPage(float** in, float** out, int frames) override;
};

}  // namespace heff::dmi::up::sef
