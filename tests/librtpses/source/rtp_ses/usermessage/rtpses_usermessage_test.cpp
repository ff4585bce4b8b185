/*
 * Checks the JSON text form of the two parameter records in both directions. getUserMessage must
 * produce an exact layout, and setParamFromUserMessage must accept members in a different order
 * and with extra ones present. A refused message must leave the record as it was, so the refusal
 * tests start from a filled record and compare it afterwards.
 */
#include <RTPSESUserMessage.h>

#include <gtest/gtest.h>

#include <string>

namespace VELTRANO::RTPSESUserMessage {
namespace {

// transactionId sits at the unsigned 32-bit maximum, so a signed or narrower path would show in
// the text or in the round trip.
AudioFmtParams sampleFormat() {
    AudioFmtParams params;
    params.bit = 16;
    params.ch = 2;
    params.freq = 48000;
    params.codecType = 2;
    params.transactionId = 4294967295u;
    params.opcode = AUDFMTOPCODE::confirm;
    return params;
}

// EXPECT rather than ASSERT, so one run reports every member that differs.
void expectSame(const AudioFmtParams& actual, const AudioFmtParams& expected) {
    EXPECT_EQ(actual.bit, expected.bit);
    EXPECT_EQ(actual.ch, expected.ch);
    EXPECT_EQ(actual.freq, expected.freq);
    EXPECT_EQ(actual.codecType, expected.codecType);
    EXPECT_EQ(actual.transactionId, expected.transactionId);
    EXPECT_EQ(actual.opcode, expected.opcode);
}

TEST(RTPSESUserMessage, LabelsAreFixed) {
    EXPECT_STREQ(kAudioFmtLabel, "/rtpses/sauf");
    EXPECT_STREQ(kRecvBufSizeLabel, "/rtpses/rcbf");
}

TEST(RTPSESUserMessageText, AudioFmtWritesItsMembersInOrder) {
    std::string out;
    ASSERT_TRUE(sampleFormat().getUserMessage(out));
    // Pins member order, four-space indentation and the absence of a newline after the closing
    // brace; confirm is written as its number, 3.
    EXPECT_EQ(out,
              "{\n"
              "    \"bit\": 16,\n"
              "    \"ch\": 2,\n"
              "    \"freq\": 48000,\n"
              "    \"codecType\": 2,\n"
              "    \"transactionId\": 4294967295,\n"
              "    \"opcode\": 3\n"
              "}");

    // The 8-bit members must come out as numbers rather than characters, and opcode must keep its
    // sign. Its pattern has no comma because it is the last member.
    AudioFmtParams extremes;
    extremes.bit = 255;
    extremes.codecType = 255;
    extremes.opcode = static_cast<AUDFMTOPCODE>(-2);
    ASSERT_TRUE(extremes.getUserMessage(out));
    EXPECT_NE(out.find("\"bit\": 255,\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"codecType\": 255,\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"opcode\": -2\n"), std::string::npos) << out;
}

TEST(RTPSESUserMessageText, RecvBufSizeWritesOneMember) {
    RecvBufSizeParams params;
    params.currentRecvBufSize = 120;
    // The earlier content must be replaced, not appended to.
    std::string out = "old";
    ASSERT_TRUE(params.getUserMessage(out));
    EXPECT_EQ(out,
              "{\n"
              "    \"currentRecvBufSize\": 120\n"
              "}");
}

TEST(RTPSESUserMessageRead, RoundTripAnyOrderAndExtraMembers) {
    std::string text;
    ASSERT_TRUE(sampleFormat().getUserMessage(text));
    AudioFmtParams read;
    ASSERT_TRUE(read.setParamFromUserMessage(text));
    expectSame(read, sampleFormat());

    // Members are found by name, unknown ones are skipped, and blanks around the object are
    // allowed. The record already holds values from the first read, so each one must be
    // overwritten.
    ASSERT_TRUE(read.setParamFromUserMessage(
        R"( {"opcode": 0, "extra": [1], "transactionId": 7, "codecType": 1, "freq": 44100, "ch": 1, "bit": 16} )"));
    EXPECT_EQ(read.freq, 44100u);
    EXPECT_EQ(read.ch, 1u);
    EXPECT_EQ(read.codecType, 1);
    EXPECT_EQ(read.transactionId, 7u);
    EXPECT_EQ(read.opcode, AUDFMTOPCODE::request);

    RecvBufSizeParams size;
    ASSERT_TRUE(size.setParamFromUserMessage(R"({"other": "x", "currentRecvBufSize": 4294967295})"));
    EXPECT_EQ(size.currentRecvBufSize, 4294967295u);
}

TEST(RTPSESUserMessageRead, EightBitFieldsKeepTheirLowByte) {
    AudioFmtParams read;
    // Range is checked against 32 bits before narrowing: 272 is 0x110 and keeps 0x10 = 16, and
    // 4294967041 is 0xFFFFFF01 and keeps 1. Values past 32 bits are refused instead, as
    // BitPast32Bits shows.
    ASSERT_TRUE(read.setParamFromUserMessage(
        R"({"bit": 272, "ch": 2, "freq": 48000, "codecType": 4294967041, "transactionId": 1, "opcode": 1})"));
    EXPECT_EQ(read.bit, 16);
    EXPECT_EQ(read.codecType, 1);
}

// name becomes the suffix of the generated test name, so it must be unique in the list and use
// only letters and digits.
struct Refusal {
    const char* name;
    const char* json;
};

class RTPSESUserMessageAudioFmtRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(RTPSESUserMessageAudioFmtRefusal, LeavesTheRecordUnchanged) {
    // Most refused texts carry values unlike these, such as freq 44100 against 48000, so a reader
    // that stored members before finding the bad one would be caught.
    AudioFmtParams record = sampleFormat();
    EXPECT_FALSE(record.setParamFromUserMessage(GetParam().json)) << GetParam().json;
    expectSame(record, sampleFormat());
}

// Each text breaks one rule. 2147483648 is one past the signed 32-bit maximum for opcode, and
// 4294967312 is 2^32 + 16, whose low byte alone would look like a valid 16.
INSTANTIATE_TEST_SUITE_P(
    RTPSESUserMessage, RTPSESUserMessageAudioFmtRefusal,
    ::testing::Values(
        Refusal{"OpcodeMissing",
                R"({"bit": 24, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9})"},
        Refusal{
            "OpcodePast32Bits",
            R"({"bit": 24, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 2147483648})"},
        Refusal{"BitNegative",
                R"({"bit": -1, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 1})"},
        Refusal{
            "BitPast32Bits",
            R"({"bit": 4294967312, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 1})"},
        Refusal{"FreqFraction",
                R"({"bit": 16, "ch": 1, "freq": 44100.5, "codecType": 0, "transactionId": 9, "opcode": 1})"},
        Refusal{"ChString",
                R"({"bit": 16, "ch": "1", "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 1})"},
        Refusal{"TransactionNegative",
                R"({"bit": 16, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": -9, "opcode": 1})"},
        Refusal{"TrailingText",
                R"({"bit": 16, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 1} x)"},
        Refusal{"Array",
                R"([{"bit": 16, "ch": 1, "freq": 44100, "codecType": 0, "transactionId": 9, "opcode": 1}])"},
        Refusal{"NotJson", "bit=16"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

TEST(RTPSESUserMessageRead, RecvBufSizeRefusalsLeaveTheRecordUnchanged) {
    RecvBufSizeParams record;
    record.currentRecvBufSize = 80;
    // One record goes through the whole list, so 80 must survive every refusal. 4294967296 is one
    // past the unsigned 32-bit maximum. The quoted "80" equals the stored value, so only the false
    // return reveals whether it was refused.
    for (const char* json :
         {R"({"currentRecvBufSize": -1})", R"({"currentRecvBufSize": 4294967296})",
          R"({"currentRecvBufSize": "80"})", R"({"currentRecvBufSize": 1.5})", R"({})", "[]", ""}) {
        EXPECT_FALSE(record.setParamFromUserMessage(json)) << json;
        EXPECT_EQ(record.currentRecvBufSize, 80u) << json;
    }
}

}  // namespace
}  // namespace VELTRANO::RTPSESUserMessage
