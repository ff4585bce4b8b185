/*
 * Test doubles that log what effect code sends, plus a harness that pushes planar audio through a
 * kernel page by page. RecordingRecord fills in a bare block record with callbacks that find their
 * object through `owner` and append to `sends`. RecordingBlock puts a recording kernel behind a
 * real block, so a type change is staged first and reaches the kernel's `calls` list as audio is
 * processed. Both lists keep call order, and entries pack their arguments into two integers.
 */
#include "EffectsTestSupport.h"

#include <up_timer.h>

#include <algorithm>
#include <ostream>

namespace veltrano::test::effects {

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.what << "(" << c.a << ", " << c.b << ")";
}

namespace {

RecordingRecord* Self(UP_CBlock_s* r) {
    // The callbacks capture nothing, so `owner`, set in the constructor, is their way back to the
    // recording object.
    return static_cast<RecordingRecord*>(r->owner);
}

void Note(UP_CBlock_s* r, const char* what, int64_t a = 0, int64_t b = 0) {
    Self(r)->sends.push_back({what, a, b});
}

}  // namespace

RecordingRecord::RecordingRecord() {
    rec.owner = this;
    rec.mode = 2;
    rec.baseType = 123;
    rec.coefCount = UP_COEF_REGS;
    rec.lfoCount = UP_LFO_REGS;
    rec.tableSize = UP_TABLE_SIZE;
    rec.coef = coef;
    rec.adrs = adrs;
    rec.lfo = lfo;
    rec.work = &work;
    rec.GetMemSize = [](UP_CBlock_s*) { return heff::dmi::up::sef::SEF_DELAY_FLOATS; };
    rec.SendHalt = [](UP_CBlock_s* r, uint8_t on) { Note(r, "SendHalt", on); };
    rec.SendMcode16bitData = [](UP_CBlock_s* r, uint16_t step, uint8_t data, uint16_t word) {
        // Data and word share one number, with data above bit 15: data 0x12 and word 0x3456 are
        // noted as 0x123456.
        Note(r, "SendMcode16bitData", step, int64_t{data} << 16 | word);
    };
    rec.SendCoef = [](UP_CBlock_s* r, int count, const int16_t* values, const uint16_t* slots) {
        for (int k = 0; k < count; ++k) {
            // A slot past the register count is not stored, yet it is still noted below, so a test
            // can see the stray send.
            if (slots[k] < r->coefCount) {
                r->coef[slots[k]] = values[k];
            }
            Note(r, r->hold == 1 ? "SendCoef/held" : "SendCoef", slots[k], values[k]);
        }
    };
    rec.SendAdrs = [](UP_CBlock_s* r, int count, const uint32_t* values, const uint16_t* slots) {
        for (int k = 0; k < count; ++k) {
            if (slots[k] < r->coefCount) {
                // Three neighbouring slots share one address register: slots 6, 7 and 8 all land
                // in adrs[2]. The note keeps the undivided slot number.
                r->adrs[slots[k] / 3] = values[k];
            }
            Note(r, r->hold == 1 ? "SendAdrs/held" : "SendAdrs", slots[k], values[k]);
        }
    };
    rec.SendBlockTbl = [](UP_CBlock_s* r, uint32_t first, uint32_t count, const int16_t*) {
        // Only the range is noted; the table values themselves are dropped.
        Note(r, "SendBlockTbl", first, count);
    };
    rec.SendLfo = [](UP_CBlock_s* r, uint16_t which, int count, const uint16_t* numbers) {
        for (int k = 0; k < count; ++k) {
            // One entry per number, so a send with a count of 0 leaves no trace.
            Note(r, r->hold == 1 ? "SendLfo/held" : "SendLfo", which, numbers[k]);
        }
    };
    rec.SendLfoReset = [](UP_CBlock_s* r) { Note(r, "SendLfoReset"); };
    rec.SendBlockIpr = [](UP_CBlock_s* r, uint8_t rate) {
        r->ipr = rate;
        Note(r, "SendBlockIpr", rate);
    };
    rec.ReadMcode16bitData = [](UP_CBlock_s*, uint16_t, uint8_t) { return uint16_t{0}; };
    rec.ReadValue = [](UP_CBlock_s*, uint16_t) { return 0u; };
    up_Timer_Construct(&work.timer);
    // The destructor detaches this same set of timers, so a timer added here must be added there
    // too.
    for (UP_Timer& t : rec.timers) {
        up_Timer_Construct(&t);
    }
}

RecordingRecord::~RecordingRecord() {
    up_TimerDetach(&work.timer);
    for (UP_Timer& t : rec.timers) {
        up_TimerDetach(&t);
    }
}

// Null arrays stand for all zeros; a non-null one must hold UP_PRM_COUNT values. This only fills
// the record: no entry of the family runs until the test calls Entry.
void RecordingRecord::Select(const UP_EffectList* list, uint8_t localType, const uint16_t* user,
                             const uint16_t* hidden) {
    rec.list = list;
    rec.localType = localType;
    for (int i = 0; i < UP_PRM_COUNT; ++i) {
        rec.uprm[i] = user == nullptr ? uint16_t{0} : user[i];
        rec.hprm[i] = hidden == nullptr ? uint16_t{0} : hidden[i];
    }
}

void RecordingRecord::Entry(int mode, int index) {
    if (rec.list != nullptr && rec.list->Entry != nullptr) {
        rec.list->Entry(&rec, mode, index);
    }
}

void RecordingRecord::SetTempo(uint16_t tenthsOfBpm) {
    // The tempo is stored before the event, because the handler reads it from the record. A value
    // of 1200 means 120.0 BPM.
    rec.tempo = tenthsOfBpm;
    Event(11);
}

void RecordingKernel::Reset() {
    calls.push_back({"Reset"});
}
void RecordingKernel::SetSampleRate(float rate) {
    calls.push_back({"SetSampleRate", static_cast<int64_t>(rate)});
}
void RecordingKernel::SetParameter(int id, float value) {
    // The cast drops the fraction, so 0.75 is recorded as 0 and -1.5 as -1.
    calls.push_back({"SetParameter", id, static_cast<int64_t>(value)});
}
void RecordingKernel::SetCoef(short value, uint16_t slot) {
    // The slot is recorded first and the value second, the reverse of the parameter order, to
    // match the entries of RecordingRecord.
    calls.push_back({"SetCoef", slot, value});
}
void RecordingKernel::SetAdrs(uint32_t value, uint16_t slot) {
    calls.push_back({"SetAdrs", slot, value});
}
void RecordingKernel::SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) {
    calls.push_back({"SendMcode16bitData", step, int64_t{data} << 16 | word});
}
void RecordingKernel::SendBlockIpr(uint8_t rate) {
    calls.push_back({"SendBlockIpr", rate});
}
// Passes both channels through unchanged and records nothing, so `calls` holds control calls
// without a page entry between them.
int RecordingKernel::ProcessPage(float** in, float** out, int frames) {
    for (int c = 0; c < 2; ++c) {
        std::copy(in[c], in[c] + frames, out[c]);
    }
    return 0;
}

// The base class is built before `recorder` and the register arrays exist, so they are hooked up
// in the body, and before Initialize runs on them.
RecordingBlock::RecordingBlock(uint8_t mode) : Block(mode, 0, 2), recorder(scratch.data()) {
    rec.coefCount = UP_COEF_REGS;
    rec.lfoCount = UP_LFO_REGS;
    rec.tableSize = UP_TABLE_SIZE;
    rec.coef = coefRegs;
    rec.adrs = adrsRegs;
    rec.lfo = lfoRegs;
    kernel = &recorder;
    Initialize();
}

void RecordingBlock::ResetTimer() {
    up_TimerDetach(&rec.timers[1]);
    up_TimerDetach(&rec.work->timer);
}

void RecordingBlock::WriteRegister(uint16_t reg, uint16_t index, uint16_t value) {
    // Recorded before the base class handles it, so whatever that passes on to the kernel comes
    // later in the list. Index 3 with value 0x10 is noted as 0x30010.
    recorder.calls.push_back({"WriteRegister", reg, int64_t{index} << 16 | value});
    Block::WriteRegister(reg, index, value);
}

// SetType goes first so that the list and local type written to `staged` afterwards win over its
// choice. Unlike in Select, `user` and `hidden` must not be null. The change stays staged until
// audio runs, for example through Settle.
void RecordingBlock::SetTypeAs(uint32_t type, const UP_EffectList* list, uint8_t localType,
                               const uint16_t* user, const uint16_t* hidden) {
    SetType(type, user, hidden);
    staged.list = list;
    staged.localType = localType;
    for (int i = 0; i < UP_PRM_COUNT; ++i) {
        SetUprm(i, user[i]);
        SetHprm(i, hidden[i]);
    }
}

void RecordingBlock::Settle() {
    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    float* io[2] = {a.data(), b.data()};
    Process(io, io, 4096);
    Process(io, io, 4096);
}

std::vector<Call> RecordingBlock::CallsOfLastReset() const {
    const auto& c = recorder.calls;
    auto last = std::find_if(c.rbegin(), c.rend(), [](const Call& x) { return x.what == "Reset"; });
    if (last == c.rend()) {
        return {};
    }
    // base() of a reverse iterator points one past the element found, hence the step back. For
    // SetCoef, SetSampleRate, Reset, SetAdrs it gives Reset, the next check moves to
    // SetSampleRate, and the last three calls are returned.
    auto from = last.base() - 1;
    if (from != c.begin() && (from - 1)->what == "SetSampleRate") {
        --from;
    }
    return {from, c.end()};
}

KernelHarness::KernelHarness()
    : scratch(heff::dmi::up::sef::SEF_SCRATCH_FLOATS, 0.0f),
      delay(heff::dmi::up::sef::SEF_DELAY_FLOATS, 0.0f),
      table(UP_TABLE_SIZE, 0.0f) {}

void KernelHarness::SetLfoPage(int k, float value) {
    std::fill_n(scratch.begin() + heff::dmi::up::sef::SEF_PAGE * k, heff::dmi::up::sef::SEF_PAGE, value);
}

void KernelHarness::Run(heff::dmi::up::sef::McdBase& kernel, const std::vector<float>& left,
                        const std::vector<float>& right, std::vector<float>& outLeft,
                        std::vector<float>& outRight) {
    using heff::dmi::up::sef::SEF_PAGE;
    const int frames = static_cast<int>(std::min(left.size(), right.size()));
    // The outputs are cleared before the inputs are copied, so they must be other vectors than
    // `left` and `right`. Frames beyond the shorter input are ignored.
    outLeft.assign(static_cast<size_t>(frames), 0.0f);
    outRight.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<float> inL(left), inR(right);
    for (int done = 0; done < frames; done += SEF_PAGE) {
        // The last page may be short: with pages of 64, 150 frames run as 64, 64 and 22.
        const int n = std::min(SEF_PAGE, frames - done);
        float* in[2] = {inL.data() + done, inR.data() + done};
        float* out[2] = {outLeft.data() + done, outRight.data() + done};
        kernel.ProcessPage(in, out, n);
    }
}

}  // namespace veltrano::test::effects
