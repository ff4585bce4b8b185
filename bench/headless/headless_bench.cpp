// CPU time per second of audio of the application with two instances in one room (both engine models,
// their stand-in drivers, the relay, the cycle timers and a dispatcher on every panel). The program runs
// as a child process; the time counted starts once both are in the room and their consoles are bound,
// which leaves out the start-up. loopback_bench gives the loopback program's two bare engines beside it
// (BM_LoopbackCpuPerAudioSecond with codec 3, the engines' default here, at the same cycle sizes).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

constexpr int kAudioSeconds = 10;
constexpr double kRate = 48000.0;

std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "headless-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

long long field(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 3);
}

/** CPU milliseconds per second of audio of veltrano-headless with two instances; negative on failure. */
double headlessCpuMs(const std::string& frames, const std::string& folder) {
    const std::string script = folder + "/script.txt";
    std::ofstream(script)
        << "join owner\nexpect 0 56 2 --timeout 120000\n@2 join member\n"
           "@2 expect 0 56 2 --timeout 120000\nexpect 3 2 entity:client-2 --timeout 120000\n"
           "wait 2000\nmark begin\nwait "
        << kAudioSeconds * 1000 << "\nmark end\nquit\n";
    const std::string command = std::string("'") + VELTRANO_HEADLESS_PROGRAM + "' --instances 2 --frames " +
                                frames + " --cert-key-bits 2048 --input2 tone:1000 --folder1 '" + folder +
                                "/a' --folder2 '" + folder + "/b' --script '" + script + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    long long cpu_begin = -1, cpu_end = -1, frames_begin = -1, frames_end = -1;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        const std::string line = buffer;
        if (line.find("\"event\":\"mark\"") == std::string::npos || field(line, "instance") != 1) {
            continue;
        }
        const bool is_begin = line.find("\"name\":\"begin\"") != std::string::npos;
        (is_begin ? cpu_begin : cpu_end) = field(line, "cpu_ms");
        (is_begin ? frames_begin : frames_end) = field(line, "frames");
    }
    if (pclose(pipe) != 0 || cpu_begin < 0 || cpu_end < cpu_begin || frames_end <= frames_begin) {
        return -1;
    }
    return static_cast<double>(cpu_end - cpu_begin) /
           (static_cast<double>(frames_end - frames_begin) / kRate);
}

void BM_HeadlessTwoInstances(benchmark::State& state) {
    const std::string folder = makeFolder();
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string frames = std::to_string(state.range(0));
    double per_second_ms = 0;
    for (auto _ : state) {
        per_second_ms = headlessCpuMs(frames, folder);
        if (per_second_ms < 0) {
            state.SkipWithError("the program failed");
            break;
        }
        // One second of audio is the unit: the time shown is the CPU time it costs.
        state.SetIterationTime(per_second_ms / 1000.0);
    }
    state.counters["cpu_ms_per_audio_s"] = per_second_ms;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_HeadlessTwoInstances)
    ->Arg(128)
    ->Arg(256)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
