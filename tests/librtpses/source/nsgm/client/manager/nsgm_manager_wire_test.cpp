// The bytes of every message the manager sends, as the stand-in received them.
#include "NsgmManagerFixture.h"

#include <cstring>

namespace nsgm_manager_test {
namespace {

using veltrano::standin::RendezvousKnobs;
using veltrano::standin::RendezvousProtocol;

// Does no bounds check, so the size of the message has to be established before a slice is taken.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Builds the expected content of a fixed-size field: the text, then zeros to the end. Comparing
// the whole field also proves that nothing was left in the padding. The text must not be longer
// than the field.
std::vector<uint8_t> field(const std::string& text, size_t size) {
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), text.data(), text.size());
    return out;
}

// Reads the higher byte first, as the messages carry their numbers in network order.
uint16_t get16(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]);
}

class WireTest : public ManagerFixture {
protected:
    /** Checks the common header of a message from the handle of group `group` with text "me". */
    void expectHeader(const std::vector<uint8_t>& m, uint8_t type, const std::string& group) {
        // The header is 8 bytes, a group name of 128 and a member text of 64. A failure here
        // returns from this helper only; the calling test goes on.
        ASSERT_GE(m.size(), 200u);
        EXPECT_EQ(m[0], type);
        EXPECT_EQ(RendezvousProtocol::get32(m, 4), kRealm);
        EXPECT_EQ(slice(m, 8, 128), field(group, 128));
        EXPECT_EQ(slice(m, 136, 64), field("me", 64));
    }
};

TEST_F(WireTest, EnterCarriesEveryFieldAtItsOffset) {
    nsgm_group_param p = param("room");
    // Text is planted behind the terminating zero, and further down behind the stated lengths.
    // Sent messages must stop at the zero or at the length, so "KEY-and-more" with length 3 may
    // only appear as "KEY".
    std::memcpy(p.group_name, "room\0garbage", 12);
    std::memcpy(p.member_text, "me\0xx", 5);
    std::memcpy(p.group_key, "KEY-and-more", 12);
    p.group_key_len = 3;
    std::memcpy(p.group_data, "DATAextra", 9);
    p.group_data_len = 4;
    std::memcpy(p.member_attr, "ATx", 3);
    p.member_attr_len = 2;
    p.port_count = 3;
    p.member_class = 5;
    const uint32_t handle = create(p);
    join(handle);

    const auto enters = m_protocol.received(3);
    ASSERT_EQ(enters.size(), 1u);
    const auto& m = enters[0].bytes;
    // The fixed part ends at 428 and the group data follows with its real length, here the 4 bytes
    // of "DATA", without padding.
    ASSERT_EQ(m.size(), 428u + 4u);
    expectHeader(m, 3, "room");
    EXPECT_EQ(m[1], 5);
    EXPECT_EQ(get16(m, 2), nsgm_test_main_port());
    // The port written in the message and the one the datagram came from have to agree.
    EXPECT_EQ(enters[0].peer_port, nsgm_test_main_port());
    EXPECT_NE(RendezvousProtocol::get32(m, 200), 0u);  // session id
    // These four bytes hold the port count and the lengths of key, member attribute and group
    // data. The first two are both 3 in this test.
    EXPECT_EQ(m[204], 3);
    EXPECT_EQ(m[205], 3);
    EXPECT_EQ(m[206], 2);
    EXPECT_EQ(m[207], 4);
    EXPECT_EQ(RendezvousProtocol::get32(m, 208), 0u);  // a new member
    EXPECT_EQ(RendezvousProtocol::get32(m, 212), 0u);
    const netc_addr local = processLoopback();
    EXPECT_EQ(slice(m, 216, 4), std::vector<uint8_t>(local.addr, local.addr + 4));
    EXPECT_EQ(slice(m, 220, 16), std::vector<uint8_t>(16, 0));  // no IPv6 source under the local address
    EXPECT_EQ(slice(m, 236, 128), field("KEY", 128));
    EXPECT_EQ(slice(m, 364, 64), field("AT", 64));
    EXPECT_EQ(slice(m, 428, 4), field("DATA", 4));
}

struct FlagCase {
    const char* name;
    uint32_t member_class;
    uint32_t join_mode;
    uint32_t join_flag;
    uint8_t expected;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

// The class fills the low bits, join mode 1 adds 0x40, mode 2 adds 0x80, and a join flag other
// than zero adds 0x20 whatever its value, as the 9 shows. Class 3 with mode 2 gives 0x83; class 8
// with mode 1 and the flag gives 0x08 + 0x40 + 0x20 = 0x68.
const FlagCase kFlagCases[] = {
    {"plain", 0, 0, 0, 0x00},       {"class_8", 8, 0, 0, 0x08},   {"join_mode_1", 0, 1, 0, 0x40},
    {"join_mode_2", 3, 2, 0, 0x83}, {"join_flag", 1, 0, 9, 0x21}, {"all", 8, 1, 1, 0x68},
};

// The parameter comes from the interface class and not from TestWithParam, because the fixture
// already brings the test base and a second one would be ambiguous.
class EnterFlagTest : public WireTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(EnterFlagTest, FlagsComeFromClassModeAndFlag) {
    nsgm_group_param p = param("room");
    p.member_class = GetParam().member_class;
    p.join_mode = GetParam().join_mode;
    p.join_flag = GetParam().join_flag;
    const uint32_t handle = create(p);
    join(handle);
    const auto enters = m_protocol.received(3);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].bytes[1], GetParam().expected);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flags, EnterFlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(WireTest, PortRegistrationAliveListAndLeave) {
    nsgm_group_param p = param("room");
    std::memcpy(p.group_key, "secretkey", 9);
    p.group_key_len = 9;
    const uint32_t handle = create(p);
    join(handle);
    // The number the server side gave this member; the later messages must repeat it.
    const uint32_t id = memberIdOf("room");
    ASSERT_NE(id, 0u);

    const auto ports = m_protocol.received(6);
    // One registration goes out for the single port, with its number, 0, in the second byte.
    ASSERT_EQ(ports.size(), 1u);
    expectHeader(ports[0].bytes, 6, "room");
    EXPECT_EQ(ports[0].bytes.size(), 204u);
    EXPECT_EQ(ports[0].bytes[1], 0);
    EXPECT_EQ(get16(ports[0].bytes, 2), nsgm_test_main_port());
    EXPECT_EQ(RendezvousProtocol::get32(ports[0].bytes, 200), id);

    // Moving the clock by one interval makes the alive message due. It still travels through a
    // socket, hence the wait before it is read.
    advance(NSGM_ALIVE_INTERVAL_MS);
    ASSERT_TRUE(m_protocol.waitCount(0, 1));
    const auto alive = m_protocol.received(0)[0].bytes;
    expectHeader(alive, 0, "room");
    EXPECT_EQ(alive.size(), 204u);
    EXPECT_EQ(alive[1], 1);
    EXPECT_EQ(get16(alive, 2), 0);
    EXPECT_EQ(RendezvousProtocol::get32(alive, 200), id);

    flush(handle);
    // The last one is taken, since earlier list requests may have been received too. It carries
    // the key padded to 128 bytes, with the real length 9 in the second byte.
    const auto list = m_protocol.received(1).back().bytes;
    expectHeader(list, 1, "room");
    EXPECT_EQ(list.size(), 328u);
    EXPECT_EQ(list[1], 9);
    EXPECT_EQ(slice(list, 200, 128), field("secretkey", 128));

    ASSERT_EQ(nsgm_Bye(handle), 0u);
    // One goodbye is sent as three datagrams. The loop requires them to be identical byte for
    // byte, with the member's own number in both places.
    ASSERT_TRUE(m_protocol.waitCount(4, 3));
    const auto leaves = m_protocol.received(4);
    for (const auto& leave : leaves) {
        expectHeader(leave.bytes, 4, "room");
        EXPECT_EQ(leave.bytes.size(), 208u);
        EXPECT_EQ(RendezvousProtocol::get32(leave.bytes, 200), id);
        EXPECT_EQ(RendezvousProtocol::get32(leave.bytes, 204), id);
        EXPECT_EQ(leave.bytes, leaves[0].bytes);
    }
    nsgm_join_status status{};
    // The handle outlives the goodbye: its status can still be read, but the member number is back
    // to 0 and a second goodbye is refused.
    ASSERT_EQ(nsgm_GetJoinStatus(handle, &status), 0u);
    EXPECT_EQ(status.member_id, 0u);
    EXPECT_EQ(nsgm_Bye(handle), NSGM_ERR_WRONG_STATE);
}

struct NotifyCase {
    const char* name;
    bool other_group;
    bool group_data;
    uint32_t length;
    uint32_t expected;
};

void PrintTo(const NotifyCase& c, std::ostream* os) {
    *os << c.name;
}

// Each limit is tried at its last accepted length and one above. For another group it is 824,
// because the nested header of 200 bytes counts towards the 1024 of a plain message: 824 + 200 =
// 1024.
const NotifyCase kNotifyCases[] = {
    {"member_1024", false, false, 1024, 0},
    {"member_1025", false, false, 1025, NSGM_ERR_BAD_ARGUMENT},
    {"member_empty", false, false, 0, 0},
    {"group_data_960", false, true, 960, 0},
    {"group_data_961", false, true, 961, NSGM_ERR_BAD_ARGUMENT},
    {"other_group_824", true, false, 824, 0},
    {"other_group_825", true, false, 825, NSGM_ERR_BAD_ARGUMENT},
};

class NotifyWireTest : public WireTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyWireTest, LayoutAndLimits) {
    const NotifyCase& c = GetParam();
    const uint32_t handle = create(param("room"));
    join(handle);
    const uint32_t id = memberIdOf("room");
    std::vector<uint8_t> payload(c.length);
    for (size_t i = 0; i < payload.size(); ++i) {
        // Neighbouring bytes differ and the pattern repeats only after 256, so a payload shifted
        // by a few bytes would not compare equal. With length 0 the vector may hand out a null
        // pointer, and the call must accept that.
        payload[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    uint32_t result = 0;
    if (c.group_data) {
        result = nsgm_SetGroupData(handle, payload.data(), c.length);
    } else {
        nsgm_notify_data n{};
        n.target_member_id = 0;
        n.length = c.length;
        n.data = payload.data();
        n.to_other_group = c.other_group ? 1 : 0;
        std::strcpy(n.other_group_name, "other");
        result = nsgm_Notify(handle, &n);
    }
    ASSERT_EQ(result, c.expected) << nsgm_ErrorName(result);
    // A refused call has no message to look at, so the layout checks are for the accepted lengths
    // only.
    if (c.expected != 0) {
        return;
    }
    ASSERT_TRUE(m_protocol.waitCount(12, 1));
    const auto m = m_protocol.received(12)[0].bytes;
    expectHeader(m, 12, "room");
    EXPECT_EQ(RendezvousProtocol::get32(m, 200), id);
    EXPECT_EQ(RendezvousProtocol::get32(m, 204), 0u);
    if (!c.other_group) {
        // The second byte tells the kinds apart: 0 for a member message, 1 for group data, and 2
        // below for another group.
        EXPECT_EQ(m[1], c.group_data ? 1 : 0);
        EXPECT_EQ(get16(m, 2), c.length);
        ASSERT_EQ(m.size(), 208u + c.length);
        EXPECT_EQ(slice(m, 208, c.length), payload);
        return;
    }
    EXPECT_EQ(m[1], 2);
    // The length covers the nested header as well. At the limit the datagram has 408 + 824 = 1232
    // bytes, the same as a plain message of 208 + 1024.
    EXPECT_EQ(get16(m, 2), c.length + 200);
    ASSERT_EQ(m.size(), 408u + c.length);
    // The nested header names the other group in the own realm.
    EXPECT_EQ(m[208], 0);
    EXPECT_EQ(m[209], 0);
    EXPECT_EQ(get16(m, 210), c.length);
    EXPECT_EQ(RendezvousProtocol::get32(m, 212), kRealm);
    EXPECT_EQ(slice(m, 216, 128), field("other", 128));
    // The nested header leaves the member text empty; the sender's text stands only in the outer
    // header.
    EXPECT_EQ(slice(m, 344, 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(slice(m, 408, c.length), payload);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotifyWireTest, ::testing::ValuesIn(kNotifyCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(WireTest, NotifyToAnUnknownMemberIsRefused) {
    const uint32_t handle = create(param("room"));
    join(handle);
    const uint8_t byte = 1;
    nsgm_notify_data n{};
    // No member of this group has that number, as the test's own handle is the only one that
    // joined. The length and data are valid, so the target alone is the reason for the refusal.
    n.target_member_id = 0x4242;
    n.length = 1;
    n.data = &byte;
    EXPECT_EQ(nsgm_Notify(handle, &n), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_Notify(handle, nullptr), NSGM_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace nsgm_manager_test
