/*
 * Exercises the event records as plain values, the member journal that files client entries under
 * rooms, and the list of receivers that events are delivered to. The journal is first driven
 * directly and then through room events, and is read back as copied maps so that a check looks at
 * one snapshot. The receiver tests use free functions, because the list refuses lambdas; those
 * functions leave their traces in file-level globals that the fixture resets before a test.
 * Delivery order, the owner passed along and the result value are then read from that trace.
 */
#include <IVTMemberJournal.h>
#include <RoomEventObject.h>
#include <VTMemberJournalUpdate.h>
#include <VTRoomEventReceivers.h>
#include <VTRoomRecords.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO {
namespace {

// Derives the user id and nickname from the client id: member("r1", "c1") carries user-c1 and
// nick-c1. With an empty client id both texts still hold their prefix, so a refusal by the journal
// comes from the empty id itself. Fields not set here keep their defaults.
roomMemberInfo member(const std::string& roomId, const std::string& clientId) {
    roomMemberInfo info;
    info.roomId = roomId;
    info.clientId = clientId;
    info.userId = "user-" + clientId;
    info.nickname = "nick-" + clientId;
    return info;
}

// Returns a snapshot, so later journal changes don't show in it. An unknown room gives an empty
// map, the same answer as a removed one.
VTMemberStateMap listOf(IVTMemberJournal& journal, const std::string& roomId) {
    VTMemberStateMap out;
    journal.getMemberStateList(roomId, out);
    return out;
}

// ---- Records ---------------------------------------------------------------------------------------

TEST(RoomRecords, FreshEventHasUnknownRemainingTimeAndNoStatus) {
    const RoomEventObject event;
    EXPECT_EQ(event.owner, nullptr);
    EXPECT_EQ(event.result, 0);
    // -1 keeps "not known" apart from 0 seconds left.
    EXPECT_EQ(event.room.onlineRemainingSecs, -1);
    EXPECT_FALSE(event.room.roomStatus.has_value());
    // An absent password is distinct from an empty one, hence the optional rather than a string
    // comparison.
    EXPECT_FALSE(event.room.password.has_value());
    EXPECT_EQ(event.room.maxMemberCount, 0u);
    EXPECT_EQ(event.memberInfo.recordingState, REC_STATE::unknown);
    EXPECT_TRUE(event.connectionInfo.endpoints.empty());
}

// Pins the numeric values through casts, so adding or moving an enumerator in a way that shifts
// one of these five fails here.
TEST(RoomRecords, EventKindsKeepTheirNumbers) {
    EXPECT_EQ(static_cast<int32_t>(RoomEventKind::roomEntered), 2);
    EXPECT_EQ(static_cast<int32_t>(RoomEventKind::peerConnectionResult), 4);
    EXPECT_EQ(static_cast<int32_t>(RoomEventKind::userMessageReceived), 8);
    EXPECT_EQ(static_cast<int32_t>(RoomEventKind::leftRoom), 9);
    EXPECT_EQ(static_cast<int32_t>(RoomEventKind::serviceError), 15);
}

// Assigns onto a default-built object and then damages the original. Endpoint 0 goes from port
// 4000 to 1 in the original, while the copy must still say 4000; a copy sharing storage would show
// 1, or lose its tags.
TEST(RoomRecords, CopyIsDeepIncludingEndpointsAndTags) {
    RoomEventObject original;
    original.kind = RoomEventKind::peerConnectionResult;
    endpointPair pair{};
    pair.src.port = 4000;
    pair.dst.port = 5000;
    original.connectionInfo.endpoints = {pair, pair};
    original.room.tags = {roomTag{"jazz", ""}, roomTag{"", "late night"}};
    original.room.password = "secret";

    RoomEventObject copy;
    copy = original;
    original.connectionInfo.endpoints[0].src.port = 1;
    original.room.tags.clear();
    original.room.password.reset();

    ASSERT_EQ(copy.connectionInfo.endpoints.size(), 2u);
    EXPECT_EQ(copy.connectionInfo.endpoints[0].src.port, 4000);
    EXPECT_EQ(copy.connectionInfo.endpoints[1].dst.port, 5000);
    ASSERT_EQ(copy.room.tags.size(), 2u);
    EXPECT_EQ(copy.room.tags[1].customTag, "late night");
    EXPECT_EQ(copy.room.password, "secret");
}

// Each inequality must come from a single field, so b is set back to a before the next field is
// changed. The optional text is the one difference that leaves two records equal.
TEST(RoomRecords, MemberEqualityIgnoresOnlyTheOptionalText) {
    roomMemberInfo a = member("r", "c");
    roomMemberInfo b = a;
    b.optionalText = "different";
    EXPECT_EQ(a, b);
    b.isTemporary = true;
    EXPECT_NE(a, b);
    b = a;
    b.recordingState = REC_STATE::recording;
    EXPECT_NE(a, b);
    b = a;
    b.nickname = "other";
    EXPECT_NE(a, b);
}

// ---- Member journal --------------------------------------------------------------------------------

class MemberJournalTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this initialiser gives each test
    // its own journal. That holds because getInstance() returns a new object per call, which the
    // first test below checks.
    std::shared_ptr<IVTMemberJournal> journal = IVTMemberJournal::getInstance();
};

TEST_F(MemberJournalTest, EveryInstanceIsANewEmptyJournal) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    const auto other = IVTMemberJournal::getInstance();
    EXPECT_NE(other, journal);
    EXPECT_TRUE(listOf(*other, "r1").empty());
}

// Lists are read under the empty room id as well as under r1, because a half-valid add could leave
// an entry under either key.
TEST_F(MemberJournalTest, AddRequiresBothIdsAndChangesNothingOtherwise) {
    EXPECT_FALSE(journal->addMember(member("", "c1")));
    EXPECT_FALSE(journal->addMember(member("r1", "")));
    EXPECT_TRUE(listOf(*journal, "").empty());
    EXPECT_TRUE(listOf(*journal, "r1").empty());
}

// Adding an existing key replaces the whole entry instead of merging: the connection state falls
// from established back to noneReported, and the recording state and nickname come from the second
// record.
TEST_F(MemberJournalTest, AddAgainResetsTheConnectionStateAndReplacesTheRecord) {
    roomMemberInfo first = member("r1", "c1");
    first.recordingState = REC_STATE::recording;
    ASSERT_TRUE(journal->addMember(first));
    ASSERT_TRUE(journal->updateState({"r1", "c1"}, CONNECTION_STATE::established));

    roomMemberInfo second = member("r1", "c1");
    second.nickname = "renamed";
    second.recordingState = REC_STATE::notRecording;
    ASSERT_TRUE(journal->addMember(second));
    // Taken by value: listOf returns a temporary map, and a reference obtained from at() would
    // dangle after this statement.
    const VTMemberStateEntry entry = listOf(*journal, "r1").at("c1");
    EXPECT_EQ(entry.connectionState, CONNECTION_STATE::noneReported);
    EXPECT_EQ(entry.memberInfo.nickname, "renamed");
    EXPECT_EQ(entry.memberInfo.recordingState, REC_STATE::notRecording);
}

// The type of the second argument picks the field: a CONNECTION_STATE lands in connectionState, a
// REC_STATE in memberInfo.recordingState. The second update must leave what the first one wrote.
TEST_F(MemberJournalTest, UpdateWritesTheAlternativeItHolds) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    ASSERT_TRUE(journal->updateState({"r1", "c1"}, CONNECTION_STATE::settingUp));
    ASSERT_TRUE(journal->updateState({"r1", "c1"}, REC_STATE::recording));
    const VTMemberStateEntry entry = listOf(*journal, "r1").at("c1");
    EXPECT_EQ(entry.connectionState, CONNECTION_STATE::settingUp);
    EXPECT_EQ(entry.memberInfo.recordingState, REC_STATE::recording);
}

// The refusals cover an unknown client in a known room, an unknown room, and an empty id on either
// side. The two list checks afterwards show that no failed update left an entry behind.
TEST_F(MemberJournalTest, UpdateNeverCreatesAnEntry) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    EXPECT_FALSE(journal->updateState({"r1", "c2"}, CONNECTION_STATE::closed));
    EXPECT_FALSE(journal->updateState({"r2", "c1"}, CONNECTION_STATE::closed));
    EXPECT_FALSE(journal->updateState({"", "c1"}, CONNECTION_STATE::closed));
    EXPECT_FALSE(journal->updateState({"r1", ""}, REC_STATE::recording));
    EXPECT_EQ(listOf(*journal, "r1").size(), 1u);
    EXPECT_TRUE(listOf(*journal, "r2").empty());
}

// The return value tells whether the room is known, not whether a member was removed: deleting c9
// from r1 gives true, while deleting c2 a second time gives false because the room went with its
// last member.
TEST_F(MemberJournalTest, DeletingTheLastMemberRemovesTheRoom) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    ASSERT_TRUE(journal->addMember(member("r1", "c2")));
    EXPECT_TRUE(journal->delMember({"r1", "c9"}));  // known room, unknown member
    EXPECT_TRUE(journal->delMember({"r1", "c1"}));
    EXPECT_EQ(listOf(*journal, "r1").size(), 1u);
    EXPECT_TRUE(journal->delMember({"r1", "c2"}));
    EXPECT_TRUE(listOf(*journal, "r1").empty());
    EXPECT_FALSE(journal->delMember({"r1", "c2"}));  // the room is gone now
    EXPECT_FALSE(journal->delMember({"", "c2"}));
    // The room was really removed: a member added later starts a fresh room.
    ASSERT_TRUE(journal->addMember(member("r1", "c3")));
    EXPECT_EQ(listOf(*journal, "r1").size(), 1u);
}

// The same client id sits in both rooms, so clearing r1 must match on the room and leave c1 in r2.
TEST_F(MemberJournalTest, ClearRemovesOneRoomAndAcceptsUnknownRooms) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    ASSERT_TRUE(journal->addMember(member("r2", "c1")));
    EXPECT_TRUE(journal->clear("r1"));
    EXPECT_TRUE(listOf(*journal, "r1").empty());
    EXPECT_EQ(listOf(*journal, "r2").size(), 1u);
    EXPECT_TRUE(journal->clear("never-seen"));
}

TEST_F(MemberJournalTest, ListAlwaysEmptiesItsOutputFirst) {
    ASSERT_TRUE(journal->addMember(member("r1", "c1")));
    VTMemberStateMap out;
    out["stale"] = VTMemberStateEntry{};
    journal->getMemberStateList("unknown", out);
    EXPECT_TRUE(out.empty());
    // The stale entry is planted again because the known-room path needs its own check; without
    // clearing first, the result would hold two entries instead of one.
    out["stale"] = VTMemberStateEntry{};
    journal->getMemberStateList("r1", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.count("c1"), 1u);
}

// Two writers add and then update members of one room while a reader takes snapshots. A whole
// entry is one whose map key equals the client id stored inside it; a mismatch sets the flag.
TEST_F(MemberJournalTest, ConcurrentWritersAndReadersSeeWholeEntries) {
    constexpr int kMembers = 50;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer) {
        // The writer number is captured by value because the loop variable changes, and ends,
        // while the thread runs. The other captures are references, valid because the threads are
        // joined before the locals go away.
        threads.emplace_back([&, writer] {
            for (int i = 0; i < kMembers; ++i) {
                // The writer number in the id keeps the two key sets apart, for example w0-7 and
                // w1-7, so no add resets an entry of the other writer.
                const std::string client = "w" + std::to_string(writer) + "-" + std::to_string(i);
                (void)journal->addMember(member("r1", client));
                (void)journal->updateState({"r1", client}, CONNECTION_STATE::established);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            for (const auto& [client, entry] : listOf(*journal, "r1")) {
                if (entry.memberInfo.clientId != client) {
                    torn = true;
                }
            }
        }
    });
    // The final count and states mean something only after the joins: 2 writers times 50 members
    // gives 100 entries, each with its update applied.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(torn);
    const VTMemberStateMap all = listOf(*journal, "r1");
    ASSERT_EQ(all.size(), 2u * kMembers);
    for (const auto& [client, entry] : all) {
        EXPECT_EQ(entry.connectionState, CONNECTION_STATE::established) << client;
    }
}

// ---- Journal update from events --------------------------------------------------------------------

TEST_F(MemberJournalTest, EventsBringTheJournalUpToDate) {
    // One journal runs through the whole sequence, so the steps depend on their order: two entries
    // after the adds, c2 marked as recording, then one entry after c1 leaves.
    RoomEventObject entered;
    entered.kind = RoomEventKind::memberEntered;
    entered.memberInfo = member("r1", "c1");
    applyRoomEventToMemberJournal(*journal, entered);
    entered.memberInfo = member("r1", "c2");
    applyRoomEventToMemberJournal(*journal, entered);
    EXPECT_EQ(listOf(*journal, "r1").size(), 2u);

    RoomEventObject rec;
    rec.kind = RoomEventKind::recStateChanged;
    rec.recState = {"r1", REC_STATE::recording, "c2"};
    applyRoomEventToMemberJournal(*journal, rec);
    EXPECT_EQ(listOf(*journal, "r1").at("c2").memberInfo.recordingState, REC_STATE::recording);

    RoomEventObject left;
    left.kind = RoomEventKind::memberLeft;
    left.memberInfo = member("r1", "c1");
    applyRoomEventToMemberJournal(*journal, left);
    EXPECT_EQ(listOf(*journal, "r1").count("c1"), 0u);

    // A peer result or a message changes nothing.
    RoomEventObject message;
    message.kind = RoomEventKind::userMessageReceived;
    // c9 isn't in the journal, so treating this event as an arrival would raise the count to 2.
    message.memberInfo = member("r1", "c9");
    applyRoomEventToMemberJournal(*journal, message);
    EXPECT_EQ(listOf(*journal, "r1").size(), 1u);

    RoomEventObject out;
    out.kind = RoomEventKind::leftRoom;
    // The two room-level events carry the room id in different fields: leave.roomId here,
    // destroyedRoomId for the destroyed room. The member record stays at its defaults in both.
    out.leave.roomId = "r1";
    applyRoomEventToMemberJournal(*journal, out);
    EXPECT_TRUE(listOf(*journal, "r1").empty());

    // Puts c2 back into r1. Without it the room would already be empty, and the check after the
    // destroyed event would prove nothing.
    applyRoomEventToMemberJournal(*journal, entered);
    RoomEventObject destroyed;
    destroyed.kind = RoomEventKind::roomDestroyed;
    destroyed.destroyedRoomId = "r1";
    applyRoomEventToMemberJournal(*journal, destroyed);
    EXPECT_TRUE(listOf(*journal, "r1").empty());

    out.leave.roomId = "never-seen";  // clearing a room the journal never held is fine
    applyRoomEventToMemberJournal(*journal, out);
}

// ---- Receivers -------------------------------------------------------------------------------------

struct Call {
    void* owner;
    int32_t result;
};
// Filled in call order by the receivers below. It has to be global because a plain function can't
// capture a test's locals.
std::vector<Call> g_calls;
// Lets removeSelf reach the list that is calling it; set only while a fixture is between SetUp and
// TearDown.
VTRoomEventReceivers* g_receivers = nullptr;

bool recordCall(RoomEventObject& event) {
    g_calls.push_back(Call{event.owner, event.result});
    return true;
}

bool changeResult(RoomEventObject& event) {
    event.result = 77;
    return true;
}

bool throwing(RoomEventObject&) {
    throw std::runtime_error("receiver failed");
}

// Calls remove() on the list from inside its own deliver(), so delivery must cope with
// registrations changing under it. The -1 marks the trace entry as this function's and not
// recordCall's.
bool removeSelf(RoomEventObject& event) {
    g_calls.push_back(Call{event.owner, -1});
    (void)g_receivers->remove(RoomEventReceiver(&removeSelf));
    return true;
}

class ReceiversTest : public ::testing::Test {
protected:
    // The globals outlive a fixture, so calls left by an earlier test must be dropped here.
    void SetUp() override {
        g_calls.clear();
        g_receivers = &receivers;
    }
    void TearDown() override { g_receivers = nullptr; }

    VTRoomEventReceivers receivers;
    // The values are never read; the two addresses serve as distinct owners.
    int ownerA = 0;
    int ownerB = 0;
};

// A matching signature isn't enough: an empty receiver, a lambda without captures and one with a
// capture are all refused, and remove() refuses a lambda too. The size check confirms that nothing
// was stored along the way.
TEST_F(ReceiversTest, OnlyPlainFunctionsAreAccepted) {
    EXPECT_FALSE(receivers.add(RoomEventReceiver(), &ownerA));
    EXPECT_FALSE(receivers.add([](RoomEventObject&) { return true; }, &ownerA));
    int captured = 0;
    EXPECT_FALSE(receivers.add([&captured](RoomEventObject&) { return ++captured > 0; }, &ownerA));
    EXPECT_FALSE(receivers.remove([](RoomEventObject&) { return true; }));
    EXPECT_EQ(receivers.size(), 0u);
    EXPECT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerA));
    EXPECT_TRUE(receivers.remove(RoomEventReceiver(&changeResult)));  // not registered: still true
    EXPECT_EQ(receivers.size(), 1u);
}

// Registrations aren't merged: one function added with two owners is called twice, in the order
// added. A single remove() takes away the older one, leaving ownerB.
TEST_F(ReceiversTest, TwiceRegisteredFunctionGetsEachOwnerAndLosesTheFirstOnRemove) {
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerA));
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerB));
    RoomEventObject event;
    receivers.deliver(event);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].owner, &ownerA);
    EXPECT_EQ(g_calls[1].owner, &ownerB);
    EXPECT_EQ(event.owner, nullptr);  // the caller's record is untouched

    ASSERT_TRUE(receivers.remove(RoomEventReceiver(&recordCall)));
    g_calls.clear();
    receivers.deliver(event);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].owner, &ownerB);
}

// The receivers share one working copy of the event. Starting from 5, the first call records 5,
// changeResult writes 77, the last call records 77, and the caller's record still holds 5.
TEST_F(ReceiversTest, ChangeByOneReceiverIsSeenByTheLaterOnesOnly) {
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerA));
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&changeResult), &ownerA));
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerB));
    RoomEventObject event;
    event.result = 5;
    receivers.deliver(event);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].result, 5);
    EXPECT_EQ(g_calls[1].result, 77);
    EXPECT_EQ(event.result, 5);
}

// The exception has to be caught around the single call inside deliver(): it neither reaches the
// caller nor keeps ownerB, registered later, from being called.
TEST_F(ReceiversTest, ThrowingReceiverDoesNotStopTheOthers) {
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&throwing), &ownerA));
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerB));
    EXPECT_NO_THROW(receivers.deliver(RoomEventObject{}));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].owner, &ownerB);
}

TEST_F(ReceiversTest, ReceiverRemovingItselfIsCalledForThisEventOnly) {
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&removeSelf), &ownerA));
    ASSERT_TRUE(receivers.add(RoomEventReceiver(&recordCall), &ownerB));
    // The removal during this delivery must not make the loop skip recordCall, which follows the
    // removed entry: two calls now, one for the next event.
    receivers.deliver(RoomEventObject{});
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].result, -1);
    g_calls.clear();
    receivers.deliver(RoomEventObject{});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].owner, &ownerB);
    EXPECT_EQ(receivers.size(), 1u);
}

}  // namespace
}  // namespace VELTRANO
