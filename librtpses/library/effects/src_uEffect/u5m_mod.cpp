/*
 * Turns the user and hidden parameters of a local type into coefficient, address and LFO words and
 * hands them to the block's send callbacks. u5m_Mod finds the type in kTypes and calls its routine
 * through kRoutines; the routine passes a shared entry step for setup, hidden parameters and
 * common equaliser branches, then sends the words for one parameter index. Setup reruns those same
 * user branches with the block held, so start and edit share one path. Tap addresses are built
 * from write addresses read out of b->adrs, and LFO words are edited in place in b->lfo, so write
 * points have to be placed before taps. The tempo-synchronised delays mute first and let a timer
 * callback send the new lengths.
 */
#include "u5m_mod.h"

#include <up_cnv.h>
#include <up_timer.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

/*
 * The modulation and delay family's parameter side: forty local types over one kernel. This file holds
 * the family's tables (types, parameter layouts, constant words, slot lists) and the family routines;
 * the per-type routines fill the routine table as their types are built.
 */

namespace {

// Maxima computed from the block: the whole delay memory, half of it, and the tempo option.
constexpr uint16_t kM = 65535;
// These are markers, not limits. The largest literal maximum in kLayouts is 127, so the switch in
// u5m_ModVarPrmInfo can tell a marker from a plain maximum by value alone.
constexpr uint16_t kH = 65534;
// Stands for a maximum of 2 when the block's config is 1 and 0 otherwise, which leaves the option
// fixed at 0 outside that config.
constexpr uint16_t kC = 65533;

// One user parameter of a layout. Its position in the row is the index the routines read from
// uprm, so moving a row entry also moves the branch that handles it.
struct Parameter {
    uint16_t id;
    uint16_t min;
    // May hold one of the three markers above, so it is resolved through u5m_ModVarPrmInfo before
    // it is reported as a limit.
    uint16_t max;
};

// The enumerators index the rows of kLayouts and of kIdRows, so their order has to stay that of
// the lettered rows below.
enum Layout : uint8_t { La, Lb, Lc, Ld, Le, Lf, Lg, Lh, Li, Lj, Lk, Ll, Lm, Ln, Lo, Lp, Lq, Lr, Ls, Lt, Lu };

// A row is indexed by Layout and a column by user parameter index. Entries with id 163 have the
// range 0 to 0. Two layouts can show the same ids with different limits: f and q differ only in
// that the four delay times may use the whole memory in f and half of it in q.
constexpr Parameter kLayouts[21][16] = {
    // a
    {{163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {164, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // b
    {{39, 0, 127},
     {40, 0, 127},
     {13, 1, 127},
     {38, 0, 127},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {46, 0, 1},
     {163, 0, 0}},
    // c
    {{39, 0, 127},
     {40, 0, 127},
     {13, 1, 127},
     {38, 0, 127},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {41, 4, 124},
     {163, 0, 0},
     {163, 0, 0}},
    // d
    {{39, 0, 127},
     {40, 0, 127},
     {38, 0, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // e
    {{81, 1, kM},
     {82, 1, kM},
     {83, 1, kM},
     {84, 1, kM},
     {13, 1, 127},
     {20, 0, 127},
     {12, 1, 10},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // f
    {{81, 1, kM},
     {82, 1, kM},
     {85, 1, kM},
     {86, 1, kM},
     {13, 1, 127},
     {12, 1, 10},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // g
    {{87, 1, kH},
     {14, 1, 127},
     {88, 1, kH},
     {15, 1, 127},
     {12, 1, 10},
     {89, 1, kH},
     {90, 1, kH},
     {30, 0, 127},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // h
    {{91, 1, kH},
     {92, 1, kH},
     {13, 1, 127},
     {31, 0, 2},
     {12, 1, 10},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // i
    {{130, 0, 19},
     {13, 1, 127},
     {12, 1, 10},
     {127, 1, 127},
     {128, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // j
    {{131, 0, 19},
     {132, 0, 19},
     {13, 1, 127},
     {31, 0, 2},
     {12, 1, 10},
     {128, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // k
    {{39, 0, 127},
     {40, 0, 127},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // l
    {{50, 0, 127},
     {52, 0, 127},
     {53, 0, 127},
     {54, 1, 127},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {164, 1, 127},
     {55, 14, 54},
     {56, 0, 60},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // m
    {{39, 0, 127},
     {57, 0, 127},
     {58, 0, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {164, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {41, 4, 124},
     {46, 0, 1},
     {163, 0, 0}},
    // n
    {{39, 0, 127},
     {59, 0, 127},
     {60, 0, 127},
     {61, 0, 5},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {164, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // o
    {{37, 0, 127},
     {42, 0, 1},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0}},
    // p
    {{304, 5, 29},
     {40, 0, 127},
     {13, 1, 127},
     {38, 0, 127},
     {305, 0, kC},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {41, 4, 124},
     {163, 0, 0},
     {163, 0, 0}},
    // q
    {{81, 1, kH},
     {82, 1, kH},
     {85, 1, kH},
     {86, 1, kH},
     {13, 1, 127},
     {12, 1, 10},
     {163, 0, 0},
     {163, 0, 0},
     {163, 0, 0},
     {8, 1, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76}},
    // r
    {{243, 0, 127},
     {244, 0, 127},
     {245, 0, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {41, 4, 124},
     {46, 0, 1},
     {246, 0, 1}},
    // s
    {{39, 0, 127},
     {57, 0, 127},
     {58, 0, 127},
     {13, 1, 127},
     {38, 0, 127},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {8, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {46, 0, 1},
     {163, 0, 0}},
    // t
    {{304, 5, 29},
     {57, 0, 127},
     {58, 0, 127},
     {163, 0, 0},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {164, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {41, 4, 124},
     {46, 0, 1},
     {305, 0, kC}},
    // u
    {{304, 5, 29},
     {59, 0, 127},
     {60, 0, 127},
     {61, 0, 5},
     {163, 0, 0},
     {21, 4, 40},
     {22, 52, 76},
     {28, 28, 58},
     {29, 52, 76},
     {164, 1, 127},
     {24, 14, 54},
     {25, 52, 76},
     {27, 1, 120},
     {163, 0, 0},
     {163, 0, 0},
     {305, 0, kC}},
};

// Ties a local type to its routine, its constant words and its parameter layout. Several types can
// share a routine and then differ by their constants or by their stored presets of the same
// parameters.
struct LocalType {
    uint16_t typeId;
    /** Index into the routine table; -1 for the no-effect and through types. */
    int8_t routine;
    // Index into kSets; u5m_ModGetConstPrm falls back to the empty set 0 for a value above 15.
    uint8_t constants;
    Layout layout;
};

// The order has to match kRoutines, which is indexed by these values, and kRoutineCount has to
// stay last because it sizes that table.
enum Routine : int8_t {
    kChorus,
    kChorusC3,
    kFlanger,
    kSympho,
    kDlylcr,
    kDlylr,
    kEcho,
    kCdly,
    kTdly,
    kTecho,
    kTcrs,
    kRot1,
    kRot2,
    kTrem,
    kAuto,
    kAmbience,
    kDlylrSt,
    kVibe,
    kDechorus,
    kDechorusC3,
    kRoutineCount,
};

// The position in this table is the local type number. The constants kTempoFlanger (32),
// kTempoTremolo (37) and kTempoAutoPan (38) name positions here, so inserting a row in the middle
// would switch tempo handling to the wrong types.
constexpr LocalType kTypes[U5M_MOD_TYPES] = {
    {0x0000, -1, 0, La},           {0x4000, -1, 1, La},         {0x4100, kChorus, 2, Lb},
    {0x4101, kChorus, 2, Lb},      {0x4102, kChorusC3, 13, Lb}, {0x4108, kChorus, 2, Lb},
    {0x4200, kChorus, 3, Lb},      {0x4201, kChorus, 3, Lb},    {0x4202, kChorus, 3, Lb},
    {0x4208, kChorus, 3, Lb},      {0x4103, kChorus, 2, Lb},    {0x4104, kChorus, 2, Lb},
    {0x4105, kChorus, 2, Lb},      {0x4106, kChorus, 2, Lb},    {0x4107, kChorus, 2, Lb},
    {0x4300, kFlanger, 2, Lc},     {0x4301, kFlanger, 2, Lc},   {0x4308, kFlanger, 2, Lc},
    {0x4307, kFlanger, 2, Lc},     {0x4400, kSympho, 4, Ld},    {0x0500, kDlylcr, 5, Le},
    {0x0600, kDlylr, 6, Lf},       {0x0700, kEcho, 7, Lg},      {0x0800, kCdly, 7, Lh},
    {0x1500, kTdly, 6, Li},        {0x1508, kTecho, 6, Li},     {0x1600, kTcrs, 7, Lj},
    {0x4500, kRot1, 8, Lk},        {0x5600, kRot2, 9, Ll},      {0x4600, kTrem, 10, Lm},
    {0x4700, kAuto, 11, Ln},       {0x5800, kAmbience, 12, Lo}, {0x6B00, kFlanger, 2, Lp},
    {0x8D00, kDlylrSt, 6, Lq},     {0x7700, kVibe, 10, Lr},     {0x9400, kDechorus, 14, Ls},
    {0x9401, kDechorusC3, 15, Ls}, {0x7800, kTrem, 10, Lt},     {0x7900, kAuto, 11, Lu},
    {0x9600, kSympho, 4, Ld},
};

using TypeRoutine = void (*)(UP_CBlock_s* block, int mode, int index);

// The routines are declared ahead of their definitions because kRoutines takes their addresses
// further up, and because the routines later pass themselves to the entry steps for the setup
// rerun.
void u5m_chorus(UP_CBlock_s* b, int mode, int index);

void u5m_chorus_c3(UP_CBlock_s* block, int mode, int index);
void u5m_flanger(UP_CBlock_s* block, int mode, int index);
void u5m_sympho(UP_CBlock_s* block, int mode, int index);
void u5m_dechorus(UP_CBlock_s* block, int mode, int index);
void u5m_dechorus_c3(UP_CBlock_s* block, int mode, int index);
void u5m_dlylcr(UP_CBlock_s* block, int mode, int index);
void u5m_dlylr(UP_CBlock_s* block, int mode, int index);
void u5m_dlylr_st(UP_CBlock_s* block, int mode, int index);
void u5m_echo(UP_CBlock_s* block, int mode, int index);
void u5m_cdly(UP_CBlock_s* block, int mode, int index);
void u5m_tdly(UP_CBlock_s* block, int mode, int index);
void u5m_techo(UP_CBlock_s* block, int mode, int index);
void u5m_tcrs(UP_CBlock_s* block, int mode, int index);
void u5m_rot1(UP_CBlock_s* block, int mode, int index);
void u5m_rot2(UP_CBlock_s* block, int mode, int index);
void u5m_trem(UP_CBlock_s* block, int mode, int index);
void u5m_auto(UP_CBlock_s* block, int mode, int index);
void u5m_ambience(UP_CBlock_s* block, int mode, int index);
void u5m_vibe(UP_CBlock_s* block, int mode, int index);

/** The per-type routines, by `Routine`; a type whose routine is not in place gets no words. */
constexpr TypeRoutine kRoutines[kRoutineCount] = {
    u5m_chorus, u5m_chorus_c3, u5m_flanger,  u5m_sympho, u5m_dlylcr,   u5m_dlylr,       u5m_echo,
    u5m_cdly,   u5m_tdly,      u5m_techo,    u5m_tcrs,   u5m_rot1,     u5m_rot2,        u5m_trem,
    u5m_auto,   u5m_ambience,  u5m_dlylr_st, u5m_vibe,   u5m_dechorus, u5m_dechorus_c3,
};

// ---- Constant words ----

constexpr UP_CoefInit tc_cthrough[] = {{7, 8192},  {30, 8192},  {81, 8192},  {88, 8192},
                                       {80, 8192}, {87, 8192},  {12, 16384}, {17, 8192},
                                       {22, 2048}, {35, 16384}, {40, 8192},  {45, 2048}};
// Slots 67 and 74 carry input words and 75 and 82 tap words. The chorus resends 67 and 68 with its
// input mode, while 74 keeps the value given here.
constexpr UP_CoefInit tc_cchorus[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192}, {67, 32767},
                                      {74, 32767}, {75, 32767}, {82, 32767}, {0, 2048},  {23, 2048}};
constexpr UP_CoefInit tc_cceleste[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                       {74, 32767}, {75, 32767}, {76, 32767}, {82, 32767},
                                       {83, 32767}, {0, 2048},   {23, 2048}};
// The values 21845 and -21846 are plus and minus a third of 65536, each rounded down, in keeping
// with the third-of-a-cycle spacing of the symphonic's shared triangle.
constexpr UP_CoefInit tc_csympho[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {75, 32767}, {76, 32767}, {82, 32767}, {84, 32767},
                                      {0, 2048},   {23, 2048},  {25, 21845}, {46, -21846}};
// Slots 77 and 83 start at full level here and are then replaced by the level from P5, which
// u5m_dlylcr sends during setup.
constexpr UP_CoefInit tc_cdlylcr[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {76, 32767}, {77, 32767}, {82, 32767}, {83, 32767}};
// Shared by four types. Slots 67 and 68 at 16384 give the plain L, R delay its mono mix; the
// stereo delay, the tempo delay and the tempo echo send their own input matrix from their fixed
// words.
constexpr UP_CoefInit tc_cdlylr[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                     {67, 16384}, {68, 16384}, {76, 32767}, {83, 32767}};
// Slots 76 and 83 are left out because the echo's P7 branch sends them. The two cross delays use
// this set too and replace its input words in CrossInput.
constexpr UP_CoefInit tc_cecho[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                    {67, 32767}, {74, 32767}, {75, 32767}, {82, 32767}};
constexpr UP_CoefInit tc_crotsp1[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {75, 32767}, {76, 32767}, {77, 32767}, {82, 32767},
                                      {83, 32767}, {84, 32767}, {0, 2048},   {23, 2048}};
// The four input matrix words in slots 6, 7, 29 and 30 are equal, so both channels receive the
// same mix. Branch 10 of u5m_rot2 then filters one channel into the low band and the other into
// the high band, which works only on identical input.
constexpr UP_CoefInit tc_crotsp2[] = {{7, 4096},  {30, 4096},  {29, 4096},  {6, 4096}, {81, 8192},
                                      {88, 8192}, {67, 32767}, {74, 32767}, {0, 2048}, {23, 2048}};
constexpr UP_CoefInit tc_ctremolo[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192}, {74, 32767},
                                       {75, 32767}, {82, 32767}, {0, 2048},  {23, 2048}};
// The words in slots 0, 1, 23 and 24 are those of pan direction 5. PanDirection replaces them with
// the gain and offset of the chosen direction, during setup as well.
constexpr UP_CoefInit tc_cautopan[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192},
                                       {67, 16384}, {68, 16384}, {1, 16384}, {24, 16384},
                                       {75, 32767}, {82, 32767}, {0, 15360}, {23, 15360}};
// Slots 75 and 82 are missing on purpose of the split: u5m_ambience sends them from P1 with
// opposite signs.
constexpr UP_CoefInit tc_cambience[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192},
                                        {67, 16384}, {68, 16384}, {0, 2048},  {23, 2048}};
constexpr UP_CoefInit tc_cchorus3s[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                        {67, 32767}, {74, 32767}, {75, 32767}, {76, 32767},
                                        {82, 32767}, {83, 32767}, {0, 2048},   {23, 2048}};

// The left write point (slot 69) is 1 and the right one (slot 75) is 0. Branches that place taps
// add their delay to the stored write address, so changing slot 69 shifts these later taps too.
constexpr UP_AdrsInit tc_amod1[] = {{69, 1}, {6, 0},  {9, 0},  {51, 0}, {54, 0},
                                    {75, 0}, {30, 0}, {33, 0}, {57, 0}, {60, 0}};
// Both sides read at 2, one sample behind the left write point at 1. The routine of this type
// sends no addresses, so these values are final.
constexpr UP_AdrsInit tc_arotsp1[] = {{69, 1}, {6, 2},  {9, 2},  {51, 2}, {54, 2},
                                      {75, 0}, {30, 2}, {33, 2}, {57, 2}, {60, 2}};
// Two separate short streams: writes at 1 and 2049, taps one sample behind at 2 and 2050. They
// have to stay apart because the two channels carry different bands, and the routine sends no
// addresses of its own.
constexpr UP_AdrsInit tc_arotsp2[] = {{69, 1},    {6, 2},     {9, 2},     {51, 2},    {54, 2},
                                      {75, 2049}, {30, 2050}, {33, 2050}, {57, 2050}, {60, 2050}};
// The left taps are final here, while slots 75, 30 and 33 are set by ShortInput from the input
// mode. The vibe shares this set and moves slots 51 and 54 in VibeFixed.
constexpr UP_AdrsInit tc_atremolo[] = {{69, 1}, {6, 2},  {9, 2},  {51, 0}, {54, 0},
                                       {75, 0}, {30, 0}, {33, 0}, {57, 0}, {60, 0}};
// The right taps read at 2 as well, so both sides pan the same stream from the left write point.
constexpr UP_AdrsInit tc_aautopan[] = {{69, 1}, {6, 2},  {9, 2},  {51, 0}, {54, 0},
                                       {75, 0}, {30, 2}, {33, 2}, {57, 0}, {60, 0}};

constexpr UP_LfoInit tc_lchorus[] = {{0, 0, 0x0000}, {1, 0, 0x0800}};
// A reference rather than a pointer, so that sizeof in the set macro still gives the size of the
// whole array.
constexpr const UP_LfoInit (&tc_lautopan)[2] = tc_lchorus;
constexpr UP_LfoInit tc_lceleste[] = {{0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x4B00}};
constexpr UP_LfoInit tc_lsympho[] = {
    {0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x0000}, {4, 0, 0xAC00}};
constexpr UP_LfoInit tc_lrotsp1[] = {{0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x4400}};
constexpr UP_LfoInit tc_lrotsp2[] = {{0, 0, 0x4000}, {1, 0, 0x4E00}, {2, 0, 0x4600}, {3, 0, 0x4800}};
constexpr UP_LfoInit tc_ltremolo[] = {{0, 0, 0x4000}, {1, 0, 0x4000}};
constexpr UP_LfoInit tc_lchorus3s[] = {{0, 0, 0x0500}, {1, 0, 0x0B00}, {2, 0, 0x4D00}, {3, 0, 0x4300}};

// Three word lists with their sizes in bytes, not in entries. A null list goes with size 0.
struct ConstantSet {
    const UP_CoefInit* coef;
    size_t coefBytes;
    const UP_AdrsInit* adrs;
    size_t adrsBytes;
    const UP_LfoInit* lfo;
    size_t lfoBytes;
};

// The arguments have to be array names: sizeof applied to a pointer would yield the pointer's own
// size and cut the list short or run past it.
#define U5M_SET(c, a, l) \
    { c, sizeof c, a, sizeof a, l, sizeof l }
#define U5M_SET_NO_LFO(c, a) \
    { c, sizeof c, a, sizeof a, nullptr, 0 }
// Indexed by LocalType::constants. Sets 14 and 15 repeat 2 and 13 for the amplitude-modulated
// choruses, so a change meant for both families has to be made in both places.
const ConstantSet kSets[16] = {
    {nullptr, 0, nullptr, 0, nullptr, 0},
    {tc_cthrough, sizeof tc_cthrough, nullptr, 0, nullptr, 0},
    U5M_SET(tc_cchorus, tc_amod1, tc_lchorus),
    U5M_SET(tc_cceleste, tc_amod1, tc_lceleste),
    U5M_SET(tc_csympho, tc_amod1, tc_lsympho),
    U5M_SET_NO_LFO(tc_cdlylcr, tc_amod1),
    U5M_SET_NO_LFO(tc_cdlylr, tc_amod1),
    U5M_SET_NO_LFO(tc_cecho, tc_amod1),
    U5M_SET(tc_crotsp1, tc_arotsp1, tc_lrotsp1),
    U5M_SET(tc_crotsp2, tc_arotsp2, tc_lrotsp2),
    U5M_SET(tc_ctremolo, tc_atremolo, tc_ltremolo),
    U5M_SET(tc_cautopan, tc_aautopan, tc_lautopan),
    U5M_SET_NO_LFO(tc_cambience, tc_amod1),
    U5M_SET(tc_cchorus3s, tc_amod1, tc_lchorus3s),
    U5M_SET(tc_cchorus, tc_amod1, tc_lchorus),
    U5M_SET(tc_cchorus3s, tc_amod1, tc_lchorus3s),
};
#undef U5M_SET
#undef U5M_SET_NO_LFO

// Id of the one hidden parameter in the list, hprm[0]. It holds the wet gain code, with limits 52
// to 76.
constexpr uint16_t kHiddenId = 251;

// The range check for the whole family. A local type number outside the table gives null, which
// the callers turn into an empty answer or no action.
const LocalType* TypeOf(const UP_CBlock_s* block) {
    return block->localType < U5M_MOD_TYPES ? &kTypes[block->localType] : nullptr;
}

/** The row of parameter ids a layout shows (layouts f and q share one). */
struct IdRows {
    // The ids stand next to each other here, whereas kLayouts interleaves them with the limits;
    // u5m_ModPrmInfo hands out a pointer to one such row of 16.
    uint16_t ids[21][16];
    // Built from kLayouts at compile time, so the id rows cannot drift from the limits they belong
    // to.
    constexpr IdRows() : ids{} {
        for (int l = 0; l < 21; ++l) {
            for (int p = 0; p < 16; ++p) {
                ids[l][p] = kLayouts[l][p].id;
            }
        }
    }
};
// Has static storage, so a pointer to a row stays valid after u5m_ModPrmInfo returns.
constexpr IdRows kIdRows;

}  // namespace

// Input steps: the four words of the input matrix.
const uint16_t u5m_ModInputSteps[8] = {6, 7, 29, 30};

// Reports the constant words of the block's type. An unknown type gets set 0, which is three null
// lists of size 0, and the fourth list is empty for the whole family.
void u5m_ModGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    const LocalType* type = TypeOf(block);
    const ConstantSet& s = kSets[type == nullptr || type->constants > 15 ? 0 : type->constants];
    up_MakeConstPrm(out, s.coefBytes, s.coef, s.adrsBytes, s.adrs, s.lfoBytes, s.lfo, 0, nullptr);
}

// Answers with a pointer to a list owned by this unit: the 16 user ids for 0, the hidden id for 1.
void u5m_ModPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    const LocalType* type = TypeOf(block);
    // Static because the caller keeps the pointer after the call ends.
    static const uint16_t hidden[1] = {kHiddenId};
    if (which == 0 && type != nullptr) {
        out->count = 16;
        // Layout q has the same ids as f, so both types hand out the same row; their differing
        // maxima are read through u5m_ModVarPrmInfo from the layout's own row.
        out->ids = kIdRows.ids[type->layout == Lq ? Lf : type->layout];
    } else if (which == 1) {
        out->count = 1;
        out->ids = hidden;
    } else {
        // The count stays 16 although there is no list, so the null pointer is what marks this
        // answer.
        out->count = 16;
        out->ids = nullptr;
    }
}

// Looks up one limit of one parameter. An unknown type, a negative index or an index past the list
// gives 0, which is also a valid limit, so the result alone does not tell the two apart.
uint16_t u5m_ModVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    const LocalType* type = TypeOf(block);
    if (type == nullptr || index < 0) {
        return 0;
    }
    // Hidden limits are the same for the whole family: 52 to 76 at index 0, and 0 elsewhere.
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        return index == 0 ? (what == UP_PRM_HIDDEN_MAX ? uint16_t{76} : uint16_t{52}) : uint16_t{0};
    }
    if ((what != UP_PRM_USER_MAX && what != UP_PRM_USER_MIN) || index > 15) {
        return 0;
    }
    const Parameter& p = kLayouts[type->layout][index];
    // Returned before the memory and rate are read, since the markers occur only among the maxima.
    if (what == UP_PRM_USER_MIN) {
        return p.min;
    }
    const uint32_t rate = block->sampleRate;
    // In samples. A block without the callback counts as having no memory, which makes the delay
    // maxima 0.
    const uint32_t memory = block->GetMemSize != nullptr ? block->GetMemSize(block) : 0u;
    switch (p.max) {
        case kM:
            // Memory length as a time in tenths of a millisecond: 131072 samples at 44100 Hz give
            // 131072 * 10000 / 44100 = 29721, just under 3 seconds. A rate of 0 returns 0 instead
            // of dividing.
            return rate == 0 ? uint16_t{0}
                             : static_cast<uint16_t>(static_cast<float>(memory) * 10000.0f /
                                                     static_cast<float>(rate));
        case kH:
            // Half the memory, hence 5000 in place of 10000: 131072 samples at 44100 Hz give
            // 14860. The 64-bit product cannot wrap, as a 32-bit one would from 858994 samples on.
            return rate == 0 ? uint16_t{0} : static_cast<uint16_t>(uint64_t{memory} * 5000u / rate);
        case kC:
            // The values 1 and 2 choose which of the events 12 and 13 restarts the LFOs, so a
            // maximum of 0 switches the choice off.
            return block->config == 1 ? uint16_t{2} : uint16_t{0};
        default:
            return p.max;
    }
}

// Local type 0 has the number 0 itself, so 0 is returned both for it and for an unknown type.
uint16_t u5m_ModTypInfo(UP_CBlock_s* block, int what) {
    const LocalType* type = TypeOf(block);
    return what == 0 && type != nullptr ? type->typeId : uint16_t{0};
}

// Entry for setup, parameter changes and events. The mode and index pass through unchanged; the
// routine decides which combinations it acts on.
void u5m_Mod(UP_CBlock_s* block, int mode, int index) {
    const LocalType* type = TypeOf(block);
    if (type == nullptr || block->localType == 0) {
        return;
    }
    // The through type has no parameters to convert. It clears the status and leaves the rest to
    // its constant words.
    if (block->localType == 1) {
        block->status = 0;
        return;
    }
    // Both tests guard the call: -1 marks a type without a routine, and a null entry a routine
    // that is not in place.
    if (type->routine >= 0 && kRoutines[type->routine] != nullptr) {
        kRoutines[type->routine](block, mode, index);
    }
}

// The entries are positional, so their order has to follow the fields of UP_EffectList.
const UP_EffectList u5m_ModList = {
    U5M_MOD_TYPES, u5m_ModGetConstPrm, u5m_ModVarPrmInfo, u5m_Mod,
    nullptr,       u5m_ModPrmInfo,     u5m_ModTypInfo,    u5m_ModInputSteps,
};

// ---- Slot lists the per-type routines send through ----

const uint16_t tacm_mod_f0[5] = {12, 8, 9, 10, 11};
// The filter lists come in pairs, one per channel: f0 with f3, f1 with f4, f2 with f5. Their order
// is the word order of up_SetIIR, so the first word goes to the highest slot of the group (12, 35,
// 17 and so on) and the rest follow upwards.
const uint16_t tacm_mod_f3[5] = {35, 31, 32, 33, 34};
const uint16_t tacm_mod_f1[5] = {17, 13, 14, 15, 16};
const uint16_t tacm_mod_f4[5] = {40, 36, 37, 38, 39};
const uint16_t tacm_mod_f2[5] = {22, 18, 19, 20, 21};
const uint16_t tacm_mod_f5[5] = {45, 41, 42, 43, 44};
// Three slots for a first-order section. Damping sends two words through the same list, which
// reach 54 and 52.
const uint16_t tacm_mod_f6[3] = {54, 52, 53};
const uint16_t tacm_mod_f7[3] = {61, 59, 60};
const uint16_t tacm_mod_lpd[7] = {4, 3, 27, 26, 48, 47, 55};
const uint16_t tacm_mod_fbm[6] = {64, 65, 66, 71, 72, 73};
// Write point first, then four taps, for the left side and then the right. The delay routines send
// from offset 1 to skip the left write point, and from offset 5 to include the right one.
const uint16_t tadm_mod_cho[10] = {69, 6, 9, 51, 54, 75, 30, 33, 57, 60};
// Left input to the left stream, right input to the left stream, then right input to the right
// stream. Sending two words changes the first two and leaves slot 74 as it was.
const uint16_t tacm_mod_rwm[3] = {67, 68, 74};
const uint16_t tacm_mod_dywt[12] = {80, 79, 78, 75, 76, 77, 87, 86, 85, 82, 83, 84};
const uint16_t tacm_mod_lad[4] = {5, 28, 49, 56};
// Two offsets followed by two gains, the order in which PanDirection fills its words.
const uint16_t tacm_mod_lof[4] = {1, 24, 0, 23};

// ---- Per-type routines ----

namespace {

// The address array keeps one entry per address slot (slots are multiples of three).
constexpr uint16_t kWriteLeftSlot = 69;
constexpr uint16_t kWriteRightSlot = 75;

// No range check: callers pass positions of the layout, 0 to 15.
int U(const UP_CBlock_s* b, int i) {
    return b->uprm[i];
}

// Divides by three because address slots are multiples of three: slot 69 is entry 23 and slot 75
// entry 25. Without an address array the result is 0, so taps are counted from the start of the
// memory.
uint32_t StoredAddress(const UP_CBlock_s* b, uint16_t slot) {
    return b->adrs == nullptr ? 0u : b->adrs[slot / 3];
}

// Word i goes to slot i, so both arrays need at least `count` entries and the same order.
void Coef(UP_CBlock_s* b, int count, const int16_t* words, const uint16_t* slots) {
    b->SendCoef(b, count, words, slots);
}

void Adrs(UP_CBlock_s* b, int count, const uint32_t* values, const uint16_t* slots) {
    b->SendAdrs(b, count, values, slots);
}

/** One IIR section's five words to both channels' slot lists. */
void Section(UP_CBlock_s* b, int shift, int kind, int f, int g, int q, const uint16_t* left,
             const uint16_t* right) {
    // Designed once and sent twice, which keeps the two channels identical.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, shift, shift, kind, f, g, q, w);
    Coef(b, 5, w, left);
    Coef(b, 5, w, right);
}

// Occupies the first filter group of both channels, so rot2, which uses that group as its
// crossover, cannot use this helper.
void LowShelf(UP_CBlock_s* b, int f, int g) {
    Section(b, 1, 2, f, g, 0, tacm_mod_f0, tacm_mod_f3);
}

void HighShelf(UP_CBlock_s* b, int f, int g) {
    Section(b, 4, 3, f, g, 0, tacm_mod_f2, tacm_mod_f5);
}

void MidPeak(UP_CBlock_s* b, int f, int g, int q) {
    Section(b, 2, 10, f, g, q, tacm_mod_f1, tacm_mod_f4);
}

/** The first-order feedback filters of taps 0 and 1 pass their tap unchanged. */
void FlatFeedbackFilters(UP_CBlock_s* b) {
    // A first-order section has three words, so the last two of the five stay unsent. Gain code 64
    // is the neutral one here.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, 1, 1, 11, 0, 64, 0, w);
    Coef(b, 3, w, tacm_mod_f6);
    Coef(b, 3, w, tacm_mod_f7);
}

/** Dry and wet words from P9 (127 in the all-wet mode) and H0, the wet gain code. */
void DryWet(UP_CBlock_s* b, int table) {
    // In the all-wet mode P9 is ignored and 127 is used in its place. The clamp keeps the table
    // code in range for a parameter outside its limits.
    const int v = b->mode == 1 ? 127 : std::clamp(U(b, 9), 0, 127);
    // The dry code mirrors the wet one: P9 = 1 gives dry 127 and wet 1, P9 = 127 gives dry 1 and
    // wet 127. The dry gain is fixed at 64, so H0 moves the wet level alone.
    const int16_t dry = up_GetWetCoe(table, 128 - v, 64, 2);
    const int16_t wet = up_GetWetCoe(table, v, b->hprm[0], 2);
    const int16_t words[4] = {dry, dry, wet, wet};
    static constexpr uint16_t kSlots[4] = {80, 87, 78, 85};
    Coef(b, 4, words, kSlots);
}

/** A modulated type's delay offset in samples from a 0..127 code. */
uint32_t DelayOffset(const UP_CBlock_s* b, int code) {
    // The table gives tenths of a millisecond and the sample rate turns them into samples. The
    // clamp keeps the index inside the 128 entries read here.
    return up_CalDly10(b->sampleRate, up_tDly50[std::clamp(code, 0, 127)]);
}

// Sends one word to several slots, one send per slot, for values that both channels or several
// taps share.
void SendWords(UP_CBlock_s* b, int16_t word, std::initializer_list<uint16_t> slots) {
    for (const uint16_t slot : slots) {
        Coef(b, 1, &word, &slot);
    }
}

/** LFO k's register pair in the block's LFO array. */
uint16_t* LfoWords(UP_CBlock_s* b, int k) {
    // Two 16-bit words per LFO, so LFO 3 starts at offset 6. The result points into the block, and
    // edits through it are kept for the next send.
    return b->lfo + 2 * k;
}

// The words are updated in the block first and then sent in one call. `count` is at most 4, the
// length of the LFO list.
void LfoSpeed(UP_CBlock_s* b, int count, int speed) {
    static constexpr uint16_t kLfos[4] = {0, 1, 2, 3};
    for (int k = 0; k < count; ++k) {
        up_SetLfo(1, speed, 0, LfoWords(b, k));
    }
    b->SendLfo(b, 1, count, kLfos);
}

/** Runs `routine`'s own branches for `indexes` with the block held, after the type's fixed words. */
void Initialise(UP_CBlock_s* b, void (*routine)(UP_CBlock_s*, int, int), void (*fixed)(UP_CBlock_s*),
                std::initializer_list<int> indexes) {
    // While held, DeferDelayChange applies a delay at once instead of going through the mute and
    // timer.
    b->hold = 1;
    // The fixed words go first because branches may depend on them: the flanger's branch 3 reads
    // the right write address that FlangerFixed has just placed.
    if (fixed != nullptr) {
        fixed(b);
    }
    // Goes back through the routine in user mode, so shared equaliser branches are reached too.
    // The list order is the send order, and types that place write points in a branch name that
    // branch first.
    for (const int i : indexes) {
        routine(b, UP_ENTRY_USER, i);
    }
    b->hold = 0;
}

/**
 * The chorus read taps and input mode: taps 0 and 2 behind the left write; in mono both write points
 * take the mix (the right write at 0, overwritten by the left a sample later) and taps 1 and 3 read the
 * same stream; in stereo the right input has the upper half of the memory.
 */
void ChorusDelay(UP_CBlock_s* b, uint32_t d) {
    const uint32_t w = StoredAddress(b, kWriteLeftSlot);
    // Tap 2 lies 64 samples behind tap 0. With the write point at 1 and d = 100 the pairs are 102,
    // 102 and 166, 166.
    const uint32_t left[4] = {w + d + 1, w + d + 1, w + d + 65, w + d + 65};
    Adrs(b, 4, left, tadm_mod_cho + 1);
    const bool mono = U(b, 14) == 0;
    b->status = mono ? 1 : 0;
    // The right stream starts just past the middle of the memory, at 65537 for 131072 samples. In
    // mono its write point is parked at 0 and the taps use the left stream as base.
    const uint32_t r = mono ? 0u : b->GetMemSize(b) / 2 + 1;
    const uint32_t base = mono ? w : r;
    const uint32_t right[5] = {r, base + d + 1, base + d + 1, base + d + 65, base + d + 65};
    Adrs(b, 5, right, tadm_mod_cho + 5);
    // Mono takes half of each input so that their sum cannot exceed full scale; stereo passes the
    // left input alone to the left stream.
    const int16_t input[2] = {static_cast<int16_t>(mono ? 16384 : 32767),
                              static_cast<int16_t>(mono ? 16384 : 0)};
    Coef(b, 2, input, tacm_mod_rwm);
}

/** The equaliser branches every modulated type shares: P5/P6 low shelf, P7/P8 high shelf, P10-P12 mid. */
bool ModulationEq(UP_CBlock_s* b, int index) {
    // A section depends on two or three parameters together, so a change of one recomputes it from
    // the full group. That is why setup lists name just 5, 7 and 10. The result tells the caller
    // whether the index has been dealt with.
    switch (index) {
        case 5:
        case 6:
            LowShelf(b, U(b, 5), U(b, 6));
            return true;
        case 7:
        case 8:
            HighShelf(b, U(b, 7), U(b, 8));
            return true;
        case 10:
        case 11:
        case 12:
            MidPeak(b, U(b, 10), U(b, 11), U(b, 12));
            return true;
        default:
            return false;
    }
}

/**
 * The entry steps every modulated type shares: initialisation runs the type's fixed words and its listed
 * branches held; a change of H0 reruns the dry/wet branch; the EQ branches are common. True when a user
 * parameter is left to the type's own branches.
 */
bool ModulationEntry(UP_CBlock_s* b, int mode, int index, TypeRoutine routine, void (*fixed)(UP_CBlock_s*),
                     std::initializer_list<int> setup) {
    if (mode == UP_ENTRY_SETUP) {
        Initialise(b, routine, fixed, setup);
        return false;
    }
    // H0 is part of the wet word, which branch 9 computes together with P9, so that branch is
    // rerun rather than duplicated.
    if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            routine(b, UP_ENTRY_USER, 9);
        }
        return false;
    }
    // The mode is tested first because ModulationEq sends words as a side effect; an event with
    // index 5 must not resend a shelf.
    return mode == UP_ENTRY_USER && !ModulationEq(b, index);
}

void ChorusDryWet(UP_CBlock_s* b) {
    DryWet(b, 0);
    // Status is 1 in the all-wet mode and 0 otherwise.
    b->status = b->mode == 1 ? 1 : 0;
}

// Doubles the code before converting it, so P1 = 127 becomes 254, and drives all four chorus taps
// with the same depth.
void ChorusDepth(UP_CBlock_s* b, int p) {
    SendWords(b, static_cast<int16_t>(up_SetLfopd(2 * p)), {4, 27, 48, 55});
}

/** Where a chorus keeps its parameters: the amplitude-modulated ones move depth, feedback and delay up one.
 */
struct ChorusRoles {
    // A value of -1 matches no parameter index, so the branch is never taken for choruses without
    // amplitude modulation.
    int amDepth;  // -1: none
    int depth;
    int feedback;
    int delay;
};

// Positions in layout b: depth 1, feedback 2, delay 3.
constexpr ChorusRoles kChorusRoles = {-1, 1, 2, 3};
// Positions in layout s, where the amplitude depth takes index 1. Both sets have to follow their
// layout rows.
constexpr ChorusRoles kAmChorusRoles = {1, 2, 3, 4};

// One branch body for two parameter orders. Speed (0), dry/wet (9) and input mode (14) sit at the
// same index in both layouts and are therefore literals; the rest come from `roles`.
void ChorusBranch(UP_CBlock_s* b, int index, const ChorusRoles& roles) {
    if (index == 0) {
        LfoSpeed(b, 4, U(b, 0));
    } else if (index == roles.amDepth) {
        SendWords(b, static_cast<int16_t>(up_SetLfoad(U(b, index))), {5, 28, 49, 56});
    } else if (index == roles.depth) {
        ChorusDepth(b, U(b, index));
    } else if (index == roles.feedback) {
        SendWords(b, up_CalFb(376, U(b, index)), {64, 71});
    } else if (index == roles.delay || index == 14) {
        // A new input mode needs the taps as well, since it moves the base of the right side
        // between the left stream and the upper half of the memory.
        ChorusDelay(b, DelayOffset(b, U(b, roles.delay)));
    } else if (index == 9) {
        ChorusDryWet(b);
    }
}

// The setup list has no 14 because branch 3 reads the input mode too, and no 6, 8, 11 or 12
// because their equaliser partners cover them.
void u5m_chorus(UP_CBlock_s* b, int mode, int index) {
    if (ModulationEntry(b, mode, index, u5m_chorus, FlatFeedbackFilters, {0, 1, 2, 3, 5, 7, 9, 10})) {
        ChorusBranch(b, index, kChorusRoles);
    }
}

// The list is one entry longer than the plain chorus's, as depth, feedback and delay sit at 2, 3
// and 4.
void u5m_dechorus(UP_CBlock_s* b, int mode, int index) {
    if (ModulationEntry(b, mode, index, u5m_dechorus, FlatFeedbackFilters, {0, 1, 2, 3, 4, 5, 7, 9, 10})) {
        ChorusBranch(b, index, kAmChorusRoles);
    }
}

// ---- Three-phase chorus: triangle taps 0 and 1, sine taps 2 and 3 centred on them ----

int16_t Depth16(uint16_t v) {
    // Scales by 16 and saturates: 2047 gives 32752, while 2048 would give 32768 and is held at
    // 32767. The product is an int, so it cannot wrap before the limit is applied.
    return static_cast<int16_t>(std::min(16 * int{v}, 32767));
}

// Needs the depth as well as the delay, because the distance between sine and triangle taps
// follows from their depth difference.
void ThreePhaseDelay(UP_CBlock_s* b, int depthCode, int delayCode) {
    const int c = std::clamp(depthCode, 0, 127);
    const int diff = int{up_tTriDepthCh3[c]} - int{up_tSineDepthCh3[c]};
    // Rounded down: the sine taps sit half the depth difference behind the triangle taps.
    const auto e = static_cast<uint32_t>(diff >= 0 ? diff / 2 : -((1 - diff) / 2));
    // The offset `e` may be negative; held in 32 unsigned bits it wraps, and adding it to w + d
    // still gives the right address. For a difference of 5 it is 2, for -5 it is -3.
    const uint32_t d = DelayOffset(b, delayCode);
    const uint32_t w = StoredAddress(b, kWriteLeftSlot);
    // In config 1 the left sine taps sit one sample further back.
    const uint32_t tap2 = w + d + e + (b->config == 1 ? 1u : 0u);
    const uint32_t left[4] = {w + d + 1, w + d + 1, tap2, tap2};
    Adrs(b, 4, left, tadm_mod_cho + 1);
    const bool mono = U(b, 14) == 0;
    // Status 1 needs both the mono input and the all-wet mode.
    b->status = mono && b->mode == 1 ? 1 : 0;
    const uint32_t r = mono ? 0u : b->GetMemSize(b) / 2 + 1;
    const uint32_t base = mono ? w : r;
    // Same layout as the left side, counted from the left stream in mono or from the upper half in
    // stereo.
    const uint32_t right[5] = {r, base + d + 1, base + d + 1, base + d + e + 1, base + d + e + 1};
    Adrs(b, 5, right, tadm_mod_cho + 5);
    const int16_t input[2] = {static_cast<int16_t>(mono ? 16384 : 32767),
                              static_cast<int16_t>(mono ? 16384 : 0)};
    Coef(b, 2, input, tacm_mod_rwm);
}

// A depth change also moves the sine taps, so the delay is sent again after the new depths. The
// triangle and the sine have their own tables but share one code.
void ThreePhaseDepth(UP_CBlock_s* b, int depthCode, int delayCode) {
    const int c = std::clamp(depthCode, 0, 127);
    SendWords(b, Depth16(up_tTriDepthCh3[c]), {4, 27});
    SendWords(b, Depth16(up_tSineDepthCh3[c]), {48, 55});
    ThreePhaseDelay(b, depthCode, delayCode);
}

// Reads P14 as ThreePhaseDelay does, so both branches that write the status agree on its value.
void ThreePhaseDryWet(UP_CBlock_s* b) {
    DryWet(b, 0);
    b->status = b->mode == 1 && U(b, 14) == 0 ? 1 : 0;
}

/** The three-phase choruses' branches; the amplitude-modulated one keeps its AM depth at 0 whatever P1 says.
 */
void ThreePhaseBranch(UP_CBlock_s* b, int index, const ChorusRoles& roles) {
    if (index == 0) {
        LfoSpeed(b, 4, U(b, 0));
    } else if (index == roles.amDepth) {
        SendWords(b, static_cast<int16_t>(up_SetLfoad(0)), {5, 28, 49, 56});
    } else if (index == roles.depth) {
        // Passes the delay along because ThreePhaseDepth ends by placing the taps. A setup list
        // that contains the depth therefore covers delay and input mode.
        ThreePhaseDepth(b, U(b, roles.depth), U(b, roles.delay));
    } else if (index == roles.feedback) {
        // Feeds four slots, where the two-tap form in ChorusBranch feeds 64 and 71, and uses the
        // smaller scale 250 in place of 376.
        SendWords(b, up_CalFb(250, U(b, index)), {64, 66, 71, 73});
    } else if (index == roles.delay || index == 14) {
        ThreePhaseDelay(b, U(b, roles.depth), U(b, roles.delay));
    } else if (index == 9) {
        ThreePhaseDryWet(b);
    }
}

// The delay (3) is absent from the list because the depth branch (1) places the taps.
void u5m_chorus_c3(UP_CBlock_s* b, int mode, int index) {
    if (ModulationEntry(b, mode, index, u5m_chorus_c3, FlatFeedbackFilters, {0, 1, 2, 5, 7, 9, 10})) {
        ThreePhaseBranch(b, index, kChorusRoles);
    }
}

// Here the depth is at 2 and brings the delay at 4 with it; index 1 still has to run, to write the
// zero amplitude depth.
void u5m_dechorus_c3(UP_CBlock_s* b, int mode, int index) {
    if (ModulationEntry(b, mode, index, u5m_dechorus_c3, FlatFeedbackFilters, {0, 1, 2, 3, 5, 7, 9, 10})) {
        ThreePhaseBranch(b, index, kAmChorusRoles);
    }
}

// ---- Flanger, with the tempo-synchronised local type 32 ----

constexpr uint8_t kTempoFlanger = 32;

// Runs before the setup branches so that branch 3 finds the right write point, half the memory
// plus 1, in the stored addresses.
void FlangerFixed(UP_CBlock_s* b) {
    const uint32_t r = b->GetMemSize(b) / 2 + 1;
    Adrs(b, 1, &r, &kWriteRightSlot);
    FlatFeedbackFilters(b);
    if (b->localType == kTempoFlanger) {
        // Code 94 is what FlangerPhase returns for P13 = 64, so the two LFOs run in phase at the
        // middle of the parameter's range.
        up_SetLfo(4, 94, 0, LfoWords(b, 0));
    }
}

void FlangerSpeed(UP_CBlock_s* b) {
    if (b->localType == kTempoFlanger) {
        // P0 is a note index for this type, not a speed code, so it has to be converted again
        // whenever the tempo changes.
        const uint16_t code = up_CnvTempoNoteToSwpRegHz(b->tempo, U(b, 0));
        for (const int k : {0, 1}) {
            uint16_t* w = LfoWords(b, k);
            // Replaces the low ten bits and keeps bit 10, clearing the others: 0x0425 with code
            // 0x0133 becomes 0x0533.
            w[0] = static_cast<uint16_t>((w[0] & 0x0400u) | (code & 0x03FFu));
        }
    } else {
        for (const int k : {0, 1}) {
            up_SetLfo(1, U(b, 0), 0, LfoWords(b, k));
        }
    }
    static constexpr uint16_t kLfos[2] = {0, 1};
    b->SendLfo(b, 1, 2, kLfos);
}

/** The phase code LFO 1 starts from; the tempo flanger's scale is turned so that 94 and up wrap round. */
int FlangerPhase(const UP_CBlock_s* b) {
    // The scale repeats after 120 steps: 4 gives 34, 93 gives 123, 94 wraps to 4 and 124 gives 34
    // again, the same phase as 4. The results stay within 4 to 124.
    const int v = U(b, 13);
    if (b->localType != kTempoFlanger) {
        return v;
    }
    return v < 94 ? v + 30 : v - 90;
}

void u5m_flanger(UP_CBlock_s* b, int mode, int index) {
    // Handled ahead of the entry step, which discards events. Flanger types that take their speed
    // from P0 directly have nothing to do here.
    if (mode == UP_ENTRY_EVENT) {
        if (b->localType != kTempoFlanger) {
            return;
        }
        // Index 11 reports a new tempo. The restart events 12 and 13 take effect when P4 is 1 or 2
        // respectively; with P4 = 0 the LFOs run free.
        if (index == 11) {
            FlangerSpeed(b);
        } else if ((index == 12 && U(b, 4) == 1) || (index == 13 && U(b, 4) == 2)) {
            b->SendLfoReset(b);
        }
        return;
    }
    if (!ModulationEntry(b, mode, index, u5m_flanger, FlangerFixed, {0, 1, 2, 3, 5, 7, 9, 10, 13})) {
        return;
    }
    switch (index) {
        case 0:
            FlangerSpeed(b);
            break;
        case 1:
            // The depth code is used as it stands, without the doubling in ChorusDepth, and goes
            // to the two taps this type moves.
            SendWords(b, static_cast<int16_t>(up_SetLfopd(U(b, 1))), {4, 27});
            break;
        case 2:
            SendWords(b, up_CalFb(b->config == 1 ? 516 : 500, U(b, 2)), {64, 71});
            break;
        case 3: {
            // Both sides get the same delay, each behind its own write point, so the streams stay
            // separate. The right base is the one FlangerFixed placed.
            const uint32_t d = DelayOffset(b, U(b, 3));
            const uint32_t w = StoredAddress(b, kWriteLeftSlot);
            const uint32_t r = StoredAddress(b, kWriteRightSlot);
            const uint32_t a[4] = {w + d + 1, w + d + 1, r + d + 1, r + d + 1};
            static constexpr uint16_t kSlots[4] = {6, 9, 30, 33};
            Adrs(b, 4, a, kSlots);
            break;
        }
        case 13: {
            // Changes LFO 1 alone; the stereo phase is its distance from LFO 0, which stays where
            // it started.
            up_SetLfo(4, FlangerPhase(b), 0, LfoWords(b, 1));
            static constexpr uint16_t kLfo1[1] = {1};
            b->SendLfo(b, 2, 1, kLfo1);
            break;
        }
        case 9:
            DryWet(b, 0);
            break;
        default:
            break;
    }
}

// ---- Symphonic: three taps on one mono stream, LFO 4's triangle shared a third of a cycle apart ----

void u5m_sympho(UP_CBlock_s* b, int mode, int index) {
    // There are no fixed words, and the setup list ends with the dry/wet and mid branches. P5 to
    // P8 and P10 to P12 are handled inside the entry step.
    if (!ModulationEntry(b, mode, index, u5m_sympho, nullptr, {0, 1, 2, 5, 7, 9, 10})) {
        return;
    }
    switch (index) {
        // Speed goes to LFOs 0 to 2 and to LFO 4, the latter with a different third argument,
        // while LFO 3 gets speed code 0. The five are sent together.
        case 0: {
            for (const int k : {0, 1, 2}) {
                up_SetLfo(1, U(b, 0), 0, LfoWords(b, k));
            }
            up_SetLfo(1, 0, 0, LfoWords(b, 3));
            up_SetLfo(1, U(b, 0), 3, LfoWords(b, 4));
            static constexpr uint16_t kLfos[5] = {0, 1, 2, 3, 4};
            b->SendLfo(b, 1, 5, kLfos);
            break;
        }
        case 1:
            // The depth is split 160 to 96 out of 256 between each tap's own modulation and the
            // shared triangle. P1 = 127 gives 79 and 47, so together they stay within the original
            // depth.
            SendWords(b, static_cast<int16_t>(up_SetLfopd(160 * U(b, 1) / 256)), {4, 27, 48});
            SendWords(b, static_cast<int16_t>(up_SetLfopd(96 * U(b, 1) / 256)), {3, 26, 47});
            break;
        case 2: {
            const uint32_t d = DelayOffset(b, U(b, 2));
            const uint32_t w = StoredAddress(b, kWriteLeftSlot);
            // Three taps 64 samples apart on the left stream: with the write point at 1 and d =
            // 100 they are 103, 167 and 231. They share one base because the input is a single
            // mono stream.
            const uint32_t a[6] = {w + d + 2, w + d + 2, w + d + 66, w + d + 66, w + d + 130, w + d + 130};
            static constexpr uint16_t kSlots[6] = {6, 9, 51, 54, 30, 33};
            Adrs(b, 6, a, kSlots);
            break;
        }
        case 9:
            ChorusDryWet(b);
            break;
        default:
            break;
    }
}

// ---- Delays and echoes: the kernel as a plain multi-tap delay ----

constexpr uint32_t kWholeRegion = 131072;
// Length of one stream when the memory is split between left and right.
constexpr uint32_t kHalfRegion = 65536;

/**
 * A delay time in tenths of a millisecond as a length in samples. The time limits are those of the rate
 * the block was built at, so above 44.1 kHz a long time would reach past its region of the memory and
 * read another stream; the length is held to the region minus two samples, which every 44.1 kHz time
 * already is.
 */
uint32_t DelayLength(const UP_CBlock_s* b, int time, uint32_t region) {
    // Negative times count as 0. With the whole region the cap is 131070 samples: 29721 tenths of
    // a millisecond just fit at 44100 Hz, while at 48000 Hz they would need about 142660 and are
    // cut to the cap.
    return std::min(up_CalDly10(b->sampleRate, static_cast<uint32_t>(std::max(time, 0))), region - 2u);
}

void TapAddress(UP_CBlock_s* b, uint16_t slot, uint32_t address) {
    Adrs(b, 1, &address, &slot);
}

/** A delay time parameter and the tap it places behind the left or the right write point. */
struct TimeTap {
    // The user parameter that holds the time.
    int8_t index;
    uint16_t slot;
    // Picks the base: the right write point when true, the left one otherwise. A mono form sets it
    // to false even for a tap heard on the right.
    bool right;
};

/** Sends the tap of a time parameter, if `index` is one; the length is held inside `region`. */
bool TimeTapBranch(UP_CBlock_s* b, int index, std::initializer_list<TimeTap> taps, uint32_t region) {
    // At most one entry is used. True tells the caller that the index is finished and its own
    // switch can be skipped.
    for (const TimeTap& t : taps) {
        if (t.index == index) {
            // Read at the time of the change, so the write point has to be placed before the time
            // branch runs.
            const uint32_t base = StoredAddress(b, t.right ? kWriteRightSlot : kWriteLeftSlot);
            TapAddress(b, t.slot, base + DelayLength(b, U(b, index), region));
            return true;
        }
    }
    return false;
}

void WriteAddresses(UP_CBlock_s* b, uint32_t left, uint32_t right) {
    const uint32_t a[2] = {left, right};
    static constexpr uint16_t kSlots[2] = {kWriteLeftSlot, kWriteRightSlot};
    Adrs(b, 2, a, kSlots);
}

// The words follow tacm_mod_rwm. Mono forms pass 16384, 16384, 0 for a half-level sum on the left
// stream; stereo forms pass 32767, 0, 32767.
void InputMatrix(UP_CBlock_s* b, int16_t toLeft, int16_t rightToLeft, int16_t toRight) {
    const int16_t w[3] = {toLeft, rightToLeft, toRight};
    Coef(b, 3, w, tacm_mod_rwm);
}

// The scale depends on the config; the flanger uses the same pair of values.
int16_t DelayFeedback(const UP_CBlock_s* b, int level) {
    return up_CalFb(b->config == 1 ? 516 : 500, level);
}

int16_t VolumeWord(int p) {
    // A table gain of 1.0 becomes 32767, the top of the signed 16-bit range, and fractions are cut
    // towards zero.
    return static_cast<int16_t>(std::trunc(up_tVol[std::clamp(p, 0, 127)] * 32767.0f));
}

/** The high damp of the feedback taps: tap 0's filter, and tap 1's for the types with two. */
void Damping(UP_CBlock_s* b, int damp, bool both) {
    // Two words are sent, so the third slot of each filter list keeps what it held.
    int16_t w[2] = {};
    up_SetFIR(1, 0, damp, 64, w);
    Coef(b, 2, w, tacm_mod_f6);
    if (both) {
        Coef(b, 2, w, tacm_mod_f7);
    }
}

// The delay types have no mid parameters and their constant sets leave the mid slots out, so this
// neutral section has to be sent at setup for the signal to pass it unchanged.
void FlatMid(UP_CBlock_s* b) {
    Section(b, 2, 11, 0, 64, 0, tacm_mod_f1, tacm_mod_f4);
}

/** The delay types' shared entry steps: their shelves are P12/P13 and P14/P15; H0 reruns dry/wet. */
bool DelayEntry(UP_CBlock_s* b, int mode, int index, TypeRoutine routine, void (*fixed)(UP_CBlock_s*),
                std::initializer_list<int> setup) {
    // Setup lists of the delay types name 12 and 14, one index per shelf, because a shelf is
    // computed from both of its parameters.
    if (mode == UP_ENTRY_SETUP) {
        Initialise(b, routine, fixed, setup);
        return false;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            routine(b, UP_ENTRY_USER, 9);
        }
        return false;
    }
    if (mode != UP_ENTRY_USER) {
        return false;
    }
    // The shelves are finished here and return false; true means the index is left to the caller's
    // own branches.
    switch (index) {
        case 12:
        case 13:
            LowShelf(b, U(b, 12), U(b, 13));
            return false;
        case 14:
        case 15:
            HighShelf(b, U(b, 14), U(b, 15));
            return false;
        default:
            return true;
    }
}

// `stereoOff` carries the type's condition for status 1, which also needs the all-wet mode. The
// cross delays pass true only for input selection 0.
void DelayDryWet(UP_CBlock_s* b, int table, bool stereoOff) {
    DryWet(b, table);
    b->status = b->mode == 1 && stereoOff ? 1 : 0;
}

// All four times place taps on the left stream, so they may use the whole memory. Three are
// outputs or inputs to separate slots; the feedback word of P4 goes to slot 64 alone.
void u5m_dlylcr(UP_CBlock_s* b, int mode, int index) {
    if (!DelayEntry(b, mode, index, u5m_dlylcr, FlatMid, {0, 1, 2, 3, 4, 5, 6, 9, 12, 14})) {
        return;
    }
    if (TimeTapBranch(b, index, {{0, 51, false}, {1, 30, false}, {2, 57, false}, {3, 6, false}},
                      kWholeRegion)) {
        return;
    }
    switch (index) {
        case 4:
            SendWords(b, DelayFeedback(b, U(b, 4)), {64});
            break;
        case 5:
            SendWords(b, VolumeWord(U(b, 5)), {77, 83});
            break;
        case 6:
            Damping(b, U(b, 6), false);
            break;
        case 9:
            DelayDryWet(b, 1, true);
            break;
        default:
            break;
    }
}

/** Delay L, R on the mono mix (whole memory) or, stereo, with the right stream in the upper half. */
void DelayLr(UP_CBlock_s* b, int index, bool stereo) {
    // The mono form has one write point: its "right" taps read the left stream too.
    if (TimeTapBranch(b, index, {{0, 51, false}, {1, 57, stereo}, {2, 6, false}, {3, 30, stereo}},
                      stereo ? kHalfRegion : kWholeRegion)) {
        return;
    }
    switch (index) {
        // The stereo form keeps one feedback path per stream.
        case 4:
            if (stereo) {
                SendWords(b, DelayFeedback(b, U(b, 4)), {64, 71});
            } else {
                // Both feedback taps enter the one write point, each at half the word.
                const int f = DelayFeedback(b, U(b, 4));
                // Halved with rounding down, so 5 gives 2 and -5 gives -3. Two paths summing into
                // one write point then have the loop gain of one.
                SendWords(b, static_cast<int16_t>(f >= 0 ? f / 2 : -((1 - f) / 2)), {64, 65});
            }
            break;
        case 5:
            Damping(b, U(b, 5), true);
            break;
        case 9:
            DelayDryWet(b, 1, true);
            break;
        default:
            break;
    }
}

// Mono: the write point comes from the constant words, so the setup needs no address step before
// the times.
void u5m_dlylr(UP_CBlock_s* b, int mode, int index) {
    if (DelayEntry(b, mode, index, u5m_dlylr, FlatMid, {0, 1, 2, 3, 4, 5, 9, 12, 14})) {
        DelayLr(b, index, false);
    }
}

void StereoDelayFixed(UP_CBlock_s* b) {
    // Placed before the time branches run, as those read both write points back.
    WriteAddresses(b, 1, b->GetMemSize(b) / 2 + 1);
    InputMatrix(b, 32767, 0, 32767);
    // Clears the feedback words this form does not use; DelayLr then fills 64 and 71.
    SendWords(b, 0, {65, 66, 72, 73});
    FlatMid(b);
}

// Same parameters as u5m_dlylr, but times are limited to half the memory because each side has its
// own stream.
void u5m_dlylr_st(UP_CBlock_s* b, int mode, int index) {
    if (DelayEntry(b, mode, index, u5m_dlylr_st, StereoDelayFixed, {0, 1, 2, 3, 4, 5, 9, 12, 14})) {
        DelayLr(b, index, true);
    }
}

void EchoFixed(UP_CBlock_s* b) {
    // Only the right write point is sent; the left one stays at 1 from the constant words.
    TapAddress(b, kWriteRightSlot, b->GetMemSize(b) / 2 + 1);
    FlatMid(b);
}

// Two separate streams with their own feedback, P1 for the left and P3 for the right. P0 and P5
// place taps behind the left write point, P2 and P6 behind the right.
void u5m_echo(UP_CBlock_s* b, int mode, int index) {
    if (!DelayEntry(b, mode, index, u5m_echo, EchoFixed, {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 14})) {
        return;
    }
    if (TimeTapBranch(b, index, {{0, 6, false}, {2, 30, true}, {5, 51, false}, {6, 57, true}}, kHalfRegion)) {
        return;
    }
    switch (index) {
        case 1:
            SendWords(b, DelayFeedback(b, U(b, 1)), {64});
            break;
        case 3:
            SendWords(b, DelayFeedback(b, U(b, 3)), {71});
            break;
        case 4:
            Damping(b, U(b, 4), true);
            break;
        case 7:
            // One level word for both sides, sent to the slots the constant set leaves out.
            SendWords(b, VolumeWord(U(b, 7)), {76, 83});
            break;
        case 9:
            DelayDryWet(b, 1, true);
            break;
        default:
            break;
    }
}

// ---- Cross delay: two streams at 1 and half the memory plus 1, each tap feeding the other side ----

/** The write address of the stream at 1 (`first`) or of the upper one, as input selection P3 placed it. */
uint32_t CrossStream(const UP_CBlock_s* b, bool first) {
    // Selection 1 exchanges the two write addresses, so the stream at 1 then belongs to the right
    // slot. Comparing the two flags covers the four cases: the first stream resolves to address 1
    // and the other to the upper address, with or without the exchange.
    const bool swapped = U(b, 3) == 1;
    return StoredAddress(b, first == swapped ? kWriteRightSlot : kWriteLeftSlot);
}

void CrossFeedback(UP_CBlock_s* b, int level) {
    const int16_t f = DelayFeedback(b, level);
    // The exchange of the write points also exchanges the feedback paths: slots 64 and 71 carry
    // the word normally, 65 and 72 when swapped. The unused pair is sent as 0 so that the former
    // routing does not stay open.
    const bool swapped = U(b, 3) == 1;
    const int16_t w[4] = {static_cast<int16_t>(swapped ? 0 : f), static_cast<int16_t>(swapped ? 0 : f),
                          static_cast<int16_t>(swapped ? f : 0), static_cast<int16_t>(swapped ? f : 0)};
    static constexpr uint16_t kSlots[4] = {64, 71, 65, 72};
    Coef(b, 4, w, kSlots);
}

// Places both the input words and the write points. Selection 2 feeds both streams; 0 and 1 put
// the mono mix on the left write point, which sits at 1 for selection 0 and in the upper half for
// 1.
void CrossInput(UP_CBlock_s* b) {
    const uint32_t upper = b->GetMemSize(b) / 2 + 1;
    const int sel = U(b, 3);
    if (sel == 2) {
        InputMatrix(b, 32767, 0, 32767);
        WriteAddresses(b, 1, upper);
        b->status = 0;
    } else {
        b->status = b->mode == 1 ? 1 : 0;
        InputMatrix(b, 16384, 16384, 0);
        WriteAddresses(b, sel == 1 ? upper : 1, sel == 1 ? 1 : upper);
    }
    // The feedback routing depends on P3, so it is sent again with the new selection.
    CrossFeedback(b, U(b, 2));
}

// Branch 3 comes first in the setup because branches 0 and 1 read the write points it places.
// Index 2 is absent since CrossInput sends the feedback. A later change of P3 needs no new taps,
// as CrossStream still yields the same two addresses.
void u5m_cdly(UP_CBlock_s* b, int mode, int index) {
    if (!DelayEntry(b, mode, index, u5m_cdly, FlatMid, {3, 0, 1, 4, 9, 12, 14})) {
        return;
    }
    switch (index) {
        case 0:
            // P0 reads the stream at 1 into slot 30 and P1 the upper stream into slot 6, which
            // makes each tap feed the opposite side.
            TapAddress(b, 30, CrossStream(b, true) + DelayLength(b, U(b, 0), kHalfRegion));
            break;
        case 1:
            TapAddress(b, 6, CrossStream(b, false) + DelayLength(b, U(b, 1), kHalfRegion));
            break;
        case 2:
            CrossFeedback(b, U(b, 2));
            break;
        case 3:
            CrossInput(b);
            break;
        case 4:
            Damping(b, U(b, 4), true);
            break;
        case 9:
            DelayDryWet(b, 1, U(b, 3) == 0);
            break;
        default:
            break;
    }
}

// ---- Tempo-synchronised delays: lengths from the tempo and a note, changed behind a short mute ----

double BeatTenthsMs(const UP_CBlock_s* b) {
    // A tempo of 1200 gives 5000, half a second per beat, so the tempo counts tenths of a beat per
    // minute. The lower bound of 1 prevents a division by zero.
    return 6000000.0 / std::max<double>(b->tempo, 1.0);
}

/** A tempo note's length in tenths of a millisecond. */
int32_t TempoBase(const UP_CBlock_s* b, int note) {
    // A note table value of 24 is one beat. At tempo 1200 a value of 12 gives 2500, a quarter of a
    // second.
    return static_cast<int32_t>(
        std::trunc(BeatTenthsMs(b) * (double{up_tNote[std::clamp(note, 0, 19)]} / 24.0)));
}

/** An offset parameter (1..127, 64 none) in tenths of a millisecond. */
int32_t TempoOffset(int p) {
    // One step is 10 tenths, a millisecond: 1 gives -630, 64 gives 0 and 127 gives 630.
    return 10 * p - 640;
}

/** A length in samples; a time of 0 or less is one sample, so a length never vanishes. */
uint32_t TempoLength(const UP_CBlock_s* b, int32_t time) {
    return time <= 0 ? 1u : up_CalDly10(b->sampleRate, static_cast<uint32_t>(time));
}

// Lengths in samples, relative to a write point and not yet addresses.
struct TempoLengths {
    uint32_t left;
    uint32_t right;
    uint32_t feedback;
};

/**
 * Three lengths from a base and the two offsets, the base halved until all fit below their limits. The
 * halving stops at base 0, where each length is also held inside its region.
 */
TempoLengths FitTempo(const UP_CBlock_s* b, int32_t base, int32_t a, int32_t c, uint32_t wl, uint32_t lLimit,
                      uint32_t wr, uint32_t rLimit) {
    for (;;) {
        // `a` moves left and right apart and `c` shifts the three lengths together. Base 5000, a =
        // 100 and c = 20 give times of 5120, 4920 and 5020.
        const TempoLengths t{TempoLength(b, base + a + c), TempoLength(b, base - a + c),
                             TempoLength(b, base + c)};
        // The comparison is between end addresses and limits, so the write point counts towards
        // the space used. The feedback length is checked against the right stream's limit.
        if (wl + t.left < lLimit && wr + t.right < rLimit && wr + t.feedback < rLimit) {
            return t;
        }
        // Halving a positive base reaches 0 in the end, so the loop stops even when the offsets
        // alone are too long. The lengths are then cut to end one sample before the limit.
        if (base == 0) {
            return {std::min(t.left, lLimit - wl - 1), std::min(t.right, rLimit - wr - 1),
                    std::min(t.feedback, rLimit - wr - 1)};
        }
        // Halving keeps the echo on a musical division of the chosen note instead of cutting it at
        // an arbitrary length.
        base /= 2;
    }
}

/** Mutes the feedback and the wet levels, then runs `setter` 4 ticks later (at once while held). */
void DeferDelayChange(UP_CBlock_s* b, void (*setter)(void*)) {
    // During setup nothing is sounding that needs muting, and later setup branches expect the taps
    // to be placed, so the setter runs straight away.
    if (b->hold == 1) {
        setter(b);
        return;
    }
    // Muting comes before the timer so that the jump of the read points is not heard. The setter
    // ends by sending feedback and dry/wet again, which lifts the mute.
    u5m_tdly_mute_on(b);
    up_TimerAttach(&b->timers[1], setter, b, 4, 0);
}

// Picks the dry/wet table by config; the delays without tempo use table 1 in both cases.
void TempoDryWet(UP_CBlock_s* b, bool stereoOff) {
    DelayDryWet(b, b->config == 1 ? 0 : 1, stereoOff);
}

// Writes all four feedback slots, including zeros for the paths not used, so it also restores the
// routing after the mute.
void TempoFeedback(UP_CBlock_s* b, bool stereo) {
    const int16_t f = DelayFeedback(b, U(b, 1));
    const int16_t w[4] = {f, 0, static_cast<int16_t>(stereo ? f : 0), 0};
    static constexpr uint16_t kSlots[4] = {64, 65, 71, 72};
    Coef(b, 4, w, kSlots);
}

// The feedback taps of both sides have the same length, while the output taps differ by the
// left/right offset. The mono delay passes the same address for both write points.
void SendTempoTaps(UP_CBlock_s* b, uint32_t w, uint32_t r, const TempoLengths& t) {
    const uint32_t a[4] = {w + t.feedback, w + t.left, r + t.feedback, r + t.right};
    static constexpr uint16_t kSlots[4] = {6, 51, 30, 57};
    Adrs(b, 4, a, kSlots);
}

bool TempoEntry(UP_CBlock_s* b, int mode, int index, TypeRoutine routine, void (*fixed)(UP_CBlock_s*),
                std::initializer_list<int> setup) {
    // A tempo change and hidden index 1 recompute the lengths.
    if ((mode == UP_ENTRY_EVENT && index == 11) || (mode == UP_ENTRY_HIDDEN && index == 1)) {
        // Branch 0 recomputes the lengths from the note, the offsets and the tempo together.
        routine(b, UP_ENTRY_USER, 0);
        return false;
    }
    // Other events end here, before DelayEntry sees them.
    return mode != UP_ENTRY_EVENT && DelayEntry(b, mode, index, routine, fixed, setup);
}

void TempoDelayFixed(UP_CBlock_s* b) {
    InputMatrix(b, 16384, 16384, 0);
    FlatMid(b);
}

void TempoEchoFixed(UP_CBlock_s* b) {
    // The setup's branch 0 reads this address to place the right taps, so it belongs in the fixed
    // words.
    TapAddress(b, kWriteRightSlot, b->GetMemSize(b) / 2 + 1);
    InputMatrix(b, 32767, 0, 32767);
    FlatMid(b);
}

/** The tempo delay and echo share their branches; only the setter and the feedback routing differ. */
void TempoDelayBranch(UP_CBlock_s* b, int index, void (*setter)(void*), bool stereo) {
    // The note and the two offsets lead to the same recalculation because the fit depends on the
    // three together. For this reason the setup lists name 0 but not 3 or 4.
    switch (index) {
        case 0:
        case 3:
        case 4:
            DeferDelayChange(b, setter);
            break;
        case 1:
            TempoFeedback(b, stereo);
            break;
        case 2:
            Damping(b, U(b, 2), true);
            break;
        case 9:
            TempoDryWet(b, true);
            break;
        default:
            break;
    }
}

void u5m_tdly(UP_CBlock_s* b, int mode, int index) {
    if (TempoEntry(b, mode, index, u5m_tdly, TempoDelayFixed, {0, 1, 2, 9, 12, 14})) {
        TempoDelayBranch(b, index, u5m_tdly_delay_setting, false);
    }
}

void u5m_techo(UP_CBlock_s* b, int mode, int index) {
    if (TempoEntry(b, mode, index, u5m_techo, TempoEchoFixed, {0, 1, 2, 9, 12, 14})) {
        TempoDelayBranch(b, index, u5m_techo_delay_setting, true);
    }
}

// The input selection comes first in the setup, as the setter takes its bases from the write
// points. The second note (1) and the offset (5) are covered by branch 0.
void u5m_tcrs(UP_CBlock_s* b, int mode, int index) {
    if (!TempoEntry(b, mode, index, u5m_tcrs, FlatMid, {3, 0, 2, 4, 9, 12, 14})) {
        return;
    }
    switch (index) {
        case 0:
        case 1:
        case 5:
            DeferDelayChange(b, u5m_tcrs_delay_setting);
            break;
        case 2:
            CrossFeedback(b, U(b, 2));
            break;
        case 3:
            CrossInput(b);
            break;
        case 4:
            Damping(b, U(b, 4), true);
            break;
        case 9:
            TempoDryWet(b, U(b, 3) == 0);
            break;
        default:
            break;
    }
}

/** A cross-delay tap behind `stream`: the note's base halved until it fits half the memory. */
uint32_t CrossTempoTap(const UP_CBlock_s* b, uint32_t stream, int note, int32_t offset) {
    int32_t base = TempoBase(b, note);
    uint32_t length = TempoLength(b, base + offset);
    // With no offset at tempo 1200 and 44100 Hz, a note of four beats needs 88200 samples, is over
    // the 65534 limit and is halved to 44100. The test on the base ends the loop when the offset
    // alone is too long.
    while (length > kHalfRegion - 2 && base > 0) {
        base /= 2;
        length = TempoLength(b, base + offset);
    }
    // Held inside the stream's region even when the offset alone is too long.
    return stream + std::min(length, kHalfRegion - 2);
}

// ---- Rotary speakers, tremolo, auto pan, vibe and ambience ----

/** The level types' wet word: H0 alone, no dry path. */
void LevelWet(UP_CBlock_s* b) {
    // Uses the wet slots of DryWet but a different conversion, since there is no P9 share to mix
    // in.
    const int16_t w = up_GetLvlCoe(static_cast<int16_t>(b->hprm[0]), 2);
    SendWords(b, w, {78, 85});
}

bool LevelEntry(UP_CBlock_s* b, int mode, int index, TypeRoutine routine, void (*fixed)(UP_CBlock_s*),
                std::initializer_list<int> setup) {
    if (mode == UP_ENTRY_SETUP) {
        Initialise(b, routine, fixed, setup);
        // Initialise has already released the block, so it is held again for the wet word. H0 has
        // no user branch in these types and would otherwise be missing from the setup.
        b->hold = 1;
        LevelWet(b);
        b->hold = 0;
        return false;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            LevelWet(b);
        }
        return false;
    }
    // Unlike ModulationEntry this leaves the equaliser indexes to the caller, because u5m_rot2
    // gives them another meaning; tremolo and auto pan call ModulationEq themselves.
    return mode == UP_ENTRY_USER;
}

// Sets status to 1 when the all-wet mode is on and the caller's condition holds. Types without an
// input mode pass true.
void ModeStatus(UP_CBlock_s* b, bool monoOrAlways) {
    b->status = b->mode == 1 && monoOrAlways ? 1 : 0;
}

/** The tremolo and auto pan speed: a tempo note's rate for their tempo-synchronised types. */
void SpeedOrTempo(UP_CBlock_s* b, bool tempo) {
    if (tempo) {
        const uint16_t code = up_CnvTempoNoteToSwpRegHz(b->tempo, U(b, 0));
        for (const int k : {0, 1}) {
            uint16_t* w = LfoWords(b, k);
            // Keeps bit 10 of the speed word and replaces the low ten bits with the rate code, as
            // the tempo flanger does.
            w[0] = static_cast<uint16_t>((w[0] & 0x0400u) | (code & 0x03FFu));
        }
    } else {
        for (const int k : {0, 1}) {
            up_SetLfo(1, U(b, 0), 0, LfoWords(b, k));
        }
    }
    static constexpr uint16_t kLfos[2] = {0, 1};
    b->SendLfo(b, 1, 2, kLfos);
}

/** Index 11 a new tempo; 12 and 13 restart the LFOs when `select` says so. */
void TempoEvent(UP_CBlock_s* b, int index, int select, void (*speed)(UP_CBlock_s*)) {
    // `select` is the type's restart option: 1 follows event 12, 2 follows event 13, and 0 follows
    // neither.
    if (index == 11) {
        speed(b);
    } else if ((index == 12 && select == 1) || (index == 13 && select == 2)) {
        b->SendLfoReset(b);
    }
}

// Moves LFO 1 alone, so P13 sets its distance from LFO 0.
void PhaseDifference(UP_CBlock_s* b) {
    up_SetLfo(4, U(b, 13), 0, LfoWords(b, 1));
    static constexpr uint16_t kLfo1[1] = {1};
    b->SendLfo(b, 3, 1, kLfo1);
}

/**
 * Tremolo and vibe input: stereo writes the right input at 1024 and reads it a sample later; mono puts
 * the mix on the left write point.
 */
void ShortInput(UP_CBlock_s* b, bool fourTaps) {
    const bool stereo = U(b, 14) == 1;
    ModeStatus(b, !stereo);
    // Stereo sends the left input at full level; mono adds half of each input.
    const int16_t input[2] = {static_cast<int16_t>(stereo ? 32767 : 16384),
                              static_cast<int16_t>(stereo ? 0 : 16384)};
    Coef(b, 2, input, tacm_mod_rwm);
    const uint32_t r = stereo ? 1024u : 0u;
    // These types modulate mainly the level, so the read point lies just one sample behind the
    // write point: 1025 in stereo, or one past the stored left write address in mono.
    const uint32_t tap = stereo ? 1025u : StoredAddress(b, kWriteLeftSlot) + 1;
    const uint32_t a[5] = {r, tap, tap, tap, tap};
    // Starts at the right write point. Three entries reach the first tap's pair of slots; the vibe
    // also moves the second pair, slots 57 and 60.
    Adrs(b, fourTaps ? 5 : 3, a, tadm_mod_cho + 5);
}

// Position in kTypes of the tremolo with layout t.
constexpr uint8_t kTempoTremolo = 37;
// Position in kTypes of the auto pan with layout u.
constexpr uint8_t kTempoAutoPan = 38;

// Takes just the block so that TempoEvent can call it through a pointer, for both the tremolo and
// the auto pan.
void TremoloSpeed(UP_CBlock_s* b) {
    SpeedOrTempo(b, b->localType == kTempoTremolo || b->localType == kTempoAutoPan);
}

void AmDepth(UP_CBlock_s* b, int p) {
    SendWords(b, static_cast<int16_t>(up_SetLfoad(p)), {5, 28});
}

// One depth parameter drives both level and delay modulation. This type has no address branch, so
// the taps stay where its constant words put them.
void u5m_rot1(UP_CBlock_s* b, int mode, int index) {
    if (!ModulationEntry(b, mode, index, u5m_rot1, nullptr, {0, 1, 5, 7, 9, 10})) {
        return;
    }
    switch (index) {
        case 0: {
            for (const int k : {0, 1, 2}) {
                up_SetLfo(1, U(b, 0), 0, LfoWords(b, k));
            }
            // LFO 3 gets the same speed code with third argument 1, where the other three use 0.
            up_SetLfo(1, U(b, 0), 1, LfoWords(b, 3));
            static constexpr uint16_t kLfos[4] = {0, 1, 2, 3};
            b->SendLfo(b, 1, 4, kLfos);
            break;
        }
        case 1: {
            const int p = U(b, 1);
            // The level depth rises twice as fast as P1 and stops at 64, while the delay depth is
            // a quarter of it: P1 = 20 gives 40 and 5, P1 = 127 gives 64 and 31.
            SendWords(b, static_cast<int16_t>(up_SetLfoad(p < 32 ? 2 * p : 64)), {5, 28, 49});
            SendWords(b, static_cast<int16_t>(up_SetLfopd(p / 4)), {4, 27, 48, 55});
            break;
        }
        case 9:
            ChorusDryWet(b);
            break;
        default:
            break;
    }
}

// The two channels carry different bands in this type, so their mid sections are designed
// separately and Section, which makes both channels equal, is not used.
void Rot2Fixed(UP_CBlock_s* b) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, 2, 2, 5, 8, 64, 7, w);
    Coef(b, 5, w, tacm_mod_f1);
    up_SetIIR(b->sampleRate, 2, 2, 2, 10, 45, 70, 10, w);
    Coef(b, 5, w, tacm_mod_f4);
}

void u5m_rot2(UP_CBlock_s* b, int mode, int index) {
    // The setup list has one index per shelf (5 and 7). LevelEntry adds the wet level afterwards,
    // and ModulationEq is not called because P10 and P11 are the crossover and the phase here.
    if (!LevelEntry(b, mode, index, u5m_rot2, Rot2Fixed, {0, 1, 2, 3, 5, 7, 9, 10, 11})) {
        return;
    }
    int16_t w[5] = {};
    switch (index) {
        case 0: {
            for (const int k : {0, 1, 2, 3}) {
                // Even LFOs pass 0 and odd ones 1 as the third argument, which puts them in two
                // groups with the same speed code.
                up_SetLfo(1, U(b, 0), k % 2, LfoWords(b, k));
            }
            static constexpr uint16_t kLfos[4] = {0, 1, 2, 3};
            b->SendLfo(b, 1, 4, kLfos);
            break;
        }
        case 1:
            // P1 and P2 act on separate slots. Their delay depths are scaled differently: 127
            // gives 31 through the division by 4, and 15 through the division by 8 for P2.
            SendWords(b, static_cast<int16_t>(up_SetLfoad(U(b, 1))), {5, 49});
            SendWords(b, static_cast<int16_t>(up_SetLfopd(U(b, 1) / 4)), {4, 48});
            break;
        case 2:
            SendWords(b, static_cast<int16_t>(up_SetLfoad(U(b, 2))), {28, 56});
            SendWords(b, static_cast<int16_t>(up_SetLfopd(U(b, 2) / 8)), {27, 55});
            break;
        case 3:
            // A crossfade between two slot pairs: P3 = 64 gives both the code 64, while 127 gives
            // 1 and 127.
            SendWords(b, up_GetWetCoe(0, 128 - U(b, 3), 64, 0), {75, 84});
            SendWords(b, up_GetWetCoe(0, U(b, 3), 64, 0), {82, 77});
            break;
        case 5:
        case 6:
            // The shelves go to one channel each, low on the low band and high on the high band.
            up_SetIIR(b->sampleRate, 2, 4, 4, 2, U(b, 5), U(b, 6), 0, w);
            Coef(b, 5, w, tacm_mod_f2);
            break;
        case 7:
        case 8:
            up_SetIIR(b->sampleRate, 2, 4, 4, 3, U(b, 7), U(b, 8), 0, w);
            Coef(b, 5, w, tacm_mod_f5);
            break;
        case 10:
            // The crossover: the left channel becomes the low band, the right the high band.
            up_SetIIR(b->sampleRate, 2, 1, 1, 0, U(b, 10), 64, 7, w);
            Coef(b, 5, w, tacm_mod_f0);
            up_SetIIR(b->sampleRate, 2, 1, 1, 1, U(b, 10), 64, 7, w);
            Coef(b, 5, w, tacm_mod_f3);
            break;
        case 11: {
            // The two phases stay 60 steps apart, half of the 120-step cycle. P11 from 0 to 60
            // moves them from 4 and 64 to 64 and 124.
            up_SetLfo(4, U(b, 11) + 4, 0, LfoWords(b, 1));
            up_SetLfo(4, U(b, 11) + 64, 0, LfoWords(b, 2));
            static constexpr uint16_t kLfos[2] = {1, 2};
            b->SendLfo(b, 3, 2, kLfos);
            break;
        }
        case 9:
            ModeStatus(b, true);
            break;
        default:
            break;
    }
}

void u5m_trem(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_EVENT) {
        if (b->localType == kTempoTremolo) {
            TempoEvent(b, index, U(b, 15), TremoloSpeed);
        }
        return;
    }
    // Short-circuit order matters: the equaliser test sends words, so it runs only once LevelEntry
    // has confirmed a user parameter. Index 9 is not in the setup list because branch 14 sets the
    // same status.
    if (!LevelEntry(b, mode, index, u5m_trem, nullptr, {0, 1, 2, 5, 7, 10, 13, 14}) ||
        ModulationEq(b, index)) {
        return;
    }
    switch (index) {
        case 0:
            TremoloSpeed(b);
            break;
        case 1:
            AmDepth(b, U(b, 1));
            break;
        case 2:
            // A quarter of P2, so 127 gives a delay depth code of 31.
            SendWords(b, static_cast<int16_t>(up_SetLfopd(U(b, 2) / 4)), {4, 27});
            break;
        case 13:
            PhaseDifference(b);
            break;
        case 14:
            ShortInput(b, false);
            break;
        case 9:
            ModeStatus(b, U(b, 14) == 0);
            break;
        default:
            break;
    }
}

// Starting phase codes of LFO 0 and LFO 1; the path of the sound follows from their distance.
struct Direction {
    uint8_t phase0;
    uint8_t phase1;
};
// Indexed by P3. On the 120-step scale 64 and 124 are half a cycle apart, 64 and 84 a sixth, 64
// and 94 a quarter; swapping a pair reverses the direction. Entry 5 repeats the phases of entry 0
// with the other waveform.
constexpr Direction kDirections[6] = {{64, 124}, {84, 64}, {64, 84}, {94, 64}, {64, 94}, {64, 124}};

/** The pan direction: sines for 0 to 4, a bipolar triangle clamped into a trapezoid for 5. */
void PanDirection(UP_CBlock_s* b) {
    // Keeps the index inside the six entries.
    const int p = std::clamp(U(b, 3), 0, 5);
    const bool trapezoid = p == 5;
    for (const int k : {0, 1}) {
        up_SetLfo(2, trapezoid ? 1 : 0, 0, LfoWords(b, k));
    }
    up_SetLfo(4, kDirections[p].phase0, 0, LfoWords(b, 0));
    up_SetLfo(4, kDirections[p].phase1, 0, LfoWords(b, 1));
    for (const int k : {0, 1}) {
        up_SetLfo(3, trapezoid ? 0 : 4, 0, LfoWords(b, k));
    }
    static constexpr uint16_t kLfos[2] = {0, 1};
    b->SendLfo(b, 3, 2, kLfos);
    // The triangle needs a larger gain, 15360 in place of 2048, to run into the limits that form
    // the trapezoid, and an offset of 16384 to centre it. The sines get no offset.
    const auto offset = static_cast<int16_t>(trapezoid ? 16384 : 0);
    const auto gain = static_cast<int16_t>(trapezoid ? 15360 : 2048);
    const int16_t w[4] = {offset, offset, gain, gain};
    Coef(b, 4, w, tacm_mod_lof);
}

void u5m_auto(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_EVENT) {
        if (b->localType == kTempoAutoPan) {
            TempoEvent(b, index, U(b, 15), TremoloSpeed);
        }
        return;
    }
    // The setup list leaves out 1 and 2 because branch 3 runs both.
    if (!LevelEntry(b, mode, index, u5m_auto, nullptr, {0, 3, 5, 7, 9, 10}) || ModulationEq(b, index)) {
        return;
    }
    switch (index) {
        case 0:
            TremoloSpeed(b);
            break;
        case 3:
            PanDirection(b);
            // The depths are sent again after the direction, since the delay depth in branch 2
            // depends on P3 and would keep the former direction's value.
            u5m_auto(b, UP_ENTRY_USER, 1);
            u5m_auto(b, UP_ENTRY_USER, 2);
            break;
        case 1:
            AmDepth(b, U(b, 1));
            break;
        case 2: {
            // Only the directions that move the sound front to back modulate the delay.
            const bool moves = U(b, 3) == 3 || U(b, 3) == 4;
            // Directions other than 3 and 4 send depth 0, which stops delay modulation left from
            // an earlier choice.
            SendWords(b, static_cast<int16_t>(up_SetLfopd(moves ? U(b, 2) / 4 : 0)), {4, 27});
            break;
        }
        case 9:
            ModeStatus(b, true);
            break;
        default:
            break;
    }
}

void VibeFixed(UP_CBlock_s* b) {
    // The shared tremolo addresses leave these two slots at 0; the vibe reads its second left tap
    // there and needs it one sample behind the write point at 1.
    const uint32_t a[2] = {2, 2};
    static constexpr uint16_t kSlots[2] = {51, 54};
    Adrs(b, 2, a, kSlots);
}

void u5m_vibe(UP_CBlock_s* b, int mode, int index) {
    // Setup is handled here, with the fixed words and its own list, so the later call to
    // ModulationEntry can pass null and an empty list. H0 still reruns branch 9 through that call.
    if (mode == UP_ENTRY_SETUP) {
        Initialise(b, u5m_vibe, VibeFixed, {0, 1, 2, 5, 7, 10, 13, 14, 15, 9});
        return;
    }
    if (!ModulationEntry(b, mode, index, u5m_vibe, nullptr, {})) {
        return;
    }
    switch (index) {
        case 0:
            for (const int k : {0, 1}) {
                up_SetLfo(1, U(b, 0), 0, LfoWords(b, k));
            }
            {
                static constexpr uint16_t kLfos[2] = {0, 1};
                b->SendLfo(b, 1, 2, kLfos);
            }
            break;
        case 1:
            AmDepth(b, U(b, 1));
            break;
        case 2:
            SendWords(b, static_cast<int16_t>(up_SetLfopd(U(b, 2) / 4)), {4, 27});
            break;
        case 13:
            PhaseDifference(b);
            break;
        case 14:
            // Moves both pairs of right taps, because branch 15 can select either pair.
            ShortInput(b, true);
            break;
        case 15: {
            const bool modulated = U(b, 15) == 1;
            // Opens one pair of taps and closes the other: P15 = 1 gives slots 75 and 82 the full
            // word, any other value gives it to 76 and 83. Sending the zeros as well stops both
            // from sounding at once.
            const int16_t w[4] = {
                static_cast<int16_t>(modulated ? 32767 : 0), static_cast<int16_t>(modulated ? 0 : 32767),
                static_cast<int16_t>(modulated ? 32767 : 0), static_cast<int16_t>(modulated ? 0 : 32767)};
            static constexpr uint16_t kSlots[4] = {75, 76, 82, 83};
            Coef(b, 4, w, kSlots);
            break;
        }
        case 9:
            DryWet(b, 0);
            // P14 is the input mode, so status 1 needs mono input and the all-wet mode, the same
            // condition ShortInput applies.
            ModeStatus(b, U(b, 14) == 0);
            break;
        default:
            break;
    }
}

void u5m_ambience(UP_CBlock_s* b, int mode, int index) {
    if (!ModulationEntry(b, mode, index, u5m_ambience, FlatMid, {0, 1, 5, 7, 9})) {
        return;
    }
    switch (index) {
        case 0: {
            // Both sides read the same point of the left stream, so the difference between them
            // comes solely from the signs in branch 1.
            const uint32_t a = StoredAddress(b, kWriteLeftSlot) + DelayOffset(b, U(b, 0)) + 1;
            const uint32_t v[4] = {a, a, a, a};
            static constexpr uint16_t kSlots[4] = {6, 9, 30, 33};
            Adrs(b, 4, v, kSlots);
            break;
        }
        case 1: {
            // Opposite polarities on the two sides widen the image.
            const bool inverted = U(b, 1) == 0;
            // Full scale in either sign; 16 bits reach -32768 on the negative side but 32767 on
            // the positive.
            const int16_t w[2] = {static_cast<int16_t>(inverted ? 32767 : -32768),
                                  static_cast<int16_t>(inverted ? -32768 : 32767)};
            static constexpr uint16_t kSlots[2] = {75, 82};
            Coef(b, 2, w, kSlots);
            break;
        }
        case 9:
            ChorusDryWet(b);
            break;
        default:
            break;
    }
}

}  // namespace

// Closes the four feedback slots and the two wet slots. The dry slots 80 and 87 are left alone, so
// the direct sound continues through the change.
void u5m_tdly_mute_on(UP_CBlock_s* b) {
    SendWords(b, 0, {64, 65, 71, 72, 78, 85});
}

// Has the timer's callback form, and is also called directly during setup. It reads the parameters
// when it runs, so changes made during the mute are included.
void u5m_tdly_delay_setting(void* block) {
    auto* b = static_cast<UP_CBlock_s*>(block);
    const uint32_t w = StoredAddress(b, kWriteLeftSlot);
    // One mono stream: both write points are the same address and both limits are the whole
    // memory.
    const TempoLengths t = FitTempo(b, TempoBase(b, U(b, 0)), TempoOffset(U(b, 3)), TempoOffset(U(b, 4)), w,
                                    kWholeRegion, w, kWholeRegion);
    // Taps are moved first, while feedback and wet are still muted; the two calls after it open
    // them again.
    SendTempoTaps(b, w, w, t);
    TempoFeedback(b, false);
    TempoDryWet(b, true);
}

void u5m_techo_delay_setting(void* block) {
    auto* b = static_cast<UP_CBlock_s*>(block);
    const uint32_t w = StoredAddress(b, kWriteLeftSlot);
    const uint32_t r = StoredAddress(b, kWriteRightSlot);
    // The left stream has to end below 65536, where the upper half begins, and the right one below
    // 131072. With write points at 1 and 65537 both leave room for 65534 samples.
    const TempoLengths t = FitTempo(b, TempoBase(b, U(b, 0)), TempoOffset(U(b, 3)), TempoOffset(U(b, 4)), w,
                                    kHalfRegion, r, kWholeRegion);
    SendTempoTaps(b, w, r, t);
    TempoFeedback(b, true);
    TempoDryWet(b, true);
}

void u5m_tcrs_delay_setting(void* block) {
    auto* b = static_cast<UP_CBlock_s*>(block);
    // The same offset shifts both cross taps.
    const auto o = static_cast<int16_t>(TempoOffset(U(b, 5)));
    // Pairs notes and streams as u5m_cdly does: P0 on the stream at 1 for slot 30, P1 on the upper
    // stream for slot 6. The two are fitted separately, so one may be halved while the other keeps
    // its note.
    const uint32_t tap1 = CrossTempoTap(b, CrossStream(b, true), U(b, 0), o);
    const uint32_t tap0 = CrossTempoTap(b, CrossStream(b, false), U(b, 1), o);
    TapAddress(b, 6, tap0);
    TapAddress(b, 30, tap1);
    // Restores the words closed by the mute, with the feedback routing that the input selection
    // asks for.
    CrossFeedback(b, U(b, 2));
    TempoDryWet(b, U(b, 3) == 0);
}
