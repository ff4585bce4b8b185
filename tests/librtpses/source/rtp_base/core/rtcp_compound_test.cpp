/*
 * Checks how RTCP compounds are written and parsed, working directly on byte buffers without
 * sockets. The writer tests compare the written bytes and lengths with offsets worked out by hand.
 * The parser tests start from one valid compound of a peer, built with that same writer, and then
 * read it as it is or after a change to a few bytes or packets. A writer is used in a fixed order:
 * reports first, then SDES, then further items.
 */
#include "rtcp_parser_internal.h"
#include "rtcp_writer_internal.h"
#include "rtp_bytes_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOwnSsrc = 0x01020304;
constexpr uint32_t kPeerSsrc = 0xA1B2C3D4;

RtpReportBlock blockFor(uint32_t ssrc) {
    // The second word packs the lost fraction, 3 of 256, into the top 8 bits and the cumulative
    // loss, 7, into the lower 24.
    return RtpReportBlock{ssrc, (3u << 24) | 7u, 0x10005, 12, 0x11112222, 0x00018000};
}

// A compound of the peer: RR with one block about us, SDES CNAME, one APP packet "RTT ".
std::vector<uint8_t> peerCompound() {
    std::vector<uint8_t> buffer(RTP_RTCP_BUFFER_BYTES, 0);
    RtcpCompoundWriter writer(buffer.data(), RTP_RTCP_BUFFER_BYTES);
    writer.beginReports(kPeerSsrc, nullptr);
    EXPECT_EQ(writer.addReportBlock(blockFor(kOwnSsrc)), RTP_OK);
    EXPECT_EQ(writer.addSdes("0a0b0c0d0e0f@192.0.2.7", nullptr), RTP_OK);
    uint8_t app_data[8] = {'R', 'T', 'T', ' ', 0, 0, 0, 42};
    RTP_RTCP_ITEM app{0, 3, 204, sizeof(app_data), app_data};
    bool placed = false;
    EXPECT_EQ(writer.addItem(app, true, &placed), RTP_OK);
    EXPECT_TRUE(placed);
    // The buffer is cut to the written length. The result is 84 bytes: the RR at 0 to 31, the SDES
    // at 32 to 67 and the APP packet at 68 to 83. The corruption table relies on these offsets.
    buffer.resize(writer.length());
    return buffer;
}

void appendBye(std::vector<uint8_t>& compound, uint32_t ssrc) {
    // 0x81 is version 2 with one source, and length 1 means two words, 8 bytes in all.
    const uint8_t bye[8] = {0x81,
                            203,
                            0,
                            1,
                            static_cast<uint8_t>(ssrc >> 24),
                            static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8),
                            static_cast<uint8_t>(ssrc)};
    compound.insert(compound.end(), bye, bye + sizeof(bye));
}

uint32_t parse(std::vector<uint8_t>& compound, RtcpParsedCompound& parsed) {
    // The items are local and lost on return, so this helper suits tests that look only at the
    // result code and the parsed fields.
    RTP_RTCP_ITEM items[4] = {};
    return rtcp_parse_compound(compound.data(), static_cast<uint32_t>(compound.size()), kOwnSsrc, items, 4,
                               parsed);
}

}  // namespace

TEST(RtcpCompoundWriter, SenderReportStartsAnRrAfter31Blocks) {
    std::vector<uint8_t> buffer(RTP_RTCP_BUFFER_BYTES, 0xEE);
    RtcpCompoundWriter writer(buffer.data(), RTP_RTCP_BUFFER_BYTES);
    const RTP_SENDER_INFO sender{0x83AA7E80u + 5, 0x40000000u, 960, 10, 1600, 1};
    writer.beginReports(kOwnSsrc, &sender);
    // The block count has five bits, so one packet holds at most 31 blocks. Of the 33 here, the
    // last two must move to an RR that follows the sender report.
    for (uint32_t i = 0; i < 33; ++i) {
        ASSERT_EQ(writer.addReportBlock(blockFor(0x1000 + i)), RTP_OK) << i;
    }
    ASSERT_EQ(writer.addSdes("cname", nullptr), RTP_OK);
    const uint8_t* sr = buffer.data();
    EXPECT_EQ(sr[0], 0x80 | 31);
    EXPECT_EQ(sr[1], 200);
    // The length field counts 32-bit words minus one: 28 + 744 = 772 bytes are 193 words, stored
    // as 192.
    EXPECT_EQ(rtp_bytes::load16(sr + 2), (28u + 31 * 24) / 4 - 1);
    EXPECT_EQ(rtp_bytes::load32(sr + 4), kOwnSsrc);
    EXPECT_EQ(rtp_bytes::load32(sr + 8), 0x83AA7E80u + 5);
    EXPECT_EQ(rtp_bytes::load32(sr + 24), 1600u);
    EXPECT_EQ(rtp_bytes::load32(sr + 28), 0x1000u) << "first block";
    const uint8_t* rr = sr + 28 + 31 * 24;
    EXPECT_EQ(rr[0], 0x80 | 2);
    EXPECT_EQ(rr[1], 201);
    EXPECT_EQ(rtp_bytes::load16(rr + 2), (8u + 2 * 24) / 4 - 1);
    EXPECT_EQ(rtp_bytes::load32(rr + 4), kOwnSsrc);
    EXPECT_EQ(rtp_bytes::load32(rr + 8), 0x1000u + 31);
    const uint8_t* sdes = rr + 8 + 2 * 24;
    EXPECT_EQ(sdes[0], 0x81);
    EXPECT_EQ(sdes[1], 202);
    EXPECT_EQ(sdes[8], 1);
    EXPECT_EQ(sdes[9], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sdes + 10), 5), "cname");
    EXPECT_EQ(writer.length() % 4, 0u);
    EXPECT_EQ(writer.length(), 28u + 31 * 24 + 8 + 2 * 24 + 16) << "8 + CNAME item 7 + end byte";
}

TEST(RtcpCompoundWriter, ItemsAndCallerSdes) {
    std::vector<uint8_t> buffer(RTP_RTCP_BUFFER_BYTES, 0);
    // The limit of 56 bytes is chosen for the last check. The empty RR takes 8, the SDES 20 and
    // the first APP item 16, which makes 44, so a second item of 16 would need 60.
    RtcpCompoundWriter writer(buffer.data(), 56);
    writer.beginReports(kOwnSsrc, nullptr);
    // NAME item kept, a CNAME item of the caller skipped, list ended by 0.
    uint8_t sdes_items[] = {2, 3, 'B', 'o', 'b', 1, 1, 'x', 0, 0};
    RTP_RTCP_ITEM caller_sdes{0, 1, 202, sizeof(sdes_items), sdes_items};
    ASSERT_EQ(writer.addSdes("ab", &caller_sdes), RTP_OK);
    // Length 4 means 20 bytes: 8 of header and SSRC, 4 for the CNAME "ab", 5 for the NAME and 3
    // zeros. The comparison covers the first 16.
    const uint8_t expected_sdes[] = {0x81, 202, 0, 4, 0x01, 0x02, 0x03, 0x04, 1, 2, 'a', 'b', 2, 3, 'B', 'o'};
    EXPECT_EQ(std::memcmp(buffer.data() + 8, expected_sdes, sizeof(expected_sdes)), 0);

    uint8_t data[8] = {};
    bool placed = false;
    EXPECT_EQ(writer.addItem(RTP_RTCP_ITEM{1, 0, 204, 8, data}, false, &placed), RTP_ERR_MALFORMED)
        << "padding only on the last item";
    EXPECT_EQ(writer.addItem(RTP_RTCP_ITEM{0, 0, 204, 6, data}, true, &placed), RTP_ERR_MALFORMED)
        << "data not a multiple of 4";
    EXPECT_EQ(writer.addItem(RTP_RTCP_ITEM{0, 0, 204, 8, nullptr}, true, &placed), RTP_ERR_BAD_ARGUMENT);
    EXPECT_EQ(writer.addItem(RTP_RTCP_ITEM{0, 0, 204, 8, data}, true, &placed), RTP_OK);
    EXPECT_TRUE(placed);
    EXPECT_EQ(writer.addItem(RTP_RTCP_ITEM{0, 0, 204, 8, data}, true, &placed), RTP_OK);
    // A full buffer is no error, so the caller has to read placed to learn that the item was left
    // out.
    EXPECT_FALSE(placed) << "no room left: stop without error";
}

TEST(RtcpCompoundParser, AcceptsAPeerCompound) {
    auto compound = peerCompound();
    appendBye(compound, kPeerSsrc);
    RtcpParsedCompound parsed{};
    RTP_RTCP_ITEM items[4] = {};
    ASSERT_EQ(rtcp_parse_compound(compound.data(), static_cast<uint32_t>(compound.size()), kOwnSsrc, items, 4,
                                  parsed),
              RTP_OK);
    EXPECT_EQ(parsed.sender_ssrc, kPeerSsrc);
    EXPECT_FALSE(parsed.first_is_sr);
    ASSERT_TRUE(parsed.has_report_about_us);
    EXPECT_EQ(parsed.report_about_us.cumulative_lost, 7);
    // 3 * 100 / 256 is 1.17 and is reported as 2, so the percentage is rounded up.
    EXPECT_EQ(parsed.report_about_us.loss_percent, 2u) << "fraction 3 of 256";
    EXPECT_EQ(parsed.report_about_us.extended_highest_sequence, 0x10005u);
    EXPECT_STREQ(parsed.cname, "0a0b0c0d0e0f@192.0.2.7");
    EXPECT_TRUE(parsed.bye_for_sender);
    // Only the SDES and the APP packet come back as items. The report and the BYE show up in the
    // parsed fields instead.
    ASSERT_EQ(parsed.item_count, 2u);
    EXPECT_EQ(items[0].packet_type, 202);
    EXPECT_EQ(items[1].packet_type, 204);
    EXPECT_EQ(items[1].count, 3);
    EXPECT_EQ(items[1].length, 8u);
    EXPECT_EQ(std::memcmp(items[1].data, "RTT ", 4), 0);
}

TEST(RtcpCompoundParser, NegativeCumulativeLossIsSignExtended) {
    auto compound = peerCompound();
    // Offset 12 follows the 4-byte header, the sender's SSRC and the SSRC of the block. The lower
    // 24 bits, 0xFFFFFE, have to be read as -2 and not as 16777214.
    rtp_bytes::store32(compound.data() + 12, 0xFFFFFFFE);  // fraction 255, cumulative -2
    RtcpParsedCompound parsed{};
    ASSERT_EQ(parse(compound, parsed), RTP_OK);
    EXPECT_EQ(parsed.report_about_us.cumulative_lost, -2);
    EXPECT_EQ(parsed.report_about_us.loss_percent, 100u);
}

// One change to the valid compound: apply edits the bytes in place, and expected is the code the
// parser must then return.
struct Corruption {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    uint32_t expected;
};

class RtcpCompoundCorruption : public ::testing::TestWithParam<Corruption> {};

TEST_P(RtcpCompoundCorruption, IsRefused) {
    auto compound = peerCompound();
    GetParam().apply(compound);
    RtcpParsedCompound parsed{};
    EXPECT_EQ(parse(compound, parsed), GetParam().expected);
}

// Each entry breaks one rule and leaves the rest intact, so a refusal can be traced to it. For
// example, 0x82 announces two blocks, which need 56 bytes, while the RR's length still says 32.
const Corruption kCorruptions[] = {
    {"BlockCountAgainstLength", [](auto& c) { c[0] = 0x82; }, RTP_ERR_MALFORMED},
    {"LengthPastEnd", [](auto& c) { c[3] = 0x40; }, RTP_ERR_MALFORMED},
    {"NotMultipleOfFour", [](auto& c) { c.push_back(0); }, RTP_ERR_MALFORMED},
    {"FirstNotReport", [](auto& c) { c[1] = 202; }, RTP_ERR_MALFORMED},
    {"Version1", [](auto& c) { c[0] = 0x41; }, RTP_ERR_MALFORMED},
    {"SecondSdes",
     [](auto& c) {
         // The SDES is copied out first, because inserting a vector's own range into itself is not
         // allowed.
         const std::vector<uint8_t> sdes(c.begin() + 32, c.begin() + 68);
         c.insert(c.begin() + 68, sdes.begin(), sdes.end());
     },
     RTP_ERR_MALFORMED},
    {"SdesOfAnotherSsrc", [](auto& c) { c[32 + 7] ^= 1; }, RTP_ERR_MALFORMED},
    {"SdesWithoutCname", [](auto& c) { c[32 + 8] = 2; }, RTP_ERR_MALFORMED},
    {"SdesGarbageAfterEnd", [](auto& c) { c[32 + 8 + 2 + 22 + 1] = 9; }, RTP_ERR_MALFORMED},
    {"AppOfAnotherSsrc", [](auto& c) { c[c.size() - 9] ^= 1; }, RTP_ERR_MALFORMED},
    {"AppAfterBye",
     [](auto& c) {
         const std::vector<uint8_t> app(c.end() - 16, c.end());
         appendBye(c, kPeerSsrc);
         c.insert(c.end(), app.begin(), app.end());
     },
     RTP_ERR_MALFORMED},
    {"ByeListPastPacket",
     [](auto& c) {
         appendBye(c, kPeerSsrc);
         // The BYE now announces two sources, but its length has room for one.
         c[c.size() - 8] = 0x82;
     },
     RTP_ERR_MALFORMED},
    {"SecondReportAboutUs",
     [](auto& c) {
         // A well-formed RR of another sender whose only block is again about our SSRC. The
         // structure stays valid, so the parser answers with a code of its own and not with the
         // malformed one.
         std::vector<uint8_t> rr = {0x81, 201, 0, 7, 0x0B, 0x0B, 0x0B, 0x0B};
         rr.resize(32, 0);
         rtp_bytes::store32(rr.data() + 8, kOwnSsrc);
         c.insert(c.begin() + 32, rr.begin(), rr.end());
     },
     RTP_ERR_OWN_SSRC},
};

// The entry's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rtcp, RtcpCompoundCorruption, ::testing::ValuesIn(kCorruptions),
                         [](const auto& test_case) { return std::string(test_case.param.name); });
