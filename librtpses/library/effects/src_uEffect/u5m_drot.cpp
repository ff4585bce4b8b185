/*
 * Sends the words of a drive stage followed by a rotary effect, for three voicings in a one-way
 * and a two-way speaker form. FormOf turns the local type into voicing and form, and nearly every
 * helper branches on that. The six public routines differ just in the fixed filters and clipper
 * edge they pass to Routine, which does the setup, replays the parameters through User and handles
 * later changes. Several parameter indices and filter slots change their role with the form, so a
 * change for one form has to be checked against the other.
 */
#include "u5m_drot.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <algorithm>

const uint8_t u5m_Drot_tm[1152] = {};
const uint16_t u5m_Drot_input_step[8] = {2, 3, 0, 0, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_cdst_rot[21] = {
    {2, 8192},   {4, 8192},   {3, 8192},   {5, 8192},   {54, 0},     {70, 0},    {53, 16384},
    {69, 16384}, {82, 32767}, {83, 0},     {81, 32767}, {89, 0},     {94, 0},    {86, 16384},
    {87, 16384}, {88, 16384}, {91, 16384}, {92, 16384}, {93, 16384}, {90, 8192}, {95, 8192},
};
// Differs from the one-way table in slots 87 and 92, which are 0 here. Balance writes neither
// these nor the dry slots 89 and 94, so in the two-way form all four stay at 0.
constexpr UP_CoefInit tc_cdst_2wrot[21] = {
    {2, 8192},   {4, 8192},   {3, 8192},   {5, 8192},   {54, 0},     {70, 0},    {53, 16384},
    {69, 16384}, {82, 32767}, {83, 0},     {81, 32767}, {89, 0},     {94, 0},    {86, 16384},
    {87, 0},     {88, 16384}, {91, 16384}, {92, 0},     {93, 16384}, {90, 8192}, {95, 8192},
};
constexpr UP_AdrsInit tc_adst_rot[10] = {{84, 1}, {81, 0}, {3, 2},  {6, 2},  {51, 2},
                                         {54, 2}, {21, 2}, {24, 2}, {69, 2}, {72, 2}};
constexpr UP_AdrsInit tc_adst_2wrot[10] = {{84, 1}, {81, 2049}, {3, 2},     {6, 2},     {51, 2},
                                           {54, 2}, {21, 2050}, {24, 2050}, {69, 2050}, {72, 2050}};
constexpr UP_LfoInit tc_ldst_rot[4] = {{0, 0, 0x0400}, {1, 0, 0x0400}, {2, 0, 0x0800}, {3, 0, 0x0800}};
constexpr UP_LfoInit tc_ldst_2wrot[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0x0800}, {3, 0, 0x0800}};

// Lists of three slots belong to first-order sections, lists of five to second-order ones; Design
// tells them apart by length. The first word goes to the highest slot.
constexpr uint16_t tacm_drot_f0[3] = {8, 6, 7};
constexpr uint16_t tacm_drot_f1[3] = {11, 9, 10};
constexpr uint16_t tacm_drot_f2[5] = {16, 12, 13, 14, 15};
constexpr uint16_t tacm_drot_f3[5] = {36, 32, 33, 34, 35};
constexpr uint16_t tacm_drot_f4[5] = {41, 37, 38, 39, 40};
constexpr uint16_t tacm_drot_f5[5] = {46, 42, 43, 44, 45};
constexpr uint16_t tacm_drot_f6[5] = {59, 55, 56, 57, 58};
constexpr uint16_t tacm_drot_f7[5] = {64, 60, 61, 62, 63};
constexpr uint16_t tacm_drot_f8[5] = {75, 71, 72, 73, 74};
constexpr uint16_t tacm_drot_f9[5] = {80, 76, 77, 78, 79};
constexpr uint16_t tacm_drot_sc[10] = {21, 22, 23, 24, 25, 30, 29, 28, 27, 26};
constexpr uint16_t tacm_drot_clp[3] = {19, 20, 31};
constexpr uint16_t tacm_drot_lad[4] = {1, 18, 48, 66};
constexpr uint16_t tacm_drot_lpd[4] = {0, 17, 47, 65};
// Per side, the dry slot comes first and the three wet slots follow, matching the order of words
// in DryWet.
constexpr uint16_t tacm_drot_rdywt[8] = {89, 86, 87, 88, 94, 91, 92, 93};

// One row per parameter layout, chosen by Row: local types 0 and 1 share the first, 3 and 4 the
// third. Id 163 marks positions whose limits are 0 to 0.
constexpr uint16_t tUsrPrmID[4][16] = {
    {39, 40, 163, 163, 163, 21, 22, 28, 29, 8, 163, 163, 163, 51, 7, 43},
    {39, 40, 78, 163, 163, 21, 22, 28, 29, 8, 163, 163, 163, 51, 7, 43},
    {50, 52, 53, 54, 163, 21, 22, 28, 29, 164, 55, 56, 163, 51, 7, 43},
    {50, 52, 53, 54, 163, 21, 22, 28, 29, 164, 55, 56, 78, 51, 7, 43},
};
constexpr uint16_t tUsrPrmLimit[4][16][2] = {
    {{0, 127},
     {0, 127},
     {0, 0},
     {0, 0},
     {0, 0},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {1, 127},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 127},
     {34, 60},
     {0, 127}},
    {{0, 127},
     {0, 127},
     {0, 3},
     {0, 0},
     {0, 0},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {1, 127},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 127},
     {34, 60},
     {0, 127}},
    {{0, 127},
     {0, 127},
     {0, 127},
     {1, 127},
     {0, 0},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {1, 127},
     {14, 54},
     {0, 60},
     {0, 0},
     {0, 127},
     {34, 60},
     {0, 127}},
    {{0, 127},
     {0, 127},
     {0, 127},
     {1, 127},
     {0, 0},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {1, 127},
     {14, 54},
     {0, 60},
     {0, 3},
     {0, 127},
     {34, 60},
     {0, 127}},
};
constexpr uint16_t tUsrHidPrmID[1] = {251};
constexpr uint16_t tTypeID[6] = {0x4501, 0x4502, 0x4503, 0x5601, 0x5602, 0x5603};
constexpr uint8_t tUsrPrmLimitTblSel[6] = {0, 0, 1, 2, 2, 3};

enum class Voicing { Distortion, Overdrive, Amp };

/** What a local type is: its voicing and speaker form. */
struct Form {
    Voicing voicing;
    bool twoWay;
};

// Local types above 5 are read as 5, the same rule as in Row, so form and limits agree.
Form FormOf(const UP_CBlock_s* b) {
    static constexpr Form kForms[6] = {{Voicing::Distortion, false}, {Voicing::Overdrive, false},
                                       {Voicing::Amp, false},        {Voicing::Distortion, true},
                                       {Voicing::Overdrive, true},   {Voicing::Amp, true}};
    return kForms[std::min<int>(b->localType, 5)];
}

int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, 5)];
}

// Parameters held to the local type's limits: the block clamps them already; a record that does not still
// never reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[Row(b)][i][0], tUsrPrmLimit[Row(b)][i][1]);
}

// The hidden output level, held to the range that u5m_DrotVarPrmInfo reports; the two must be
// changed together.
uint16_t Wet(const UP_CBlock_s* b) {
    return static_cast<uint16_t>(std::clamp<int>(b->hprm[0], 52, 76));
}

void Send1(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

// The number of slots decides the order of the section: three slots make it first-order, five
// second-order. Just the first N of the five words are sent.
template <size_t N>
void Design(UP_CBlock_s* b, const uint16_t (&slots)[N], int shift, int kind, int freq, int gain, int q) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, N == 3 ? 1 : 2, shift, shift, kind, freq & 0xFF, gain, q, w);
    b->SendCoef(b, static_cast<int>(N), w, slots);
}

// The amp type sits at parameter 12 in the two-way form, because 2 is the horn depth there. Its
// limits of 0 to 3 in the amp rows keep the table lookup in Amp within four types.
int AmpType(const UP_CBlock_s* b) {
    return U(b, FormOf(b).twoWay ? 12 : 2);
}

void Speed(UP_CBlock_s* b) {
    const int v = U(b, 0);
    for (int k = 0; k < 4; ++k) {
        // LFOs 1 and 3 one octave above 0 and 2.
        up_SetLfo(1, v, k % 2, b->lfo + 2 * k);
    }
    static constexpr uint16_t kLfos[4] = {0, 1, 2, 3};
    b->SendLfo(b, 1, 4, kLfos);
}

// In the one-way form parameter 1 drives all four taps, with two delay depths: at 127 they are 127
// >> 5 = 3 and 127 / 15 = 8. In the two-way form parameter 1 sets the rotor pair and 2 the horn
// pair, at 31 and 15 for the same setting.
void Depth(UP_CBlock_s* b, int index) {
    const int u = U(b, index);
    const auto a = static_cast<int16_t>(up_SetLfoad(u));
    if (!FormOf(b).twoWay) {
        for (const uint16_t slot : tacm_drot_lad) {
            Send1(b, a, slot);
        }
        const auto small = static_cast<int16_t>(up_SetLfopd(u >> 5));
        const auto large = static_cast<int16_t>(up_SetLfopd(u / 15));
        Send1(b, small, 0);
        Send1(b, small, 17);
        Send1(b, large, 47);
        Send1(b, large, 65);
        return;
    }
    // Taps 0 and 2 are the rotor, 1 and 3 the horn.
    const bool rotor = index == 1;
    const auto d = static_cast<int16_t>(up_SetLfopd(rotor ? u >> 2 : u >> 3));
    Send1(b, a, rotor ? 1 : 18);
    Send1(b, a, rotor ? 48 : 66);
    Send1(b, d, rotor ? 0 : 17);
    Send1(b, d, rotor ? 47 : 65);
}

// When the block's mode is 1 the mix is forced to 127 whatever parameter 9 says, and status
// reports it. Otherwise v is 1 to 127, so 128 - v stays in the same range. The hidden level scales
// the wet words; the dry ones keep a fixed 64.
void DryWet(UP_CBlock_s* b) {
    const bool full = b->mode == 1;
    b->status = full ? 1 : 0;
    const int v = full ? 127 : U(b, 9);
    const int16_t a = up_GetWetCoe(0, 128 - v, 64, 2);
    const int16_t w = up_GetWetCoe(0, v, Wet(b), 2);
    const int16_t words[8] = {a, w, w, w, a, w, w, w};
    b->SendCoef(b, 8, words, tacm_drot_rdywt);
}

/** The two-way balance: its words take no wet level (the hidden level is not applied in this form). */
void Balance(UP_CBlock_s* b) {
    const int v = U(b, 3);
    const int16_t rotor = up_GetWetCoe(0, 128 - v, 64, 1);
    const int16_t horn = up_GetWetCoe(0, v, 64, 1);
    Send1(b, rotor, 86);
    Send1(b, rotor, 93);
    Send1(b, horn, 91);
    Send1(b, horn, 88);
}

// In the two-way form parameter 9 sends no words; just the status is refreshed.
void Status(UP_CBlock_s* b) {
    b->status = b->mode == 1 ? 1 : 0;
}

// The one-way form has a low shelf in f6 and f8 and a high shelf in f7 and f9. In the two-way form
// f6 and f8 hold the crossover, so one low shelf goes to f7 and one high shelf to f9. Writing the
// one-way low shelf there would overwrite the crossover.
void Shelves(UP_CBlock_s* b, bool low) {
    if (FormOf(b).twoWay) {
        if (low) {
            Design(b, tacm_drot_f7, 4, 2, U(b, 5), U(b, 6) & 0xFF, 0);
        } else {
            Design(b, tacm_drot_f9, 4, 7, U(b, 7), U(b, 8) & 0xFF, 0);
        }
        return;
    }
    if (low) {
        Design(b, tacm_drot_f6, 1, 2, U(b, 5), U(b, 6) & 0xFF, 0);
        Design(b, tacm_drot_f8, 1, 2, U(b, 5), U(b, 6) & 0xFF, 0);
    } else {
        Design(b, tacm_drot_f7, 4, 7, U(b, 7), U(b, 8) & 0xFF, 0);
        Design(b, tacm_drot_f9, 4, 7, U(b, 7), U(b, 8) & 0xFF, 0);
    }
}

// The two sections are set slightly off the common setting, by amounts that depend on the voicing.
// For c = 34 the distortion gets 32 and 37, the overdrive and amp 35 and 33.
void Crossover(UP_CBlock_s* b) {
    const int c = U(b, 10);
    const bool dst = FormOf(b).voicing == Voicing::Distortion;
    Design(b, tacm_drot_f6, 1, 4, (c + (dst ? -2 : 1)) & 0xFF, 64, 10);
    Design(b, tacm_drot_f8, 1, 5, (c + (dst ? 3 : -1)) & 0xFF, 64, dst ? 15 : 13);
}

// Both LFOs move by the same amount: s = 0 gives 4 and 64, s = 60 gives 64 and 124. Their distance
// from each other stays at 60, while that to LFOs 0 and 3, which are not touched, changes.
void Spread(UP_CBlock_s* b) {
    const int s = U(b, 11);
    up_SetLfo(4, (s + 4) & 255, 0, b->lfo + 2);
    up_SetLfo(4, (s + 64) & 255, 0, b->lfo + 4);
    static constexpr uint16_t kLfos[2] = {1, 2};
    b->SendLfo(b, 3, 2, kLfos);
}

// Parameters 13 and 15, the block's mode and its level enter one calculation, so a change of
// either parameter sends all three clipper words. With config 1 the level counts as 3 lower.
void Drive(UP_CBlock_s* b) {
    int16_t w[3] = {};
    const int level = b->config == 1 ? b->level - 3 : b->level;
    up_SetDstDrive(U(b, 13) & 0xFF, U(b, 15) & 0xFF, b->mode, static_cast<uint16_t>(level), w);
    b->SendCoef(b, 3, w, tacm_drot_clp);
}

// For the amp voicing gain and Q depend on the amp type: type 1 gets 56 and 15, type 2 gets 64 and
// 15, types 0 and 3 get 64 and 7. This is why Amp ends by calling it.
void Tone(UP_CBlock_s* b) {
    const Form f = FormOf(b);
    int g = 64, q = f.twoWay ? 8 : 7;
    if (f.voicing == Voicing::Amp) {
        const int t = AmpType(b);
        g = t == 1 ? 56 : 64;
        q = t == 1 || t == 2 ? 15 : 7;
    }
    Design(b, tacm_drot_f3, 1, 4, U(b, 14), g, q);
}

/** The amp voicing's four filters: a row of the amp table, or the form's own fixed set for one type. */
void Amp(UP_CBlock_s* b) {
    const bool twoWay = FormOf(b).twoWay;
    const int t = AmpType(b);
    // Two types bypass the table: 1 in the one-way form and 3 in the two-way form. In the other
    // form the same type number uses its table row.
    if (!twoWay && t == 1) {
        Design(b, tacm_drot_f0, 1, 1, 25, 64, 0);
        Design(b, tacm_drot_f1, 1, 0, 46, 64, 0);
        Design(b, tacm_drot_f4, 1, 2, 25, 76, 0);
        Design(b, tacm_drot_f5, 4, 10, 34, 67, 10);
    } else if (twoWay && t == 3) {
        Design(b, tacm_drot_f0, 1, 11, 0, 64, 0);
        Design(b, tacm_drot_f1, 1, 0, 43, 64, 0);
        Design(b, tacm_drot_f4, 1, 6, 25, 73, 0);
        Design(b, tacm_drot_f5, 4, 10, 40, 72, 10);
    } else {
        const UP_AsimFilter* r = up_tb_asim[t];
        Design(b, tacm_drot_f0, 1, r[0].kind, r[0].frequency, r[0].gain, 0);
        Design(b, tacm_drot_f1, 1, r[1].kind, r[1].frequency, r[1].gain, 0);
        Design(b, tacm_drot_f4, 1, r[2].kind, r[2].frequency, r[2].gain, 0);
        Design(b, tacm_drot_f5, 4, r[3].kind, r[3].frequency, r[3].gain, r[3].q);
    }
    Tone(b);
}

/** Filter kind, frequency, gain and Q of one section. */
struct Section {
    int kind, freq, gain, q;
};
/** The fixed voicing filters f0, f1, f4, f5 and the clipper edge of the distortion and overdrive forms. */
struct FixedVoicing {
    Section f0, f1, f4, f5;
    int edge;
};

// f5 is designed with shift 4, the others with 1. Amp uses the same shifts, so each section keeps
// its scaling whichever voicing fills it.
void Fixed(UP_CBlock_s* b, const FixedVoicing& v) {
    Design(b, tacm_drot_f0, 1, v.f0.kind, v.f0.freq, v.f0.gain, v.f0.q);
    Design(b, tacm_drot_f1, 1, v.f1.kind, v.f1.freq, v.f1.gain, v.f1.q);
    Design(b, tacm_drot_f4, 1, v.f4.kind, v.f4.freq, v.f4.gain, v.f4.q);
    Design(b, tacm_drot_f5, 4, v.f5.kind, v.f5.freq, v.f5.gain, v.f5.q);
}

// up_SetDstSc is given room for 13 words, of which the last ten, from w[3] on, go to the slots.
void Edge(UP_CBlock_s* b, int edge) {
    int16_t w[13] = {};
    up_SetDstSc(edge, w);
    b->SendCoef(b, 10, w + 3, tacm_drot_sc);
}

// The first switch holds the parameters with the same index in both forms. The rest depend on the
// form: 2 is the horn depth or the amp type, and 9 the dry/wet mix or a mere status update. An
// index without a role in the current form does nothing.
void User(UP_CBlock_s* b, int index) {
    const Form f = FormOf(b);
    switch (index) {
        case 0:
            Speed(b);
            return;
        case 1:
            Depth(b, 1);
            return;
        case 5:
        case 6:
            Shelves(b, true);
            return;
        case 7:
        case 8:
            Shelves(b, false);
            return;
        case 13:
        case 15:
            Drive(b);
            return;
        case 14:
            Tone(b);
            return;
        default:
            break;
    }
    if (f.twoWay) {
        if (index == 2) {
            Depth(b, 2);
        } else if (index == 3) {
            Balance(b);
        } else if (index == 9) {
            Status(b);
        } else if (index == 10) {
            Crossover(b);
        } else if (index == 11) {
            Spread(b);
        } else if (index == 12 && f.voicing == Voicing::Amp) {
            Amp(b);
        }
    } else if (index == 9) {
        DryWet(b);
    } else if (index == 2 && f.voicing == Voicing::Amp) {
        Amp(b);
    }
}

// A null `voicing` selects the amp filters, and the edge is passed separately because the amp
// routines have no fixed record to take it from.
void Routine(UP_CBlock_s* b, int mode, int index, const FixedVoicing* voicing, int edge) {
    const Form f = FormOf(b);
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        if (voicing != nullptr) {
            Fixed(b, *voicing);
        } else {
            Amp(b);
        }
        // f2 has no parameter behind it; this is the one place that sends it.
        Design(b, tacm_drot_f2, 1, 11, 0, 64, 0);
        Edge(b, edge);
        const bool amp = f.voicing == Voicing::Amp;
        if (!f.twoWay) {
            // One index per shared design is enough: 5 also covers 6, 7 covers 8 and 13 covers 15.
            for (const int i : {0, 1, 2, 5, 7, 9, 13, 14}) {
                if (i != 2 || amp) {
                    User(b, i);
                }
            }
        } else {
            for (const int i : {0, 1, 2, 3, 5, 7, 9, 10, 11, 12, 13, 14}) {
                if (i != 12 || amp) {
                    User(b, i);
                }
            }
        }
        b->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        // The hidden level has no words of its own, so a change resends the mix that contains it,
        // or the balance in the two-way form.
        User(b, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        if (f.twoWay) {
            Balance(b);
        } else {
            DryWet(b);
        }
    }
}

// Each record lists f0, f1, f4 and f5 as kind, frequency, gain and Q, followed by the clipper
// edge.
constexpr FixedVoicing kDstRot = {{1, 0, 64, 0}, {0, 47, 64, 0}, {10, 34, 68, 10}, {10, 40, 68, 15}, 48};
constexpr FixedVoicing kOvdRot = {{1, 0, 64, 0}, {0, 56, 64, 0}, {10, 41, 72, 10}, {2, 24, 68, 0}, 104};
constexpr FixedVoicing kDst2w = {{1, 0, 64, 0}, {0, 43, 64, 0}, {10, 32, 68, 10}, {2, 27, 69, 0}, 48};
constexpr FixedVoicing kOvd2w = {{11, 0, 64, 0}, {0, 57, 64, 0}, {10, 34, 70, 11}, {2, 26, 71, 0}, 104};

}  // namespace

void u5m_dst_rot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, &kDstRot, kDstRot.edge);
}
void u5m_ovd_rot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, &kOvdRot, kOvdRot.edge);
}
void u5m_asim_rot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, nullptr, 112);
}
void u5m_dst_2wrot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, &kDst2w, kDst2w.edge);
}
void u5m_ovd_2wrot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, &kOvd2w, kOvd2w.edge);
}
void u5m_asim_2wrot(UP_CBlock_s* b, int mode, int index) {
    Routine(b, mode, index, nullptr, 112);
}

// Local types from 3 up are the two-way forms and take their own three tables. Sizes are in bytes.
void u5m_DrotGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    if (block->localType >= 3) {
        up_MakeConstPrm(out, sizeof(tc_cdst_2wrot), tc_cdst_2wrot, sizeof(tc_adst_2wrot), tc_adst_2wrot,
                        sizeof(tc_ldst_2wrot), tc_ldst_2wrot, 0, nullptr);
    } else {
        up_MakeConstPrm(out, sizeof(tc_cdst_rot), tc_cdst_rot, sizeof(tc_adst_rot), tc_adst_rot,
                        sizeof(tc_ldst_rot), tc_ldst_rot, 0, nullptr);
    }
}

void u5m_DrotPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 16;
        out->ids = nullptr;
    }
}

// User limits come from the table U clamps with; hidden parameter 0 answers 52 to 76. Anything
// else gives 0.
uint16_t u5m_DrotVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return tUsrPrmLimit[Row(block)][index][what == UP_PRM_USER_MAX ? 1 : 0];
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index == 0) {
        return what == UP_PRM_HIDDEN_MAX ? 76 : 52;
    }
    return 0;
}

uint16_t u5m_DrotTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType <= 5 ? tTypeID[block->localType] : uint16_t{0};
}

// The order of the table must match kForms in FormOf, since each routine relies on FormOf for its
// voicing and form. Types above 5 are ignored here.
void u5m_Drot(UP_CBlock_s* block, int mode, int index) {
    using Routine = void (*)(UP_CBlock_s*, int, int);
    static constexpr Routine kRoutines[6] = {u5m_dst_rot,   u5m_ovd_rot,   u5m_asim_rot,
                                             u5m_dst_2wrot, u5m_ovd_2wrot, u5m_asim_2wrot};
    if (block->localType <= 5) {
        kRoutines[block->localType](block, mode & 0xFF, index & 0xFF);
    }
}

const UP_EffectList u5m_DrotList = {
    6,           u5m_DrotGetConstPrm, u5m_DrotVarPrmInfo, u5m_Drot,
    u5m_Drot_tm, u5m_DrotPrmInfo,     u5m_DrotTypInfo,    u5m_Drot_input_step};
