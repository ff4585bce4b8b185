// Bad command lines and unusable input files: a clear error and a non-zero exit, before any session.

#include "program_run.h"
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace veltrano_test {
namespace {

// Runs the loopback program as a child process and judges it by its exit status and printed text
// alone. Each table row supplies an argument list and the error text it must cause; one
// parameterised test checks all rows for status 2 plus the usage text. The plain tests cover help,
// which exits with 0, and well-formed command lines whose files cannot be used, which exit with 1.
// Stdout and stderr arrive merged in one string, so the checks do not depend on which stream a
// message went to.
struct BadOptionCase {
    const char* name;
    // One element per argument: runProgram quotes each separately, so a value with spaces would
    // still reach the program as one word.
    std::vector<std::string> args;
    // Must start right after the "veltrano-loopback: " prefix but may stop early, as the 46000 row
    // does by leaving out the expected rates.
    const char* message;  // part of the error line
    friend void PrintTo(const BadOptionCase& c, std::ostream* os) { *os << c.name; }
};

class LoopbackBadOption : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(LoopbackBadOption, GivesAClearErrorAndExitStatus2) {
    const BadOptionCase& c = GetParam();
    const ProgramRun run = runLoopback(c.args);
    // A crash cannot pass as a refusal: it gives -1, or 128 plus the signal number when the shell
    // reports it.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(std::string("veltrano-loopback: ") + c.message), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("usage: "), std::string::npos) << run.output;
}

// The name of a row becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores. A value such as "10s" catches a parser that stops at the first character
// that is not a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackBadOption,
    ::testing::Values(
        BadOptionCase{"unknown", {"--members", "3"}, "unknown option --members"},
        BadOptionCase{"codec5", {"--codec", "5"}, "bad value '5' for --codec"},
        BadOptionCase{"codecText", {"--codec", "mulaw"}, "bad value 'mulaw' for --codec"},
        BadOptionCase{
            "rate32000", {"--rate", "32000"}, "bad value '32000' for --rate: expected 44100 or 48000"},
        BadOptionCase{"rate46000", {"--rate", "46000"}, "bad value '46000' for --rate"},
        BadOptionCase{"frames0", {"--frames", "0"}, "bad value '0' for --frames"},
        BadOptionCase{"frames4096", {"--frames", "4096"}, "bad value '4096' for --frames"},
        BadOptionCase{"framesFraction", {"--frames", "128.5"}, "bad value '128.5' for --frames"},
        BadOptionCase{"secondsNegative", {"--seconds", "-1"}, "bad value '-1' for --seconds"},
        BadOptionCase{"secondsTrailing", {"--seconds", "10s"}, "bad value '10s' for --seconds"},
        BadOptionCase{"toneZero", {"--tone", "0"}, "bad value '0' for --tone"},
        BadOptionCase{"missingValue", {"--seconds"}, "--seconds needs a value"},
        BadOptionCase{
            "toneAndInput", {"--tone", "440", "--input", "a.wav"}, "--tone and --input exclude each other"},
        BadOptionCase{
            "outputIsRecord", {"--output", "x.wav", "--record", "x.wav"}, "--output must name a file"},
        BadOptionCase{"clicksAndTone", {"--clicks", "--tone", "440"}, "--clicks excludes --tone and --input"},
        BadOptionCase{
            "clicksOnJack", {"--clicks", "--audio", "jack"}, "--clicks needs both members on the stand-in"}),
    [](const ::testing::TestParamInfo<BadOptionCase>& test) { return test.param.name; });

TEST(LoopbackOptions, HelpPrintsTheUsageAndSucceeds) {
    const ProgramRun run = runLoopback({"--help"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* option : {"--seconds", "--codec", "--rate", "--frames", "--input", "--tone", "--output",
                               "--backing-track", "--record"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

TEST(LoopbackOptions, AnUnreadableInputFailsBeforeTheSessionAndLeavesNoOutput) {
    TempFolder folder;
    const std::string output = folder.file("out.wav");
    ProgramRun run = runLoopback({"--input", folder.file("missing.wav"), "--output", output});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot read " + folder.file("missing.wav")), std::string::npos) << run.output;
    // Also proves the path is still free, so the same check after the second run speaks for that
    // run alone.
    EXPECT_FALSE(std::filesystem::exists(output));

    const std::string rate44 = folder.file("rate44.wav");
    // Fatal on failure, because without this file the next run would also exit with 1, but for an
    // unreadable input instead of the rate mismatch.
    ASSERT_TRUE(writeWav16(rate44, 44100, 2, stereoTone(440.0, 0.3, 44100, 0.1)));
    run = runLoopback({"--input", rate44, "--rate", "48000", "--output", output});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("has 44100 Hz, the stream runs at 48000 Hz"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(LoopbackOptions, AnOutputThatCannotBeMadeFailsClearly) {
    TempFolder folder;
    // The temporary folder has no "no/such" directory, so the path is well formed but the file
    // cannot be created: status 1, not 2.
    const ProgramRun run = runLoopback({"--output", folder.file("no/such/out.wav")});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot create " + folder.file("no/such/out.wav")), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace veltrano_test
