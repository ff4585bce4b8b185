#include "signaling_test_support.h"

#include <IRTPSESSignalingManager.h>
#include <RTPSESSignalingManager.h>
#include <SignalingParamFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::Signaling::Test {
namespace {

using Session::IRTPSESSignalingManager;
using Session::RTPSESSignalingSendParam;
using Session::RTPSESSignalingStartParam;

class SignalingManager : public RoomWithMembers {
protected:
    static RTPSESSignalingStartParam startParam(
        const Member& member, const std::shared_ptr<IVTSignalingNotification>& notification) {
        return RTPSESSignalingStartParam{member.room, notification, kRoomId, member.clientId()};
    }

    RTPSESSignalingSendParam toB() const {
        return RTPSESSignalingSendParam{b.clientId(), makeEngineParams(kSignalingId)};
    }
};

TEST_F(SignalingManager, StartSendEndFollowTheStartedState) {
    const auto manager = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    EXPECT_FALSE(manager->endSignaling());
    ASSERT_TRUE(manager->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    EXPECT_FALSE(manager->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    EXPECT_TRUE(manager->sendSignalingParam(toB()));
    EXPECT_TRUE(manager->endSignaling());
    EXPECT_FALSE(manager->endSignaling()) << "the second end does not touch the transport";
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    const std::vector<roomUserMessage> messages = b.userMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].label, "signaling");
    EXPECT_EQ(messages[0].message, getParamListJsonString(makeEngineParams(kSignalingId)));
}

TEST_F(SignalingManager, StartWithoutRoomClientFails) {
    const auto manager = IRTPSESSignalingManager::createInstance();
    EXPECT_FALSE(manager->startSignaling(RTPSESSignalingStartParam{nullptr, nullptr, kRoomId, "client-a"}));
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    EXPECT_FALSE(manager->endSignaling());
    // A manager not owned by a shared pointer cannot listen, so it does not start.
    Session::RTPSESSignalingManager unowned;
    EXPECT_FALSE(unowned.startSignaling(startParam(a, std::make_shared<RecordingListener>())));
}

TEST_F(SignalingManager, RemoteParametersReachTheNotificationOnlyWhileStarted) {
    auto notification = std::make_shared<RecordingListener>();
    const auto receiver = IRTPSESSignalingManager::createInstance();
    const auto sender = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(receiver->startSignaling(startParam(b, notification)));
    ASSERT_TRUE(sender->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    ASSERT_TRUE(sender->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    std::vector<VTSignalingRecvParams> received = notification->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].clientId, a.clientId());
    ASSERT_EQ(received[0].params.size(), 4u);
    EXPECT_EQ(received[0].params[2]->paramType, "fingerprint");

    ASSERT_TRUE(receiver->endSignaling());
    ASSERT_TRUE(sender->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_EQ(notification->received().size(), 1u);

    // Ending one member's manager does not stop another one on the same room client.
    auto secondNotification = std::make_shared<RecordingListener>();
    const auto second = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(receiver->startSignaling(startParam(b, notification)));
    ASSERT_TRUE(second->startSignaling(startParam(b, secondNotification)));
    ASSERT_TRUE(second->endSignaling());
    ASSERT_TRUE(sender->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_EQ(notification->received().size(), 2u);
    EXPECT_TRUE(secondNotification->received().empty());
    EXPECT_TRUE(receiver->endSignaling());
    EXPECT_TRUE(sender->endSignaling());
}

// The transport can only add room clients and listeners: a restart on the same one would still send
// through the earlier room client and deliver every message twice.
TEST_F(SignalingManager, RestartUsesOnlyTheNewRoomClientAndDeliversOnce) {
    auto notification = std::make_shared<RecordingListener>();
    const auto receiver = IRTPSESSignalingManager::createInstance();
    const auto sender = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(receiver->startSignaling(startParam(b, notification)));
    ASSERT_TRUE(receiver->endSignaling());
    ASSERT_TRUE(receiver->startSignaling(startParam(b, notification)));

    ASSERT_TRUE(sender->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    ASSERT_TRUE(sender->endSignaling());
    ASSERT_TRUE(sender->startSignaling(startParam(a2, std::make_shared<RecordingListener>())));
    ASSERT_TRUE(sender->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const std::vector<roomUserMessage> messages = b.userMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].clientId, a2.clientId());
    const std::vector<VTSignalingRecvParams> received = notification->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].clientId, a2.clientId());
    EXPECT_TRUE(receiver->endSignaling());
    EXPECT_TRUE(sender->endSignaling());
}

}  // namespace
}  // namespace VELTRANO::Signaling::Test
