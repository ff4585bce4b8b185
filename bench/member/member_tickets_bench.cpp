// Rooms of veltrano-member processes joining together in both ticket orders of the local room service:
// the time from the last member's entry (the service's last EnterRoom) to the last partner added (the
// moment every member has reported all its partners), for rooms of 3, 5 and 10.

#include <member_room_run.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace veltrano_test;

const char* const kOrders[] = {"one-at-a-time", "all-at-once"};

double nowMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

void BM_TicketOrder(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const char* order = kOrders[state.range(1)];
    state.SetLabel(order);
    double last_enter_to_added_ms = 0;
    for (auto _ : state) {
        TempFolder folder;
        MemberRoomSettings settings;
        settings.join_timeout_s = 120;
        settings.service_args = {"--ticket-order", order};
        MemberRoomRun room(folder, members, members > 5 ? 480 : 256, 1.0, settings);
        if (!room.waitAllJoined(std::chrono::seconds(150))) {
            state.SkipWithError("a member did not add all its partners");
            room.stopAll();
            break;
        }
        const double added_ms = nowMs();
        picojson::value answer;
        picojson::parse(answer, room.service().control("requests", "{}"));
        double last_enter_ms = 0;
        for (const picojson::value& request : answer.get("requests").get<picojson::array>()) {
            const auto& op = request.get("operationName");
            if (op.is<std::string>() && op.get<std::string>() == "EnterRoom" &&
                request.get("atMs").is<double>()) {
                last_enter_ms = std::max(last_enter_ms, request.get("atMs").get<double>());
            }
        }
        last_enter_to_added_ms = added_ms - last_enter_ms;
        state.SetIterationTime(last_enter_to_added_ms / 1000.0);
        room.stopAll();
    }
    state.counters["last_enter_to_last_added_ms"] = last_enter_to_added_ms;
}

BENCHMARK(BM_TicketOrder)
    ->ArgsProduct({{3, 5, 10}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
