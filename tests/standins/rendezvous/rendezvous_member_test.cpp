// The rendezvous stand-in's member connections, driven by bare DTLS clients on loopback: introductions,
// joins and starts, terminates and data-port notices, compared byte by byte with tables of expected fields.

#include "RendezvousProtocol.h"
#include "RendezvousStandin.h"
#include "RendezvousTestClient.h"

#include <ChildProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using veltrano::standin::RendezvousKnobs;
using veltrano::standin::RendezvousPair;
using veltrano::standin::RendezvousProtocol;
using veltrano::standin::RendezvousStandin;
using veltrano::standin::test::DtlsTestClient;
using veltrano::standin::test::get16;
using veltrano::standin::test::get32;
using veltrano::standin::test::MemberSpec;
using veltrano::standin::test::TestMember;

const std::string kServerName = "rendezvous.test";

class Pki {
public:
    static Pki& instance() {
        static Pki pki;
        return pki;
    }
    const veltrano::test::TestCertificate& cert() const { return m_cert; }
    const std::string& caPath() const { return m_ca->certPath(); }

private:
    Pki() {
        std::filesystem::create_directory(m_folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
        m_cert = m_ca->issue(kServerName, {"127.0.0.1", "127.0.0.2"});
    }
    veltrano_test::TempFolder m_folder{"rendezvous-member"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    veltrano::test::TestCertificate m_cert;
};

// ---- expected records as tables of fields ------------------------------------------------------------

struct Field {
    size_t offset;
    std::vector<uint8_t> bytes;
};

Field u8(size_t offset, uint8_t value) {
    return {offset, {value}};
}
Field u16(size_t offset, uint16_t value) {
    return {offset, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}};
}
Field u32(size_t offset, uint32_t value) {
    return {offset,
            {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}};
}
Field text(size_t offset, const std::string& value) {
    return {offset, std::vector<uint8_t>(value.begin(), value.end())};
}
Field raw(size_t offset, std::vector<uint8_t> value) {
    return {offset, std::move(value)};
}

/** The 200-byte header: type, parameter, 16-bit value, realm, group, member text. */
std::vector<Field> headerFields(uint8_t type, uint8_t param, uint16_t value, const MemberSpec& to,
                                const std::string& member_text) {
    return {u8(0, type),      u8(1, param),      u16(2, value),
            u32(4, to.realm), text(8, to.group), text(136, member_text)};
}

/** `size` bytes, zero but for the fields. */
std::vector<uint8_t> image(size_t size, const std::vector<Field>& fields) {
    std::vector<uint8_t> out(size, 0);
    for (const auto& field : fields) {
        std::copy(field.bytes.begin(), field.bytes.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(field.offset));
    }
    return out;
}

std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

::testing::AssertionResult sameBytes(const std::vector<uint8_t>& actual,
                                     const std::vector<uint8_t>& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::ostringstream why;
    why << "length " << actual.size() << " (expected " << expected.size() << ")";
    size_t shown = 0;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 12; ++i) {
        if (actual[i] != expected[i]) {
            why << "; offset " << i << ": " << static_cast<int>(actual[i]) << " (expected "
                << static_cast<int>(expected[i]) << ")";
            ++shown;
        }
    }
    return ::testing::AssertionFailure() << why.str();
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    if (bytes.size() < offset + length) {
        return {};
    }
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

std::vector<uint8_t> mappedV4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}

// ---- the fixture: the stand-in with its protocol on 127.0.0.1 ------------------------------------------

class MemberConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        veltrano::standin::RendezvousConfig config;
        config.cert_path = Pki::instance().cert().cert_path;
        config.key_path = Pki::instance().cert().key_path;
        config.handler = m_protocol.handler();
        m_standin = std::make_unique<RendezvousStandin>(config);
        m_protocol.attach(m_standin.get());
    }
    void TearDown() override {
        m_protocol.attach(nullptr);
        m_standin.reset();
    }

    std::shared_ptr<DtlsTestClient> connect(const std::string& local_address = "127.0.0.1",
                                            uint16_t local_port = 0) {
        return std::make_shared<DtlsTestClient>("127.0.0.1", m_standin->port(), Pki::instance().caPath(),
                                                kServerName, local_address, local_port);
    }
    /** A member on its own main connection (or `shared`), entered and registered. */
    std::unique_ptr<TestMember> joined(MemberSpec spec, std::shared_ptr<DtlsTestClient> shared = nullptr,
                                       const std::string& local_address = "127.0.0.1") {
        auto member = std::make_unique<TestMember>(shared ? shared : connect(local_address), std::move(spec));
        EXPECT_NE(member->join(), 0u) << member->spec().text;
        return member;
    }
    std::shared_ptr<DtlsTestClient> openJoin(TestMember& member, const TestMember& other, uint8_t param = 0) {
        return member.openJoin(m_standin->port(), Pki::instance().caPath(), other.id(), param);
    }
    /** Waits until the server has handled the n-th record of `type` (its handling holds the lock). */
    void handled(uint8_t type, size_t n) {
        ASSERT_TRUE(m_protocol.waitCount(type, n)) << static_cast<int>(type);
    }
    void setKnobs(const std::function<void(RendezvousKnobs&)>& change) {
        auto knobs = m_protocol.knobs();
        change(knobs);
        m_protocol.setKnobs(knobs);
    }

    RendezvousProtocol m_protocol;
    std::unique_ptr<RendezvousStandin> m_standin;
};

MemberSpec spec(const std::string& member_text, uint32_t realm = 7, const std::string& group = "room") {
    MemberSpec s;
    s.realm = realm;
    s.group = group;
    s.text = member_text;
    return s;
}

// ---- sessions -----------------------------------------------------------------------------------------

// A killed member process leaves its sessions open at the server (no close_notify); started again on the
// same address, it may bind the same port. Its new handshake gets a session of its own and it can enter.
TEST_F(MemberConnectionTest, AClientStartedAgainOnTheSameEndpointGetsANewSession) {
    auto first = joined(spec("restarted"));
    const uint16_t port = first->main().localPort();
    first.reset();
    std::unique_ptr<TestMember> again;
    ASSERT_NO_THROW(again = std::make_unique<TestMember>(connect("127.0.0.1", port), spec("restarted")));
    EXPECT_NE(again->join(), 0u);
}

// ---- introduction -------------------------------------------------------------------------------------

TEST_F(MemberConnectionTest, TwoJoinedMembersOfAGroupAreIntroducedWithAddressTextAndAttributes) {
    MemberSpec alice = spec("alice");
    alice.attributes = {1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE};  // bytes past the length are not passed on
    alice.attribute_length = 5;
    MemberSpec bob = spec("bob");
    bob.attributes.assign(64, 0xA5);  // the longest
    auto a = joined(alice);
    handled(6, 1);
    EXPECT_TRUE(m_protocol.sent(7).empty()) << "a member alone is introduced to nobody";
    auto b = joined(bob, nullptr, "127.0.0.3");

    const auto to_a = a->waitFor(7);
    const auto to_b = b->waitFor(7);
    std::vector<uint8_t> bob_attributes(64, 0xA5);
    EXPECT_TRUE(
        sameBytes(to_a, image(352, headerFields(7, 64, 0, alice, "alice") +
                                       std::vector<Field>{u32(200, a->id()), u32(204, b->id()),
                                                          raw(208, mappedV4(127, 0, 0, 3)), text(224, "bob"),
                                                          raw(288, bob_attributes)})));
    EXPECT_TRUE(
        sameBytes(to_b, image(352, headerFields(7, 5, 0, bob, "bob") +
                                       std::vector<Field>{u32(200, b->id()), u32(204, a->id()),
                                                          raw(208, mappedV4(127, 0, 0, 1)),
                                                          text(224, "alice"), raw(288, {1, 2, 3, 4, 5})})));
    const auto pairs = m_protocol.pairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].a, a->id());
    EXPECT_EQ(pairs[0].b, b->id());
    EXPECT_EQ(pairs[0].state, RendezvousPair::kActive);
}

TEST_F(MemberConnectionTest, ThreeMembersAreIntroducedOnePairAtATime) {
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    ASSERT_FALSE(a->waitFor(7).empty());
    auto c = joined(spec("carol"));
    handled(6, 3);
    EXPECT_EQ(m_protocol.sent(7).size(), 2u) << "carol waits while alice and bob are busy";

    a->main().send(a->terminateRecord(b->id(), 255));
    handled(11, 1);
    EXPECT_EQ(m_protocol.sent(7).size(), 2u) << "one side connected is not the pair connected";
    b->main().send(b->terminateRecord(a->id(), 255));
    const auto to_c = c->waitFor(7);
    ASSERT_FALSE(to_c.empty());
    EXPECT_EQ(get32(to_c, 204), a->id());
    EXPECT_EQ(m_protocol.sent(7).size(), 4u);

    // carol gives alice up: bob is next for carol
    c->main().send(c->terminateRecord(a->id(), 0x80));
    const auto second = c->waitFor(7, 1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(get32(second, 204), b->id());

    const auto pairs = m_protocol.pairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].state, RendezvousPair::kConnected);
    EXPECT_EQ(pairs[1].state, RendezvousPair::kFailed);
    EXPECT_EQ(pairs[2].state, RendezvousPair::kActive);
    EXPECT_EQ(pairs[2].a, b->id());
    EXPECT_EQ(pairs[2].b, c->id());
}

TEST_F(MemberConnectionTest, NoAutomaticIntroductionAcrossGroupsOrWhenSwitchedOff) {
    auto a = joined(spec("alice", 7));
    auto b = joined(spec("bob", 8));  // another realm
    auto c = joined(spec("carol", 7, "other"));
    handled(6, 3);
    EXPECT_TRUE(m_protocol.sent(7).empty());
    setKnobs([](RendezvousKnobs& k) { k.auto_introduce = false; });
    auto d = joined(spec("dave", 7));
    handled(6, 4);
    EXPECT_TRUE(m_protocol.sent(7).empty());
    EXPECT_TRUE(m_protocol.pairs().empty());
}

TEST_F(MemberConnectionTest, LeavingForgetsThePairAndAReturnIsIntroducedAgain) {
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    ASSERT_FALSE(a->waitFor(7).empty());
    auto leave = b->header(4, 0, 0);
    const Field own = u32(0, b->id());
    leave.insert(leave.end(), own.bytes.begin(), own.bytes.end());  // 200: own id
    leave.insert(leave.end(), own.bytes.begin(), own.bytes.end());  // 204: the target, itself
    b->main().send(leave);
    handled(4, 1);
    EXPECT_TRUE(m_protocol.pairs().empty());

    TestMember again(connect(), spec("bob"));
    ASSERT_NE(again.join(), 0u);
    const auto to_a = a->waitFor(7, 1);
    ASSERT_FALSE(to_a.empty());
    EXPECT_EQ(get32(to_a, 204), again.id());
}

/** The ids of an alive answer. */
std::vector<uint32_t> aliveIds(const std::vector<uint8_t>& answer) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; answer.size() >= 200 && i < answer[1] && 200 + 4 * i + 4 <= answer.size(); ++i) {
        ids.push_back(get32(answer, 200 + 4 * i));
    }
    return ids;
}

std::vector<uint8_t> aliveRecord(const TestMember& member) {
    auto alive = member.header(0, 1, 0);
    const Field own = u32(0, member.id());
    alive.insert(alive.end(), own.bytes.begin(), own.bytes.end());
    return alive;
}

TEST_F(MemberConnectionTest, AliveAnswersListTheAskerFirstThenItsPartnersOfAnyGroup) {
    auto session = connect();
    auto a = joined(spec("alice", 7), session);
    auto b = joined(spec("bob", 8), session);
    auto c = joined(spec("carol", 7), nullptr);  // alice's group, introduced to her automatically
    ASSERT_FALSE(c->waitFor(7).empty());
    m_protocol.introduce(b->id(), a->id());  // alice is busy with carol: a test may still say so
    ASSERT_FALSE(b->waitFor(7).empty());

    session->send(aliveRecord(*a));
    session->send(aliveRecord(*b));
    EXPECT_EQ(aliveIds(a->waitFor(0)), (std::vector<uint32_t>{a->id(), c->id(), b->id()}));
    EXPECT_EQ(aliveIds(b->waitFor(0)), (std::vector<uint32_t>{b->id(), a->id()}));

    setKnobs([](RendezvousKnobs& k) { k.drop_own_id = true; });
    session->send(aliveRecord(*b));
    EXPECT_EQ(aliveIds(b->waitFor(0, 1)), (std::vector<uint32_t>{a->id()}));
}

TEST_F(MemberConnectionTest, AliveAnswersOfABigGroupHoldEightIdsAndTheAsker) {
    setKnobs([](RendezvousKnobs& k) { k.auto_introduce = false; });
    std::vector<std::unique_ptr<TestMember>> members;
    for (int i = 0; i < 9; ++i) {
        members.push_back(joined(spec("m" + std::to_string(i))));
    }
    TestMember& last = *members.back();
    last.main().send(aliveRecord(last));
    const auto ids = aliveIds(last.waitFor(0));
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.front(), last.id());
    EXPECT_EQ(std::vector<uint32_t>(ids.begin() + 1, ids.end()),
              (std::vector<uint32_t>{members[0]->id(), members[1]->id(), members[2]->id(), members[3]->id(),
                                     members[4]->id(), members[5]->id(), members[6]->id()}));
}

TEST_F(MemberConnectionTest, AnAskedIdIsGivenOnlyWhenNoOtherMemberOfAnyGroupHoldsIt) {
    auto bob = joined(spec("bob", 8));
    struct Case {
        const char* name;
        MemberSpec member;
        bool gets_asked;
    };
    MemberSpec thief = spec("alice", 7);
    thief.asked_id = bob->id();
    MemberSpec fresh = spec("carol", 7);
    fresh.asked_id = 0x7777;
    MemberSpec self = spec("bob", 8);  // bob again, e.g. after losing his connection
    self.asked_id = bob->id();
    const Case cases[] = {
        {"another group's id", thief, false},
        {"an unused id", fresh, true},
        {"its own id", self, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMember member(connect(), c.member);
        const uint32_t id = member.join();
        ASSERT_NE(id, 0u);
        EXPECT_EQ(id == c.member.asked_id, c.gets_asked) << id;
    }
}

// ---- joins and starts ---------------------------------------------------------------------------------

/** One way the two members send their joins for one port, and what each start must then carry. */
struct StartCase {
    const char* name;
    std::function<void(RendezvousKnobs&)> knobs;
    uint8_t alice_param;
    uint8_t bob_param;
    uint16_t bob_value;  // 0: the join connection's local port
    bool alice_v6;
    bool bob_v6;
    uint8_t expected_param;  // of both starts
    // The base port alice's start carries, from bob's join connection port; bob's start from alice's.
    std::function<uint16_t(uint16_t bob_join_port)> alice_base;
    std::function<uint16_t(uint16_t alice_join_port)> bob_base;
    std::vector<uint8_t> key_params;  // empty: random but equal on both sides
};

uint16_t observed(uint16_t port) {
    return port;
}

const uint8_t kAliceV6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a};
const uint8_t kBobV6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b};
constexpr uint16_t kAliceV6Port = 15010;
constexpr uint16_t kBobV6Port = 15003;

const StartCase kStartCases[] = {
    {"Mode0", nullptr, 0, 0, 1234, false, false, 0x00, observed, observed, {}},
    {"Mode1",
     [](RendezvousKnobs& k) { k.start_mode = 1; },
     0,
     0,
     0,
     false,
     false,
     0x40,
     observed,
     observed,
     {}},
    {"Mode2",
     [](RendezvousKnobs& k) { k.start_mode = 2; },
     0,
     0,
     0,
     false,
     false,
     0x80,
     observed,
     observed,
     {}},
    {"Mode3",
     [](RendezvousKnobs& k) { k.start_mode = 3; },
     0,
     0,
     0,
     false,
     false,
     0xC0,
     observed,
     observed,
     {}},
    {"SecondPort", nullptr, 1, 1, 0, false, false, 0x01, observed, observed, {}},
    {"UpnpBitIsNotPartOfTheIndex", nullptr, 0x42, 0x02, 0, false, false, 0x02, observed, observed, {}},
    {"ForeignIndex",
     [](RendezvousKnobs& k) { k.start_index_skew = 1; },
     0,
     0,
     0,
     false,
     false,
     0x01,
     observed,
     observed,
     {}},
    {"MappedPortIsTheBase",
     nullptr,
     0,
     0x80,
     40123,
     false,
     false,
     0x00,
     [](uint16_t) -> uint16_t { return 40123; },
     observed,
     {}},
    {"ShiftedBase",
     [](RendezvousKnobs& k) { k.base_port_shift = 1000; },
     0,
     0,
     0,
     false,
     false,
     0x00,
     [](uint16_t p) -> uint16_t { return static_cast<uint16_t>(p + 1000); },
     [](uint16_t p) -> uint16_t { return static_cast<uint16_t>(p + 1000); },
     {}},
    {"FixedKeyParameters",
     [](RendezvousKnobs& k) {
         k.fixed_key_params = true;
         k.key_params = {0x0A, 0x0B, 0x0C};
     },
     0,
     0,
     0,
     false,
     false,
     0x00,
     observed,
     observed,
     {0x0A, 0x0B, 0x0C}},
    {"BothIpv6", nullptr, 0, 0, 0, true, true, 0x00, observed, observed, {}},
    {"OnlyAliceIpv6", nullptr, 0, 0, 0, true, false, 0x00, observed, observed, {}},
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartTest : public MemberConnectionTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, EachMemberGetsTheOthersBaseAndTheSameKey) {
    const StartCase& c = GetParam();
    if (c.knobs) {
        setKnobs(c.knobs);
    }
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob", 8, "band"));  // another group: introduced on command
    m_protocol.introduce(a->id(), b->id());
    ASSERT_FALSE(a->waitFor(7).empty());
    ASSERT_FALSE(b->waitFor(7).empty());

    auto a_join = connect();
    auto b_join = connect();
    a_join->send(c.alice_v6
                     ? a->joinRecordV6(b->id(), c.alice_param, a_join->localPort(), kAliceV6, kAliceV6Port)
                     : a->joinRecord(b->id(), c.alice_param, a_join->localPort()));
    handled(c.alice_v6 ? 136 : 8, 1);
    EXPECT_TRUE(m_protocol.sent(c.alice_v6 ? 137 : 9).empty()) << "a start waits for both joins";
    const uint16_t bob_value = c.bob_value != 0 ? c.bob_value : b_join->localPort();
    b_join->send(c.bob_v6 ? b->joinRecordV6(a->id(), c.bob_param, bob_value, kBobV6, kBobV6Port)
                          : b->joinRecord(a->id(), c.bob_param, bob_value));

    // the start comes on the join connection (and on the main one, which the member entered on)
    const uint8_t a_type = c.alice_v6 ? 137 : 9;
    const uint8_t b_type = c.bob_v6 ? 137 : 9;
    const auto to_a = a_join->waitType(a_type);
    const auto to_b = b_join->waitType(b_type);
    ASSERT_EQ(to_a.size(), c.alice_v6 ? 280u : 260u);
    ASSERT_EQ(to_b.size(), c.bob_v6 ? 280u : 260u);
    EXPECT_EQ(a->waitFor(a_type), to_a);
    EXPECT_EQ(b->waitFor(b_type), to_b);

    const auto key = slice(to_a, 208, 32);
    const auto params = c.key_params.empty() ? slice(to_a, 256, 3) : c.key_params;
    EXPECT_NE(key, std::vector<uint8_t>(32, 0));
    std::vector<Field> a_fields =
        headerFields(a_type, c.expected_param, c.alice_base(b_join->localPort()), a->spec(), "alice") +
        std::vector<Field>{u32(200, a->id()), u32(204, b->id()), raw(208, key), raw(256, params)};
    std::vector<Field> b_fields =
        headerFields(b_type, c.expected_param, c.bob_base(a_join->localPort()), b->spec(), "bob") +
        std::vector<Field>{u32(200, b->id()), u32(204, a->id()), raw(208, key), raw(256, params)};
    if (c.alice_v6 && c.bob_v6) {
        a_fields.push_back(raw(260, std::vector<uint8_t>(kBobV6, kBobV6 + 16)));
        a_fields.push_back(u16(276, kBobV6Port));
    }
    if (c.bob_v6 && c.alice_v6) {
        b_fields.push_back(raw(260, std::vector<uint8_t>(kAliceV6, kAliceV6 + 16)));
        b_fields.push_back(u16(276, kAliceV6Port));
    }
    EXPECT_TRUE(sameBytes(to_a, image(to_a.size(), a_fields)));
    EXPECT_TRUE(sameBytes(to_b, image(to_b.size(), b_fields)));
    EXPECT_EQ(m_protocol.pairs().at(0).starts, 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTest, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(MemberConnectionTest, ARepeatedJoinGetsTheSameStartAndANewTrialANewKey) {
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    ASSERT_FALSE(a->waitFor(7).empty());
    auto a_join = openJoin(*a, *b);
    auto b_join = openJoin(*b, *a);
    const auto first_a = a_join->waitType(9);
    const auto first_b = b_join->waitType(9);
    ASSERT_EQ(first_a.size(), 260u);
    ASSERT_EQ(first_b.size(), 260u);

    // the member did not see its start yet and joins again on the same connection
    a_join->send(a->joinRecord(b->id(), 0, a_join->localPort()));
    EXPECT_EQ(a_join->waitType(9, 1), first_a);
    EXPECT_EQ(m_protocol.sent(9).size(), 3u) << "bob's start is not sent again";

    // a new trial: new join connections, new observed ports, a new key
    auto a_retry = openJoin(*a, *b);
    handled(8, 4);
    EXPECT_EQ(m_protocol.sent(9).size(), 3u) << "a new round waits for bob's new join too";
    auto b_retry = openJoin(*b, *a);
    const auto second_a = a_retry->waitType(9);
    const auto second_b = b_retry->waitType(9);
    ASSERT_EQ(second_a.size(), 260u);
    EXPECT_EQ(get16(second_a, 2), b_retry->localPort());
    EXPECT_EQ(get16(second_b, 2), a_retry->localPort());
    EXPECT_EQ(slice(second_a, 208, 32), slice(second_b, 208, 32));
    EXPECT_NE(slice(second_a, 208, 32), slice(first_a, 208, 32));
    EXPECT_EQ(m_protocol.pairs().at(0).starts, 2u);
}

/** A join the server must not answer. */
struct DroppedJoinCase {
    const char* name;
    std::function<std::vector<uint8_t>(const TestMember& alice, const TestMember& bob,
                                       const TestMember& carol, uint16_t port)>
        record;
};

const DroppedJoinCase kDroppedJoins[] = {
    {"AnotherMembersText",
     [](const TestMember& a, const TestMember& b, const TestMember&, uint16_t port) {
         auto r = a.joinRecord(b.id(), 0, port);
         r[136] = 'X';
         return r;
     }},
    {"AnotherRealm",
     [](const TestMember& a, const TestMember& b, const TestMember&, uint16_t port) {
         auto r = a.joinRecord(b.id(), 0, port);
         r[7] ^= 1;
         return r;
     }},
    {"NotIntroduced", [](const TestMember& a, const TestMember&, const TestMember& c,
                         uint16_t port) { return a.joinRecord(c.id(), 0, port); }},
    {"TooLong",
     [](const TestMember& a, const TestMember& b, const TestMember&, uint16_t port) {
         auto r = a.joinRecord(b.id(), 0, port);
         r.push_back(0);
         return r;
     }},
    {"Ipv6TooShort",
     [](const TestMember& a, const TestMember& b, const TestMember&, uint16_t port) {
         auto r = a.joinRecordV6(b.id(), 0, port, kAliceV6, kAliceV6Port);
         r.pop_back();
         return r;
     }},
};

void PrintTo(const DroppedJoinCase& c, std::ostream* out) {
    *out << c.name;
}

class DroppedJoinTest : public MemberConnectionTest, public ::testing::WithParamInterface<DroppedJoinCase> {};

TEST_P(DroppedJoinTest, GetsNoStart) {
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    auto c = joined(spec("carol"));  // waits: alice and bob are busy
    ASSERT_FALSE(a->waitFor(7).empty());
    auto b_join = openJoin(*b, *a);
    handled(8, 1);
    auto a_join = connect();
    const auto dropped = GetParam().record(*a, *b, *c, a_join->localPort());
    a_join->send(dropped);
    handled(dropped[0], dropped[0] == 8 ? 2 : 1);
    EXPECT_TRUE(m_protocol.sent(9).empty());
    EXPECT_TRUE(m_protocol.sent(137).empty());
    // the proper join still completes the round
    a_join->send(a->joinRecord(b->id(), 0, a_join->localPort()));
    EXPECT_EQ(a_join->waitType(9).size(), 260u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedJoinTest, ::testing::ValuesIn(kDroppedJoins),
                         [](const ::testing::TestParamInfo<DroppedJoinCase>& param_info) {
                             return param_info.param.name;
                         });

// ---- terminates and data-port notices across groups on one shared session -----------------------------

TEST_F(MemberConnectionTest, RelaysAreReaddressedToTheReceiversGroupOnASharedSession) {
    auto session = connect();
    auto a = joined(spec("alice", 7, "room"), session);
    auto b = joined(spec("bob", 8, "room"), session);
    handled(6, 2);
    EXPECT_TRUE(m_protocol.sent(7).empty());
    m_protocol.introduce(a->id(), b->id());
    const auto intro_a = a->waitFor(7);
    const auto intro_b = b->waitFor(7);
    ASSERT_EQ(intro_a.size(), 352u);
    ASSERT_EQ(intro_b.size(), 352u);
    EXPECT_EQ(get32(intro_a, 4), 7u);
    EXPECT_EQ(get32(intro_b, 4), 8u);
    EXPECT_EQ(get32(intro_b, 204), a->id());

    struct Relay {
        const char* name;
        std::vector<uint8_t> sent;
        uint8_t type;
    };
    const Relay relays[] = {
        {"retry", a->terminateRecord(b->id(), 0x00), 11},
        {"retry with second chance", a->terminateRecord(b->id(), 0x41), 11},
        {"connected", a->terminateRecord(b->id(), 255), 11},
        {"data port", a->dataPortRecord(b->id(), 40555, 1), 12},
    };
    size_t terminates = 0;
    for (const auto& relay : relays) {
        SCOPED_TRACE(relay.name);
        session->send(relay.sent);
        const size_t skip = relay.type == 11 ? terminates : 0;
        const auto to_b = b->waitFor(relay.type, skip);
        std::vector<uint8_t> expected = relay.sent;  // bob's realm and group, alice's text and ids
        expected[7] = 8;
        EXPECT_TRUE(sameBytes(to_b, expected));
        if (relay.type == 11) {
            EXPECT_TRUE(sameBytes(a->waitFor(11, terminates), relay.sent)) << "the echo is what alice sent";
            ++terminates;
        }
    }
    EXPECT_EQ(m_protocol.pairs().at(0).state, RendezvousPair::kActive) << "only alice said connected";
}

/** A knob that withholds a relay: what still reaches whom. */
struct WithholdCase {
    const char* name;
    std::function<void(RendezvousKnobs&)> knobs;
    bool data_port;  // the record is a data-port notice, else a terminate
    bool relayed;
    bool echoed;
};

const WithholdCase kWithhold[] = {
    {"TerminateByDefault", nullptr, false, true, true},
    {"NoTerminateRelay", [](RendezvousKnobs& k) { k.relay_terminate = false; }, false, false, true},
    {"NoTerminateEcho", [](RendezvousKnobs& k) { k.echo_terminate = false; }, false, true, false},
    {"DataPortByDefault", nullptr, true, true, false},
    {"NoDataPortRelay", [](RendezvousKnobs& k) { k.relay_data_port = false; }, true, false, false},
};

void PrintTo(const WithholdCase& c, std::ostream* out) {
    *out << c.name;
}

class WithholdTest : public MemberConnectionTest, public ::testing::WithParamInterface<WithholdCase> {};

TEST_P(WithholdTest, SendsOnlyWhatTheKnobsAllow) {
    const WithholdCase& c = GetParam();
    if (c.knobs) {
        setKnobs(c.knobs);
    }
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    ASSERT_FALSE(a->waitFor(7).empty());
    a->main().send(c.data_port ? a->dataPortRecord(b->id(), 41000, 0) : a->terminateRecord(b->id(), 0x80));
    const uint8_t type = c.data_port ? 12 : 11;
    handled(type, 1);
    size_t to_alice = 0;
    size_t to_bob = 0;
    for (const auto& sent : m_protocol.sent(type)) {
        (sent.member_id == a->id() ? to_alice : to_bob) += 1;
    }
    EXPECT_EQ(to_bob, c.relayed ? 1u : 0u);
    EXPECT_EQ(to_alice, c.echoed ? 1u : 0u);
    if (c.relayed) {
        EXPECT_FALSE(b->waitFor(type).empty());
    }
    if (c.echoed) {
        EXPECT_FALSE(a->waitFor(type).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WithholdTest, ::testing::ValuesIn(kWithhold),
                         [](const ::testing::TestParamInfo<WithholdCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(MemberConnectionTest, WithheldJoinsGetNoStartUntilAllowed) {
    setKnobs([](RendezvousKnobs& k) { k.answer_join = false; });
    auto a = joined(spec("alice"));
    auto b = joined(spec("bob"));
    ASSERT_FALSE(a->waitFor(7).empty());
    auto a_join = openJoin(*a, *b);
    auto b_join = openJoin(*b, *a);
    handled(8, 2);
    EXPECT_TRUE(m_protocol.sent(9).empty());
    setKnobs([](RendezvousKnobs& k) { k.answer_join = true; });
    a_join->send(a->joinRecord(b->id(), 0, a_join->localPort()));  // the member's next resend
    EXPECT_EQ(get16(a_join->waitType(9), 2), b_join->localPort());
    EXPECT_EQ(get16(b_join->waitType(9), 2), a_join->localPort());
}

// ---- knob words (programs' flags and commands) --------------------------------------------------------

TEST(RendezvousKnobWords, SetOneKnobOrRefuseAndChangeNothing) {
    struct Case {
        const char* name;
        const char* value;
        bool good;
        std::function<bool(const RendezvousKnobs&)> holds;
    };
    const Case cases[] = {
        {"start_mode", "2", true, [](const RendezvousKnobs& k) { return k.start_mode == 2; }},
        {"start_mode", "4", false, nullptr},
        {"start_mode", "1x", false, nullptr},
        {"start_index_skew", "3", true, [](const RendezvousKnobs& k) { return k.start_index_skew == 3; }},
        {"base_port_shift", "-7", true, [](const RendezvousKnobs& k) { return k.base_port_shift == -7; }},
        {"base_port_shift", "70000", false, nullptr},
        {"key_params", "0a0B0c", true,
         [](const RendezvousKnobs& k) {
             return k.fixed_key_params && k.key_params == std::array<uint8_t, 3>{0x0A, 0x0B, 0x0C};
         }},
        {"key_params", "0a0b", false, nullptr},
        {"key_params", "0a0b0g", false, nullptr},
        {"key_params", "random", true, [](const RendezvousKnobs& k) { return !k.fixed_key_params; }},
        {"auto_introduce", "0", true, [](const RendezvousKnobs& k) { return !k.auto_introduce; }},
        {"answer_join", "0", true, [](const RendezvousKnobs& k) { return !k.answer_join; }},
        {"relay_terminate", "0", true, [](const RendezvousKnobs& k) { return !k.relay_terminate; }},
        {"echo_terminate", "0", true, [](const RendezvousKnobs& k) { return !k.echo_terminate; }},
        {"relay_data_port", "0", true, [](const RendezvousKnobs& k) { return !k.relay_data_port; }},
        {"relay_data_port", "2", false, nullptr},
        {"refuse", "3", true, [](const RendezvousKnobs& k) { return k.refuse_reason == 3; }},
        {"hint", "5000", true, [](const RendezvousKnobs& k) { return k.alive_hint == 5000; }},
        {"hint", "-1", false, nullptr},
        {"no_such_knob", "1", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        RendezvousKnobs knobs;
        knobs.fixed_key_params = true;  // so that "random" shows a change
        const RendezvousKnobs before = knobs;
        EXPECT_EQ(veltrano::standin::applyRendezvousKnob(knobs, c.name, c.value), c.good);
        if (c.good) {
            EXPECT_TRUE(c.holds(knobs));
        } else {
            EXPECT_EQ(knobs.start_mode, before.start_mode);
            EXPECT_EQ(knobs.base_port_shift, before.base_port_shift);
            EXPECT_EQ(knobs.key_params, before.key_params);
            EXPECT_EQ(knobs.fixed_key_params, before.fixed_key_params);
            EXPECT_EQ(knobs.relay_data_port, before.relay_data_port);
            EXPECT_EQ(knobs.alive_hint, before.alive_hint);
        }
    }
}

// ---- the program -------------------------------------------------------------------------------------

TEST(RendezvousProtocolProgram, BindsTheGivenAddressTakesKnobsAndReportsTheSteps) {
    veltrano::test::ChildProcess server({RENDEZVOUS_PROTOCOL_STANDIN, "--cert",
                                         Pki::instance().cert().cert_path, "--key",
                                         Pki::instance().cert().key_path, "--address", "127.0.0.2", "--knob",
                                         "start_mode=2", "--knob", "auto_introduce=0"});
    ASSERT_TRUE(server.waitForOutput("\n")) << server.output();
    const std::string ready = server.output().substr(0, server.output().find('\n'));
    std::istringstream words(ready);
    std::string port_word;
    std::string address_word;
    std::string address;
    unsigned port = 0;
    words >> port_word >> port >> address_word >> address;
    ASSERT_EQ(port_word, "port") << ready;
    ASSERT_EQ(address_word, "address") << ready;
    EXPECT_EQ(address, "127.0.0.2");
    ASSERT_NE(port, 0u);

    const auto connect = [&] {
        return std::make_shared<DtlsTestClient>("127.0.0.2", static_cast<uint16_t>(port),
                                                Pki::instance().caPath(), kServerName);
    };
    TestMember a(connect(), spec("alice"));
    TestMember b(connect(), spec("bob"));
    ASSERT_NE(a.join(), 0u);
    ASSERT_NE(b.join(), 0u);
    ASSERT_TRUE(server.waitForOutput("note member " + std::to_string(b.id()) + " bob"));

    server.writeLine("start_mode 9");
    ASSERT_TRUE(server.waitForOutput("error start_mode"));
    server.writeLine("key_params 010203");
    ASSERT_TRUE(server.waitForOutput("ok key_params"));
    server.writeLine("introduce " + std::to_string(a.id()) + " " + std::to_string(b.id()));
    ASSERT_TRUE(server.waitForOutput("note intro " + std::to_string(a.id()) + " " + std::to_string(b.id())));
    ASSERT_FALSE(a.waitFor(7).empty());

    const auto a_join = std::make_shared<DtlsTestClient>("127.0.0.2", static_cast<uint16_t>(port),
                                                         Pki::instance().caPath(), kServerName);
    const auto b_join = std::make_shared<DtlsTestClient>("127.0.0.2", static_cast<uint16_t>(port),
                                                         Pki::instance().caPath(), kServerName);
    a_join->send(a.joinRecord(b.id(), 0, a_join->localPort()));
    b_join->send(b.joinRecord(a.id(), 0, b_join->localPort()));
    const auto start = a_join->waitType(9);
    ASSERT_EQ(start.size(), 260u);
    EXPECT_EQ(start[1], 0x80) << "mode 2 from the command line";
    EXPECT_EQ(slice(start, 256, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(server.waitForOutput("note start " + std::to_string(a.id()) + " " + std::to_string(b.id()) +
                                     " 0 " + std::to_string(b_join->localPort()) + " 2"));

    a.main().send(a.terminateRecord(b.id(), 255));
    b.main().send(b.terminateRecord(a.id(), 255));
    EXPECT_TRUE(
        server.waitForOutput("note connected " + std::to_string(a.id()) + " " + std::to_string(b.id())));
    server.writeLine("quit");
}

TEST(RendezvousProtocolProgram, RefusesAKnobFlagItDoesNotKnow) {
    veltrano::test::ChildProcess server({RENDEZVOUS_PROTOCOL_STANDIN, "--cert",
                                         Pki::instance().cert().cert_path, "--key",
                                         Pki::instance().cert().key_path, "--knob", "start_mode=4"});
    server.waitForOutput("\n", std::chrono::seconds(10));
    EXPECT_EQ(server.output().find("port "), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("bad knob start_mode=4"), std::string::npos) << server.output();
}

TEST(RendezvousProtocolProgram, WithoutCommandsItServesOnAfterTheEndOfItsInput) {
    // standard input at its end from the start, as for a program started in the background
    const std::string command = std::string("exec '") + RENDEZVOUS_PROTOCOL_STANDIN + "' --cert '" +
                                Pki::instance().cert().cert_path + "' --key '" +
                                Pki::instance().cert().key_path + "' --stdin 0 </dev/null";
    veltrano::test::ChildProcess server({"/bin/sh", "-c", command});
    ASSERT_TRUE(server.waitForOutput("\n")) << server.output();
    const std::string ready = server.output().substr(0, server.output().find('\n'));
    ASSERT_EQ(ready.rfind("port ", 0), 0u) << ready;
    const auto port = static_cast<uint16_t>(std::stoul(ready.substr(5)));
    TestMember a(std::make_shared<DtlsTestClient>("127.0.0.1", port, Pki::instance().caPath(), kServerName),
                 spec("alice"));
    TestMember b(std::make_shared<DtlsTestClient>("127.0.0.1", port, Pki::instance().caPath(), kServerName),
                 spec("bob"));
    ASSERT_NE(a.join(), 0u);
    ASSERT_NE(b.join(), 0u);
    EXPECT_EQ(get32(a.waitFor(7), 204), b.id()) << "introduced without a command";
}

TEST(RendezvousProtocolProgram, EndsAtTheEndOfItsCommands) {
    const std::string command = std::string("exec '") + RENDEZVOUS_PROTOCOL_STANDIN + "' --cert '" +
                                Pki::instance().cert().cert_path + "' --key '" +
                                Pki::instance().cert().key_path + "' </dev/null";
    veltrano::test::ChildProcess server({"/bin/sh", "-c", command});
    EXPECT_FALSE(server.waitForOutput("never printed", std::chrono::seconds(20)));  // returns at its exit
    const std::string ready = server.output().substr(0, server.output().find('\n'));
    ASSERT_EQ(ready.rfind("port ", 0), 0u) << server.output();

    // Nobody listens on its port any more: a connected UDP socket hears the refusal.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::stoul(ready.substr(5))));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const char probe = 0;
    ASSERT_EQ(::send(fd, &probe, 1, 0), 1);
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, 10000);
    char answer = 0;
    EXPECT_EQ(::recv(fd, &answer, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(fd);
}

}  // namespace
