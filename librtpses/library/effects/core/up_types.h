#pragma once

#include "up_record.h"

/*
 * What an effect selection means: base types (family list record and local id) and, per effect block,
 * the presets that map a pair MSB, LSB to a base type with its default parameters, and for the
 * variation block the user parameters that control parameters may move. Constant after first use.
 */

namespace heff::dmi::up {

struct BaseEffectType {
    uint32_t id;
    const UP_EffectList* list;
    uint16_t localId;
};

inline constexpr int UP_BASE_TYPE_COUNT = 99;
inline constexpr int UP_BASE_TYPE_IDS = 350;

class BaseEffectTypeManager {
public:
    /** Fills the id map; once per process, later calls do nothing. */
    static void Initialize();
    static bool GetTypeExists(int id);
    static const BaseEffectType* GetType(int id);
    static const UP_EffectList* GetEffectDataList(int id);
    /** 65535 when the type does not exist. */
    static uint16_t GetLocalEffectTypeID(int id);
    /** 96 for an existing type, else 65535. */
    static uint16_t GetRequiredStepSize(int id);
    static uint16_t GetDefaultUserParameter(int id, int index);
    static uint16_t GetDefaultHiddenParameter(int id, int index);
    /** The records in their fixed order. */
    static const BaseEffectType* Records();
};

/** The forwarding class the block holds. */
class CSefUpBaseEffTyp {
public:
    static bool GetTypeExists(int id) { return BaseEffectTypeManager::GetTypeExists(id); }
    static const UP_EffectList* GetEffectDataList(int id) {
        return BaseEffectTypeManager::GetEffectDataList(id);
    }
    static uint16_t GetLocalEffectTypeID(int id) { return BaseEffectTypeManager::GetLocalEffectTypeID(id); }
};

}  // namespace heff::dmi::up

void up_BaseEffectType_Initialize();
bool up_BaseEffectType_GetTypeExists(int id);
uint16_t up_BaseEffectType_GetRequiredStepSize(int id);
const UP_EffectList* up_BaseEffectType_GetEffectDataList(int id);
uint16_t up_BaseEffectType_GetLocalEffectTypeID(int id);
uint16_t up_BaseEffectType_GetDefaultUserParameter(int id, int index);
uint16_t up_BaseEffectType_GetDefaultHiddenParameter(int id, int index);

/** Effect block types that select a preset table. */
enum UEF_EFF_BLK_TYP : int32_t {
    UEF_EFF_BLK_MASTER = 0,
    UEF_EFF_BLK_REVERB = 2,
    UEF_EFF_BLK_CHORUS = 3,
    UEF_EFF_BLK_VARIATION = 4,
    UEF_EFF_BLK_INSERTION = 5,
    UEF_EFF_BLK_BASE = 29,
};

inline constexpr uint8_t UEF_CONTROL_FLAG = 127;

namespace uef {

struct PresetEffectType {
    uint32_t key;
    uint32_t baseType;
    uint16_t user[UP_PRM_COUNT];
    uint16_t hidden[UP_PRM_COUNT];
};

struct ControlParameter {
    uint32_t key;
    uint8_t flags[UP_PRM_COUNT];
};

class PresetEffectTypeManager {
public:
    static const PresetEffectType* GetPresetEffectType(int block, int msb, int lsb);
    /** 0 when there is no preset. */
    static uint32_t GetBaseEffectTypeID(int block, int msb, int lsb);
    /** 32 zeros when there is no preset. */
    static void GetDefaultUserParameterList(int block, int msb, int lsb, uint16_t* out);
    static void GetDefaultHiddenParameterList(int block, int msb, int lsb, uint16_t* out);
    /** 65535 for an index of 32 or more or no preset. */
    static uint16_t GetDefaultUserParameter(int block, int msb, int lsb, int index);
    static const ControlParameter* GetControlParameter(int block, int msb, int lsb);
    static void GetControlParameterList(int block, int msb, int lsb, uint8_t* out);
    /** 127 when a control record exists, else 0. */
    static uint8_t GetControlParameterListExists(int block, int msb, int lsb);
    /** Presets and control records of a block type (0 for a block without any). */
    static int PresetCount(int block);
    static int ControlCount(int block);
};

// The preset tables, sorted by key (written by tools/effects_tables.py).
extern const PresetEffectType uef_tReverbPresets[26];
extern const PresetEffectType uef_tChorusPresets[24];
extern const PresetEffectType uef_tVariationPresets[183];
extern const PresetEffectType uef_tInsertionPresets[1];
extern const PresetEffectType uef_tMasterPresets[1];
extern const ControlParameter uef_tVariationControls[58];

}  // namespace uef

void uef_GetDefaultUserParameterList(int block, int msb, int lsb, uint16_t* out);
void uef_GetDefaultHiddenParameterList(int block, int msb, int lsb, uint16_t* out);
uint16_t uef_GetDefaultUserParameter(int block, int msb, int lsb, int index);
void uef_GetControlParameterList(int block, int msb, int lsb, uint8_t* out);
uint32_t uef_GetBaseEffectTypeID(int block, int msb, int lsb);
uint8_t uef_GetControlParameterListExists(int block, int msb, int lsb);
