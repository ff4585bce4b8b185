// One handle against a fake member: the test plays the other side's sockets and the server's starts, so
// every try the handle sends is opened and checked, and the roles, drops, timers and liveness are driven
// one datagram at a time.
#include "ConnectFixture.h"

#include <DeploymentParams.h>
#include <InternalLogWatch.h>
#include <PortCheckStandin.h>
#include <TempFolder.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace nsgm_connect_test {
namespace {

using nsgm_manager_test::processLoopback;
using nsgm_manager_test::processLoopbackText;
using veltrano::standin::RendezvousProtocol;

// Real time, for waiting on datagrams; the manager's own timers move only with advance().
constexpr auto kWait = std::chrono::seconds(10);
// The handle's role follows from comparing the two ids: with this fake id the handle is the higher
// one, with kHigherId the lower one.
constexpr uint32_t kLowerId = 5;             // below every id the group protocol gives
constexpr uint32_t kHigherId = 0x7FFFFFF0u;  // above them
const std::string kFakeText = "fake";

// The bytes run from 0x30 to 0x4F without a repeat, so the first half, which seals datagrams,
// cannot be mistaken for the second, which is exported as the media key.
std::array<uint8_t, 32> testKey() {
    std::array<uint8_t, 32> key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0x30 + i);
    }
    return key;
}

class FakeMemberTest : public ConnectFixture {
protected:
    void SetUp() override {
        ConnectFixture::SetUp();
        m_fake = std::make_unique<FakeMember>(processLoopback());
    }
    void TearDown() override {
        m_fake.reset();
        ConnectFixture::TearDown();
    }
    /** Joins A, introduces the fake with `fake_id` and waits for A's join. */
    void introduce(uint32_t fake_id, uint32_t port_count = 1) {
        m_fake_id = fake_id;
        m_a = joinAs(nameA(), port_count);
        // The group protocol gives the id during the join, so it can be read only now.
        m_id_a = m_server->idOf(nameA());
        m_server->introduceFake(nameA(), fake_id, kFakeText, processLoopbackText());
        // Counts plain joins (type 8) only, since the start of the test. Tests that expect the
        // IPv6 join or create the handle with other parameters do these steps themselves.
        ASSERT_TRUE(m_server->waitCount(8, 1));
    }
    // A base of 0 stands for the fake's own port. To send a start whose base really is 0, a test
    // has to call sendStart() directly.
    void start(uint8_t param = 0, uint16_t base = 0) {
        m_server->sendStart(nameA(), m_fake_id, param, base != 0 ? base : m_fake->port(), m_key, {1, 2, 3});
    }
    /** Start, then the first try (sent to the base port, the fake's). */
    Opened startAndFirstTry() {
        start();
        EXPECT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_PUNCHING; }));
        auto first = m_fake->receiveTry(m_key.data(), kWait);
        // ASSERT cannot be used in a function that returns a value. On failure the caller gets an
        // empty record, so it has to check the size before it reads bytes.
        EXPECT_TRUE(first.has_value());
        return first.value_or(Opened{});
    }
    // The parameter's low six bits are the port index. 0x40 is a try toward a port not learned
    // yet, 0xC0 one toward a learned port. The value field holds the fake's own port.
    std::vector<uint8_t> fakeTry(uint8_t param) const {
        return tryRecord(nameA(), m_fake_id, kFakeText, param, m_fake->port());
    }
    // Reads member record 0, so it fits tests in which the handle knows a single member.
    uint16_t portOfA() { return viewOf(m_a).local_port0; }

    std::unique_ptr<FakeMember> m_fake;
    std::array<uint8_t, 32> m_key = testKey();
    // start() and fakeTry() use this id; a test that does not call introduce() has to set it
    // first.
    uint32_t m_fake_id = 0;
    uint32_t m_a = 0;
    uint32_t m_id_a = 0;
};

TEST_F(FakeMemberTest, JoinAndTriesOnTheWire) {
    introduce(kLowerId);
    const auto join = sent(8).at(0);
    ASSERT_EQ(join.bytes.size(), 208u);
    EXPECT_EQ(join.bytes[1], 0);
    EXPECT_EQ(RendezvousProtocol::get32(join.bytes, 200), m_id_a);
    EXPECT_EQ(RendezvousProtocol::get32(join.bytes, 204), kLowerId);
    EXPECT_EQ(RendezvousProtocol::text(join.bytes, 136, 64), "alice");

    const Opened first = startAndFirstTry();
    ASSERT_EQ(first.plain.size(), 208u);
    EXPECT_EQ(first.sealed_length, 208u + 34u);  // sealed with the port's first 16 key bytes
    EXPECT_EQ(first.plain[0], 10);
    EXPECT_EQ(first.plain[1], 0x40);
    // The port is sent high byte first: 0x1F 0x90 reads as 8080.
    const uint16_t value = static_cast<uint16_t>((first.plain[2] << 8) | first.plain[3]);
    EXPECT_EQ(value, portOfA());
    EXPECT_EQ(first.from_port, portOfA());
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 4), 7u);
    EXPECT_EQ(RendezvousProtocol::text(first.plain, 8, 128), "room");
    EXPECT_EQ(RendezvousProtocol::text(first.plain, 136, 64), "alice");
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 200), m_id_a);
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 204), kLowerId);
    // The second key half never seals anything.
    EXPECT_FALSE(m_fake->receive(m_key.data() + 16, std::chrono::milliseconds(0)).has_value());
}

TEST_F(FakeMemberTest, HigherIdAnswersAPlainTryAndConnectsOnTheFirstLearnedTry) {
    introduce(kLowerId);
    startAndFirstTry();
    // Empties the queue, so that the try read next was sent in answer to the fake's and is not a
    // leftover of the start.
    m_fake->drain();
    m_fake->send(portOfA(), fakeTry(0x40), m_key.data());
    const auto answer = m_fake->receiveTry(m_key.data(), kWait);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->plain[1], 0x40);  // to the sender's port, not yet a learned one
    const HandleView punching = viewOf(m_a);
    EXPECT_EQ(punching.trial_state, NSGM_MEMBER_PUNCHING);  // the higher id never confirms
    EXPECT_EQ(punching.learned_port0, 0);

    // 0xC0 tells the handle that the member has learned its port. For the higher id this is
    // enough: it goes from punching to connected without a confirming state.
    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    // Four tries to the learned port are expected on connecting, so that the other side gets its
    // proof even if some are lost.
    for (int i = 0; i < 4; ++i) {
        const auto learned = m_fake->receiveTry(m_key.data(), kWait);
        ASSERT_TRUE(learned.has_value()) << i;
        EXPECT_EQ(learned->plain[1], 0xC0) << i;
    }
    EXPECT_EQ(viewOf(m_a).member_states[0], NSGM_MEMBER_CONNECTED);
    // Success is reported to the server with a terminate too. Its parameter is 255, against 0x80
    // after a start wait that ran out and 0 for a retry of port 0.
    ASSERT_TRUE(m_server->waitCount(11, 1));
    const auto terminate = sent(11).at(0);
    EXPECT_EQ(terminate.bytes.size(), 208u);
    EXPECT_EQ(terminate.bytes[1], 255);
    EXPECT_EQ(RendezvousProtocol::get32(terminate.bytes, 200), m_id_a);
    EXPECT_EQ(RendezvousProtocol::get32(terminate.bytes, 204), kLowerId);

    nsgm_export_info e{};
    ASSERT_EQ(nsgm_Export(m_a, kLowerId, &e), 0u);
    EXPECT_EQ(e.ports[0].member_port, m_fake->port());
    // Sealing used key bytes 0 to 15; the export hands out bytes 16 to 31.
    EXPECT_EQ(std::memcmp(e.ports[0].media_key, m_key.data() + 16, 16), 0);
    const uint8_t params[3] = {1, 2, 3};
    EXPECT_EQ(std::memcmp(e.ports[0].key_params, params, 3), 0);
    EXPECT_EQ(netc_deleteSock(e.ports[0].socket_slot), 0u);
}

TEST_F(FakeMemberTest, LowerIdLearnsConfirmsAndConnects) {
    introduce(kHigherId);
    startAndFirstTry();
    m_fake->drain();
    m_fake->send(portOfA(), fakeTry(0x40), m_key.data());
    const auto answer = m_fake->receiveTry(m_key.data(), kWait);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->plain[1], 0xC0);  // toward the port it just learned
    // A plain try is enough for the lower id to learn the port, but not to connect: it still has
    // to see a 0xC0 try, which shows that the member has learned its port as well.
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_CONFIRMING; }));
    EXPECT_EQ(viewOf(m_a).learned_port0, m_fake->port());
    EXPECT_EQ(eventCount(m_a, NSGM_EVCD_MEMBER_CONNECTED), 0u);

    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    EXPECT_EQ(Recorder::instance().events(m_a, NSGM_EVCD_MEMBER_CONNECTED)[0].sender, kHigherId);
}

// One way to spoil a try that would otherwise be answered: an edit of the plain record or, with
// other_key, a seal made with the wrong key.
struct DropCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
    bool other_key = false;
};

TEST_F(FakeMemberTest, MalformedOrForeignTriesAreDropped) {
    introduce(kLowerId);
    startAndFirstTry();
    m_fake->drain();
    // Builds an edit that overwrites one 32-bit field. Offset and value are captured by copy,
    // because the edit runs after this call has returned.
    const auto put = [](size_t offset, uint32_t value) {
        return [offset, value](std::vector<uint8_t>& r) { RendezvousProtocol::put32(r, offset, value); };
    };
    const uint32_t own = m_id_a;
    // Each case breaks a single check. other_text turns "fake" into "Fake", so names have to match
    // in case too; 0x41 is a plain try for port index 1; 207 bytes is one short of a full try.
    const DropCase cases[] = {
        {"other_key", [](std::vector<uint8_t>&) {}, true},
        {"other_realm", put(4, 8)},
        {"other_group", [](std::vector<uint8_t>& r) { r[8] = 'x'; }},
        {"other_text", [](std::vector<uint8_t>& r) { r[136] = 'F'; }},
        {"sender_0", put(200, 0)},
        {"sender_is_receiver", put(200, own)},
        {"unknown_sender", put(200, 77)},
        {"other_receiver", put(204, own + 1)},
        {"port_index_1", [](std::vector<uint8_t>& r) { r[1] = 0x41; }},
        {"207_bytes", [](std::vector<uint8_t>& r) { r.resize(207); }},
        {"not_a_try", [](std::vector<uint8_t>& r) { r[0] = 11; }},
    };
    const auto other_key = testKey();
    std::array<uint8_t, 32> wrong = other_key;
    // The changed byte lies in the half that seals, so the record does not open with the real key.
    wrong[0] ^= 1;
    for (const auto& c : cases) {
        // The stray has its own socket, and its port is also the one named in the record, so an
        // answer to the bad try could only show up there.
        FakeMember stray(processLoopback());
        auto record = tryRecord(nameA(), m_fake_id, kFakeText, 0x40, stray.port());
        c.edit(record);
        stray.send(portOfA(), record, c.other_key ? wrong.data() : m_key.data());
        // The good try goes after the bad one on the same socket: once its answer is here, an answer to the
        // bad one would be too.
        m_fake->send(portOfA(), fakeTry(0x40), m_key.data());
        ASSERT_TRUE(m_fake->receiveTry(m_key.data(), kWait).has_value()) << c.name;
        EXPECT_FALSE(stray.hasQueued()) << c.name;
        // The good tries are plain ones, which leave a higher id punching, so the same state is
        // expected after each case.
        EXPECT_EQ(viewOf(m_a).trial_state, NSGM_MEMBER_PUNCHING) << c.name;
    }
}

TEST_F(FakeMemberTest, StartsForAnotherPortWithModeThreeOrWithoutBaseAreDropped) {
    introduce(kLowerId);
    // Each start has its own base port, so the base found at the end tells which one was taken.
    // 0xC0 is mode 3 with port index 0.
    start(0xC0, 1111);                                                       // mode 3
    start(0x01, 2222);                                                       // port index 1
    m_server->sendStart(nameA(), m_fake_id + 1, 0, 3333, m_key, {1, 2, 3});  // another member
    m_server->sendStart(nameA(), m_fake_id, 0, 0, m_key, {1, 2, 3});
    // The only acceptable start goes last: once it has taken effect, the ones before it have been
    // handled and dropped.
    start(0x00, 4444);
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_PUNCHING; }));
    EXPECT_EQ(viewOf(m_a).base_port, 4444);
}

TEST_F(FakeMemberTest, DataPortNoticeDrawsOneTryToTheReportedPort) {
    introduce(kLowerId);
    startAndFirstTry();
    // The handle has not heard of this socket, so a try can reach it only because of the notice.
    FakeMember reported(processLoopback());
    // The body is the port, high byte first, and then the port index: port 5000 for index 0 is 13
    // 88 00 00. The value 4 in the call below is the body's length.
    const std::vector<uint8_t> body{static_cast<uint8_t>(reported.port() >> 8),
                                    static_cast<uint8_t>(reported.port()), 0, 0};
    m_server->sendRelayed(nameA(), 12, 16, 4, m_fake_id, kFakeText, body);
    const auto answer = reported.receiveTry(m_key.data(), kWait);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->plain[1], 0x40);
    EXPECT_EQ(answer->from_port, portOfA());
    // A notice for another port index draws nothing.
    FakeMember other(processLoopback());
    const std::vector<uint8_t> foreign{static_cast<uint8_t>(other.port() >> 8),
                                       static_cast<uint8_t>(other.port()), 0, 1};
    m_server->sendRelayed(nameA(), 12, 16, 4, m_fake_id, kFakeText, foreign);
    // The good notice follows the foreign one, so its try shows that the foreign one has already
    // been dealt with.
    m_server->sendRelayed(nameA(), 12, 16, 4, m_fake_id, kFakeText, body);
    ASSERT_TRUE(reported.receiveTry(m_key.data(), kWait).has_value());
    EXPECT_FALSE(other.hasQueued());
}

TEST_F(FakeMemberTest, PortCheckAnswerBecomesADataPortNoticeToTheServer) {
    // The port-check keys join the trust of the test CA in a deployment file of this test.
    const std::string request_key = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    const std::string address_key = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
    std::array<uint8_t, 32> answer_key{};
    std::string answer_hex;
    // Fills the key with 0xA0 to 0xBF and writes the same bytes as 64 hex digits for the
    // deployment file.
    for (size_t i = 0; i < answer_key.size(); ++i) {
        answer_key[i] = static_cast<uint8_t>(0xA0 + i);
        char two[3];
        std::snprintf(two, sizeof two, "%02X", answer_key[i]);
        answer_hex += two;
    }
    veltrano_test::TempFolder folder("nsgm-connect-portcheck");
    std::ifstream base(nsgm_manager_test::Pki::instance().deploymentFile());
    std::string json((std::istreambuf_iterator<char>(base)), std::istreambuf_iterator<char>());
    // Replaces the opening brace of the fixture's deployment file with a brace and three more
    // entries. This needs a file that starts with the brace and has an entry after it, since the
    // inserted text ends in a comma.
    json.replace(0, 1,
                 "{\"request_secret\": \"" + request_key + "\", \"request_secret__for_GIP\": \"" +
                     address_key + "\", \"response_secret\": \"" + answer_hex + "\", ");
    const std::string deployment = folder.file("deployment.json");
    std::ofstream(deployment) << json;
    // This setting is not tied to the handle, so the last line of the test puts the fixture's file
    // back.
    qlconstparam::setDeploymentFile(deployment);

    veltrano::standin::PortCheckConfig config;
    config.request_keys = {request_key, address_key};
    config.request_key_names = {"request_secret", "request_secret__for_GIP"};
    config.answer_key = answer_key;
    veltrano::standin::PortCheckStandin portcheck(config);
    netc_endpoint services[2] = {nsgm_manager_test::endpoint("127.0.0.1", portcheck.port()),
                                 nsgm_manager_test::endpoint("127.0.0.1", portcheck.port())};

    // introduce() is not used here because the port-check servers must be in the parameters when
    // the handle is created.
    m_fake_id = kLowerId;
    nsgm_group_param p = paramFor(nameA());
    p.portcheck_servers = services;
    m_a = create(p);
    join(m_a);
    m_id_a = m_server->idOf(nameA());
    m_server->introduceFake(nameA(), kLowerId, kFakeText, processLoopbackText());
    ASSERT_TRUE(m_server->waitCount(8, 1));
    startAndFirstTry();
    ASSERT_TRUE(m_server->waitCount(12, 1));
    const auto notice = sent(12).at(0);
    ASSERT_EQ(notice.bytes.size(), 212u);
    EXPECT_EQ(notice.bytes[1], 16);
    // The low half of the first word is the header's value field, here the length of the four-byte
    // body at 208.
    EXPECT_EQ(RendezvousProtocol::get32(notice.bytes, 0) & 0xFFFFu, 4u);
    EXPECT_EQ(RendezvousProtocol::get32(notice.bytes, 200), m_id_a);
    EXPECT_EQ(RendezvousProtocol::get32(notice.bytes, 204), kLowerId);
    // No NAT on loopback: the external port is the port's own.
    EXPECT_EQ(RendezvousProtocol::get32(notice.bytes, 208) >> 16, portOfA());
    EXPECT_EQ(RendezvousProtocol::get32(notice.bytes, 208) & 0xFFFFu, 0u);
    EXPECT_GE(portcheck.accepted(), 1u);
    qlconstparam::setDeploymentFile(nsgm_manager_test::Pki::instance().deploymentFile());
}

TEST_F(FakeMemberTest, StartWaitRunsOutAfter8050Milliseconds) {
    veltrano_test::InternalLogWatch log(VELTRANO::IVTInternalLog::VERBOSE);
    introduce(kLowerId);
    // One millisecond short of the limit. After the flush there must be no terminate yet; the next
    // millisecond brings it.
    advance(8049);
    flush(m_a);
    EXPECT_EQ(sent(11).size(), 0u);
    EXPECT_EQ(viewOf(m_a).trial_state, NSGM_MEMBER_WAIT_START);
    advance(1);
    ASSERT_TRUE(m_server->waitCount(11, 1));
    EXPECT_EQ(sent(11).at(0).bytes[1], 0x80);
    // The echo of its own failure ends the member.
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_FAILED));
    EXPECT_EQ(Recorder::instance().events(m_a, NSGM_EVCD_MEMBER_FAILED)[0].sender, kLowerId);
    std::vector<uint32_t> reasons;
    for (const auto& u : Recorder::instance().usage()) {
        if (u.code == 1) {
            // The low four bits are the reason: 0x00100033 gives 3 and 0x00600030 gives 0.
            reasons.push_back(u.value & 0xFu);
            EXPECT_EQ(u.sender, kLowerId);
        }
    }
    EXPECT_EQ(reasons, (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(viewOf(m_a).member_states[0], NSGM_MEMBER_FREE);
    // Time-out while waiting (state 1), then the own failure confirmed (state 6); budget 2 reads as 3.
    std::vector<uint32_t> codes;
    for (const auto& u : Recorder::instance().usage()) {
        if (u.code == 1) {
            codes.push_back(u.value);
        }
    }
    // In 0x00100033 the last digit is the code 3, the one before it the budget 3, and the 1 at bit
    // 20 the state. 0x00600030 reads as code 0, budget 3, state 6. The log lines below show the
    // same numbers.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x00100033u, 0x00600030u}));
    log.end();
    // The member report goes to the internal log at level 3.
    EXPECT_EQ(log.matching({"ERR NSGM nsgm neterror",
                            "nsgm neterror code:3 nrejoin:3 portid:0 af:0 mport:0 rpm:0 nmember:0 state:1 "
                            "nrecvtry:0"})
                  .size(),
              1u);
    EXPECT_EQ(log.matching({"ERR NSGM nsgm neterror",
                            "nsgm neterror code:0 nrejoin:3 portid:0 af:0 mport:0 rpm:0 nmember:0 state:6 "
                            "nrecvtry:0"})
                  .size(),
              1u);
    EXPECT_EQ(log.matching({"NSGM", "nsgm_proctmo_trial: trial timeout on port"}).size(), 1u);
}

TEST_F(FakeMemberTest, DataFromAnIntroducedMemberIsDelivered) {
    introduce(kLowerId);
    const std::vector<uint8_t> payload{'h', 'i'};
    // Type 12 with parameter 0 is data, where 16 would be a data-port notice; the value is the
    // payload's length. No start was sent, so the introduction alone makes the sender known.
    m_server->sendRelayed(nameA(), 12, 0, 2, m_fake_id, kFakeText, payload);
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_DATA));
    const auto data = Recorder::instance().events(m_a, NSGM_EVCD_DATA).at(0);
    EXPECT_EQ(data.sender, kLowerId);
    EXPECT_EQ(data.data, payload);
    // The member's id with another text is not the member.
    m_server->sendRelayed(nameA(), 12, 0, 2, m_fake_id, "someone", payload);
    m_server->sendRelayed(nameA(), 12, 0, 2, m_fake_id, kFakeText, payload);
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_DATA, 2));
    flush(m_a);
    EXPECT_EQ(eventCount(m_a, NSGM_EVCD_DATA), 2u);
}

TEST_F(FakeMemberTest, PunchingLasts3000AndTheTerminateRepeatsEvery500Until8000) {
    ConnectKnobs k;
    // With the echo on, the first terminate would come back and end the member before any repeat.
    k.echo_terminates = false;
    m_server->setKnobs(k);
    introduce(kLowerId);
    startAndFirstTry();
    advance(2999);
    flush(m_a);
    EXPECT_EQ(sent(11).size(), 0u);
    advance(1);
    ASSERT_TRUE(m_server->waitCount(11, 1));
    EXPECT_EQ(sent(11).at(0).bytes[1], 0x00);  // retrying port 0
    EXPECT_EQ(viewOf(m_a).trial_state, NSGM_MEMBER_RETRYING);
    // Fifteen steps of 500 ms bring terminates 2 to 16 and end 7500 ms after the first one. The
    // next step reaches 8000 ms and must not bring a seventeenth.
    for (size_t n = 2; n <= 16; ++n) {
        advance(500);
        ASSERT_TRUE(m_server->waitCount(11, n)) << n;
    }
    advance(500);  // 8000 ms after the first terminate: the trial is over
    advance(1000);
    flush(m_a);
    EXPECT_EQ(sent(11).size(), 16u);
    EXPECT_EQ(viewOf(m_a).trial_member, NSGM_NO_TRIAL);
    // Without the echo the member is given up, so that the server can introduce it again.
    EXPECT_EQ(eventCount(m_a, NSGM_EVCD_MEMBER_FAILED), 1u);
    EXPECT_EQ(viewOf(m_a).member_states[0], NSGM_MEMBER_FREE);
    // The member's record is free again, so a second introduction of the same id has to begin a
    // new trial.
    m_server->introduceFake(nameA(), kLowerId, kFakeText, processLoopbackText());
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_START; }));
}

TEST_F(FakeMemberTest, SilentConnectedMemberMakesTheHandleLeaveAfter31Seconds) {
    introduce(kLowerId);
    startAndFirstTry();
    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    // The connected event can come before the trial is closed; waiting here keeps the trial's
    // timers out of the liveness count below.
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_member == NSGM_NO_TRIAL; }));
    m_fake->drain();
    // Goes in steps of one second so that the timers due on the way fire in turn, instead of one
    // jump over all of them.
    for (int second = 1; second <= 30; ++second) {
        advance(1000);
    }
    flush(m_a);
    EXPECT_EQ(eventCount(m_a, NSGM_EVCD_LEFT_GROUP), 0u);
    // Alives went to the member meanwhile.
    const auto alive = m_fake->receive(m_key.data(), kWait);
    ASSERT_TRUE(alive.has_value());
    EXPECT_EQ(alive->plain.size(), 204u);
    EXPECT_EQ(alive->plain[0], 0);
    EXPECT_EQ(alive->plain[1], 1);
    advance(1000);
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_LEFT_GROUP));
    // The handle drops back to the created state and is not closed; the server is told with a
    // record of type 4.
    EXPECT_EQ(viewOf(m_a).state, NSGM_STATE_CREATED);
    ASSERT_TRUE(m_server->waitCount(4, 1));
}

TEST_F(FakeMemberTest, ConnectedMemberMissingFromTheAliveAnswerHasLeft) {
    introduce(kLowerId);
    startAndFirstTry();
    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    // Starts from the current knobs, so that only the partner list changes.
    ConnectKnobs k = m_server->knobs();
    k.list_partners = false;
    m_server->setKnobs(k);
    advance(12000);  // the next alive to the server; its answer lists only the group's own members
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_LEFT));
    EXPECT_EQ(Recorder::instance().events(m_a, NSGM_EVCD_MEMBER_LEFT)[0].sender, kLowerId);
    EXPECT_EQ(viewOf(m_a).member_states[0], NSGM_MEMBER_FREE);
    // Unlike silence, which makes the handle leave, a missing entry removes just the member: the
    // handle stays joined.
    EXPECT_EQ(viewOf(m_a).state, NSGM_STATE_JOINED);
    nsgm_export_info e{};
    EXPECT_EQ(nsgm_Export(m_a, kLowerId, &e), NSGM_ERR_FAILED);
}

// In both cases the stranger's try is dropped; log_lines is how many log entries the drop leaves,
// which depends on the IPv6 extension.
struct StrangerCase {
    const char* name;
    uint8_t use_ipv6_ext;
    size_t log_lines;
};

TEST_F(FakeMemberTest, TriesFromAnotherAddressAreDropped) {
    for (const StrangerCase& c : {StrangerCase{"plain", 0, 0}, StrangerCase{"ipv6_extension", 1, 1}}) {
        SCOPED_TRACE(c.name);
        veltrano_test::InternalLogWatch log(VELTRANO::IVTInternalLog::VERBOSE);
        nsgm_group_param p = paramFor(nameA());
        p.use_ipv6_ext = c.use_ipv6_ext;
        m_fake_id = kLowerId;
        m_a = create(p);
        join(m_a);
        m_id_a = m_server->idOf(nameA());
        m_server->introduceFake(nameA(), kLowerId, kFakeText, processLoopbackText());
        // Waits for the state and not for a join count, because the server's count runs on: in the
        // second round the first round's join would already satisfy it.
        ASSERT_TRUE(
            waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_START; }));
        startAndFirstTry();
        m_fake->drain();
        netc_addr elsewhere = processLoopback();
        // Changes only the last byte, 1 to 2 or anything else to 1, which gives another loopback
        // address than the fake's.
        elsewhere.addr[3] = static_cast<uint8_t>(elsewhere.addr[3] == 1 ? 2 : 1);
        FakeMember stranger(elsewhere);
        stranger.send(portOfA(), fakeTry(0x40), m_key.data());
        // Sent after the stranger's try, so its answer shows that the stranger's has been handled.
        m_fake->send(portOfA(), fakeTry(0x40), m_key.data());
        ASSERT_TRUE(m_fake->receiveTry(m_key.data(), kWait).has_value());
        EXPECT_FALSE(stranger.hasQueued());
        log.end();
        EXPECT_EQ(log.matching({"NSGM", "recv TRY from unknown srcaddr  port addr(masked):"}).size(),
                  c.log_lines);
        // Both rounds join under the same name, so the first handle is closed before the next one
        // is created.
        ASSERT_EQ(nsgm_CloseHandle(m_a), 0u);
    }
}

TEST_F(FakeMemberTest, AliveFromTheMemberKeepsItConnected) {
    introduce(kLowerId);
    startAndFirstTry();
    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    const uint32_t before = viewOf(m_a).live_deadline0;
    advance(20000);
    // The same form the handle uses for its own alives: type 0, parameter 1 and the sender's id at
    // 200.
    auto alive = RendezvousProtocol::header(0, 1, 0, 7, "room", kFakeText);
    RendezvousProtocol::put32(alive, 200, m_fake_id);
    m_fake->send(portOfA(), alive, m_key.data());
    // The clock may move on only after the alive has been taken in, or the old deadline could
    // still run out.
    ASSERT_TRUE(waitView(m_a, [&](const HandleView& v) { return v.live_deadline0 != before; }));
    // Now 40 seconds have passed since the connection, more than the 31 a silent member is given,
    // so only the renewed deadline keeps the handle in the group.
    advance(20000);
    flush(m_a);
    EXPECT_EQ(eventCount(m_a, NSGM_EVCD_LEFT_GROUP), 0u);
    EXPECT_EQ(viewOf(m_a).member_states[0], NSGM_MEMBER_CONNECTED);
}

// The manager and the fake on ::1; the member is known by an IPv6 address.
class FakeIpv6MemberTest : public FakeMemberTest {
protected:
    // Set in the constructor because the fixture's SetUp() already reads it.
    FakeIpv6MemberTest() { m_ipv6 = true; }
    void SetUp() override {
        // Calls the fixture directly and not FakeMemberTest::SetUp(), which would put the fake on
        // the IPv4 loopback address.
        ConnectFixture::SetUp();
        // A skip inside the fixture's SetUp() returns only from that function, so it has to be
        // checked here before going on.
        if (IsSkipped()) {
            return;
        }
        netc_pton(NETC_AF_INET6, "::1", &m_loopback6);
        m_fake = std::make_unique<FakeMember>(m_loopback6, m_loopback6);
    }
    netc_addr m_loopback6{};
};

// With the IPv6 extension, a try to an IPv6 address is the 212-byte form: the sender's check value, the
// CRC-32 of its own id, the member id and its own IPv6 address, lets the member tell it from a stranger's.
TEST_F(FakeIpv6MemberTest, TriesOverIpv6CarryTheOwnCheckValue) {
    nsgm_group_param p = paramFor(nameA());
    p.use_ipv6_ext = 1;
    m_fake_id = kLowerId;
    m_a = create(p);
    join(m_a);
    m_id_a = m_server->idOf(nameA());
    m_server->introduceFake(nameA(), kLowerId, kFakeText, "::1");
    // The IPv6 join has type 136. introduce() waits for type 8, so its steps are written out here.
    ASSERT_TRUE(m_server->waitCount(136, 1));
    const auto join = sent(136).at(0);
    ASSERT_EQ(join.bytes.size(), 228u);
    // The join carries the handle's own IPv6 address at 208, which the server copies into the
    // partner's start.
    EXPECT_EQ(std::memcmp(join.bytes.data() + 208, m_loopback6.addr, 16), 0);

    const Opened first = startAndFirstTry();
    ASSERT_EQ(first.plain.size(), 212u);
    EXPECT_EQ(first.sealed_length, 212u + 34u);
    EXPECT_EQ(first.plain[0], 138);
    EXPECT_EQ(first.plain[1], 0x40);
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 200), m_id_a);
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 204), kLowerId);
    // The check value covers 24 bytes in this order: 4 of the sender's id, 4 of the member's id,
    // 16 of the sender's address. It is worked out again here and compared with the four bytes
    // that make this try longer than the plain 208.
    std::vector<uint8_t> checked(24);
    RendezvousProtocol::put32(checked, 0, m_id_a);
    RendezvousProtocol::put32(checked, 4, kLowerId);
    std::memcpy(checked.data() + 8, m_loopback6.addr, 16);
    uint32_t table[256];
    nsgm_build_crc_table(table);
    EXPECT_EQ(RendezvousProtocol::get32(first.plain, 208), nsgm_crc32(table, checked.data(), 24));
}

// Changes the manager's own handle record, so the test passes it to nsgm_test_run() and does not
// call it directly. The argument points to the handle number.
uint32_t behindNat64Prefix(void* arg) {
    nsgm_handle_rec& h = g_nsgm.handles[*static_cast<uint32_t*>(arg)];
    h.nat64_prefix = netc_addr{};
    h.nat64_prefix.family = NETC_AF_INET6;
    // Twelve prefix bytes leave room for the four IPv4 bytes: twelve zeros and 00 00 00 01 make
    // ::1.
    h.nat64_prefix_bytes = 12;
    return 0;
}

// Behind NAT64 an IPv4 member is reached at its address embedded in the prefix, and its tries from there
// count as the member's. The /96 prefix :: embeds the member address 0.0.0.1 as ::1, where the fake is.
TEST_F(FakeIpv6MemberTest, TriesToAnIpv4MemberGoToItsAddressInTheNat64Prefix) {
    m_fake_id = kLowerId;
    m_a = joinAs(nameA());
    m_id_a = m_server->idOf(nameA());
    uint32_t handle = m_a;
    // The prefix is in place before the introduction, so the member's IPv4 address meets it from
    // the start.
    nsgm_test_run(behindNat64Prefix, &handle);
    m_server->introduceFake(nameA(), kLowerId, kFakeText, "0.0.0.1");
    ASSERT_TRUE(m_server->waitCount(8, 1));
    const Opened first = startAndFirstTry();
    // Without the IPv6 extension the try keeps the plain form, although it travels to an IPv6
    // address.
    ASSERT_EQ(first.plain.size(), 208u);
    EXPECT_EQ(first.from_port, portOfA());
    // Without the prefix the answer from ::1 would come from a stranger and be dropped.
    m_fake->send(portOfA(), fakeTry(0xC0), m_key.data());
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_CONNECTED));
    EXPECT_EQ(Recorder::instance().events(m_a, NSGM_EVCD_MEMBER_CONNECTED)[0].sender, kLowerId);
}

}  // namespace
}  // namespace nsgm_connect_test
