#pragma once

#include <cstddef>
#include <cstdint>

/*
 * The block record: the plain view of one effect block that the algorithm families' parameter sides
 * read and write. A family computes register words from the active parameters and the rate and hands
 * them back through the record's function table; it keeps nothing between calls.
 */

struct UP_CBlock_s;

/** A tick timer (one tick = 10 ms of the block's audio). Lists are a head and a tail pointer. */
struct UP_Timer {
    uint8_t period = 0;
    uint8_t countdown = 0;
    int32_t repeat = 0;
    /** 127 attached, 0 detached. */
    uint8_t state = 0;
    void (*callback)(void*) = nullptr;
    void* argument = nullptr;
    UP_Timer* prev = nullptr;
    UP_Timer* next = nullptr;
    UP_Timer** head = nullptr;
    UP_Timer** tail = nullptr;
};

inline constexpr uint8_t UP_TIMER_ATTACHED = 127;

struct UP_CoefInit {
    uint16_t index;
    int16_t value;
};
struct UP_AdrsInit {
    uint16_t index;
    uint32_t value;
};
struct UP_LfoInit {
    uint16_t index;
    uint16_t freq;
    uint16_t wave;
};

/** Initial register words of an algorithm: three lists the block loads at every reset, and one it does not
 * read. */
struct UP_ConstPrm {
    size_t coefCount = 0;
    const UP_CoefInit* coef = nullptr;
    size_t adrsCount = 0;
    const UP_AdrsInit* adrs = nullptr;
    size_t lfoCount = 0;
    const UP_LfoInit* lfo = nullptr;
    size_t otherCount = 0;
    const void* other = nullptr;
};

/** Stores each list with its count taken from its size in bytes (4-, 8-, 6- and 8-byte entries). */
void up_MakeConstPrm(UP_ConstPrm* record, size_t bytes1, const UP_CoefInit* list1, size_t bytes2,
                     const UP_AdrsInit* list2, size_t bytes3, const UP_LfoInit* list3, size_t bytes4,
                     const void* list4);

/** What the block asks of a user or hidden parameter's range. */
enum : int {
    UP_PRM_USER_MAX = 0,
    UP_PRM_USER_MIN = 1,
    UP_PRM_HIDDEN_MAX = 2,
    UP_PRM_HIDDEN_MIN = 3,
};

/** Why the entry function runs: full set-up, or one user or hidden parameter changed. */
enum : int {
    UP_ENTRY_SETUP = 0,
    UP_ENTRY_USER = 1,
    UP_ENTRY_HIDDEN = 2,
};

/** A parameter id list: what PrmInfo gives for the user (0) or hidden (1) parameters of a local type. */
struct UP_PrmInfo_s {
    uint16_t count = 0;
    const uint16_t* ids = nullptr;
};

/** An entry's event mode: tempo-dependent words (index 11) or an LFO restart (12, 13). */
inline constexpr int UP_ENTRY_EVENT = 20;

/**
 * An algorithm family's list record. The block calls GetConstPrm, VarPrmInfo and Entry, each given the
 * record first; the microcode program (96 steps of 12 bytes), PrmInfo, TypInfo and the input-step list
 * are carried for the families' own use and never read by the block. The block's three come first, so a
 * family without the others lists only them.
 */
struct UP_EffectList {
    uint16_t localTypeCount;
    void (*GetConstPrm)(UP_CBlock_s* block, UP_ConstPrm* out);
    uint16_t (*VarPrmInfo)(UP_CBlock_s* block, int kind, int index);
    void (*Entry)(UP_CBlock_s* block, int kind, int index);
    const uint8_t* microcode = nullptr;
    void (*PrmInfo)(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) = nullptr;
    uint16_t (*TypInfo)(UP_CBlock_s* block, int what) = nullptr;
    /** Coefficient slots that scale the block input, zero-padded. */
    const uint16_t* inputSteps = nullptr;
};

/** The family's work record: 8 bytes it may use as it likes, then its repeating timer (disarmed at every
 * reset). */
struct UP_WorkRecord {
    uint8_t data[8] = {};
    UP_Timer timer;
};

inline constexpr int UP_PRM_COUNT = 32;
inline constexpr uint16_t UP_COEF_REGS = 96;
inline constexpr uint16_t UP_ADRS_REGS = 32;
inline constexpr uint16_t UP_LFO_REGS = 6;
inline constexpr uint32_t UP_TABLE_SIZE = 16384;

struct UP_CBlock_s {
    uint16_t variant = 0;
    uint8_t mode = 0;
    uint8_t config = 0;
    uint8_t ipr = 0;
    uint32_t tableBase = 0;
    UP_Timer timers[3];
    uint32_t baseType = 0;
    uint8_t localType = 0;
    /** Active values: as the family must use them, clamped and moved by the control parameters. */
    uint16_t uprm[UP_PRM_COUNT] = {};
    uint16_t hprm[UP_PRM_COUNT] = {};

    uint32_t (*GetMemSize)(UP_CBlock_s*) = nullptr;
    void (*SendHalt)(UP_CBlock_s*, uint8_t on) = nullptr;
    void (*SendMcode16bitData)(UP_CBlock_s*, uint16_t address, uint8_t kind, uint16_t word) = nullptr;
    void (*SendCoef)(UP_CBlock_s*, int count, const int16_t* values, const uint16_t* indices) = nullptr;
    void (*SendAdrs)(UP_CBlock_s*, int count, const uint32_t* values, const uint16_t* indices) = nullptr;
    void (*SendBlockTbl)(UP_CBlock_s*, uint32_t offset, uint32_t count, const int16_t* words) = nullptr;
    void (*SendLfo)(UP_CBlock_s*, uint16_t mask, int count, const uint16_t* indices) = nullptr;
    void (*SendLfoReset)(UP_CBlock_s*) = nullptr;
    void (*SendBlockIpr)(UP_CBlock_s*, uint8_t value) = nullptr;
    /** Reads back a microcode word (the block keeps none: 0). */
    uint16_t (*ReadMcode16bitData)(UP_CBlock_s*, uint16_t address, uint8_t word) = nullptr;
    /** A live value of the selected kernel (0 for an item it does not read). */
    uint32_t (*ReadValue)(UP_CBlock_s*, uint16_t item) = nullptr;

    uint16_t coefCount = 0;
    uint16_t lfoCount = 0;
    uint32_t tableSize = 0;
    int16_t* coef = nullptr;
    uint32_t* adrs = nullptr;
    /** Two words per LFO register: frequency, then wave. */
    uint16_t* lfo = nullptr;
    UP_WorkRecord* work = nullptr;
    const UP_EffectList* list = nullptr;
    uint32_t sampleRate = 44100;
    /** Tenths of a beat per minute. */
    uint16_t tempo = 1200;
    uint8_t level = 64;
    /** While 1, coefficient, address and LFO sends only update the stored arrays. */
    uint8_t hold = 0;
    uint8_t status = 0;
    void (*postInit)(UP_CBlock_s*) = nullptr;
    void (*displayData)(UP_CBlock_s*, void* out) = nullptr;

    uint16_t third = 0;
    /** The owning block object. */
    void* owner = nullptr;
};
