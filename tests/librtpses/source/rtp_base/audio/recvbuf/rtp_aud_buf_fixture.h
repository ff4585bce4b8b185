#pragma once

#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

/** Table set up and torn down per test, with a manual clock for the mode changes. */
class RecvBufTest : public ::testing::Test {
protected:
    static inline uint32_t now_ms = 0;
    static uint32_t manual_tick() { return now_ms; }

    void SetUp() override {
        now_ms = 100000;
        rtp_aud_buf_set_tick_source(manual_tick);
        ASSERT_EQ(rtp_aud_buf_init(), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(rtp_aud_buf_end(), 0u);
        rtp_aud_buf_set_tick_source(nullptr);
    }

    static RTP_AUD_BUF_PRM params(uint32_t rate, uint32_t max_delay, uint8_t channels = 1, uint8_t adjust = 0,
                                  uint8_t intpol = 0) {
        return RTP_AUD_BUF_PRM{max_delay, rate, channels, 16, adjust, intpol};
    }

    /** Creates a buffer and returns its index (failing the test on an error). */
    uint32_t create(uint32_t rate, uint32_t max_delay, uint8_t channels = 1, uint8_t adjust = 0,
                    uint8_t intpol = 0) {
        const RTP_AUD_BUF_PRM prm = params(rate, max_delay, channels, adjust, intpol);
        const uint32_t index = rtp_aud_buf_create(&prm);
        EXPECT_LT(index, RTP_AUD_BUF_COUNT);
        return index;
    }

    static RTP_AUD_BUF* record(uint32_t index) { return rtp_aud_buf_lookup(index); }

    /** Writes a mono packet. */
    static uint32_t add(uint32_t index, const std::vector<double>& samples, int32_t gap = 0) {
        const double* planes[1] = {samples.data()};
        return rtp_aud_buf_add(index, planes, static_cast<uint32_t>(samples.size()), gap);
    }

    /** Feeds a mono packet to the histories and then to the buffer, as the receiving thread does. */
    static uint32_t receive(uint32_t index, const std::vector<double>& samples, int32_t gap = 0) {
        const double* planes[1] = {samples.data()};
        const auto n = static_cast<uint32_t>(samples.size());
        EXPECT_EQ(rtp_aud_buf_add_intpol(index, planes, n, gap), 0u);
        return rtp_aud_buf_add(index, planes, n, gap);
    }

    /** Reads mono frames; `result` gets the code. */
    static std::vector<double> get(uint32_t index, uint32_t frames, uint32_t* result = nullptr) {
        std::vector<double> out(frames, 99.0);
        double* planes[1] = {out.data()};
        const uint32_t r = rtp_aud_buf_get(index, planes, frames);
        if (result != nullptr) {
            *result = r;
        }
        return out;
    }

    static std::vector<double> constant(size_t count, double value) {
        return std::vector<double>(count, value);
    }

    /** A 1 kHz-ish sine at the given rate, starting at sample `from`. */
    static std::vector<double> sine(size_t count, size_t from = 0, double period = 48.0, double level = 0.5) {
        constexpr double kPi = 3.14159265358979323846;
        std::vector<double> s(count);
        for (size_t k = 0; k < count; ++k) {
            s[k] = level * std::sin(2.0 * kPi * static_cast<double>(from + k) / period);
        }
        return s;
    }

    static uint32_t fill(uint32_t index) { return rtp_aud_buf_fill(record(index)); }

    /** Ring sample `back` positions before `wr` (1: the newest). */
    static double tail(uint32_t index, uint32_t back) {
        const RTP_AUD_BUF* b = record(index);
        return b->chan[0][rtp_aud_buf_ring_back(b, b->wr, back)];
    }
};
