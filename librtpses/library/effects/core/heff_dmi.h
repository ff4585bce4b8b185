#pragma once

#include "heff_core.h"
#include "up_block.h"

#include <cstdint>
#include <memory>

/*
 * The effect core's models: a core owns one processing block and selects its effect by a pair of type
 * numbers, MSB and LSB, through the preset table of its effect block type.
 */

namespace heff::dmi {

/** A scope guard over the floating-point control word: flush-to-zero and denormals-are-zero on or off. */
class HlibFtzDaz {
public:
    explicit HlibFtzDaz(bool enable);
    HlibFtzDaz(const HlibFtzDaz&) = delete;
    HlibFtzDaz& operator=(const HlibFtzDaz&) = delete;
    ~HlibFtzDaz();

    static uint32_t ControlWord();
    static void SetControlWord(uint32_t word);

private:
    uint32_t saved;
};

inline constexpr uint32_t HLIB_FTZ = 0x8000;
inline constexpr uint32_t HLIB_DAZ = 0x40;

namespace HeffDmi {

/** What the three models share; they differ only in their construction values. */
class CModel : public CCore {
public:
    uint32_t SetSampleRate(float rate) override;
    uint32_t SetDmiParameter(int id, int index, short value) override;
    uint32_t GetDmiParameter(int id, int index, short* value) override;
    uint32_t Process(float** in, float** out, int frames) override;

    bool Initialize();
    virtual up::Block* CreateUpBlock(uint8_t mode, uint8_t argument, uint16_t modeSwitch);

    uint16_t Msb() const { return msb; }
    uint16_t Lsb() const { return lsb; }
    up::Block* BlockForTest() const { return block.get(); }

protected:
    CModel(int32_t blockType, uint8_t mode, uint16_t modeSwitch, uint16_t msbLimit);
    uint32_t SelectType();

    int32_t blockType;
    uint8_t mode;
    uint8_t blockArgument = 0;
    uint16_t modeSwitch;
    uint16_t msbLimit;
    std::unique_ptr<up::Block> block;
    uint16_t msb = 0;
    uint16_t lsb = 0;
    uint8_t controlFlags[UP_PRM_COUNT] = {};
};

class CRevModel final : public CModel {
public:
    CRevModel();
};
class CChoModel final : public CModel {
public:
    CChoModel();
};
class CVarModel final : public CModel {
public:
    CVarModel();
};

}  // namespace HeffDmi
}  // namespace heff::dmi

/** A working core, or null when it cannot be made. The caller owns it. */
heff::dmi::CCore* heff_dmi_CreateRev();
heff::dmi::CCore* heff_dmi_CreateCho();
heff::dmi::CCore* heff_dmi_CreateVar();
