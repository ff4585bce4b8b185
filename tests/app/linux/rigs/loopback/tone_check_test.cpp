// The tone check's delay measurement, with the check's own tone handed back to it through a delay line
// block by block, as the driver's thread would: it switches the tone off when the file is full, finds
// where the tone ends in the output and rings the program's bell when it is done.

#include <loopback_tone_check.h>

#include <platform_audio_sources.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::Loopback {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 128;
constexpr double kToneHz = 440.0;
constexpr double kAmplitude = 0.5;
// Past the silence the longest delay line starts with.
constexpr double kJudgedFromS = 0.25;

struct DelayCase {
    const char* name;
    uint32_t delay_frames;
    bool output_keeps_the_tone;  // the output holds a tone of its own, which never ends
};

class ToneCheckDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ToneCheckDelay, FindsWhereTheToneEndsAndRingsWhenDone) {
    const DelayCase& c = GetParam();
    veltrano_test::TempFolder folder;
    ASSERT_TRUE(folder.made());
    std::unique_ptr<PlatformAudio::WavFileSink> file;
    std::string error;
    ASSERT_EQ(PlatformAudio::WavFileSink::create(folder.file("out.wav"), kRate, kRate, &file, &error),
              PLATFORM_AUDIO_OK)
        << error;
    file->arm();
    MemberWiring::Doorbell done;
    ASSERT_TRUE(done.ok());
    ToneCheck check(std::make_unique<PlatformAudio::ToneSource>(kToneHz, kAmplitude, kRate), file.get(),
                    kRate, kToneHz, kAmplitude, kJudgedFromS, &done);
    PlatformAudio::ToneSource own_tone(kToneHz, kAmplitude, kRate);
    std::deque<double> line(2 * size_t{c.delay_frames}, 0.0);
    std::vector<double> block(2 * kBlock);
    // One second of file, then at most the check's wait for the end of the tone and a little more.
    const int blocks = 3 * kRate / kBlock;
    bool rung = false;
    for (int i = 0; i < blocks && !rung; ++i) {
        check.source()->read(block.data(), kBlock);
        if (c.output_keeps_the_tone) {
            own_tone.read(block.data(), kBlock);
        }
        line.insert(line.end(), block.begin(), block.end());
        std::copy_n(line.begin(), block.size(), block.begin());
        line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(block.size()));
        EXPECT_FALSE(check.isDone()) << "done before block " << i;
        check.sink()->write(block.data(), kBlock);
        rung = done.wait(MemberWiring::Doorbell::Clock::duration::zero());
    }
    ASSERT_TRUE(rung) << "the bell never rang";
    EXPECT_TRUE(check.isDone());
    const ToneCheckFigures figures = check.figures();
    EXPECT_EQ(figures.breaks, 0u);
    if (c.output_keeps_the_tone) {
        EXPECT_FALSE(figures.has_delay);
    } else {
        ASSERT_TRUE(figures.has_delay);
        EXPECT_NEAR(figures.delay_ms, 1000.0 * c.delay_frames / kRate, 1.0);
    }
    // Nothing rings once it is done.
    check.sink()->write(block.data(), kBlock);
    EXPECT_FALSE(done.wait(MemberWiring::Doorbell::Clock::duration::zero()));
}

INSTANTIATE_TEST_SUITE_P(Delays, ToneCheckDelay,
                         ::testing::Values(DelayCase{"None", 0, false},
                                           DelayCase{"TenMilliseconds", 480, false},
                                           DelayCase{"InsideABlock", 200, false},
                                           DelayCase{"AHundredMilliseconds", 4800, false},
                                           DelayCase{"ToneNeverEnds", 0, true}),
                         [](const ::testing::TestParamInfo<DelayCase>& test) { return test.param.name; });

}  // namespace
}  // namespace VELTRANO::Loopback
