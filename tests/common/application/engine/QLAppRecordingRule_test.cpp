// Where members' recording starts and stops are reported, by peer kind.

#include <QLAppRecordingRule.h>

#include <gtest/gtest.h>

namespace {

using Room = QLAppRecordingRoom;

TEST(QLAppRecordingRuleTest, StartsAndStopsGoByPeerKind) {
    struct Case {
        std::uint32_t peer_kind;
        bool others;  // start: another console recorded before; stop: one still records
        bool file_recording;
        Room start;
        Room stop;
    };
    const Case cases[] = {
        {1, false, false, Room::own, Room::own},
        {1, true, false, Room::own, Room::own},  // the own room hears of every member
        {0, false, false, Room::linked, Room::linked},
        {0, true, false, Room::none, Room::none},  // the linked room hears of one recording as a whole
        {2, false, false, Room::linked, Room::linked},
        {2, true, false, Room::none, Room::none},
        {1, false, true, Room::none, Room::none},  // while recording to a file nothing is reported
        {0, false, true, Room::none, Room::none},
        {2, true, true, Room::none, Room::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QLAppRecordingRule::onStart(c.peer_kind, c.others, c.file_recording), c.start)
            << "kind " << c.peer_kind << " others " << c.others << " file " << c.file_recording;
        EXPECT_EQ(QLAppRecordingRule::onStop(c.peer_kind, c.others, c.file_recording), c.stop)
            << "kind " << c.peer_kind << " others " << c.others << " file " << c.file_recording;
    }
}

}  // namespace
