// Two instances of veltrano-headless in one room, driven by one script through their widgets only, and
// the sound judged in their output files. A owns the room and plays nothing; B plays a 1 kHz tone. The
// script marks each step; a mark carries each instance's frames rendered, which place the step in that
// instance's output file. Levels are measured in a band around each tone: the receive buffers move the
// pitch by up to 0.2 %.

#include "headless_run.h"

#include "../loopback/wav_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using headless_test::eventsOf;
using headless_test::HeadlessRun;
using headless_test::number;
using headless_test::text;

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0;
constexpr double kTrackHz = 880.0;
constexpr double kJoinAlarmHz = 620.0;  // the program's own alarm sounds
constexpr double kLossAlarmHz = 1460.0;
// The cycle size that two cores keep in time with two engines, their relay and the test beside them.
constexpr const char* kFrames = "256";

/** The best fitted level (dBFS) of 100 ms blocks in [hz - 0.3 %, hz + 0.3 %], one per block. */
std::vector<double> bandLevels(const veltrano_test::WavData& wav, int channel, double from_s, double to_s,
                               double hz) {
    const std::vector<double> part = veltrano_test::channelPart(wav, channel, from_s, to_s);
    std::vector<double> levels;
    const auto block = static_cast<std::size_t>(0.1 * wav.rate);
    for (std::size_t at = 0; at + block <= part.size(); at += block) {
        const std::vector<double> piece(part.begin() + static_cast<std::ptrdiff_t>(at),
                                        part.begin() + static_cast<std::ptrdiff_t>(at + block));
        double best = 1e-9;
        for (int step = -3; step <= 3; ++step) {
            best =
                std::max(best, veltrano_test::fitTone(piece, wav.rate, hz * (1.0 + 0.001 * step)).amplitude);
        }
        levels.push_back(20.0 * std::log10(best));
    }
    return levels;
}

double medianBand(const veltrano_test::WavData& wav, int channel, double from_s, double to_s, double hz) {
    return veltrano_test::median(bandLevels(wav, channel, from_s, to_s, hz));
}

double peakBand(const veltrano_test::WavData& wav, int channel, double from_s, double to_s, double hz) {
    const auto levels = bandLevels(wav, channel, from_s, to_s, hz);
    return levels.empty() ? -200.0 : *std::max_element(levels.begin(), levels.end());
}

void report(const std::string& name, double value) {
    std::printf("[ measured ] %s: %.1f dB\n", name.c_str(), value);
    ::testing::Test::RecordProperty(name, std::to_string(value));
}

std::string script(const std::string& track, const std::string& recording) {
    return "watch 0\n"
           "mark start\n"
           "join owner\n"
           "expect 0 56 2 --timeout 120000\n"
           "mark b-joins\n"
           "@2 join member\n"
           "@2 expect 0 56 2 --timeout 120000\n"
           "expect 3 2 entity:client-2 --timeout 120000\n"
           "@2 expect 3 2 entity:client-1 --timeout 120000\n"
           // The newcomer fades in over 4 s; the figures need a measured round trip.
           "wait 5000\n"
           "expect 3 4 >0 --timeout 30000\n"
           "expect 3 5 >0 --timeout 30000\n"
           "expect 3 12 >0 --timeout 60000\n"
           "expect 3 13 >0 --timeout 60000\n"
           "expect 3 16 >0 --timeout 60000\n"
           // The fader starts at unity (127); its top, 216, plays 46656 / 16129 of it, about 9.2 dB louder:
           // B's tone (a quarter of full scale) then stays below A's output limiter.
           "volume 1 127\nwait 1000\n"
           "mark tone\nwait 2000\n"
           "volume 1 0\nwait 1000\nmark volume-0\nwait 2000\n"
           "volume 1 216\nwait 1000\nmark volume-top\nwait 2000\n"
           "pan 1 0\nwait 1000\nmark pan-0\nwait 2000\n"
           "pan 1 254\nwait 1000\nmark pan-254\nwait 2000\n"
           "pan 1 127\n"
           "@2 mute\nwait 1000\nmark b-muted\nwait 2000\n"
           "@2 mute\n"
           "track \"" +
           track +
           "\"\nwait 1500\nmark track\nwait 2000\ntrack stop\n"
           "record \"" +
           recording +
           "\"\n"
           "@2 expect 3 25 1 --timeout 30000\n"
           "wait 3000\n"
           "record\n"
           "@2 expect 3 25 0 --timeout 30000\n"
           "loss 10\n"
           "expect 3 9 >=2 --timeout 120000\n"
           "expect 3 3 1 --timeout 120000\n"
           "expect 0 38 23 --timeout 5000\n"
           "mark alert\nwait 3000\n"
           "loss 0\n"
           "@2 leave\n"
           // The console that showed B is reset: its member gone, its cells hidden. The studio keeps
           // B's client id on it, as it does for any member who is gone, until the rack is cleared.
           "expect 3 2 view:0 --timeout 60000\n"
           "mark b-left\n"
           "quit\n";
}

TEST(HeadlessProof, TwoInstancesPlayTogetherThroughTheirWidgets) {
#ifdef VELTRANO_SANITIZED_BUILD
    if (headless_test::headlessProgram(true) == VELTRANO_HEADLESS_PROGRAM) {
        GTEST_SKIP()
            << "the sanitised program cannot keep real time: set VELTRANO_HEADLESS_BIN to an optimised "
               "build (scripts/test does)";
    }
#endif
    veltrano_test::TempFolder folder;
    const std::string track = folder.file("track880.wav");
    ASSERT_TRUE(
        veltrano_test::writeWav16(track, 44100, 2, veltrano_test::stereoTone(kTrackHz, 0.25, 44100, 20.0)));
    const std::string recording = folder.file("take.wav");
    const std::string a_out = folder.file("a.wav");
    const std::string b_out = folder.file("b.wav");
    const std::string password = folder.secretFile("password", "proof");
    HeadlessRun run(folder, script(track, recording), {"--instances",      "2",
                                                       "--rate",           std::to_string(kRate),
                                                       "--frames",         kFrames,
                                                       "--cert-key-bits",  "2048",
                                                       "--folder1",        folder.file("a"),
                                                       "--folder2",        folder.file("b"),
                                                       "--input2",         "tone:1000",
                                                       "--output1",        a_out,
                                                       "--output2",        b_out,
                                                       "--password-file1", password,
                                                       "--password-file2", password},
                    true);
    ASSERT_TRUE(run.started());
    const int status = run.wait(std::chrono::seconds(500));
    const auto lines = run.lines();
    ASSERT_EQ(status, 0) << run.errors();

    // Both showed "joining" (5) then "joined" (6) on the message line.
    for (const std::int64_t instance : {1, 2}) {
        std::vector<std::int64_t> shown;
        for (const auto& line : eventsOf(lines, "change", instance)) {
            if (number(line, "panel") == 0 && number(line, "widget") == 38 &&
                (shown.empty() || shown.back() != number(line, "value"))) {
                shown.push_back(number(line, "value"));
            }
        }
        const auto joining = std::find(shown.begin(), shown.end(), 5);
        EXPECT_TRUE(joining != shown.end() && std::find(joining, shown.end(), 6) != shown.end()) << instance;
    }

    // Frames place a mark in an output file only while the driver runs the start it ran at the first
    // mark: a restart counts from 0 again while the file goes on (B's own leave restarts B's driver,
    // so its last mark is not placed).
    std::map<std::string, double> a_at;  // mark -> seconds into A's output
    std::map<std::string, double> b_at;
    std::map<std::string, std::int64_t> a_starts;
    std::map<std::string, std::int64_t> b_starts;
    for (const auto& mark : eventsOf(lines, "mark")) {
        const bool is_a = number(mark, "instance") == 1;
        (is_a ? a_at : b_at)[text(mark, "name")] = static_cast<double>(number(mark, "frames")) / kRate;
        (is_a ? a_starts : b_starts)[text(mark, "name")] = number(mark, "driver_starts");
    }
    for (const char* name : {"start", "b-joins", "tone", "volume-0", "volume-top", "pan-0", "pan-254",
                             "b-muted", "track", "alert"}) {
        ASSERT_EQ(a_at.count(name), 1U) << name;
        ASSERT_EQ(b_at.count(name), 1U) << name;
        EXPECT_EQ(a_starts[name], a_starts["start"]) << name;
        EXPECT_EQ(b_starts[name], b_starts["start"]) << name;
    }
    ASSERT_EQ(a_at.count("b-left"), 1U);
    EXPECT_EQ(a_starts["b-left"], a_starts["start"]);
    veltrano_test::WavData a;
    veltrano_test::WavData b;
    veltrano_test::WavData take;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(a_out, &a, &error)) << error;
    ASSERT_TRUE(veltrano_test::readWav(b_out, &b, &error)) << error;
    ASSERT_TRUE(veltrano_test::readWav(recording, &take, &error)) << error;

    // B's tone in A's output, and what A's console for B does to it.
    const double tone = medianBand(a, 0, a_at["tone"], a_at["tone"] + 2.0, kToneHz);
    const double silenced = medianBand(a, 0, a_at["volume-0"], a_at["volume-0"] + 1.5, kToneHz);
    const double top = medianBand(a, 0, a_at["volume-top"], a_at["volume-top"] + 1.5, kToneHz);
    const double muted = medianBand(a, 0, a_at["b-muted"], a_at["b-muted"] + 1.5, kToneHz);
    report("tone_in_a", tone);
    report("volume_0_drop", tone - silenced);
    report("volume_top_rise", top - tone);
    report("b_muted_drop", tone - muted);
    EXPECT_GT(tone, -30.0);
    EXPECT_GE(tone - silenced, 40.0);
    EXPECT_NEAR(top - tone, 20.0 * std::log10(216.0 * 216.0 / 16129.0), 1.5) << "the top is not unity";
    EXPECT_GE(tone - muted, 40.0);
    for (const auto& [name, sign] : {std::pair<const char*, double>{"pan-0", 1.0}, {"pan-254", -1.0}}) {
        const double left = medianBand(a, 0, a_at[name], a_at[name] + 1.5, kToneHz);
        const double right = medianBand(a, 1, a_at[name], a_at[name] + 1.5, kToneHz);
        report(std::string(name) + "_left_minus_right", left - right);
        EXPECT_GE(sign * (left - right), 20.0) << name;
    }

    // A's backing track in B's output.
    const double track_in_b = medianBand(b, 0, b_at["track"], b_at["track"] + 1.5, kTrackHz);
    const double track_before = medianBand(b, 0, b_at["tone"], b_at["tone"] + 1.5, kTrackHz);
    report("track_in_b", track_in_b);
    report("track_rise_in_b", track_in_b - track_before);
    EXPECT_GE(track_in_b - track_before, 30.0);

    // A's recording holds B's tone.
    ASSERT_GT(take.frames, take.rate);
    const double take_seconds = static_cast<double>(take.frames) / take.rate;
    const double tone_in_take = medianBand(take, 0, 0.5, take_seconds - 0.2, kToneHz);
    report("tone_in_recording", tone_in_take);
    EXPECT_GT(tone_in_take, -30.0);

    // The join alarm when B joined, the loss alarm with the alert: each above the quiet before A's join.
    const double quiet_join = peakBand(a, 0, 0.2, a_at["b-joins"], kJoinAlarmHz);
    const double join_alarm = peakBand(a, 0, a_at["b-joins"], a_at["tone"], kJoinAlarmHz);
    const double quiet_loss = peakBand(a, 0, a_at["tone"], a_at["track"], kLossAlarmHz);
    const double loss_alarm = peakBand(a, 0, a_at["alert"] - 2.0, a_at["alert"] + 3.0, kLossAlarmHz);
    report("join_alarm_rise", join_alarm - quiet_join);
    report("loss_alarm_rise", loss_alarm - quiet_loss);
    EXPECT_GE(join_alarm - quiet_join, 30.0);
    EXPECT_GE(loss_alarm - quiet_loss, 30.0);
}

}  // namespace
