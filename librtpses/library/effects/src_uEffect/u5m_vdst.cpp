/*
 * Builds the words of a distortion made of pre-filters, a driven clipper, device filters and a
 * speaker stage, with an optional delay whose times are free or follow the tempo. u5m_Vdst selects
 * one of three routines by pairs of local types, and they share CommonUser for indices 0 to 4 and
 * 9. Tempo delay changes close three gate words and move the delay addresses from a timer;
 * u5m_VdstMuteOff opens the gates again. During a set-up hold is 1 and that wait is skipped. Delay
 * addresses are relative to a stored write address and are kept inside the delay memory.
 */
#include "u5m_vdst.h"

#include "u5m_asim.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <array>

// Level factors for device 0 at drive 0 to 6; Drive uses 4096 above that. The factor falls as the
// drive rises, so the low settings are not left quiet.
const int16_t DriveTableTransister[7] = {32767, 14263, 10106, 7758, 6208, 5101, 4271};
// Clip word and level factor for devices 2 and 3. Their product stays near 2^26 (2048 x 32767,
// 16384 x 4096), so a higher clip word is balanced by a lower factor. Drive settings above 4 use
// the last pair.
const int16_t DriveTableDistortion[5][2] = {
    {2048, 32767}, {5792, 11585}, {8910, 7531}, {12400, 5411}, {16384, 4096}};

const VdstPreFilter vdist_pre_filter[5] = {
    {18, {4, 56, 64, 7}, {11, 0, 64, 0}}, {19, {4, 54, 64, 7}, {1, 18, 64, 0}},
    {15, {8, 32, 64, 9}, {11, 0, 64, 0}}, {30, {10, 29, 70, 2}, {0, 54, 64, 0}},
    {15, {11, 0, 64, 0}, {0, 55, 64, 0}},
};
// One row per device. The outer two sections are designed with order 1 and the middle one with
// order 2. Drive replaces the gain of the middle section for device 1 and of the last section for
// device 4.
const VdstSection vdist_device_filter[5][3] = {
    {{3, 50, 66, 0}, {11, 0, 64, 0}, {2, 16, 66, 0}},   {{0, 54, 64, 0}, {10, 22, 64, 30}, {2, 5, 76, 0}},
    {{2, 14, 70, 0}, {7, 51, 52, 0}, {11, 0, 64, 0}},   {{2, 14, 74, 0}, {10, 32, 55, 9}, {2, 14, 74, 0}},
    {{11, 0, 64, 0}, {10, 34, 54, 15}, {2, 25, 64, 0}},
};
// One row per speaker: an order 2 section, then two of order 1. Speaker 0 uses the same neutral
// entry three times.
const VdstSection vdist_speaker_filter[6][3] = {
    {{11, 0, 64, 0}, {11, 0, 64, 0}, {11, 0, 64, 0}},  {{10, 31, 70, 50}, {1, 14, 64, 0}, {11, 0, 64, 0}},
    {{10, 34, 58, 35}, {1, 8, 64, 0}, {2, 26, 66, 0}}, {{10, 36, 52, 50}, {1, 8, 64, 0}, {2, 16, 67, 0}},
    {{5, 22, 64, 7}, {11, 0, 64, 0}, {11, 0, 64, 0}},  {{5, 30, 64, 7}, {1, 30, 64, 0}, {11, 0, 64, 0}},
};

namespace {

/**
 * The presence rows of a speaker with a cabinet: words linear between the rows at presence 0, 10 and 20
 * (the low-pass opens a little, the high shelf rises from about -4 dB to +16 dB at the top). Speaker 0
 * has no cabinet and stays flat.
 */
template <size_t N>
constexpr VdstPresenceRows<N> PresenceRows(const int16_t (&at0)[N], const int16_t (&at10)[N],
                                           const int16_t (&at20)[N], const int16_t (&flat)[N]) {
    VdstPresenceRows<N> rows{};
    for (size_t s = 0; s < 6; ++s) {
        for (int p = 0; p <= 20; ++p) {
            for (size_t k = 0; k < N; ++k) {
                // Presence 10 falls in the first half with t = 10, which gives exactly the middle
                // row; 11 starts the second half with t = 1.
                const int a = p <= 10 ? at0[k] : at10[k];
                const int b = p <= 10 ? at10[k] : at20[k];
                const int t = p <= 10 ? p : p - 10;
                const int num = a * (10 - t) + b * t;
                // Rounds halves away from zero for both signs, since integer division cuts towards
                // zero. Presence 15 of the second shelf word gives -67495, which becomes -6750;
                // adding 5 without looking at the sign would give -6749.
                const int v = num >= 0 ? (num + 5) / 10 : -((-num + 5) / 10);
                // Speaker index matters only here: 0 takes the flat words, and 1 to 5 get
                // identical rows.
                rows[s][static_cast<size_t>(p)][k] = static_cast<int16_t>(s == 0 ? flat[k] : v);
            }
        }
    }
    return rows;
}

constexpr int16_t kLpf0[5] = {1608, 1608, 1608, 23204, -20077};
constexpr int16_t kLpf10[5] = {1676, 1676, 1676, 24183, -22307};
constexpr int16_t kLpf20[5] = {1696, 1696, 1696, 24463, -22945};
constexpr int16_t kLpfFlat[5] = {32767, 0, 0, 0, 0};
constexpr int16_t kShelf0[3] = {1317, -1077, 28908};
constexpr int16_t kShelf10[3] = {3740, -3047, 21663};
constexpr int16_t kShelf20[3] = {11144, -10452, 21682};
constexpr int16_t kShelfFlat[3] = {2048, 0, 0};

}  // namespace

const VdstPresenceRows<5> vdist_presence_lpf = PresenceRows(kLpf0, kLpf10, kLpf20, kLpfFlat);
const VdstPresenceRows<3> vdist_presence_highshlf = PresenceRows(kShelf0, kShelf10, kShelf20, kShelfFlat);

const uint16_t u5m_VdstInputSteps[8] = {0, 1};

namespace {

// Start words for the tail of tacm_vdst_coef. Slot 25 is later set to 2048 by SetupLevels when
// config is not 1.
constexpr UP_CoefInit tc_coef0[5] = {{25, 32767}, {26, 0}, {29, -7645}, {30, 0}, {31, 23757}};

// Two input levels, then two gate words that CloseGates zeroes and u5m_VdstMuteOff restores.
constexpr uint16_t tacm_vdst_in[4] = {0, 1, 2, 3};
// Pairs in order: output level, dry, wet, delay level. The offsets 2 and 6 in the sends below
// count on this order.
constexpr uint16_t tacm_vdst_out[8] = {93, 94, 69, 71, 68, 70, 91, 92};
// u5m_VdstDeviceType fills the first five slots and SetupLevels may fill the sixth; the last four
// get their words only from tc_coef0.
constexpr uint16_t tacm_vdst_coef[10] = {17, 19, 20, 22, 23, 25, 26, 29, 30, 31};
constexpr uint16_t tacm_vdst_eq11[3] = {73, 74, 72};
// Drive, clip and level words, followed by the third gate word. Drive sends three words so that it
// leaves the gate as it is.
constexpr uint16_t tacm_vdst_dst[4] = {15, 24, 32, 63};
constexpr uint16_t tacm_vdst_eq0[3] = {6, 4, 5};
constexpr uint16_t tacm_vdst_eq1[5] = {11, 7, 8, 9, 10};
constexpr uint16_t tacm_vdst_eq2[3] = {14, 12, 13};
constexpr uint16_t tacm_vdst_eq8[3] = {54, 52, 53};
constexpr uint16_t tacm_vdst_eq9[5] = {59, 55, 56, 57, 58};
constexpr uint16_t tacm_vdst_eq10[3] = {62, 60, 61};
constexpr uint16_t tacm_vdst_eq4[5] = {42, 38, 39, 40, 41};
constexpr uint16_t tacm_vdst_eq5[3] = {45, 43, 44};
constexpr uint16_t tacm_vdst_eq6[3] = {48, 46, 47};
constexpr uint16_t tacm_vdst_eq3[5] = {37, 33, 35, 34, 36};
constexpr uint16_t tacm_vdst_eq7[3] = {50, 49, 51};
// Two delay sends, the feedback, then two tap gains; Feedback and DelayWords reach them by offset.
constexpr uint16_t tacm_vdst_dly[5] = {76, 77, 75, 78, 80};
constexpr uint16_t kDelayWriteSlot = 81;

constexpr uint16_t tTypeID[6] = {0x6202, 0x6200, 0x6203, 0x6201, 0x6701, 0x6700};
// Local types come in pairs that share a row: 0 and 1 without delay, 2 and 3 with free times, 4
// and 5 with tempo times.
constexpr uint16_t tUsrPrmLimitTblSel[6] = {0, 0, 1, 1, 2, 2};
constexpr uint16_t kNone = 163;
// Limit 65535: the longest delay the memory holds, in 0.1 ms.
constexpr uint16_t kMemory = 65535;
struct Parameter {
    uint16_t id, min, max;
};
// Shared by the three rows at indices 0 to 4. CommonUser relies on these fixed places, and on the
// mix at index 9.
constexpr Parameter kCommon[5] = {{134, 0, 100}, {135, 0, 4}, {136, 0, 5}, {137, 0, 20}, {138, 0, 100}};
constexpr Parameter kNoParameter = {kNone, 0, 0};
constexpr Parameter kMix = {8, 1, 127};
constexpr Parameter tUsrPrm[3][16] = {
    {kCommon[0], kCommon[1], kCommon[2], kCommon[3], kCommon[4], kNoParameter, kNoParameter, kNoParameter,
     kNoParameter, kMix, kNoParameter, kNoParameter, kNoParameter, kNoParameter, kNoParameter, kNoParameter},
    {kCommon[0],
     kCommon[1],
     kCommon[2],
     kCommon[3],
     kCommon[4],
     {139, 1, kMemory},
     {140, 1, kMemory},
     {104, 1, kMemory},
     {105, 1, 127},
     kMix,
     {106, 0, 127},
     {12, 1, 10},
     kNoParameter,
     kNoParameter,
     kNoParameter,
     kNoParameter},
    {kCommon[0],
     kCommon[1],
     kCommon[2],
     kCommon[3],
     kCommon[4],
     {130, 0, 19},
     {105, 1, 127},
     {127, 1, 127},
     {128, 1, 127},
     kMix,
     {106, 0, 127},
     {12, 1, 10},
     kNoParameter,
     kNoParameter,
     kNoParameter,
     kNoParameter},
};
// u5m_VdstPrmInfo hands out a pointer to plain ids, so they are copied out of the parameter rows
// at compile time. That way ids and limits cannot drift apart.
constexpr std::array<std::array<uint16_t, 16>, 3> IdRows() {
    std::array<std::array<uint16_t, 16>, 3> ids{};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t i = 0; i < 16; ++i) {
            ids[r][i] = tUsrPrm[r][i].id;
        }
    }
    return ids;
}
constexpr auto tUsrPrmID = IdRows();
constexpr uint16_t tUsrHidPrmID[1] = {251};

int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, 5)];
}

/** The longest delay time in 0.1 ms: the memory at `rate`, which the limits take as 44100 Hz. */
uint16_t MemoryLimit(UP_CBlock_s* b, uint32_t rate) {
    const uint32_t memory = b->GetMemSize != nullptr ? b->GetMemSize(b) : 0u;
    // A rate of 0 returns 0 and so avoids the division. A memory of 44100 samples at 44100 Hz
    // gives 10000, which is one second.
    return rate == 0
               ? uint16_t{0}
               : static_cast<uint16_t>(static_cast<float>(memory) * 10000.0f / static_cast<float>(rate));
}

/**
 * The active value inside the type's limits, so that every table read stays in its table. The delay
 * times keep their 44.1 kHz limit at every rate; their conversion holds them inside the memory.
 */
int P(UP_CBlock_s* b, int i) {
    const Parameter& p = tUsrPrm[Row(b)][i];
    return std::clamp<int>(b->uprm[i], p.min, p.max == kMemory ? MemoryLimit(b, 44100) : p.max);
}

int H0(const UP_CBlock_s* b) {
    return std::clamp<int>(b->hprm[0], 52, 76);
}

void Send(UP_CBlock_s* b, int count, const int16_t* words, const uint16_t* slots) {
    b->SendCoef(b, count, words, slots);
}

template <size_t N>
void Design(UP_CBlock_s* b, int order, int shift, const VdstSection& s, int gain, int q,
            const uint16_t (&slots)[N]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, shift, shift, s.shape, s.freq, gain, q, w);
    Send(b, static_cast<int>(N), w, slots);
}

bool DelayType(const UP_CBlock_s* b) {
    return b->localType >= 2;
}

void Drive(UP_CBlock_s* b) {
    const int p0 = P(b, 0);
    const int device = P(b, 1);
    int16_t drive = 0;
    int16_t clip = 0;
    int32_t factor = 4096;
    if (device == 0) {
        // DriveTable holds three runs of 101 entries for drive 0 to 100: device 0 starts at 0,
        // devices 1 and 4 at 101, and devices 2 and 3 at 202.
        drive = DriveTable[p0];
        clip = 1024;
        factor = p0 <= 6 ? DriveTableTransister[p0] : 4096;
    } else if (device == 1 || device == 4) {
        drive = DriveTable[101 + p0];
        clip = p0 == 0 ? int16_t{2048} : int16_t{4096};
        factor = p0 <= 6 ? DriveTableVintageTube[p0] : 4096;
    } else {
        drive = DriveTable[202 + p0];
        const int16_t* d = DriveTableDistortion[std::min(p0, 4)];
        clip = d[0];
        factor = d[1];
    }
    // The product is formed in 64 bits so that doubling it below cannot overflow.
    const int64_t x = int64_t{factor} * LevelConvertSqu[P(b, 4)];
    // A factor of 4096 and a level word of 16384 would give x = 67108864 and a result of 512.
    const int16_t words[3] = {drive, clip, static_cast<int16_t>((2 * x + 32768) >> 18)};
    Send(b, 3, words, tacm_vdst_dst);
    if (device == 4) {
        // The shelf gain grows with the drive in steps of 16: 0 to 15 gives 64, 48 gives 67, and
        // from 49 on it stays at 68.
        Design(b, 1, 2, vdist_device_filter[4][2], p0 < 49 ? 64 + (p0 >> 4) : 68, 0, tacm_vdst_eq10);
    } else if (device == 1) {
        const VdstSection& s = vdist_device_filter[1][1];
        // Steps of 8 here: drive 56 gives 71, and from 57 on the gain is 72. The section keeps its
        // own q.
        Design(b, 2, 2, s, p0 < 57 ? 64 + (p0 >> 3) : 72, s.q, tacm_vdst_eq9);
    }
}

void DryWet(UP_CBlock_s* b) {
    int v = 0;
    if (b->mode == 1) {
        v = 127;
        b->status = 1;
    } else {
        v = P(b, 9) & 0xFF;
        b->status = 0;
    }
    // The two sides add up to 128, so a mix of 100 gives 28 for dry. H0 scales only the wet side,
    // and config selects between two scalings.
    const int d = 128 - v;
    const auto h0 = static_cast<uint16_t>(H0(b));
    const bool one = b->config == 1;
    const int16_t dry = one ? up_GetWetCoe(0, d, 64, 2) : up_GetWetCoe(1, d, 64, 2);
    const int16_t wet = one ? up_GetWetCoe(0, v, h0, 2) : up_GetWetCoe(1, v, h0, 1);
    const int16_t words[4] = {dry, dry, wet, wet};
    Send(b, 4, words, tacm_vdst_out + 2);
}

uint32_t StoredWrite(const UP_CBlock_s* b) {
    // Address slots go up in threes, so slot 81 is entry 27 of the stored addresses. Without a
    // stored table the write address counts as 0.
    return b->adrs == nullptr ? 0u : b->adrs[kDelayWriteSlot / 3];
}

/**
 * A delay time in samples from the write point. At rates above 44.1 kHz the longest times would run past
 * the memory and read other data: each is held to the memory less two samples.
 */
uint32_t DelayAddress(UP_CBlock_s* b, uint32_t samples) {
    const uint32_t memory = b->GetMemSize != nullptr ? b->GetMemSize(b) : 0u;
    const uint32_t top = memory > 2 ? memory - 2 : 0u;
    // The lower bound is applied first and the memory bound last, so the memory wins. With 1000
    // samples of memory, 0 becomes 1 and 5000 becomes 998; the write address is added after that.
    return std::min(std::max(samples, 1u), top) + StoredWrite(b);
}

void DelayTime(UP_CBlock_s* b, int index) {
    const uint32_t a = DelayAddress(b, up_CalDly10(b->sampleRate, static_cast<uint32_t>(P(b, index))));
    // Index 5 sets two address slots to the same time; 6 and 7 set one each.
    if (index == 5) {
        const uint32_t v[2] = {a, a};
        const uint16_t slots[2] = {63, 66};
        b->SendAdrs(b, 2, v, slots);
    } else {
        const uint16_t slot = index == 6 ? uint16_t{69} : uint16_t{60};
        b->SendAdrs(b, 1, &a, &slot);
    }
}

void Feedback(UP_CBlock_s* b, int index) {
    const int16_t fb = up_CalFb(b->config == 1 ? 516 : 500, P(b, index));
    // The feedback word is sent at half its computed value.
    const auto w = static_cast<int16_t>(fb >> 1);
    Send(b, 1, &w, tacm_vdst_dly + 2);
}

void DelayLevel(UP_CBlock_s* b) {
    const int p10 = P(b, 10);
    const int16_t w = b->config == 1 ? up_GetWetCoe(0, p10, 64, 0) : up_GetOutCoe(1, p10, 64, 1);
    const int16_t words[2] = {w, w};
    Send(b, 2, words, tacm_vdst_out + 6);
}

void Damping(UP_CBlock_s* b) {
    int16_t w[3] = {};
    up_SetFIR(1, 0, P(b, 11), 64, w);
    // The list has three slots but the third word is not wanted here, so it is set to zero.
    // u5m_VlDst sends a neutral section to the same slots, as it has no damping parameter.
    w[2] = 0;
    Send(b, 3, w, tacm_vdst_eq11);
}

// Zeroes the three words that u5m_VdstMuteOff sets. A caller must make sure that function runs
// afterwards, or the block stays muted.
void CloseGates(UP_CBlock_s* b) {
    const int16_t zero[3] = {};
    Send(b, 2, zero, tacm_vdst_in + 2);
    Send(b, 1, zero, tacm_vdst_dst + 3);
}

void TempoTimer(void* block) {
    u5m_SetVdstTempoDelay(static_cast<UP_CBlock_s*>(block));
}

void TempoDelay(UP_CBlock_s* b) {
    // During a set-up the addresses are written directly. Otherwise the gates close first, so that
    // the jump to the new delay positions happens while the signal is muted.
    if (b->hold == 1) {
        u5m_SetVdstTempoDelay(b);
        return;
    }
    CloseGates(b);
    // The callback reads note, offsets and tempo when it runs, so it works with the values current
    // at that time, and it opens the gates again.
    up_TimerAttach(&b->timers[1], TempoTimer, b, 1, 0);
}

void SetupLevels(UP_CBlock_s* b) {
    // The routine that called must clear hold at the end of its set-up.
    b->hold = 1;
    const int16_t w = up_GetLvlCoe(64, 2);
    const int16_t levels[2] = {w, w};
    Send(b, 2, levels, tacm_vdst_in);
    Send(b, 2, levels, tacm_vdst_out);
    if (b->config != 1) {
        const int16_t scale = 2048;
        Send(b, 1, &scale, tacm_vdst_coef + 5);
    }
}

/** Mode 1 of the index every type shares; false for the delay types' own. */
bool CommonUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
        case 4:
            Drive(b);
            return true;
        case 1:
            u5m_VdstDeviceType(b);
            return true;
        case 2:
        case 3:
            u5m_VdstSpeakerType(b);
            return true;
        case 9:
            DryWet(b);
            return true;
        default:
            return false;
    }
}

/** Mode 2: H0 changes the dry/wet words, and the delay level in the delay types. */
void Hidden(UP_CBlock_s* b, int index) {
    if (index == 0) {
        DryWet(b);
        if (DelayType(b)) {
            DelayLevel(b);
        }
    }
}

/** Mode 1 of both delay types: the free one's times at 5, 6, 7 and feedback at 8, the tempo one's note
 * and offsets at 5, 7, 8 and feedback at 6; level and damping alike. */
void DelayTypeUser(UP_CBlock_s* b, int index, bool tempo) {
    if (CommonUser(b, index)) {
        return;
    }
    const int feedback = tempo ? 6 : 8;
    // Tested first because the feedback index lies inside the range 5 to 8 checked next: it is 6
    // with tempo and 8 without.
    if (index == feedback) {
        Feedback(b, index);
    } else if (index == 5 || index == 6 || index == 7 || index == 8) {
        if (tempo) {
            // Note and offsets yield the addresses together, so any one of the three computes them
            // all again.
            TempoDelay(b);
        } else {
            DelayTime(b, index);
        }
    } else if (index == 10) {
        DelayLevel(b);
    } else if (index == 11) {
        Damping(b);
    }
}

// Fixes the tempo flag so that the function fits the pointer type DelayRoutine takes.
void DelayUser(UP_CBlock_s* b, int index) {
    DelayTypeUser(b, index, false);
}

void TempoUser(UP_CBlock_s* b, int index) {
    DelayTypeUser(b, index, true);
}

/** The delay types' fixed sends and tap gains. */
void DelayWords(UP_CBlock_s* b, int sends) {
    const int16_t send[2] = {8192, 8192};
    const int16_t taps[2] = {32767, 32767};
    // The tempo types pass 1 for sends and so leave the second send slot, 77, unwritten.
    Send(b, sends, send, tacm_vdst_dly);
    Send(b, 2, taps, tacm_vdst_dly + 3);
}

/**
 * The delay types' routine: the set-up sends the fixed delay words (`sends` of the two delay sends), the
 * device and speaker words, then runs `user` for the indexes of `setup`.
 */
template <size_t N>
void DelayRoutine(UP_CBlock_s* b, int mode, int index, int sends, const int (&setup)[N],
                  void (*user)(UP_CBlock_s*, int)) {
    if (mode == UP_ENTRY_SETUP) {
        SetupLevels(b);
        DelayWords(b, sends);
        // Device and speaker words also cover drive, level and presence, so the index lists leave
        // out 0 to 4.
        u5m_VdstDeviceType(b);
        u5m_VdstSpeakerType(b);
        for (const int i : setup) {
            user(b, i);
        }
        b->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        user(b, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(b, index);
    }
}

}  // namespace

void u5m_VdstGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof tc_coef0, tc_coef0, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_VdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[static_cast<size_t>(Row(block))].data();
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_VdstVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN: {
            if (index > 15) {
                return 0;
            }
            const Parameter& p = tUsrPrm[Row(block)][index];
            if (what == UP_PRM_USER_MIN) {
                return p.min;
            }
            // Reports the limit at the block's real rate, while P clamps at 44100 Hz. With 48000
            // samples at 48 kHz this gives 10000 where P would accept 10884; DelayAddress then
            // holds the time inside the memory.
            return p.max == kMemory ? MemoryLimit(block, block->sampleRate) : p.max;
        }
        case UP_PRM_HIDDEN_MAX:
            return index == 0 ? uint16_t{76} : uint16_t{0};
        case UP_PRM_HIDDEN_MIN:
            return index == 0 ? uint16_t{52} : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_VdstTypInfo(UP_CBlock_s* block, int what) {
    // Local types from 6 up report 0 here, whereas Row treats them like type 5.
    return what == 0 && block->localType < 6 ? tTypeID[block->localType] : uint16_t{0};
}

void u5m_Vdst(UP_CBlock_s* block, int mode, int index) {
    switch (block->localType) {
        case 0:
        case 1:
            u5m_VlDst(block, mode, index);
            break;
        case 2:
        case 3:
            u5m_VlDstDly(block, mode, index);
            break;
        case 4:
        case 5:
            u5m_VlDstTDly(block, mode, index);
            break;
        default:
            break;
    }
}

void u5m_VlDst(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        SetupLevels(block);
        Design(block, 1, 1, VdstSection{11, 0, 64, 0}, 64, 0, tacm_vdst_eq11);
        // Index 1 also sends the drive and index 2 the presence, so three calls cover all six
        // parameters.
        for (const int i : {1, 2, 9}) {
            CommonUser(block, i);
        }
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        CommonUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index);
    }
}

void u5m_VlDstDly(UP_CBlock_s* block, int mode, int index) {
    static constexpr int kSetup[7] = {5, 6, 7, 8, 9, 10, 11};
    DelayRoutine(block, mode, index, 2, kSetup, DelayUser);
}

void u5m_VlDstTDly(UP_CBlock_s* block, int mode, int index) {
    // Indices 7 and 8 are missing because index 5 already computes the addresses from the note and
    // both offsets.
    static constexpr int kSetup[5] = {5, 6, 9, 10, 11};
    // This event runs the same path as a new note, which reads the block's tempo again and moves
    // the delay addresses.
    if (mode == UP_ENTRY_EVENT && index == 11) {
        TempoUser(block, 5);
    } else {
        DelayRoutine(block, mode, index, 1, kSetup, TempoUser);
    }
}

void u5m_VdstDeviceType(UP_CBlock_s* block) {
    const int device = P(block, 1);
    static constexpr int16_t kHarmonics[5][5] = {{0, 1, 1, 0, 0},
                                                 {0, 128, 128, 8192, 8192},
                                                 {0, 128, 128, 4096, 4096},
                                                 {0, 128, 128, 4096, 4096},
                                                 {3328, 128, 128, 32767, 32767}};
    // Fills the first five slots of the list and leaves the words from slot 25 on as they are.
    Send(block, 5, kHarmonics[device], tacm_vdst_coef);
    const VdstPreFilter& pre = vdist_pre_filter[device];
    Design(block, 1, 1, VdstSection{1, pre.highPass, 64, 0}, 64, 0, tacm_vdst_eq0);
    Design(block, 2, 2, pre.second, pre.second.gain, pre.second.q, tacm_vdst_eq1);
    Design(block, 1, 1, pre.first, 64, 0, tacm_vdst_eq2);
    const VdstSection* post = vdist_device_filter[device];
    Design(block, 1, 2, post[0], post[0].gain, 0, tacm_vdst_eq8);
    Design(block, 2, 2, post[1], post[1].gain, post[1].q, tacm_vdst_eq9);
    Design(block, 1, 2, post[2], post[2].gain, 0, tacm_vdst_eq10);
    // Must follow the device filters: for devices 1 and 4 it sends one of those sections again
    // with a gain that depends on the drive, and the table's gain would otherwise overwrite it.
    Drive(block);
    u5m_VdstMuteOff(block);
}

void u5m_VdstSpeakerType(UP_CBlock_s* block) {
    const int speaker = P(block, 2);
    const VdstSection* s = vdist_speaker_filter[speaker];
    Design(block, 2, 2, s[0], s[0].gain, s[0].q, tacm_vdst_eq4);
    Design(block, 1, 1, s[1], 64, 0, tacm_vdst_eq5);
    Design(block, 1, 2, s[2], s[2].gain, 0, tacm_vdst_eq6);
    // P holds presence to 0 to 20 and the speaker to 0 to 5, which are the exact bounds of the two
    // presence tables.
    const auto presence = static_cast<size_t>(P(block, 3));
    Send(block, 5, vdist_presence_lpf[static_cast<size_t>(speaker)][presence].data(), tacm_vdst_eq3);
    Send(block, 3, vdist_presence_highshlf[static_cast<size_t>(speaker)][presence].data(), tacm_vdst_eq7);
    u5m_VdstMuteOff(block);
}

void u5m_VdstMuteOff(UP_CBlock_s* block) {
    // The third gate gets the complement of the level: 100 opens the first two with 100 and the
    // third with 28.
    const int16_t open = up_GetLvlCoe(static_cast<int16_t>(block->level), 1);
    const int16_t gates[2] = {open, open};
    const int16_t wet = up_GetLvlCoe(static_cast<int16_t>(128 - block->level), 1);
    Send(block, 2, gates, tacm_vdst_in + 2);
    Send(block, 1, &wet, tacm_vdst_dst + 3);
}

void u5m_SetVdstTempoDelay(UP_CBlock_s* block) {
    uint32_t l[3] = {};
    const uint32_t memory = block->GetMemSize != nullptr ? block->GetMemSize(block) : 0u;
    up_SetTempoDelay(block->sampleRate, block->tempo, memory, P(block, 5), P(block, 7), P(block, 8), l);
    // Three computed times fill four slots, with the third time used for both 60 and 66. Each one
    // passes through DelayAddress, which adds the write address.
    const uint32_t a[4] = {DelayAddress(block, l[2]), DelayAddress(block, l[0]), DelayAddress(block, l[2]),
                           DelayAddress(block, l[1])};
    static constexpr uint16_t kSlots[4] = {60, 63, 66, 69};
    block->SendAdrs(block, 4, a, kSlots);
    // Comes after the addresses, so the gates stay closed until the delay reads from its new
    // positions.
    u5m_VdstMuteOff(block);
}

// The 6 matches the lengths of tTypeID and tUsrPrmLimitTblSel and the cases in u5m_Vdst; they have
// to change together.
const UP_EffectList u5m_VdstList = {
    6,       u5m_VdstGetConstPrm, u5m_VdstVarPrmInfo, u5m_Vdst,
    nullptr, u5m_VdstPrmInfo,     u5m_VdstTypInfo,    u5m_VdstInputSteps,
};
