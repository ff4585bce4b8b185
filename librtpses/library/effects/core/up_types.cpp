#include "up_types.h"

#include <u5m_lists.h>

#include <algorithm>
#include <array>

namespace heff::dmi::up {
namespace {

const BaseEffectType kBaseTypes[UP_BASE_TYPE_COUNT] = {
    {123, &u5m_ModList, 0},   {181, &u5m_Rev3List, 0},  {189, &u5m_RevList, 0},  {182, &u5m_Rev3List, 2},
    {190, &u5m_RevList, 2},   {183, &u5m_Rev3List, 5},  {191, &u5m_RevList, 5},  {184, &u5m_Rev3List, 7},
    {192, &u5m_RevList, 7},   {125, &u5m_ModList, 2},   {126, &u5m_ModList, 4},  {127, &u5m_ModList, 6},
    {128, &u5m_ModList, 15},  {129, &u5m_ModList, 19},  {130, &u5m_ModList, 20}, {131, &u5m_ModList, 21},
    {132, &u5m_ModList, 22},  {133, &u5m_ModList, 23},  {104, &u5m_ErList, 0},   {105, &u5m_ErList, 1},
    {107, &u5m_ErList, 2},    {108, &u5m_ErList, 3},    {185, &u5m_Rev3List, 8}, {186, &u5m_Rev3List, 9},
    {187, &u5m_Rev3List, 10}, {188, &u5m_Rev3List, 11}, {109, &u5m_ErList, 4},   {134, &u5m_ModList, 24},
    {135, &u5m_ModList, 25},  {136, &u5m_ModList, 26},  {124, &u5m_ModList, 1},  {137, &u5m_ModList, 27},
    {90, &u5m_DrotList, 0},   {91, &u5m_DrotList, 1},   {92, &u5m_DrotList, 2},  {139, &u5m_ModList, 29},
    {140, &u5m_ModList, 30},  {51, &u5m_APanList, 0},   {161, &u5m_PhaList, 0},  {162, &u5m_PhaList, 1},
    {56, &u5m_CddList, 0},    {59, &u5m_CddList, 3},    {205, &u5m_SdstList, 0}, {57, &u5m_CddList, 1},
    {206, &u5m_SdstList, 1},  {58, &u5m_CddList, 2},    {53, &u5m_AsimList, 0},  {207, &u5m_SdstList, 2},
    {156, &u5m_PchList, 3},   {157, &u5m_PchList, 4},   {255, &u5m_WdstList, 0}, {257, &u5m_WdstList, 2},
    {258, &u5m_WdstList, 3},  {153, &u5m_PchList, 0},   {154, &u5m_PchList, 1},  {77, &u5m_CmpList, 1},
    {256, &u5m_WdstList, 1},  {259, &u5m_WdstList, 4},  {260, &u5m_WdstList, 5}, {261, &u5m_WdstList, 6},
    {76, &u5m_CmpList, 0},    {78, &u5m_CmpList, 2},    {158, &u5m_PchList, 5},  {138, &u5m_ModList, 28},
    {93, &u5m_DrotList, 3},   {94, &u5m_DrotList, 4},   {95, &u5m_DrotList, 5},  {155, &u5m_PchList, 2},
    {141, &u5m_ModList, 31},  {214, &u5m_TkmList, 0},   {115, &u5m_LofiList, 0}, {62, &u5m_CddList, 6},
    {63, &u5m_CddList, 7},    {60, &u5m_CddList, 4},    {61, &u5m_CddList, 5},   {251, &u5m_WddList, 0},
    {252, &u5m_WddList, 1},   {234, &u5m_VdstList, 0},  {235, &u5m_VdstList, 2}, {84, &u5m_DlrotList, 0},
    {85, &u5m_DlrotList, 1},  {66, &u5m_CddList, 10},   {67, &u5m_CddList, 11},  {64, &u5m_CddList, 8},
    {65, &u5m_CddList, 9},    {253, &u5m_WddList, 2},   {254, &u5m_WddList, 3},  {236, &u5m_VdstList, 4},
    {239, &u5m_VFlgList, 0},  {116, &u5m_MCmpList, 0},  {142, &u5m_ModList, 32}, {164, &u5m_PhaList, 2},
    {83, &u5m_DFltList, 0},   {82, &u5m_DFlgList, 0},   {89, &u5m_DPhaList, 0},  {200, &u5m_RingList, 1},
    {199, &u5m_RingList, 0},  {114, &u5m_IsolList, 0},  {144, &u5m_ModList, 34}};

std::array<uint16_t, UP_BASE_TYPE_IDS> g_map;
bool g_initialized = false;

int MapIndex(int id) {
    return id >= 0 && id < UP_BASE_TYPE_IDS ? id : 0;
}

}  // namespace

void BaseEffectTypeManager::Initialize() {
    if (g_initialized) {
        return;
    }
    g_map.fill(65535);
    for (int k = 0; k < UP_BASE_TYPE_COUNT; ++k) {
        g_map[kBaseTypes[k].id] = static_cast<uint16_t>(k);
    }
    g_initialized = true;
}

const BaseEffectType* BaseEffectTypeManager::GetType(int id) {
    Initialize();
    const uint16_t k = g_map[static_cast<size_t>(MapIndex(id))];
    return k == 65535 ? nullptr : &kBaseTypes[k];
}

bool BaseEffectTypeManager::GetTypeExists(int id) {
    return GetType(id) != nullptr;
}

const UP_EffectList* BaseEffectTypeManager::GetEffectDataList(int id) {
    const BaseEffectType* type = GetType(id);
    return type == nullptr ? nullptr : type->list;
}

uint16_t BaseEffectTypeManager::GetLocalEffectTypeID(int id) {
    const BaseEffectType* type = GetType(id);
    return type == nullptr ? uint16_t{65535} : type->localId;
}

uint16_t BaseEffectTypeManager::GetRequiredStepSize(int id) {
    return GetTypeExists(id) ? uint16_t{96} : uint16_t{65535};
}

uint16_t BaseEffectTypeManager::GetDefaultUserParameter(int /*id*/, int /*index*/) {
    return 0;
}

uint16_t BaseEffectTypeManager::GetDefaultHiddenParameter(int /*id*/, int /*index*/) {
    return 0;
}

const BaseEffectType* BaseEffectTypeManager::Records() {
    return kBaseTypes;
}

}  // namespace heff::dmi::up

void up_BaseEffectType_Initialize() {
    heff::dmi::up::BaseEffectTypeManager::Initialize();
}
bool up_BaseEffectType_GetTypeExists(int id) {
    return heff::dmi::up::BaseEffectTypeManager::GetTypeExists(id);
}
uint16_t up_BaseEffectType_GetRequiredStepSize(int id) {
    return heff::dmi::up::BaseEffectTypeManager::GetRequiredStepSize(id);
}
const UP_EffectList* up_BaseEffectType_GetEffectDataList(int id) {
    return heff::dmi::up::BaseEffectTypeManager::GetEffectDataList(id);
}
uint16_t up_BaseEffectType_GetLocalEffectTypeID(int id) {
    return heff::dmi::up::BaseEffectTypeManager::GetLocalEffectTypeID(id);
}
uint16_t up_BaseEffectType_GetDefaultUserParameter(int id, int index) {
    return heff::dmi::up::BaseEffectTypeManager::GetDefaultUserParameter(id, index);
}
uint16_t up_BaseEffectType_GetDefaultHiddenParameter(int id, int index) {
    return heff::dmi::up::BaseEffectTypeManager::GetDefaultHiddenParameter(id, index);
}

namespace uef {
namespace {

struct BlockTable {
    int block;
    const PresetEffectType* presets;
    int presetCount;
    const ControlParameter* controls;
    int controlCount;
};

// One row per block type; the lookup keeps the last row of a block.
BlockTable Find(int block) {
    constexpr auto n = [](const auto& table) { return static_cast<int>(std::size(table)); };
    const BlockTable rows[] = {
        {UEF_EFF_BLK_REVERB, uef_tReverbPresets, n(uef_tReverbPresets), nullptr, 0},
        {UEF_EFF_BLK_CHORUS, uef_tChorusPresets, n(uef_tChorusPresets), nullptr, 0},
        {UEF_EFF_BLK_VARIATION, uef_tVariationPresets, n(uef_tVariationPresets), uef_tVariationControls,
         n(uef_tVariationControls)},
        {UEF_EFF_BLK_INSERTION, uef_tInsertionPresets, n(uef_tInsertionPresets), nullptr, 0},
        {UEF_EFF_BLK_MASTER, uef_tMasterPresets, n(uef_tMasterPresets), nullptr, 0},
    };
    BlockTable found{block, nullptr, 0, nullptr, 0};
    for (const BlockTable& row : rows) {
        if (row.block == block) {
            found = row;
        }
    }
    return found;
}

template <typename R>
const R* Search(const R* rows, int count, int msb, int lsb) {
    if (rows == nullptr) {
        return nullptr;
    }
    const int64_t key = int64_t{msb} * 256 + lsb;
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (rows[mid].key == key) {
            return &rows[mid];
        }
        if (rows[mid].key > key) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return nullptr;
}

}  // namespace

const PresetEffectType* PresetEffectTypeManager::GetPresetEffectType(int block, int msb, int lsb) {
    const BlockTable t = Find(block);
    return Search(t.presets, t.presetCount, msb, lsb);
}

uint32_t PresetEffectTypeManager::GetBaseEffectTypeID(int block, int msb, int lsb) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    return p == nullptr ? 0 : p->baseType;
}

void PresetEffectTypeManager::GetDefaultUserParameterList(int block, int msb, int lsb, uint16_t* out) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    for (int k = 0; k < UP_PRM_COUNT; ++k) {
        out[k] = p == nullptr ? uint16_t{0} : p->user[k];
    }
}

void PresetEffectTypeManager::GetDefaultHiddenParameterList(int block, int msb, int lsb, uint16_t* out) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    for (int k = 0; k < UP_PRM_COUNT; ++k) {
        out[k] = p == nullptr ? uint16_t{0} : p->hidden[k];
    }
}

uint16_t PresetEffectTypeManager::GetDefaultUserParameter(int block, int msb, int lsb, int index) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    if (p == nullptr || index < 0 || index >= UP_PRM_COUNT) {
        return 65535;
    }
    return p->user[index];
}

const ControlParameter* PresetEffectTypeManager::GetControlParameter(int block, int msb, int lsb) {
    const BlockTable t = Find(block);
    return Search(t.controls, t.controlCount, msb, lsb);
}

void PresetEffectTypeManager::GetControlParameterList(int block, int msb, int lsb, uint8_t* out) {
    const ControlParameter* c = GetControlParameter(block, msb, lsb);
    for (int k = 0; k < UP_PRM_COUNT; ++k) {
        out[k] = c == nullptr ? uint8_t{0} : c->flags[k];
    }
}

uint8_t PresetEffectTypeManager::GetControlParameterListExists(int block, int msb, int lsb) {
    return GetControlParameter(block, msb, lsb) != nullptr ? UEF_CONTROL_FLAG : uint8_t{0};
}

int PresetEffectTypeManager::PresetCount(int block) {
    return Find(block).presetCount;
}

int PresetEffectTypeManager::ControlCount(int block) {
    return Find(block).controlCount;
}

}  // namespace uef

void uef_GetDefaultUserParameterList(int block, int msb, int lsb, uint16_t* out) {
    uef::PresetEffectTypeManager::GetDefaultUserParameterList(block, msb, lsb, out);
}
void uef_GetDefaultHiddenParameterList(int block, int msb, int lsb, uint16_t* out) {
    uef::PresetEffectTypeManager::GetDefaultHiddenParameterList(block, msb, lsb, out);
}
uint16_t uef_GetDefaultUserParameter(int block, int msb, int lsb, int index) {
    return uef::PresetEffectTypeManager::GetDefaultUserParameter(block, msb, lsb, index);
}
void uef_GetControlParameterList(int block, int msb, int lsb, uint8_t* out) {
    uef::PresetEffectTypeManager::GetControlParameterList(block, msb, lsb, out);
}
uint32_t uef_GetBaseEffectTypeID(int block, int msb, int lsb) {
    return uef::PresetEffectTypeManager::GetBaseEffectTypeID(block, msb, lsb);
}
uint8_t uef_GetControlParameterListExists(int block, int msb, int lsb) {
    return uef::PresetEffectTypeManager::GetControlParameterListExists(block, msb, lsb);
}
