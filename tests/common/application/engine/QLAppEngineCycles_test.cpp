// Engines in a room of the in-process test room service: a real join through the session engine, the
// short cycle on a millisecond clock that wraps during the session (countdown and room stay), and the
// indicators and format step-down of a member console while a second engine is in the room.

#include "EngineInRoom.h"
#include "SessionEngineState.h"

#include <udp_jitter_relay.h>

#include <QLMachDep.h>
#include <QLIndicatorRules.h>
#include <QLPanelMember.h>
#include <QLRoomStaySendState.h>
#include <QLSoundQuality.h>
#include <Studio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine_test::EngineInRoom;
using engine_test::TestRoom;

// A monotonic clock the test moves; it starts 500 ms before SystemTimeMsec wraps.
class SteppedClock {
public:
    static constexpr std::int64_t kStart = (std::int64_t{1} << 32) - 500;

    SteppedClock() {
        QLMachDep::SetClocks({[this] { return m_msec.load(); }, nullptr});
    }
    ~SteppedClock() { QLMachDep::SetClocks({}); }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;
    SteppedClock(SteppedClock&&) = delete;
    SteppedClock& operator=(SteppedClock&&) = delete;

    void advance(std::int64_t msec) { m_msec += msec; }

private:
    std::atomic<std::int64_t> m_msec{kStart};
};

struct Announced {
    int widget_id;
    int panel_id;
    bool operator==(const Announced&) const = default;
};

std::vector<Announced>* g_announced = nullptr;

void record(void* /*owner*/, int widget_id, int panel_id) {
    if (g_announced != nullptr) {
        g_announced->push_back({widget_id, panel_id});
    }
}

TEST(EngineInRoom, JoinEntersTheRoomAndShowsTheSessionControls) {
    TestRoom room;
    ASSERT_TRUE(room.ready());
    EngineInRoom owner(room, "client-a", "cycle-user-1");
    ASSERT_TRUE(owner.start());
    QLApp_& engine = owner.engine();
    QLMainWidgets& main = engine.mainWidgets();
    const QL_VIEW_STATE time_limited_before = main.time_limited_cell;

    ASSERT_TRUE(owner.join(0)) << "message " << engine.messageId();
    EXPECT_NE(engine.joinId(), 0U);
    EXPECT_EQ(main.nickname_cell, QL_VIEW_STATE_NOOP);
    EXPECT_EQ(main.room_entry_cell, QL_VIEW_STATE_NOOP);
    EXPECT_EQ(main.join_cell, QL_VIEW_STATE_HIDE);
    EXPECT_EQ(main.in_session_cell, QL_VIEW_STATE_SHOW);
    EXPECT_EQ(main.time_limited_cell, time_limited_before);  // the owner's entry is not time-limited

    // A time-limited entry of a second member shows the time-limited widget (30) at once.
    EngineInRoom visitor(room, "client-v", "cycle-user-3");
    ASSERT_TRUE(visitor.start());
    EXPECT_TRUE(visitor.join(2)) << "message " << visitor.engine().messageId();
    EXPECT_EQ(visitor.engine().mainWidgets().time_limited_cell, QL_VIEW_STATE_SHOW);

    // A second join while in the room is refused by the session engine.
    EXPECT_FALSE(engine.join(0, engine_test::kRoomId, engine_test::kRoomPassword));
    EXPECT_EQ(engine.messageId(), 7);
    EXPECT_EQ(engine.sessionState(), 2);
}

TEST(EngineInRoom, ShortCycleCountsDownAndSendsRoomStayAcrossTheClockWrap) {
    SteppedClock clock;
    TestRoom room;
    ASSERT_TRUE(room.ready());
    EngineInRoom owner(room, "client-a", "cycle-user-1");
    ASSERT_TRUE(owner.start());
    QLApp_& engine = owner.engine();
    QLMainWidgets& main = engine.mainWidgets();
    ASSERT_TRUE(owner.join(0)) << "message " << engine.messageId();
    ASSERT_TRUE(engine.roomStayState().active());
    // The test room's entry is open for 86400 s more.
    ASSERT_EQ(main.remaining_time.value, 86399);

    std::vector<Announced> announced;
    g_announced = &announced;
    const auto observer = std::make_shared<int>(0);
    engine.Attach(observer, record);

    // 30, 60, 90, 120 and 150 minutes after the join, the first step crossing the wrap.
    const std::vector<std::uint32_t> sent_after = {1, 2, 3, 4, 4};
    std::int64_t elapsed_s = 0;
    for (std::uint32_t expected_count : sent_after) {
        clock.advance(30 * 60 * 1000);
        elapsed_s += 30 * 60;
        announced.clear();
        engine.OnShortCycleTimer();
        EXPECT_EQ(engine.roomStayState().sentCount(), expected_count) << elapsed_s;
        EXPECT_EQ(main.remaining_time.value, 86400 - elapsed_s);
        EXPECT_NE(std::find(announced.begin(), announced.end(), Announced{39, 0}), announced.end());
        // The main meters are read and announced on every cycle, changed or not.
        for (int meter : {4, 5, 7, 8, 18, 19}) {
            EXPECT_NE(std::find(announced.begin(), announced.end(), Announced{meter, 0}), announced.end())
                << meter;
        }
    }

    // Past the end of the entry the countdown shows 0, never a negative number.
    clock.advance(std::int64_t{86400} * 1000);
    engine.OnShortCycleTimer();
    EXPECT_EQ(main.remaining_time.value, 0);
    engine.Detach(observer);
    g_announced = nullptr;
}

struct ConsoleAnnouncement {
    int widget_id;
    int panel_id;
    std::string entity_id;
};

std::vector<ConsoleAnnouncement>* g_console_announced = nullptr;
QLApp_* g_console_engine = nullptr;

void recordWithEntity(void* /*owner*/, int widget_id, int panel_id) {
    if (g_console_announced != nullptr && g_console_engine != nullptr) {
        QLWidgetBinder* widget = g_console_engine->Target(widget_id, panel_id, "");
        g_console_announced->push_back({widget_id, panel_id, widget->EntityId()});
    }
}

// A (owner) and B (member, playing a tone) in one room; gives A's console for B once it is bound.
QLPanelMember* joinPair(TestRoom& room, EngineInRoom& a, EngineInRoom& b) {
    if (!a.start(true) || !b.start(true) || !a.join(0) || !b.join(1)) {
        return nullptr;
    }
    QLPanelMember* console = nullptr;
    const bool bound = room.waitFor([&] {
        console = a.engine().getStudio().getPanelMember(b.clientId());
        return console != nullptr && console->member_id.clientId() == b.clientId();
    });
    return bound ? console : nullptr;
}

QLAppDrvStandin::Options toneInput() {
    QLAppDrvStandin::Options tone;
    tone.input = QLAppDrvStandin::Input::tone;
    return tone;
}

// Short cycles of `engine`, 100 ms apart, until `done` holds or the deadline passes.
bool cycleUntil(TestRoom& room, QLApp_& engine, const std::function<bool()>& done,
                std::chrono::seconds deadline = std::chrono::seconds(60)) {
    return room.waitFor(
        [&] {
            engine.OnShortCycleTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return done();
        },
        deadline);
}

/** A (owner) and B (member, playing a tone) in one test room of their own. */
struct PairInRoom {
    TestRoom room;
    EngineInRoom a{room, "client-a", "cycle-user-1"};
    EngineInRoom b{room, "client-b", "cycle-user-2", toneInput()};
};

TEST(EngineInRoom, MemberConsoleIndicatorsAndFormatStepDown) {
    PairInRoom pair;
    ASSERT_TRUE(pair.room.ready());
    TestRoom& room = pair.room;
    EngineInRoom& b = pair.b;
    QLPanelMember* console = joinPair(room, pair.a, b);
    ASSERT_NE(console, nullptr) << "A never bound a console to B";
    QLApp_& engine = pair.a.engine();

    std::vector<ConsoleAnnouncement> announced;
    g_console_announced = &announced;
    g_console_engine = &engine;
    const auto observer = std::make_shared<int>(0);
    engine.Attach(observer, recordWithEntity);
    const auto seen = [&](int widget_id) {
        return std::any_of(announced.begin(), announced.end(), [&](const ConsoleAnnouncement& a_) {
            return a_.widget_id == widget_id && a_.panel_id == console->panelId() &&
                   a_.entity_id == b.clientId();
        });
    };
    // Until every read of B has succeeded at least once: the delay needs a measured round trip and the
    // loss a report from B.
    ASSERT_TRUE(cycleUntil(room, engine, [&] {
        return seen(4) && seen(8) && seen(12) && seen(13) && seen(14) && seen(15) && seen(16) && seen(17) &&
               seen(9);
    })) << "not every indicator of B's console was announced";
    EXPECT_EQ(console->delay_level.value, QLIndicatorRules::delayState(console->delay_second.value));
    EXPECT_EQ(console->buffer.value, console->buffer_size.value);
    EXPECT_GT(console->buffer_size.value, 0);

    // The long cycle condenses B's logged delay offsets into the console's curve: at most 9 points.
    ASSERT_TRUE(room.waitFor([&] {
        engine.OnLongCycleTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return seen(QLPanelMember::kOffsetLog);
    })) << "no delay-offset curve for B";
    EXPECT_LE(console->offset_log.IntList().size(), 9U);

    // One step down of what A sends B: the default quality (type 0) sends ICF without its 3 low bits,
    // so the next step is mu-law followed by ICF.
    RTP_AUD_FMT format{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    ASSERT_EQ(rtp_ses_GetAudioFormat(engine.sessionContext(), console->member_id, &format, &codec),
              RTP_SES_OK);
    ASSERT_EQ(codec, RTP_SES_CODEC_ICF_LOW3);
    announced.clear();
    engine.change_member_audio_format_compressed(*console);
    EXPECT_TRUE(seen(10));
    EXPECT_TRUE(seen(19));
    EXPECT_TRUE(seen(20));
    EXPECT_EQ(console->codec_list.Value(), *QLSoundQuality::codecRowOfSessionCodec(RTP_SES_CODEC_ULAW_ICF));
    EXPECT_EQ(console->rate_list.Value(),
              *QLSoundQuality::rateRow(QLSoundQuality::rateClassFromFreq(format.rate)));
    EXPECT_TRUE(room.waitFor([&] {
        RTP_AUD_FMT now_format{};
        RTP_SES_CODEC now_codec = RTP_SES_CODEC_LINEAR16;
        return rtp_ses_GetAudioFormat(engine.sessionContext(), console->member_id, &now_format, &now_codec) ==
                   RTP_SES_OK &&
               now_codec == RTP_SES_CODEC_ULAW_ICF && now_format.rate == format.rate;
    })) << "the session engine never sent B the stepped-down codec";

    engine.Detach(observer);
    g_console_announced = nullptr;
    g_console_engine = nullptr;
}

// The faders and the session engine's levels both run 0 to 216 with 127 unity: every fader hands the
// engine its own value, above unity too, and one pushed past the top reaches the engine as the top.
TEST(EngineInRoom, FadersHandTheSessionEngineTheirValuesUpToTheTop) {
    PairInRoom pair;
    ASSERT_TRUE(pair.room.ready());
    EngineInRoom& a = pair.a;
    EngineInRoom& b = pair.b;
    QLPanelMember* console = joinPair(pair.room, a, b);
    ASSERT_NE(console, nullptr) << "A never bound a console to B";
    QLApp_& engine = a.engine();
    QLMainWidgets& main = engine.mainWidgets();
    QLPanelMember* own = engine.getStudio().getPanelMember(a.clientId());
    ASSERT_NE(own, nullptr);

    struct FaderCase {
        const char* name;
        QLWgtVolume* fader;
        std::function<std::optional<std::uint8_t>(const engine_test::StoredLevels&)> level;
        std::function<void()> before;
    };
    const auto player = [](const auto& l) { return std::optional(l.player); };
    const std::vector<FaderCase> cases = {
        {"member console", &console->volume, [](const auto& l) { return l.member; }, [] {}},
        {"own console", &own->volume, [](const auto& l) { return std::optional(l.monitor); }, [] {}},
        {"microphone", &main.mic_volume, [](const auto& l) { return std::optional(l.capture); }, [] {}},
        {"main output", &main.masterout_volume, [](const auto& l) { return std::optional(l.master); }, [] {}},
        {"backing track", &main.audio_file_volume, player, [&] { main.player_source.DoIt(0); }},
        {"metronome", &main.metronome_volume, player, [&] { main.player_source.DoIt(1); }},
    };
    const auto stored = [&](const FaderCase& c) {
        const auto levels = engine_test::readStoredLevels(engine.sessionContext(), b.clientId());
        return levels ? c.level(*levels) : std::nullopt;
    };
    for (const FaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_EQ(c.fader->ViewState(), QL_VIEW_STATE_SHOW);
        for (const int value : {0, 127, 128, 216}) {
            c.fader->DoIt(value);
            EXPECT_EQ(stored(c), std::optional<std::uint8_t>(value)) << value;
            EXPECT_EQ(c.fader->value, value);
        }
        c.fader->DoIt(100);
        c.fader->DoIt(217);
        EXPECT_EQ(stored(c), std::optional<std::uint8_t>(216)) << "217 is held at the top, not cut to a byte";
        EXPECT_EQ(c.fader->value, 216);
        c.fader->DoIt(300);
        EXPECT_EQ(stored(c), std::optional<std::uint8_t>(216));
    }
}

TEST(EngineInRoom, HeavyLossRaisesTheAlertStepsDownAndClears) {
    std::string error;
    const auto relay = VELTRANO::Loopback::UdpJitterRelay::create(29, &error);
    ASSERT_TRUE(relay) << error;
    TestRoom room(
        [&](const netc_endpoint& a_end, const netc_endpoint& b_end) { return relay->route(a_end, b_end); });
    ASSERT_TRUE(room.ready());
    EngineInRoom a(room, "client-a", "cycle-user-1");
    EngineInRoom b(room, "client-b", "cycle-user-2", toneInput());
    QLPanelMember* console = joinPair(room, a, b);
    ASSERT_NE(console, nullptr) << "A never bound a console to B";
    QLApp_& engine = a.engine();
    ASSERT_TRUE(cycleUntil(room, engine, [&] { return console->buffer_size.value > 0; }));
    ASSERT_EQ(console->loss_warning.value, 0);

    // A quarter of the datagrams lost both ways: the alert comes after eight heavy evaluations, the first
    // step down of what A sends B after sixteen.
    relay->setImpairment(0, 25);
    ASSERT_TRUE(cycleUntil(room, engine, [&] { return console->loss_warning.value == 1; }))
        << "no alert; loss figures " << console->loss_rate_second.value << "/"
        << console->loss_rate_first.value;
    EXPECT_EQ(engine.messageId(), 23);
    // The step down was handed to the session engine once the console shows its codec (whether the
    // member takes it over this lossy path is the session engine's exchange).
    const int stepped_row = *QLSoundQuality::codecRowOfSessionCodec(RTP_SES_CODEC_ULAW_ICF);
    EXPECT_TRUE(cycleUntil(room, engine, [&] { return console->codec_list.Value() == stepped_row; }))
        << "the heavy loss never stepped the format down";

    // Clean again: eight light evaluations in a row clear the alert and the message line.
    relay->setImpairment(0, 0);
    ASSERT_TRUE(cycleUntil(room, engine, [&] { return console->loss_warning.value == 0; }))
        << "the alert stayed; loss figures " << console->loss_rate_second.value << "/"
        << console->loss_rate_first.value;
    EXPECT_EQ(engine.messageId(), 0);
}

TEST(EngineInRoom, SleepLeavesTheRoomAndStopsTheDriverWakeRestartsIt) {
    TestRoom room;
    ASSERT_TRUE(room.ready());
    EngineInRoom owner(room, "client-a", "cycle-user-1");
    ASSERT_TRUE(owner.start(true));
    QLApp_& engine = owner.engine();
    ASSERT_TRUE(owner.join(0)) << "message " << engine.messageId();
    ASSERT_TRUE(owner.driver().IsRunning());

    engine.OnSuspend();
    EXPECT_EQ(engine.sessionState(), 0);  // left with "auto leave"
    EXPECT_FALSE(owner.driver().IsRunning());
    engine.OnSuspend();  // already suspended: nothing more

    std::vector<Announced> announced;
    g_announced = &announced;
    const auto observer = std::make_shared<int>(0);
    engine.Attach(observer, record);
    engine.OnShortCycleTimer();
    engine.OnLongCycleTimer();
    EXPECT_TRUE(announced.empty());  // both cycles rest while suspended

    engine.OnResume();  // the driver ran before the sleep: started again after a second
    EXPECT_TRUE(owner.driver().IsRunning());
    engine.OnResume();  // not suspended: nothing
    EXPECT_TRUE(owner.driver().IsRunning());
    engine.OnShortCycleTimer();
    EXPECT_FALSE(announced.empty());
    engine.Detach(observer);
    g_announced = nullptr;
}

}  // namespace
