// The tone judgement that the loopback program reports and the session tests rely on: what it counts for
// a clean tone and for each kind of damage, and that it counts alike however the audio is handed to it.

#include <SineContinuity.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioAnalysis::SineContinuity;

constexpr double kRate = 48000.0;
constexpr double kHz = 1000.0;
constexpr double kAmplitude = 0.5;
constexpr uint64_t kWindow = 480;

struct Judged {
    uint64_t windows, breaks, silent, longest_silent_run;
    int64_t first_break, last_tone;
    bool operator==(const Judged&) const = default;
};

// Stereo frames of the tone (the right channel a quarter cycle ahead), damaged by `damage`.
std::vector<double> stereoTone(uint64_t frames, void (*damage)(std::vector<double>&) = nullptr) {
    std::vector<double> out(2 * frames);
    for (uint64_t f = 0; f < frames; ++f) {
        const double phase = 2.0 * std::numbers::pi * kHz * static_cast<double>(f) / kRate;
        out[2 * f] = kAmplitude * std::sin(phase);
        out[2 * f + 1] = kAmplitude * std::cos(phase);
    }
    if (damage != nullptr) {
        damage(out);
    }
    return out;
}

Judged judge(const std::vector<double>& stereo, uint64_t block, uint64_t judge_from = 0) {
    SineContinuity analysis(kRate, kHz, kAmplitude, 2, judge_from);
    const uint64_t frames = stereo.size() / 2;
    for (uint64_t f = 0; f < frames; f += block) {
        analysis.push(stereo.data() + 2 * f, std::min(block, frames - f));
    }
    const auto& c = analysis.counts();
    return {c.windows,
            c.breaks,
            c.silent,
            c.longest_silent_run,
            analysis.firstBreakFrame(),
            analysis.lastToneFrame()};
}

struct DamageCase {
    std::string name;
    void (*damage)(std::vector<double>&);
    Judged expected;
};

// One second of tone (100 windows) with one kind of damage each.
const DamageCase kCases[] = {
    {"clean", nullptr, {100, 0, 0, 0, -1, 47998}},
    {"phase jump at frame 10000 (window 20)",
     [](std::vector<double>& s) {
         for (size_t i = 2 * 10000; i < s.size(); ++i) {
             s[i] = -s[i];
         }
     },
     {100, 1, 0, 0, 9600, 47998}},
    {"30 ms of silence from frame 24000",
     [](std::vector<double>& s) { std::fill(s.begin() + 2 * 24000, s.begin() + 2 * 25440, 0.0); },
     {100, 1, 3, 3, 25440, 47998}},  // and a break where the tone comes back
    {"one sample lost at frame 30100 (window 62)",
     [](std::vector<double>& s) {
         s.erase(s.begin() + 2 * 30100, s.begin() + 2 * 30101), s.push_back(0.0), s.push_back(0.0);
     },
     {100, 2, 0, 0, 29760, 47998}},
    {"3 dB lower on the right from frame 14400 (window 30)",
     [](std::vector<double>& s) {
         for (size_t f = 14400; f < s.size() / 2; ++f) {
             s[2 * f + 1] *= 0.708;
         }
     },
     {100, 70, 0, 0, 14400, 47998}},
    {"the tone ends at frame 40000",
     [](std::vector<double>& s) { std::fill(s.begin() + 2 * 40000, s.end(), 0.0); },
     {100, 1, 16, 16, 39840, 40000}},
};

TEST(SineContinuity, CountsEachKindOfDamageWhereItHappensWhateverTheBlocks) {
    for (const DamageCase& c : kCases) {
        const std::vector<double> audio = stereoTone(48000, c.damage);
        for (const uint64_t block :
             {uint64_t{48000}, uint64_t{1}, uint64_t{7}, uint64_t{128}, kWindow, uint64_t{1000}}) {
            const Judged got = judge(audio, block);
            EXPECT_EQ(got, c.expected)
                << c.name << ", blocks of " << block << ": windows " << got.windows << " breaks "
                << got.breaks << " silent " << got.silent << " run " << got.longest_silent_run
                << " first break " << got.first_break << " last tone " << got.last_tone;
        }
    }
}

TEST(SineContinuity, LooksAtTheStartButJudgesOnlyFromItsFrame) {
    // A jump in window 2 is before the judged part; the windows from frame 4800 on are clean.
    const std::vector<double> audio = stereoTone(48000, [](std::vector<double>& s) {
        for (size_t i = 2 * 1000; i < s.size(); ++i) {
            s[i] = -s[i];
        }
    });
    for (const uint64_t block : {uint64_t{1}, uint64_t{333}, uint64_t{48000}}) {
        const Judged got = judge(audio, block, 4800);
        EXPECT_EQ(got, (Judged{90, 0, 0, 0, -1, 47998})) << "blocks of " << block;
    }
}

}  // namespace
