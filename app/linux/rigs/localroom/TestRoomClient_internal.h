#pragma once

#include <IVTRoom.h>
#include <VTRoomEventReceivers.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO::TestRoom {

class TestRoomService;

/** Identity and room slots of one client; guarded by the service's mutex. */
struct TestRoomClientSession {
    std::shared_ptr<AccountDataSource> account;
    std::shared_ptr<UriDataSource> uris;
    std::string clientId;
    std::string userId;
    std::string mainRoomId;  // own-room slot
    std::string linkRoomId;  // link-room slot
};

/**
 * One room client of the test room service. Commands forward to the service; receivers and the member
 * journal are the client's own, as each real room client has its own.
 */
class TestRoomClient final : public IVTRoom, public std::enable_shared_from_this<TestRoomClient> {
public:
    using Session = TestRoomClientSession;

    explicit TestRoomClient(std::weak_ptr<TestRoomService> service);
    /** Leaves the rooms it holds (the other members get event 5). */
    ~TestRoomClient() override;
    TestRoomClient(const TestRoomClient&) = delete;
    TestRoomClient& operator=(const TestRoomClient&) = delete;
    TestRoomClient(TestRoomClient&&) = delete;
    TestRoomClient& operator=(TestRoomClient&&) = delete;

    // VTRoomDataSource
    bool getCurrentRoomInfo(const std::string& roomId, roomInfo& out) override;
    bool getCurrentRoomMemberInfo(const std::string& roomId, const std::string& clientId,
                                  roomMemberInfo& out) override;
    bool getCurrentRoomAllMembersInfo(const std::string& roomId, std::vector<roomMemberInfo>& out) override;
    std::shared_ptr<IVTMemberJournal> getRoomMemberJournal() override;

    // IVTRoom
    void setAccountDataSource(std::shared_ptr<AccountDataSource> account) override;
    void setURIDataSource(std::shared_ptr<UriDataSource> uris) override;
    void setMemberJournal(std::shared_ptr<IVTMemberJournal> journal) override;
    bool prepare() override;
    bool cleanUp() override;
    ClientState getState(ClientState& out) override;

    // VTRoomDelegate
    bool createRoom(const roomCreateParam& param) override;
    bool setRoomState(const roomStateParam& param) override;
    bool enterRoom(const roomEnterParam& param) override;
    bool setRoomAttribute(const roomInfo& room) override;
    bool leaveRooom(const std::string& roomId, bool forceRequest) override;
    bool destroyRoom(const roomDestroyParam& param) override;
    bool sendChatMessage(const roomChatMessage& message) override;
    bool setRecState(const roomRecStateInfo& state) override;
    bool ejectMember(const ejectParam& param) override;
    bool sendUserMessage(const roomUserMessage& message) override;
    bool requestConnection(const std::string& partnerClientId, const std::string& roomId,
                           const std::string& connectionRequestType) override;
    bool addRoomEventReceiver(const RoomEventReceiver& receiver, void* owner) override;
    bool delRoomEventReceiver(const RoomEventReceiver& receiver) override;
    bool restoreConnection() override;

    /** On the delivery thread: brings the journal up to date (a peer result also marks the partner as
     *  being connected, as the real client does when it starts the peer request), then calls the
     *  receivers. */
    void deliver(const RoomEventObject& event);

    void setState(ClientState state) { m_state.store(state); }

    Session session;

private:
    std::weak_ptr<TestRoomService> m_service;
    std::atomic<ClientState> m_state{ClientState::idle};
    VTRoomEventReceivers m_receivers;
    std::mutex m_journalMutex;
    std::shared_ptr<IVTMemberJournal> m_journal;
};

}  // namespace VELTRANO::TestRoom
