/*
 * Runs one effect kernel at a time over two planar channels, in pages of at most SEF_PAGE frames.
 * Register, coefficient and address writes go to the current kernel or its LFOs. A type change
 * fades first: SetTypeSpc aims the output ramps at zero, Process calls Reset once both are there
 * and raises them again, and ResetSpc is where the kernel is swapped and the buffers are cleared.
 * Timers are driven by the count of processed samples, not by a clock.
 */
#include "sef_block.h"

#include "up_timer.h"

#include <hlib_buf.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace heff::dmi::up::sef {

Block::Block(uint8_t mode, uint8_t config, uint16_t third) : up::Block(mode, config, third) {
    // Level and target both start at full range, so a new block does not fade in.
    for (HlibItpLvl& r : ramps) {
        r.level[0] = r.range;
        r.target[0] = r.range;
        r.SetDelta();
    }
    up_Timer_List_Construct(&workRecord.timer, &timerHead, &timerTail);
    // rec and the timer list point into this object, so it must stay at one address.
    rec.work = &workRecord;
}

void Block::SendHalt(uint8_t /*on*/) {}

void Block::SendMcode16bitData(uint16_t address, uint8_t kind, uint16_t word) {
    kernel->SendMcode16bitData(address, kind, word);
}

void Block::SendBlockIpr(uint8_t value) {
    rec.ipr = value;
    kernel->SendBlockIpr(value);
}

void Block::SetCoef(short value, uint16_t index) {
    kernel->SetCoef(value, index);
}

void Block::SetAdrs(uint32_t value, uint16_t index) {
    kernel->SetAdrs(value, index);
}

void Block::ApplyRate(float rate) {
    kernel->SetSampleRate(rate);
    // LFOs beyond the count in use are skipped; ResetSpc calls this again after raising the count.
    for (int k = 0; k < lfosInUse; ++k) {
        lfos[k].SetSampleRate(rate);
    }
}

void Block::SetSampleRateSpc(float rate) {
    ApplyRate(rate);
    for (HlibItpLvl& r : ramps) {
        r.SetSampleRate(rate);
    }
    timerCounter = 0;
    // Timers tick every 10 ms: 441 samples at 44100 Hz. A rate below 100 gives 0, which Process
    // takes as no ticks.
    timerPeriod = static_cast<uint32_t>(rate * 0.01f);
}

void Block::SetModeSpc() {
    // The kernel is given the mode in ResetSpc, so a mode change takes the same fade as a type
    // change.
    SetTypeSpc();
}

void Block::SetTypeSpc() {
    for (HlibItpLvl& r : ramps) {
        // Only the target moves; the old kernel keeps sounding while the level falls.
        r.target[0] = 0.0f;
    }
    // Nothing the old type scheduled may fire into the new one.
    up_TimerDetach(&rec.timers[1]);
    up_TimerDetach(&workRecord.timer);
}

void Block::ResetSpc() {
    // The kernel must be chosen first, because the LFO count, the rate and the reset below all go
    // to the new one.
    SetMcd();
    lfosInUse = std::min(kernel->GetLfoNums(), SEF_LFO_PAGES);
    lfosInUse = std::max(lfosInUse, 0);
    // A kernel selected after a rate change must not keep the rate it had when it last ran; it takes the
    // block's rate before its reset, so that the reset sees it.
    ApplyRate(static_cast<float>(rec.sampleRate));
    kernel->Reset();
    kernel->SetParameter(0, static_cast<float>(rec.mode));
    // The kernels share these buffers, so leftovers of the old effect would be heard in the new
    // one. Clearing follows the kernel's reset, so a kernel cannot leave initial contents here
    // from its Reset.
    scratch.fill(0.0f);
    delay.fill(0.0f);
}

void Block::WriteRegister(uint16_t reg, uint16_t index, uint16_t value) {
    switch (reg) {
        case 3:
            // Register 3 only stores the mask and register 4 applies it, whatever value is written
            // there: mask 5 resets LFOs 0 and 2.
            lfoResetMask = value;
            break;
        case 4:
            for (int k = 0; k < lfosInUse; ++k) {
                if ((lfoResetMask >> k & 1u) != 0) {
                    lfos[k].SetRegReset();
                }
            }
            break;
        case 5:
            if (index < lfosInUse) {
                lfos[index].SetRegFreq(value);
            }
            break;
        case 6:
            if (index < lfosInUse) {
                lfos[index].SetRegWave(value);
            }
            break;
        default:
            break;
    }
}

void Block::ProcessPage(float** in, float** out, int frames) {
    for (int k = 0; k < lfosInUse; ++k) {
        // Each LFO fills its own page of scratch before the kernel runs. More than SEF_PAGE frames
        // would spill into the next LFO's page.
        lfos[k].Process(scratch.data() + SEF_PAGE * k, frames);
    }
    kernel->ProcessPage(in, out, frames);
}

void Block::Process(float** in, float** out, int frames) {
    if (frames <= 0 || in == nullptr || out == nullptr) {
        return;
    }
    // Tested once per call, so a fade that ends within a call is followed by the reset at the
    // start of the next. Both levels must be exactly 0.
    if (ramps[0].level[0] == 0.0f && ramps[1].level[0] == 0.0f) {
        Reset();
        for (HlibItpLvl& r : ramps) {
            r.target[0] = r.range;
        }
    }
    // A non-finite sample would stay in the delay memory until the next reset: it enters as 0.
    float pageIn[2][SEF_PAGE];
    // Both channels of a page are copied before any output is written, so the input and output
    // buffers may be the same.
    for (int done = 0; done < frames; done += SEF_PAGE) {
        const int n = std::min(SEF_PAGE, frames - done);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) {
                const float x = in[c][done + i];
                pageIn[c][i] = std::isfinite(x) ? x : 0.0f;
            }
        }
        float* pin[2] = {pageIn[0], pageIn[1]};
        float* pout[2] = {out[0] + done, out[1] + done};
        timerCounter += static_cast<uint32_t>(n);
        // Ticks come before the page is rendered, so what a timer changes applies from this page
        // on. Subtracting the period keeps the overshoot: a count of 450 with a period of 441
        // leaves 9.
        if (timerPeriod > 0 && timerCounter >= timerPeriod) {
            up_TimerListSystem(&timerHead);
            timerCounter -= timerPeriod;
        }
        ProcessPage(pin, pout, n);
    }
    // The fade is applied in place to the whole call's output, after the last page.
    ramps[0].ProcessMulRep(out[0], out[0], frames);
    ramps[1].ProcessMulRep(out[1], out[1], frames);
}

// All kernels are members built on the same scratch, and those with a delay share one delay
// buffer. That works because only the current one runs, and changing effect is just a change of
// pointer.
BlockU5m::BlockU5m(uint8_t mode, uint8_t config, uint16_t third)
    : Block(mode, config, third),
      noEff(scratch.data()),
      thru(scratch.data()),
      aPan(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      asim(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      cdd(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      cmp(scratch.data()),
      dFlg(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      dFlt(scratch.data()),
      dlrot(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      drot(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      dPha(scratch.data()),
      er(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      isol(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      lofi(scratch.data()),
      mCmp(scratch.data()),
      mod(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      pch(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      pha(scratch.data()),
      rev1(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      rev2(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      ring(scratch.data(), delay.data(), SEF_DELAY_FLOATS, table.data()),
      sdst(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      tkm(scratch.data()),
      vdst(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      vFlg(scratch.data(), delay.data(), SEF_DELAY_FLOATS, table.data()),
      wdd(scratch.data(), delay.data(), SEF_DELAY_FLOATS),
      wdst(scratch.data()) {
    rec.coefCount = UP_COEF_REGS;
    rec.lfoCount = UP_LFO_REGS;
    rec.tableSize = UP_TABLE_SIZE;
    rec.coef = coefRegs;
    rec.adrs = adrsRegs;
    rec.lfo = lfoRegs;
    // Type 123 lies in none of the ranges below, so it maps to noEff, in agreement with the kernel
    // set here.
    rec.baseType = 123;
    staged.baseType = 123;
    kernel = &noEff;

    struct Range {
        int first;
        int last;
        McdBase* kernel;
    };
    // Both ends are inclusive. A type outside 51 to 267 would also need a larger kernels array and
    // wider bounds in KernelFor.
    const Range ranges[] = {
        {51, 52, &aPan},   {53, 53, &asim},   {56, 71, &cdd},    {76, 81, &cmp},    {82, 82, &dFlg},
        {83, 83, &dFlt},   {84, 88, &dlrot},  {89, 89, &dPha},   {90, 95, &drot},   {104, 105, &er},
        {107, 109, &er},   {114, 114, &isol}, {115, 115, &lofi}, {116, 119, &mCmp}, {124, 124, &thru},
        {125, 148, &mod},  {153, 160, &pch},  {161, 164, &pha},  {181, 188, &rev2}, {189, 196, &rev1},
        {199, 200, &ring}, {205, 207, &sdst}, {214, 214, &tkm},  {234, 236, &vdst}, {239, 239, &vFlg},
        {251, 254, &wdd},  {255, 267, &wdst},
    };
    // Filled before the ranges are laid over it, so gaps such as 72 to 75 or 106 resolve to noEff.
    std::fill(std::begin(kernels), std::end(kernels), &noEff);
    for (const Range& r : ranges) {
        for (int t = r.first; t <= r.last; ++t) {
            kernels[t - 51] = r.kernel;
        }
    }
}

McdBase* BlockU5m::KernelFor(uint32_t baseType) {
    if (baseType < 51 || baseType > 267) {
        return &noEff;
    }
    return kernels[baseType - 51];
}

void BlockU5m::SetMcd() {
    kernel = KernelFor(rec.baseType);
}

void BlockU5m::SendBlockTbl(uint32_t offset, uint32_t count, const int16_t* words) {
    for (uint32_t k = 0; k < count; ++k) {
        // Summed in 64 bits: in 32 bits offset 0xFFFFFFFF with k = 1 would wrap to 0 and overwrite
        // the start of the table.
        const uint64_t at = uint64_t{offset} + k;
        if (at >= UP_TABLE_SIZE) {
            break;
        }
        // Words become fractions of full scale: -32768 gives -1.0 and 16384 gives 0.5.
        table[at] = static_cast<float>(words[k]) * (1.0f / 32768.0f);
    }
}

void BlockU5m::ResetTimer() {
    up_TimerDetach(&rec.timers[1]);
    up_TimerDetach(&workRecord.timer);
}

}  // namespace heff::dmi::up::sef

namespace heff::dmi {

up::Block* up_sef_u5m_Create(uint8_t mode, uint8_t config, uint16_t third) {
    auto* block = new (std::nothrow) up::sef::BlockU5m(mode, config, third);
    if (block == nullptr) {
        return nullptr;
    }
    // Runs after construction, when virtual calls reach the overrides of BlockU5m.
    block->Initialize();
    return block;
}

}  // namespace heff::dmi
