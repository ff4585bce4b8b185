#pragma once

// Shared pieces of the signalling tests: a captured internal log, room members on the in-process test
// room, and a listener that records what it gets.

#include <IVTSignalingNotification.h>
#include <IVTSignalingParam.h>
#include <VTAudioDeviceSignalingParam.h>
#include <VTAudioFormatSignalingParam.h>
#include <VTFingerprintSignalingParam.h>
#include <VTSrtpSignalingParam.h>

#include <RoomEventRecorder.h>
#include <TestAccount.h>
#include <TestRoomService.h>
#include <vtinternallog.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::Signaling::Test {

inline constexpr std::chrono::milliseconds kDeadline{5000};
inline const std::string kRoomId = "room-1";
inline const std::string kSignalingId = "conn-1";
inline const std::string kFingerprint =
    "3A:9F:00:C1:7E:55:12:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:FF";

/** The internal log written into a temporary folder at the most verbose level while the object lives. */
class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    CapturedLog(CapturedLog&&) = delete;
    CapturedLog& operator=(CapturedLog&&) = delete;

    /** Ends the log and returns the SIGNALING lines without their time stamp ("LEVEL SIGNALING text"). */
    std::vector<std::string> finishSignalingLines();

private:
    std::string m_folder;
    bool m_isEnded = false;
};

/** One room client with its account, a member of kRoomId once entered. */
struct Member {
    std::shared_ptr<TestRoom::TestAccount> account;
    std::shared_ptr<IVTRoom> room;
    TestRoom::RoomEventRecorder recorder;

    Member(TestRoom::TestRoomService& service, const std::string& clientId);
    ~Member();
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    Member(Member&&) = delete;
    Member& operator=(Member&&) = delete;

    bool enter() const;
    std::string clientId() const { return account->getClientId(); }
    /** Sends a raw user message to `to` in kRoomId. */
    bool sendRaw(const std::string& to, const std::string& label, const std::string& text) const;
    /** The user messages this member received, in order. */
    std::vector<roomUserMessage> userMessages() const;

private:
    TestRoom::TestRoomService& m_service;
};

/** A listener that keeps every record it gets; `onReceive` runs inside the callback when set. */
class RecordingListener final : public IVTSignalingNotification {
public:
    void onRecvRemoteParams(VTSignalingRecvParams& received) override;
    std::vector<VTSignalingRecvParams> received() const;

    std::function<void(VTSignalingRecvParams&)> onReceive;

private:
    mutable std::mutex m_mutex;
    std::vector<VTSignalingRecvParams> m_received;
};

/** Members a, a2 and b in the room kRoomId of a test room that issues no peer connections. */
class RoomWithMembers : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<TestRoom::TestRoomService> service = TestRoom::TestRoomService::create(quietRoom());
    Member a{*service, "client-a"};
    Member a2{*service, "client-a2"};
    Member b{*service, "client-b"};

private:
    static TestRoom::TestRoomOptions quietRoom();
};

/** The four parameters the engine sends, in its order: AudioFormat, AudioDevice, fingerprint, srtp. */
SignalingParamList makeEngineParams(const std::string& signalingId);

/** The parameter as `T`, or null. */
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<IVTSignalingParam>& param) {
    return std::dynamic_pointer_cast<T>(param);
}

}  // namespace VELTRANO::Signaling::Test
