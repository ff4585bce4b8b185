/*
 * Provides what the signalling tests run on: capture of the process-wide internal log in a
 * temporary folder, room clients that record their events, and a listener that keeps what it
 * receives. SetUp adds the room, lets the members enter, waits for the service to go idle and
 * clears the recorders, so a test body starts from empty records. The log is a singleton, so a
 * capture starts it on construction and ends it when its lines are read or, failing that, on
 * destruction.
 */
#include "signaling_test_support.h"

#include <stdlib.h>
#include <filesystem>
#include <fstream>

namespace VELTRANO::Signaling::Test {

CapturedLog::CapturedLog() {
    std::string pattern = (std::filesystem::temp_directory_path() / "signaling_test.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern holds the real folder
    // name. On failure m_folder stays empty and the expectation below reports it.
    if (mkdtemp(pattern.data()) != nullptr) {
        m_folder = pattern + "/";
    }
    EXPECT_FALSE(m_folder.empty());
    const auto log = IVTInternalLog::getSingletonInstance();
    log->setLogLevel(IVTInternalLog::VERBOSE);
    log->start(m_folder);
}

CapturedLog::~CapturedLog() {
    const auto log = IVTInternalLog::getSingletonInstance();
    if (!m_isEnded) {
        log->end();
    }
    log->setLogLevel(IVTInternalLog::kDefaultLevel);
    // With an error code remove_all reports a file system error instead of throwing, which would
    // terminate the program in a destructor.
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

std::vector<std::string> CapturedLog::finishSignalingLines() {
    IVTInternalLog::getSingletonInstance()->end();
    m_isEnded = true;
    std::vector<std::string> lines;
    std::ifstream file(m_folder + "VTInternalLog0");
    std::string line;
    const std::string facility = " SIGNALING ";
    while (std::getline(file, line)) {
        // "YYYY/MM/DD HH:MM:SS LEVEL SIGNALING text": drop the 20 characters of the time stamp.
        if (line.size() > 20 && line.find(facility) != std::string::npos) {
            // Date 10, blank 1, time 8, blank 1: index 20 is the first letter of the level.
            lines.push_back(line.substr(20));
        }
    }
    return lines;
}

Member::Member(TestRoom::TestRoomService& service, const std::string& clientId)
    : account(std::make_shared<TestRoom::TestAccount>(clientId, "user-" + clientId)),
      room(service.createClient()),
      m_service(service) {
    room->setAccountDataSource(account);
    EXPECT_TRUE(recorder.attach(*room));
}

Member::~Member() {
    (void)recorder.detach(*room);
    // The service is held by reference and has to outlive the member. RoomWithMembers declares it
    // ahead of its members, so it is released after them.
    EXPECT_TRUE(m_service.waitUntilIdle(kDeadline));
}

bool Member::enter() const {
    VTRoomDelegate::roomEnterParam param;
    param.roomId = kRoomId;
    return room->enterRoom(param);
}

bool Member::sendRaw(const std::string& to, const std::string& label, const std::string& text) const {
    return room->sendUserMessage(roomUserMessage{kRoomId, to, label, text});
}

std::vector<roomUserMessage> Member::userMessages() const {
    std::vector<roomUserMessage> out;
    for (const RoomEventObject& event : recorder.ofKind(RoomEventKind::userMessageReceived)) {
        out.push_back(event.userMessage);
    }
    return out;
}

void RecordingListener::onRecvRemoteParams(VTSignalingRecvParams& received) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(received);
    }
    // Runs after the lock is released, so the callback may call received() without deadlocking.
    // The function object itself is unguarded: set or clear it while no message is in flight.
    if (onReceive) {
        onReceive(received);
    }
}

std::vector<VTSignalingRecvParams> RecordingListener::received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

TestRoom::TestRoomOptions RoomWithMembers::quietRoom() {
    TestRoom::TestRoomOptions options;
    options.connectPeersOnEntry = false;
    return options;
}

void RoomWithMembers::SetUp() {
    roomInfo room;
    room.roomId = kRoomId;
    room.ownerUserId = "user-client-a";
    ASSERT_TRUE(service->addRoom(room));
    for (Member* member : {&a, &a2, &b}) {
        ASSERT_TRUE(member->enter());
    }
    // Entry events must have arrived before the recorders are cleared, or late ones would show up
    // in a test's records.
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    for (Member* member : {&a, &a2, &b}) {
        member->recorder.clear();
    }
}

void RoomWithMembers::TearDown() {
    EXPECT_TRUE(service->waitUntilIdle(kDeadline));
}

SignalingParamList makeEngineParams(const std::string& signalingId) {
    auto format = std::make_shared<VTAudioFormatSignalingParam>();
    format->signalingId = signalingId;
    format->freq = 48000;
    format->ch = 2;
    format->bit = 16;
    format->code = 2;
    auto device = std::make_shared<VTAudioDeviceSignalingParam>();
    device->signalingId = signalingId;
    device->renderDelay_us = 10000;
    device->renderInternal_us = 0;
    device->renderInterval_us = 3000;
    device->captureDelay_us = 12000;
    device->captureInternal_us = 0;
    device->captureInterval_us = 3000;
    auto fingerprint = std::make_shared<VTFingerprintSignalingParam>(kFingerprint);
    fingerprint->signalingId = signalingId;
    auto srtp = std::make_shared<VTSrtpSignalingParam>();
    srtp->signalingId = signalingId;
    srtp->cipher = VTSrtpSignalingParam::CipherType::aes128CounterMode;
    srtp->auth = VTSrtpSignalingParam::AuthType::none;
    srtp->rccm = VTSrtpSignalingParam::RCCmType::rocAfterPayload;
    // Tests pick parameters by index, such as 2 for the fingerprint, so this order must stay.
    return {format, device, fingerprint, srtp};
}

}  // namespace VELTRANO::Signaling::Test
