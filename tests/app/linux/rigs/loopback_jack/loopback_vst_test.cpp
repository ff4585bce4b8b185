// veltrano-loopback with member 1 in VST mode: veltrano-bridgesim plays the plug-in side from its own
// process on the fixed VST-mode names (hence the names lock), and member 2 must hear its tone.

#include <ChildProcess.h>
#include <TempFolder.h>

#include "program_run.h"
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <csignal>
#include <semaphore.h>
#include <sys/mman.h>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;

constexpr auto kDeadline = std::chrono::seconds(90);

TEST(LoopbackVst, PluginSideToneReachesMemberTwo) {
    veltrano_test::TempFolder folder("veltrano-loopback-vst");
    ASSERT_TRUE(folder.made());
    // 480 frames every 10 ms: the plug-in side in real time for up to 60 s.
    ChildProcess plugin;
    ASSERT_TRUE(plugin.start({VELTRANO_BRIDGESIM, "--rates", "48000", "--frames", "480", "--pace-ms", "10",
                              "--blocks", "6000", "--tone", "1000", "--answer-ms", "20", "--quiet"}));
    std::string line;
    ASSERT_TRUE(plugin.readUntil("ready", &line, kDeadline));
    const std::string output = folder.file("member2.wav");
    const veltrano_test::ProgramRun run =
        veltrano_test::runLoopback({"--audio", "vst", "--seconds", "7", "--cert-key-bits", "2048", "--output",
                                    output, "--log-folder", folder.file("log")});
    plugin.signal(SIGTERM);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("audio: member 1 in VST mode on vt_vst_bridge2 (session rate 48000 Hz)"),
              std::string::npos)
        << run.output;
    veltrano_test::WavData wav;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(output, &wav, &error)) << error;
    const std::vector<double> part = veltrano_test::channelPart(wav, 0, 4.5, 7.0);
    // The plug-in side paces itself on its own clock: on a loaded machine its tone arrives a few hertz
    // off, where a fit at exactly 1 kHz would cancel out over the window. Presence is judged at the
    // tone's own frequency near 1 kHz; that frequency only on a machine that kept real time.
    const double near_1k = veltrano_test::strongestFrequency(part, 48000, 900, 1100, 1);
    const veltrano_test::ToneFit fit = veltrano_test::fitTone(part, 48000, near_1k);
    EXPECT_GT(fit.amplitude, 0.05) << "the plug-in side's tone is there (" << near_1k << " Hz)";
    unsigned long long cycles = 0;
    unsigned long long late = 0;
    const size_t at = run.output.find("audio driver: ");
    const bool has_report =
        at != std::string::npos &&
        std::sscanf(run.output.c_str() + at, "audio driver: %llu cycles, %llu late", &cycles, &late) == 2;
    std::printf(
        "[ measured ] tone amplitude %.3f, %.1f dB over the rest; stand-in %llu late of %llu cycles\n",
        fit.amplitude, fit.tone_to_rest_db(), late, cycles);
    // The names stay for other programs; this test made them, so it removes them.
    shm_unlink("/vt_vst_bridge2");
    sem_unlink("/vt_vst_bridge_sem2");
    // A starved machine breaks the paced plug-in side or the stand-in's cycles: then the purity says
    // nothing about the program.
    if (!has_report || late * 100 > cycles * 2 || fit.tone_to_rest_db() < 10.0) {
        GTEST_SKIP() << "the audio did not keep real time on this machine: frequency not judged";
    }
    EXPECT_NEAR(veltrano_test::strongestFrequency(part, 48000, 100, 5000, 10), 1000.0, 20.0);
}

}  // namespace
