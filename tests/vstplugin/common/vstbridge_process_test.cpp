// The bridge objects in hosts of our own (veltrano-vsthost, one process each) against the real
// application in VST mode (veltrano-loopback --audio vst: member 1 on the bridge block, member 2 on the
// stand-in playing a tone), started by the tests and stopped by pid. Each run has its own name prefix;
// the build that defines VSTBRIDGE_PRODUCTION_NAMES runs the partner case once on the fixed names.

#include <BridgePeer.h>
#include <BridgeSyncBlock.h>
#include <ChildProcess.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include <smem.h>
#include <smem_bridge.h>

#include "program_run.h"
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(90);
constexpr auto kLineDeadline = std::chrono::seconds(20);

struct StepLine {
    unsigned long long block = 0;
    unsigned misses = 0;
    unsigned long long posted = 0;
    unsigned long long silent = 0;
};

class VstHostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(m_folder.made());
#ifdef VSTBRIDGE_PRODUCTION_NAMES
        m_prefix.clear();
#else
        m_prefix = VELTRANO::TestBridge::useUniqueNamePrefix();
#endif
        smem_SetNamePrefix(m_prefix.c_str());
        removeNames();
        // A recording opener first on the hosts' PATH: a launch must not reach a desktop.
        m_bin = m_folder.file("bin");
        ASSERT_EQ(mkdir(m_bin.c_str(), 0700), 0);
        std::ofstream script(m_bin + "/xdg-open");
        script << "#!/bin/sh\necho \"xdg-open $*\" >> '" << m_folder.file("launches") << "'\n";
        script.close();
        ASSERT_EQ(chmod((m_bin + "/xdg-open").c_str(), 0755), 0);
    }
    void TearDown() override {
        removeNames();
    }

    void removeNames() {
        if (!m_prefix.empty()) {
            VELTRANO::TestBridge::removeNamesWithPrefix(m_prefix);
            return;
        }
        for (const char* name : {"/vt_vst_bridge2", "/vt_vst_sync2"}) {
            shm_unlink(name);
        }
        for (const char* name : {"/vt_vst_bridge_sem2", "/vt_vst_sync_sem2"}) {
            sem_unlink(name);
        }
    }

    std::vector<std::string> env() const {
        const char* path = std::getenv("PATH");
        return {"VELTRANO_SHM_PREFIX=" + m_prefix,
                "PATH=" + m_bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    }

    bool startHost(ChildProcess* host, const std::vector<std::string>& args, bool step) {
        std::vector<std::string> argv{VELTRANO_VSTHOST};
        if (!m_prefix.empty()) {
            argv.insert(argv.end(), {"--prefix", m_prefix});
        }
        argv.insert(argv.end(), args.begin(), args.end());
        if (step) {
            argv.push_back("--step");
            host->feedInput();
        }
        return host->start(argv, env(), m_folder.file("host.err"));
    }

    bool startApplication(ChildProcess* app, double seconds) {
        return app->start({veltrano_test::loopbackProgram(), "--audio", "vst", "--seconds",
                           std::to_string(seconds), "--cert-key-bits", "2048", "--tone", "700", "--output",
                           m_folder.file("member2.wav"), "--log-folder", m_folder.file("log")},
                          env(), m_folder.file("app.err"));
    }

    /** One step of a host in step mode; false when it did not answer. */
    static bool step(ChildProcess* host, StepLine* out) {
        std::string line;
        if (!host->writeLine("block") || !host->readUntil("block ", &line, kLineDeadline)) {
            return false;
        }
        return std::sscanf(line.c_str(), "block %llu misses %u posted %llu silent %llu", &out->block,
                           &out->misses, &out->posted, &out->silent) == 4;
    }

    /** Steps until `in_a_row` blocks running heard the application; false after `limit` steps. */
    static bool stepUntilAnswered(ChildProcess* host, int in_a_row, int limit, StepLine* last) {
        int run = 0;
        for (int i = 0; i < limit && run < in_a_row; ++i) {
            if (!step(host, last)) {
                return false;
            }
            run = last->misses == 0 ? run + 1 : 0;
            // The application answers between two of a host's blocks.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return run >= in_a_row;
    }

    bool blockExists(const std::string& name) const {
        const int fd = shm_open(("/" + m_prefix + name).c_str(), O_RDONLY, 0);
        if (fd >= 0) {
            close(fd);
        }
        return fd >= 0;
    }

    std::vector<std::string> launches() const {
        std::vector<std::string> lines;
        std::ifstream in(m_folder.file("launches"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    veltrano_test::TempFolder m_folder{"veltrano-vsthost"};
    std::string m_prefix;
    std::string m_bin;
};

#ifndef VSTBRIDGE_PRODUCTION_NAMES

/** The children of every thread of `pid`: the keep-alive thread's opener shows up here until reaped. */
std::string childrenOf(pid_t pid) {
    std::string all;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return all;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + "/" + entry->d_name + "/children");
        std::string text;
        std::getline(in, text);
        all += text;
    }
    closedir(dir);
    return all;
}

TEST_F(VstHostProcessTest, ToneCrossesBothWaysAndTheHostLaunchesOnceAndReaps) {
    ChildProcess host;
    ASSERT_TRUE(startHost(
        &host, {"--frames", "480", "--rate", "48000", "--tone", "1000", "--wav", m_folder.file("host.wav")},
        false));
    std::string line;
    ASSERT_TRUE(host.readUntil("ready", &line, kDeadline));
    EXPECT_EQ(line, "ready duplicate 0");
    ChildProcess app;
    ASSERT_TRUE(startApplication(&app, 7));
    std::string app_out;
    while (app.readLine(&line, kDeadline)) {
        app_out += line + "\n";
    }
    int status = -1;
    ASSERT_TRUE(app.wait(kDeadline, &status));
    EXPECT_EQ(status, 0) << app_out;
    EXPECT_NE(app_out.find("audio: member 1 in VST mode on vt_vst_bridge2 (session rate 48000 Hz)"),
              std::string::npos)
        << app_out;
    // One launch, and the opener reaped while the host still runs.
    EXPECT_EQ(launches(), std::vector<std::string>{"xdg-open veltrano2:"});
    EXPECT_TRUE(waitUntil([&] { return childrenOf(host.pid()).empty(); }, std::chrono::seconds(10)))
        << "children left: " << childrenOf(host.pid());
    host.signal(SIGTERM);
    ASSERT_TRUE(host.readUntil("closed", &line, kDeadline));
    ASSERT_TRUE(host.wait(kDeadline, &status));
    EXPECT_EQ(status, 0);

    veltrano_test::WavData member2;
    veltrano_test::WavData recorded;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(m_folder.file("member2.wav"), &member2, &error)) << error;
    ASSERT_TRUE(veltrano_test::readWav(m_folder.file("host.wav"), &recorded, &error)) << error;
    // The host's tone in what member 2 heard, after the newcomer's fade-in.
    const veltrano_test::ToneFit heard =
        veltrano_test::fitTone(veltrano_test::channelPart(member2, 0, 4.5, 7.0), 48000, 1000.0);
    // Member 2's tone in the host's recording of the main mix: the best half second of it.
    double best = 0.0;
    const double seconds = static_cast<double>(recorded.frames) / 48000.0;
    for (double at = 0.0; at + 0.5 <= seconds; at += 0.25) {
        const auto part = veltrano_test::channelPart(recorded, 0, at, at + 0.5);
        best = std::max(best, veltrano_test::fitTone(part, 48000, 700.0).amplitude);
    }
    std::printf(
        "[ measured ] host tone at member 2: %.3f (%.1f dB over the rest); member 2 tone in the host: %.3f\n",
        heard.amplitude, heard.tone_to_rest_db(), best);
    if (!veltrano_test::ranInRealTime(app_out)) {
        GTEST_SKIP() << veltrano_test::kNotRealTime;
    }
    EXPECT_GT(heard.amplitude, 0.05);
    EXPECT_GT(best, 0.05);
}

TEST_F(VstHostProcessTest, StalledApplicationWaitsFiveBlocksThenNotUntilItsCounterMovesAgain) {
    ChildProcess host;
    ASSERT_TRUE(startHost(&host, {"--frames", "256"}, true));
    std::string line;
    ASSERT_TRUE(host.readUntil("ready", &line, kDeadline));
    ChildProcess app;
    ASSERT_TRUE(startApplication(&app, 120));
    ASSERT_TRUE(app.readUntil("audio: member 1 in VST mode", &line, kDeadline));
    StepLine last;
    ASSERT_TRUE(stepUntilAnswered(&host, 3, 200, &last));
    ASSERT_TRUE(app.stop(kLineDeadline)) << "the application did not stop";
    // The block whose cycle the application still finished before it stopped may hear it; from then on
    // each block waits its 20 passes until 100 are missed, and then none.
    std::vector<unsigned> misses;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(step(&host, &last));
        misses.push_back(last.misses);
    }
    if (misses.front() == 0) {
        misses.erase(misses.begin());
    }
    const std::vector<unsigned> expected{20, 40, 60, 80, 100, 100, 100};
    EXPECT_EQ(std::vector<unsigned>(misses.begin(), misses.begin() + 7), expected);
    const unsigned long long silent_when_stalled = last.silent;
    app.signal(SIGCONT);
    ASSERT_TRUE(stepUntilAnswered(&host, 1, 400, &last)) << "the first counter advance restores the exchange";
    EXPECT_GT(last.silent, silent_when_stalled - 1);
    ASSERT_TRUE(stepUntilAnswered(&host, 3, 200, &last)) << "and the blocks hear every cycle again";
    host.writeLine("close");
    ASSERT_TRUE(host.readUntil("closed", &line, kDeadline));
    // Closed beside a running application: the names stay for the next instance.
    EXPECT_TRUE(blockExists(SMEM_VST_BRIDGE_NAME));
    EXPECT_TRUE(blockExists("vt_vst_sync2"));
    app.signal(SIGTERM);
}

#endif

TEST_F(VstHostProcessTest, EffectAndInstrumentInTwoProcessesWakeTheApplicationOncePerCycle) {
    ChildProcess effect;
    ChildProcess instrument;
    ASSERT_TRUE(startHost(&effect, {"--frames", "128"}, true));
    std::string line;
    ASSERT_TRUE(effect.readUntil("ready", &line, kDeadline));
    EXPECT_EQ(line, "ready duplicate 0");
    ChildProcess app;
    ASSERT_TRUE(startApplication(&app, 120));
    ASSERT_TRUE(app.readUntil("audio: member 1 in VST mode", &line, kDeadline));
    StepLine e;
    ASSERT_TRUE(stepUntilAnswered(&effect, 3, 200, &e));
    ASSERT_TRUE(startHost(&instrument, {"--kind", "instrument", "--frames", "128"}, true));
    ASSERT_TRUE(instrument.readUntil("ready", &line, kDeadline));
    EXPECT_EQ(line, "ready duplicate 0");

    SMEM_OBJ view{};
    ASSERT_EQ(smem_Create(&view, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 0),
              0);
    const auto counter = [&view] {
        return __atomic_load_n(&smem_BridgeHeader(view.address)->counter, __ATOMIC_ACQUIRE);
    };
    // The effect's last block posted a cycle that a loaded application may still be running: the rounds
    // count from once it is answered (the counter past the one the effect noted at that post) and no post
    // waits any more, or its late cycle would show up as a round's.
    SMEM_OBJ plugins{};
    ASSERT_EQ(smem_Create(&plugins, kBridgeSyncBlockBytes, kVstSyncName, kVstSyncSemName, 0), 0);
    const uint32_t effect_noted =
        __atomic_load_n(&static_cast<const BridgeSyncBlock*>(plugins.address)->snapshot[0], __ATOMIC_ACQUIRE);
    smem_Delete(&plugins);
    ASSERT_TRUE(waitUntil(
        [&] {
            int32_t pending = 0;
            return counter() != effect_noted && smem_Count(&view, &pending) == 0 && pending == 0;
        },
        kLineDeadline))
        << "the effect's last block was never answered";
    // Rounds as a host paces them: each block comes once the cycle posted before it is done.
    const uint32_t counter_before = counter();
    const unsigned long long effect_before = e.posted;
    StepLine i;
    constexpr uint32_t kRounds = 12;
    for (uint32_t round = 0; round < kRounds; ++round) {
        uint32_t expected_counter = counter();
        ASSERT_TRUE(step(&effect, &e));
        expected_counter += e.posted > effect_before + round ? 1 : 0;
        ASSERT_TRUE(waitUntil([&] { return counter() == expected_counter; }, kLineDeadline));
        const unsigned long long instrument_before = i.posted;
        ASSERT_TRUE(step(&instrument, &i));
        ASSERT_TRUE(waitUntil([&] { return counter() == expected_counter + (i.posted - instrument_before); },
                              kLineDeadline));
    }
    EXPECT_EQ(counter() - counter_before, kRounds) << "one cycle per round of blocks";
    EXPECT_EQ(e.posted - effect_before + i.posted, kRounds);

    // The instrument closes; beside the running application its names stay, and the effect holds back
    // five idle blocks, then posts every block by itself.
    instrument.writeLine("close");
    ASSERT_TRUE(instrument.readUntil("closed", &line, kDeadline));
    const unsigned long long posted = e.posted;
    std::vector<unsigned long long> posts;
    for (int b = 0; b < 9; ++b) {
        ASSERT_TRUE(step(&effect, &e));
        posts.push_back(e.posted - posted);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(posts, (std::vector<unsigned long long>{0, 0, 0, 0, 0, 1, 2, 3, 4}));
    // A successor instrument is no duplicate.
    ChildProcess successor;
    ASSERT_TRUE(startHost(&successor, {"--kind", "instrument", "--frames", "128"}, true));
    ASSERT_TRUE(successor.readUntil("ready", &line, kDeadline));
    EXPECT_EQ(line, "ready duplicate 0");
    successor.writeLine("close");
    ASSERT_TRUE(successor.readUntil("closed", &line, kDeadline));
    effect.writeLine("close");
    ASSERT_TRUE(effect.readUntil("closed", &line, kDeadline));
    smem_Delete(&view);
    app.signal(SIGTERM);
    int status = -1;
    EXPECT_TRUE(app.wait(kDeadline, &status));
}

}  // namespace
