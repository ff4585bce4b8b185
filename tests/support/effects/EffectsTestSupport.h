#pragma once

#include <sef_block.h>
#include <sef_mcd.h>
#include <up_record.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano::test::effects {

/** One call a double saw: its name and up to two numbers. */
struct Call {
    std::string what;
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c);

/**
 * A block record of its own whose every send is recorded (nothing reaches a kernel): it reaches a
 * family's local types whether or not a base type row names them. Registers are kept as the block keeps
 * them, `hold` included.
 */
class RecordingRecord {
public:
    RecordingRecord();
    /** Detaches the record's timers: a change still pending must not stay in the process-wide list. */
    ~RecordingRecord();
    RecordingRecord(const RecordingRecord&) = delete;
    RecordingRecord& operator=(const RecordingRecord&) = delete;

    /** Points the record at a family and one of its local types, with the given parameter values. */
    void Select(const UP_EffectList* list, uint8_t localType, const uint16_t* user = nullptr,
                const uint16_t* hidden = nullptr);
    void Entry(int mode, int index);
    /** The tempo the tempo-synchronised types read, then their event (mode 20, index 11). */
    void SetTempo(uint16_t tenthsOfBpm);
    void Event(int index) { Entry(UP_ENTRY_EVENT, index); }

    UP_CBlock_s rec;
    std::vector<Call> sends;
    int16_t coef[UP_COEF_REGS] = {};
    uint32_t adrs[UP_ADRS_REGS] = {};
    uint16_t lfo[2 * UP_LFO_REGS] = {};
    UP_WorkRecord work;
};

/** A kernel that records what the block gives it and copies its input; its LFO count and read-back are set
 * by the test. */
class RecordingKernel final : public heff::dmi::up::sef::McdBase {
public:
    using McdBase::McdBase;
    void Reset() override;
    void SetSampleRate(float rate) override;
    void SetParameter(int id, float value) override;
    int GetLfoNums() override { return lfos; }
    void SetCoef(short value, uint16_t slot) override;
    void SetAdrs(uint32_t value, uint16_t slot) override;
    void SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) override;
    void SendBlockIpr(uint8_t rate) override;
    int ProcessPage(float** in, float** out, int frames) override;
    uint32_t ReadValue(uint16_t item) override { return item == readItem ? readValue : 0u; }

    int lfos = 6;
    uint16_t readItem = 0;
    uint32_t readValue = 0;
    std::vector<Call> calls;
};

/** A real block whose every base type runs the recording kernel; LFO register writes are recorded too. */
class RecordingBlock final : public heff::dmi::up::sef::Block {
public:
    RecordingBlock(uint8_t mode = 2);
    void SendBlockTbl(uint32_t, uint32_t, const int16_t*) override {}
    void ResetTimer() override;
    void SetMcd() override { kernel = &recorder; }
    void WriteRegister(uint16_t reg, uint16_t index, uint16_t value) override;
    /** Selects `type` as run by `list`'s local type `localType` (a family's own record for a base type). */
    void SetTypeAs(uint32_t type, const UP_EffectList* list, uint8_t localType, const uint16_t* user,
                   const uint16_t* hidden);
    /** Runs silence until a staged change has been applied and the fade-in has ended. */
    void Settle();
    /** Calls after the kernel's last `Reset`, `SetSampleRate` included. */
    std::vector<Call> CallsOfLastReset() const;

    RecordingKernel recorder;
    int16_t coefRegs[UP_COEF_REGS] = {};
    uint32_t adrsRegs[UP_ADRS_REGS] = {};
    uint16_t lfoRegs[2 * UP_LFO_REGS] = {};
};

/** A kernel's own buffers and a page loop: LFO pages, word writes and planar audio. */
class KernelHarness {
public:
    KernelHarness();
    float* Scratch() { return scratch.data(); }
    float* Delay() { return delay.data(); }
    float* Table() { return table.data(); }
    /** Fills LFO page `k` with one value (what a resting LFO writes). */
    void SetLfoPage(int k, float value);
    /** Runs `frames` frames through the kernel in pages of at most 64, LFO pages held. */
    void Run(heff::dmi::up::sef::McdBase& kernel, const std::vector<float>& left,
             const std::vector<float>& right, std::vector<float>& outLeft, std::vector<float>& outRight);

    std::vector<float> scratch;
    std::vector<float> delay;
    std::vector<float> table;
};

}  // namespace veltrano::test::effects
