#pragma once

#include <sef_u5m_er.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace er_test {

/**
 * Register words and addresses for the early-reflection kernel, drawn from a seed within the ranges the
 * kernel's sections are stable in: three filters (a high-pass, unity, a low-pass), four all-passes of gain
 * 0.2-0.6, a reflection line with eighteen taps and feedback, two cross delays, levels of about unity.
 * Each section's lines lie in their own stretch of the memory.
 */
struct Registers {
    int16_t coef[96] = {};
    /** By slot (address register / 3). */
    uint32_t adrs[32] = {};

    explicit Registers(unsigned seed, bool crossing = true) {
        std::mt19937 rng(seed);
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto word = [](float v, float scale) {
            return static_cast<int16_t>(std::clamp(v / scale * 32768.0f, -32768.0f, 32767.0f));
        };
        std::fill(std::begin(coef), std::end(coef), int16_t{0});
        coef[0] = coef[1] = 16384;
        coef[2] = coef[3] = 16384;
        // Filter 1: a first-order high-pass; filter 2: unity; filter 3: a first-order low-pass (scale 4).
        const float hp = uni(0.85f, 0.97f);
        coef[6] = word((1.0f + hp) / 2.0f, 2.0f);
        coef[4] = word(-(1.0f + hp) / 2.0f, 2.0f);
        coef[7] = word(hp, 2.0f);
        coef[11] = word(1.0f, 2.0f);
        const float lp = uni(0.2f, 0.6f);
        coef[16] = word(1.0f - lp, 4.0f);
        coef[17] = word(lp, 4.0f);
        // All-passes: read-to-output, input-to-output, read-to-write, input-to-write (1 and 2).
        for (int base : {19, 23}) {
            const float g = uni(0.2f, 0.6f);
            coef[base] = word(1.0f + g, 2.0f);
            coef[base + 1] = word(-g, 2.0f);
            coef[base + 2] = word(g, 2.0f);
            coef[base + 3] = word(1.0f - g, 2.0f);
        }
        coef[27] = word(uni(0.2f, 0.4f), 2.0f);
        coef[28] = word(uni(0.1f, 0.3f), 2.0f);
        coef[29] = word(uni(0.0f, 0.3f), 2.0f);
        coef[30] = coef[31] = coef[33] = coef[34] = word(0.5f, 2.0f);
        coef[36] = word(0.9f, 1.0f);
        coef[37] = word(uni(-0.7f, 0.7f), 1.0f);
        for (int k = 0; k < 9; ++k) {
            coef[42 + k] = word(uni(-0.5f, 0.5f), 1.0f);
            coef[51 + k] = word(uni(-0.5f, 0.5f), 1.0f);
            coef[78 + k] = word(uni(-0.5f, 0.5f), 1.0f);
            coef[87 + k] = word(uni(-0.5f, 0.5f), 1.0f);
        }
        coef[60] = coef[62] = word(0.7f, 1.0f);
        coef[61] = crossing ? word(uni(0.2f, 0.5f), 1.0f) : int16_t{0};
        coef[63] = crossing ? word(uni(0.2f, 0.5f), 1.0f) : int16_t{0};
        // All-passes 3 and 4: input-to-write, read-to-write, input-to-output, read-to-output.
        for (int base : {64, 68}) {
            const float g = uni(0.2f, 0.6f);
            coef[base] = word(1.0f - g, 2.0f);
            coef[base + 1] = word(g, 2.0f);
            coef[base + 2] = word(-g, 2.0f);
            coef[base + 3] = word(1.0f + g, 2.0f);
        }
        coef[72] = coef[74] = 16384;
        coef[73] = coef[75] = 16384;
        coef[76] = coef[77] = 16384;
        // Words the kernel must ignore.
        for (int r : {32, 35, 38, 39, 40, 41}) {
            coef[r] = -12345;
        }

        auto len = [&](int lo, int hi) {
            return static_cast<uint32_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
        };
        // All-passes 1-4: write at w, read at w + 1 + d.
        const int apWrite[4] = {24, 27, 66, 84}, apRead[4] = {0, 3, 45, 48};
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t d = len(50, 400);
            adrs[apWrite[k] / 3] = w;
            adrs[apRead[k] / 3] = w + 1 + d;
            w += d + 2;
        }
        // Cross delays: write at w, read later.
        for (int pair : {0, 1}) {
            const uint32_t d = len(100, 900);
            adrs[(pair == 0 ? 36 : 33) / 3] = w;
            adrs[(pair == 0 ? 90 : 93) / 3] = w + d;
            w += d + 1;
        }
        // The reflection line: write, taps and the feedback tap behind it.
        adrs[63 / 3] = w;
        const int odd[9] = {6, 9, 12, 15, 18, 21, 30, 39, 42}, even[9] = {51, 54, 57, 60, 69, 72, 75, 78, 81};
        for (int k = 0; k < 9; ++k) {
            adrs[odd[k] / 3] = w + len(1, 3000);
            adrs[even[k] / 3] = w + len(1, 3000);
        }
        adrs[87 / 3] = w + len(800, 3000);
    }

    void Load(heff::dmi::up::sef::McdU5mEr& k) const {
        for (uint16_t r = 0; r < 96; ++r) {
            k.SetCoef(coef[r], r);
        }
        for (uint16_t s = 0; s < 32; ++s) {
            k.SetAdrs(adrs[s], static_cast<uint16_t>(3 * s));
        }
    }
};

/** A kernel with its own scratch area and memory. */
struct Kernel {
    std::vector<float> scratch = std::vector<float>(1216, 0.0f);
    std::vector<float> memory = std::vector<float>(131072, 0.0f);
    heff::dmi::up::sef::McdU5mEr k{scratch.data(), memory.data(), 131072};

    /** Runs `left` and `right` through the kernel in pages of 64; the outputs, left then right. */
    std::vector<float> Run(std::vector<float> left, std::vector<float> right) {
        std::vector<float> ol(left.size()), orr(left.size());
        for (size_t done = 0; done < left.size(); done += 64) {
            const int n = static_cast<int>(std::min<size_t>(64, left.size() - done));
            float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {ol.data() + done, orr.data() + done};
            k.ProcessPage(in, out, n);
        }
        ol.insert(ol.end(), orr.begin(), orr.end());
        return ol;
    }

    /** Silence until every level ramp has settled. */
    void Prime() { Run(std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f)); }
};

}  // namespace er_test
