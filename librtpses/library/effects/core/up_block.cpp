/*
 * Keeps two records of an effect block: staged holds what was requested, rec is what the algorithm
 * runs on. Parameter setters clamp against the staged type's limits, then update rec and call the
 * family's Entry function. The family answers through function pointers in rec, which lead back to
 * the virtual methods here and so to the registers. Reset joins the two records: it copies staged
 * into rec, rebuilds the register arrays from zeros, constants and the family's setup, and writes
 * them all out.
 */
#include "up_block.h"

#include "up_timer.h"
#include "up_types.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace heff::dmi::up {
namespace {

// The constructor stores this as a Block pointer in a void pointer, so the cast back must name
// Block and not a derived class.
Block* Owner(UP_CBlock_s* r) {
    return static_cast<Block*>(r->owner);
}

uint32_t TrGetMemSize(UP_CBlock_s* r) {
    return Owner(r)->GetMemSize();
}
void TrSendHalt(UP_CBlock_s* r, uint8_t on) {
    Owner(r)->SendHalt(on);
}
void TrSendMcode16bitData(UP_CBlock_s* r, uint16_t address, uint8_t kind, uint16_t word) {
    Owner(r)->SendMcode16bitData(address, kind, word);
}
void TrSendCoef(UP_CBlock_s* r, int count, const int16_t* values, const uint16_t* indices) {
    Owner(r)->SendCoef(count, values, indices);
}
void TrSendAdrs(UP_CBlock_s* r, int count, const uint32_t* values, const uint16_t* indices) {
    Owner(r)->SendAdrs(count, values, indices);
}
void TrSendBlockTbl(UP_CBlock_s* r, uint32_t offset, uint32_t count, const int16_t* words) {
    Owner(r)->SendBlockTbl(offset, count, words);
}
void TrSendLfo(UP_CBlock_s* r, uint16_t mask, int count, const uint16_t* indices) {
    Owner(r)->SendLfo(mask, count, indices);
}
void TrSendLfoReset(UP_CBlock_s* r) {
    Owner(r)->SendLfoReset();
}
void TrSendBlockIpr(UP_CBlock_s* r, uint8_t value) {
    Owner(r)->SendBlockIpr(value);
}
uint16_t TrReadMcode(UP_CBlock_s* /*r*/, uint16_t /*address*/, uint8_t /*word*/) {
    return 0;
}
uint32_t TrReadValue(UP_CBlock_s* r, uint16_t item) {
    return Owner(r)->ReadValue(item);
}

bool ValidIndex(int index) {
    return index >= 0 && index < UP_PRM_COUNT;
}

}  // namespace

Block::Block(uint8_t mode, uint8_t config, uint16_t third) {
    rec.owner = this;
    rec.mode = mode;
    rec.config = config;
    rec.third = third;
    rec.GetMemSize = TrGetMemSize;
    rec.SendHalt = TrSendHalt;
    rec.SendMcode16bitData = TrSendMcode16bitData;
    rec.SendCoef = TrSendCoef;
    rec.SendAdrs = TrSendAdrs;
    rec.SendBlockTbl = TrSendBlockTbl;
    rec.SendLfo = TrSendLfo;
    rec.SendLfoReset = TrSendLfoReset;
    rec.SendBlockIpr = TrSendBlockIpr;
    rec.ReadMcode16bitData = TrReadMcode;
    rec.ReadValue = TrReadValue;
    up_Timer_List_Initialize(&timerHead, &timerTail);
    for (UP_Timer& t : rec.timers) {
        up_Timer_List_Construct(&t, &timerHead, &timerTail);
    }
    // Copied last, so that staged also carries the owner and function pointers when it is handed
    // to VarPrmInfo.
    staged = rec;
}

bool Block::Initialize() {
    // Drops whatever was staged before this call; the pending flags are left as they are.
    staged = rec;
    return true;
}

void Block::SetSampleRate(float rate) {
    if (!std::isfinite(rate) || rate < 1.0f) {
        return;
    }
    resetPending = true;
    // The requested record keeps the rate the block was built with: limits are those at 44100 Hz.
    rec.sampleRate = static_cast<uint32_t>(rate);
    SetSampleRateSpc(rate);
    Reset();
}

void Block::SetMode(uint8_t mode) {
    resetPending = true;
    // Until the reset, parameter writes still reach the running algorithm, since those setters
    // test only typeChangePending.
    modeChangePending = true;
    staged.mode = mode;
    SetModeSpc();
}

void Block::SetType(uint32_t type, const uint16_t* user, const uint16_t* hidden) {
    // Limited before the cast, so a huge unsigned type cannot turn into a negative id.
    const int id = static_cast<int>(std::min<uint32_t>(type, UP_BASE_TYPE_IDS));
    if (user == nullptr || hidden == nullptr || !CSefUpBaseEffTyp::GetTypeExists(id)) {
        return;
    }
    resetPending = true;
    // Must be set before the parameter loop: it keeps SetUprm and SetHprm from passing the new
    // type's values to the algorithm still running.
    typeChangePending = true;
    staged.baseType = type;
    // The list must also precede the loop, because the limits used for clamping are looked up
    // through it.
    staged.list = CSefUpBaseEffTyp::GetEffectDataList(id);
    staged.localType = static_cast<uint8_t>(CSefUpBaseEffTyp::GetLocalEffectTypeID(id));
    for (int i = 0; i < UP_PRM_COUNT; ++i) {
        SetUprm(i, user[i]);
        SetHprm(i, hidden[i]);
    }
    // Control offsets belong to the old type; cleared, they let the user values through unchanged
    // at the reset.
    std::fill(std::begin(cprm), std::end(cprm), int16_t{0});
    SetTypeSpc();
}

uint16_t Block::Info(int kind, int index) {
    // With no list both limits read as 0, so any parameter written then is clamped to 0.
    if (staged.list == nullptr || staged.list->VarPrmInfo == nullptr) {
        return 0;
    }
    return staged.list->VarPrmInfo(&staged, kind, index);
}

void Block::Entry(int kind, int index) {
    if (rec.list != nullptr && rec.list->Entry != nullptr) {
        rec.list->Entry(&rec, kind, index);
    }
}

// Adds the control value to the user value as a share of the range, c / 128, and clamps the sum.
// With a range of 0 to 127 and a user value of 64, a control of 32 gives 96, and 127 gives 191,
// held at 127.
uint16_t Block::ActiveUser(int i) {
    const int u = staged.uprm[i];
    const int c = cprm[i];
    if (c == 0) {
        return static_cast<uint16_t>(u);
    }
    const int max = GetUmax(i);
    const int min = GetUmin(i);
    int v = (max - min + 1) * c / 128 + u;
    v = std::min(v, max);
    v = std::max(v, min);
    return static_cast<uint16_t>(v);
}

void Block::SetUprm(int index, uint16_t value) {
    if (!ValidIndex(index)) {
        return;
    }
    const uint16_t max = GetUmax(index);
    const uint16_t min = GetUmin(index);
    // The minimum is applied last, so it wins if the limits ever cross.
    staged.uprm[index] = std::max(std::min(value, max), min);
    if (!typeChangePending) {
        // Stored before Entry runs, because the algorithm is given only the index and must find
        // the value in rec.
        rec.uprm[index] = ActiveUser(index);
        Entry(UP_ENTRY_USER, index);
    }
}

uint16_t Block::GetUprm(int index) {
    // Returns the requested value, without the control offset that rec.uprm may include.
    return ValidIndex(index) ? staged.uprm[index] : uint16_t{0};
}

uint16_t Block::GetUmax(int index) {
    return Info(UP_PRM_USER_MAX, index);
}

uint16_t Block::GetUmin(int index) {
    return Info(UP_PRM_USER_MIN, index);
}

void Block::SetHprm(int index, uint16_t value) {
    if (!ValidIndex(index)) {
        return;
    }
    const uint16_t max = GetHmax(index);
    const uint16_t min = GetHmin(index);
    staged.hprm[index] = std::max(std::min(value, max), min);
    if (!typeChangePending) {
        rec.hprm[index] = staged.hprm[index];
        Entry(UP_ENTRY_HIDDEN, index);
    }
}

uint16_t Block::GetHprm(int index) {
    return ValidIndex(index) ? staged.hprm[index] : uint16_t{0};
}

uint16_t Block::GetHmax(int index) {
    return Info(UP_PRM_HIDDEN_MAX, index);
}

uint16_t Block::GetHmin(int index) {
    return Info(UP_PRM_HIDDEN_MIN, index);
}

void Block::SetCprm(int index, short value) {
    if (!ValidIndex(index)) {
        return;
    }
    // The user value in staged is untouched, so setting the control back to 0 restores it exactly.
    cprm[index] = value;
    if (!typeChangePending) {
        rec.uprm[index] = ActiveUser(index);
        Entry(UP_ENTRY_USER, index);
    }
}

int Block::GetCprm(int index) {
    return ValidIndex(index) ? cprm[index] : 0;
}

void Block::SendHalt(uint8_t /*on*/) {}

void Block::SendCoef(int count, const int16_t* values, const uint16_t* indices) {
    // The whole batch is stored before the first SetCoef, so rec.coef is complete by then. While
    // hold is 1 the values stay in rec only.
    for (int k = 0; k < count; ++k) {
        if (indices[k] < rec.coefCount) {
            rec.coef[indices[k]] = values[k];
        }
    }
    if (rec.hold == 1) {
        return;
    }
    for (int k = 0; k < count; ++k) {
        if (indices[k] < rec.coefCount) {
            SetCoef(values[k], indices[k]);
        }
    }
}

void Block::SendAdrs(int count, const uint32_t* values, const uint16_t* indices) {
    const uint16_t limit = rec.coefCount;
    for (int k = 0; k < count; ++k) {
        if (indices[k] < limit) {
            // Indices are coefficient register numbers, and an address takes three of them: index
            // 6 is stored in rec.adrs[2], while SetAdrs still receives 6.
            rec.adrs[indices[k] / 3] = values[k];
        }
    }
    if (rec.hold == 1) {
        return;
    }
    for (int k = 0; k < count; ++k) {
        if (indices[k] < limit) {
            SetAdrs(values[k], indices[k]);
        }
    }
}

// Sends words already in rec.lfo, so the caller must store them first. Bit 0 of the mask selects
// the frequency words (register 5), bit 1 the wave words (register 6): mask 2 with index 3 writes
// rec.lfo[7] to register 6.
void Block::SendLfo(uint16_t mask, int count, const uint16_t* indices) {
    if (rec.hold == 1) {
        return;
    }
    const int n = std::min(count, 8);
    for (int word = 0; word < 2; ++word) {
        if ((mask & (1u << word)) == 0) {
            continue;
        }
        for (int k = 0; k < n; ++k) {
            if (indices[k] < rec.lfoCount) {
                WriteRegister(static_cast<uint16_t>(5 + word), indices[k], rec.lfo[2 * indices[k] + word]);
            }
        }
    }
}

void Block::SendLfoReset() {
    // One bit per LFO in use, spread over four 16-bit words and written highest word first: six
    // LFOs give 0x3F in m[0], which goes to register 3. Register 4 follows once the mask is
    // complete.
    uint16_t m[4] = {0, 0, 0, 0};
    for (int i = 0; i < rec.lfoCount && i < 64; ++i) {
        m[i / 16] = static_cast<uint16_t>(m[i / 16] | (1u << (i % 16)));
    }
    WriteRegister(0, 0, m[3]);
    WriteRegister(1, 0, m[2]);
    WriteRegister(2, 0, m[1]);
    WriteRegister(3, 0, m[0]);
    WriteRegister(4, 0, 2);
}

void Block::Reset() {
    if (!resetPending) {
        return;
    }
    if (modeChangePending) {
        rec.mode = staged.mode;
        modeChangePending = false;
        // Limits and setup may depend on the mode, so a mode change takes the same path as a type
        // change and recopies the parameters.
        typeChangePending = true;
    }
    if (typeChangePending) {
        rec.baseType = staged.baseType;
        rec.list = staged.list;
        rec.localType = staged.localType;
        // The active values follow the staged ones once the new type rules.
        typeChangePending = false;
        for (int i = 0; i < UP_PRM_COUNT; ++i) {
            rec.uprm[i] = ActiveUser(i);
            rec.hprm[i] = staged.hprm[i];
        }
    }
    // Both hooks run after the copy above, so they find the new mode and type in rec.
    ResetTimer();
    ResetSpc();

    std::fill(rec.coef, rec.coef + rec.coefCount, int16_t{0});
    const uint16_t adrsCount = static_cast<uint16_t>(rec.coefCount / 3);
    if (rec.coefCount > 2) {
        std::fill(rec.adrs, rec.adrs + adrsCount, 0u);
    }
    std::fill(rec.lfo, rec.lfo + 2 * rec.lfoCount, uint16_t{0});

    // Constants go in before the setup entry, which can then overwrite them.
    if (rec.list != nullptr && rec.list->GetConstPrm != nullptr) {
        UP_ConstPrm prm;
        rec.list->GetConstPrm(&rec, &prm);
        for (size_t k = 0; k < prm.coefCount; ++k) {
            if (prm.coef[k].index < rec.coefCount) {
                rec.coef[prm.coef[k].index] = prm.coef[k].value;
            }
        }
        for (size_t k = 0; k < prm.adrsCount; ++k) {
            if (prm.adrs[k].index < rec.coefCount) {
                rec.adrs[prm.adrs[k].index / 3] = prm.adrs[k].value;
            }
        }
        for (size_t k = 0; k < prm.lfoCount; ++k) {
            if (prm.lfo[k].index < rec.lfoCount) {
                rec.lfo[2 * prm.lfo[k].index] = prm.lfo[k].freq;
                rec.lfo[2 * prm.lfo[k].index + 1] = prm.lfo[k].wave;
            }
        }
    }

    // Cleared first, so only a function installed by this setup is run, not one left by an earlier
    // type.
    rec.postInit = nullptr;
    Entry(UP_ENTRY_SETUP, 0);
    if (rec.postInit != nullptr) {
        rec.postInit(&rec);
    }

    // Read before 0 is sent and sent back last, so every register below is written while the value
    // is 0.
    const uint8_t ipr = rec.ipr;
    rec.SendBlockIpr(&rec, 0);
    // Writes directly through SetCoef, so values stored during setup go out even if hold was 1 at
    // the time.
    for (uint16_t i = 0; i < rec.coefCount; ++i) {
        SetCoef(rec.coef[i], i);
    }
    if (rec.coefCount > 2) {
        for (uint16_t k = 0; k < adrsCount; ++k) {
            // The array position is turned back into a register number: address 2 is sent as 6.
            SetAdrs(rec.adrs[k], static_cast<uint16_t>(3 * k));
        }
    }
    for (uint16_t i = 0; i < rec.lfoCount; ++i) {
        WriteRegister(5, i, rec.lfo[2 * i]);
        WriteRegister(6, i, rec.lfo[2 * i + 1]);
    }
    SendLfoReset();
    rec.SendBlockIpr(&rec, ipr);
    // Cleared at the very end; a further Reset then does nothing until a setter raises the flag
    // again.
    resetPending = false;
}

}  // namespace heff::dmi::up
