/*
 * Turns the rotary speaker's parameters into coefficient, LFO and program words and sends them
 * through the block's callbacks. u5m_Dlrot picks one of three routines by local type; on setup a
 * routine stores the starting speeds, designs its filters and replays its own user changes, and
 * later changes pass through Change. A speed change runs a timer routine directly: it moves both
 * stored speeds one step, sends the LFO rates and attaches itself to the work timer until the
 * targets are reached. The speeds in the work record are the state carried between runs, so they
 * must be set before the first run.
 */
#include "u5m_dlrot.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

const uint8_t u5m_Dlrot_tm[1152] = {};
const uint16_t u5m_Dlrot_input_step[8] = {14, 15, 0, 0, 0, 0, 0, 0};

namespace {

// Each pair is a coefficient slot and its starting word. StartSpeeds sends other words to slots 14
// and 15 when config is 1.
constexpr UP_CoefInit tc_csp1[16] = {
    {15, 4096}, {14, 4096}, {31, 8192}, {69, 8192}, {4, 32767}, {42, 32767}, {3, -32768}, {41, -32768},
    {0, 256},   {5, 256},   {8, 256},   {12, 256},  {38, 256},  {43, 256},   {48, 256},   {52, 256},
};
// The two-rotor voicing's words are the same.
constexpr const UP_CoefInit (&tc_csp2)[16] = tc_csp1;
constexpr UP_AdrsInit tc_asp1[18] = {
    {33, 1},     {3, 2},      {6, 2},      {9, 2},      {12, 2},     {15, 2},
    {18, 2},     {36, 2},     {39, 2},     {69, 16385}, {42, 16386}, {45, 16386},
    {48, 16386}, {51, 16386}, {54, 16386}, {57, 16386}, {72, 16386}, {75, 16386},
};
constexpr UP_LfoInit tc_lsp1[6] = {{0, 0, 0x4400}, {1, 0, 0x4000}, {2, 0, 0x4800},
                                   {3, 0, 0x4000}, {4, 0, 0x4B00}, {5, 0, 0x4400}};

// The slot lists below give the order in which words are sent. In the five-slot filter lists the
// first word goes to the highest slot: for f0, w[0] goes to 20 and w[1] to w[4] go to 16 to 19.
constexpr uint16_t tacm_dlrot_ig[2] = {15, 14};
constexpr uint16_t tacm_dlrot_f0[5] = {20, 16, 17, 18, 19};
constexpr uint16_t tacm_dlrot_f3[5] = {58, 54, 55, 56, 57};
constexpr uint16_t tacm_dlrot_f1[5] = {25, 21, 22, 23, 24};
constexpr uint16_t tacm_dlrot_f4[5] = {63, 59, 60, 61, 62};
constexpr uint16_t tacm_dlrot_f2[5] = {30, 26, 27, 28, 29};
constexpr uint16_t tacm_dlrot_f5[5] = {68, 64, 65, 66, 67};
// In the order SendDepths builds its words: 2 and 7 take ra, 10 and 11 rb, 40 and 45 ha, 50 and 51
// hb.
constexpr uint16_t tacm_dlrot_lad[8] = {2, 7, 10, 11, 40, 45, 50, 51};
constexpr uint16_t tacm_dlrot_lpd[8] = {1, 6, 9, 13, 39, 44, 49, 53};
// Two groups of seven, one per side. Entries 0 and 7 (slots 87 and 94) take the output level, the
// other six of each group the balance words.
constexpr uint16_t tacm_dlrot_dywt[14] = {87, 81, 82, 83, 84, 85, 86, 94, 88, 89, 90, 91, 92, 93};

constexpr uint16_t tUsrPrmID[16] = {119, 121, 120, 122, 123, 124, 52, 53, 54, 164, 21, 22, 28, 29, 56, 125};
// Minimum and maximum of each user parameter. In the first row the slow speeds end at 63 and the
// fast ones start at 64, so fast minus slow is at least 1. The second row, used by local type 3,
// lets both span 0 to 127, so there fast may equal or lie below slow.
constexpr uint16_t tUsrPrmLimit[2][16][2] = {
    {{0, 63},
     {0, 63},
     {64, 127},
     {64, 127},
     {0, 127},
     {0, 127},
     {0, 127},
     {0, 127},
     {1, 127},
     {1, 127},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {0, 60},
     {0, 1}},
    {{0, 63},
     {0, 63},
     {0, 127},
     {0, 127},
     {0, 127},
     {0, 127},
     {0, 127},
     {0, 127},
     {1, 127},
     {1, 127},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {0, 60},
     {0, 1}},
};
// Id 163 stands at the positions whose limits below are 0 to 0.
constexpr uint16_t tUsrHidPrmID[2][20] = {
    {251, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163, 163},
    {251, 715, 716, 717, 718, 719, 720, 163, 722, 723, 724, 725, 726, 727, 728, 729, 730, 731, 785, 786},
};
constexpr uint16_t tUsrHidPrmLimit[2][20][2] = {
    {{52, 76}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
     {0, 0},   {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{52, 76}, {50, 200}, {50, 200}, {50, 200}, {50, 200}, {0, 100}, {0, 60},
     {0, 0},   {0, 60},   {1, 120},  {0, 11},   {0, 60},   {46, 82}, {1, 120},
     {0, 11},  {0, 60},   {46, 82},  {1, 120},  {50, 300}, {50, 300}},
};
constexpr uint16_t tTypeID[5] = {0x6300, 0x6301, 0x9300, 0x9301, 0x9302};
constexpr uint8_t tUsrPrmLimitTblSel[5] = {0, 0, 0, 1, 0};
constexpr uint8_t tUsrHidPrmLimitTblSel[5] = {0, 0, 0, 0, 1};

// Local types above 4 share entry 4, so the selector is never read past its end.
int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, 4)];
}

int HiddenRow(const UP_CBlock_s* b) {
    return tUsrHidPrmLimitTblSel[std::min<int>(b->localType, 4)];
}

// Parameters held to the local type's limits: the block clamps them already; a record that does not still
// never reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[Row(b)][i][0], tUsrPrmLimit[Row(b)][i][1]);
}

// For local types other than 4 the limits of hidden parameters 1 to 19 are 0 to 0, so this returns
// 0 for them whatever the record holds. Callers test for type 4 before they use such a value.
int H(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], tUsrHidPrmLimit[HiddenRow(b)][i][0],
                           tUsrHidPrmLimit[HiddenRow(b)][i][1]);
}

void Send1(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

// The count comes from the slot array, so `words` must hold at least N entries.
template <size_t N>
void Send(UP_CBlock_s* b, const int16_t* words, const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

// Designs a second-order section for the block's sample rate. Its five words leave in one call, so
// the section is replaced as a whole.
void Filter(UP_CBlock_s* b, const uint16_t (&slots)[5], int kind, int freq, int gain, int q) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, 1, 1, kind, freq, gain, q, w);
    Send(b, w, slots);
}

// The record holds plain bytes, so the float is copied out rather than read through a cast
// pointer. Element 0 takes bytes 0 to 3, element 1 bytes 4 to 7.
float Speed(const UP_CBlock_s* b, int element) {
    float v = 0.0f;
    std::memcpy(&v, b->work->data + 4 * element, sizeof v);
    return v;
}

void SetSpeed(UP_CBlock_s* b, int element, float v) {
    std::memcpy(b->work->data + 4 * element, &v, sizeof v);
}

bool Fast(const UP_CBlock_s* b) {
    return U(b, 15) != 0;
}

/** Moves `current` toward `target` by `step` (its size only), landing on the target rather than passing
 *  it; a step of 0 takes the target at once. */
float StepToward(float current, float target, float step) {
    // The caller's step is fast minus slow and can be negative. Its sign is dropped because the
    // direction comes from comparing current with target.
    step = std::fabs(step);
    if (step == 0.0f || !std::isfinite(step)) {
        return target;
    }
    // The limit makes the last step land exactly: from 99.5 with step 2 and target 100 the result
    // is 100, so the caller's equality test can succeed.
    if (target > current) {
        return std::min(current + step, target);
    }
    return std::max(current - step, target);
}

// The three LFOs of one element share a rate, so its taps turn together. Each LFO owns two entries
// of b->lfo, hence the offset 2 * k.
void SendRates(UP_CBlock_s* b, int element, int index) {
    static constexpr uint16_t kLfos[2][3] = {{0, 1, 2}, {3, 4, 5}};
    for (const uint16_t k : kLfos[element]) {
        up_SetLfo(1, std::clamp(index, 0, 127), 0, b->lfo + 2 * k);
    }
    b->SendLfo(b, 1, 3, kLfos[element]);
}

/** The Doppler word of depth `d`, held below the sign bit: a larger word would read far back in memory. */
int16_t DopplerWord(int d) {
    return static_cast<int16_t>(std::min<int>(up_SetLfopd2(std::max(d, 0)), 32767));
}

int16_t AmplitudeWord(int a) {
    return static_cast<int16_t>(up_SetLfoad(a));
}

// Sends 16 words, one per call. The amplitude words differ between the tap pairs of an element (ra
// and rb, ha and hb), while its four delay depths are equal.
void SendDepths(UP_CBlock_s* b, int16_t ra, int16_t rb, int16_t rd, int16_t ha, int16_t hb, int16_t hd) {
    const int16_t words[8] = {ra, ra, rb, rb, ha, ha, hb, hb};
    for (size_t k = 0; k < 8; ++k) {
        Send1(b, words[k], tacm_dlrot_lad[k]);
    }
    for (size_t k = 0; k < 8; ++k) {
        Send1(b, k < 4 ? rd : hd, tacm_dlrot_lpd[k]);
    }
}

/** The modulation depths of local types 0, 2, 3 and 4, by the switch. */
void Depths(UP_CBlock_s* b) {
    const bool four = b->localType == 4;
    const bool fast = Fast(b);
    const int ur = U(b, 6);
    const int uh = U(b, 7);
    int ra = 0, rd = 0, ha = 0, hd = 0, rb = 0, hb = 0;
    if (!fast) {
        ra = ur < 18 ? 57 * ur / 8 : 127;
        rb = 25 * ra / 38;
        const int x = ur * H(b, 1);
        rd = four ? (x + x / 4) / 100 : ur + ur / 4;
        ha = uh <= 22 ? 19 * uh / 6 : 70;
        hb = 15 * ha / 19;
        hd = four ? 7 * uh * H(b, 3) / 600 : 7 * uh / 6;
    } else {
        // The fast case has gentler slopes, so the caps come later: ra reaches 127 at ur = 34 and
        // ha reaches 64 at uh = 52. The ratio of the horn pair also turns round: at the cap hb is
        // 26 * 64 / 15 = 110, above ha, while in the slow case it is 55 against 70.
        ra = ur < 34 ? 15 * ur / 4 : 127;
        rb = 13 * ra / 20;
        rd = four ? ur * H(b, 2) / 100 : ur;
        ha = uh <= 51 ? 5 * uh / 4 : 64;
        hb = 26 * ha / 15;
        hd = four ? uh * H(b, 4) / 100 : uh;
    }
    SendDepths(b, AmplitudeWord(ra), AmplitudeWord(rb), DopplerWord(rd), AmplitudeWord(ha), AmplitudeWord(hb),
               DopplerWord(hd));
}

/** The two-rotor voicing's depths: one setting for both speeds. */
void Depths2(UP_CBlock_s* b) {
    const int ur = U(b, 6);
    const int uh = U(b, 7);
    const int16_t ra = AmplitudeWord(ur < 43 ? 3 * ur : 127);
    const int16_t ha = AmplitudeWord(uh < 32 ? 2 * uh : 64);
    SendDepths(b, ra, ra, DopplerWord(ur), ha, ha, DopplerWord(uh));
}

// The rotor words read the table at 128 - u and the horn words at u. With u held to 1 to 127 both
// indices stay in that range, and at 64 they meet on the same entry. The divisions come before the
// multiplications and truncate: an entry of 1000 gives 750, -125 and 1000 for the rotor, and 450,
// -108 and 900 for the horn. Both sides receive the same six words.
void Balance(UP_CBlock_s* b) {
    const int u = U(b, 8);
    const int a = up_tWet[128 - u];
    const int h = up_tWet[u];
    const int16_t w[6] = {static_cast<int16_t>(3 * (a / 4)),
                          static_cast<int16_t>(-(a / 8)),
                          static_cast<int16_t>(a),
                          static_cast<int16_t>(9 * (h / 20)),
                          static_cast<int16_t>(-9 * (h / 80)),
                          static_cast<int16_t>(9 * (h / 10))};
    const uint16_t left[6] = {81, 82, 83, 84, 85, 86};
    const uint16_t right[6] = {88, 89, 90, 91, 92, 93};
    Send(b, w, left);
    Send(b, w, right);
}

// Frequency and gain go into one design, so a change of either parameter of a pair rebuilds the
// whole shelf.
void Shelf(UP_CBlock_s* b, bool low) {
    int16_t w[5] = {};
    if (low) {
        up_SetIIR(b->sampleRate, 2, 4, 4, 2, U(b, 10) & 0xFF, U(b, 11) & 0xFF, 0, w);
        Send(b, w, tacm_dlrot_f2);
    } else {
        up_SetIIR(b->sampleRate, 2, 4, 4, 3, U(b, 12) & 0xFF, U(b, 13) & 0xFF, 0, w);
        Send(b, w, tacm_dlrot_f5);
    }
}

// Moves LFOs 1 and 2 apart around 94 and LFOs 4 and 5 around 64; LFOs 0 and 3 are left alone. With
// u = 60 the rotor pair gets 64 and 124, the horn pair 34 and 94. For local type 4 a hidden
// percentage scales the rotor's share, where 100 equals u / 2; the horn does not use it.
void Spread(UP_CBlock_s* b) {
    const int u = U(b, 14);
    const int s = b->localType == 4 ? u * H(b, 5) / 200 : u / 2;
    up_SetLfo(4, 94 - s, 0, b->lfo + 2);
    up_SetLfo(4, 94 + s, 0, b->lfo + 4);
    static constexpr uint16_t kRotor[2] = {1, 2};
    b->SendLfo(b, 2, 2, kRotor);
    up_SetLfo(4, 64 - u / 2, 0, b->lfo + 8);
    up_SetLfo(4, 64 + u / 2, 0, b->lfo + 10);
    static constexpr uint16_t kHorn[2] = {4, 5};
    b->SendLfo(b, 2, 2, kHorn);
}

void Level(UP_CBlock_s* b) {
    const int16_t w = up_GetLvlCoe(static_cast<int16_t>(H(b, 0)), 2);
    Send1(b, w, tacm_dlrot_dywt[0]);
    Send1(b, w, tacm_dlrot_dywt[7]);
}

// Called at the end of each speed run. While a speed is still moving the timer is attached with
// the block as its argument, which is how the routine gets its state back; once settled the timer
// is detached.
void ArmOrStop(UP_CBlock_s* b, bool settled, void (*routine)(void*)) {
    if (settled) {
        up_TimerDetach(&b->work->timer);
    } else {
        up_TimerAttach(&b->work->timer, routine, b, 10, 127);
    }
}

/** The initial speeds: the targets the switch selects, as indices or (local type 3) in Hz. */
void StartSpeeds(UP_CBlock_s* b, bool hz) {
    const bool fast = Fast(b);
    const int r = U(b, fast ? 2 : 0);
    const int h = U(b, fast ? 3 : 1);
    SetSpeed(b, 0, hz ? tLfoFreq[r] : static_cast<float>(r));
    SetSpeed(b, 1, hz ? tLfoFreq[h] : static_cast<float>(h));
    if (b->config == 1) {
        const int16_t w[2] = {0x2800, 0x2800};
        Send(b, w, tacm_dlrot_ig);
    }
}

// Parameter 0 serves every local type. The others act for type 4, where parameters that feed the
// same design share a case, so setup needs just one index from each group.
void Hidden(UP_CBlock_s* b, int index) {
    if (index == 0) {
        Level(b);
        return;
    }
    if (b->localType != 4) {
        return;
    }
    switch (index) {
        case 1:
        case 2:
        case 3:
        case 4:
            Depths(b);
            break;
        case 5:
            Spread(b);
            break;
        case 6:
        case 7:
            Filter(b, tacm_dlrot_f0, 0, H(b, 6), 64, H(b, 7));
            break;
        case 8:
        case 9:
            Filter(b, tacm_dlrot_f3, 5, H(b, 8), 64, H(b, 9));
            break;
        case 10:
        case 11:
        case 12:
        case 13:
            Filter(b, tacm_dlrot_f1, H(b, 10), H(b, 11), H(b, 12), H(b, 13));
            break;
        case 14:
        case 15:
        case 16:
        case 17:
            Filter(b, tacm_dlrot_f4, H(b, 14), H(b, 15), H(b, 16), H(b, 17));
            break;
        default:
            break;  // 18 and 19 are read by the next speed run
    }
}

/** The user branches every routine shares; the speed parameters are each routine's own. */
void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 8:
            Balance(b);
            break;
        case 10:
        case 11:
            Shelf(b, true);
            break;
        case 12:
        case 13:
            Shelf(b, false);
            break;
        case 14:
            Spread(b);
            break;
        default:
            break;  // 4, 5 take effect at the next speed run; 9 has no effect
    }
}

}  // namespace

// The mask keeps the read within the two stored speeds, so element 2 gives the rotor again.
float u5m_DlrotSpeed(const UP_CBlock_s* block, int element) {
    return Speed(block, element & 1);
}

// Runs both on the timer and directly after a speed parameter changes; a direct call already takes
// one step. Parameters are read anew in each run, so a switch flipped midway turns the speed round
// from where it stands.
void DualRotorTimer(void* block) {
    auto* b = static_cast<UP_CBlock_s*>(block);
    bool settled = true;
    for (int e = 0; e < 2; ++e) {
        const int slow = U(b, e);
        const int fast = U(b, 2 + e);
        const int time = U(b, 4 + e);
        const float target = static_cast<float>(Fast(b) ? fast : slow);
        float current = Speed(b, e);
        if (current != target) {
            if (time == 0) {
                current = target;
            } else {
                float divisor = static_cast<float>(time);
                // Slowing down has its own hidden time scale in local type 4, in percent. With
                // slow 20, fast 100 and time 40 a run moves by 2 and takes 40 runs; at 200 percent
                // the divisor is 80, so the way down moves by 1 and takes 80 runs.
                if (target < current && b->localType == 4) {
                    divisor = divisor * static_cast<float>(H(b, 18 + e)) / 100.0f;
                }
                current = StepToward(current, target, static_cast<float>(fast - slow) / divisor);
            }
            SetSpeed(b, e, current);
        }
        // The fraction is kept in the stored speed and cut off just for the LFO, so steps below 1
        // still add up over several runs.
        SendRates(b, e, static_cast<int>(current));
        settled = settled && current == target;
    }
    ArmOrStop(b, settled, DualRotorTimer);
}

namespace {

/** The speed index whose rate is nearest `current` on its way to the target index `t`. */
int IndexToward(float current, float target, int t) {
    // Assumes that tLfoFreq rises with the index. On the way up it takes the first rate not below
    // `current`, on the way down the last rate not above it, and never goes past `t`. The result
    // can therefore equal `t` shortly before the speed itself reaches the target.
    if (target >= current) {
        int i = 0;
        while (i < 127 && tLfoFreq[i] < current) {
            ++i;
        }
        return std::min(i, t);
    }
    int i = 127;
    while (i > 0 && tLfoFreq[i] > current) {
        --i;
    }
    return std::max(i, t);
}

}  // namespace

// Speeds are kept in Hz here, and the table is searched for the index to send. Equal slow and fast
// settings give a step of 0, which StepToward treats as an immediate arrival.
void DualRotorTimer2(void* block) {
    auto* b = static_cast<UP_CBlock_s*>(block);
    const bool fast = Fast(b);
    // Rotor: linear steps of the slow-to-fast distance over the time.
    const int tr = U(b, fast ? 2 : 0);
    const float rotorTarget = tLfoFreq[tr];
    float rotor = Speed(b, 0);
    if (rotor != rotorTarget) {
        const int time = U(b, 4);
        rotor = time == 0 ? rotorTarget
                          : StepToward(rotor, rotorTarget,
                                       (tLfoFreq[U(b, 2)] - tLfoFreq[U(b, 0)]) / static_cast<float>(time));
        SetSpeed(b, 0, rotor);
    }
    const int ir = IndexToward(rotor, rotorTarget, tr);
    SendRates(b, 0, ir);
    // Horn: an exponential approach with a small constant push, so that it arrives.
    const int th = U(b, fast ? 3 : 1);
    const float hornTarget = tLfoFreq[th];
    float horn = Speed(b, 1);
    if (horn != hornTarget) {
        const int time = U(b, 5);
        if (time == 0) {
            horn = hornTarget;
        } else if (hornTarget > horn) {
            // Each run covers 2.4 / time of the remaining distance: with time 24, one tenth. For
            // times of 1 and 2 that share is above one, so the limit is needed to stop the horn
            // from passing its target.
            const float q = (hornTarget - horn) / (static_cast<float>(time) / 2.4f);
            horn = std::min(static_cast<float>(static_cast<double>(horn + q) + 0.0001), hornTarget);
        } else {
            // The negative divisor makes q negative, so adding it lowers the speed.
            const float q = (horn - hornTarget) / (static_cast<float>(time) / -2.4f);
            horn = std::max(static_cast<float>(static_cast<double>(horn + q) - 0.0001), hornTarget);
        }
        SetSpeed(b, 1, horn);
    }
    const int ih = IndexToward(horn, hornTarget, th);
    SendRates(b, 1, ih);
    // The end is judged by the indices sent, not by Hz: once both LFO rates are final, further
    // runs would send the same words.
    ArmOrStop(b, ir == tr && ih == th, DualRotorTimer2);
}

namespace {

/**
 * A user (mode 1) or hidden (mode 2) change of a routine: a speed parameter runs the speed logic (then the
 * depths again where they follow the switch), a depth its conversion, the rest the shared branches.
 */
void Change(UP_CBlock_s* b, int mode, int index, void (*speed)(void*), void (*depths)(UP_CBlock_s*),
            bool depthsFollowSpeed) {
    if (mode == UP_ENTRY_HIDDEN) {
        Hidden(b, index);
    } else if (mode != UP_ENTRY_USER) {
        return;
    } else if (index <= 3 || index == 15) {
        speed(b);
        if (depthsFollowSpeed) {
            depths(b);
        }
    } else if (index == 6 || index == 7) {
        depths(b);
    } else {
        User(b, index);
    }
}

}  // namespace

// Setup of local type 3 stores this in b->postInit instead of calling it among its other sends.
void setHornTurning(UP_CBlock_s* b) {
    b->SendMcode16bitData(b, 86, 0, 0x1000);
    b->SendMcode16bitData(b, 93, 0, 0x0700);
}

// Setup for local types 0, 2 and 4. The speeds are stored first, because the replayed user change
// 0 runs DualRotorTimer, which reads them. The replay names one index per group: 10 also covers
// 11, and 0 covers the other speeds and the switch.
void u5m_dlrotsp1(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        StartSpeeds(b, false);
        Filter(b, tacm_dlrot_f0, 0, 22, 64, 7);
        Filter(b, tacm_dlrot_f3, 5, 32, 64, 13);
        if (b->localType == 2) {
            Filter(b, tacm_dlrot_f1, 11, 34, 58, 7);
            Filter(b, tacm_dlrot_f4, 11, 44, 58, 13);
        } else {
            Filter(b, tacm_dlrot_f1, 0, 34, b->config == 1 ? 57 : 60, 7);
            Filter(b, tacm_dlrot_f4, 4, 44, 64, 13);
        }
        for (const int i : {0, 6, 7, 8, 10, 12, 14}) {
            u5m_dlrotsp1(b, UP_ENTRY_USER, i);
        }
        Hidden(b, 0);
        // For local type 4 the hidden parameters now replace the fixed designs of all four band
        // filters sent above, so this must follow them.
        if (b->localType == 4) {
            for (const int i : {1, 5, 6, 8, 10, 14}) {
                Hidden(b, i);
            }
        }
        b->hold = 0;
    } else {
        Change(b, mode, index, DualRotorTimer, Depths, true);
    }
}

void u5m_dlrotsp2(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        StartSpeeds(b, false);
        Filter(b, tacm_dlrot_f0, 0, 28, 64, 7);
        Filter(b, tacm_dlrot_f3, 5, 38, 64, 13);
        Filter(b, tacm_dlrot_f1, 3, 38, 52, 7);
        Filter(b, tacm_dlrot_f4, 4, 44, 64, 13);
        // Called directly rather than by replaying user change 0; the depths follow through 6 and
        // 7.
        DualRotorTimer(b);
        for (const int i : {6, 7, 8, 10, 12, 14}) {
            u5m_dlrotsp2(b, UP_ENTRY_USER, i);
        }
        Hidden(b, 0);
        b->hold = 0;
    } else {
        Change(b, mode, index, DualRotorTimer, Depths2, false);
    }
}

// Follows the same order as u5m_dlrotsp1, but stores the speeds in Hz, and two of its filters are
// sent as ready words instead of being designed.
void u5m_dlrotsp3(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        StartSpeeds(b, true);
        // A fixed low-pass of inverted polarity and a fixed high-pass, whatever the rate.
        static constexpr int16_t kRotor[5] = {-30, -60, -30, 30707, -14443};
        static constexpr int16_t kHorn[5] = {14801, -29602, 14801, 29451, -13368};
        Send(b, kRotor, tacm_dlrot_f0);
        Send(b, kHorn, tacm_dlrot_f3);
        Filter(b, tacm_dlrot_f1, 11, 34, 58, 7);
        Filter(b, tacm_dlrot_f4, 11, 44, 58, 13);
        for (const int i : {0, 6, 7, 8, 10, 12, 14}) {
            u5m_dlrotsp3(b, UP_ENTRY_USER, i);
        }
        Hidden(b, 0);
        b->postInit = setHornTurning;
        b->hold = 0;
    } else {
        Change(b, mode, index, DualRotorTimer2, Depths, true);
    }
}

// Sizes are passed in bytes, not entries. One size serves both coefficient tables because tc_csp2
// refers to tc_csp1.
void u5m_DlrotGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    const UP_CoefInit* coef = block->localType == 1 ? tc_csp2 : tc_csp1;
    up_MakeConstPrm(out, sizeof(tc_csp1), coef, sizeof(tc_asp1), tc_asp1, sizeof(tc_lsp1), tc_lsp1, 0,
                    nullptr);
}

void u5m_DlrotPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID;
    } else if (which == 1) {
        out->count = 20;
        out->ids = tUsrHidPrmID[HiddenRow(block)];
    } else {
        out->count = 16;
        out->ids = nullptr;
    }
}

// Answers from the same tables that U and H clamp with, so the reported range is the one in force.
// An unknown request or an index outside the table gives 0.
uint16_t u5m_DlrotVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return tUsrPrmLimit[Row(block)][index][what == UP_PRM_USER_MAX ? 1 : 0];
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 19) {
        return tUsrHidPrmLimit[HiddenRow(block)][index][what == UP_PRM_HIDDEN_MAX ? 1 : 0];
    }
    return 0;
}

uint16_t u5m_DlrotTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType <= 4 ? tTypeID[block->localType] : uint16_t{0};
}

// Mode and index are cut to their low bytes before use, and a local type above 4 does nothing.
void u5m_Dlrot(UP_CBlock_s* block, int mode, int index) {
    const int m = mode & 0xFF;
    const int i = index & 0xFF;
    switch (block->localType) {
        case 0:
        case 2:
        case 4:
            u5m_dlrotsp1(block, m, i);
            break;
        case 1:
            u5m_dlrotsp2(block, m, i);
            break;
        case 3:
            u5m_dlrotsp3(block, m, i);
            break;
        default:
            break;
    }
}

const UP_EffectList u5m_DlrotList = {5,
                                     u5m_DlrotGetConstPrm,
                                     u5m_DlrotVarPrmInfo,
                                     u5m_Dlrot,
                                     u5m_Dlrot_tm,
                                     u5m_DlrotPrmInfo,
                                     u5m_DlrotTypInfo,
                                     u5m_Dlrot_input_step};
