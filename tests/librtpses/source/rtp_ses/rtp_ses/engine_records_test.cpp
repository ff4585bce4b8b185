#include <rtp_ses.h>
#include <rtp_ses_obj_internal.h>
#include <rtp_ses_wipe_internal.h>

#include <rtp_md.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

TEST(RtpSesMemberIdTest, ConstructionCopyAndEquality) {
    const rtp_ses::MemberID empty;
    EXPECT_EQ(empty.addressFamily(), NETC_AF_INET4);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.roomKind(), 0u);
    EXPECT_EQ(empty, rtp_ses::MemberID(std::string()));

    const rtp_ses::MemberID a("client-a");
    EXPECT_EQ(a.addressFamily(), NETC_AF_INET4);
    EXPECT_EQ(a.roomKind(), rtp_ses::MemberID::kRoomKindMember);
    EXPECT_TRUE(a == std::string("client-a"));
    EXPECT_FALSE(a == std::string("client-A")) << "byte for byte";

    rtp_ses::MemberID copy = a;
    EXPECT_EQ(copy, a);
    copy.setAddressFamily(NETC_AF_INET6);
    EXPECT_NE(copy, a) << "field by field";
    EXPECT_TRUE(copy == std::string("client-a")) << "a text compares the client id alone";
    rtp_ses::MemberID linked(NETC_AF_INET4, "client-a", rtp_ses::MemberID::kRoomKindLinkedPeer);
    EXPECT_NE(linked, a);
}

TEST(RtpSesMemberIdTest, AnyFamilyIsRefused) {
    rtp_ses::MemberID id("client-a");
    try {
        id.setAddressFamily(NETC_AF_ANY);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "NETC_AF_ANY is not supported.");
    }
    EXPECT_EQ(id.addressFamily(), NETC_AF_INET4) << "unchanged";
    EXPECT_THROW(rtp_ses::MemberID(NETC_AF_ANY, "x", 0), std::invalid_argument);
}

struct MapCase {
    uint32_t rtp_md_code;
    uint32_t expected;
};

void PrintTo(const MapCase& c, std::ostream* out) {
    *out << std::hex << c.rtp_md_code;
}

class RtpSesMdMappingTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(RtpSesMdMappingTest, MapsIntoTheEngineFamily) {
    EXPECT_EQ(rtp_ses_map_rtp_md(GetParam().rtp_md_code), GetParam().expected);
}

const MapCase kMapCases[] = {
    {RTP_MD_OK, RTP_SES_OK},
    {RTP_MD_ERR_BADPARAM, RTP_SES_ERR_BADPARAM},
    {RTP_MD_ERR_NOTAVAIL, RTP_SES_ERR_STATE},
    {0xFADE0003u, RTP_SES_ERR_STATE},
    {RTP_MD_ERR_NORESOURCE, RTP_SES_ERR_NORESOURCE},
    {RTP_MD_ERR_FAIL, RTP_SES_ERR_NOT_RUNNING},
    {0xFADE0005u, 0xFADE0005u},
};

std::string code_name(const ::testing::TestParamInfo<MapCase>& info) {
    char name[32];
    std::snprintf(name, sizeof(name), "code_%08X", info.param.rtp_md_code);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Codes, RtpSesMdMappingTest, ::testing::ValuesIn(kMapCases), code_name);

TEST(RtpSesResultNamesTest, NamesAndMessages) {
    EXPECT_STREQ(rtp_ses_ErrorName(0xFADC001Au), "RTP_SES_ERR_SIGNALING_TIMEOUT");
    EXPECT_STREQ(rtp_ses_ErrorName(0xFADC00FFu), "RTP_SES_UNKNOWN");
    EXPECT_STREQ(rtp_ses_ErrorMessage(RTP_SES_ERR_NORESOURCE), "no resources");
}

struct BufCase {
    RTP_SES_DELAY_PRM member;
    RTP_SES_DELAY_PRM own;
    RTP_SES_RECVBUFSETTING expected;
};

void PrintTo(const BufCase& c, std::ostream* out) {
    *out << "capture delay " << c.member.capture_delay << ", render interval " << c.member.render_interval
         << ", own interval " << c.own.capture_interval;
}

class RtpSesInitBufSizeTest : public ::testing::TestWithParam<BufCase> {};

TEST_P(RtpSesInitBufSizeTest, EngineSizingRule) {
    RTP_SES_RECVBUFSETTING result{};
    default_calc_initbufsize(nullptr, &GetParam().member, &GetParam().own, &result, 1);
    EXPECT_EQ(result.current, GetParam().expected.current);
    EXPECT_EQ(result.maximum, GetParam().expected.maximum);
    EXPECT_EQ(result.minimum, GetParam().expected.minimum);
}

/* {render delay, capture delay, capture interval, render interval} */
const BufCase kBufCases[] = {
    {{0, 10, 0, 0}, {0, 0, 3, 3}, {11, 30, 5}},  {{0, 100, 0, 0}, {0, 0, 5, 5}, {51, 63, 25}},
    {{0, 200, 0, 4}, {0, 0, 2, 2}, {51, 56, 2}}, {{0, 30, 0, 0}, {0, 0, 0, 0}, {31, 38, 15}},
    {{0, 31, 0, 0}, {0, 0, 0, 0}, {16, 30, 7}},  {{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 30, 2}},
};

std::string delay_name(const ::testing::TestParamInfo<BufCase>& info) {
    const RTP_SES_DELAY_PRM& m = info.param.member;
    return "capture" + std::to_string(m.capture_delay) + "_render_interval" +
           std::to_string(m.render_interval) + "_own" + std::to_string(info.param.own.capture_interval);
}

INSTANTIATE_TEST_SUITE_P(Delays, RtpSesInitBufSizeTest, ::testing::ValuesIn(kBufCases), delay_name);

void my_recordingerror(void*, int32_t) {}
int32_t my_select(void*, std::vector<int32_t> free_slots, rtp_ses::MemberID) {
    return free_slots.back();
}

TEST(RtpSesNotifyFuncsTest, EmptyEntriesKeepTheDefaultsAndTheUserPointerIsReplaced) {
    RTP_SES_OBJ obj;
    int first_user = 0;
    rtp_ses_set_notify_funcs(&obj, nullptr, &first_user);
    EXPECT_EQ(obj.notify_user, &first_user);
    EXPECT_EQ(obj.notify.calc_initbufsize, default_calc_initbufsize);
    EXPECT_EQ(obj.notify.select_newuserindex(nullptr, {3, 4}, rtp_ses::MemberID("m")), -1);
    const RTP_SES_NOTIFYFUNCS* defaults = &obj.notify;
    for (auto entry : {reinterpret_cast<const void*>(defaults->add_member),
                       reinterpret_cast<const void*>(defaults->recv_roomconnect),
                       reinterpret_cast<const void*>(defaults->notify_updaterecstate)}) {
        EXPECT_NE(entry, nullptr);
    }

    RTP_SES_NOTIFYFUNCS table{};
    table.notify_recordingerror = my_recordingerror;
    table.select_newuserindex = my_select;
    int second_user = 0;
    const auto default_roomconnect = obj.notify.recv_roomconnect;
    rtp_ses_set_notify_funcs(&obj, &table, &second_user);
    EXPECT_EQ(obj.notify_user, &second_user);
    EXPECT_EQ(obj.notify.notify_recordingerror, my_recordingerror);
    EXPECT_EQ(obj.notify.select_newuserindex(nullptr, {3, 4}, rtp_ses::MemberID("m")), 4);
    EXPECT_EQ(obj.notify.recv_roomconnect, default_roomconnect);
    EXPECT_EQ(obj.notify.calc_initbufsize, default_calc_initbufsize);
}

TEST(RtpSesWipeTest, EveryCharacterIsClearedInPlace) {
    for (const std::string& secret : {std::string("short"), std::string(200, 'p')}) {
        std::string text = secret;
        const char* buffer = text.data();
        rtp_ses_wipe_string(text);
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(text.data(), buffer);
        for (size_t i = 0; i < secret.size(); ++i) {
            EXPECT_EQ(buffer[i], '\0') << "byte " << i << " of " << secret.size();
        }
    }
}

}  // namespace
