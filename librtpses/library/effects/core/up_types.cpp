/*
 * Answers two lookups from constant tables: which effect list and local type serve a base type id,
 * and which base type, default parameters and control flags belong to a block's MSB/LSB pair. The
 * first goes through g_map, an id-to-row index filled on first use. The second expands compact
 * keys into full rows once, picks the tables of the block and bisects them by key. The base types
 * that the second returns are ids the first knows. Global functions forward to both managers.
 */
#include "up_types.h"

#include <u5m_lists.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace heff::dmi::up {
namespace {

// Row order is free, because lookups go through g_map, but each id must be unique (a later
// duplicate would replace the earlier one) and below UP_BASE_TYPE_IDS, since Initialize writes
// g_map without a check. Ids can share a family list and differ in the local type: 181 and 182
// both use u5m_Rev3List, with local types 0 and 2.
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

// Row number in kBaseTypes for each id, 65535 where there is none. Before Initialize it is
// zero-filled, which would send every id to row 0.
std::array<uint16_t, UP_BASE_TYPE_IDS> g_map;
bool g_initialized = false;

int MapIndex(int id) {
    // Ids out of range fall back to 0, which has no row in kBaseTypes, so they come out as
    // unknown. A row with id 0 would break that.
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

// Runs Initialize itself, so callers need no set-up call. The result is null for an unknown id,
// otherwise a pointer into the constant table: id 182 maps to row 3.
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

// 65535 marks an unknown id, as 0 is a real local type.
uint16_t BaseEffectTypeManager::GetLocalEffectTypeID(int id) {
    const BaseEffectType* type = GetType(id);
    return type == nullptr ? uint16_t{65535} : type->localId;
}

// Known types all take 96 steps, the length of a microcode program; 65535 means the id is unknown.
uint16_t BaseEffectTypeManager::GetRequiredStepSize(int id) {
    return GetTypeExists(id) ? uint16_t{96} : uint16_t{65535};
}

// Base types carry no defaults of their own: both arguments are ignored and even an unknown id
// gives 0. Nonzero defaults come from the preset rows below.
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

struct PresetKey {
    uint8_t msb;
    uint8_t lsb;
    uint16_t baseType;
};

// This and the following key lists must stay ascending by MSB, then LSB, with no pair twice,
// because Search bisects them. A row out of order could hide itself or others.
constexpr PresetKey kReverbKeys[] = {
    {0, 0, 123},  {1, 0, 181},  {1, 1, 181},  {1, 6, 181},  {1, 7, 181}, {1, 16, 189}, {1, 17, 189},
    {1, 18, 189}, {2, 0, 182},  {2, 1, 182},  {2, 2, 182},  {2, 5, 182}, {2, 6, 182},  {2, 7, 182},
    {2, 16, 190}, {2, 17, 190}, {2, 18, 190}, {2, 19, 190}, {3, 0, 183}, {3, 1, 183},  {3, 16, 191},
    {3, 17, 191}, {4, 0, 184},  {4, 7, 184},  {4, 16, 192}, {4, 17, 192}};
constexpr PresetKey kChorusKeys[] = {{0, 0, 123},   {65, 0, 125},  {65, 1, 125}, {65, 2, 126}, {65, 3, 125},
                                     {65, 4, 125},  {65, 5, 125},  {65, 6, 125}, {65, 7, 125}, {65, 8, 125},
                                     {66, 0, 127},  {66, 1, 127},  {66, 2, 127}, {66, 8, 127}, {66, 16, 127},
                                     {66, 17, 127}, {67, 0, 128},  {67, 1, 128}, {67, 7, 128}, {67, 8, 128},
                                     {67, 16, 128}, {67, 17, 128}, {68, 0, 129}, {68, 16, 129}};
// Repeats the reverb and chorus keys with the same base types and adds others, such as {66, 18}. A
// base type changed in one list has to be changed here too if the blocks are to agree.
constexpr PresetKey kVariationKeys[] = {
    {0, 0, 123},   {1, 0, 181},   {1, 1, 181},   {1, 6, 181},   {1, 7, 181},   {1, 16, 189},  {1, 17, 189},
    {1, 18, 189},  {2, 0, 182},   {2, 1, 182},   {2, 2, 182},   {2, 5, 182},   {2, 6, 182},   {2, 7, 182},
    {2, 16, 190},  {2, 17, 190},  {2, 18, 190},  {2, 19, 190},  {3, 0, 183},   {3, 1, 183},   {3, 16, 191},
    {3, 17, 191},  {4, 0, 184},   {4, 7, 184},   {4, 16, 192},  {4, 17, 192},  {5, 0, 130},   {5, 16, 130},
    {6, 0, 131},   {7, 0, 132},   {8, 0, 133},   {9, 0, 104},   {9, 1, 105},   {10, 0, 107},  {11, 0, 108},
    {16, 0, 185},  {17, 0, 186},  {18, 0, 187},  {19, 0, 188},  {20, 0, 109},  {20, 1, 109},  {20, 2, 109},
    {21, 0, 134},  {21, 8, 135},  {22, 0, 136},  {64, 0, 124},  {65, 0, 125},  {65, 1, 125},  {65, 2, 126},
    {65, 3, 125},  {65, 4, 125},  {65, 5, 125},  {65, 6, 125},  {65, 7, 125},  {65, 8, 125},  {66, 0, 127},
    {66, 1, 127},  {66, 2, 127},  {66, 8, 127},  {66, 16, 127}, {66, 17, 127}, {66, 18, 127}, {67, 0, 128},
    {67, 1, 128},  {67, 7, 128},  {67, 8, 128},  {67, 16, 128}, {67, 17, 128}, {68, 0, 129},  {68, 16, 129},
    {69, 0, 137},  {69, 1, 90},   {69, 2, 91},   {69, 3, 92},   {69, 16, 137}, {70, 0, 139},  {70, 16, 139},
    {70, 17, 139}, {70, 18, 139}, {70, 19, 139}, {71, 0, 140},  {71, 1, 51},   {71, 16, 140}, {71, 17, 140},
    {71, 18, 140}, {71, 19, 140}, {71, 20, 140}, {71, 21, 140}, {71, 22, 140}, {72, 0, 161},  {72, 8, 162},
    {72, 16, 161}, {72, 17, 161}, {72, 18, 161}, {73, 0, 56},   {73, 1, 59},   {73, 8, 205},  {73, 16, 59},
    {74, 0, 57},   {74, 8, 206},  {75, 0, 58},   {75, 1, 53},   {75, 8, 207},  {75, 16, 58},  {75, 17, 58},
    {75, 18, 207}, {75, 19, 207}, {75, 20, 207}, {75, 21, 207}, {75, 22, 58},  {75, 23, 58},  {76, 0, 156},
    {76, 16, 156}, {76, 17, 156}, {76, 18, 156}, {77, 0, 157},  {78, 0, 255},  {78, 1, 257},  {78, 2, 258},
    {78, 16, 255}, {78, 17, 257}, {78, 18, 258}, {80, 0, 153},  {80, 1, 154},  {80, 16, 153}, {81, 0, 77},
    {81, 16, 77},  {82, 0, 256},  {82, 1, 259},  {82, 2, 260},  {82, 8, 261},  {82, 16, 259}, {82, 17, 260},
    {82, 18, 261}, {82, 19, 261}, {83, 0, 76},   {84, 0, 78},   {85, 0, 158},  {86, 0, 138},  {86, 1, 93},
    {86, 2, 94},   {86, 3, 95},   {87, 0, 155},  {88, 0, 141},  {93, 0, 214},  {94, 0, 115},  {95, 0, 62},
    {95, 1, 63},   {95, 16, 62},  {95, 17, 63},  {96, 0, 60},   {96, 1, 61},   {96, 16, 60},  {96, 17, 61},
    {97, 0, 251},  {97, 1, 252},  {97, 16, 251}, {97, 17, 252}, {98, 0, 234},  {98, 1, 235},  {98, 2, 234},
    {98, 3, 235},  {99, 0, 84},   {99, 1, 85},   {100, 0, 66},  {100, 1, 67},  {101, 0, 64},  {101, 1, 65},
    {102, 0, 253}, {102, 1, 254}, {103, 0, 236}, {103, 1, 236}, {104, 0, 239}, {105, 0, 116}, {107, 0, 142},
    {108, 0, 164}, {109, 0, 83},  {110, 0, 82},  {111, 0, 89},  {112, 0, 200}, {113, 0, 199}, {115, 0, 114},
    {119, 0, 144}};
// Insertion and master know one pair, 0/0, which gives base type 123; other pairs are not found.
constexpr PresetKey kSingleKeys[] = {{0, 0, 123}};

// The variation block's control records: MSB (LSB 0) and the one user parameter each may move.
constexpr uint8_t kVariationControls[][2] = {
    {1, 9},   {2, 9},   {3, 9},   {4, 9},   {5, 9},   {6, 9},   {7, 9},   {8, 9},   {9, 9},   {10, 9},
    {11, 9},  {16, 9},  {17, 9},  {18, 9},  {19, 9},  {20, 9},  {21, 9},  {22, 9},  {65, 9},  {66, 9},
    {67, 9},  {68, 9},  {69, 0},  {70, 0},  {71, 0},  {72, 9},  {73, 0},  {74, 0},  {75, 0},  {78, 2},
    {80, 9},  {81, 9},  {82, 1},  {86, 0},  {87, 9},  {88, 9},  {93, 0},  {94, 9},  {95, 9},  {96, 9},
    {97, 9},  {98, 9},  {99, 15}, {100, 9}, {101, 9}, {102, 9}, {103, 9}, {104, 9}, {105, 1}, {107, 9},
    {108, 9}, {109, 1}, {110, 0}, {111, 0}, {112, 0}, {113, 0}, {115, 0}, {119, 15}};

// The dry/wet reverb's row; the reverb types of both reverb families without a row of their own start from it
// too, which keeps every default inside the family's ranges. Other families' rows are 0 (their ranges are
// 0-0).
constexpr uint16_t kReverbUser[UP_PRM_COUNT] = {18, 10, 8, 13, 49, 0, 0, 0, 0, 40, 0, 4, 50, 8, 64};
constexpr uint16_t kReverbHidden[UP_PRM_COUNT] = {65, 0, 40, 64, 12, 30, 4};
// The early reflections' and the karaoke echo's rows, inside their family's ranges (the room size inside
// the smaller limit too).
constexpr uint16_t kReflectionUser[UP_PRM_COUNT] = {0, 40, 5, 10, 64, 10, 54, 0, 0, 40, 5, 2, 7};
// Sized UP_PRM_COUNT like kReflectionUser, so that one copy length in Build serves either row.
constexpr uint16_t kKaraokeUser[UP_PRM_COUNT] = {40, 80, 10, 54, 0, 0, 0, 0, 0, 40, 2};

// Turns a key list into an equally long array of full rows. N comes from the array argument, so
// adding a key needs no separate count.
template <size_t N>
std::array<PresetEffectType, N> Build(const PresetKey (&keys)[N]) {
    // Zeroed here, so types outside the two ranges below keep 0 in their user and hidden
    // parameters.
    std::array<PresetEffectType, N> rows{};
    for (size_t k = 0; k < N; ++k) {
        // MSB 95 with LSB 17 gives 95 x 256 + 17 = 24337; Search must use the same formula.
        rows[k].key = keys[k].msb * 256u + keys[k].lsb;
        rows[k].baseType = keys[k].baseType;
        // 181 to 192 are the base types of u5m_Rev3List and u5m_RevList. The copies take 32 16-bit
        // words per row, so the destination arrays must keep that layout.
        if (keys[k].baseType >= 181 && keys[k].baseType <= 192) {
            std::memcpy(rows[k].user, kReverbUser, sizeof kReverbUser);
            std::memcpy(rows[k].hidden, kReverbHidden, sizeof kReverbHidden);
        } else if (keys[k].baseType >= 104 && keys[k].baseType <= 109 && keys[k].baseType != 106) {
            // This branch serves the u5m_ErList types 104, 105, 107, 108 and 109; 106 has no row
            // in kBaseTypes. 109 takes the karaoke row, the others the reflection row, and the
            // hidden parameters after the first stay 0.
            std::memcpy(rows[k].user, keys[k].baseType == 109 ? kKaraokeUser : kReflectionUser,
                        sizeof kReflectionUser);
            rows[k].hidden[0] = 64;
        }
    }
    return rows;
}

// Holds the expanded rows and control records, each preset array as long as its key list.
// BlockTable points into it, so it must not move while in use.
struct Tables {
    std::array<PresetEffectType, std::size(kReverbKeys)> reverb = Build(kReverbKeys);
    std::array<PresetEffectType, std::size(kChorusKeys)> chorus = Build(kChorusKeys);
    std::array<PresetEffectType, std::size(kVariationKeys)> variation = Build(kVariationKeys);
    std::array<PresetEffectType, 1> insertion = Build(kSingleKeys);
    std::array<PresetEffectType, 1> master = Build(kSingleKeys);
    std::array<ControlParameter, std::size(kVariationControls)> controls{};

    // The flags start at zero, so each record ends up with a single flagged parameter: the entry
    // {99, 15} gives key 25344 and a flag at index 15. The list's MSB order keeps these keys
    // ascending for Search.
    Tables() {
        for (size_t k = 0; k < controls.size(); ++k) {
            controls[k].key = kVariationControls[k][0] * 256u;
            controls[k].flags[kVariationControls[k][1]] = UEF_CONTROL_FLAG;
        }
    }
};

// The static is built on the first call, and C++ makes concurrent first calls wait for it.
// Pointers into it stay valid until program shutdown.
const Tables& T() {
    static const Tables tables;
    return tables;
}

struct BlockTable {
    int block;
    const PresetEffectType* presets;
    int presetCount;
    const ControlParameter* controls;
    int controlCount;
};

// One row per block type; the lookup keeps the last row of a block.
BlockTable Find(int block) {
    const Tables& t = T();
    const BlockTable rows[] = {
        {UEF_EFF_BLK_REVERB, t.reverb.data(), static_cast<int>(t.reverb.size()), nullptr, 0},
        {UEF_EFF_BLK_CHORUS, t.chorus.data(), static_cast<int>(t.chorus.size()), nullptr, 0},
        {UEF_EFF_BLK_VARIATION, t.variation.data(), static_cast<int>(t.variation.size()), t.controls.data(),
         static_cast<int>(t.controls.size())},
        {UEF_EFF_BLK_INSERTION, t.insertion.data(), 1, nullptr, 0},
        {UEF_EFF_BLK_MASTER, t.master.data(), 1, nullptr, 0},
    };
    // This is what an unknown block gets: null tables and zero counts, from which Search returns
    // null and the count functions return 0.
    BlockTable found{block, nullptr, 0, nullptr, 0};
    for (const BlockTable& row : rows) {
        if (row.block == block) {
            found = row;
        }
    }
    return found;
}

// Bisects rows sorted by key and returns the match or null; R needs a key field, as
// PresetEffectType and ControlParameter have. For the reverb pair 2/5, key 517, the 26 rows are
// probed at 12 (518), 5 (272), 8 (512), 10 (514) and 11 (517), which gives base type 182.
template <typename R>
const R* Search(const R* rows, int count, int msb, int lsb) {
    if (rows == nullptr) {
        return nullptr;
    }
    // 64-bit arithmetic keeps extreme MSB values from overflowing. Both arguments are expected to
    // be 0 to 255: MSB 0 with LSB 256 forms the same key as 1/0.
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

// 0 stands for not found. No row of kBaseTypes has that id, so the base type lookups treat it as
// unknown too.
uint32_t PresetEffectTypeManager::GetBaseEffectTypeID(int block, int msb, int lsb) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    return p == nullptr ? 0 : p->baseType;
}

// out must have room for UP_PRM_COUNT values. It is written in full even when the pair is unknown,
// as zeros, so no old values remain.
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

// Unlike the list form, which gives 0, an unknown pair or an index outside 0 to 31 yields 65535
// here.
uint16_t PresetEffectTypeManager::GetDefaultUserParameter(int block, int msb, int lsb, int index) {
    const PresetEffectType* p = GetPresetEffectType(block, msb, lsb);
    if (p == nullptr || index < 0 || index >= UP_PRM_COUNT) {
        return 65535;
    }
    return p->user[index];
}

// Records exist for the variation block alone and with LSB 0, so a pair such as 66/1 has a preset
// but no control record.
const ControlParameter* PresetEffectTypeManager::GetControlParameter(int block, int msb, int lsb) {
    const BlockTable t = Find(block);
    return Search(t.controls, t.controlCount, msb, lsb);
}

// Writes one byte per user parameter: UEF_CONTROL_FLAG at the single movable one, 0 elsewhere, and
// zeros throughout when there is no record.
void PresetEffectTypeManager::GetControlParameterList(int block, int msb, int lsb, uint8_t* out) {
    const ControlParameter* c = GetControlParameter(block, msb, lsb);
    for (int k = 0; k < UP_PRM_COUNT; ++k) {
        out[k] = c == nullptr ? uint8_t{0} : c->flags[k];
    }
}

// A record is reported as UEF_CONTROL_FLAG rather than 1, so compare the result with 0.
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

// The global functions from here on add no checks of their own; zeros, 65535 and the size needed
// for out are as in the manager's methods.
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
