/*
 * Drives signalling managers over room clients that share one room service, and checks what
 * arrives at the other members. A test starts a manager with a room client and a notification,
 * sends parameters to a client id, waits until the service is idle and then compares two views:
 * the raw messages recorded by the receiving member and the parsed parameters given to the
 * notification. The wait has to come before the look, or a message still under way would be
 * missed. A second fixture adds a linked room, where the room of a message matters as well as its
 * receiver.
 */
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
    // Starts made with this helper are for kRoomId; a start in the linked room spells out its
    // parameters.
    static RTPSESSignalingStartParam startParam(
        const Member& member, const std::shared_ptr<IVTSignalingNotification>& notification) {
        return RTPSESSignalingStartParam{member.room, notification, kRoomId, member.clientId()};
    }

    // Names no room, so the message goes in the room the sending manager was started for.
    RTPSESSignalingSendParam toB() const {
        return RTPSESSignalingSendParam{b.clientId(), makeEngineParams(kSignalingId)};
    }
};

TEST_F(SignalingManager, StartSendEndFollowTheStartedState) {
    const auto manager = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(manager);
    // Three sends are tried in this test: before the start, while started and after the end. Only
    // the middle one may reach b, hence the single message expected at the close.
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    EXPECT_FALSE(manager->endSignaling());
    ASSERT_TRUE(manager->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    // A second start is refused and does not disturb the first, as the successful send after it
    // shows.
    EXPECT_FALSE(manager->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    EXPECT_TRUE(manager->sendSignalingParam(toB()));
    EXPECT_TRUE(manager->endSignaling());
    EXPECT_FALSE(manager->endSignaling()) << "the second end does not touch the transport";
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    const std::vector<roomUserMessage> messages = b.userMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].label, "signaling");
    // The message body is exactly the list text, with nothing wrapped around it.
    EXPECT_EQ(messages[0].message, getParamListJsonString(makeEngineParams(kSignalingId)));
}

TEST_F(SignalingManager, StartWithoutRoomClientFails) {
    const auto manager = IRTPSESSignalingManager::createInstance();
    EXPECT_FALSE(manager->startSignaling(RTPSESSignalingStartParam{nullptr, nullptr, kRoomId, "client-a"}));
    // A failed start leaves the manager stopped, so sending and ending are refused just as before
    // any start.
    EXPECT_FALSE(manager->sendSignalingParam(toB()));
    EXPECT_FALSE(manager->endSignaling());
    // A manager not owned by a shared pointer cannot listen, so it does not start.
    Session::RTPSESSignalingManager unowned;
    // The same kind of start parameters works in the other tests, so the missing shared owner is
    // the only reason left for the refusal.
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
    // Guards the index below. makeEngineParams lists format, device, fingerprint and srtp in this
    // order, so index 2 is the fingerprint.
    ASSERT_EQ(received[0].params.size(), 4u);
    EXPECT_EQ(received[0].params[2]->paramType, "fingerprint");

    ASSERT_TRUE(receiver->endSignaling());
    // The sender is still started, and its send succeeds although no manager is listening at b any
    // more.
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
    // One from the first send and one from the last. The message sent while the receiver was ended
    // is not delivered late, and the restart does not double the new one; either would give 3.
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

    // The sender changes from a to a2 between its two starts, so the client id on the message
    // tells which room client carried it.
    ASSERT_TRUE(sender->startSignaling(startParam(a, std::make_shared<RecordingListener>())));
    ASSERT_TRUE(sender->endSignaling());
    ASSERT_TRUE(sender->startSignaling(startParam(a2, std::make_shared<RecordingListener>())));
    ASSERT_TRUE(sender->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const std::vector<roomUserMessage> messages = b.userMessages();
    // The two counts cover different cases. A second message at b would mean that both of the
    // sender's room clients sent; a second delivery at the notification would mean that the
    // receiver listens twice.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].clientId, a2.clientId());
    const std::vector<VTSignalingRecvParams> received = notification->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].clientId, a2.clientId());
    EXPECT_TRUE(receiver->endSignaling());
    EXPECT_TRUE(sender->endSignaling());
}

// ---- A client in two rooms (its own and, for a room connection, a linked one) -------------------------

/** c is alone in its own room room-2; a is in room-1 and, through a room connection, in room-2. */
class SignalingManagerInTwoRooms : public SignalingManager {
protected:
    static inline const std::string kLinkRoomId = "room-2";

    void SetUp() override {
        SignalingManager::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here, or the steps below would run on an unfinished fixture.
        if (HasFatalFailure()) {
            return;
        }
        roomInfo link;
        link.roomId = kLinkRoomId;
        link.ownerUserId = "user-client-c";
        link.isLinkRoom = true;
        // The room is added before anyone enters it. c enters it plainly, a with isRoomConnection
        // set, and the membership checks below confirm that a is then in both rooms while c is in
        // room-2 only.
        ASSERT_TRUE(service->addRoom(link));
        VTRoomDelegate::roomEnterParam own;
        own.roomId = kLinkRoomId;
        ASSERT_TRUE(c.room->enterRoom(own));
        VTRoomDelegate::roomEnterParam linked;
        linked.roomId = kLinkRoomId;
        linked.isRoomConnection = true;
        ASSERT_TRUE(a.room->enterRoom(linked));
        ASSERT_TRUE(service->waitUntilIdle(kDeadline));
        ASSERT_TRUE(service->isMember(kLinkRoomId, a.clientId()));
        ASSERT_TRUE(service->isMember(kRoomId, a.clientId()));
        ASSERT_FALSE(service->isMember(kRoomId, c.clientId()));
        // Drops whatever was recorded while the rooms were entered, so that the message counts in
        // the tests start at zero.
        for (Member* member : {&a, &b, &c}) {
            member->recorder.clear();
        }
    }

    // Built with the fixture object, before SetUp runs, so the base constructor must already have
    // set service. As a member of the derived class it is also destroyed before the members of the
    // base.
    Member c{*service, "client-c"};
};

TEST_F(SignalingManagerInTwoRooms, EachMessageGoesInTheRoomItNamesOrInTheRoomOfTheStart) {
    auto aNotification = std::make_shared<RecordingListener>();
    auto cNotification = std::make_shared<RecordingListener>();
    const auto own = IRTPSESSignalingManager::createInstance();
    const auto peer = IRTPSESSignalingManager::createInstance();
    ASSERT_TRUE(own->startSignaling(startParam(a, aNotification)));
    // Started for the linked room, so the answer sent further down reaches a without naming a
    // room.
    ASSERT_TRUE(
        peer->startSignaling(RTPSESSignalingStartParam{c.room, cNotification, kLinkRoomId, c.clientId()}));

    const SignalingParamList params = makeEngineParams(kSignalingId);
    EXPECT_FALSE(own->sendSignalingParam(RTPSESSignalingSendParam{c.clientId(), params}))
        << "c is no member of the room of the start";
    // The room named here holds for this one message: the next send, toB(), names none and goes in
    // room-1 again.
    ASSERT_TRUE(own->sendSignalingParam(RTPSESSignalingSendParam{c.clientId(), params, kLinkRoomId}));
    ASSERT_TRUE(own->sendSignalingParam(toB()));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const std::vector<roomUserMessage> atC = c.userMessages();
    ASSERT_EQ(atC.size(), 1u);
    EXPECT_EQ(atC[0].roomId, kLinkRoomId);
    EXPECT_EQ(atC[0].clientId, a.clientId());
    EXPECT_EQ(atC[0].label, "signaling");
    EXPECT_EQ(atC[0].message, getParamListJsonString(params)) << "the text is the same in either room";
    const std::vector<roomUserMessage> atB = b.userMessages();
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].roomId, kRoomId);
    const std::vector<VTSignalingRecvParams> atCManager = cNotification->received();
    ASSERT_EQ(atCManager.size(), 1u);
    EXPECT_EQ(atCManager[0].clientId, a.clientId());
    ASSERT_EQ(atCManager[0].params.size(), 4u);

    // c answers in its own room; a's manager, started for room-1, takes the answer all the same.
    ASSERT_TRUE(peer->sendSignalingParam(RTPSESSignalingSendParam{a.clientId(), makeEngineParams("conn-2")}));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    ASSERT_EQ(a.userMessages().size(), 1u);
    EXPECT_EQ(a.userMessages()[0].roomId, kLinkRoomId);
    const std::vector<VTSignalingRecvParams> atA = aNotification->received();
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].clientId, c.clientId());
    ASSERT_EQ(atA[0].params.size(), 4u);
    // The answer carries conn-2 while the earlier messages used kSignalingId, so this id shows
    // that the list came from c and is not one of a's own.
    EXPECT_EQ(atA[0].params[0]->signalingId, "conn-2");
    EXPECT_TRUE(own->endSignaling());
    EXPECT_TRUE(peer->endSignaling());
}

}  // namespace
}  // namespace VELTRANO::Signaling::Test
