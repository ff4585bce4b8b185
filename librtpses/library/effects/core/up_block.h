#pragma once

#include "up_record.h"

namespace heff::dmi::up {

/**
 * The parameter side of one effect block: the registers of the emulated processor, the user, hidden
 * and control parameters of the current type, and the deferred reset. A type or mode change is staged
 * and applied by the next reset; parameter changes reach the algorithm at once unless a type change
 * is pending. The families see the block only as its record `rec`.
 */
class Block {
public:
    Block(uint8_t mode, uint8_t config, uint16_t third);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    virtual ~Block() = default;

    /** A rate that is not finite or below 1 Hz is ignored. Resets at once. */
    virtual void SetSampleRate(float rate);
    virtual void SetMode(uint8_t mode);
    /** Ignored when a list is null or the base type does not exist. */
    virtual void SetType(uint32_t type, const uint16_t* user, const uint16_t* hidden);
    virtual void SetUprm(int index, uint16_t value);
    virtual uint16_t GetUprm(int index);
    virtual uint16_t GetUmax(int index);
    virtual uint16_t GetUmin(int index);
    virtual void SetHprm(int index, uint16_t value);
    virtual uint16_t GetHprm(int index);
    virtual uint16_t GetHmax(int index);
    virtual uint16_t GetHmin(int index);
    virtual void SetCprm(int index, short value);
    virtual int GetCprm(int index);
    virtual void Process(float** in, float** out, int frames) = 0;
    virtual bool Initialize();
    virtual uint32_t GetMemSize() = 0;
    virtual void SendHalt(uint8_t on);
    virtual void SendMcode16bitData(uint16_t address, uint8_t kind, uint16_t word) = 0;
    /** Register numbers of 96 or more are ignored. */
    virtual void SendCoef(int count, const int16_t* values, const uint16_t* indices);
    virtual void SendAdrs(int count, const uint32_t* values, const uint16_t* indices);
    virtual void SendBlockTbl(uint32_t offset, uint32_t count, const int16_t* words) = 0;
    /** LFO numbers of 6 or more are ignored. */
    virtual void SendLfo(uint16_t mask, int count, const uint16_t* indices);
    virtual void SendLfoReset();
    virtual void SendBlockIpr(uint8_t value) = 0;
    virtual void SetSampleRateSpc(float rate) = 0;
    virtual void SetModeSpc() = 0;
    virtual void SetTypeSpc() = 0;
    virtual void ResetTimer() = 0;
    virtual void ResetSpc() = 0;
    virtual void SetCoef(short value, uint16_t index) = 0;
    virtual void SetAdrs(uint32_t value, uint16_t index) = 0;
    virtual void WriteRegister(uint16_t reg, uint16_t index, uint16_t value) = 0;
    virtual void SetMcd() = 0;
    /** The selected kernel's reading of `item` (0 when it has none). */
    virtual uint32_t ReadValue(uint16_t /*item*/) { return 0; }

    /** The deferred reset: applies a staged mode and type and rewrites every register; only when pending. */
    void Reset();

    bool ResetPending() const { return resetPending; }
    bool TypeChangePending() const { return typeChangePending; }

    UP_CBlock_s rec;

protected:
    UP_Timer* timerHead = nullptr;
    UP_Timer* timerTail = nullptr;
    /** The requested mode, type, list and parameters while a change is pending. */
    UP_CBlock_s staged;
    bool resetPending = true;
    bool modeChangePending = true;
    bool typeChangePending = true;
    int16_t cprm[UP_PRM_COUNT] = {};

private:
    uint16_t Info(int kind, int index);
    uint16_t ActiveUser(int index);
    void Entry(int kind, int index);
};

}  // namespace heff::dmi::up
