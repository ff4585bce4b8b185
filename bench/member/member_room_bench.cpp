// Rooms of veltrano-member processes, measured from their own reports: join-to-audio (the join call to the
// last partner added), CPU per member process per second of audio, requests per second at the local room
// service while the members join, and the peak of socket slots a member holds.

#include <member_room_run.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace veltrano_test;

// Reads the number at the first occurrence of key, or gives -1 when the key is missing or no
// number follows. Scanning starts at the key itself, so format has to repeat its text before the
// single %lf.
double figureAfter(const std::string& text, const char* key, const char* format) {
    const size_t at = text.find(key);
    double value = -1;
    if (at != std::string::npos) {
        std::sscanf(text.c_str() + at, format, &value);
    }
    return value;
}

// Takes the figures in the order the room produces them: the join, the service's request log, the
// written outputs, then what is printed by the time the members have stopped. A failed wait stops
// the room and leaves the loop.
void BM_MemberRoom(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    double join_ms = 0;
    double cpu_ms = 0;
    double peak_slots = 0;
    double requests_per_s = 0;
    for (auto _ : state) {
        TempFolder folder;
        MemberRoomRun room(folder, members, frames, 10.0);
        if (!room.waitAllJoined(std::chrono::seconds(300))) {
            state.SkipWithError("a member did not add all its partners");
            room.stopAll();
            break;
        }
        // Wall-clock time since the epoch, because it is compared directly with the atMs stamps in
        // the service's answer.
        const double joined_at_ms =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
        // Requests the service took from the first one until every member had all its partners.
        picojson::value answer;
        picojson::parse(answer, room.service().control("requests", "{}"));
        double first_ms = joined_at_ms;
        double requests = 0;
        for (const picojson::value& request : answer.get("requests").get<picojson::array>()) {
            // A request without a numeric time is placed at the join moment: it is counted but
            // cannot move the start of the span.
            const double at =
                request.get("atMs").is<double>() ? request.get("atMs").get<double>() : joined_at_ms;
            if (at <= joined_at_ms) {
                first_ms = std::min(first_ms, at);
                requests += 1;
            }
        }
        // 120 requests, the first 4000 ms before the join completed, give 30 per second. The 1 ms
        // floor prevents a division by zero when no request came earlier.
        requests_per_s = requests / std::max(0.001, (joined_at_ms - first_ms) / 1000.0);
        if (!room.waitAllWritten(std::chrono::seconds(120))) {
            state.SkipWithError("a member did not write its output");
            room.stopAll();
            break;
        }
        join_ms = 0;
        cpu_ms = 0;
        peak_slots = 0;
        for (int i = 1; i <= members; ++i) {
            const std::string out = room.output(i);
            const double join = figureAfter(out, "join to last partner", "join to last partner %lf");
            // The slowest member decides the room's join time; a missing figure, -1, never wins
            // the maximum.
            join_ms = std::max(join_ms, join);
            const size_t cpu_at = out.find("session cpu:");
            double cpu_s = 0;
            double audio_s = 0;
            if (cpu_at != std::string::npos &&
                std::sscanf(out.c_str() + cpu_at, "session cpu: %lf s for %lf s of audio", &cpu_s,
                            &audio_s) == 2 &&
                audio_s > 0) {
                // Each member adds its share of the mean: four members that each use 0.5 s for 10
                // s of audio cost 50 ms per second apiece, add 12.5 each and sum to 50.
                cpu_ms += 1000.0 * cpu_s / audio_s / members;
            }
        }
        // The peak slots are read from the output after the stop, unlike the figures above; the
        // exit statuses are kept for the check below.
        const std::vector<int> statuses = room.stopAll();
        for (int i = 1; i <= members; ++i) {
            peak_slots = std::max(
                peak_slots, figureAfter(room.output(i), "peak socket slots:", "peak socket slots: %lf"));
        }
        // Manual timing needs this in seconds, so the reported time is the slowest join and not
        // the length of the session.
        state.SetIterationTime(join_ms / 1000.0);
        if (std::any_of(statuses.begin(), statuses.end(), [](int s) { return s != 0; })) {
            state.SkipWithError("a member exited non-zero");
            break;
        }
    }
    state.counters["join_to_audio_ms"] = join_ms;
    state.counters["cpu_ms_per_audio_s_per_member"] = cpu_ms;
    state.counters["service_requests_per_s"] = requests_per_s;
    state.counters["peak_socket_slots"] = peak_slots;
}

// The pairs are member count and frames; one iteration runs a whole room, so the counters describe
// that single run.
BENCHMARK(BM_MemberRoom)
    ->Args({2, 128})
    ->Args({3, 128})
    ->Args({4, 128})
    ->Args({10, 128})
    ->Args({3, 256})
    ->Args({10, 256})
    ->Args({10, 480})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
