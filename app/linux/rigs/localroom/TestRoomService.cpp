/*
 * Keeps a room service in memory: rooms with their members, the clients' sessions and the failures
 * to stage, all guarded by one mutex. A client command checks and changes this state, gathers the
 * resulting events in an Outbox, and postLocked hands them to the delivery thread while the mutex
 * is still held, so events are queued in the order of the changes. Commands that go through
 * command() then release the mutex and wait a bounded time for delivery; the others return as soon
 * as the events are queued. Delivery rules are applied at posting, peer failures when a connection
 * ticket is issued. The private helpers expect the mutex to be held already, because it cannot be
 * locked twice.
 */
#include "TestRoomService.h"

#include "LoopbackPorts_internal.h"
#include "TestRoomClient_internal.h"
#include "TestRoomEventQueue_internal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace VELTRANO::TestRoom {

namespace {

// Takes the place of a member limit of 0 when a client creates or updates a room. A room from
// addRoom keeps its 0, which entryCheck reads as no limit.
constexpr uint32_t kDefaultMaxMembers = 6;
// Six hours, used when a client passes a duration of 0.
constexpr uint32_t kDefaultOnlineDurationSecs = 21600;

RoomEventObject makeEvent(RoomEventKind kind, int32_t result = RoomResult::kSuccess) {
    RoomEventObject event;
    event.kind = kind;
    event.result = result;
    return event;
}

// The code tells why the room was left, the result whether leaving worked. A code without a case
// here, which removeMember may pass on from its caller, leaves the message unset.
RoomEventObject leftRoomEvent(const std::string& roomId, int32_t code, int32_t result) {
    RoomEventObject event = makeEvent(RoomEventKind::leftRoom, result);
    event.leave.roomId = roomId;
    event.leave.code = code;
    switch (code) {
        case leaveReason::kRemovedByService:
            event.leave.message = "kickout of room by server";
            break;
        case leaveReason::kConnectionLost:
            event.leave.message = "Server returned error for keepalive.";
            break;
        case leaveReason::kOwnRequest:
            event.leave.message = "Leave room api is called.";
            break;
        default:
            break;
    }
    return event;
}

RoomEventObject memberEvent(RoomEventKind kind, const roomMemberInfo& member) {
    RoomEventObject event = makeEvent(kind);
    event.memberInfo = member;
    return event;
}

/** The client an event is about, for rule matching. */
const std::string& eventPartner(const RoomEventObject& event) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    switch (event.kind) {
        case RoomEventKind::userMessageReceived:
            return event.userMessage.clientId;
        case RoomEventKind::peerConnectionResult:
            return event.connectionInfo.remoteClientId;
        case RoomEventKind::memberEntered:
        case RoomEventKind::memberLeft:
            return event.memberInfo.clientId;
        // Other kinds have no partner, so a rule that names a fromClientId never matches them.
        default:
            return kNone;
    }
}

}  // namespace

// Holds the client weakly, so a waiting event does not keep it alive. The order of the calls
// becomes the order of delivery for events without a delay.
void TestRoomService::Outbox::add(const std::weak_ptr<TestRoomClient>& client, RoomEventObject event) {
    events.emplace_back(client, std::move(event));
}

// Runs the body under the mutex, posts what it put in the outbox, then waits for the delivery. The
// result is the body's own: it stays the same when a rule drops an event or the wait runs out.
template <class Body>
bool TestRoomService::command(Body&& body) {
    uint64_t ticket = 0;
    bool result = false;
    {
        // The lock covers both the change and the posting. Were it released in between, another
        // thread could change the rooms and queue its events first, and clients would hear of the
        // changes in the wrong order.
        std::lock_guard<std::mutex> lock(m_mutex);
        Outbox outbox;
        result = body(outbox);
        ticket = postLocked(outbox);
    }
    // Has to come after the lock is released: a client that handles the event may call back into
    // the service and would block on the mutex until the wait ran out. On the delivery thread
    // itself the wait returns at once.
    waitDelivered(ticket);
    return result;
}

// The service has to be owned by a shared_ptr, since createClient passes weak_from_this() to the
// clients.
std::shared_ptr<TestRoomService> TestRoomService::create(TestRoomOptions options) {
    return std::shared_ptr<TestRoomService>(new TestRoomService(std::move(options)));
}

TestRoomService::TestRoomService(TestRoomOptions options)
    : m_options(std::move(options)), m_queue(std::make_unique<TestRoomEventQueue>()) {}

// Events still pending are discarded with the queue. The queue also allows its destruction from
// inside a task, so the last reference may be dropped on the delivery thread.
TestRoomService::~TestRoomService() {
    // The delivery thread goes first, so that no event reaches a client while the rooms are torn down.
    m_queue.reset();
}

// The caller owns the client; the service keeps a weak reference, and the client a weak one back,
// so neither keeps the other alive.
std::shared_ptr<IVTRoom> TestRoomService::createClient() {
    auto client = std::make_shared<TestRoomClient>(weak_from_this());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries of destroyed clients are cleared out here, which keeps the list from growing with
    // each new client.
    std::erase_if(m_clients, [](const std::weak_ptr<TestRoomClient>& weak) { return weak.expired(); });
    m_clients.push_back(client);
    return client;
}

// ---- Rooms -----------------------------------------------------------------------------------------

bool TestRoomService::addRoom(const roomInfo& room, const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty id is refused because an empty text in a session slot means that no room is
    // entered.
    if (room.roomId.empty() || m_rooms.count(room.roomId) != 0) {
        return false;
    }
    Room added;
    added.info = room;
    // The info is handed out in events and by clientGetRoomInfo, so the password is kept apart
    // from it. Entry is checked against Room::password.
    added.info.password.reset();
    // A missing status counts as offline in entryCheck and nobody could enter, so a room is online
    // unless the caller says otherwise.
    if (!added.info.roomStatus) {
        added.info.roomStatus = 1;
    }
    added.password = password;
    m_rooms.emplace(room.roomId, std::move(added));
    return true;
}

std::vector<roomMemberInfo> TestRoomService::members(const std::string& roomId) const {
    std::vector<roomMemberInfo> out;
    (void)clientGetAllMembers(roomId, out);
    // Stays empty for an unknown room, which the caller cannot tell from a room without members.
    return out;
}

bool TestRoomService::isMember(const std::string& roomId, const std::string& clientId) const {
    roomMemberInfo ignored;
    return clientGetMemberInfo(roomId, clientId, ignored);
}

bool TestRoomService::isOnline(const std::string& roomId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Room* room = findRoom(roomId);
    return room != nullptr && room->info.roomStatus.value_or(0) == 1;
}

// Issues a ticket to two different members of the room whose clients are both alive. True means
// that the results were posted; they may still report a failed connection, for instance through
// failPeerConnections.
bool TestRoomService::connectPeers(const std::string& roomId, const std::string& clientIdA,
                                   const std::string& clientIdB, const std::string& connectionType) {
    return command([&](Outbox& outbox) {
        Room* room = findRoom(roomId);
        if (room == nullptr) {
            return false;
        }
        // The pointers lead into the member list and stay valid because nothing on the way to
        // issueTicket adds or removes members.
        const auto memberOf = [room](const std::string& clientId) -> const Member* {
            const auto found = std::find_if(room->members.begin(), room->members.end(),
                                            [&](const Member& m) { return m.info.clientId == clientId; });
            return found == room->members.end() || found->client.expired() ? nullptr : &*found;
        };
        const Member* a = memberOf(clientIdA);
        const Member* b = memberOf(clientIdB);
        if (a == nullptr || b == nullptr || a == b) {
            return false;
        }
        issueTicket(*room, *a, *b, connectionType, outbox);
        return true;
    });
}

// ---- Service-side events ---------------------------------------------------------------------------

bool TestRoomService::removeMember(const std::string& roomId, const std::string& clientId, int32_t code) {
    return command([&](Outbox& outbox) {
        Room* room = findRoom(roomId);
        if (room == nullptr) {
            return false;
        }
        // May be null when the client is gone or signed in under another id. The membership is
        // removed all the same, just without an event to the removed member.
        const std::shared_ptr<TestRoomClient> client = findClient(clientId);
        if (!removeFromRoom(*room, clientId, outbox)) {
            return false;
        }
        if (client) {
            // Without this the session would still name the room, and later commands would take
            // the client for someone inside it.
            releaseSlot(client->session, roomId);
            outbox.add(client, leftRoomEvent(roomId, code, RoomResult::kSuccess));
        }
        return true;
    });
}

// Makes only the event: the link room is neither created nor looked up. The inviting room's id
// travels in the description, as it does in the invitations of clientCreateRoom.
bool TestRoomService::injectLinkInvitation(const std::string& clientId, const std::string& linkRoomId,
                                           const std::string& invitingRoomId) {
    RoomEventObject event = makeEvent(RoomEventKind::linkInvitation);
    event.room.roomId = linkRoomId;
    event.room.isLinkRoom = true;
    event.room.description = invitingRoomId;
    return injectEvent(clientId, event);
}

// The state turns idle before the event is posted, so a client that asks for it while handling the
// event already sees the loss. Memberships and session slots stay as they are.
bool TestRoomService::injectServiceLost(const std::string& clientId) {
    {
        // The scope ends before injectEvent, which locks the same mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto client = findClient(clientId)) {
            client->setState(IVTRoom::ClientState::idle);
        }
    }
    return injectEvent(clientId, makeEvent(RoomEventKind::serviceDisconnected));
}

bool TestRoomService::injectServiceError(const std::string& clientId) {
    return injectEvent(clientId, makeEvent(RoomEventKind::serviceError));
}

// Takes the normal way through the outbox, so delivery rules apply here too. True says that a
// client with this id was found, not that the event arrived.
bool TestRoomService::injectEvent(const std::string& clientId, const RoomEventObject& event) {
    return command([&](Outbox& outbox) {
        const std::shared_ptr<TestRoomClient> client = findClient(clientId);
        if (!client) {
            return false;
        }
        outbox.add(client, event);
        return true;
    });
}

// ---- Failures --------------------------------------------------------------------------------------

void TestRoomService::queueEnterResult(const std::string& clientId, int32_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each entry attempt of this client takes one result, oldest first. A queued success leaves
    // the decision to the normal checks.
    m_enterResults[clientId].push_back(result);
}

void TestRoomService::setLeaveRefused(const std::string& clientId, bool refused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_leaveRefused[clientId] = refused;
}

void TestRoomService::setEjectRefused(const std::string& clientId, bool refused) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ejectRefused[clientId] = refused;
}

// Sets the number of refusals still to come; a second call replaces the first instead of adding to
// it.
void TestRoomService::refuseRestores(const std::string& clientId, int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_restoreRefusals[clientId] = count;
}

// Each call appends its own entry, and the first one that fits is used up first. A count of 0 or
// less never makes a connection fail.
void TestRoomService::failPeerConnections(const std::string& clientId, const std::string& remoteClientId,
                                          int32_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peerFailures.push_back(PeerFailure{clientId, remoteClientId, count});
}

void TestRoomService::addDeliveryRule(const DeliveryRule& rule) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back(rule);
}

// Events already posted keep the delay they were given, as rules are consulted at posting time.
void TestRoomService::clearDeliveryRules() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

// ---- Observation -----------------------------------------------------------------------------------

bool TestRoomService::waitUntilIdle(std::chrono::milliseconds deadline) {
    // Takes no lock, because the tasks being waited for may need the mutex.
    return m_queue->waitIdle(deadline);
}

std::thread::id TestRoomService::deliveryThreadId() const {
    return m_queue->threadId();
}

// Counts events taken by a drop rule. Refused sends and events whose client no longer exists are
// not included.
uint64_t TestRoomService::droppedEventCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

// ---- Client commands -------------------------------------------------------------------------------

void TestRoomService::clientAccountChanged(TestRoomClient& client) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The ids are copied into the session, which the commands read. Without an account they become
    // empty, and entering a room then fails. Rooms entered earlier keep listing the member under
    // the old id.
    const auto& account = client.session.account;
    client.session.clientId = account ? account->getClientId() : std::string();
    client.session.userId = account ? account->getUserId() : std::string();
}

// Returns false without an event when the client is already connected.
bool TestRoomService::clientPrepare(TestRoomClient& client) {
    return command([&](Outbox& outbox) {
        IVTRoom::ClientState state = IVTRoom::ClientState::idle;
        if (client.getState(state) == IVTRoom::ClientState::connected) {
            return false;
        }
        client.setState(IVTRoom::ClientState::connected);
        outbox.add(client.weak_from_this(), makeEvent(RoomEventKind::serviceConnected));
        return true;
    });
}

// Leaves both rooms with their usual events before the state turns idle. It succeeds even when no
// room was entered.
bool TestRoomService::clientCleanUp(TestRoomClient& client) {
    return command([&](Outbox& outbox) {
        leaveSlot(client, client.session.mainRoomId, outbox);
        leaveSlot(client, client.session.linkRoomId, outbox);
        client.setState(IVTRoom::ClientState::idle);
        return true;
    });
}

// Works on plain ids because the membership it looks for belongs to a client that has already
// expired. The remaining members are told, but the call does not wait for that.
void TestRoomService::clientGone(const std::string& clientId, const std::string& mainRoomId,
                                 const std::string& linkRoomId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Outbox outbox;
    for (const std::string* roomId : {&mainRoomId, &linkRoomId}) {
        // An unused slot is an empty text, which is no room's id, so it ends here.
        Room* room = findRoom(*roomId);
        if (room == nullptr) {
            continue;
        }
        // Only the departing client's own membership: another live client may use the same id.
        const auto own = std::find_if(room->members.begin(), room->members.end(), [&](const Member& m) {
            return m.info.clientId == clientId && m.client.expired();
        });
        // The removal searches by id alone. It hits this same member because entryCheck lets an id
        // into a room only once.
        if (own != room->members.end()) {
            (void)removeFromRoom(*room, clientId, outbox);
        }
    }
    (void)postLocked(outbox);
}

// Creates the room without entering the creator. A malformed link request returns false with no
// event, whereas an unknown destination or a missing client id yields a roomCreated event with a
// failed result.
bool TestRoomService::clientCreateRoom(TestRoomClient& client, const VTRoomDelegate::roomCreateParam& param) {
    return command([&](Outbox& outbox) {
        bool created = false;
        std::string invitingRoomId;
        const Room* destination = nullptr;
        // A link room joins the creator's main room to exactly one other room, so both have to be
        // given.
        if (param.isLinkRoom) {
            invitingRoomId = client.session.mainRoomId;
            if (param.destinationRoomIds.size() != 1 || invitingRoomId.empty()) {
                return false;
            }
            destination = findRoom(param.destinationRoomIds.front());
        }
        RoomEventObject event = makeEvent(RoomEventKind::roomCreated, RoomResult::kFailed);
        if (!client.session.clientId.empty() && (!param.isLinkRoom || destination != nullptr)) {
            Room room;
            // Rooms and tickets draw on the same counter. With the counter at 7 a link room
            // becomes "link-7", and the next ticket is "ticket-8".
            room.info.roomId = (param.isLinkRoom ? "link-" : "room-") + std::to_string(m_nextId++);
            room.info.name = param.name;
            room.info.ownerUserId = client.session.userId;
            room.info.isLinkRoom = param.isLinkRoom;
            room.info.roomStatus = 1;
            room.info.hasAttributes = true;
            room.info.maxMemberCount = param.maxMemberCount == 0 ? kDefaultMaxMembers : param.maxMemberCount;
            room.info.onlineDurationSecs =
                param.onlineDurationSecs == 0 ? kDefaultOnlineDurationSecs : param.onlineDurationSecs;
            // A new room starts with its full duration remaining.
            room.info.onlineRemainingSecs = static_cast<int32_t>(room.info.onlineDurationSecs);
            room.password = param.password;
            event.result = RoomResult::kSuccess;
            // Copied here because the room is moved into the map further down.
            event.room = room.info;
            if (destination != nullptr) {
                // The service invites the destination room's owner wherever that owner's clients are in it.
                RoomEventObject invitation = makeEvent(RoomEventKind::linkInvitation);
                invitation.room = room.info;
                invitation.room.description = invitingRoomId;
                for (const Member& member : destination->members) {
                    if (member.info.userId == destination->info.ownerUserId) {
                        outbox.add(member.client, invitation);
                    }
                }
            }
            m_rooms.emplace(room.info.roomId, std::move(room));
            created = true;
        }
        // The creator hears of the room before the invitee does.
        outbox.events.insert(outbox.events.begin(), std::make_pair(client.weak_from_this(), event));
        return created;
    });
}

// Answers the caller alone, also on failure. Any status but 1 is stored as 0, which stops further
// entries while the present members stay inside.
bool TestRoomService::clientSetRoomState(TestRoomClient& client,
                                         const VTRoomDelegate::roomStateParam& param) {
    return command([&](Outbox& outbox) {
        Room* room = findRoom(param.roomId);
        const bool ok = room != nullptr && !client.session.clientId.empty();
        if (ok) {
            room->info.roomStatus = param.status == 1 ? 1 : 0;
        }
        outbox.add(client.weak_from_this(),
                   makeEvent(RoomEventKind::roomStateSet, ok ? RoomResult::kSuccess : RoomResult::kFailed));
        return ok;
    });
}

// Leaves old rooms, decides on the entry, then announces it. The old rooms are left even if the
// new entry then fails, and because this comes first, entering the same room again is not refused
// as already entered.
bool TestRoomService::clientEnterRoom(TestRoomClient& client, const VTRoomDelegate::roomEnterParam& param) {
    return command([&](Outbox& outbox) {
        bool entered = false;
        TestRoomClient::Session& session = client.session;
        if (!param.isRoomConnection) {
            // The own room always starts from a fresh connection: whatever is entered is left first.
            leaveSlot(client, session.mainRoomId, outbox);
            leaveSlot(client, session.linkRoomId, outbox);
            client.setState(IVTRoom::ClientState::connected);
        } else {
            // A room connection replaces just the previous link room; the main room stays entered.
            leaveSlot(client, session.linkRoomId, outbox);
        }

        Room* room = findRoom(param.roomId);
        int32_t result = entryCheck(room, session.clientId, param.password);
        // With success and kRoomFull queued, the first attempt is judged normally and the second
        // reports a full room even if there is space. A queued success cannot overrule a failed
        // check, since the code below needs an existing room.
        auto& queued = m_enterResults[session.clientId];
        if (!queued.empty()) {
            if (queued.front() != RoomResult::kSuccess) {
                result = queued.front();
            }
            queued.pop_front();
        }

        RoomEventObject event = makeEvent(RoomEventKind::roomEntered, result);
        event.room.roomId = param.roomId;
        if (result == RoomResult::kSuccess) {
            Member newcomer;
            newcomer.info.roomId = param.roomId;
            newcomer.info.clientId = session.clientId;
            newcomer.info.userId = session.userId;
            newcomer.info.nickname = session.userId;
            newcomer.info.optionalText = param.optionalText;
            newcomer.info.isTemporary = param.isTemporary;
            newcomer.client = client.weak_from_this();
            (param.isRoomConnection ? session.linkRoomId : session.mainRoomId) = param.roomId;

            // The newcomer first hears of its own entry, then of the members already present;
            // after that those members hear of the newcomer, and peer results come last.
            event.room = room->info;
            outbox.add(newcomer.client, event);
            for (const Member& member : room->members) {
                outbox.add(newcomer.client, memberEvent(RoomEventKind::memberEntered, member.info));
            }
            for (const Member& member : room->members) {
                outbox.add(member.client, memberEvent(RoomEventKind::memberEntered, newcomer.info));
            }
            if (m_options.connectPeersOnEntry) {
                for (const Member& member : room->members) {
                    // Avoids giving the newcomer a result about a partner that no longer exists.
                    if (!member.client.expired()) {
                        issueTicket(*room, newcomer, member, m_options.entryConnectionType, outbox);
                    }
                }
            }
            // Added last, so that the loops above do not announce the newcomer to itself or pair
            // it with itself. The move also leaves it unusable for anything after this.
            room->members.push_back(std::move(newcomer));
            entered = true;
        } else {
            // The slot stays empty on failure, and the event carries just the requested room id
            // and the reason.
            outbox.add(client.weak_from_this(), event);
        }
        return entered;
    });
}

bool TestRoomService::clientSetRoomAttribute(TestRoomClient& client, const roomInfo& update) {
    return command([&](Outbox& outbox) {
        Room* room = findRoom(update.roomId);
        if (room == nullptr || client.session.clientId.empty()) {
            return false;
        }
        // Just the listed fields are taken over; owner, status and remaining time stay. Lowering
        // the member limit removes nobody, but blocks entries until the count has fallen below it.
        roomInfo& info = room->info;
        info.name = update.name;
        info.roomPublishType = update.roomPublishType;
        info.description = update.description;
        info.tags = update.tags;
        info.maxMemberCount = update.maxMemberCount == 0 ? kDefaultMaxMembers : update.maxMemberCount;
        info.onlineDurationSecs =
            update.onlineDurationSecs == 0 ? kDefaultOnlineDurationSecs : update.onlineDurationSecs;
        info.hasAttributes = true;
        // An update without a password keeps the present one.
        if (update.password) {
            room->password = *update.password;
        }
        RoomEventObject event = makeEvent(RoomEventKind::roomInfoChanged);
        event.room = info;
        // The caller hears of the change only as a member of the room.
        for (const Member& member : room->members) {
            outbox.add(member.client, event);
        }
        return true;
    });
}

bool TestRoomService::clientLeaveRoom(TestRoomClient& client, const std::string& roomId, bool forceRequest) {
    // Nothing to leave counts as success and produces no event.
    if (roomId.empty()) {
        return true;
    }
    return command([&](Outbox& outbox) {
        TestRoomClient::Session& session = client.session;
        const bool held = roomId == session.mainRoomId || roomId == session.linkRoomId;
        // A room that is in neither slot can be left only by force and without a main room. A
        // client in "room-1" therefore gets false for "room-2", forced or not.
        if (!held && !(session.mainRoomId.empty() && forceRequest)) {
            return false;
        }
        // Happens even when the leave is refused below: the session then forgets the room while
        // the room still lists the member, and entering it again reports kAlreadyEntered until
        // that membership is removed.
        releaseSlot(session, roomId);
        const bool left = !m_leaveRefused[session.clientId];
        if (left) {
            if (Room* room = findRoom(roomId)) {
                (void)removeFromRoom(*room, session.clientId, outbox);
            }
        }
        // The client gets its event in both cases; a refusal shows in the result, not in the code.
        outbox.add(client.weak_from_this(), leftRoomEvent(roomId, leaveReason::kOwnRequest,
                                                          left ? RoomResult::kSuccess : RoomResult::kFailed));
        return left;
    });
}

bool TestRoomService::clientDestroyRoom(TestRoomClient& client,
                                        const VTRoomDelegate::roomDestroyParam& param) {
    return command([&](Outbox& outbox) {
        // The room is erased only for a client with an id. Its members get no event and their
        // slots keep naming it; leaving it later still succeeds, because a missing room merely
        // skips the removal.
        const bool destroyed = !client.session.clientId.empty() && m_rooms.erase(param.roomId) != 0;
        RoomEventObject event =
            makeEvent(RoomEventKind::roomDestroyed, destroyed ? RoomResult::kSuccess : RoomResult::kFailed);
        event.destroyedRoomId = param.roomId;
        outbox.add(client.weak_from_this(), event);
        return destroyed;
    });
}

// Returns once the message is queued, without waiting for its delivery. The sender must have the
// room in one of its slots and gets no copy.
bool TestRoomService::clientSendChatMessage(TestRoomClient& client, const roomChatMessage& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Room* room = findRoom(message.roomId);
    const std::string& sender = client.session.clientId;
    if (room == nullptr || sender.empty() ||
        (message.roomId != client.session.mainRoomId && message.roomId != client.session.linkRoomId)) {
        return false;
    }
    RoomEventObject event = makeEvent(RoomEventKind::chatReceived);
    event.chatMessage = {message.roomId, sender, message.message};
    postToOthers(*room, sender, event);
    return true;
}

bool TestRoomService::clientSetRecState(TestRoomClient& client, const roomRecStateInfo& state) {
    // Other states are turned away before locking, as this test needs no shared data.
    if (state.state != REC_STATE::recording && state.state != REC_STATE::notRecording) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Room* room = findRoom(state.roomId);
    const std::string& sender = client.session.clientId;
    if (room == nullptr || sender.empty()) {
        return false;
    }
    const auto own = std::find_if(room->members.begin(), room->members.end(),
                                  [&](const Member& m) { return m.info.clientId == sender; });
    if (own == room->members.end()) {
        return false;
    }
    // Stored with the member, so that later newcomers and member queries see the state as well.
    own->info.recordingState = state.state;
    RoomEventObject event = makeEvent(RoomEventKind::recStateChanged);
    event.recState = {state.roomId, state.state, sender};
    postToOthers(*room, sender, event);
    return true;
}

bool TestRoomService::clientEjectMember(TestRoomClient& client, const VTRoomDelegate::ejectParam& param) {
    return command([&](Outbox& outbox) {
        const TestRoomClient::Session& session = client.session;
        Room* room = findRoom(param.roomId);
        // Ejecting works in the caller's main room, on someone else, and for the room's owner.
        // Ownership goes by user id, and in a room without an owner any client whose main room it
        // is may eject.
        if (room == nullptr || session.clientId.empty() || m_ejectRefused[session.clientId] ||
            param.roomId != session.mainRoomId || param.clientId == session.clientId ||
            (!room->info.ownerUserId.empty() && room->info.ownerUserId != session.userId)) {
            return false;
        }
        if (!removeFromRoom(*room, param.clientId, outbox)) {
            return false;
        }
        // The ejected client may be gone already; its membership has been removed and the others
        // informed regardless.
        if (const auto ejected = findClient(param.clientId)) {
            releaseSlot(ejected->session, param.roomId);
            outbox.add(ejected,
                       leftRoomEvent(param.roomId, leaveReason::kRemovedByService, RoomResult::kSuccess));
        }
        return true;
    });
}

// The addressee has to be in the room already. True means that the message was accepted: a drop or
// delay rule takes effect later, in postLocked, and does not change the result.
bool TestRoomService::clientSendUserMessage(TestRoomClient& client, const roomUserMessage& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const TestRoomClient::Session& session = client.session;
    const Room* room = findRoom(message.roomId);
    if (room == nullptr || session.clientId.empty() ||
        (message.roomId != session.mainRoomId && message.roomId != session.linkRoomId)) {
        return false;
    }
    const auto addressee = std::find_if(room->members.begin(), room->members.end(),
                                        [&](const Member& m) { return m.info.clientId == message.clientId; });
    if (addressee == room->members.end()) {
        return false;
    }
    RoomEventObject event = makeEvent(RoomEventKind::userMessageReceived);
    // The client id changes its meaning here: in the request it is the addressee, in the event the
    // sender.
    event.userMessage = {message.roomId, session.clientId, message.label, message.message};
    // Only refusing rules are asked for here, so this lookup uses up no drop or delay rule.
    if (matchRule(message.clientId, event, true) != nullptr) {
        return false;
    }
    Outbox outbox;
    outbox.add(addressee->client, event);
    (void)postLocked(outbox);
    return true;
}

bool TestRoomService::clientRequestConnection(TestRoomClient& client, const std::string& partnerClientId,
                                              const std::string& roomId, const std::string& connectionType) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a room id the request means the main room. If that is empty too, no room is found
    // and the call fails.
    const std::string& effectiveRoomId = roomId.empty() ? client.session.mainRoomId : roomId;
    Room* room = findRoom(effectiveRoomId);
    if (room == nullptr || client.session.clientId.empty()) {
        return false;
    }
    const auto find = [room](const std::string& clientId) {
        return std::find_if(room->members.begin(), room->members.end(),
                            [&](const Member& m) { return m.info.clientId == clientId; });
    };
    const auto own = find(client.session.clientId);
    const auto partner = find(partnerClientId);
    if (own == room->members.end() || partner == room->members.end() || own == partner) {
        return false;
    }
    // The ticket reaches both clients later, as the service's notification would.
    Outbox outbox;
    issueTicket(*room, *own, *partner, connectionType, outbox);
    (void)postLocked(outbox);
    return true;
}

bool TestRoomService::clientRestoreConnection(TestRoomClient& client) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An id seen for the first time starts at 0 and is not refused. After refuseRestores with a
    // count of 2, two calls return false and the third connects. No event is sent either way.
    int32_t& refusals = m_restoreRefusals[client.session.clientId];
    if (refusals > 0) {
        --refusals;
        return false;
    }
    client.setState(IVTRoom::ClientState::connected);
    return true;
}

// Leaves the output untouched when the room is unknown.
bool TestRoomService::clientGetRoomInfo(const std::string& roomId, roomInfo& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Room* room = findRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    out = room->info;
    return true;
}

bool TestRoomService::clientGetMemberInfo(const std::string& roomId, const std::string& clientId,
                                          roomMemberInfo& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Room* room = findRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    for (const Member& member : room->members) {
        if (member.info.clientId == clientId) {
            out = member.info;
            return true;
        }
    }
    return false;
}

bool TestRoomService::clientGetAllMembers(const std::string& roomId, std::vector<roomMemberInfo>& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Room* room = findRoom(roomId);
    if (room == nullptr) {
        return false;
    }
    // Cleared only once the room is found, so a failed call keeps the caller's list.
    out.clear();
    for (const Member& member : room->members) {
        out.push_back(member.info);
    }
    return true;
}

// ---- Helpers ---------------------------------------------------------------------------------------

TestRoomService::Room* TestRoomService::findRoom(const std::string& roomId) {
    // The pointer may be used only while the mutex is held, since another thread could erase the
    // room afterwards.
    const auto found = m_rooms.find(roomId);
    return found == m_rooms.end() ? nullptr : &found->second;
}

const TestRoomService::Room* TestRoomService::findRoom(const std::string& roomId) const {
    const auto found = m_rooms.find(roomId);
    return found == m_rooms.end() ? nullptr : &found->second;
}

std::shared_ptr<TestRoomClient> TestRoomService::findClient(const std::string& clientId) const {
    // Clients without an account all have an empty id, so a search for it would return an
    // arbitrary one of them.
    if (clientId.empty()) {
        return nullptr;
    }
    // If several live clients share an id, the one created first is returned.
    for (const auto& weak : m_clients) {
        if (auto client = weak.lock(); client && client->session.clientId == clientId) {
            return client;
        }
    }
    return nullptr;
}

// The order of the checks decides which reason is reported: a wrong password for a full room gives
// kWrongPassword, not kRoomFull.
int32_t TestRoomService::entryCheck(const Room* room, const std::string& clientId,
                                    const std::string& password) const {
    if (clientId.empty()) {
        return RoomResult::kFailed;
    }
    if (room == nullptr) {
        return RoomResult::kNoSuchRoom;
    }
    if (room->info.roomStatus.value_or(0) != 1) {
        return RoomResult::kFailed;
    }
    if (room->password != password) {
        return RoomResult::kWrongPassword;
    }
    const bool already = std::any_of(room->members.begin(), room->members.end(),
                                     [&](const Member& m) { return m.info.clientId == clientId; });
    if (already) {
        return RoomResult::kAlreadyEntered;
    }
    // The newcomer is not in the list yet. With a limit of 6, five members let it in and six do
    // not.
    if (room->info.maxMemberCount != 0 && room->members.size() >= room->info.maxMemberCount) {
        return RoomResult::kRoomFull;
    }
    return RoomResult::kSuccess;
}

// Leaving here always succeeds: the refusals of setLeaveRefused are not consulted, so clean-up and
// a new entry cannot get stuck on them.
void TestRoomService::leaveSlot(TestRoomClient& client, const std::string& roomId, Outbox& outbox) {
    if (roomId.empty()) {
        return;
    }
    const std::string left = roomId;  // `roomId` may be the slot about to be cleared
    TestRoomClient::Session& session = client.session;
    releaseSlot(session, left);
    if (Room* room = findRoom(left)) {
        (void)removeFromRoom(*room, session.clientId, outbox);
    }
    outbox.add(client.weak_from_this(), leftRoomEvent(left, leaveReason::kOwnRequest, RoomResult::kSuccess));
}

void TestRoomService::releaseSlot(TestRoomClient::Session& session, const std::string& roomId) {
    if (roomId.empty()) {
        return;
    }
    if (session.mainRoomId == roomId) {
        session.mainRoomId.clear();
    } else if (session.linkRoomId == roomId) {
        session.linkRoomId.clear();
    }
}

// Takes the member out of the room and tells those who remain. The session is left alone, so a
// caller whose client still lives must release the slot itself.
bool TestRoomService::removeFromRoom(Room& room, const std::string& clientId, Outbox& outbox) {
    const auto found = std::find_if(room.members.begin(), room.members.end(),
                                    [&](const Member& m) { return m.info.clientId == clientId; });
    if (found == room.members.end()) {
        return false;
    }
    // Copied because the erase destroys the entry, while the events below still need it.
    const roomMemberInfo gone = found->info;
    room.members.erase(found);
    // Drops the reserved ports of each pair this client was part of.
    std::erase_if(room.heldPorts, [&](const auto& entry) {
        return entry.first.first == clientId || entry.first.second == clientId;
    });
    for (const Member& member : room.members) {
        outbox.add(member.client, memberEvent(RoomEventKind::memberLeft, gone));
    }
    return true;
}

// Owns the reservations of both ends of one pair; they last as long as the object.
struct TestRoomService::HeldPorts {
    std::pair<LoopbackPortHold, LoopbackPortHold> ports;
};

// Picks a free port for each end and sends both members a result with the same ticket id, each
// from its own point of view. The room must contain both members, and the caller still has to post
// the outbox.
void TestRoomService::issueTicket(Room& room, const Member& a, const Member& b,
                                  const std::string& connectionType, Outbox& outbox) {
    const std::string ticketId = "ticket-" + std::to_string(m_nextId++);
    auto held = holdFreeLoopbackPortPair();
    // The numbers are read out now because the holds may be moved away below.
    const auto ports =
        held ? std::make_optional(std::make_pair(held->first.port(), held->second.port())) : std::nullopt;
    // The key is the pair of ids in sorted order, so a request from either side replaces the same
    // entry. With a shared address the holds end when this function returns.
    if (held && m_options.distinctPeerAddresses) {
        // The members bind their ends on 127.0.0.2 and 127.0.0.3 when their engines take the result,
        // seconds later on a loaded machine. Let go now, a port would be free meanwhile for a wildcard
        // bind of any process; the member whose bind then failed refuses the exchange, and its partner
        // waits out its handshake and never hears of it again. A later ticket of the pair replaces this.
        room.heldPorts[std::minmax(a.info.clientId, b.info.clientId)] =
            std::make_shared<const HeldPorts>(HeldPorts{std::move(*held)});
    }
    const auto side = [&](const Member& self, const Member& partner, const netc_endpoint& own,
                          const netc_endpoint& sendTo) {
        // Decided separately for each side, so one member may see a failure while the other sees
        // success. Without free ports both fail, and no staged failure is used up.
        const bool failed = !ports || takePeerFailure(self.info.clientId, partner.info.clientId);
        RoomEventObject event = makeEvent(RoomEventKind::peerConnectionResult,
                                          failed ? RoomResult::kPeerConnectionFailed : RoomResult::kSuccess);
        event.connectionInfo.remoteClientId = partner.info.clientId;
        event.connectionInfo.ticketId = ticketId;
        event.connectionInfo.roomId = room.info.roomId;
        event.connectionInfo.requestType = connectionType;
        if (!failed) {
            event.connectionInfo.endpoints.push_back(endpointPair{own, sendTo});
        }
        outbox.add(self.client, event);
    };
    // The last part of the loopback address. Without distinct addresses both ends share it and
    // differ only in their port.
    const uint8_t hostA = m_options.distinctPeerAddresses ? 2 : 1;
    const uint8_t hostB = m_options.distinctPeerAddresses ? 3 : 1;
    // The 0 is a filler for when no ports were found; both sides then fail and no endpoint is
    // sent.
    const netc_endpoint endA = loopbackEndpoint(hostA, ports ? ports->first : 0);
    const netc_endpoint endB = loopbackEndpoint(hostB, ports ? ports->second : 0);
    // Each side sends to the partner's end, or to the relay's end facing it.
    const auto sendTo =
        ports && m_options.routePeers ? m_options.routePeers(endA, endB) : std::make_pair(endB, endA);
    // With ports 5000 and 5001 and no relay, a is told to use 5000 and send to 5001, and b the
    // reverse.
    side(a, b, endA, sendTo.first);
    side(b, a, endB, sendTo.second);
}

bool TestRoomService::takePeerFailure(const std::string& clientId, const std::string& remoteClientId) {
    for (PeerFailure& failure : m_peerFailures) {
        // The direction counts: an entry for one client does not affect what its partner is told.
        if (failure.count > 0 && failure.clientId == clientId &&
            (failure.remoteClientId.empty() || failure.remoteClientId == remoteClientId)) {
            --failure.count;
            return true;
        }
    }
    return false;
}

// Returns the first rule that fits and uses up one of its count, so it may be asked just once for
// each event and purpose. The pointer leads into the rule list and is valid only under the mutex.
const DeliveryRule* TestRoomService::matchRule(const std::string& toClientId, const RoomEventObject& event,
                                               bool refusal) {
    for (DeliveryRule& rule : m_rules) {
        // Used-up rules stay in the list and are passed over. The second test keeps refusals and
        // delivery apart, so neither lookup takes the other's count.
        if (rule.count == 0 || (rule.action == DeliveryAction::refuseSend) != refusal) {
            continue;
        }
        const bool matches = (rule.toClientId.empty() || rule.toClientId == toClientId) &&
                             (!rule.kind || *rule.kind == event.kind) &&
                             (rule.label.empty() || (event.kind == RoomEventKind::userMessageReceived &&
                                                     rule.label == event.userMessage.label)) &&
                             (rule.fromClientId.empty() || rule.fromClientId == eventPartner(event));
        if (matches) {
            // A negative count is never reduced and so never runs out. A drop rule with a count of
            // 2 takes two matching events; the third goes on to the rules behind it.
            if (rule.count > 0) {
                --rule.count;
            }
            // A matching rule with the action none also ends the search: the event is delivered
            // normally, shielded from later rules.
            return &rule;
        }
    }
    return nullptr;
}

void TestRoomService::postToOthers(const Room& room, const std::string& sender,
                                   const RoomEventObject& event) {
    Outbox outbox;
    for (const Member& member : room.members) {
        if (member.info.clientId != sender) {
            outbox.add(member.client, event);
        }
    }
    (void)postLocked(outbox);
}

// Applies the delivery rules and queues the events in order. Returns the ticket that covers the
// undelayed ones, or 0 when there are none. The outbox is used up afterwards.
uint64_t TestRoomService::postLocked(Outbox& outbox) {
    uint64_t ticket = 0;
    for (auto& [weak, event] : outbox.events) {
        const std::shared_ptr<TestRoomClient> target = weak.lock();
        if (!target) {
            continue;
        }
        std::chrono::milliseconds delay(0);
        if (const DeliveryRule* rule = matchRule(target->session.clientId, event, false)) {
            if (rule->action == DeliveryAction::drop) {
                ++m_dropped;
                continue;
            }
            if (rule->action == DeliveryAction::delay) {
                delay = std::chrono::milliseconds(rule->delay_ms);
            }
        }
        // The task keeps a weak reference and checks it again when it runs, as the client may
        // vanish between posting and delivery.
        const uint64_t posted = m_queue->post(
            [weak, copy = std::move(event)] {
                if (const auto client = weak.lock()) {
                    client->deliver(copy);
                }
            },
            delay);
        // Delayed events are left out so that a command does not wait for them. If tickets 11, 12
        // and 13 are posted and 12 is delayed, 13 is returned; if 13 is delayed as well, it is 11.
        if (delay.count() == 0) {
            ticket = posted;  // undelayed events run in posting order: the last one covers the others
        }
    }
    return ticket;
}

void TestRoomService::waitDelivered(uint64_t ticket) {
    // A ticket of 0 means that nothing undelayed was posted. Otherwise the wait is bounded by the
    // options, and running out of time is not reported.
    if (ticket != 0) {
        (void)m_queue->waitDone(ticket, m_options.commandDeliveryWait);
    }
}

}  // namespace VELTRANO::TestRoom
