// The driver without sound hardware over a real session-engine instance: its start prepares the device
// and runs the engine's cycles on the platform thread, its input comes back through input monitoring
// into the output file, and only one driver at a time feeds the recorder.

#include <QLAppDrvStandin.h>

#include "DriverTestEngine.h"

#include <ManualMainQueue.h>
#include <MainQueue.h>
#include <TempFolder.h>
#include <WaitUntil.h>
#include <platform_audio_sources.h>
#include <rtp_ses.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using VELTRANO::TestDrivers::DriverTestEngine;
using VELTRANO::TestLoopback::waitUntil;
using Options = QLAppDrvStandin::Options;

// Upper bound passed to every waitUntil of these tests. They wait on cycle counts, so it matters
// only when the driver's thread hangs.
constexpr auto kDeadline = std::chrono::seconds(20);

// Puts a fresh session instance and main queue around each test. The driver under test is a
// member, not a local, so that TearDown can end it before the instance that its thread works on.
class StandinDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The replaced queue is kept so that TearDown can put it back. The test's own queue stays
        // installed while the module and the instance are set up and taken down.
        previous = VELTRANO::MainQueue::install(queue);
        ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
        ASSERT_EQ(rtp_ses_SetupInstance(engine.ctx(), {nullptr, nullptr}), RTP_SES_OK);
    }
    void TearDown() override {
        driver.reset();  // stops its thread before the instance goes
        // The reverse of SetUp: the instance, then the module, then the queue.
        EXPECT_EQ(rtp_ses_CleanInstance(engine.ctx()), RTP_SES_OK);
        EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
        VELTRANO::MainQueue::install(previous);
    }
    // Replaces the fixture's driver. The new one is built before the old one is destroyed, so both
    // exist for a moment, and a reference from an earlier call dangles afterwards.
    QLAppDrvStandin& make(Options options) {
        driver = std::make_unique<QLAppDrvStandin>(std::move(options));
        // Must come before Start, which refuses a driver without a session context.
        driver->SetContext(engine.app(), engine.ctx());
        return *driver;
    }
    void monitorInput() {
        // Set on the engine's context and not on a driver, so one call at the top of a test covers
        // each driver made after it.
        const RTP_SES_INPUTMODEINFO mode{1, 1, 0};
        ASSERT_EQ(rtp_ses_SetInputMode(engine.ctx(), &mode), RTP_SES_OK);
    }
    /** Runs the driver until `frames` output frames were served, then finishes the output. */
    void runFor(QLAppDrvStandin& standin, std::uint64_t cycles) {
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(standin.Start());
        // The thread keeps running while the count is polled, so the file can hold more cycles
        // than were asked for.
        EXPECT_TRUE(waitUntil([&] { return standin.cycles() >= cycles; }, kDeadline));
        std::string error;
        // The output has to be finished before rmsOfLaterHalf opens the same file.
        EXPECT_EQ(standin.finishOutput(&error), PLATFORM_AUDIO_OK) << error;
    }
    /** Root mean square of the second half of the file (the first cycles carry no monitored input yet). */
    double rmsOfLaterHalf(const std::string& path) {
        std::unique_ptr<VELTRANO::PlatformAudio::WavFileSource> wav;
        std::string error;
        EXPECT_EQ(VELTRANO::PlatformAudio::WavFileSource::open(path, 48000, &wav, &error), PLATFORM_AUDIO_OK)
            << error;
        if (!wav) {
            // No real RMS is negative. The EXPECT above has already failed the test by then.
            return -1.0;
        }
        // Two samples for each frame. A run of 100 cycles at 128 frames has 12800 frames, so 25600
        // samples, of which the last 12800 are summed.
        std::vector<double> samples(wav->frames() * 2);
        wav->read(samples.data(), static_cast<std::uint32_t>(wav->frames()));
        double sum = 0.0;
        const std::size_t first = samples.size() / 2;
        for (std::size_t i = first; i < samples.size(); ++i) {
            sum += samples[i] * samples[i];
        }
        // With no frames this is 0.0 / 0.0, which is NaN, and both the greater-than and the
        // less-than checks of the callers then fail.
        return std::sqrt(sum / static_cast<double>(samples.size() - first));
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> previous;
    DriverTestEngine engine;
    veltrano_test::TempFolder folder;
    // Declared last, so it is destroyed first, before the folder with its output file and the
    // engine it points to.
    std::unique_ptr<QLAppDrvStandin> driver;
};

TEST_F(StandinDriverTest, StartRunsTheEngineCyclesAndStopEndsThem) {
    QLAppDrvStandin& standin = make(Options{});
    EXPECT_STREQ(standin.DriverName(), "Stand-in");
    ASSERT_TRUE(standin.Start());
    EXPECT_TRUE(standin.IsRunning());
    EXPECT_TRUE(waitUntil([&] { return standin.cycles() >= 20; }, kDeadline));
    EXPECT_EQ(standin.Target(7)->Value(), 2) << "128 frames at 48000 Hz";
    EXPECT_EQ(engine.engine.messageId(), 0);
    EXPECT_NE(platform_audio_GetInterval(), 0u) << "the engine reads the running driver's delays";

    standin.Stop();
    EXPECT_FALSE(standin.IsRunning());
    // Stop resets the count. Otherwise the 20 cycles of the first run would satisfy the wait for 5
    // below without the second start having done anything.
    EXPECT_EQ(standin.cycles(), 0u);
    ASSERT_TRUE(standin.Start()) << "a stopped driver starts again";
    EXPECT_TRUE(waitUntil([&] { return standin.cycles() >= 5; }, kDeadline));
    // Unlike the cycle count, the start count survives Stop.
    EXPECT_EQ(standin.startCount(), 2);
}

TEST_F(StandinDriverTest, ToneComesBackOnTheMainOutputAndSilenceStaysSilent) {
    const std::string tone_out = folder.file("tone.wav");
    const std::string silent_out = folder.file("silent.wav");
    monitorInput();
    Options tone;
    tone.input = QLAppDrvStandin::Input::tone;
    tone.output_wav = tone_out;
    runFor(make(tone), 100);
    EXPECT_GT(rmsOfLaterHalf(tone_out), 0.02);

    Options silence;
    silence.output_wav = silent_out;
    runFor(make(silence), 100);
    // The counter-check to the tone: same engine, monitoring and run length, with only the input
    // left at its default. The limits lie a factor of 20 apart.
    EXPECT_LT(rmsOfLaterHalf(silent_out), 0.001);
}

// The first run records a tone, which then serves as the input file of the second, so the test
// needs no audio file of its own.
TEST_F(StandinDriverTest, AWavInputIsPlayedAndAMissingOneRefusesTheStart) {
    const std::string source = folder.file("source.wav");
    Options make_source;
    make_source.input = QLAppDrvStandin::Input::tone;
    make_source.output_wav = source;
    monitorInput();
    runFor(make(make_source), 100);

    Options wav;
    wav.input = QLAppDrvStandin::Input::wav;
    wav.input_wav = source;
    wav.output_wav = folder.file("replayed.wav");
    // Half the cycles of the recording, which leaves source material to spare while this run is
    // polled.
    runFor(make(wav), 50);
    // The signal has passed through the engine twice by now; the limit is a quarter of the one for
    // a tone taken directly.
    EXPECT_GT(rmsOfLaterHalf(wav.output_wav), 0.005);

    Options missing;
    missing.input = QLAppDrvStandin::Input::wav;
    missing.input_wav = folder.file("none.wav");
    // Building the driver with a missing file succeeds; the refusal comes from Start.
    QLAppDrvStandin& standin = make(missing);
    EXPECT_FALSE(standin.Start());
    EXPECT_FALSE(standin.IsRunning());
    EXPECT_EQ(engine.engine.messageId(), 20);
}

TEST_F(StandinDriverTest, WithoutSessionContextNothingStarts) {
    // Built directly, because make() would set the context.
    QLAppDrvStandin standin(Options{});
    EXPECT_FALSE(standin.Start());
    EXPECT_EQ(standin.cycles(), 0u);
}

TEST_F(StandinDriverTest, OnlyOneDriverFeedsTheRecorder) {
    Options record;
    record.hands_over_record = true;
    auto first = std::make_unique<QLAppDrvStandin>(record);
    QLAppDrvStandin second(record);
    QLAppDrvStandin plain(Options{});
    // No driver is started in this test: the recorder's place is taken without Start.
    EXPECT_TRUE(first->feedsRecorder());
    EXPECT_FALSE(second.feedsRecorder()) << "the recorder takes one stream per process";
    EXPECT_FALSE(plain.feedsRecorder());
    first.reset();
    // `second` is still alive here but did not inherit the place, or this new driver would be
    // refused.
    EXPECT_TRUE(QLAppDrvStandin(record).feedsRecorder()) << "free again once the first is gone";
}

TEST_F(StandinDriverTest, PreferenceSelectsRateAndBufferAndReadsBack) {
    QLAppDrvStandin& standin = make(Options{});
    QLAudioDriverConfig wanted;
    wanted.sample_rate = 44100;
    wanted.buffer_size = 256;
    wanted.monitor_type = 2;
    wanted.input_as_stereo = true;
    standin.SetPreference(wanted);
    QLAudioDriverConfig read;
    standin.GetPreference(read);
    EXPECT_EQ(read.driver_name, "Stand-in");
    EXPECT_EQ(read.sample_rate, 44100);
    EXPECT_EQ(read.buffer_size, 256);
    EXPECT_EQ(read.monitor_type, 2);
    EXPECT_TRUE(read.input_as_stereo);
    EXPECT_EQ(read.input_device_name, "silence");
    EXPECT_EQ(read.output_device_name, "none");
    // The target's value is a position in its own list of texts, not the rate itself.
    EXPECT_EQ(standin.Target(5)->List()[static_cast<std::size_t>(standin.Target(5)->Value())], "44100 Hz");

    // Neither value is offered, and each falls back on its own instead of the whole preference
    // being refused.
    wanted.sample_rate = 96000;
    wanted.buffer_size = 100;
    standin.SetPreference(wanted);
    standin.GetPreference(read);
    EXPECT_EQ(read.sample_rate, 48000) << "an offered rate or 48000";
    EXPECT_EQ(read.buffer_size, 128) << "an offered size or 128";

    wanted.sample_rate = 44100;
    wanted.buffer_size = 64;
    standin.SetPreference(wanted);
    // The rate set just before and the monitor type 2 still in `wanted` give the defaults
    // something to overwrite.
    standin.LoadDefaults();
    standin.GetPreference(read);
    EXPECT_EQ(read.sample_rate, 48000);
    EXPECT_EQ(read.buffer_size, 128);
    EXPECT_EQ(read.monitor_type, 0);
}

}  // namespace
