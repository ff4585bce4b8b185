/*
 * Each override first appends its name and selected arguments to one list, then calls the same
 * method on the wrapped delegate and returns that answer unchanged. A command is therefore listed
 * even if the wrapped delegate refuses it. Recording, reading and clearing share one mutex, so a
 * test can inspect the list while other threads send commands.
 */
#pragma once
/* A room delegate that forwards every command to the room client it wraps and records it with its
 * arguments, for tests that check what reached the room service. */

#include <VTRoomDelegate.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace veltrano_test {

/** Forwards every command to the room client and records it with its arguments. Any thread. */
class RoomDelegateSpy final : public VELTRANO::VTRoomDelegate {
public:
    // One recorded command: op is the method's name exactly as spelled in the override, and args
    // are the chosen values as text, in the order the override lists them.
    struct Call {
        std::string op;
        std::vector<std::string> args;
    };

    // The wrapped delegate must not be null, because the overrides call it without a check.
    explicit RoomDelegateSpy(std::shared_ptr<VELTRANO::VTRoomDelegate> inner) : m_inner(std::move(inner)) {}
    ~RoomDelegateSpy() override = default;
    RoomDelegateSpy(const RoomDelegateSpy&) = delete;
    RoomDelegateSpy& operator=(const RoomDelegateSpy&) = delete;
    RoomDelegateSpy(RoomDelegateSpy&&) = delete;
    RoomDelegateSpy& operator=(RoomDelegateSpy&&) = delete;

    /** The recorded calls of one command, oldest first. */
    std::vector<std::vector<std::string>> calls(const std::string& op) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::vector<std::string>> out;
        for (const Call& call : m_calls) {
            if (call.op == op) {
                out.push_back(call.args);
            }
        }
        // The result is a copy, so it stays valid and unchanged while further commands arrive or
        // clear() runs.
        return out;
    }
    // Forgets the calls so far, so that a test can check one later step alone; the wrapped
    // delegate is not touched.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

    bool createRoom(const roomCreateParam& param) override {
        // The name is the one creation parameter recorded; the wrapped delegate still receives the
        // whole param.
        record("createRoom", {param.name});
        return m_inner->createRoom(param);
    }
    bool setRoomState(const roomStateParam& param) override {
        // The status is stored as decimal text, so a status of 2 in room "r1" gives {"r1", "2"}.
        record("setRoomState", {param.roomId, std::to_string(param.status)});
        return m_inner->setRoomState(param);
    }
    bool enterRoom(const roomEnterParam& param) override {
        record("enterRoom", {param.roomId});
        return m_inner->enterRoom(param);
    }
    bool setRoomAttribute(const VELTRANO::roomInfo& room) override {
        record("setRoomAttribute", {room.roomId});
        return m_inner->setRoomAttribute(room);
    }
    bool leaveRooom(const std::string& roomId, bool forceRequest) override {
        // A test must ask calls() for "leaveRooom" with three o's, as the interface spells it;
        // another spelling returns an empty list.
        record("leaveRooom", {roomId, forceRequest ? "force" : "noforce"});
        return m_inner->leaveRooom(roomId, forceRequest);
    }
    bool destroyRoom(const roomDestroyParam& param) override {
        record("destroyRoom", {param.roomId});
        return m_inner->destroyRoom(param);
    }
    bool sendChatMessage(const VELTRANO::roomChatMessage& message) override {
        // With no arguments kept, calls() still returns one empty entry per message, so its size
        // gives the number sent.
        record("sendChatMessage", {});
        return m_inner->sendChatMessage(message);
    }
    bool setRecState(const VELTRANO::roomRecStateInfo& state) override {
        // The enum is recorded as its integer value, so expected values in tests must be numbers
        // too.
        record("setRecState", {state.roomId, std::to_string(static_cast<int>(state.state))});
        return m_inner->setRecState(state);
    }
    bool ejectMember(const ejectParam& param) override {
        record("ejectMember", {param.roomId, param.clientId});
        return m_inner->ejectMember(param);
    }
    bool sendUserMessage(const VELTRANO::roomUserMessage& message) override {
        record("sendUserMessage", {message.roomId, message.clientId, message.label, message.message});
        return m_inner->sendUserMessage(message);
    }
    bool requestConnection(const std::string& partnerClientId, const std::string& roomId,
                           const std::string& connectionRequestType) override {
        record("requestConnection", {partnerClientId, roomId, connectionRequestType});
        return m_inner->requestConnection(partnerClientId, roomId, connectionRequestType);
    }
    bool addRoomEventReceiver(const VELTRANO::RoomEventReceiver& receiver, void* owner) override {
        record("addRoomEventReceiver", {});
        return m_inner->addRoomEventReceiver(receiver, owner);
    }
    bool delRoomEventReceiver(const VELTRANO::RoomEventReceiver& receiver) override {
        record("delRoomEventReceiver", {});
        return m_inner->delRoomEventReceiver(receiver);
    }
    bool restoreConnection() override {
        record("restoreConnection", {});
        return m_inner->restoreConnection();
    }

private:
    // The lock is released on return, before the override forwards the command. The wrapped
    // delegate may thus call back into this object without a deadlock on the mutex.
    void record(std::string op, std::vector<std::string> args) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({std::move(op), std::move(args)});
    }

    std::shared_ptr<VELTRANO::VTRoomDelegate> m_inner;
    // Mutable so that the const calls() can lock it.
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace veltrano_test
