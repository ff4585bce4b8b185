/*
 * Drives six dynamics types (compressor, enhancer, gate, mono forms of the first two, and a gate
 * with hold) by turning parameters into coefficient words and table addresses sent through the
 * block. u5m_Cmp picks a public routine by local type; they all lead to Routine, which runs the
 * full setup or resends what one parameter controls. Tables are indexed by local type or by layout
 * row, so both orders must stay in step. The hold gate also runs on a timer: setup makes the first
 * run, and each run reads a level, opens or closes the gate and attaches the timer again.
 */
#include "u5m_cmp.h"

#include "u5m_lists.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Parameter id that marks an unused index. Each such index has the limit kNone, so U() yields 0
// for it whatever the raw value.
constexpr uint16_t kEmpty = 163;

struct Limit {
    uint16_t min;
    uint16_t max;
};

enum class Kind { Compressor, Enhancer, Gate };

constexpr uint16_t tTypeID[U5M_CMP_TYPES] = {0x5300, 0x5100, 0x5400, 0xAB00, 0xAC00, 0x5408};
// Layout row of each local type. The mono types 3 and 4 share rows 0 and 1 with their stereo
// forms; the hold gate needs row 3 for its extra parameters at indexes 4 and 15.
constexpr uint8_t tUsrPrmLimitTblSel[U5M_CMP_TYPES] = {0, 1, 2, 0, 1, 3};

// Ids by layout row and parameter index. The index is what UserParameter and OutputIndex test, so
// moving an id means changing those and tUsrPrmLimit as well.
constexpr uint16_t tUsrPrmID[4][16] = {
    {65, 66, 68, 69, 43, kEmpty, kEmpty, kEmpty, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {6, 51, 93, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
     kEmpty},
    {65, 66, 68, 43, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
     kEmpty},
    {65, 66, 68, 43, 1458, kEmpty, kEmpty, kEmpty, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 1459},
};

constexpr Limit kNone{0, 0};
constexpr Limit tUsrPrmLimit[4][16] = {
    {{0, 19},
     {0, 15},
     {79, 121},
     {0, 7},
     {0, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     {1, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone},
    {{28, 58},
     {0, 127},
     {0, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {1, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone},
    {{0, 19},
     {0, 15},
     {55, 97},
     {0, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {1, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone},
    {{0, 19},
     {0, 15},
     {55, 97},
     {0, 127},
     {0, 15},
     kNone,
     kNone,
     kNone,
     kNone,
     {1, 127},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {0, 1}},
};

constexpr uint16_t tUsrHidPrmID[1] = {251};
constexpr Limit kTrim{52, 76};

// Pairs of slot and starting word. Slots 18 and 10 are rewritten here only by EnhanceAmount, and
// slot 53 only by the hold gate's timer routine, so the other types keep these values.
constexpr UP_CoefInit tc_coef0[3] = {{18, 16384}, {10, 16384}, {53, 0}};

// What sets one type apart within its kind: mono changes the input matrix, side-chain level and
// output routing, while hold replaces the user release words with the timed open or close
// decision.
struct TypeShape {
    Kind kind;
    bool mono;
    bool hold;
};
constexpr TypeShape kShapes[U5M_CMP_TYPES] = {
    {Kind::Compressor, false, false}, {Kind::Enhancer, false, false}, {Kind::Gate, false, false},
    {Kind::Compressor, true, false},  {Kind::Enhancer, true, false},  {Kind::Gate, false, true},
};

// The modulo only keeps the read inside the table; Routine has already turned away local types of
// 6 and above.
const TypeShape& ShapeOf(const UP_CBlock_s* block) {
    return kShapes[block->localType % U5M_CMP_TYPES];
}

/** User parameter `i` held inside its table cell, so no table read leaves its table with raw values. */
uint16_t U(const UP_CBlock_s* block, int i) {
    if (block->localType >= U5M_CMP_TYPES || i < 0 || i > 15) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[tUsrPrmLimitTblSel[block->localType]][i];
    // Clamps on every read and leaves the stored value alone: a raw attack of 25 is used as 19,
    // while block->uprm still holds 25.
    return std::clamp(block->uprm[i], limit.min, limit.max);
}

uint16_t H0(const UP_CBlock_s* block) {
    return std::clamp(block->hprm[0], kTrim.min, kTrim.max);
}

// Sends count words to the slots found from position onwards in the list. Nothing checks the end
// of the list, so position plus count must not exceed its length.
void Send(UP_CBlock_s* block, const uint16_t* list, int position, int count, const int16_t* words) {
    block->SendCoef(block, count, words, list + position);
}

void Words2(UP_CBlock_s* block, const uint16_t* list, int position, int16_t a, int16_t b) {
    const int16_t w[2] = {a, b};
    Send(block, list, position, 2, w);
}

void Design(UP_CBlock_s* block, const uint16_t* list, int order, int shape, int frequency, int q) {
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, order, 1, 1, shape, frequency, 64, q, w);
    // A first-order design uses three words and a second-order one five, which must match the
    // length of the slot list passed in.
    Send(block, list, 0, order == 1 ? 3 : 5, w);
}

/** Both input filters from one design, then both output filters from another. */
void Filters(UP_CBlock_s* block, int shape2, int frequency2, int q2, int shape1, int frequency1) {
    Design(block, tacm_cmp_eq0, 2, shape2, frequency2, q2);
    Design(block, tacm_cmp_eq1, 2, shape2, frequency2, q2);
    Design(block, tacm_cmp_eq2, 1, shape1, frequency1, 0);
    Design(block, tacm_cmp_eq3, 1, shape1, frequency1, 0);
}

void AttackWords(UP_CBlock_s* block, int p) {
    const int16_t a = up_tAttack[std::clamp(p, 0, 19)];
    // The two equal words share what the table word leaves of 32768, so the three add up to 32768,
    // or one less when a is odd. A table word of 16384 gives 8192, 8192, 16384.
    const auto rest = static_cast<int16_t>((32768 - a) >> 1);
    const int16_t w[3] = {rest, rest, a};
    Send(block, tacm_cmp_eq4, 0, 3, w);
}

void ReleaseWords(UP_CBlock_s* block, int p) {
    const uint16_t r = up_tRelease[std::clamp(p, 0, 15)];
    // The third word wraps to 32768 - r in 16 bits: with r = 1000, -33768 becomes 31768.
    const int16_t w[4] = {static_cast<int16_t>(r), static_cast<int16_t>(r), static_cast<int16_t>(-32768 - r),
                          0};
    Send(block, tacm_cmp_cmp, 2, 4, w);
}

void ThresholdWords(UP_CBlock_s* block, int p, bool gate) {
    int16_t w[5] = {};
    if (gate) {
        up_SetCmpNsGtThreshold(p, w);
    } else {
        up_SetCmpThreshold(p, w);
    }
    // Only the last three of the five words go out, to positions 6 to 8. Positions 2 to 5 of the
    // same list belong to ReleaseWords and must not be overwritten here.
    Send(block, tacm_cmp_cmp, 6, 3, w + 2);
}

// Both address slots get the same ratio table, each by its own call because they are sent as
// single addresses.
void RatioAddress(UP_CBlock_s* block, int k) {
    const uint32_t address = up_SetCmpRatio(k);
    block->SendAdrs(block, 1, &address, tadm_cmp_tbl);
    block->SendAdrs(block, 1, &address, tadm_cmp_tbl + 1);
}

void GainStages(UP_CBlock_s* block, bool enhancer) {
    const int16_t dynamics[6] = {0, 0, 0, 0, 8192, 8192};
    const int16_t enhance[6] = {16384, 16384, 20480, 20480, 0, 0};
    Send(block, tacm_cmp_sel, 2, 6, enhancer ? enhance : dynamics);
}

/** The side-chain level the block's level gives, halved for the stereo types. */
void SideChainLevel(UP_CBlock_s* block, bool enhancer, bool mono) {
    int16_t l = up_GetLvlCoe(static_cast<int16_t>(block->level), enhancer ? 4 : 2);
    // Any mode but 1 lowers the level by about 3 dB, truncating toward zero. A coefficient of
    // 16384 becomes 11585, and a stereo type then sends 5792 to both slots.
    if (block->mode != 1) {
        l = static_cast<int16_t>(std::trunc(static_cast<float>(l) * 0.70710677f));
    }
    const auto word = mono ? l : static_cast<int16_t>(l >> 1);
    Words2(block, tacm_cmp_cmp, 0, word, word);
}

void EnhanceAmount(UP_CBlock_s* block) {
    const int p = U(block, 1) & 0xFF;
    // This is p * 258, which spreads 0-127 over nearly the whole positive range: 127 gives 32766,
    // still within int16_t.
    const auto word = static_cast<int16_t>(p * 256 + p * 2);
    Words2(block, tacm_cmp_sel, 0, word, word);
}

void OutputWords(UP_CBlock_s* block, const TypeShape& shape, int p) {
    const int16_t o = up_GetOutCoe(shape.kind == Kind::Enhancer ? 0 : 1, p, H0(block), 2);
    const int16_t stereo[3] = {o, o, 0};
    const int16_t mono[3] = {o, 0, o};
    // Positions 2 and 3 are cleared for the compressor only; the enhancer must keep the 8192 that
    // Setup puts there.
    if (shape.kind == Kind::Compressor) {
        Words2(block, tacm_cmp_out, 2, 0, 0);
    }
    // The level goes to the first slot in both layouts; the second copy goes to slot 93 for stereo
    // and to slot 91 for mono, with the other one zeroed.
    Send(block, tacm_cmp_out, 4, 3, shape.mono ? mono : stereo);
}

/** The index of the type's output level parameter. */
int OutputIndex(const TypeShape& shape) {
    // These indexes must match the place of the output id in each row of tUsrPrmID: 43 at index 4
    // or 3, and 93 at index 2.
    switch (shape.kind) {
        case Kind::Compressor:
            return 4;
        case Kind::Enhancer:
            return 2;
        default:
            return 3;
    }
}

void Fire(void* block) {
    u5m_GetInputLevelAndOutputControl(static_cast<UP_CBlock_s*>(block));
}

void UserParameter(UP_CBlock_s* block, const TypeShape& shape, int index) {
    // Tested before the switch because the output index differs by kind: index 2 is the enhancer's
    // output but the threshold of the other two.
    if (index == OutputIndex(shape)) {
        OutputWords(block, shape, U(block, index));
        return;
    }
    switch (shape.kind) {
        case Kind::Compressor:
            if (index == 0) {
                AttackWords(block, U(block, 0));
            } else if (index == 1) {
                ReleaseWords(block, U(block, 1));
            } else if (index == 2) {
                ThresholdWords(block, U(block, 2), false);
            } else if (index == 3) {
                RatioAddress(block, U(block, 3));
            } else if (index == 9) {
                SideChainLevel(block, false, shape.mono);
            }
            break;
        case Kind::Enhancer:
            if (index == 0) {
                const int f = U(block, 0) & 0xFF;
                Filters(block, 5, f, 7, 1, f);
            } else if (index == 1) {
                EnhanceAmount(block);
            } else if (index == 9) {
                SideChainLevel(block, true, shape.mono);
            }
            break;
        // Index 9 has no branch here: a gate's side-chain words come from block->config in Setup,
        // not from the level.
        case Kind::Gate:
            if (index == 0) {
                AttackWords(block, U(block, 0));
            } else if (index == 1 && !shape.hold) {
                // The hold gate sends no release words on a change; its release parameter is read
                // at the next timer run, as an index into t_RelTime.
                ReleaseWords(block, U(block, 1));
            } else if (index == 2) {
                ThresholdWords(block, U(block, 2), true);
            } else if (shape.hold && (index == 4 || index == 15)) {
                // Applies a new hold time or switch at once instead of at the next timer run. This
                // extra run also counts as a tick if the input is quiet.
                u5m_GetInputLevelAndOutputControl(block);
            }
            break;
    }
}

void Setup(UP_CBlock_s* block, const TypeShape& shape) {
    // Stays raised over every send of the setup and is dropped only after the last one, so an
    // early return added in between would leave it set.
    block->hold = 1;
    const int16_t unity = up_GetLvlCoe(64, 2);
    Words2(block, tacm_cmp_in, 0, unity, unity);
    Words2(block, tacm_cmp_out, 0, unity, unity);
    const bool enhancer = shape.kind == Kind::Enhancer;
    int16_t matrix[3] = {16384, 16384, 0};
    if (enhancer) {
        matrix[0] = matrix[1] = 32767;
    }
    if (shape.mono) {
        // Mono types split the level over the first and third words, half in each: 16384 becomes
        // 8192 twice, and the enhancer's 32767 becomes 16384 twice.
        matrix[0] = matrix[2] = enhancer ? int16_t{16384} : int16_t{8192};
        matrix[1] = 0;
    }
    Send(block, tacm_cmp_in, 2, 3, matrix);
    if (enhancer) {
        Words2(block, tacm_cmp_out, 2, 8192, 8192);
    }
    Words2(block, tacm_cmp_tbl, 2, 16384, 16384);
    switch (shape.kind) {
        case Kind::Compressor:
            AttackWords(block, U(block, 0));
            ThresholdWords(block, U(block, 2), false);
            GainStages(block, false);
            Filters(block, 1, 0, 0, 11, 0);
            for (int index : {1, 3, 4, 9}) {
                UserParameter(block, shape, index);
            }
            break;
        case Kind::Enhancer:
            // The enhancer has no user parameters for attack, release, threshold or ratio, so they
            // are fixed here. 79 is the lowest threshold a compressor user can set.
            AttackWords(block, 0);
            ReleaseWords(block, 4);
            ThresholdWords(block, 79, false);
            RatioAddress(block, 2);
            GainStages(block, true);
            UserParameter(block, shape, 0);
            EnhanceAmount(block);
            for (int index : {2, 9}) {
                UserParameter(block, shape, index);
            }
            break;
        case Kind::Gate: {
            const int16_t side = block->config == 1 ? int16_t{16384} : int16_t{32767};
            Words2(block, tacm_cmp_cmp, 0, side, side);
            // A fixed ratio entry beyond the 0-7 that the compressor's ratio parameter can reach.
            RatioAddress(block, 9);
            GainStages(block, false);
            Filters(block, 1, 0, 0, 11, 54);
            AttackWords(block, U(block, 0));
            ThresholdWords(block, U(block, 2), true);
            if (shape.hold) {
                ReleaseWords(block, 0);
                UserParameter(block, shape, 3);
                // Comes after the other words are sent, and also starts the timer, which from then
                // on keeps itself going.
                u5m_GetInputLevelAndOutputControl(block);
            } else {
                UserParameter(block, shape, 1);
                UserParameter(block, shape, 3);
            }
            break;
        }
    }
    UserParameter(block, shape, OutputIndex(shape));  // the hidden output trim's handling
    block->hold = 0;
}

void Routine(UP_CBlock_s* block, int mode, int index) {
    if (block->localType >= U5M_CMP_TYPES) {
        return;
    }
    const TypeShape& shape = ShapeOf(block);
    if (mode == UP_ENTRY_SETUP) {
        Setup(block, shape);
    } else if (mode == UP_ENTRY_USER) {
        UserParameter(block, shape, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        // The single hidden parameter is the trim that OutputWords reads through H0, so a change
        // to it only needs the output words sent again.
        UserParameter(block, shape, OutputIndex(shape));
    }
}

}  // namespace

// Indexed by the hold gate's release parameter, 0 to 15, and passed to SendBlockIpr when the gate
// closes.
const uint8_t t_RelTime[16] = {27, 30, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 46, 48, 52};

void u5m_CmpGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_CmpPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0 && block->localType < U5M_CMP_TYPES) {
        out->count = 16;
        out->ids = tUsrPrmID[tUsrPrmLimitTblSel[block->localType]];
    } else if (which == 1) {
        out->count = static_cast<uint16_t>(std::size(tUsrHidPrmID));
        out->ids = tUsrHidPrmID;
    } else {
        // The count is left untouched here, so a caller has to test ids before using it. An
        // unknown local type asked for its user list ends here too.
        out->ids = nullptr;
    }
}

uint16_t u5m_CmpVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    // Answered before the local type is checked, because the trim limits are the same for every
    // type.
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        return index != 0 ? uint16_t{0} : what == UP_PRM_HIDDEN_MAX ? kTrim.max : kTrim.min;
    }
    if ((what != UP_PRM_USER_MAX && what != UP_PRM_USER_MIN) || index > 15 ||
        block->localType >= U5M_CMP_TYPES) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[tUsrPrmLimitTblSel[block->localType]][index];
    return what == UP_PRM_USER_MAX ? limit.max : limit.min;
}

uint16_t u5m_CmpTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < U5M_CMP_TYPES ? tTypeID[block->localType] : uint16_t{0};
}

// This and the five routines below behave alike: the block's local type selects the behaviour, not
// the function called, so the type must be set first.
void u5m_Comp(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}
void u5m_Enhancer(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}
void u5m_NsGate(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}
void u5m_MonoComp(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}
void u5m_MonoEnhancer(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}
void u5m_NsGate2(UP_CBlock_s* block, int mode, int index) {
    Routine(block, mode, index);
}

// One tick of the hold gate, called by setup, by a parameter change and by the timer. The
// quiet-tick count is kept in the first two bytes of the work data; without a work record nothing
// is sent and no timer starts.
void u5m_GetInputLevelAndOutputControl(UP_CBlock_s* block) {
    UP_WorkRecord* work = block->work;
    if (work == nullptr) {
        return;
    }
    // Detaching first keeps a call made between timer runs from attaching a timer that is still
    // pending.
    up_TimerDetach(&work->timer);
    // With no read callback the reading is 0, which counts as quiet.
    const uint32_t reading = block->ReadValue != nullptr ? block->ReadValue(block, 52) : 0u;
    uint16_t count = 0;
    std::memcpy(&count, work->data, sizeof(count));
    bool open = true;
    if (reading < 65536u) {
        ++count;
        const int hold = U(block, 4) * 10;
        // A hold parameter of 3 gives 30, so the gate closes on the 26th quiet tick in a row. The
        // count is then pinned at 26, which keeps it past the limit and stops it from wrapping. A
        // parameter of 0 closes on the first quiet tick.
        if (static_cast<int>(count) > hold - 5) {
            count = static_cast<uint16_t>(hold - 4);
            // With parameter 15 at 0 the gate stays open even after the hold has run out.
            open = U(block, 15) == 0;
        }
    } else {
        // A single loud reading restarts the hold from zero, and open is still true from above.
        count = 0;
    }
    std::memcpy(work->data, &count, sizeof(count));
    const int16_t word = open ? int16_t{32767} : int16_t{0};
    if (block->SendBlockIpr != nullptr) {
        // Opening uses 1, closing the entry chosen by the release parameter; this goes out before
        // the word that opens or closes the gate.
        block->SendBlockIpr(block, open ? uint8_t{1} : t_RelTime[U(block, 1)]);
    }
    Send(block, tacm_cmp_rls, 0, 1, &word);
    up_TimerAttach(&work->timer, Fire, block, 10, 127);
}

void u5m_Cmp(UP_CBlock_s* block, int mode, int index) {
    using Routine = void (*)(UP_CBlock_s*, int, int);
    // Ordered by local type, like tTypeID and kShapes.
    static constexpr Routine kRoutines[U5M_CMP_TYPES] = {u5m_Comp,     u5m_Enhancer,     u5m_NsGate,
                                                         u5m_MonoComp, u5m_MonoEnhancer, u5m_NsGate2};
    if (block->localType < U5M_CMP_TYPES) {
        // Only the low eight bits count: index 265 is handled as 9, and -1 becomes 255, which
        // matches no parameter.
        kRoutines[block->localType](block, static_cast<uint8_t>(mode), static_cast<uint8_t>(index));
    }
}

const uint8_t u5m_Cmp_tm[1152] = {};
// The first two entries are the slots to which Setup sends the input level, the start of
// tacm_cmp_in.
const uint16_t u5m_Cmp_input_step[8] = {2, 3, 0, 0, 0, 0, 0, 0};

const UP_EffectList u5m_CmpList = {U5M_CMP_TYPES, u5m_CmpGetConstPrm, u5m_CmpVarPrmInfo, u5m_Cmp,
                                   u5m_Cmp_tm,    u5m_CmpPrmInfo,     u5m_CmpTypInfo,    u5m_Cmp_input_step};

// In these lists the order matters as much as the slots, since callers address them by position:
// position 2 with three words means slots 12, 4 and 11 here.
const uint16_t tacm_cmp_in[5] = {2, 3, 12, 4, 11};
const uint16_t tacm_cmp_out[7] = {94, 95, 89, 92, 90, 93, 91};
const uint16_t tacm_cmp_tbl[6] = {49, 58, 70, 72, 71, 73};
// Positions 0 and 1 take the enhancer amount, 2 to 7 the six words of GainStages.
const uint16_t tacm_cmp_sel[8] = {18, 10, 35, 39, 34, 38, 33, 37};
const uint16_t tacm_cmp_eq0[5] = {17, 13, 14, 15, 16};
const uint16_t tacm_cmp_eq1[5] = {9, 5, 6, 7, 8};
const uint16_t tacm_cmp_eq2[3] = {43, 44, 45};
const uint16_t tacm_cmp_eq3[3] = {46, 47, 48};
const uint16_t tacm_cmp_eq4[3] = {56, 54, 55};
// Positions 0 and 1 take the side-chain level, 2 to 5 the release words and 6 to 8 the threshold
// words.
const uint16_t tacm_cmp_cmp[9] = {19, 20, 23, 26, 28, 25, 30, 41, 42};
const uint16_t tacm_cmp_rls[1] = {53};
const uint16_t tadm_cmp_tbl[2] = {45, 48};
