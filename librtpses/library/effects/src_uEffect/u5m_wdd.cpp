/*
 * Turns the parameters of a wah, distortion and delay effect into filter, gain and delay address
 * words, with the delay time set freely (local types 0 and 1) or from the tempo (2 and 3). u5m_Wdd
 * picks the routine by local type; both routines share Fixed, Common and Finish and differ in how
 * they place the delay taps. The Cell tables hold ids and limits together and feed both the
 * parameter queries and the clamping in U. b->hold marks the set-up: while it is 1 tempo taps are
 * sent at once, afterwards they wait for a timer with the delay input muted.
 */
#include "u5m_wdd.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>

const uint8_t u5m_Wdd_tm[1152] = {};
const uint16_t u5m_Wdd_input_step[8] = {0, 10, 0, 0, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_coef0[4] = {{9, -32768}, {74, 0}, {25, 8192}, {77, 32767}};

// 0 and 10 take a fixed level, 17 and 18 the connection's gain. Slot 25 is written by number in
// Output.
constexpr uint16_t tacm_wdd_in[5] = {0, 10, 17, 18, 25};
// Sent in slices: 94 and 95 take a fixed level, 90 and 93 the dry gain, 88 and 91 the wet gain, 89
// and 92 the delay level. The senders name a slice by its start, so the order must stay.
constexpr uint16_t tacm_wdd_out[8] = {94, 95, 90, 93, 88, 91, 89, 92};
constexpr uint16_t tacm_wdd_eq4[3] = {21, 19, 20};
constexpr uint16_t tacm_wdd_taps[4] = {84, 86, 85, 87};
constexpr uint16_t tacm_wdd_eq11[2] = {7, 8};
constexpr uint16_t tacm_wdd_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_wdd_eq2[3] = {13, 11, 12};
constexpr uint16_t tacm_wdd_eq1[3] = {6, 4, 5};
constexpr uint16_t tacm_wdd_eq3[3] = {16, 14, 15};
constexpr uint16_t tacm_wdd_eq5[3] = {28, 26, 27};
constexpr uint16_t tacm_wdd_eq6[3] = {31, 29, 30};
constexpr uint16_t tacm_wdd_eq7[3] = {70, 68, 69};
constexpr uint16_t tacm_wdd_eq8[5] = {50, 46, 47, 48, 49};
constexpr uint16_t tacm_wdd_eq9[5] = {55, 51, 52, 53, 54};
constexpr uint16_t tacm_wdd_eq10[5] = {60, 56, 57, 58, 59};
constexpr uint16_t tacm_wdd_clp[3] = {33, 34, 45};
constexpr uint16_t tacm_wdd_sc[10] = {35, 36, 37, 38, 39, 40, 41, 42, 43, 44};
constexpr uint16_t tacm_wdd_env[4] = {23, 64, 66, 63};
constexpr uint16_t tacm_wdd_fixed[2] = {72, 76};
constexpr uint16_t tacm_wdd_dlyin[2] = {82, 83};
/** The address slots the routines send: feedback tap, taps 1, 2, 3. */
constexpr uint16_t tadm_wdd_dly[4] = {3, 69, 72, 75};

constexpr uint16_t tTypeID[U5M_WDD_TYPES] = {0x6100, 0x6101, 0x6600, 0x6601, 62212, 62213};
constexpr uint8_t tUsrPrmLimitTblSel[U5M_WDD_TYPES] = {0, 0, 1, 1, 2, 3};
// Types 1 and 3 take the second distortion row, so the free and the tempo delay each come with two
// distortions.
constexpr uint8_t tDstType[U5M_WDD_TYPES] = {0, 1, 0, 1, 0, 0};

// The id of an unused position. Its limits are 0 and 0, so U reads it as 0 whatever the record
// holds.
constexpr uint16_t kNone = 163;
/** The stored maximum of the free delay time: the answer is computed from the memory and the rate. */
constexpr uint16_t kComputed = 65535;

struct Cell {
    uint16_t id, min, max;
};

#define WDD_COMMON                                                               \
    {105, 1, 127}, {106, 0, 127}, {107, 0, 127}, {108, 0, 127}, {109, 52, 76}, { \
        110, 52, 76                                                              \
    }
#define WDD_WAH                                                                               \
    {8, 1, 127}, {115, 0, 127}, {116, 0, 127}, {117, 10, 120}, {67, 52, 67}, {kNone, 0, 0}, { \
        kNone, 0, 0                                                                           \
    }
// The position is the parameter index: 0 is the delay time, 1 to 6 are common, 7 and 8 are used by
// the tempo rows alone, 9 to 13 are common again, and 14 and 15 are unused.
constexpr Cell kFree[16] = {{129, 1, kComputed}, WDD_COMMON, {kNone, 0, 0}, {kNone, 0, 0}, WDD_WAH};
constexpr Cell kTempo[16] = {{130, 0, 19}, WDD_COMMON, {127, 1, 127}, {128, 1, 127}, WDD_WAH};
#undef WDD_COMMON
#undef WDD_WAH
// The rows of local types 4 and 5 (no base type reaches them) repeat the free and tempo rows.
constexpr const Cell* tUsrPrm[4] = {kFree, kTempo, kFree, kTempo};

constexpr uint16_t tUsrHidPrmID[1] = {251};

// Held to the last type, as the result indexes tables of U5M_WDD_TYPES entries.
int Type(const UP_CBlock_s* b) {
    return std::min<int>(b->localType, U5M_WDD_TYPES - 1);
}

// Parameters held to the type's limits: the block clamps them already; a record that does not still never
// reaches past a table or the delay memory.
int U(UP_CBlock_s* b, int i) {
    // The limits are asked for on each read because the free delay time's maximum depends on the
    // memory and the sample rate.
    return std::clamp<int>(b->uprm[i], u5m_WddVarPrmInfo(b, UP_PRM_USER_MIN, i),
                           u5m_WddVarPrmInfo(b, UP_PRM_USER_MAX, i));
}

int H0(const UP_CBlock_s* b) {
    return std::clamp<int>(b->hprm[0], 52, 76);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t* words, const uint16_t (&slots)[N], size_t count = N,
          size_t from = 0) {
    // The offset moves the slots but not the words: count 2 with from 6 sends words[0] and
    // words[1] to the list's last two slots.
    b->SendCoef(b, static_cast<int>(count), words, slots + from);
}

void Word(UP_CBlock_s* b, uint16_t slot, int16_t w) {
    const uint16_t slots[1] = {slot};
    Send(b, &w, slots);
}

template <size_t N>
void Design(UP_CBlock_s* b, int order, int bShift, int aShift, int kind, int f, int g, int q,
            const uint16_t (&slots)[N]) {
    // The slot list decides how many of the five words go out: three for a first-order section,
    // five for a second-order one.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, bShift, aShift, kind, f, g, q, w);
    Send(b, w, slots);
}

// Six bytes per distortion: bytes 0 to 4 are the frequency codes of eq5, eq6, eq8, eq10 and eq9,
// and byte 5 goes to up_SetDstSc.
const uint8_t* DstRow(const UP_CBlock_s* b) {
    return up_tb_dst + 6 * tDstType[Type(b)];
}

bool TempoType(const UP_CBlock_s* b) {
    return b->localType == 2 || b->localType == 3;
}

/** The balance: the whole wet signal in system connection, else P9. */
int Balance(UP_CBlock_s* b) {
    return b->mode == 1 ? 127 : U(b, 9);
}

/** The dry gain code: 3 dB up while the distortion is off. */
uint16_t DryGain(UP_CBlock_s* b) {
    return static_cast<uint16_t>(U(b, 3) == 0 ? 67 : 64);
}

uint32_t Memory(UP_CBlock_s* b) {
    return b->GetMemSize != nullptr ? b->GetMemSize(b) : 0u;
}

void FreeDelay(UP_CBlock_s* b) {
    // At rates above 44.1 kHz the longest time the limits allow would pass the memory: held inside it.
    const uint32_t memory = Memory(b);
    // With no memory the address is 0, since memory - 1 would wrap to a huge unsigned value.
    const uint32_t d =
        std::min(up_CalDly10(b->sampleRate, static_cast<uint32_t>(U(b, 0))), memory > 0 ? memory - 1 : 0u);
    const uint32_t a[4] = {d, d, d, d};
    b->SendAdrs(b, 4, a, tadm_wdd_dly);
}

void TempoTimer(void* block) {
    u5m_SetWddTempoDelay(static_cast<UP_CBlock_s*>(block));
}

/** A change while running mutes the delay input and moves the taps at the next timer tick. */
void TempoDelay(UP_CBlock_s* b) {
    if (b->hold == 1) {
        u5m_SetWddTempoDelay(b);
        return;
    }
    // The input is muted before the timer starts, so no new signal is written while the taps still
    // stand at the old time. The callback moves the taps and then opens the gates again.
    const int16_t mute[2] = {0, 0};
    Send(b, mute, tacm_wdd_dlyin);
    up_TimerAttach(&b->timers[1], TempoTimer, b, 1, 0);
}

void DelayLevel(UP_CBlock_s* b) {
    const int16_t w = up_GetOutCoe(1, U(b, 2), 64, 2);
    const int16_t words[2] = {w, w};
    Send(b, words, tacm_wdd_out, 2, 6);
}

/** Drive, distortion level and balance: the clipper, the connection's gains, the switch and the mix. */
void Output(UP_CBlock_s* b) {
    // Room for three clipper words and ten from up_SetDstSc. The first three are sent before the
    // second call writes into the same buffer.
    int16_t clp[13] = {};
    up_SetDstDrive(U(b, 3), U(b, 4), b->mode, b->level, clp);
    Send(b, clp, tacm_wdd_clp);
    up_SetDstSc(DstRow(b)[5], clp);
    Send(b, clp + 3, tacm_wdd_sc);
    const bool system = b->mode == 1;
    b->status = system ? 1 : 0;
    // 11585 is about 16383 x 0.7071, and slots 17 and 18 get the same 3 dB cut below. System
    // connection takes neither cut.
    Word(b, 25, static_cast<int16_t>(system ? 16383 : 11585));
    const int16_t unity = up_GetLvlCoe(64, 1);
    const auto g = system ? unity : static_cast<int16_t>(std::trunc(static_cast<float>(unity) * 0.70710677f));
    const int16_t mono[2] = {g, g};
    Send(b, mono, tacm_wdd_in, 2, 2);
    // Drive 0 switches the distortion off by patching the microcode at 88 and 91, not through a
    // gain.
    const uint16_t m = U(b, 3) == 0 ? 0x2800 : 0x3600;
    b->SendMcode16bitData(b, 88, 0, m);
    b->SendMcode16bitData(b, 91, 0, m);
    const int balance = Balance(b);
    const int16_t dry = up_GetWetCoe(0, 128 - balance, DryGain(b), 2);
    const int16_t wet = up_GetWetCoe(0, balance, static_cast<uint16_t>(H0(b)), 2);
    const int16_t words[4] = {dry, dry, wet, wet};
    Send(b, words, tacm_wdd_out, 4, 2);
    // The delay's input gains also follow the balance, the drive and the hidden parameter, so they
    // are sent again here.
    u5m_SetWddDelayMuteOff(b);
}

/** Mode 1 for every index but the delay time, which the two routines reach differently. */
void Common(UP_CBlock_s* b, int index) {
    switch (index) {
        case 1:
            Word(b, 81, static_cast<int16_t>(up_CalFb(500, U(b, 1)) >> 1));
            break;
        case 2:
            DelayLevel(b);
            break;
        case 3:
        case 4:
        case 9:
            Output(b);
            break;
        case 5:
            Design(b, 2, 4, 4, 2, DstRow(b)[3], U(b, 5), 0, tacm_wdd_eq10);
            break;
        case 6:
            Design(b, 2, 1, 1, 10, DstRow(b)[4], U(b, 6), 10, tacm_wdd_eq9);
            break;
        case 10: {
            Word(b, 71, 32767);
            // Levels 40 to 91 map to entries 0 to 51; a level outside that range takes the nearest
            // end.
            const float g = up_tPowFil[static_cast<size_t>(std::clamp<int>(b->level, 40, 91) - 40)];
            // 127 x 258 = 32766 just fits the 16-bit word before the level factor is applied; the
            // cap holds the scaled product to 32767.
            Word(
                b, 22,
                static_cast<int16_t>(std::min(std::trunc(static_cast<float>(U(b, 10) * 258) * g), 32767.0f)));
            break;
        }
        case 11:
            // A straight line from 8005 at 0, rising by about 194.8 a step: 127 gives 24741 + 8005
            // = 32746. The product peaks at 1621438464, which fits 32 bits.
            Word(b, 73, static_cast<int16_t>(((12767232u * static_cast<uint32_t>(U(b, 11))) >> 16) + 8005u));
            break;
        case 12: {
            const int p = U(b, 12);
            // A reciprocal: 20 gives -16384 and 120 gives -2730. 10 already gives -32768, the
            // lowest 16-bit value, so anything below is held there.
            Word(b, 78, static_cast<int16_t>(p <= 10 ? -32768 : std::trunc(-327680.0 / p)));
            break;
        }
        case 13: {
            // The limits 52 to 67 pick entries 0 to 15. The words e and 32768 - e add up to full
            // scale, so both have to come from the same entry.
            const int e = up_tRelease[U(b, 13) - 52];
            const int16_t w[4] = {static_cast<int16_t>(e), static_cast<int16_t>(e),
                                  static_cast<int16_t>(static_cast<uint16_t>((32768 - e) & 0xFFFF)), 0};
            Send(b, w, tacm_wdd_env);
            break;
        }
        default:
            break;
    }
}

/** The words both routines send first at initialisation. */
void Fixed(UP_CBlock_s* b) {
    const int16_t l = up_GetLvlCoe(64, 2);
    const int16_t levels[2] = {l, l};
    Send(b, levels, tacm_wdd_in, 2);
    Send(b, levels, tacm_wdd_out, 2);
    const int16_t fixed[2] = {0, 128};
    Send(b, fixed, tacm_wdd_fixed);
    Design(b, 1, 1, 1, 1, 0, 64, 0, tacm_wdd_eq4);
    const int16_t taps[4] = {32767, 32767, 0, 0};
    Send(b, taps, tacm_wdd_taps);
    int16_t fir[2] = {};
    up_SetFIR(1, 0, 10, 64, fir);
    Send(b, fir, tacm_wdd_eq11);
    // The left and right halves of each pair must match: eq0 and eq2 get one design, eq1 and eq3
    // another.
    Design(b, 1, 1, 1, 2, 28, 66, 0, tacm_wdd_eq0);
    Design(b, 1, 1, 1, 2, 28, 66, 0, tacm_wdd_eq2);
    Design(b, 1, 2, 2, 3, 46, 64, 0, tacm_wdd_eq1);
    Design(b, 1, 2, 2, 3, 46, 64, 0, tacm_wdd_eq3);
    const uint8_t* row = DstRow(b);
    // Bytes 0 to 2 depend on the local type alone, so these filters are sent once at set-up. Bytes
    // 3 and 4 are combined with a user gain and go out from Common.
    Design(b, 1, 1, 1, 1, row[0], 64, 0, tacm_wdd_eq5);
    Design(b, 1, 1, 1, 0, row[1], 64, 0, tacm_wdd_eq6);
    Design(b, 2, 1, 1, 4, row[2], 64, 7, tacm_wdd_eq8);
    Design(b, 1, 1, 1, 0, 54, 64, 0, tacm_wdd_eq7);
}

// hold drops to 0 last. From then on a tempo delay change takes the muted, timed path, so the
// set-up's own taps have to be sent before this.
void Finish(UP_CBlock_s* b) {
    Common(b, 12);
    Common(b, 13);
    Common(b, 9);
    b->hold = 0;
}

}  // namespace

void u5m_WddGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_WddPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    // The ids are copied out of the cell tables at compile time, so an id and its limits are
    // edited in one place. The static storage lets out->ids stay valid after the call.
    static constexpr auto kIds = [] {
        struct Ids {
            uint16_t free[16];
            uint16_t tempo[16];
        } ids{};
        for (int i = 0; i < 16; ++i) {
            ids.free[i] = kFree[i].id;
            ids.tempo[i] = kTempo[i].id;
        }
        return ids;
    }();
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmLimitTblSel[Type(block)] % 2 == 0 ? kIds.free : kIds.tempo;
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->ids = nullptr;
    }
}

uint16_t u5m_WddVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        const Cell c = tUsrPrm[tUsrPrmLimitTblSel[Type(block)]][index];
        if (what == UP_PRM_USER_MIN) {
            return c.min;
        }
        if (c.max == kComputed) {
            // Converts frames to 0.1 ms: 44100 frames at 44100 Hz give 10000, one second. A rate
            // of 0 counts as 44100, and the result is capped to fit 16 bits.
            const double rate = block->sampleRate > 0 ? static_cast<double>(block->sampleRate) : 44100.0;
            return static_cast<uint16_t>(
                std::min(std::trunc(static_cast<double>(Memory(block)) * 10000.0 / rate), 65535.0));
        }
        return c.max;
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index == 0) {
        return what == UP_PRM_HIDDEN_MAX ? 76 : 52;
    }
    return 0;
}

uint16_t u5m_WddTypInfo(UP_CBlock_s* block, int what) {
    // Tests the raw local type instead of calling Type, so a type past the table answers 0 and not
    // the last id.
    return what == 0 && block->localType < U5M_WDD_TYPES ? tTypeID[block->localType] : uint16_t{0};
}

// Local types 4 and 5 have ids and limits but no routine, so a call for them does nothing.
void u5m_Wdd(UP_CBlock_s* block, int mode, int index) {
    if (block->localType <= 1) {
        u5m_WahDstDly(block, mode & 0xFF, index & 0xFF);
    } else if (TempoType(block)) {
        u5m_WahDstTDly(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_WahDstDly(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        Fixed(b);
        // 4 is left out because 3 runs Output, which sends both. Finish adds 12, 13 and 9.
        for (const int i : {0, 1, 2, 3, 5, 6, 10, 11}) {
            u5m_WahDstDly(b, UP_ENTRY_USER, i);
        }
        Finish(b);
    } else if (mode == UP_ENTRY_USER) {
        if (index == 0) {
            FreeDelay(b);
        } else {
            Common(b, index);
        }
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        Common(b, 9);
    }
}

void u5m_WahDstTDly(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        // Has to be 1 before index 0 is replayed, or the taps would be left to the timer.
        b->hold = 1;
        Fixed(b);
        u5m_WahDstTDly(b, UP_ENTRY_USER, 0);
        u5m_WahDstTDly(b, UP_ENTRY_USER, 1);
        DelayLevel(b);
        for (const int i : {5, 6, 9, 10, 11}) {
            u5m_WahDstTDly(b, UP_ENTRY_USER, i);
        }
        Finish(b);
    } else if (mode == UP_ENTRY_USER) {
        // The three values enter one up_SetTempoDelay call, so a change of any of them sends the
        // four taps again.
        if (index == 0 || index == 7 || index == 8) {
            TempoDelay(b);
        } else {
            Common(b, index);
        }
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        Common(b, 9);
    } else if (mode == UP_ENTRY_EVENT && index == 11) {
        // Event 11 works the taps out again from the block's current tempo, with the parameters
        // unchanged.
        TempoDelay(b);
    }
}

void u5m_SetWddDelayMuteOff(UP_CBlock_s* b) {
    // The gains are worked out from the record, so TempoDelay has no need to save them before it
    // mutes the input. Slot 82 takes the wet side of the balance and 83 the dry side.
    const int balance = Balance(b);
    const int16_t w[2] = {up_GetWetCoe(0, balance, static_cast<uint16_t>(H0(b)), 1),
                          up_GetWetCoe(0, 128 - balance, DryGain(b), 2)};
    Send(b, w, tacm_wdd_dlyin);
}

void u5m_SetWddTempoDelay(UP_CBlock_s* b) {
    uint32_t t[3] = {};
    up_SetTempoDelay(b->sampleRate, b->tempo, Memory(b), U(b, 0), U(b, 7), U(b, 8), t);
    // In the order of tadm_wdd_dly: the feedback tap and tap 2 share t[2], tap 1 takes t[0] and
    // tap 3 takes t[1]. The gates open after the addresses are sent, so new input meets the new
    // times.
    const uint32_t a[4] = {t[2], t[0], t[2], t[1]};
    b->SendAdrs(b, 4, a, tadm_wdd_dly);
    u5m_SetWddDelayMuteOff(b);
}

const UP_EffectList u5m_WddList = {U5M_WDD_TYPES, u5m_WddGetConstPrm, u5m_WddVarPrmInfo, u5m_Wdd,
                                   u5m_Wdd_tm,    u5m_WddPrmInfo,     u5m_WddTypInfo,    u5m_Wdd_input_step};
