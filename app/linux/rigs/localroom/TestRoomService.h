#pragma once

// An in-process stand-in for the room service and its room clients, for tests of the session engine.
//
// One TestRoomService holds the rooms; each createClient() gives one IVTRoom (one per engine instance)
// with its own receivers and member journal. Room events reach the receivers on the service's own
// delivery thread, one at a time, in the order the service produced them (delayed events excepted).
// Commands that report their outcome as events (enter, leave, create, destroy, room state) return only
// after those events were delivered, as the real room client does; called on the delivery thread (from
// a receiver) they return without waiting.
//
// Peer connections: when a client enters a room, the service issues one connection ticket between it
// and every member already there and reports it to both as event 4, each side with one endpoint pair
// {its own end: 127.0.0.1:p, the partner's end: 127.0.0.1:q} of two ports that were free when the
// ticket was issued. The engine binds its media socket (RTP and RTCP) on the own end and sends to the
// partner's end, so the two sides of a ticket meet over loopback.

#include "TestRoomFailures.h"

#include <IVTRoom.h>
#include <RoomEventObject.h>
#include <VTRoomRecords.h>

#include <netc.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VELTRANO::TestRoom {

class TestRoomClient;
class TestRoomEventQueue;
struct TestRoomClientSession;

struct TestRoomOptions {
    /** Issue a connection ticket between a newcomer and each member on every entry. */
    bool connectPeersOnEntry = true;
    /** The request type of the tickets the service issues on entry. */
    std::string entryConnectionType = "sound";
    /** How long a command waits for its own events to be delivered. */
    std::chrono::milliseconds commandDeliveryWait{10000};
    /** Give the two ends of a ticket distinct loopback addresses, 127.0.0.2 for the newcomer and
     *  127.0.0.3 for the member already in the room, instead of 127.0.0.1 for both: the RTP core refuses a
     *  partner on one of the machine's own interface addresses, so audio needs these. */
    bool distinctPeerAddresses = false;
    /** When set, routes each ticket's media through a relay: called (under the service lock) with the
     *  own ends of the newcomer (a) and of the member already there (b), it returns the ends that a and
     *  b send to instead of each other's.
     *  Unset: the members send straight to each other. */
    std::function<std::pair<netc_endpoint, netc_endpoint>(const netc_endpoint& a, const netc_endpoint& b)>
        routePeers;
};

class TestRoomService final : public std::enable_shared_from_this<TestRoomService> {
public:
    static std::shared_ptr<TestRoomService> create(TestRoomOptions options = {});

    /** Stops the delivery thread; events not yet delivered are lost. Clients still alive then fail
     *  their commands. */
    ~TestRoomService();
    TestRoomService(const TestRoomService&) = delete;
    TestRoomService& operator=(const TestRoomService&) = delete;
    TestRoomService(TestRoomService&&) = delete;
    TestRoomService& operator=(TestRoomService&&) = delete;

    /** A new room client of this service, idle and without account. Its identity is the client id and
     *  user id of the account given to it with setAccountDataSource; give the engine the same account. */
    std::shared_ptr<IVTRoom> createClient();

    // ---- Rooms -------------------------------------------------------------------------------------

    /** Adds a room. Online unless `room.roomStatus` is 0; `room.maxMemberCount` 0 means no limit.
     *  False when the id is empty or taken. */
    bool addRoom(const roomInfo& room, const std::string& password = {});

    /** The room's members in entry order; empty for an unknown room. */
    std::vector<roomMemberInfo> members(const std::string& roomId) const;

    bool isMember(const std::string& roomId, const std::string& clientId) const;

    /** The room's online status as setRoomState left it; false for an unknown room. */
    bool isOnline(const std::string& roomId) const;

    /** Issues a ticket between two members of a room now (event 4 to both). False unless both are
     *  members whose clients exist. */
    bool connectPeers(const std::string& roomId, const std::string& clientIdA, const std::string& clientIdB,
                      const std::string& connectionType = "sound");

    // ---- Service-side events -----------------------------------------------------------------------

    /** Removes a member as the service does (1000: removed, 1001: keep-alive refused): event 9 with
     *  that code to the member, event 5 to the others. False when it is not a member. */
    bool removeMember(const std::string& roomId, const std::string& clientId,
                      int32_t code = leaveReason::kRemovedByService);

    /** Event 11 to the client: an invitation to the link room `linkRoomId` from `invitingRoomId`. */
    bool injectLinkInvitation(const std::string& clientId, const std::string& linkRoomId,
                              const std::string& invitingRoomId);

    /** Event 14 to the client; its state becomes idle. */
    bool injectServiceLost(const std::string& clientId);

    /** Event 15 to the client. */
    bool injectServiceError(const std::string& clientId);

    /** Delivers `event` as it stands to the client (delivery rules apply). */
    bool injectEvent(const std::string& clientId, const RoomEventObject& event);

    // ---- Failures ----------------------------------------------------------------------------------

    /** The client's next enterRoom answers with `result` (0: the entry's own checks decide). */
    void queueEnterResult(const std::string& clientId, int32_t result);

    /** While set, the service refuses the client's LeaveRoom: the slot is freed, event 9 carries -3000
     *  and leaveRooom returns false; the service keeps the client as a member. */
    void setLeaveRefused(const std::string& clientId, bool refused);

    /** While set, the service refuses every ejectMember of the client (false, nothing changes). */
    void setEjectRefused(const std::string& clientId, bool refused);

    /** The client's next `count` restoreConnection calls fail. */
    void refuseRestores(const std::string& clientId, int32_t count);

    /** The next `count` peer connection results reported to `clientId` about `remoteClientId` (empty:
     *  any partner) fail: event 4 with result -1 and no endpoints. */
    void failPeerConnections(const std::string& clientId, const std::string& remoteClientId, int32_t count);

    /** Adds a delivery rule (drop, delay, refuse); rules are tried in the order added. */
    void addDeliveryRule(const DeliveryRule& rule);

    void clearDeliveryRules();

    // ---- Observation -------------------------------------------------------------------------------

    /** Waits until every produced event (delayed ones included) was delivered or dropped. */
    bool waitUntilIdle(std::chrono::milliseconds deadline);

    /** The thread every receiver runs on. */
    std::thread::id deliveryThreadId() const;

    /** Events a drop rule took. */
    uint64_t droppedEventCount() const;

private:
    friend class TestRoomClient;

    struct Member {
        roomMemberInfo info;
        std::weak_ptr<TestRoomClient> client;
    };

    /** The local ports of a ticket's two paths while its members may still bind them. */
    struct HeldPorts;

    struct Room {
        roomInfo info;  // without password
        std::string password;
        std::vector<Member> members;  // entry order
        /** By the two members' client ids, in order: the ports of the pair's last ticket, held until
         *  one of the two leaves (only with distinct peer addresses, see `issueTicket`). */
        std::map<std::pair<std::string, std::string>, std::shared_ptr<const HeldPorts>> heldPorts;
    };

    /** Events a command produced, posted together while the service lock is held. */
    struct Outbox {
        std::vector<std::pair<std::weak_ptr<TestRoomClient>, RoomEventObject>> events;
        void add(const std::weak_ptr<TestRoomClient>& client, RoomEventObject event);
    };

    explicit TestRoomService(TestRoomOptions options);

    // Client commands (TestRoomClient forwards here).
    void clientAccountChanged(TestRoomClient& client);
    bool clientPrepare(TestRoomClient& client);
    bool clientCleanUp(TestRoomClient& client);
    void clientGone(const std::string& clientId, const std::string& mainRoomId,
                    const std::string& linkRoomId);
    bool clientCreateRoom(TestRoomClient& client, const VTRoomDelegate::roomCreateParam& param);
    bool clientSetRoomState(TestRoomClient& client, const VTRoomDelegate::roomStateParam& param);
    bool clientEnterRoom(TestRoomClient& client, const VTRoomDelegate::roomEnterParam& param);
    bool clientSetRoomAttribute(TestRoomClient& client, const roomInfo& room);
    bool clientLeaveRoom(TestRoomClient& client, const std::string& roomId, bool forceRequest);
    bool clientDestroyRoom(TestRoomClient& client, const VTRoomDelegate::roomDestroyParam& param);
    bool clientSendChatMessage(TestRoomClient& client, const roomChatMessage& message);
    bool clientSetRecState(TestRoomClient& client, const roomRecStateInfo& state);
    bool clientEjectMember(TestRoomClient& client, const VTRoomDelegate::ejectParam& param);
    bool clientSendUserMessage(TestRoomClient& client, const roomUserMessage& message);
    bool clientRequestConnection(TestRoomClient& client, const std::string& partnerClientId,
                                 const std::string& roomId, const std::string& connectionType);
    bool clientRestoreConnection(TestRoomClient& client);
    bool clientGetRoomInfo(const std::string& roomId, roomInfo& out) const;
    bool clientGetMemberInfo(const std::string& roomId, const std::string& clientId,
                             roomMemberInfo& out) const;
    bool clientGetAllMembers(const std::string& roomId, std::vector<roomMemberInfo>& out) const;

    // Helpers; the caller holds m_mutex.
    Room* findRoom(const std::string& roomId);
    const Room* findRoom(const std::string& roomId) const;
    std::shared_ptr<TestRoomClient> findClient(const std::string& clientId) const;
    int32_t entryCheck(const Room* room, const std::string& clientId, const std::string& password) const;
    void leaveSlot(TestRoomClient& client, const std::string& roomId, Outbox& outbox);
    static void releaseSlot(TestRoomClientSession& session, const std::string& roomId);
    bool removeFromRoom(Room& room, const std::string& clientId, Outbox& outbox);
    void issueTicket(Room& room, const Member& a, const Member& b, const std::string& connectionType,
                     Outbox& outbox);
    bool takePeerFailure(const std::string& clientId, const std::string& remoteClientId);
    const DeliveryRule* matchRule(const std::string& toClientId, const RoomEventObject& event, bool refusal);

    /** Runs `body(outbox)` under the service lock, posts the events it produced and waits for them
     *  outside the lock (unless on the delivery thread); returns what `body` returned. */
    template <class Body>
    bool command(Body&& body);
    /** Posts the outbox (the caller holds m_mutex) and returns the ticket of its last undelayed event,
     *  0 for none. */
    uint64_t postLocked(Outbox& outbox);
    /** Posts `event` to every member of the room but `sender`, without waiting. */
    void postToOthers(const Room& room, const std::string& sender, const RoomEventObject& event);
    /** Waits for the ticket's event unless on the delivery thread. */
    void waitDelivered(uint64_t ticket);

    TestRoomOptions m_options;
    std::unique_ptr<TestRoomEventQueue> m_queue;

    mutable std::mutex m_mutex;
    std::map<std::string, Room> m_rooms;
    std::vector<std::weak_ptr<TestRoomClient>> m_clients;
    std::map<std::string, std::deque<int32_t>> m_enterResults;
    std::map<std::string, bool> m_leaveRefused;
    std::map<std::string, bool> m_ejectRefused;
    std::map<std::string, int32_t> m_restoreRefusals;
    std::vector<PeerFailure> m_peerFailures;
    std::vector<DeliveryRule> m_rules;
    uint64_t m_nextId = 1;
    uint64_t m_dropped = 0;
};

}  // namespace VELTRANO::TestRoom
