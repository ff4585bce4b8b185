// The file codec converting 44.1 kHz stereo to the player's 48 kHz (per second of audio), and the click
// generator per block of 256 frames: into a new list per call (as the generator's list form allocates)
// and into the caller's buffer.

#include <QlAudFileCodecs.h>
#include <QlAudMetronome.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

/** A ten-second 44.1 kHz 16-bit stereo file made by sox, removed at exit. */
class Vector {
public:
    // The constructor does all the work of making the file, and a failure shows only through
    // made(), so a user has to check that before opening path().
    Vector() {
        // The process id in the directory name keeps two runs on one machine apart; with a shared
        // name, the first to exit would delete the other's file.
        m_dir =
            std::filesystem::temp_directory_path() / ("veltrano-audfile-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "tone.wav").string();
        // sox takes no input (-n) and synthesises 10 seconds with 440 Hz in one channel and 660 Hz
        // in the other. Its output is discarded, so the exit status is the only sign of failure.
        const std::string command = "sox -r 44100 -c 2 -n -r 44100 -b 16 -c 2 " + m_path +
                                    " synth 10 sine 440 sine 660 vol 0.5 >/dev/null 2>&1";
        // A missing sox also ends here as false, because the shell then returns a non-zero status.
        m_made = std::system(command.c_str()) == 0;
    }
    ~Vector() {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    bool made() const { return m_made; }
    const std::string& path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
    bool m_made = false;
};

void BM_FileCodec44to48PerSecond(benchmark::State& state) {
    // The library calls this function several times while it looks for a suitable iteration count;
    // the static makes sox run once for all of those calls.
    static Vector vector;
    if (!vector.made()) {
        state.SkipWithError("sox could not make the test file");
        return;
    }
    auto player = std::make_unique<AUDFILE_OBJ>();
    player->rate = 48000;
    if (audfile_any_open(player.get(), vector.path().c_str()) != 0) {
        state.SkipWithError("the file codec did not open the file");
        return;
    }
    // One iteration uses up a second of audio, so ten would exhaust the file. The loop counts a
    // read of 0 as a failure and therefore depends on the codec starting over at the end.
    player->repeat = 1;
    std::vector<unsigned char> block(4096);
    // 48000 frames of 4 bytes make 192000 bytes. With full reads of 4096 bytes the loop needs 47
    // of them and stops at 192512, slightly past the second.
    constexpr unsigned int kSecondBytes = 48000 * 4;
    for (auto _ : state) {
        unsigned int done = 0;
        while (done < kSecondBytes) {
            const int got = audfile_any_getpcmdata(player.get(), block.data(), 4096);
            if (got <= 0) {
                state.SkipWithError("read failed");
                break;
            }
            done += static_cast<unsigned int>(got);
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations());  // items: seconds of stereo audio
    audfile_any_close(player.get());
}
BENCHMARK(BM_FileCodec44to48PerSecond)->Unit(benchmark::kMillisecond);

void BM_MetronomeGetSamplesNewList256(benchmark::State& state) {
    QlAudMetronome metronome;
    metronome.setParams({static_cast<uint32_t>(state.range(0)), 2000, 3});
    metronome.initParams(48000);
    for (auto _ : state) {
        // The list is created and destroyed inside the iteration, so its allocation and release
        // are part of the measured time.
        std::vector<int16_t> samples = metronome.getSamples(256);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MetronomeGetSamplesNewList256)->Arg(0)->Arg(2);

void BM_MetronomeGetSamplesIntoBuffer256(benchmark::State& state) {
    QlAudMetronome metronome;
    metronome.setParams({static_cast<uint32_t>(state.range(0)), 2000, 3});
    metronome.initParams(48000);
    int16_t samples[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(metronome.getSamples(samples, 256));
        // Tells the compiler that memory may be read here, so the writes into the samples array
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MetronomeGetSamplesIntoBuffer256)->Arg(0)->Arg(2);

void BM_MetronomeCodecRead256Frames(benchmark::State& state) {
    auto player = std::make_unique<AUDFILE_OBJ>();
    player->rate = 48000;
    audfile_metronome_open(player.get(), AUDFILE_METRONOME_NAME);
    // 256 frames of 4 bytes, which matches the 256 items counted per iteration below.
    std::vector<unsigned char> block(4 * 256);
    for (auto _ : state) {
        benchmark::DoNotOptimize(audfile_metronome_getpcmdata(player.get(), block.data(), 4 * 256));
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_MetronomeCodecRead256Frames);

}  // namespace

BENCHMARK_MAIN();
