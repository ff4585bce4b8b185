// CPU time that veltrano-loopback spends per second of audio with two members: both engines, the driver
// stand-in and the WAV writer. The program runs as a child process and reports the CPU time it used
// (getrusage) while it wrote its output, which leaves out the start-up (certificates, joining).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

constexpr double kSeconds = 10.0;

/** Runs one session and returns its CPU milliseconds per second of audio, or a negative value. */
double cpuMsPerAudioSecond(const std::string& codec, const std::string& frames, const std::string& folder) {
    const std::string command = std::string("'") + VELTRANO_LOOPBACK_PROGRAM + "' --seconds " +
                                std::to_string(kSeconds) + " --codec " + codec + " --frames " + frames +
                                " --cert-key-bits 2048 --output '" + folder + "/member2.wav' --log-folder '" +
                                folder + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    double cpu_s = -1;
    double audio_s = 0;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::sscanf(line, "session cpu: %lf s for %lf s of audio", &cpu_s, &audio_s);
    }
    if (pclose(pipe) != 0 || cpu_s < 0 || audio_s <= 0) {
        return -1;
    }
    return 1000.0 * cpu_s / audio_s;
}

void BM_LoopbackCpuPerAudioSecond(benchmark::State& state) {
    const std::string codec = std::to_string(state.range(0));
    const std::string frames = std::to_string(state.range(1));
    std::string pattern = (std::filesystem::temp_directory_path() / "loopback-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = name.data();
    double per_second_ms = 0;
    for (auto _ : state) {
        per_second_ms = cpuMsPerAudioSecond(codec, frames, folder);
        if (per_second_ms < 0) {
            state.SkipWithError("the loopback program failed");
            break;
        }
        // One second of audio is the unit: the time shown is the CPU time it costs.
        state.SetIterationTime(per_second_ms / 1000.0);
    }
    state.counters["cpu_ms_per_audio_s"] = per_second_ms;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LoopbackCpuPerAudioSecond)
    ->ArgNames({"codec", "frames"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {128}})
    ->Args({0, 480})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
