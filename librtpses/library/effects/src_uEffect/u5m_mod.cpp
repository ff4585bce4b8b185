#include "u5m_mod.h"

#include <iterator>

/*
 * The modulation and delay family's parameter side: forty local types over one kernel. This file holds
 * the family's tables (types, parameter layouts, constant words, slot lists) and the family routines;
 * the per-type routines fill the routine table as their types are built.
 */

namespace {

// Maxima computed from the block: the whole delay memory, half of it, and the tempo option.
constexpr uint16_t kM = 65535;
constexpr uint16_t kH = 65534;
constexpr uint16_t kC = 65533;

struct Parameter {
    uint16_t id;
    uint16_t min;
    uint16_t max;
};

enum Layout : uint8_t { La, Lb, Lc, Ld, Le, Lf, Lg, Lh, Li, Lj, Lk, Ll, Lm, Ln, Lo, Lp, Lq, Lr, Ls, Lt, Lu };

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

struct LocalType {
    uint16_t typeId;
    /** Index into the routine table; -1 for the no-effect and through types. */
    int8_t routine;
    uint8_t constants;
    Layout layout;
};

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

/** The per-type routines, by `Routine`; a type whose routine is not in place gets no words. */
constexpr TypeRoutine kRoutines[kRoutineCount] = {};

// ---- Constant words ----

constexpr UP_CoefInit tc_cthrough[] = {{7, 8192},  {30, 8192},  {81, 8192},  {88, 8192},
                                       {80, 8192}, {87, 8192},  {12, 16384}, {17, 8192},
                                       {22, 2048}, {35, 16384}, {40, 8192},  {45, 2048}};
constexpr UP_CoefInit tc_cchorus[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192}, {67, 32767},
                                      {74, 32767}, {75, 32767}, {82, 32767}, {0, 2048},  {23, 2048}};
constexpr UP_CoefInit tc_cceleste[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                       {74, 32767}, {75, 32767}, {76, 32767}, {82, 32767},
                                       {83, 32767}, {0, 2048},   {23, 2048}};
constexpr UP_CoefInit tc_csympho[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {75, 32767}, {76, 32767}, {82, 32767}, {84, 32767},
                                      {0, 2048},   {23, 2048},  {25, 21845}, {46, -21846}};
constexpr UP_CoefInit tc_cdlylcr[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {76, 32767}, {77, 32767}, {82, 32767}, {83, 32767}};
constexpr UP_CoefInit tc_cdlylr[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                     {67, 16384}, {68, 16384}, {76, 32767}, {83, 32767}};
constexpr UP_CoefInit tc_cecho[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                    {67, 32767}, {74, 32767}, {75, 32767}, {82, 32767}};
constexpr UP_CoefInit tc_crotsp1[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},  {67, 16384},
                                      {68, 16384}, {75, 32767}, {76, 32767}, {77, 32767}, {82, 32767},
                                      {83, 32767}, {84, 32767}, {0, 2048},   {23, 2048}};
constexpr UP_CoefInit tc_crotsp2[] = {{7, 4096},  {30, 4096},  {29, 4096},  {6, 4096}, {81, 8192},
                                      {88, 8192}, {67, 32767}, {74, 32767}, {0, 2048}, {23, 2048}};
constexpr UP_CoefInit tc_ctremolo[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192}, {74, 32767},
                                       {75, 32767}, {82, 32767}, {0, 2048},  {23, 2048}};
constexpr UP_CoefInit tc_cautopan[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192},
                                       {67, 16384}, {68, 16384}, {1, 16384}, {24, 16384},
                                       {75, 32767}, {82, 32767}, {0, 15360}, {23, 15360}};
constexpr UP_CoefInit tc_cambience[] = {{7, 8192},   {30, 8192},  {81, 8192}, {88, 8192},
                                        {67, 16384}, {68, 16384}, {0, 2048},  {23, 2048}};
constexpr UP_CoefInit tc_cchorus3s[] = {{7, 8192},   {30, 8192},  {81, 8192},  {88, 8192},
                                        {67, 32767}, {74, 32767}, {75, 32767}, {76, 32767},
                                        {82, 32767}, {83, 32767}, {0, 2048},   {23, 2048}};

constexpr UP_AdrsInit tc_amod1[] = {{69, 1}, {6, 0},  {9, 0},  {51, 0}, {54, 0},
                                    {75, 0}, {30, 0}, {33, 0}, {57, 0}, {60, 0}};
constexpr UP_AdrsInit tc_arotsp1[] = {{69, 1}, {6, 2},  {9, 2},  {51, 2}, {54, 2},
                                      {75, 0}, {30, 2}, {33, 2}, {57, 2}, {60, 2}};
constexpr UP_AdrsInit tc_arotsp2[] = {{69, 1},    {6, 2},     {9, 2},     {51, 2},    {54, 2},
                                      {75, 2049}, {30, 2050}, {33, 2050}, {57, 2050}, {60, 2050}};
constexpr UP_AdrsInit tc_atremolo[] = {{69, 1}, {6, 2},  {9, 2},  {51, 0}, {54, 0},
                                       {75, 0}, {30, 0}, {33, 0}, {57, 0}, {60, 0}};
constexpr UP_AdrsInit tc_aautopan[] = {{69, 1}, {6, 2},  {9, 2},  {51, 0}, {54, 0},
                                       {75, 0}, {30, 2}, {33, 2}, {57, 0}, {60, 0}};

constexpr UP_LfoInit tc_lchorus[] = {{0, 0, 0x0000}, {1, 0, 0x0800}};
constexpr const UP_LfoInit (&tc_lautopan)[2] = tc_lchorus;
constexpr UP_LfoInit tc_lceleste[] = {{0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x4B00}};
constexpr UP_LfoInit tc_lsympho[] = {
    {0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x0000}, {4, 0, 0xAC00}};
constexpr UP_LfoInit tc_lrotsp1[] = {{0, 0, 0x4000}, {1, 0, 0x4500}, {2, 0, 0x4B00}, {3, 0, 0x4400}};
constexpr UP_LfoInit tc_lrotsp2[] = {{0, 0, 0x4000}, {1, 0, 0x4E00}, {2, 0, 0x4600}, {3, 0, 0x4800}};
constexpr UP_LfoInit tc_ltremolo[] = {{0, 0, 0x4000}, {1, 0, 0x4000}};
constexpr UP_LfoInit tc_lchorus3s[] = {{0, 0, 0x0500}, {1, 0, 0x0B00}, {2, 0, 0x4D00}, {3, 0, 0x4300}};

struct ConstantSet {
    const UP_CoefInit* coef;
    size_t coefBytes;
    const UP_AdrsInit* adrs;
    size_t adrsBytes;
    const UP_LfoInit* lfo;
    size_t lfoBytes;
};

#define U5M_SET(c, a, l) \
    { c, sizeof c, a, sizeof a, l, sizeof l }
#define U5M_SET_NO_LFO(c, a) \
    { c, sizeof c, a, sizeof a, nullptr, 0 }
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

constexpr uint16_t kHiddenId = 251;

const LocalType* TypeOf(const UP_CBlock_s* block) {
    return block->localType < U5M_MOD_TYPES ? &kTypes[block->localType] : nullptr;
}

/** The row of parameter ids a layout shows (layouts f and q share one). */
struct IdRows {
    uint16_t ids[21][16];
    constexpr IdRows() : ids{} {
        for (int l = 0; l < 21; ++l) {
            for (int p = 0; p < 16; ++p) {
                ids[l][p] = kLayouts[l][p].id;
            }
        }
    }
};
constexpr IdRows kIdRows;

}  // namespace

// Input steps: the four words of the input matrix.
const uint16_t u5m_ModInputSteps[8] = {6, 7, 29, 30};

void u5m_ModGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    const LocalType* type = TypeOf(block);
    const ConstantSet& s = kSets[type == nullptr || type->constants > 15 ? 0 : type->constants];
    up_MakeConstPrm(out, s.coefBytes, s.coef, s.adrsBytes, s.adrs, s.lfoBytes, s.lfo, 0, nullptr);
}

void u5m_ModPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    const LocalType* type = TypeOf(block);
    static const uint16_t hidden[1] = {kHiddenId};
    if (which == 0 && type != nullptr) {
        out->count = 16;
        out->ids = kIdRows.ids[type->layout == Lq ? Lf : type->layout];
    } else if (which == 1) {
        out->count = 1;
        out->ids = hidden;
    } else {
        out->count = 16;
        out->ids = nullptr;
    }
}

uint16_t u5m_ModVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    const LocalType* type = TypeOf(block);
    if (type == nullptr || index < 0) {
        return 0;
    }
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        return index == 0 ? (what == UP_PRM_HIDDEN_MAX ? uint16_t{76} : uint16_t{52}) : uint16_t{0};
    }
    if ((what != UP_PRM_USER_MAX && what != UP_PRM_USER_MIN) || index > 15) {
        return 0;
    }
    const Parameter& p = kLayouts[type->layout][index];
    if (what == UP_PRM_USER_MIN) {
        return p.min;
    }
    const uint32_t rate = block->sampleRate;
    const uint32_t memory = block->GetMemSize != nullptr ? block->GetMemSize(block) : 0u;
    switch (p.max) {
        case kM:
            return rate == 0 ? uint16_t{0}
                             : static_cast<uint16_t>(static_cast<float>(memory) * 10000.0f /
                                                     static_cast<float>(rate));
        case kH:
            return rate == 0 ? uint16_t{0} : static_cast<uint16_t>(uint64_t{memory} * 5000u / rate);
        case kC:
            return block->config == 1 ? uint16_t{2} : uint16_t{0};
        default:
            return p.max;
    }
}

uint16_t u5m_ModTypInfo(UP_CBlock_s* block, int what) {
    const LocalType* type = TypeOf(block);
    return what == 0 && type != nullptr ? type->typeId : uint16_t{0};
}

void u5m_Mod(UP_CBlock_s* block, int mode, int index) {
    const LocalType* type = TypeOf(block);
    if (type == nullptr || block->localType == 0) {
        return;
    }
    if (block->localType == 1) {
        block->status = 0;
        return;
    }
    if (type->routine >= 0 && kRoutines[type->routine] != nullptr) {
        kRoutines[type->routine](block, mode, index);
    }
}

const UP_EffectList u5m_ModList = {
    U5M_MOD_TYPES, u5m_ModGetConstPrm, u5m_ModVarPrmInfo, u5m_Mod,
    nullptr,       u5m_ModPrmInfo,     u5m_ModTypInfo,    u5m_ModInputSteps,
};

// ---- Slot lists the per-type routines send through ----

const uint16_t tacm_mod_f0[5] = {12, 8, 9, 10, 11};
const uint16_t tacm_mod_f3[5] = {35, 31, 32, 33, 34};
const uint16_t tacm_mod_f1[5] = {17, 13, 14, 15, 16};
const uint16_t tacm_mod_f4[5] = {40, 36, 37, 38, 39};
const uint16_t tacm_mod_f2[5] = {22, 18, 19, 20, 21};
const uint16_t tacm_mod_f5[5] = {45, 41, 42, 43, 44};
const uint16_t tacm_mod_f6[3] = {54, 52, 53};
const uint16_t tacm_mod_f7[3] = {61, 59, 60};
const uint16_t tacm_mod_lpd[7] = {4, 3, 27, 26, 48, 47, 55};
const uint16_t tacm_mod_fbm[6] = {64, 65, 66, 71, 72, 73};
const uint16_t tadm_mod_cho[10] = {69, 6, 9, 51, 54, 75, 30, 33, 57, 60};
const uint16_t tacm_mod_rwm[3] = {67, 68, 74};
const uint16_t tacm_mod_dywt[12] = {80, 79, 78, 75, 76, 77, 87, 86, 85, 82, 83, 84};
const uint16_t tacm_mod_lad[4] = {5, 28, 49, 56};
const uint16_t tacm_mod_lof[4] = {1, 24, 0, 23};
