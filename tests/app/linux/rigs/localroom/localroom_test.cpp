/*
 * Drives a room service living in the test process through its room clients, and checks what the
 * commands return and which events reach the receivers. A Participant bundles an account, a room
 * client and a recorder attached to it; the fixture gives a test three of them on one fresh
 * service. A command goes from the client to the service and comes back as events that the
 * service's delivery thread hands to the recorders. Entry and leave events are read as soon as the
 * command returns, while messages and newly requested tickets are waited for up to kDeadline.
 * Tests of injected failures set a rule, a refusal or a queued result on the service before the
 * command it should meet. The port tests bind real UDP sockets for a moment to see which ports are
 * taken.
 */
#include "RoomEventRecorder.h"
#include "TestAccount.h"
#include "TestRoomService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO::TestRoom {
namespace {

using namespace std::chrono_literals;
using Kind = RoomEventKind;

// Generous: the delivery thread of a loaded machine may be held back for seconds; a pass never waits it out.
constexpr auto kDeadline = 30s;
// Participant::enter falls back to this room and Participant::send names no other, so a test of a
// different room passes its id to enter and sends through the room client directly.
const std::string kRoom = "room-1";

/** One room client with its account and a recorder attached, as one engine instance would hold it. */
struct Participant {
    // Destruction runs in reverse order of declaration: the recorder goes first, then the room
    // client, then the account. The recorder therefore has to be detached in the destructor's
    // body, while both it and the client still exist.
    std::shared_ptr<TestAccount> account;
    std::shared_ptr<IVTRoom> room;
    RoomEventRecorder recorder;

    // The account is set before the client is used for a command, and the recorder is attached
    // before the first entry, so that the recorded kinds start with the very first event of the
    // client.
    Participant(TestRoomService& service, const std::string& clientId, const std::string& userId)
        : account(std::make_shared<TestAccount>(clientId, userId)),
          room(service.createClient()),
          m_service(service) {
        room->setAccountDataSource(account);
        EXPECT_TRUE(recorder.attach(*room));
    }
    // Detaching comes before the wait: once the service is idle, no later event can find the
    // recorder. In the other order an event sent between the two steps could reach a recorder
    // about to be destroyed. The room client is released only after this body, so events caused by
    // its release are not covered by the wait.
    ~Participant() {
        // A delivery already under way may still reach the recorder: let it finish first.
        (void)recorder.detach(*room);
        EXPECT_TRUE(m_service.waitUntilIdle(kDeadline));
    }
    // The room client knows the recorder by its address, which comes back as the owner of each
    // recorded event. A copied or moved Participant would leave the client pointing at the old
    // recorder, so neither is allowed.
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;
    Participant(Participant&&) = delete;
    Participant& operator=(Participant&&) = delete;

    // The return value says only whether the entry succeeded; the reason for a refusal is in the
    // result of the roomEntered event. The empty default password suits rooms added without one.
    bool enter(const std::string& roomId = kRoom, const std::string& password = {}) const {
        VTRoomDelegate::roomEnterParam param;
        param.roomId = roomId;
        param.password = password;
        return room->enterRoom(param);
    }

    // The second field of the message is the addressee here. On the receiving side the same record
    // carries the sender in clientId, which is why a reply can be addressed straight to it.
    bool send(const std::string& to, const std::string& label, const std::string& text) const {
        return room->sendUserMessage(roomUserMessage{kRoom, to, label, text});
    }

    // Texts in the order in which the recorder got them, whoever sent them. It does not wait: call
    // waitForKind or waitUntilIdle first, or the list may still be short.
    std::vector<std::string> messagesReceived() const {
        std::vector<std::string> out;
        for (const RoomEventObject& event : recorder.ofKind(Kind::userMessageReceived)) {
            out.push_back(event.userMessage.message);
        }
        return out;
    }

private:
    // Not owned, and used by the destructor, so the service has to outlive the participant.
    // Declare the service first wherever the two share a scope.
    TestRoomService& m_service;
};

// Each test starts with three connected recorders but nobody in a room: membership begins with the
// test's own calls to enter, whose order decides who is told about whom.
class TestRoomTest : public ::testing::Test {
protected:
    // Runs after the three clients have been created, so they exist before the room does. Other
    // tests lean on these values: user-a as owner is what lets client-a eject members, and the
    // name and the 600 seconds are compared with the entry event.
    void SetUp() override {
        roomInfo room;
        room.roomId = kRoom;
        room.name = "Rehearsal";
        room.ownerUserId = "user-a";
        room.onlineRemainingSecs = 600;
        ASSERT_TRUE(service->addRoom(room));
    }

    // Runs before the fixture's members are destroyed, while the recorders are still attached. The
    // participants then go in the order c, b, a, each waiting once more, and the test's hold on
    // the service goes last.
    void TearDown() override {
        // Fixtures prove a clean end: nothing left in flight.
        EXPECT_TRUE(service->waitUntilIdle(kDeadline));
    }

    // Has to stay above the participants: their initializers dereference it, and their destructors
    // still call it.
    std::shared_ptr<TestRoomService> service = TestRoomService::create();
    Participant a{*service, "client-a", "user-a"};
    Participant b{*service, "client-b", "user-b"};
    Participant c{*service, "client-c", "user-c"};
};

// ---- Event order and threads -----------------------------------------------------------------------

TEST_F(TestRoomTest, EntryEventsAreDeliveredInOrderOnTheDeliveryThreadBeforeEnterReturns) {
    // The first to enter finds nobody, so its list holds the entry alone: no member event and no
    // peer result.
    ASSERT_TRUE(a.enter());
    EXPECT_EQ(a.recorder.kinds(), (std::vector<Kind>{Kind::roomEntered}));

    ASSERT_TRUE(b.enter());
    // Without waiting: the newcomer's entry events, its member list and its peer results are delivered.
    EXPECT_EQ(b.recorder.kinds(),
              (std::vector<Kind>{Kind::roomEntered, Kind::memberEntered, Kind::peerConnectionResult}));
    // The member already present gets its two further events before the newcomer's enter returns.
    // Its first entry is from its own entry, the other two are about client-b.
    EXPECT_EQ(a.recorder.kinds(),
              (std::vector<Kind>{Kind::roomEntered, Kind::memberEntered, Kind::peerConnectionResult}));

    const RoomEventObject entered = b.recorder.ofKind(Kind::roomEntered).at(0);
    EXPECT_EQ(entered.result, 0);
    EXPECT_EQ(entered.room.roomId, kRoom);
    EXPECT_EQ(entered.room.name, "Rehearsal");
    EXPECT_EQ(entered.room.onlineRemainingSecs, 600);
    EXPECT_EQ(b.recorder.ofKind(Kind::memberEntered).at(0).memberInfo.clientId, "client-a");
    EXPECT_EQ(a.recorder.ofKind(Kind::memberEntered).at(0).memberInfo.clientId, "client-b");

    // The owner is the pointer handed over when the receiver was registered, so comparing it shows
    // that one client's events did not land in another's recorder.
    for (const Participant* p : {&a, &b}) {
        for (const auto& entry : p->recorder.entries()) {
            EXPECT_EQ(entry.thread, service->deliveryThreadId());
            EXPECT_EQ(entry.event.owner, &p->recorder);
        }
    }
    // Without this the thread check above would also pass if events were delivered directly inside
    // the caller's command.
    EXPECT_NE(service->deliveryThreadId(), std::this_thread::get_id());
}

// Three members make three pairs: a-b from the second entry, a-c and b-c from the third. Each
// member belongs to two pairs, hence two peer results apiece, and the newcomer gets its own in the
// order in which the others entered.
TEST_F(TestRoomTest, ThirdMemberGetsEveryMemberAndOnePeerResultPerMember) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    ASSERT_TRUE(c.enter());

    std::vector<std::string> listed;
    for (const auto& event : c.recorder.ofKind(Kind::memberEntered)) {
        listed.push_back(event.memberInfo.clientId);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"client-a", "client-b"}));

    std::vector<std::string> partners;
    for (const auto& event : c.recorder.ofKind(Kind::peerConnectionResult)) {
        partners.push_back(event.connectionInfo.remoteClientId);
    }
    EXPECT_EQ(partners, (std::vector<std::string>{"client-a", "client-b"}));
    EXPECT_EQ(a.recorder.ofKind(Kind::peerConnectionResult).size(), 2u);
    EXPECT_EQ(b.recorder.ofKind(Kind::peerConnectionResult).size(), 2u);
}

// ---- Peer connection results -----------------------------------------------------------------------

/** Whether a UDP socket could bind `port` on `address` (host order) just now; the socket is closed. */
bool canBindUdp(uint16_t port, uint32_t address = INADDR_LOOPBACK) {
    // If no socket can be had, the answer is the same as for a taken port, so a check that expects
    // a refusal cannot tell the two apart.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in bound_to{};
    bound_to.sin_family = AF_INET;
    bound_to.sin_addr.s_addr = htonl(address);
    bound_to.sin_port = htons(port);
    // No address reuse is set, so a bind to INADDR_ANY fails if the port is bound on whichever
    // local address, while a bind to one address fails only if that address or the wildcard holds
    // the port. The port tests build on this difference.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&bound_to), sizeof(bound_to)) == 0;
    ::close(fd);
    return bound;
}

bool canBindLoopbackUdp(uint16_t port) {
    return canBindUdp(port);
}

/** The address of a loopback endpoint in host order. */
uint32_t hostOrder(const netc_endpoint& endpoint) {
    const uint8_t* a = endpoint.addr.addr;
    return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | uint32_t{a[3]};
}

bool isLoopback(const netc_endpoint& endpoint) {
    const std::array<uint8_t, 4> expected = {127, 0, 0, 1};
    return endpoint.addr.family == NETC_AF_INET4 &&
           std::equal(expected.begin(), expected.end(), endpoint.addr.addr) && endpoint.port != 0;
}

// Mirrored means that one side's source is the other's destination. If client-a is told source
// 40001 and destination 40002, client-b has to be told source 40002 and destination 40001; with
// equal source ports both members would try to bind the same end.
TEST_F(TestRoomTest, PeerResultsCarryMirroredFreeLoopbackEndpointsAndOneTicket) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    const remoteConnectionInfo toA = a.recorder.ofKind(Kind::peerConnectionResult).at(0).connectionInfo;
    const remoteConnectionInfo toB = b.recorder.ofKind(Kind::peerConnectionResult).at(0).connectionInfo;

    EXPECT_EQ(toA.remoteClientId, "client-b");
    EXPECT_EQ(toB.remoteClientId, "client-a");
    EXPECT_FALSE(toA.ticketId.empty());
    EXPECT_EQ(toA.ticketId, toB.ticketId);  // the engine uses it as the shared signalling id
    EXPECT_EQ(toA.roomId, kRoom);
    EXPECT_EQ(toA.requestType, "sound");
    ASSERT_EQ(toA.endpoints.size(), 1u);
    ASSERT_EQ(toB.endpoints.size(), 1u);

    const endpointPair& pathA = toA.endpoints[0];
    const endpointPair& pathB = toB.endpoints[0];
    EXPECT_TRUE(isLoopback(pathA.src) && isLoopback(pathA.dst));
    EXPECT_EQ(pathA.src.port, pathB.dst.port);
    EXPECT_EQ(pathA.dst.port, pathB.src.port);
    EXPECT_NE(pathA.src.port, pathB.src.port);
    // Each side's own end is free for its port keeper and media socket to bind.
    EXPECT_TRUE(canBindLoopbackUdp(pathA.src.port));
    EXPECT_TRUE(canBindLoopbackUdp(pathB.src.port));
}

// With distinct peer addresses the members bind their ends on 127.0.0.2 and 127.0.0.3 only when their
// engines take the result. Were the ports let go at once, a wildcard bind of any process could take one
// meanwhile: the member's bind failed, it refused the exchange, and its partner, whose handshake then ran
// out, never got the member (an engine test waited 90 s for it on a loaded machine).
TEST(TestRoomHeldPorts, EachPathsPortIsHeldAgainstWildcardBindsUntilAMemberLeaves) {
    // Set up without the fixture because the option has to be given when the service is created.
    // The participants come after the service, so they are destroyed before it.
    TestRoomOptions options;
    options.distinctPeerAddresses = true;
    const auto service = TestRoomService::create(options);
    roomInfo room;
    room.roomId = kRoom;
    ASSERT_TRUE(service->addRoom(room));
    Participant a{*service, "client-a", "user-a"};
    Participant b{*service, "client-b", "user-b"};
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    // The index counts a member's peer results from 0 in order of arrival, so both members must
    // already have the result asked for. Each src is that member's own end, the one it would bind.
    const auto ownEnds = [&](size_t ticket) {
        return std::array<netc_endpoint, 2>{
            a.recorder.ofKind(Kind::peerConnectionResult).at(ticket).connectionInfo.endpoints.at(0).src,
            b.recorder.ofKind(Kind::peerConnectionResult).at(ticket).connectionInfo.endpoints.at(0).src};
    };
    // The two checks belong together. A refused wildcard bind shows that something holds the port,
    // and a successful bind to the member's address shows that the hold does not sit on the
    // address the member itself needs. Each trial socket is closed at once and does not disturb
    // the next check.
    const auto expectHeld = [](const std::array<netc_endpoint, 2>& ends, const char* when) {
        for (const netc_endpoint& end : ends) {
            EXPECT_FALSE(canBindUdp(end.port, INADDR_ANY)) << when << ": port " << end.port;
            EXPECT_TRUE(canBindUdp(end.port, hostOrder(end))) << when << ": the member's own end";
        }
    };
    // A wildcard bind succeeds only if no socket has the port on a local address, so this one
    // check shows that the hold is gone for both ends.
    const auto expectLetGo = [](const std::array<netc_endpoint, 2>& ends, const char* when) {
        for (const netc_endpoint& end : ends) {
            EXPECT_TRUE(canBindUdp(end.port, INADDR_ANY)) << when << ": port " << end.port;
        }
    };
    const std::array<netc_endpoint, 2> entry = ownEnds(0);
    EXPECT_NE(hostOrder(entry[0]), hostOrder(entry[1]));
    expectHeld(entry, "entry ticket");

    // A ticket asked for again replaces the pair's hold.
    ASSERT_TRUE(a.room->requestConnection("client-b", kRoom, "sound"));
    // The count runs from the attachment of the recorder: one result came with the entry, the
    // second is the ticket just requested. Both sides are awaited because ownEnds(1) reads both
    // recorders.
    ASSERT_TRUE(a.recorder.waitForKind(Kind::peerConnectionResult, 2, kDeadline));
    ASSERT_TRUE(b.recorder.waitForKind(Kind::peerConnectionResult, 2, kDeadline));
    const std::array<netc_endpoint, 2> again = ownEnds(1);
    expectHeld(again, "second ticket");
    expectLetGo(entry, "entry ticket replaced");

    // Nothing is waited for between the leave and the check, so the ports have to be free by the
    // time the command returns.
    ASSERT_TRUE(b.room->leaveRooom(kRoom, false));
    expectLetGo(again, "member left");
}

// With two members in the room each list has size 1, so a client does not find itself in its own
// journal. The maps are used again after the leave and must come back empty, which means that a
// read replaces what the map held before.
TEST_F(TestRoomTest, JournalsOfEachClientFollowTheRoom) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    VTMemberStateMap seenByA;
    a.room->getRoomMemberJournal()->getMemberStateList(kRoom, seenByA);
    ASSERT_EQ(seenByA.size(), 1u);
    EXPECT_EQ(seenByA.at("client-b").memberInfo.userId, "user-b");
    // The peer result has already been delivered at this point, yet the state is still settingUp:
    // handing out endpoints does not by itself count as a connection.
    EXPECT_EQ(seenByA.at("client-b").connectionState, CONNECTION_STATE::settingUp);

    VTMemberStateMap seenByB;
    b.room->getRoomMemberJournal()->getMemberStateList(kRoom, seenByB);
    ASSERT_EQ(seenByB.size(), 1u);
    EXPECT_EQ(seenByB.count("client-a"), 1u);
    EXPECT_NE(a.room->getRoomMemberJournal(), b.room->getRoomMemberJournal());

    ASSERT_TRUE(b.room->leaveRooom(kRoom, false));
    a.room->getRoomMemberJournal()->getMemberStateList(kRoom, seenByA);
    EXPECT_TRUE(seenByA.empty());
    b.room->getRoomMemberJournal()->getMemberStateList(kRoom, seenByB);
    EXPECT_TRUE(seenByB.empty());  // its own leave cleared the room
}

TEST_F(TestRoomTest, FailedPeerConnectionKeepsTicketFieldsWithoutEndpoints) {
    // The first id is the member whose result fails, the second the partner it is about; the other
    // direction is untouched, so client-a still gets result 0. It has to be set before the second
    // entry, because that entry delivers the peer results before it returns.
    service->failPeerConnections("client-b", "client-a", 1);
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    const RoomEventObject toB = b.recorder.ofKind(Kind::peerConnectionResult).at(0);
    EXPECT_EQ(toB.result, RoomResult::kPeerConnectionFailed);
    EXPECT_TRUE(toB.connectionInfo.endpoints.empty());
    EXPECT_EQ(toB.connectionInfo.remoteClientId, "client-a");
    EXPECT_EQ(toB.connectionInfo.roomId, kRoom);
    EXPECT_EQ(toB.connectionInfo.requestType, "sound");
    EXPECT_FALSE(toB.connectionInfo.ticketId.empty());
    EXPECT_EQ(a.recorder.ofKind(Kind::peerConnectionResult).at(0).result, 0);

    // Only the one failure was asked for: a new ticket succeeds on both sides.
    ASSERT_TRUE(b.room->requestConnection("client-a", kRoom, "sound"));
    ASSERT_TRUE(b.recorder.waitForKind(Kind::peerConnectionResult, 2, kDeadline));
    const RoomEventObject again = b.recorder.ofKind(Kind::peerConnectionResult).at(1);
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(again.connectionInfo.endpoints.size(), 1u);
    EXPECT_NE(again.connectionInfo.ticketId, toB.connectionInfo.ticketId);
}

// Three cases in turn: the partner is missing from the room, the caller has no room for the empty
// id to stand for, and finally both are members. The wait is for a second result, as client-a got
// its first when client-b entered.
TEST_F(TestRoomTest, RequestConnectionNeedsBothInTheRoom) {
    ASSERT_TRUE(a.enter());
    EXPECT_FALSE(a.room->requestConnection("client-b", kRoom, "sound"));
    EXPECT_FALSE(b.room->requestConnection("client-a", "", "sound"));  // no own room entered
    ASSERT_TRUE(b.enter());
    EXPECT_TRUE(a.room->requestConnection("client-b", "", "sound"));  // empty: the own room
    EXPECT_TRUE(a.recorder.waitForKind(Kind::peerConnectionResult, 2, kDeadline));
}

// ---- Message routing -------------------------------------------------------------------------------

TEST_F(TestRoomTest, UserMessageReachesOnlyTheAddresseeAsKind8WithTheSender) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    ASSERT_TRUE(c.enter());
    ASSERT_TRUE(a.send("client-b", "signaling", "[{}]"));
    ASSERT_TRUE(b.recorder.waitForKind(Kind::userMessageReceived, 1, kDeadline));
    // Needed for the two checks that nothing came: a message wrongly sent to client-a or client-c
    // might otherwise arrive only after their recorders had been read.
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const RoomEventObject received = b.recorder.ofKind(Kind::userMessageReceived).at(0);
    EXPECT_EQ(received.result, 0);
    EXPECT_EQ(received.userMessage.roomId, kRoom);
    EXPECT_EQ(received.userMessage.clientId, "client-a");
    EXPECT_EQ(received.userMessage.label, "signaling");
    EXPECT_EQ(received.userMessage.message, "[{}]");
    EXPECT_TRUE(a.recorder.ofKind(Kind::userMessageReceived).empty());
    EXPECT_TRUE(c.recorder.ofKind(Kind::userMessageReceived).empty());
}

TEST_F(TestRoomTest, UserMessageOutsideTheRoomIsRefused) {
    ASSERT_TRUE(a.enter());
    EXPECT_FALSE(a.send("client-b", "signaling", "x"));  // addressee not a member
    EXPECT_FALSE(b.send("client-a", "signaling", "x"));  // sender holds no such room
    EXPECT_FALSE(a.room->sendUserMessage(roomUserMessage{"elsewhere", "client-a", "signaling", "x"}));
}

// The texts are the numbers 0 to 19, so comparing the whole list finds a swapped pair, a repeated
// message and a gap alike.
TEST_F(TestRoomTest, MessagesOfOneSenderArriveInSendingOrder) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(a.send("client-b", "signaling", std::to_string(i)));
    }
    ASSERT_TRUE(b.recorder.waitForKind(Kind::userMessageReceived, 20, kDeadline));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(b.messagesReceived(), expected);
}

// ---- Failure injection: entry ----------------------------------------------------------------------

struct EntryCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // A result the service is told to give client-p on its next entry, even though the room itself
    // would not refuse it.
    int32_t queued;  // 0: none
    // One of the two rooms that the test adds, room-1 without a password and room-p with one, or
    // an id that it does not add.
    const char* roomId;
    const char* password;
    // Limits room-1 to one member and lets client-o take that place first.
    bool roomFull;
    bool roomOffline;
    // The result carried by the entry event. It also decides the rest of the case: only kSuccess
    // makes enter return true and leaves client-p a member.
    int32_t expected;
};

// The first three rows queue a result; the others bring about their outcome through the state of
// the room. Traced for "Full": room-1 gets a limit of 1, client-o enters it, client-p's enter
// returns false, its event carries kRoomFull and it is not a member.
const EntryCase kEntryCases[] = {
    {"Conflict", RoomResult::kAlreadyEntered, "room-1", "", false, false, RoomResult::kAlreadyEntered},
    {"QueuedFull", RoomResult::kRoomFull, "room-1", "", false, false, RoomResult::kRoomFull},
    {"Blocked", RoomResult::kBlocked, "room-1", "", false, false, RoomResult::kBlocked},
    {"UnknownRoom", 0, "room-x", "", false, false, RoomResult::kNoSuchRoom},
    {"WrongPassword", 0, "room-p", "wrong", false, false, RoomResult::kWrongPassword},
    {"Full", 0, "room-1", "", true, false, RoomResult::kRoomFull},
    {"Offline", 0, "room-1", "", false, true, RoomResult::kFailed},
    {"Entered", 0, "room-p", "secret", false, false, RoomResult::kSuccess},
};

// GoogleTest finds this function through the type's namespace and uses it in failure messages;
// without it a case would be shown as raw bytes.
void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << entry.name;
}

class TestRoomEntryTest : public ::testing::TestWithParam<EntryCase> {};

// Builds its own service for each case, since the member limit and the status belong to the room
// as it is added. Even a refused entry yields exactly one roomEntered event, and that event names
// the room asked for, including one that does not exist.
TEST_P(TestRoomEntryTest, EntryResultArrivesAsKind2) {
    const EntryCase& entry = GetParam();
    const auto service = TestRoomService::create();
    roomInfo open;
    open.roomId = "room-1";
    open.maxMemberCount = entry.roomFull ? 1 : 0;
    if (entry.roomOffline) {
        open.roomStatus = 0;
    }
    ASSERT_TRUE(service->addRoom(open));
    roomInfo locked;
    locked.roomId = "room-p";
    ASSERT_TRUE(service->addRoom(locked, "secret"));

    // Created in each case but entered only for a full room, and before client-p, so that the
    // single place is gone when client-p asks.
    Participant other(*service, "client-o", "user-o");
    if (entry.roomFull) {
        ASSERT_TRUE(other.enter("room-1"));
    }
    Participant p(*service, "client-p", "user-p");
    if (entry.queued != 0) {
        service->queueEnterResult("client-p", entry.queued);
    }
    EXPECT_EQ(p.enter(entry.roomId, entry.password), entry.expected == RoomResult::kSuccess);
    ASSERT_EQ(p.recorder.ofKind(Kind::roomEntered).size(), 1u);
    const RoomEventObject event = p.recorder.ofKind(Kind::roomEntered).at(0);
    EXPECT_EQ(event.result, entry.expected);
    EXPECT_EQ(event.room.roomId, entry.roomId);
    EXPECT_EQ(service->isMember(entry.roomId, "client-p"), entry.expected == RoomResult::kSuccess);
    EXPECT_TRUE(service->waitUntilIdle(kDeadline));
}

INSTANTIATE_TEST_SUITE_P(Cases, TestRoomEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& param) { return param.param.name; });

// The queued result is used up by the first entry, so the last one succeeds. The recorded kinds
// hold a single leftRoom: the unforced leave that returned false reported no event, the forced one
// did.
TEST_F(TestRoomTest, ConflictRetryOfTheEngineSucceedsAfterAForcedLeave) {
    service->queueEnterResult("client-a", RoomResult::kAlreadyEntered);
    EXPECT_FALSE(a.enter());
    // No slot holds the room: only a forced leave asks the service.
    EXPECT_FALSE(a.room->leaveRooom(kRoom, false));
    EXPECT_TRUE(a.room->leaveRooom(kRoom, true));
    EXPECT_TRUE(a.enter());
    EXPECT_EQ(a.recorder.kinds(), (std::vector<Kind>{Kind::roomEntered, Kind::leftRoom, Kind::roomEntered}));
    const RoomEventObject left = a.recorder.ofKind(Kind::leftRoom).at(0);
    EXPECT_EQ(left.result, 0);
    EXPECT_EQ(left.leave.code, leaveReason::kOwnRequest);
}

// Both clients carry the id client-a, and the conflict is judged by that id rather than by the
// client object. The forced leave comes from the second client although the first one made the
// entry.
TEST_F(TestRoomTest, StaleMembershipIsAConflictThatAForcedLeaveClears) {
    ASSERT_TRUE(a.enter());
    // The same client comes back on a second room client (as after a restart) while still listed.
    Participant again(*service, "client-a", "user-a");
    EXPECT_FALSE(again.enter());
    EXPECT_EQ(again.recorder.ofKind(Kind::roomEntered).at(0).result, RoomResult::kAlreadyEntered);
    EXPECT_TRUE(again.room->leaveRooom(kRoom, true));
    EXPECT_TRUE(again.enter());
}

// ---- Failure injection: leave, eject, restore ------------------------------------------------------

TEST_F(TestRoomTest, LeaveTellsTheOthersAndReportsCode1003) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    ASSERT_TRUE(b.room->leaveRooom(kRoom, false));
    // Read without waiting, like the other member's memberLeft below: both events have to be
    // delivered before the leave returns.
    const RoomEventObject own = b.recorder.ofKind(Kind::leftRoom).at(0);
    EXPECT_EQ(own.result, 0);
    EXPECT_EQ(own.leave.roomId, kRoom);
    EXPECT_EQ(own.leave.code, leaveReason::kOwnRequest);
    EXPECT_EQ(own.leave.message, "Leave room api is called.");
    EXPECT_EQ(a.recorder.ofKind(Kind::memberLeft).at(0).memberInfo.clientId, "client-b");
    EXPECT_FALSE(service->isMember(kRoom, "client-b"));
    EXPECT_TRUE(b.room->leaveRooom("", false));  // nothing to leave
}

// Two records are told apart here: the client's own slot for the room and the service's list of
// members. The refusal clears the first and keeps the second, so the others hear nothing and
// client-b remains listed.
TEST_F(TestRoomTest, RefusedLeaveFreesTheSlotButKeepsTheMembership) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    service->setLeaveRefused("client-b", true);
    EXPECT_FALSE(b.room->leaveRooom(kRoom, false));
    EXPECT_EQ(b.recorder.ofKind(Kind::leftRoom).at(0).result, RoomResult::kFailed);
    EXPECT_TRUE(service->isMember(kRoom, "client-b"));
    EXPECT_TRUE(a.recorder.ofKind(Kind::memberLeft).empty());
    EXPECT_FALSE(b.room->leaveRooom(kRoom, false));  // the slot is free now
    EXPECT_FALSE(b.room->leaveRooom(kRoom, true));   // forced, still refused
}

TEST_F(TestRoomTest, EjectRemovesTheMemberWithCode1000) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    ASSERT_TRUE(c.enter());
    // The id in the request is the member to remove; the caller is judged by its account's user
    // id. As this attempt fails, the first memberLeft seen by client-a below has to be about
    // client-b.
    EXPECT_FALSE(b.room->ejectMember({kRoom, "client-c"}));  // only the owner may
    ASSERT_TRUE(a.room->ejectMember({kRoom, "client-b"}));
    const RoomEventObject out = b.recorder.ofKind(Kind::leftRoom).at(0);
    EXPECT_EQ(out.leave.code, leaveReason::kRemovedByService);
    EXPECT_EQ(out.leave.message, "kickout of room by server");
    EXPECT_EQ(a.recorder.ofKind(Kind::memberLeft).at(0).memberInfo.clientId, "client-b");
    EXPECT_EQ(c.recorder.ofKind(Kind::memberLeft).at(0).memberInfo.clientId, "client-b");
    EXPECT_FALSE(service->isMember(kRoom, "client-b"));
    EXPECT_FALSE(b.room->leaveRooom(kRoom, false));  // its slot was freed
}

TEST_F(TestRoomTest, RefusedEjectChangesNothing) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    // Names the client that asks for the removal, not the one to be removed.
    service->setEjectRefused("client-a", true);
    EXPECT_FALSE(a.room->ejectMember({kRoom, "client-b"}));
    EXPECT_TRUE(service->isMember(kRoom, "client-b"));
    EXPECT_TRUE(b.recorder.ofKind(Kind::leftRoom).empty());
}

// The number is how many attempts are refused: with 2 the first and second fail and the third
// succeeds. No room is entered beforehand, so restoring depends on the connection to the service
// and not on a membership.
TEST_F(TestRoomTest, RefusedRestoresFailThenRestoreSucceeds) {
    service->refuseRestores("client-a", 2);
    EXPECT_FALSE(a.room->restoreConnection());
    EXPECT_FALSE(a.room->restoreConnection());
    EXPECT_TRUE(a.room->restoreConnection());
    IVTRoom::ClientState state = IVTRoom::ClientState::idle;
    EXPECT_EQ(a.room->getState(state), IVTRoom::ClientState::connected);
}

// ---- Failure injection: service-side events --------------------------------------------------------

TEST_F(TestRoomTest, ServiceRemovalReachesTheMemberAsKind9) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    // Unlike an ejection this starts at the service, with the reason given by the caller. A second
    // removal returns false because client-b is no longer a member.
    ASSERT_TRUE(service->removeMember(kRoom, "client-b", leaveReason::kConnectionLost));
    const RoomEventObject out = b.recorder.ofKind(Kind::leftRoom).at(0);
    EXPECT_EQ(out.leave.roomId, kRoom);
    EXPECT_EQ(out.leave.code, leaveReason::kConnectionLost);
    EXPECT_EQ(a.recorder.ofKind(Kind::memberLeft).size(), 1u);
    EXPECT_FALSE(service->removeMember(kRoom, "client-b"));
}

TEST_F(TestRoomTest, ServiceConnectionEventsAndLinkInvitation) {
    ASSERT_TRUE(a.room->prepare());
    IVTRoom::ClientState state = IVTRoom::ClientState::idle;
    // The state comes back twice, as the return value and through the reference, and the next line
    // checks that the two agree. Starting from idle makes sure the reference was really written.
    EXPECT_EQ(a.room->getState(state), IVTRoom::ClientState::connected);
    EXPECT_EQ(state, IVTRoom::ClientState::connected);

    ASSERT_TRUE(service->injectServiceError("client-a"));
    ASSERT_TRUE(service->injectServiceLost("client-a"));
    EXPECT_EQ(a.room->getState(state), IVTRoom::ClientState::idle);
    ASSERT_TRUE(service->injectLinkInvitation("client-a", "link-9", kRoom));
    EXPECT_FALSE(service->injectServiceError("client-nobody"));

    // The list is compared without waiting, so an injected event has to be delivered before its
    // call returns. The call for an unknown client returned false and left no trace here.
    EXPECT_EQ(a.recorder.kinds(), (std::vector<Kind>{Kind::serviceConnected, Kind::serviceError,
                                                     Kind::serviceDisconnected, Kind::linkInvitation}));
    const RoomEventObject invitation = a.recorder.ofKind(Kind::linkInvitation).at(0);
    EXPECT_EQ(invitation.room.roomId, "link-9");
    EXPECT_TRUE(invitation.room.isLinkRoom);
    EXPECT_EQ(invitation.room.description, kRoom);
    EXPECT_EQ(invitation.room.onlineRemainingSecs, -1);  // fields the invitation does not carry stay fresh
}

TEST_F(TestRoomTest, CreatingALinkRoomInvitesTheDestinationOwner) {
    roomInfo second;
    second.roomId = "room-2";
    // The invitation goes to the owner of the destination room, so client-b, whose user this is,
    // has to be the one that gets it.
    second.ownerUserId = "user-b";
    ASSERT_TRUE(service->addRoom(second));
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter("room-2"));

    VTRoomDelegate::roomCreateParam param;
    param.isLinkRoom = true;
    param.destinationRoomIds = {"room-2"};
    ASSERT_TRUE(a.room->createRoom(param));
    const RoomEventObject created = a.recorder.ofKind(Kind::roomCreated).at(0);
    EXPECT_EQ(created.result, 0);
    EXPECT_TRUE(created.room.isLinkRoom);
    // Waited for, unlike the creator's own roomCreated above, because this event goes to a
    // different client from the one whose command has returned.
    ASSERT_TRUE(b.recorder.waitForKind(Kind::linkInvitation, 1, kDeadline));
    const RoomEventObject invitation = b.recorder.ofKind(Kind::linkInvitation).at(0);
    EXPECT_EQ(invitation.room.roomId, created.room.roomId);
    // The description carries the room from which the invitation was made, while roomId carries
    // the new link room to enter.
    EXPECT_EQ(invitation.room.description, kRoom);

    // Both join the link room as their room connection: their peer result names the link room.
    VTRoomDelegate::roomEnterParam link;
    link.roomId = created.room.roomId;
    link.isRoomConnection = true;
    ASSERT_TRUE(a.room->enterRoom(link));
    ASSERT_TRUE(b.room->enterRoom(link));
    const auto peer = b.recorder.ofKind(Kind::peerConnectionResult);
    // Exactly one, because client-a and client-b sit alone in room-1 and room-2: the link room is
    // the only one they share.
    ASSERT_EQ(peer.size(), 1u);
    EXPECT_EQ(peer[0].connectionInfo.roomId, created.room.roomId);
    EXPECT_TRUE(service->isMember(kRoom, "client-a"));  // the own room stays entered
}

// ---- Failure injection: dropped, delayed and refused messages --------------------------------------

TEST_F(TestRoomTest, DropRuleLosesTheCountedMessagesOnly) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    // Fields that are not set do not narrow the match; here the sender is left open. Traced with a
    // count of 2: "lost-1" uses the first, "kept-label" has another label and uses none, "lost-2"
    // uses the second, and "kept" passes because the rule is spent.
    DeliveryRule rule;
    rule.toClientId = "client-b";
    rule.kind = Kind::userMessageReceived;
    rule.label = "signaling";
    rule.action = DeliveryAction::drop;
    rule.count = 2;
    service->addDeliveryRule(rule);

    EXPECT_TRUE(a.send("client-b", "signaling", "lost-1"));  // the service took it
    EXPECT_TRUE(a.send("client-b", "other", "kept-label"));
    EXPECT_TRUE(a.send("client-b", "signaling", "lost-2"));
    EXPECT_TRUE(a.send("client-b", "signaling", "kept"));
    // A lost message cannot be waited for, so the list is read only when nothing is left in
    // flight.
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_EQ(b.messagesReceived(), (std::vector<std::string>{"kept-label", "kept"}));
    EXPECT_EQ(service->droppedEventCount(), 2u);
}

TEST_F(TestRoomTest, DelayedMessageIsOvertakenByALaterOne) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    DeliveryRule rule;
    rule.kind = Kind::userMessageReceived;
    rule.fromClientId = "client-a";
    rule.action = DeliveryAction::delay;
    rule.delay_ms = 300;
    // Holds back the first message alone, so that the second one can pass it during the 300 ms. If
    // both were delayed by the same time, they could arrive in sending order again.
    rule.count = 1;
    service->addDeliveryRule(rule);

    ASSERT_TRUE(a.send("client-b", "signaling", "first"));
    ASSERT_TRUE(a.send("client-b", "signaling", "second"));
    ASSERT_TRUE(b.recorder.waitForKind(Kind::userMessageReceived, 2, kDeadline));
    EXPECT_EQ(b.messagesReceived(), (std::vector<std::string>{"second", "first"}));
}

// A refusal differs from a drop in what the sender learns: send returns false here, while a
// dropped message still returns true.
TEST_F(TestRoomTest, RefusedSendDeliversNothing) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    DeliveryRule rule;
    rule.label = "signaling";
    rule.action = DeliveryAction::refuseSend;
    service->addDeliveryRule(rule);
    EXPECT_FALSE(a.send("client-b", "signaling", "no"));
    EXPECT_TRUE(a.send("client-b", "/rtpses/rcbf", "yes"));
    service->clearDeliveryRules();
    EXPECT_TRUE(a.send("client-b", "signaling", "again"));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_EQ(b.messagesReceived(), (std::vector<std::string>{"yes", "again"}));
}

// The two sides' results are separate events, so a rule for client-b leaves client-a's alone. The
// rule has to be in place before the second entry, which is what produces both.
TEST_F(TestRoomTest, DroppedPeerResultLeavesTheOtherSideInformed) {
    DeliveryRule rule;
    rule.toClientId = "client-b";
    rule.kind = Kind::peerConnectionResult;
    rule.action = DeliveryAction::drop;
    service->addDeliveryRule(rule);
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    EXPECT_TRUE(b.recorder.ofKind(Kind::peerConnectionResult).empty());
    EXPECT_EQ(a.recorder.ofKind(Kind::peerConnectionResult).size(), 1u);
}

// ---- Receivers that call back, and lifetimes -------------------------------------------------------

/** Answers every user message by sending "pong" back from inside the receiver (on the delivery thread). */
bool answeringReceiver(RoomEventObject& event) {
    // The cast is right only if the receiver was registered with the room client's pointer as its
    // owner, as the test below does with b.room.get(); a recorder's address would be misread as a
    // room.
    auto* room = static_cast<IVTRoom*>(event.owner);
    if (event.kind == Kind::userMessageReceived && event.userMessage.message == "ping") {
        (void)room->sendUserMessage(roomUserMessage{event.userMessage.roomId, event.userMessage.clientId,
                                                    event.userMessage.label, "pong"});
        (void)room->leaveRooom(event.userMessage.roomId, false);  // a waiting command, called in delivery
    }
    return true;
}

// The leave normally waits for its events to be delivered, and here it is called by the very
// thread that delivers them; waiting for itself would never end. The pong is sent before the
// leave, so once client-a has seen memberLeft the answer has to be there too.
TEST_F(TestRoomTest, ReceiverMayCallCommandsOnTheDeliveryThread) {
    ASSERT_TRUE(a.enter());
    ASSERT_TRUE(b.enter());
    ASSERT_TRUE(b.room->addRoomEventReceiver(RoomEventReceiver(&answeringReceiver), b.room.get()));
    ASSERT_TRUE(a.send("client-b", "signaling", "ping"));
    ASSERT_TRUE(a.recorder.waitForKind(Kind::memberLeft, 1, kDeadline));
    EXPECT_EQ(a.messagesReceived(), (std::vector<std::string>{"pong"}));
    EXPECT_TRUE(b.room->delRoomEventReceiver(RoomEventReceiver(&answeringReceiver)));
}

// Even a lambda without captures is refused, and so is an empty receiver. A receiver has to wrap
// the address of a named function, as with &answeringReceiver, which is also what identifies it
// for removal.
TEST_F(TestRoomTest, ReceiversAcceptOnlyPlainFunctions) {
    EXPECT_FALSE(a.room->addRoomEventReceiver([](RoomEventObject&) { return true; }, nullptr));
    EXPECT_FALSE(a.room->addRoomEventReceiver(RoomEventReceiver(), nullptr));
    EXPECT_FALSE(a.room->delRoomEventReceiver([](RoomEventObject&) { return true; }));
}

TEST_F(TestRoomTest, ClientThatGoesAwayLeavesItsRooms) {
    roomInfo room;
    room.roomId = "room-g";
    ASSERT_TRUE(service->addRoom(room));
    ASSERT_TRUE(a.enter("room-g"));
    {
        // The inner scope ends the participant, and releasing its room client is what makes the
        // service drop the membership. That happens after the destructor's own wait for idle, so
        // client-a's event still has to be awaited.
        Participant gone(*service, "client-g", "user-g");
        ASSERT_TRUE(gone.enter("room-g"));
    }
    ASSERT_TRUE(a.recorder.waitForKind(Kind::memberLeft, 1, kDeadline));
    EXPECT_EQ(a.recorder.ofKind(Kind::memberLeft).at(0).memberInfo.clientId, "client-g");
    EXPECT_FALSE(service->isMember("room-g", "client-g"));
}

// Uses a bare client because a Participant calls its service on destruction and could not outlive
// it. Once the service is gone, commands and member reads return false instead of hanging, and the
// journal can still be fetched.
TEST(TestRoomLifetime, ClientOutlivingItsServiceFailsItsCommands) {
    auto service = TestRoomService::create();
    roomInfo room;
    room.roomId = kRoom;
    ASSERT_TRUE(service->addRoom(room));
    const auto client = service->createClient();
    client->setAccountDataSource(std::make_shared<TestAccount>("client-a", "user-a"));
    VTRoomDelegate::roomEnterParam param;
    param.roomId = kRoom;
    ASSERT_TRUE(client->enterRoom(param));
    service.reset();
    EXPECT_FALSE(client->enterRoom(param));
    EXPECT_FALSE(client->sendUserMessage(roomUserMessage{kRoom, "client-b", "signaling", "x"}));
    roomMemberInfo member;
    EXPECT_FALSE(client->getCurrentRoomMemberInfo(kRoom, "client-a", member));
    EXPECT_NE(client->getRoomMemberJournal(), nullptr);
}

// client-a reads the members of a room that it never entered, so these reads do not depend on the
// caller's membership. Setting the recording state does: client-c is refused until it has entered.
TEST_F(TestRoomTest, MemberReadsFollowTheRoom) {
    VTRoomDelegate::roomEnterParam param;
    param.roomId = kRoom;
    param.isTemporary = true;
    param.optionalText = "hello";
    ASSERT_TRUE(b.room->enterRoom(param));
    roomMemberInfo member;
    ASSERT_TRUE(a.room->getCurrentRoomMemberInfo(kRoom, "client-b", member));
    EXPECT_EQ(member.userId, "user-b");
    EXPECT_TRUE(member.isTemporary);
    EXPECT_EQ(member.optionalText, "hello");
    EXPECT_FALSE(a.room->getCurrentRoomMemberInfo(kRoom, "client-c", member));

    ASSERT_TRUE(c.room->setRecState({kRoom, REC_STATE::recording, "client-c"}) == false);  // not a member
    ASSERT_TRUE(c.enter());
    ASSERT_TRUE(c.room->setRecState({kRoom, REC_STATE::recording, "client-c"}));
    ASSERT_TRUE(b.recorder.waitForKind(Kind::recStateChanged, 1, kDeadline));
    const RoomEventObject rec = b.recorder.ofKind(Kind::recStateChanged).at(0);
    EXPECT_EQ(rec.recState.clientId, "client-c");
    EXPECT_EQ(rec.recState.state, REC_STATE::recording);
    std::vector<roomMemberInfo> all;
    ASSERT_TRUE(a.room->getCurrentRoomAllMembersInfo(kRoom, all));
    ASSERT_EQ(all.size(), 2u);
    // The list follows the order of entry: index 0 is client-b, index 1 is client-c, the one that
    // is recording.
    EXPECT_EQ(all[1].recordingState, REC_STATE::recording);
}

// A status of 0 makes the room refuse entries and 1 opens it. A request for an unknown room
// returns false but still reports a roomStateSet event, which is why the failure is found at index
// 1.
TEST_F(TestRoomTest, RoomStateIsSetOnline) {
    roomInfo room;
    room.roomId = "room-off";
    room.roomStatus = 0;
    ASSERT_TRUE(service->addRoom(room));
    EXPECT_FALSE(a.enter("room-off"));
    ASSERT_TRUE(a.room->setRoomState({"room-off", 1}));
    EXPECT_TRUE(service->isOnline("room-off"));
    EXPECT_EQ(a.recorder.ofKind(Kind::roomStateSet).at(0).result, 0);
    EXPECT_TRUE(a.enter("room-off"));
    EXPECT_FALSE(a.room->setRoomState({"room-none", 1}));
    EXPECT_EQ(a.recorder.ofKind(Kind::roomStateSet).at(1).result, RoomResult::kFailed);
}

}  // namespace
}  // namespace VELTRANO::TestRoom
