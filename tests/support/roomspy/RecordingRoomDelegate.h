#pragma once
/* A room delegate that reaches no room service: it records every create, change, state and destroy
 * command with its full parameters and answers with the results a test sets. */

#include <VTRoomDelegate.h>

#include <string>
#include <vector>

namespace veltrano_test {

/** Records the room-owner commands; the other commands answer false. Main thread. */
class RecordingRoomDelegate final : public VELTRANO::VTRoomDelegate {
public:
    /** Every command in call order, by name. */
    std::vector<std::string> order;
    std::vector<roomCreateParam> created;
    std::vector<VELTRANO::roomInfo> changed;
    std::vector<roomStateParam> states;
    std::vector<roomDestroyParam> destroyed;
    bool createAnswer = true;
    bool changeAnswer = true;
    bool stateAnswer = true;
    bool destroyAnswer = true;

    bool createRoom(const roomCreateParam& param) override {
        order.push_back("createRoom");
        created.push_back(param);
        return createAnswer;
    }
    bool setRoomState(const roomStateParam& param) override {
        order.push_back("setRoomState");
        states.push_back(param);
        return stateAnswer;
    }
    bool setRoomAttribute(const VELTRANO::roomInfo& room) override {
        order.push_back("setRoomAttribute");
        changed.push_back(room);
        return changeAnswer;
    }
    bool destroyRoom(const roomDestroyParam& param) override {
        order.push_back("destroyRoom");
        destroyed.push_back(param);
        return destroyAnswer;
    }
    bool enterRoom(const roomEnterParam& /*param*/) override { return false; }
    bool leaveRooom(const std::string& /*roomId*/, bool /*forceRequest*/) override { return false; }
    bool sendChatMessage(const VELTRANO::roomChatMessage& /*message*/) override { return false; }
    bool setRecState(const VELTRANO::roomRecStateInfo& /*state*/) override { return false; }
    bool ejectMember(const ejectParam& /*param*/) override { return false; }
    bool sendUserMessage(const VELTRANO::roomUserMessage& /*message*/) override { return false; }
    bool requestConnection(const std::string& /*partnerClientId*/, const std::string& /*roomId*/,
                           const std::string& /*connectionRequestType*/) override {
        return false;
    }
    bool addRoomEventReceiver(const VELTRANO::RoomEventReceiver& /*receiver*/, void* /*owner*/) override {
        return false;
    }
    bool delRoomEventReceiver(const VELTRANO::RoomEventReceiver& /*receiver*/) override { return false; }
    bool restoreConnection() override { return false; }
};

}  // namespace veltrano_test
