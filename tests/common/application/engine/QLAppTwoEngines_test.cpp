// Two engines of one process in one room of the in-process test room service, driven through their
// widgets only: the owner presses 24 and the member 25, the member's tone reaches the owner's console
// meters, the owner's file recording shows on the member's console and the member's leave resets the
// owner's console.

#include "EngineInRoom.h"

#include <QLPanelMember.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine_test::EngineInRoom;
using engine_test::TestRoom;

constexpr int kFirstMemberPanel = 3;

// Records the message line's id each time an engine announces it.
struct MessageLog {
    QLApp_* engine = nullptr;
    std::vector<int> shown;

    static void observe(void* owner, int widget_id, int panel_id) {
        auto* log = static_cast<MessageLog*>(owner);
        if (panel_id == 0 && (widget_id == 38 || widget_id == -1)) {
            const int id = log->engine->mainWidgets().message.value;
            if (log->shown.empty() || log->shown.back() != id) {
                log->shown.push_back(id);
            }
        }
    }
};

bool showedInOrder(const std::vector<int>& shown, int first, int then) {
    const auto at_first = std::find(shown.begin(), shown.end(), first);
    return at_first != shown.end() && std::find(at_first, shown.end(), then) != shown.end();
}

void enterThroughWidgets(QLApp_& engine, const std::string& user, const std::string& nickname) {
    QLMainWidgets& main = engine.mainWidgets();
    main.service_user_id.DoIt(user);
    main.room_nick.DoIt(nickname);
    main.room_id.DoIt(engine_test::kRoomId);
    main.room_password.DoIt(engine_test::kRoomPassword);
}

TEST(TwoEngines, MeetInOneRoomThroughTheirWidgets) {
    TestRoom room;
    ASSERT_TRUE(room.ready());
    veltrano_test::TempFolder folder;
    QLAppDrvStandin::Options tone;
    tone.input = QLAppDrvStandin::Input::tone;
    tone.tone_hz = 440.0;
    EngineInRoom a(room, "client-a", "cycle-user-1");
    EngineInRoom b(room, "client-b", "user-b", tone);
    ASSERT_TRUE(a.start(true));
    ASSERT_TRUE(b.start(true));

    auto a_log = std::make_shared<MessageLog>();
    auto b_log = std::make_shared<MessageLog>();
    a_log->engine = &a.engine();
    b_log->engine = &b.engine();
    a.engine().Attach(a_log, &MessageLog::observe);
    b.engine().Attach(b_log, &MessageLog::observe);

    VELTRANO::RoomProperty property;
    property.id = engine_test::kRoomId;
    property.parameter.capacity = 5;
    a.studioManager().enterRoom(property, true, a.clientId());
    b.studioManager().enterRoom(property, false, b.clientId());
    enterThroughWidgets(a.engine(), "cycle-user-1", "Anna");
    enterThroughWidgets(b.engine(), "user-b", "Ben");

    a.engine().mainWidgets().join_owner.DoIt();
    ASSERT_TRUE(room.waitFor([&] { return a.engine().sessionState() != 1; }, std::chrono::seconds(90)));
    ASSERT_EQ(a.engine().sessionState(), 2);
    b.engine().mainWidgets().join_member.DoIt();
    ASSERT_TRUE(room.waitFor([&] { return b.engine().sessionState() != 1; }, std::chrono::seconds(90)));
    ASSERT_EQ(b.engine().sessionState(), 2);

    for (const auto* log : {a_log.get(), b_log.get()}) {
        EXPECT_TRUE(showedInOrder(log->shown, 5, 6)) << "joining, then joined";
        EXPECT_EQ(log->engine->mainWidgets().login_state.value, 2);
    }

    // Each binds the other on the first member console.
    ASSERT_TRUE(room.waitFor(
        [&] {
            return a.engine().getStudio().getPanelMember(b.clientId()) != nullptr &&
                   b.engine().getStudio().getPanelMember(a.clientId()) != nullptr;
        },
        std::chrono::seconds(90)));
    QLPanelMember* b_at_a = a.engine().getStudio().getPanelMember(b.clientId());
    QLPanelMember* a_at_b = b.engine().getStudio().getPanelMember(a.clientId());
    EXPECT_EQ(b_at_a->panelId(), kFirstMemberPanel);
    EXPECT_EQ(a_at_b->panelId(), kFirstMemberPanel);
    EXPECT_EQ(b_at_a->volume.EntityId(), b.clientId());
    EXPECT_EQ(a_at_b->volume.EntityId(), a.clientId());
    EXPECT_EQ(b_at_a->cell_c, QL_VIEW_STATE_SHOW) << "the owner may eject";
    EXPECT_EQ(a_at_b->cell_c, QL_VIEW_STATE_NOOP);

    // B's tone moves A's meters of B's console.
    EXPECT_TRUE(room.waitFor(
        [&] {
            a.engine().OnShortCycleTimer();
            return b_at_a->meter_left.value > 0 && b_at_a->meter_right.value > 0;
        },
        std::chrono::seconds(60)))
        << "meters " << b_at_a->meter_left.value << "/" << b_at_a->meter_right.value;

    // A records to a file: B's console for A shows it, then shows it ended.
    QLMainWidgets& a_main = a.engine().mainWidgets();
    a_main.recording_file_name.DoIt((folder.path() / "take.wav").string());
    a_main.file_recording.DoIt();
    ASSERT_TRUE(a_main.file_recording.on_state)
        << "name '" << a_main.recording_file_name.text << "', cell " << a_main.recording_cell << ", message "
        << a_main.message.value;
    EXPECT_TRUE(room.waitFor([&] { return a_at_b->recording.value == 1; }, std::chrono::seconds(60)));
    a_main.file_recording.DoIt();
    EXPECT_TRUE(room.waitFor([&] { return a_at_b->recording.value == 0; }, std::chrono::seconds(60)));

    // B leaves: A's console 3 is reset and the studio hears that B is gone.
    b.engine().mainWidgets().leave.DoIt();
    EXPECT_TRUE(
        room.waitFor([&] { return b_at_a->member_id.empty() && b_at_a->cell_a == QL_VIEW_STATE_HIDE; },
                     std::chrono::seconds(60)));
    const auto calls = a.studioManager().calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const auto& call) {
        return call.name == "setMemberState" && call.client_id == b.clientId() &&
               call.state == VELTRANO::MemberState::gone;
    }));
}

}  // namespace
