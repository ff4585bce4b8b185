/*
 * Binds the register interface of an effect core to one processing block. A factory constructs a
 * model and calls Initialize, which creates the block, selects the starting effect and sets 44100
 * Hz; the audio and parameter calls dereference the block and need that to have succeeded. Type
 * writes go through SelectType, which falls back to a related preset and loads its defaults, while
 * parameter writes go straight to the block.
 */
#include "heff_dmi.h"

#include "sef_block.h"
#include "up_types.h"

#include <cmath>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace heff::dmi {

uint32_t HlibFtzDaz::ControlWord() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void HlibFtzDaz::SetControlWord(uint32_t word) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

// The word is saved before it is changed, so guards nest. Enabling turns the usual 0x1F80 into
// 0x9FC0.
HlibFtzDaz::HlibFtzDaz(bool enable) : saved(ControlWord()) {
    const uint32_t bits = HLIB_FTZ | HLIB_DAZ;
    SetControlWord(enable ? (saved | bits) : (saved & ~bits));
}

HlibFtzDaz::~HlibFtzDaz() {
    // Restores the whole word of this thread, so exception flags raised within the scope are
    // dropped as well. Construct and destroy a guard on the same thread.
    SetControlWord(saved);
}

namespace HeffDmi {

CModel::CModel(int32_t type, uint8_t blockMode, uint16_t switchKind, uint16_t limit)
    : blockType(type), mode(blockMode), modeSwitch(switchKind), msbLimit(limit) {
    version[0] = 1;
    version[1] = 1;
    version[2] = 3;
    version[3] = 1;
}

up::Block* CModel::CreateUpBlock(uint8_t blockMode, uint8_t argument, uint16_t switchKind) {
    return up_sef_u5m_Create(blockMode, argument, switchKind);
}

bool CModel::Initialize() {
    // Done here and not in the constructor, where a virtual call would not reach a derived class's
    // CreateUpBlock.
    block.reset(CreateUpBlock(mode, blockArgument, modeSwitch));
    if (!block) {
        return false;
    }
    msb = mode != 1 ? 64 : 0;
    lsb = 0;
    SelectType();
    block->SetSampleRate(44100.0f);
    return true;
}

uint32_t CModel::SelectType() {
    uint32_t base = uef_GetBaseEffectTypeID(blockType, msb, lsb);
    if (base == 0) {
        // First fallback: the low five bits of the LSB are cleared, so 37 becomes 32.
        lsb = static_cast<uint16_t>(lsb & ~0x1Fu);
        base = uef_GetBaseEffectTypeID(blockType, msb, lsb);
    }
    if (base == 0) {
        // Last fallback: MSB 0 in mode 1 below the limit, otherwise 64. With the limit of 64, mode
        // 1 turns MSB 10 into 0 and 70 into 64. The members are rewritten, so reads report the
        // pair in use.
        msb = (mode == 1 && msb < msbLimit) ? 0 : 64;
        lsb = 0;
        base = uef_GetBaseEffectTypeID(blockType, msb, lsb);
        if (base == 0) {
            return HEFF_RESULT_BAD_ARGUMENT;
        }
    }
    uint16_t user[UP_PRM_COUNT];
    uint16_t hidden[UP_PRM_COUNT];
    uef_GetDefaultUserParameterList(blockType, msb, lsb, user);
    uef_GetDefaultHiddenParameterList(blockType, msb, lsb, hidden);
    if (uef_GetControlParameterListExists(blockType, msb, lsb) != 0) {
        uef_GetControlParameterList(blockType, msb, lsb, controlFlags);
    } else {
        // Only the control flags come from the base LSB; the selected pair and its default lists
        // stay as they are.
        uef_GetControlParameterList(blockType, msb, lsb & ~0x1F, controlFlags);
    }
    block->SetType(base, user, hidden);
    return HEFF_RESULT_OK;
}

uint32_t CModel::SetSampleRate(float rate) {
    // A rate of 0 or an infinite one would give the ramps an infinite step.
    if (!std::isfinite(rate) || rate < 1.0f) {
        return HEFF_RESULT_BAD_ARGUMENT;
    }
    block->SetSampleRate(rate);
    return HEFF_RESULT_OK;
}

uint32_t CModel::SetDmiParameter(int id, int index, short value) {
    // A negative value turns into a large one, so -1 becomes 65535 and fails the type check
    // against 127.
    const auto u = static_cast<uint16_t>(value);
    switch (id) {
        case HEFF_DMI_ID_MODE:
            if (modeSwitch != 2) {
                return HEFF_RESULT_NOT_SUPPORTED;
            }
            if (u != 0 && u != 1) {
                return HEFF_RESULT_BAD_ARGUMENT;
            }
            // Register value 1 selects mode 1 and 0 selects mode 2.
            mode = u == 1 ? 1 : 2;
            block->SetMode(mode);
            return HEFF_RESULT_OK;
        case HEFF_DMI_ID_TYPE_MSB:
        case HEFF_DMI_ID_TYPE_LSB:
            if (u > 127) {
                return HEFF_RESULT_BAD_ARGUMENT;
            }
            (id == HEFF_DMI_ID_TYPE_MSB ? msb : lsb) = u;
            return SelectType();
        case HEFF_DMI_ID_USER_PARAM:
            if (index < 0 || index > 31) {
                return HEFF_RESULT_BAD_ARGUMENT;
            }
            block->SetUprm(index, u);
            return HEFF_RESULT_OK;
        case HEFF_DMI_ID_CONTROL_PARAM:
            if (index < 0 || index > 31) {
                return HEFF_RESULT_BAD_ARGUMENT;
            }
            // A write to a parameter without the flag is dropped but still reports success. The
            // signed value is passed on, not u.
            if (controlFlags[index] == UEF_CONTROL_FLAG) {
                block->SetCprm(index, value);
            }
            return HEFF_RESULT_OK;
        default:
            return HEFF_RESULT_BAD_ARGUMENT;
    }
}

uint32_t CModel::GetDmiParameter(int id, int index, short* value) {
    // The readable ids differ from the writable ones: 4 and 5 give a parameter's maximum and
    // minimum, 7 its control flag; the mode cannot be read.
    if (value == nullptr || id < 1 || id > 7 || id == HEFF_DMI_ID_CONTROL_PARAM) {
        return HEFF_RESULT_BAD_ARGUMENT;
    }
    if (id != HEFF_DMI_ID_TYPE_MSB && id != HEFF_DMI_ID_TYPE_LSB && (index < 0 || index > 31)) {
        return HEFF_RESULT_BAD_ARGUMENT;
    }
    uint16_t out = 0;
    switch (id) {
        case 1:
            out = msb;
            break;
        case 2:
            out = lsb;
            break;
        case 3:
            out = block->GetUprm(index);
            break;
        case 4:
            out = block->GetUmax(index);
            break;
        case 5:
            out = block->GetUmin(index);
            break;
        default:
            out = controlFlags[index] == UEF_CONTROL_FLAG ? 1 : 0;
            break;
    }
    *value = static_cast<short>(out);
    return HEFF_RESULT_OK;
}

uint32_t CModel::Process(float** in, float** out, int frames) {
    // Lives until the return, so the caller gets its own floating-point mode back.
    const HlibFtzDaz guard(true);
    block->Process(in, out, frames);
    return HEFF_RESULT_OK;
}

CRevModel::CRevModel() : CModel(UEF_EFF_BLK_REVERB, 1, 0, 65535) {}
CChoModel::CChoModel() : CModel(UEF_EFF_BLK_CHORUS, 1, 1, 65535) {}
// Starts in mode 2, hence at MSB 64, and is the one model whose mode register can be written.
CVarModel::CVarModel() : CModel(UEF_EFF_BLK_VARIATION, 2, 2, 64) {}

}  // namespace HeffDmi

namespace {
template <typename M>
CCore* Create() {
    auto* model = new (std::nothrow) M();
    if (model == nullptr) {
        return nullptr;
    }
    // A model without a block is deleted here, so a caller gets either a core with a block or
    // null.
    if (!model->Initialize()) {
        delete model;
        return nullptr;
    }
    return model;
}
}  // namespace

}  // namespace heff::dmi

heff::dmi::CCore* heff_dmi_CreateRev() {
    return heff::dmi::Create<heff::dmi::HeffDmi::CRevModel>();
}
heff::dmi::CCore* heff_dmi_CreateCho() {
    return heff::dmi::Create<heff::dmi::HeffDmi::CChoModel>();
}
heff::dmi::CCore* heff_dmi_CreateVar() {
    return heff::dmi::Create<heff::dmi::HeffDmi::CVarModel>();
}
