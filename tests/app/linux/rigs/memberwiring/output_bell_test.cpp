// The output's wake-up for the program's thread: it rings once the file has taken the frame asked for.

#include <output_bell.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace VELTRANO::MemberWiring {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 128;
constexpr uint64_t kLimit = 10 * kBlock;

/** The inner sink: writes into the file and counts the frames it was handed. */
class CountingSink final : public IPlatformAudioSink {
public:
    explicit CountingSink(PlatformAudio::WavFileSink* file) : m_file(file) {}
    void write(const double* interleaved, uint32_t frames) override {
        m_file->write(interleaved, frames);
        handed += frames;
    }
    uint64_t handed = 0;

private:
    PlatformAudio::WavFileSink* m_file;
};

struct MarkCase {
    const char* name;
    uint32_t blocks_before_arm;  // written before the file is armed: not taken
    uint64_t first_mark;         // set before the first block
    int replace_after;           // block after which `second_mark` replaces it; -1: never
    uint64_t second_mark;
    int rings_after;  // the block after which the bell has rung; -1: never
};

class OutputBellMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(OutputBellMarks, RingsOnceAtTheBlockThatReachesTheMark) {
    const MarkCase& c = GetParam();
    veltrano_test::TempFolder folder;
    ASSERT_TRUE(folder.made());
    std::unique_ptr<PlatformAudio::WavFileSink> file;
    std::string error;
    ASSERT_EQ(PlatformAudio::WavFileSink::create(folder.file("out.wav"), kRate, kLimit, &file, &error),
              PLATFORM_AUDIO_OK)
        << error;
    Doorbell bell;
    ASSERT_TRUE(bell.ok());
    CountingSink inner(file.get());
    OutputBell output(&inner, file.get(), &bell);
    output.ringAt(c.first_mark);
    std::array<double, 2 * kBlock> block{};
    for (uint32_t i = 0; i < c.blocks_before_arm; ++i) {
        output.write(block.data(), kBlock);
    }
    file->arm();
    // Past the file's end as well, where the frames taken stay at the limit.
    for (int i = 0; i < 14; ++i) {
        if (c.replace_after >= 0 && i == c.replace_after + 1) {
            output.ringAt(c.second_mark);
        }
        output.write(block.data(), kBlock);
        EXPECT_EQ(bell.wait(Doorbell::Clock::duration::zero()), i == c.rings_after) << "after block " << i;
    }
    EXPECT_EQ(inner.handed, (c.blocks_before_arm + 14) * uint64_t{kBlock});
    EXPECT_EQ(file->finish(&error), PLATFORM_AUDIO_OK) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Marks, OutputBellMarks,
    ::testing::Values(MarkCase{"AtABlockEnd", 0, 3 * kBlock, -1, 0, 2},
                      MarkCase{"InsideABlock", 0, 3 * kBlock + 1, -1, 0, 3},
                      MarkCase{"CountedFromTheArm", 4, 2 * kBlock, -1, 0, 1},
                      MarkCase{"AtTheFilesEnd", 0, kLimit, -1, 0, 9},
                      MarkCase{"BeyondTheFile", 0, kLimit + 1, -1, 0, -1},
                      MarkCase{"AlreadyReachedRingsAtTheNextBlock", 0, kLimit + 1, 6, 2 * kBlock, 7},
                      MarkCase{"ReplacedBeforeItIsReached", 0, 2 * kBlock, 0, 6 * kBlock, 5},
                      MarkCase{"ReplacedByOneBeyondTheFile", 0, 4 * kBlock, 1, kLimit + 1, -1}),
    [](const ::testing::TestParamInfo<MarkCase>& test) { return test.param.name; });

}  // namespace
}  // namespace VELTRANO::MemberWiring
