// Restore of one member's lost service connection in a room of member processes: the time from the
// service closing the member's socket until its new connection carries the client and room subscriptions
// again, the time until that member hears every partner's tone in a fresh report afterwards, and the
// requests the member sent to the service for the restore.

#include <member_room_run.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veltrano_test;
using Clock = std::chrono::steady_clock;

picojson::value controlJson(veltrano::test::RoomServiceProcess& service, const std::string& command,
                            const std::string& body = "{}") {
    picojson::value answer;
    picojson::parse(answer, service.control(command, body));
    return answer;
}

double wallMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

/** Subscriptions of the service's connections for `clientId`. */
size_t subscriptionsOf(veltrano::test::RoomServiceProcess& service, const std::string& clientId) {
    size_t count = 0;
    const picojson::value answer = controlJson(service, "realtimeConnections");
    for (const auto& conn : answer.get("connections").get<picojson::array>()) {
        for (const auto& sub : conn.get("subscriptions").get<picojson::array>()) {
            count +=
                sub.get("clientId").is<std::string>() && sub.get("clientId").get<std::string>() == clientId;
        }
    }
    return count;
}

bool hearsAll(const std::string& out, int self, int members) {
    const size_t at = out.rfind("tones in output:");
    if (at == std::string::npos) {
        return false;
    }
    std::istringstream line(out.substr(at + 16, out.find('\n', at) - at - 16));
    std::vector<double> tones;
    std::string word;
    while (line >> word) {
        if (word != "Hz" && word != "none") {
            tones.push_back(std::stod(word));
        }
    }
    for (int j = 1; j <= members; ++j) {
        if (j == self) {
            continue;
        }
        bool found = false;
        for (double tone : tones) {
            found = found || std::fabs(tone - kTones[j - 1]) <= kTones[j - 1] * 0.01;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

void BM_MemberRestore(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const auto frames = static_cast<uint32_t>(state.range(1));
    constexpr int kA = 2;
    const std::string clientA = "client-" + std::to_string(kA);
    double restored_ms = 0;
    double audio_ms = 0;
    double requests = 0;
    for (auto _ : state) {
        TempFolder folder;
        MemberRoomRun room(folder, members, frames, 2.0);
        if (!room.waitAllWritten(std::chrono::seconds(300))) {
            state.SkipWithError("a member did not write its output");
            room.stopAll();
            break;
        }
        auto& service = room.service();
        const double lost_wall = wallMs();
        const auto lost = Clock::now();
        controlJson(service, "closeSocket", R"({"clientId":")" + clientA + R"("})");
        while (subscriptionsOf(service, clientA) != 0 && Clock::now() - lost < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (subscriptionsOf(service, clientA) < 2 && Clock::now() - lost < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        restored_ms = static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost).count());
        // Audio: a fresh tone report of A after the restore holds every partner's tone.
        for (;;) {
            const size_t reports = count(room.output(kA), "tones in output:");
            room.process(kA).signal(SIGUSR1);
            while (count(room.output(kA), "tones in output:") <= reports &&
                   Clock::now() - lost < std::chrono::seconds(120)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (hearsAll(room.output(kA), kA, members) || Clock::now() - lost > std::chrono::seconds(120)) {
                break;
            }
        }
        audio_ms = static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost).count());
        // Requests A sent from the loss on (its restore: GetRoom, and the tickets it asks for).
        std::this_thread::sleep_for(std::chrono::seconds(1));
        requests = 0;
        const picojson::value answer = controlJson(service, "requests");
        for (const auto& r : answer.get("requests").get<picojson::array>()) {
            const bool after = r.get("atMs").is<double>() && r.get("atMs").get<double>() >= lost_wall;
            const std::string op =
                r.get("operationName").is<std::string>() ? r.get("operationName").get<std::string>() : "";
            // GetRoom names no client; only A restores. Everything else A sent names it as "clientId".
            const bool fromA =
                op == "GetRoom" ||
                r.get("variables").serialize().find("\"clientId\":\"" + clientA + "\"") != std::string::npos;
            if (after && op != "UpdateKeepAlive" && fromA) {
                requests += 1;
                std::printf("[ restore request ] %d members: %s\n", members, op.c_str());
            }
        }
        room.stopAll();
    }
    state.counters["restored_ms"] = restored_ms;
    state.counters["audio_with_every_partner_ms"] = audio_ms;
    state.counters["restore_requests"] = requests;
}

// Frames as the room tests use them.
BENCHMARK(BM_MemberRestore)
    ->Args({4, 256})
    ->Args({10, 480})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
