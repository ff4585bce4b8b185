/*
 * Runs the render tool as a separate process on small WAV files and judges the files it writes. A
 * test typically makes its input with Noise, stores it with Write, calls RunTool with a command
 * line and loads the result with Read, inside a temporary folder owned by the fixture. The tool is
 * seen from outside, through its files and its exit code. Where a level has to be measured, sox
 * makes the tones and its stats text is parsed from a log.
 */
#include <EveryTypeSupport.h>
#include <TempFolder.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// An Audio left at its defaults is what Read returns for a file it cannot open: no channels and,
// through the check in Frames(), 0 frames instead of a division by zero.
struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // The position is not checked, so the tests assert the frame count of a rendered file before
    // they index it. In stereo, frame 3 of channel 1 is sample 3 * 2 + 1 = 7.
    float At(size_t frame, int channel) const {
        return samples[frame * static_cast<size_t>(channels) + channel];
    }
    size_t Frames() const { return channels == 0 ? 0 : samples.size() / static_cast<size_t>(channels); }
};

void Write(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.samplerate = a.rate;
    info.channels = a.channels;
    // Float samples are stored without rounding to integers, which the exact comparisons with the
    // input rely on.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, a.samples.data(), static_cast<sf_count_t>(a.Frames()));
    sf_close(f);
}

Audio Read(const std::string& path) {
    SF_INFO info{};
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        return a;
    }
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

int RunTool(std::vector<std::string> args) {
    // The program path becomes argv[0]. The insertion has to come before the pointers are taken,
    // because it moves the strings and would leave earlier pointers dangling.
    args.insert(args.begin(), VELTRANO_FXRENDER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& s : args) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool that cannot be started or is ended by a signal gives -1, which no exit code equals,
    // since those run from 0 to 255. A crash therefore cannot pass for a refusal with code 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Audio Noise(int rate, size_t frames, int channels) {
    // The seed is constant, so each call begins the same sequence and a failure repeats with the
    // same samples.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    Audio a{rate, channels, std::vector<float>(frames * static_cast<size_t>(channels))};
    for (float& x : a.samples) {
        x = d(rng);
    }
    return a;
}

class FxRender : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.made()); }
    veltrano_test::TempFolder folder{"fxrender"};
};

TEST_F(FxRender, ThroughCopiesTheInputBitForBitAndNoEffectIsSilent) {
    const Audio in = Noise(48000, 5000, 2);
    Write(folder.file("in.wav"), in);
    ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("thru.wav"), "--base", "124"}), 0);
    const Audio thru = Read(folder.file("thru.wav"));
    EXPECT_EQ(thru.rate, 48000);
    EXPECT_EQ(thru.samples, in.samples);
    ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("none.wav"), "--key", "0:0"}), 0);
    const Audio none = Read(folder.file("none.wav"));
    // The length is asserted first because an unreadable or empty file would let the loop below
    // pass without comparing anything.
    ASSERT_EQ(none.Frames(), 5000u);
    for (const float x : none.samples) {
        ASSERT_EQ(x, 0.0f);
    }
}

TEST_F(FxRender, AMonoFileIsRenderedOnBothChannelsForTheFramesAsked) {
    const Audio in = Noise(44100, 1000, 1);
    Write(folder.file("mono.wav"), in);
    // The input has 1000 frames and 1500 are asked for, so the tool must go on for 500 frames past
    // the end of its input. The last of them, 1499, is expected to be silent.
    ASSERT_EQ(RunTool({folder.file("mono.wav"), folder.file("out.wav"), "--key", "64:0", "--frames", "1500"}),
              0);
    const Audio out = Read(folder.file("out.wav"));
    ASSERT_EQ(out.channels, 2);
    ASSERT_EQ(out.Frames(), 1500u);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(out.At(i, 0), in.samples[i]) << i;
        ASSERT_EQ(out.At(i, 1), in.samples[i]) << i;
    }
    EXPECT_EQ(out.At(1499, 0), 0.0f);
}

TEST_F(FxRender, AChangeAtAFrameFadesTheOldTypeOutFromThatFrame) {
    const Audio in = Noise(44100, 8000, 2);
    Write(folder.file("in.wav"), in);
    ASSERT_EQ(
        RunTool({folder.file("in.wav"), folder.file("out.wav"), "--base", "124", "--at", "3000:base:123"}),
        0);
    const Audio out = Read(folder.file("out.wav"));
    ASSERT_EQ(out.Frames(), 8000u);
    for (size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(out.At(i, 0), in.At(i, 0)) << i;
    }
    // One frame after the change the output must already differ from the input. Frame 3000 itself
    // is left unchecked; the loop above ends at 2999.
    EXPECT_NE(out.At(3001, 0), in.At(3001, 0));
    // 0.04301 s at 44.1 kHz: silent well before 3000 + 1897 + a call.
    for (size_t i = 5100; i < 8000; ++i) {
        // 0.04301 * 44100 is about 1897, so the fade is over near frame 4897. Starting at 5100
        // leaves 203 frames for the call in which it ends, and from there the zeros must be exact.
        ASSERT_EQ(out.At(i, 0), 0.0f) << i;
    }
}

/** Runs sox with `args`; its standard error (where `stats` writes) goes to `log`. */
bool RunSox(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), "sox");
    std::vector<char*> argv;
    for (std::string& s : args) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is opened on the log in the child only. O_TRUNC empties the log for each run,
    // so RmsLevel cannot pick up a figure from an earlier one.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sox", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: when spawning failed there is no child, and waitpid must not be reached
    // with a pid of 0, which would wait for any child in the process group.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/** sox `stats`' overall RMS level in dB of one second of `path` from `start` s; NaN when sox fails. */
double RmsLevel(const std::string& path, double start, const std::string& log) {
    if (!RunSox({path, "-n", "trim", std::to_string(start), "1", "stats"}, log)) {
        return std::nan("");
    }
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RMS lev dB", 0) == 0) {
            // The label is 10 characters long. stod skips the blanks after it and stops behind the
            // first number, the overall column, so the figures per channel stay unread. A level of
            // -inf, as for pure silence, becomes an infinity, which the caller's isfinite check
            // rejects.
            return std::stod(line.substr(10));
        }
    }
    return std::nan("");
}

// The compressor types' static curve: a 1 kHz tone made by sox, stepped every 2 s from -40 to 0 dBFS,
// through each compressor type at the bottom drive and all wet (no delay return), judged by sox `stats`
// over each step's steady second. At ratio 7 every step raises the output less than the input's 10 dB,
// and at full scale it is well below where ratio 0 puts it.
TEST_F(FxRender, CompressorTypesRiseLessThanTheirInputAndMoreSoAtTheTopRatio) {
    const int levels[] = {-40, -30, -20, -10, 0};
    std::vector<std::string> concat;
    for (const int level : levels) {
        const std::string step = folder.file("step" + std::to_string(-level) + ".wav");
        ASSERT_TRUE(RunSox({"-D", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point", step,
                            "synth", "2", "sine", "1000", "gain", std::to_string(level)},
                           folder.file("sox.log")));
        concat.push_back(step);
    }
    concat.push_back(folder.file("tone.wav"));
    // Given several inputs, sox joins them in order, so step k fills seconds 2k to 2k + 2 of a 10
    // s tone.
    ASSERT_TRUE(RunSox(concat, folder.file("sox.log")));
    struct Type {
        const char* key;
        // A level of -1 marks a type that is run without a level option. For 73:1 the threshold
        // index 13 puts the ratio at index 14.
        int drive, threshold, level;  // user indexes; the ratio follows the threshold
    };
    for (const Type t : {Type{"73:1", 0, 13, -1}, Type{"96:0", 3, 12, 2}, Type{"101:0", 3, 12, 2}}) {
        double out[2][5] = {};
        for (const int ratio : {0, 7}) {
            std::vector<std::string> args = {folder.file("tone.wav"),
                                             folder.file("out.wav"),
                                             "--key",
                                             t.key,
                                             "--user",
                                             std::to_string(t.drive) + "=0",
                                             "--user",
                                             "9=127",
                                             "--user",
                                             std::to_string(t.threshold) + "=85",
                                             "--user",
                                             std::to_string(t.threshold + 1) + "=" + std::to_string(ratio)};
            if (t.level >= 0) {
                args.insert(args.end(), {"--user", std::to_string(t.level) + "=0"});
            }
            ASSERT_EQ(RunTool(args), 0) << t.key;
            for (size_t k = 0; k < std::size(levels); ++k) {
                // Row 0 holds ratio 0 and row 1 holds ratio 7. The measured second starts 0.9 s
                // into a step, which gives the compressor time to settle, and ends 0.1 s before
                // the next: for k = 3 it runs from 6.9 to 7.9 s.
                out[ratio == 7][k] = RmsLevel(folder.file("out.wav"), 2.0 * static_cast<double>(k) + 0.9,
                                              folder.file("stats.log"));
                ASSERT_TRUE(std::isfinite(out[ratio == 7][k])) << t.key << " step " << k;
            }
        }
        // Neighbouring input steps are 10 dB apart, so a rise between 0 and 10 dB means that the
        // levels are squeezed together but keep their order.
        for (size_t k = 1; k < std::size(levels); ++k) {
            const double step = out[1][k] - out[1][k - 1];
            EXPECT_GT(step, 0.0) << t.key << " at " << levels[k];
            EXPECT_LT(step, 10.0) << t.key << " at " << levels[k];
        }
        EXPECT_GT(out[0][4] - out[1][4], 10.0) << t.key;
    }
}

// The compressor, enhancer, noise gate and isolator by their keys: a short noise file comes back finite,
// not silent and changed.
TEST_F(FxRender, TheDynamicsTypesAndTheIsolatorRenderByTheirKeys) {
    const Audio in = Noise(44100, 8000, 2);
    Write(folder.file("in.wav"), in);
    for (const char* key : {"83:0", "81:0", "84:0", "115:0"}) {
        ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("out.wav"), "--key", key}), 0) << key;
        const Audio out = Read(folder.file("out.wav"));
        ASSERT_EQ(out.Frames(), in.Frames()) << key;
        double energy = 0.0;
        for (const float x : out.samples) {
            // NaN compares unequal to everything, so without this check a file full of NaN would
            // pass the comparison for changed samples below.
            ASSERT_TRUE(std::isfinite(x)) << key;
            energy += static_cast<double>(x) * x;
        }
        EXPECT_GT(energy, 0.0) << key;
        EXPECT_NE(out.samples, in.samples) << key;
    }
}

// Every type the variation keys reach, each by its first key on a short noise file: the tool succeeds and
// the file comes back as long and finite; silent, the input or changed as the type's kernel says. A type
// whose family still runs the silent stand-in is reported as skipped.
class FxRenderEveryType : public testing::TestWithParam<veltrano::test::effects::TypeKey> {
protected:
    void SetUp() override { ASSERT_TRUE(folder.made()); }
    veltrano_test::TempFolder folder{"fxrender_type"};
};

TEST_P(FxRenderEveryType, RendersByItsKey) {
    using veltrano::test::effects::Kernel;
    const veltrano::test::effects::TypeKey& t = GetParam();
    // This block plays no audio here. It is made in the test process to ask which kernel the base
    // gets, and the answer is the expectation the tool's output is held against.
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    const Kernel kind = veltrano::test::effects::KernelOf(*block, t.base);
    const Audio in = Noise(44100, 4000, 2);
    Write(folder.file("in.wav"), in);
    const std::string key = std::to_string(t.msb) + ":" + std::to_string(t.lsb);
    ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("out.wav"), "--key", key}), 0) << key;
    const Audio out = Read(folder.file("out.wav"));
    ASSERT_EQ(out.Frames(), in.Frames());
    double energy = 0.0;
    for (const float x : out.samples) {
        ASSERT_TRUE(std::isfinite(x));
        energy += static_cast<double>(x) * x;
    }
    if (kind == Kernel::Silent) {
        // The energy is summed in double, where even the smallest float squared stays above zero,
        // so a sum of 0 proves that each sample is 0.
        EXPECT_EQ(energy, 0.0);
    } else if (kind == Kernel::Through) {
        EXPECT_EQ(out.samples, in.samples);
    } else {
        EXPECT_GT(energy, 0.0);
        EXPECT_NE(out.samples, in.samples);
    }
}

// The base number becomes the name of the test, and googletest needs unique names, so a base may
// occur only once in the list.
INSTANTIATE_TEST_SUITE_P(TypesTable, FxRenderEveryType,
                         testing::ValuesIn(veltrano::test::effects::VariationTypeKeys()),
                         [](const auto& c) { return std::to_string(c.param.base); });

TEST_F(FxRender, WordsFromAFileReachTheKernelAfterTheFamilysSetUp) {
    // One impulse through the chorus, rendered once as its family sets it up and once with a fixed tap
    // and wet levels sent as words afterwards: the words change what the kernel plays.
    Audio in{44100, 2, std::vector<float>(2 * 4000, 0.0f)};
    in.samples[2 * 1000] = 0.5f;
    Write(folder.file("in.wav"), in);
    std::ofstream words(folder.file("words.txt"));
    words << "# tap 0 at 101, its modulation off, wet levels\n"
             "coef 4 0\ncoef 5 0\ncoef 78 8192\ncoef 85 8192\nadrs 6 101\nadrs 9 101\n";
    words.close();
    ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("plain.wav"), "--base", "125"}), 0);
    ASSERT_EQ(RunTool({folder.file("in.wav"), folder.file("worded.wav"), "--base", "125", "--words",
                       folder.file("words.txt")}),
              0);
    const Audio plain = Read(folder.file("plain.wav"));
    const Audio worded = Read(folder.file("worded.wav"));
    ASSERT_EQ(plain.Frames(), 4000u);
    ASSERT_EQ(worded.Frames(), 4000u);
    double difference = 0.0;
    for (size_t i = 0; i < worded.Frames(); ++i) {
        ASSERT_TRUE(std::isfinite(worded.At(i, 0))) << i;
        difference += std::fabs(static_cast<double>(worded.At(i, 0)) - plain.At(i, 0));
    }
    EXPECT_GT(difference, 1e-3);
}

struct BadCall {
    const char* name;
    std::vector<std::string> args;
    // The table expects 2 for a command line that is malformed or out of range, and 1 for one that
    // is well formed but asks for something the tool cannot find or load.
    int code;
};

class FxRenderRefuses : public FxRender, public testing::WithParamInterface<BadCall> {};

TEST_P(FxRenderRefuses, WithACodeAndNoOutputFile) {
    Write(folder.file("in.wav"), Noise(44100, 100, 2));
    std::ofstream(folder.file("bad_words.txt")) << "coef 96 1\n";
    std::vector<std::string> args = {folder.file("in.wav"), folder.file("out.wav")};
    for (const std::string& a : GetParam().args) {
        // The table of calls is built before any test folder exists, so the word WORDS is swapped
        // for the real path here.
        args.push_back(a == "WORDS" ? folder.file("bad_words.txt") : a);
    }
    EXPECT_EQ(RunTool(args), GetParam().code);
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.wav.partial")));
}

INSTANTIATE_TEST_SUITE_P(Calls, FxRenderRefuses,
                         testing::Values(BadCall{"unknown_option", {"--loud", "1"}, 2},
                                         BadCall{"key_out_of_range", {"--key", "128:0"}, 2},
                                         BadCall{"user_index_32", {"--user", "32=1"}, 2},
                                         BadCall{"rate_zero", {"--rate", "0"}, 2},
                                         BadCall{"bad_change", {"--at", "10:volume:3"}, 2},
                                         BadCall{"no_preset", {"--key", "1:3"}, 1},
                                         BadCall{"no_base_row", {"--base", "210"}, 1},
                                         BadCall{"word_past_the_registers", {"--words", "WORDS"}, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
