#pragma once
/* Two engines with real member sessions on the manual clock, their change_audfmt reports kept, and small
 * tone measurements on the audio cycle driver's recordings. */

#include "lifecycle_fixture.h"
#include "member_two_engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace veltrano_test {

/** Power of `hz` in `count` samples from `from` (one DFT bin). */
inline double tone_power(const std::vector<int16_t>& left, size_t from, size_t count, double hz) {
    double re = 0.0;
    double im = 0.0;
    const double step = 2.0 * M_PI * hz / AudioCycleDriver::kRate;
    for (size_t i = 0; i < count && from + i < left.size(); ++i) {
        re += left[from + i] * std::cos(step * static_cast<double>(i));
        im += left[from + i] * std::sin(step * static_cast<double>(i));
    }
    return re * re + im * im;
}

/** Frequency estimated from the sign changes of `count` samples from `from`; 0 for a block that is quiet
 *  or holds a gap (more than a tenth of its samples exactly 0). */
inline double zero_crossing_hz(const std::vector<int16_t>& left, size_t from, size_t count) {
    size_t zeros = 0;
    size_t crossings = 0;
    int peak = 0;
    int sign = 0;
    for (size_t i = from; i < from + count; ++i) {
        const int value = left[i];
        peak = std::max(peak, std::abs(value));
        if (value == 0) {
            ++zeros;
            continue;
        }
        const int now = value > 0 ? 1 : -1;
        crossings += sign != 0 && now != sign ? 1 : 0;
        sign = now;
    }
    if (peak < 64 || zeros * 10 > count) {
        return 0.0;
    }
    return static_cast<double>(crossings) * AudioCycleDriver::kRate / (2.0 * static_cast<double>(count));
}

class LifecycleTwoEngineFixture : public TwoEngineFixture {
protected:
    bool realTimer() const override { return false; }

    void SetUp() override {
        g_audfmt_reports = &m_audfmt;
        TwoEngineFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (EngineSide* side : {&m_a, &m_b}) {
            RTP_SES_NOTIFYFUNCS table = side->callbacks.table();
            table.change_audfmt = record_change_audfmt;
            ASSERT_EQ(rtp_ses_SetNotifyFuncs(&side->handle, &table, &side->callbacks), RTP_SES_OK);
        }
    }
    void TearDown() override {
        TwoEngineFixture::TearDown();
        g_audfmt_reports = nullptr;
    }

    std::vector<int32_t> results(EngineSide& side) {
        std::vector<int32_t> out;
        for (const AudfmtReports::Report& report : m_audfmt.of(&side.callbacks)) {
            out.push_back(report.result);
        }
        return out;
    }
    SETAUDFMT_STATE state(EngineSide& side, uint32_t slot) {
        return onEngine(side, [slot](RTP_SES_OBJ* obj) { return obj->remote[slot].saf.state; });
    }
    void tickAfter(uint32_t ms) {
        g_manual_now.fetch_add(ms);
        ASSERT_TRUE(tick_and_wait());
    }

    AudfmtReports m_audfmt;
};

}  // namespace veltrano_test
