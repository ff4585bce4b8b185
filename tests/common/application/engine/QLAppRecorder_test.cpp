// The engine's recording part on its own: over a session context that is not bound to an instance every
// session-engine call is refused, so a start shows what a refusal leaves; the rooms are a recording
// room client.

#include <QLAppRecorder.h>
#include <VTRoomDelegate.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps every recording state it is told, as {room id, 1 recording / 2 not}; refuses everything else.
class RecStateRooms final : public VELTRANO::VTRoomDelegate {
public:
    std::vector<std::pair<std::string, int>> told;

    bool setRecState(const VELTRANO::roomRecStateInfo& state) override {
        told.emplace_back(state.roomId, static_cast<int>(state.state));
        return true;
    }
    bool createRoom(const roomCreateParam&) override { return false; }
    bool setRoomState(const roomStateParam&) override { return false; }
    bool enterRoom(const roomEnterParam&) override { return false; }
    bool setRoomAttribute(const VELTRANO::roomInfo&) override { return false; }
    bool leaveRooom(const std::string&, bool) override { return false; }
    bool destroyRoom(const roomDestroyParam&) override { return false; }
    bool sendChatMessage(const VELTRANO::roomChatMessage&) override { return false; }
    bool ejectMember(const ejectParam&) override { return false; }
    bool sendUserMessage(const VELTRANO::roomUserMessage&) override { return false; }
    bool requestConnection(const std::string&, const std::string&, const std::string&) override {
        return false;
    }
    bool addRoomEventReceiver(const VELTRANO::RoomEventReceiver&, void*) override { return false; }
    bool delRoomEventReceiver(const VELTRANO::RoomEventReceiver&) override { return false; }
    bool restoreConnection() override { return false; }
};

using Told = std::vector<std::pair<std::string, int>>;
constexpr int kRecording = static_cast<int>(VELTRANO::REC_STATE::recording);
constexpr int kNotRecording = static_cast<int>(VELTRANO::REC_STATE::notRecording);

class RecorderTest : public ::testing::Test {
protected:
    RTP_SES_CTX session{};
    std::shared_ptr<RecStateRooms> rooms = std::make_shared<RecStateRooms>();
    QLAppRecorder recorder{&session, [this] { return rooms; }};
    const QLAppRecordingRooms both{"own-room", "linked-room"};
};

TEST_F(RecorderTest, ARefusedStartLeavesNothingRecordingAndNoErrorMessage) {
    EXPECT_EQ(recorder.startFile("/tmp/never-written.wav", RTP_SES_OPEN_MODE_TRUNCATE, 1000),
              QLAppFileRecordingStart::not_opened);
    EXPECT_FALSE(recorder.isFileRecording());
    EXPECT_EQ(recorder.fileElapsedMsec(5000), 0U) << "no recording runs, so none has a length";
    recorder.stopFile();
    EXPECT_FALSE(recorder.isFileRecording());
    for (std::int32_t code : {static_cast<std::int32_t>(0xFADC0003U), -1}) {
        EXPECT_EQ(recorder.messageOfError(code), 0)
            << "errors of a recording that does not run are not shown";
    }
    EXPECT_TRUE(rooms->told.empty()) << "starting and stopping the file tells the rooms nothing by itself";
}

TEST_F(RecorderTest, AFileStartTellsBothRoomsAndAStopOnlyThoseNoOneElseRecordsFor) {
    recorder.announceFileStart(both);
    EXPECT_EQ(rooms->told, (Told{{"own-room", kRecording}, {"linked-room", kRecording}}));
    struct Case {
        bool members_recording;
        bool room_connection_recording;
        Told told;
    };
    for (const Case& c : {Case{false, false, {{"linked-room", kNotRecording}, {"own-room", kNotRecording}}},
                          Case{true, false, {{"own-room", kNotRecording}}},
                          Case{false, true, {{"linked-room", kNotRecording}}}, Case{true, true, {}}}) {
        rooms->told.clear();
        recorder.announceFileStop(both, c.members_recording, c.room_connection_recording);
        EXPECT_EQ(rooms->told, c.told) << c.members_recording << c.room_connection_recording;
    }
}

TEST_F(RecorderTest, NoRoomIdOrNoRoomClientTellsNothing) {
    recorder.announceFileStart({"", "linked-room"});
    EXPECT_EQ(rooms->told, (Told{{"linked-room", kRecording}}));
    rooms->told.clear();
    recorder.announce("", false);
    EXPECT_TRUE(rooms->told.empty());

    const std::shared_ptr<RecStateRooms> kept = rooms;
    rooms.reset();  // the core went: the source gives no room client
    recorder.announceFileStart(both);
    EXPECT_TRUE(kept->told.empty());
}

}  // namespace
