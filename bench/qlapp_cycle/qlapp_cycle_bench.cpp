// Main-thread time of the engine's short cycle (`OnShortCycleTimer`) in a room, with 0, 2 and 11 bound
// consoles: the engine is initialised, joined to a room of the in-process test room service, and the
// rack binds member consoles (the eleventh as the room connection's) to members the session engine does
// not know. Each console then costs its four marshalled reads (peaks, delay, buffer, loss) and the
// session engine answers each with "no such member", so the figures hold the cycle's calls into the
// session engine, not the announcements of values that real members would add.

#include "EngineInRoom.h"

#include <QLPanelMember.h>
#include <Rack.h>
#include <Studio.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void bindConsoles(QLApp_& engine, int count) {
    VELTRANO::Studio& studio = engine.getStudio();
    const auto rack = studio.getRack();
    for (int index = 1; index <= count; ++index) {
        const std::string client_id = "bench-member-" + std::to_string(index);
        QLPanelMember* panel = studio.getPanelMember(index);
        if (index <= 10) {
            rack->addMemberConsole(client_id, index);
            rack->setPanelMember(client_id, index, panel);
        } else {
            rack->setRoomConnectionConsole(client_id, index, panel);
        }
        panel->member_id = rtp_ses::MemberID(client_id);
    }
}

void BM_ShortCycle(benchmark::State& state) {
    engine_test::TestRoom room;
    engine_test::EngineInRoom member(room, "bench-client", "cycle-user-1");
    if (!room.ready() || !member.start() || !member.join(0)) {
        state.SkipWithError("the engine did not enter the test room");
        return;
    }
    const int consoles = static_cast<int>(state.range(0));
    bindConsoles(member.engine(), consoles);
    for (auto _ : state) {
        member.engine().OnShortCycleTimer();
    }
    state.counters["consoles"] = consoles;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortCycle)->Arg(0)->Arg(2)->Arg(11)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
