// Group membership on the manual clock: join, refusal and time-out, alive, member list, data from other
// members, the connection-info log, cancelling and closing.
#include "NsgmManagerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace nsgm_manager_test {
namespace {

using veltrano::standin::RendezvousEvent;
using veltrano::standin::RendezvousKnobs;
using veltrano::standin::RendezvousProtocol;

class GroupTest : public ManagerFixture {
protected:
    // Reads the current knobs, edits them and writes them back, so settings from earlier calls
    // stay in force unless the edit replaces them.
    void knobs(const std::function<void(RendezvousKnobs&)>& edit) {
        RendezvousKnobs k = m_protocol.knobs();
        edit(k);
        m_protocol.setKnobs(k);
    }
    // Counts every recorded result of that kind, successes and failures alike.
    size_t count(uint32_t handle, uint32_t what) { return Recorder::instance().results(handle, what).size(); }
    size_t eventCount(uint32_t handle, uint32_t event) {
        return Recorder::instance().events(handle, event).size();
    }
    nsgm_join_status status(uint32_t handle) {
        nsgm_join_status s{};
        EXPECT_EQ(nsgm_GetJoinStatus(handle, &s), 0u);
        return s;
    }
    /** A record from the server to the handle's member as if relayed from `sender`. */
    std::vector<uint8_t> notifyFrom(const std::string& group, uint32_t sender, const std::string& sender_text,
                                    uint8_t kind, const std::vector<uint8_t>& payload) {
        auto m = RendezvousProtocol::header(12, kind, static_cast<uint16_t>(payload.size()), kRealm, group,
                                            sender_text);
        // Offset 200 holds the sender's id and 204 the recipient's. The recipient is the member of
        // "room" whatever `group` names, because for kind 2 the outer header names the sender's
        // group.
        RendezvousProtocol::put32(m, 200, sender);
        RendezvousProtocol::put32(m, 204, memberIdOf("room"));
        m.insert(m.end(), payload.begin(), payload.end());
        return m;
    }
};

TEST_F(GroupTest, JoinCompletesAfterEnterAndPortAnswers) {
    knobs([](RendezvousKnobs& k) {
        k.alive_hint = 5000;
        // 0x23 is 0x20 plus 3: the status must show 3 in the low bits and flag 0x20 set, with 0x40
        // and 0x10 clear.
        k.join_flags = 0x23;
    });
    nsgm_group_param p = param("room");
    std::memcpy(p.group_data, "GD", 2);
    p.group_data_len = 2;
    const uint32_t handle = create(p);
    join(handle);
    const nsgm_join_status s = status(handle);
    EXPECT_EQ(s.member_id, memberIdOf("room"));
    EXPECT_NE(s.member_id, 0u);
    EXPECT_EQ(s.alive_hint, 5000u);
    EXPECT_EQ(s.join_flags_low, 3u);
    EXPECT_EQ(s.flag_0x20, 1);
    EXPECT_EQ(s.flag_0x40, 0);
    EXPECT_EQ(s.flag_0x10, 0);
    EXPECT_EQ(s.group_data_len, 0u);  // group data is reported only with join flag 0x40
    // A handle that is already joined must not start a second join.
    EXPECT_EQ(nsgm_Join(handle), NSGM_ERR_WRONG_STATE);

    // The enter went only after the handshake was done.
    const auto events = m_standin->events();
    // The events come in order and the loop stops at the first record, so this checks that
    // activation came before it and that it is an enter (type 3).
    bool activated = false;
    for (const auto& event : events) {
        if (event.kind == RendezvousEvent::kActivated) {
            activated = true;
        }
        if (event.kind == RendezvousEvent::kRecord) {
            EXPECT_TRUE(activated);
            EXPECT_EQ(event.data[0], 3);
            break;
        }
    }
}

// Both handles use the same server, so the second finds the connection of the first ready and
// needs no handshake of its own.
TEST_F(GroupTest, SecondJoinOnAnEstablishedConnectionEntersAtOnce) {
    const uint32_t first = create(param("room"));
    join(first);
    const uint32_t second = create(param("hall"));
    join(second);  // no clock movement: the enter went from the join itself
    // One enter per handle; as the clock stood still, no resend can be among them.
    EXPECT_EQ(m_protocol.count(3), 2u);
}

// needs_timeout marks answers that the manager has to ignore, so that only the clock ends the
// join.
struct RefusalCase {
    const char* name;
    uint8_t reason;
    bool wrong_session;
    uint32_t expected;
    bool needs_timeout;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// For the accepted reasons the low byte of the code is the reason plus 6: 1 gives 07, 3 gives 09
// and 9 gives 0F. Reason 10 and an answer for another session produce no result of their own.
const RefusalCase kRefusals[] = {
    {"reason_1", 1, false, 0xFAEE0007u, false},
    {"reason_3", 3, false, 0xFAEE0009u, false},
    {"reason_9", 9, false, 0xFAEE000Fu, false},
    {"reason_10_ignored", 10, false, NSGM_ERR_TIMEOUT, true},
    {"other_session_ignored", 0, true, NSGM_ERR_TIMEOUT, true},
};

class RefusalTest : public GroupTest, public ::testing::WithParamInterface<RefusalCase> {};

// Covers both outcomes of a bad enter answer: a refusal ends the join without any clock movement,
// and an ignored one leaves it pending until the join phase is over.
TEST_P(RefusalTest, EnterAnswers) {
    const RefusalCase& c = GetParam();
    knobs([&](RendezvousKnobs& k) {
        k.refuse_reason = c.reason;
        k.wrong_session = c.wrong_session;
    });
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    ASSERT_TRUE(m_protocol.waitCount(3, 1));
    if (c.needs_timeout) {
        // The member list answer follows the enter answer, so the latter has been handled when it is back.
        flush(handle);
        EXPECT_EQ(count(handle, NSGM_FNCD_JOIN), 0u);
        advance(NSGM_JOIN_PHASE_MS);
    }
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_JOIN), c.expected) << nsgm_ErrorName(c.expected);
    EXPECT_EQ(status(handle).member_id, 0u);
    // Goes back to the default knobs, so that the next enter is accepted; otherwise the second
    // join would meet the same refusal.
    knobs([](RendezvousKnobs& k) { k = RendezvousKnobs{}; });
    join(handle);  // back in state 1: it may join again
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(GroupTest, JoinTimesOutAt8050WithAUsageEvent) {
    knobs([](RendezvousKnobs& k) { k.answer_enter = false; });
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    ASSERT_TRUE(m_protocol.waitCount(3, 1));
    // Pins the deadline to the millisecond: nothing is reported at 8049 ms and the time-out comes
    // at 8050. advance() waits for a whole loop turn, so the empty count means the manager has
    // seen the new time.
    advance(NSGM_JOIN_PHASE_MS - 1);
    EXPECT_EQ(count(handle, NSGM_FNCD_JOIN), 0u);
    advance(1);
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_JOIN), NSGM_ERR_TIMEOUT);
    // The failed join leaves exactly one usage event, which carries the same error code as the
    // callback.
    const auto usage = Recorder::instance().usage();
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].module, "nsgm");
    EXPECT_EQ(usage[0].code, 3u);
    EXPECT_EQ(usage[0].value, NSGM_ERR_TIMEOUT);
}

// The first enter leaves with the join itself. Three steps of the resend interval bring the total
// to 4, and the fifth enter is the one that gets an answer.
TEST_F(GroupTest, EnterIsResentEvery500msUntilAnswered) {
    knobs([](RendezvousKnobs& k) { k.answer_enter = false; });
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    ASSERT_TRUE(m_protocol.waitCount(3, 1));
    for (size_t sent = 2; sent <= 4; ++sent) {
        advance(NSGM_RESEND_MS);
        // Each resend has to arrive before the clock moves again, so that every step accounts for
        // one enter.
        ASSERT_TRUE(m_protocol.waitCount(3, sent));
    }
    knobs([](RendezvousKnobs& k) { k.answer_enter = true; });
    advance(NSGM_RESEND_MS);
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_JOIN), 0u);
}

/** A UDP socket that plays a silent server: it only notes from which ports datagrams came. */
class SilentServer {
public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        // The socket was bound to port 0, so the system chose a free port; it is read back here
        // for the group's server endpoint.
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(m_fd); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    uint16_t port() const { return m_port; }
    /** Reads until a datagram from `port` came or the deadline passed. */
    bool waitFrom(uint16_t port) {
        // Measures real time, not the manager's manual clock, since the datagrams travel through
        // real sockets.
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < end) {
            // Looked up before reading, so a datagram that an earlier call took in for another
            // port still counts.
            if (m_sources.count(port) != 0) {
                return true;
            }
            // Waits in slices of 100 ms, so the deadline is checked again even when nothing
            // arrives.
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 100) > 0) {
                uint8_t buffer[2048];
                sockaddr_in from{};
                socklen_t length = sizeof from;
                if (::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) >
                    0) {
                    m_sources.insert(ntohs(from.sin_port));
                }
            }
        }
        // Counts a datagram that was read in the last pass, just as the deadline ran out.
        return m_sources.count(port) != 0;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    std::set<uint16_t> m_sources;
};

TEST_F(GroupTest, ServerDownReconnectsOnceOnANewPort) {
    SilentServer server;
    nsgm_group_param p = param("room");
    p.server = endpoint("127.0.0.1", server.port());
    const uint32_t handle = create(p);
    // Read before the join, as the reference for telling whether the manager has moved to a new
    // socket.
    const uint16_t first_port = nsgm_test_main_port();
    ASSERT_EQ(nsgm_Join(handle), 0u);
    // Proves that the first connection attempt was really sent, so the later change of port is a
    // reconnect and not a late start.
    ASSERT_TRUE(server.waitFrom(first_port));
    // The reconnect is due when exactly NSGM_RECONNECT_WINDOW_MS of the join phase is left. One
    // millisecond earlier the port must still be the old one.
    advance(NSGM_JOIN_PHASE_MS - NSGM_RECONNECT_WINDOW_MS - 1);
    EXPECT_EQ(nsgm_test_main_port(), first_port);
    advance(1);
    // The new connection's socket is made on the manager's thread just after the turn the barrier saw.
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return nsgm_test_main_port() != first_port; }));
    const uint16_t second_port = nsgm_test_main_port();
    EXPECT_TRUE(server.waitFrom(second_port));
    // The rest of the join phase is passed in two steps: after the first the port must not have
    // changed again, and after the second the join has timed out.
    advance(2000);
    EXPECT_EQ(nsgm_test_main_port(), second_port);  // one reconnect per join
    advance(2000);
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_JOIN), NSGM_ERR_TIMEOUT);
}

// Pairs the hint given in the enter answer with the spacing of alives that the manager should then
// keep.
struct AliveCase {
    const char* name;
    uint32_t hint;
    uint32_t interval;
};

void PrintTo(const AliveCase& c, std::ostream* os) {
    *os << c.name;
}

// Hints 5000 and 1 both give 2000 ms, so the hint is not itself the interval. Hints 0 and 12000
// leave it at 12000 ms.
const AliveCase kAliveCases[] = {
    {"hint_5000", 5000, 2000},
    {"hint_1", 1, 2000},
    {"hint_0", 0, 12000},
    {"hint_12000", 12000, 12000},
};

class AliveTest : public GroupTest, public ::testing::WithParamInterface<AliveCase> {};

// Checks two intervals after the first alive. With hint 5000 the alives are due 12000, 14000 and
// 16000 ms after the join; with hint 0 at 12000, 24000 and 36000 ms.
TEST_P(AliveTest, IntervalFollowsTheHint) {
    knobs([&](RendezvousKnobs& k) { k.alive_hint = GetParam().hint; });
    const uint32_t handle = create(param("room"));
    join(handle);
    advance(NSGM_ALIVE_INTERVAL_MS);  // the first alive is due 12000 ms after the join
    ASSERT_TRUE(m_protocol.waitCount(0, 1));
    for (size_t sent = 2; sent <= 3; ++sent) {
        advance(GetParam().interval - 1);
        flush(handle);
        EXPECT_EQ(m_protocol.count(0), sent - 1);
        advance(1);
        ASSERT_TRUE(m_protocol.waitCount(0, sent));
    }
}

INSTANTIATE_TEST_SUITE_P(Hints, AliveTest, ::testing::ValuesIn(kAliveCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(GroupTest, AliveAnswerLengthMustMatchItsCount) {
    // The extra member makes the answer list two ids, which sets the length the manager has to
    // expect.
    m_protocol.addPhantom(kRealm, "room", "other");
    const uint32_t handle = create(param("room"));
    join(handle);
    // n = 2 with the hint: 212 bytes. Cut to 208 it is dropped and the hint stays.
    knobs([](RendezvousKnobs& k) {
        k.alive_with_hint = true;
        k.alive_hint = 3000;
        k.alive_short = true;
    });
    advance(NSGM_ALIVE_INTERVAL_MS);
    ASSERT_TRUE(m_protocol.waitCount(0, 1));
    flush(handle);
    // The cut answer carried 3000, so a hint of 0 shows that the whole record was dropped rather
    // than read in part.
    EXPECT_EQ(status(handle).alive_hint, 0u);
    knobs([](RendezvousKnobs& k) { k.alive_short = false; });
    // The hint is still 0, so the next alive is due after the full interval again.
    advance(NSGM_ALIVE_INTERVAL_MS);
    ASSERT_TRUE(m_protocol.waitCount(0, 2));
    flush(handle);
    EXPECT_EQ(status(handle).alive_hint, 3000u);
    // A dropped answer must not be taken for one that lacks the own id, which would have ended the
    // membership.
    EXPECT_EQ(eventCount(handle, NSGM_EVCD_LEFT_GROUP), 0u);
}

TEST_F(GroupTest, SilentServerIsReportedOncePerSilence) {
    // Only the alives go unanswered; the join still succeeds, and the silence is measured from
    // there.
    knobs([](RendezvousKnobs& k) { k.answer_alive = false; });
    const uint32_t handle = create(param("room"));
    join(handle);
    advance(NSGM_SERVER_SILENCE_MS - 1);
    EXPECT_EQ(eventCount(handle, NSGM_EVCD_SERVER_SILENT), 0u);
    advance(1);
    EXPECT_EQ(eventCount(handle, NSGM_EVCD_SERVER_SILENT), 1u);
    // A second full period of the same silence must not produce another event.
    advance(NSGM_SERVER_SILENCE_MS);
    EXPECT_EQ(eventCount(handle, NSGM_EVCD_SERVER_SILENT), 1u);

    // An accepted answer re-arms it. The manager still sends the alives it owes for the skipped time, one
    // a turn: the stand-in stops answering before the flush, so that no answer is still on its way when
    // the clock moves on (one taken on the later time would push the deadline past it).
    knobs([](RendezvousKnobs& k) { k.answer_alive = true; });
    // The alives sent during the silence are in this count too, so the wait below asks for one
    // more than that and not for a fixed number.
    const size_t alive_before = m_protocol.count(0);
    advance(NSGM_ALIVE_INTERVAL_MS);
    ASSERT_TRUE(m_protocol.waitCount(0, alive_before + 1));
    knobs([](RendezvousKnobs& k) { k.answer_alive = false; });
    flush(handle);
    advance(NSGM_SERVER_SILENCE_MS);
    EXPECT_EQ(eventCount(handle, NSGM_EVCD_SERVER_SILENT), 2u);
}

// An alive answer lists the group's member ids. When the own id is missing, the manager reports
// the loss, clears its id and lets the handle join again.
TEST_F(GroupTest, AliveAnswerWithoutTheOwnIdLeavesTheGroup) {
    const uint32_t handle = create(param("room"));
    join(handle);
    knobs([](RendezvousKnobs& k) { k.drop_own_id = true; });
    advance(NSGM_ALIVE_INTERVAL_MS);
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return eventCount(handle, NSGM_EVCD_LEFT_GROUP) == 1; }));
    EXPECT_EQ(status(handle).member_id, 0u);
    knobs([](RendezvousKnobs& k) { k.drop_own_id = false; });
    join(handle);
}

TEST_F(GroupTest, MemberListIsResentUntilItsDeadline) {
    const uint32_t handle = create(param("room"));
    join(handle);
    knobs([](RendezvousKnobs& k) { k.answer_list = false; });
    nsgm_member_list list{};
    ASSERT_EQ(nsgm_GetMemberList(handle, &list), 0u);
    // Only one member list request may be pending on a handle.
    EXPECT_EQ(nsgm_GetMemberList(handle, &list), NSGM_ERR_WRONG_STATE);
    ASSERT_TRUE(m_protocol.waitCount(1, 1));
    // The first request goes out at once and seven resends follow at 500 ms steps, which makes 8
    // after 3500 ms. The step to 4000 ms ends the request instead of sending a ninth.
    for (size_t sent = 2; sent <= 8; ++sent) {
        advance(NSGM_RESEND_MS);
        ASSERT_TRUE(m_protocol.waitCount(1, sent));
    }
    advance(NSGM_RESEND_MS);
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_MEMBER_LIST), NSGM_ERR_TIMEOUT);
    // A later message shows that no ninth request went out before it.
    const uint8_t marker = 1;
    ASSERT_EQ(nsgm_SetGroupData(handle, &marker, 1), 0u);
    ASSERT_TRUE(m_protocol.waitCount(12, 1));
    EXPECT_EQ(m_protocol.count(1), 8u);
}

TEST_F(GroupTest, MemberListRecordHoldsCountEntriesAndOwnIndex) {
    const uint32_t phantom = m_protocol.addPhantom(kRealm, "room", "other");
    const uint32_t handle = create(param("room"));
    join(handle);
    // The manager fills this record after the call has returned, so it must live until the result
    // has come.
    nsgm_member_list list{};
    // A stale count shows that the answer replaces the field and does not add to it.
    list.count = 99;
    ASSERT_EQ(nsgm_GetMemberList(handle, &list), 0u);
    ASSERT_EQ(waitResult(handle, NSGM_FNCD_MEMBER_LIST), 0u);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].member_id, phantom);
    EXPECT_STREQ(list.entries[0].member_text, "other");
    EXPECT_EQ(list.entries[1].member_id, memberIdOf("room"));
    EXPECT_STREQ(list.entries[1].member_text, "me");
    EXPECT_EQ(list.own_index, 1);
    EXPECT_EQ(list.entries[2].member_id, 0u);

    knobs([](RendezvousKnobs& k) { k.list_error = true; });
    ASSERT_EQ(nsgm_GetMemberList(handle, &list), 0u);
    // Asks for the second result, since the first success is still in the recorder.
    EXPECT_EQ(waitResult(handle, NSGM_FNCD_MEMBER_LIST, 2), NSGM_ERR_REFUSED_1);
    // The record held two entries from the earlier answer; a refused request must not leave that
    // count behind.
    EXPECT_EQ(list.count, 0u);
}

TEST_F(GroupTest, MemberListWithoutTheOwnIdHasIndexMinusOne) {
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    knobs([](RendezvousKnobs& k) { k.answer_port = false; });
    ASSERT_TRUE(m_protocol.waitCount(3, 1));
    // Before the port answer, the server lists the member; once it has left, the list is empty.
    nsgm_member_list list{};
    m_protocol.addPhantom(kRealm, "hall", "x");
    // This handle never joins, yet it may ask for the list. The server knows only the phantom in
    // "hall", so there is one entry and no own index.
    const uint32_t other = create(param("hall", "stranger"));
    ASSERT_EQ(nsgm_GetMemberList(other, &list), 0u);
    ASSERT_EQ(waitResult(other, NSGM_FNCD_MEMBER_LIST), 0u);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.own_index, -1);
    EXPECT_EQ(nsgm_Cancel(handle, 0), 0u);
}

TEST_F(GroupTest, GroupDataAndDataFromAnotherGroup) {
    const uint32_t room = create(param("room", "me"));
    join(room);
    const uint32_t hall = create(param("hall", "visitor"));
    join(hall);

    // Group data (kind 1) from a member of the own group.
    m_protocol.sendToMember(memberIdOf("room"), notifyFrom("room", 0x0777, "peer", 1, {'g', 'd'}));
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return eventCount(room, NSGM_EVCD_GROUP_DATA) == 1; }));
    const Recorded group_data = Recorder::instance().events(room, NSGM_EVCD_GROUP_DATA)[0];
    // No member with this id was ever announced: group data is accepted from it, unlike the kind 0
    // data in the next test.
    EXPECT_EQ(group_data.sender, 0x0777u);
    EXPECT_EQ(group_data.data, (std::vector<uint8_t>{'g', 'd'}));
    EXPECT_FALSE(group_data.from_other_group);

    // The hall's member sends to the room through the server's relay (kind 2).
    const std::string text = "hello room";
    nsgm_notify_data n{};
    n.length = static_cast<uint32_t>(text.size());
    n.data = text.data();
    // With this flag set, the data goes to the group named in the record instead of the handle's
    // own group.
    n.to_other_group = 1;
    std::strcpy(n.other_group_name, "room");
    ASSERT_EQ(nsgm_Notify(hall, &n), 0u);
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return eventCount(room, NSGM_EVCD_DATA) == 1; }));
    const Recorded relayed = Recorder::instance().events(room, NSGM_EVCD_DATA)[0];
    EXPECT_TRUE(relayed.from_other_group);
    // The receiver learns the sender's group, text and id, although the sender is not a member of
    // "room".
    EXPECT_EQ(relayed.other_group, "hall");
    EXPECT_EQ(relayed.sender_text, "visitor");
    EXPECT_EQ(relayed.sender, memberIdOf("hall", "visitor"));
    EXPECT_EQ(std::string(relayed.data.begin(), relayed.data.end()), text);
    // The sending handle must not get its own data back.
    EXPECT_EQ(eventCount(hall, NSGM_EVCD_DATA), 0u);
}

// Sends four records that each break one rule, then a correct one. All go to the same member, so
// the arrival of the last shows that the others were dealt with.
TEST_F(GroupTest, ForeignDataIsDropped) {
    const uint32_t room = create(param("room"));
    join(room);
    // Kind 0 from an id without a member record.
    m_protocol.sendToMember(memberIdOf("room"), notifyFrom("room", 0x0555, "nobody", 0, {'x'}));
    // Kind 2 whose nested header names another group than the own.
    auto nested = RendezvousProtocol::header(0, 0, 1, kRealm, "elsewhere", "");
    // The one payload byte matches the length in the nested header, so the group name is the only
    // thing wrong here.
    nested.push_back('y');
    m_protocol.sendToMember(memberIdOf("room"), notifyFrom("hall", 0x0556, "far", 2, nested));
    // Kind 2 with a foreign realm in the nested header.
    auto other_realm = RendezvousProtocol::header(0, 0, 1, kRealm + 1, "room", "");
    other_realm.push_back('z');
    m_protocol.sendToMember(memberIdOf("room"), notifyFrom("hall", 0x0557, "far", 2, other_realm));
    // A length that does not match the 16-bit value.
    auto bad_length = notifyFrom("room", 0x0558, "peer", 1, {'a', 'b'});
    // Changes the low byte of the payload length from 2 to 3 while only two bytes follow.
    bad_length[3] = 3;
    m_protocol.sendToMember(memberIdOf("room"), bad_length);
    // The marker after them: once it has arrived, the others were handled.
    m_protocol.sendToMember(memberIdOf("room"), notifyFrom("room", 0x0559, "peer", 1, {'m'}));
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return eventCount(room, NSGM_EVCD_GROUP_DATA) == 1; }));
    // The bad-length record was also of kind 1, so the sender id is what shows that the single
    // event belongs to the marker.
    EXPECT_EQ(Recorder::instance().events(room, NSGM_EVCD_GROUP_DATA)[0].sender, 0x0559u);
    EXPECT_EQ(eventCount(room, NSGM_EVCD_DATA), 0u);
}

TEST_F(GroupTest, TwoRecordsInOneDatagramAreBothHandled) {
    knobs([](RendezvousKnobs& k) { k.pack_port_answer = true; });
    const uint32_t handle = create(param("room"));
    join(handle);
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return eventCount(handle, NSGM_EVCD_GROUP_DATA) == 1; }));
    const Recorded packed = Recorder::instance().events(handle, NSGM_EVCD_GROUP_DATA)[0];
    EXPECT_EQ(std::string(packed.data.begin(), packed.data.end()), "packed");
}

TEST_F(GroupTest, ConnectionInfoLogKeepsTheMemberIdAndGroupData) {
    // Without flag 0x40 the status would report no group data, and the logged bytes could not be
    // checked.
    knobs([](RendezvousKnobs& k) { k.join_flags = 0x40; });
    nsgm_group_param p = param("room");
    std::memcpy(p.group_data, "FIRST", 5);
    p.group_data_len = 5;
    uint32_t handle = create(p);
    join(handle);
    const uint32_t first_id = status(handle).member_id;
    ASSERT_NE(first_id, 0u);
    // In an enter record, offset 200 holds the session and 208 the member id asked for.
    const uint32_t first_session = RendezvousProtocol::get32(m_protocol.received(3)[0].bytes, 200);

    // join_mode 0: the rejoin asks for the logged id under the logged session.
    ASSERT_EQ(nsgm_Bye(handle), 0u);
    join(handle);
    // The latest enter is the one from the rejoin; the first one is still at the front of the
    // list.
    const auto rejoin = m_protocol.received(3).back().bytes;
    EXPECT_EQ(RendezvousProtocol::get32(rejoin, 208), first_id);
    EXPECT_EQ(RendezvousProtocol::get32(rejoin, 200), first_session);
    EXPECT_EQ(status(handle).member_id, first_id);

    // A new handle for the same group gets the logged group data back.
    ASSERT_EQ(nsgm_Bye(handle), 0u);
    ASSERT_EQ(nsgm_CloseHandle(handle), 0u);
    // Different data on the new handle makes the source visible: the status must return the logged
    // "FIRST" and not these bytes.
    std::memcpy(p.group_data, "SECOND", 6);
    p.group_data_len = 6;
    handle = create(p);
    join(handle);
    const nsgm_join_status s = status(handle);
    EXPECT_EQ(s.member_id, first_id);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.group_data), s.group_data_len), "FIRST");

    // join_mode 1 never uses the log: a new member under a new session.
    ASSERT_EQ(nsgm_Bye(handle), 0u);
    ASSERT_EQ(nsgm_CloseHandle(handle), 0u);
    p.join_mode = 1;
    advance(1);  // the generator is seeded from the tick when the handle is made
    handle = create(p);
    join(handle);
    const auto fresh = m_protocol.received(3).back().bytes;
    // An id of 0 asks for no particular member, so the server assigns a new one.
    EXPECT_EQ(RendezvousProtocol::get32(fresh, 208), 0u);
    EXPECT_NE(RendezvousProtocol::get32(fresh, 200), first_session);
    EXPECT_NE(status(handle).member_id, first_id);
}

TEST_F(GroupTest, CancelDuringJoinReportsBeforeItReturns) {
    knobs([](RendezvousKnobs& k) { k.answer_enter = false; });
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    // The join is pending but no member list is, so cancelling that kind has nothing to act on.
    EXPECT_EQ(nsgm_Cancel(handle, 1), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_Cancel(handle, 0), 0u);
    // Read without waiting, because the callback must already have run when nsgm_Cancel returns.
    const auto results = Recorder::instance().results(handle, NSGM_FNCD_JOIN);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, NSGM_ERR_CANCELLED);
    EXPECT_EQ(nsgm_Cancel(handle, 2), NSGM_ERR_WRONG_STATE);
    // Nothing is left to time out.
    advance(NSGM_JOIN_PHASE_MS);
    // The cancelled join must not be reported a second time when its old deadline passes.
    EXPECT_EQ(Recorder::instance().results(handle, NSGM_FNCD_JOIN).size(), 1u);
}

TEST_F(GroupTest, CancelOfAPendingMemberList) {
    const uint32_t handle = create(param("room"));
    join(handle);
    knobs([](RendezvousKnobs& k) { k.answer_list = false; });
    nsgm_member_list list{};
    ASSERT_EQ(nsgm_GetMemberList(handle, &list), 0u);
    EXPECT_EQ(nsgm_Cancel(handle, 2), NSGM_ERR_WRONG_STATE);  // the join is done: nothing of that kind
    EXPECT_EQ(nsgm_Cancel(handle, 1), 0u);
    // Also read without waiting. at(0) throws when no result was recorded, which fails the test
    // instead of reading past the end.
    EXPECT_EQ(Recorder::instance().results(handle, NSGM_FNCD_MEMBER_LIST).at(0).value, NSGM_ERR_CANCELLED);
}

// Closes the handle with a join and a member list both pending. Each gets its own failure result
// before nsgm_CloseHandle returns, so the caller is not left waiting for either.
TEST_F(GroupTest, ClosingWhileEnteringFailsTheJoin) {
    knobs([](RendezvousKnobs& k) { k.answer_enter = false; });
    const uint32_t handle = create(param("room"));
    ASSERT_EQ(nsgm_Join(handle), 0u);
    nsgm_member_list list{};
    ASSERT_EQ(nsgm_GetMemberList(handle, &list), 0u);
    ASSERT_EQ(nsgm_CloseHandle(handle), 0u);
    EXPECT_EQ(Recorder::instance().results(handle, NSGM_FNCD_JOIN).at(0).value, NSGM_ERR_FAILED);
    EXPECT_EQ(Recorder::instance().results(handle, NSGM_FNCD_MEMBER_LIST).at(0).value, NSGM_ERR_FAILED);
    const auto usage = Recorder::instance().usage();
    // Two operations failed but only one usage event exists, so the member list adds none.
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].module, "nsgm");
    EXPECT_EQ(usage[0].code, 3u);
    EXPECT_EQ(usage[0].value, NSGM_ERR_FAILED);
    nsgm_join_status s{};
    EXPECT_EQ(nsgm_GetJoinStatus(handle, &s), NSGM_ERR_NOT_AVAILABLE);
}

TEST_F(GroupTest, ClosingAJoinedHandleLeavesTheGroup) {
    const uint32_t handle = create(param("room"));
    join(handle);
    const uint32_t id = memberIdOf("room");
    ASSERT_EQ(nsgm_CloseHandle(handle), 0u);
    // The leave record (type 4) arrives three times without any movement of the clock; the first
    // copy is enough to check the id.
    ASSERT_TRUE(m_protocol.waitCount(4, 3));
    EXPECT_EQ(RendezvousProtocol::get32(m_protocol.received(4)[0].bytes, 204), id);
    EXPECT_EQ(memberIdOf("room"), 0u);
}

TEST_F(GroupTest, EjectOfTheWholeGroupAndOfUnknownMembers) {
    knobs([](RendezvousKnobs& k) { k.join_flags = 0x10; });
    const uint32_t locked = create(param("locked"));
    join(locked);
    EXPECT_EQ(nsgm_Eject(locked, 0), NSGM_ERR_WRONG_STATE);  // join flag 0x10 forbids ejecting others
    // The flags were handed out with the enter answer, so clearing the knob affects only the next
    // join and "locked" keeps its restriction.
    knobs([](RendezvousKnobs& k) { k.join_flags = 0; });
    const uint32_t handle = create(param("room"));
    join(handle);
    // An id that is not known as a member of the group is refused locally.
    EXPECT_EQ(nsgm_Eject(handle, 0x7777), NSGM_ERR_WRONG_STATE);
    ASSERT_EQ(nsgm_Eject(handle, 0), 0u);
    ASSERT_TRUE(m_protocol.waitCount(4, 3));
    // Target 0 stands for the whole group, where a leaving member puts its own id in the same
    // place.
    EXPECT_EQ(RendezvousProtocol::get32(m_protocol.received(4)[0].bytes, 204), 0u);
    // The caller belongs to the group it ejects, so its own membership ends too.
    EXPECT_EQ(status(handle).member_id, 0u);
}

}  // namespace
}  // namespace nsgm_manager_test
