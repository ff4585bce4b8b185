// Base64 codec: the fixed cases, the refusals, and agreement with Botan's codec on random data.
#include "htc_base64.h"

#include <gtest/gtest.h>

#include <botan/base64.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Encoded text, or "-1" when the encoder refused.
std::string encode(const std::string& input, int32_t out_size) {
    // One spare character filled with '#' lies behind the room given to the encoder. Since the
    // encoder is told only out_size, the marker right after the result must survive.
    std::vector<char> out(static_cast<size_t>(out_size) + 1, '#');
    int32_t written = htc_base64_encode(out.data(), out_size, reinterpret_cast<const uint8_t*>(input.data()),
                                        static_cast<int32_t>(input.size()));
    if (written < 0) {
        // A refusal comes back as text, so one string comparison covers both outcomes. Encoded
        // text cannot be mistaken for it, because '-' is not in the alphabet used here.
        return std::to_string(written);
    }
    EXPECT_EQ(out[static_cast<size_t>(written)], '#') << "no terminating zero is written";
    return std::string(out.data(), static_cast<size_t>(written));
}

std::string decode(const std::string& input, int32_t out_size) {
    // The filler 0xEE plays the same part as '#' above, and the spare byte keeps the check valid
    // when the result fills the room completely or the room is 0.
    std::vector<uint8_t> out(static_cast<size_t>(out_size) + 1, 0xEE);
    int32_t written =
        htc_base64_decode(out.data(), out_size, input.data(), static_cast<int32_t>(input.size()));
    if (written < 0) {
        return std::to_string(written);
    }
    EXPECT_EQ(out[static_cast<size_t>(written)], 0xEE) << "nothing is written past the result";
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written));
}

// One row for either direction. The input is a std::string so that it carries its length and may
// contain a zero byte, as OneZeroByte does.
struct CodecCase {
    const char* name;
    std::string input;
    int32_t out_size;
    std::string expected;  // "-1" for a refusal
};

void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.name;
}

class Base64Encode : public ::testing::TestWithParam<CodecCase> {};
class Base64Decode : public ::testing::TestWithParam<CodecCase> {};

TEST_P(Base64Encode, Table) {
    EXPECT_EQ(encode(GetParam().input, GetParam().out_size), GetParam().expected);
}
TEST_P(Base64Decode, Table) {
    EXPECT_EQ(decode(GetParam().input, GetParam().out_size), GetParam().expected);
}

std::string caseName(const ::testing::TestParamInfo<CodecCase>& info) {
    return info.param.name;
}

// AllAlphabetEnds is chosen by its bits: fb ff bf splits into the six-bit values 62, 63, 62, 63,
// which are the last two characters of the alphabet. Four input bytes need two groups of four
// characters, so a room of 7 is refused as a whole instead of returning the first group.
INSTANTIATE_TEST_SUITE_P(Htc, Base64Encode,
                         ::testing::Values(CodecCase{"ThreeLetters", "abc", 4, "YWJj"},
                                           CodecCase{"OneZeroByte", std::string(1, '\0'), 4, "AA=="},
                                           CodecCase{"TwoBytes", "ab", 4, "YWI="},
                                           CodecCase{"AllAlphabetEnds", "\xfb\xff\xbf", 4, "+/+/"},
                                           CodecCase{"ExactRoom", "abcdef", 8, "YWJjZGVm"},
                                           CodecCase{"NoRoomForTheRest", "abcd", 7, "-1"},
                                           CodecCase{"OutBelowFour", "a", 3, "-1"},
                                           CodecCase{"EmptyInput", "", 8, "-1"}),
                         caseName);

// White space is skipped, padding may be missing, and what follows the padding is ignored. A
// single left-over character is refused because its six bits do not make a byte. YWJjYQ decodes to
// 3 + 1 bytes, so a room of 3 is too small although the first group would fit.
INSTANTIATE_TEST_SUITE_P(
    Htc, Base64Decode,
    ::testing::Values(
        CodecCase{"ThreeLetters", "YWJj", 3, "abc"}, CodecCase{"SpaceInside", "YW Jj", 3, "abc"},
        CodecCase{"LineBreaks", "YW\r\nJj\t", 3, "abc"}, CodecCase{"TwoCharacters", "YQ", 1, "a"},
        CodecCase{"ThreeCharacters", "YWI", 2, "ab"}, CodecCase{"Padded", "YQ==", 8, "a"},
        CodecCase{"IgnoredAfterPadding", "YQ==!!garbage", 8, "a"}, CodecCase{"SingleCharacter", "Y", 8, "-1"},
        CodecCase{"DanglingCharacter", "YWJjZ", 8, "-1"}, CodecCase{"OutsideAlphabet", "YW*j", 8, "-1"},
        CodecCase{"HighByte", "YW\xc3\xa9", 8, "-1"}, CodecCase{"TooLittleRoom", "YWJj", 2, "-1"},
        CodecCase{"TooLittleRoomForTail", "YWJjYQ", 3, "-1"}, CodecCase{"EmptyInput", "", 8, "-1"},
        CodecCase{"ZeroRoom", "YWJj", 0, "-1"}),
    caseName);

TEST(Base64, RefusesNullPointers) {
    char text[8];
    uint8_t bytes[8];
    const uint8_t input[1] = {1};
    EXPECT_EQ(htc_base64_encode(nullptr, 8, input, 1), -1);
    EXPECT_EQ(htc_base64_encode(text, 8, nullptr, 1), -1);
    EXPECT_EQ(htc_base64_decode(nullptr, 8, "YWJj", 4), -1);
    EXPECT_EQ(htc_base64_decode(bytes, 8, nullptr, 4), -1);
}

// Botan's codec is the independent reference: same text for random data, and the text decodes back.
TEST(Base64, AgreesWithBotanOnRandomData) {
    // The seed differs from run to run; the trace prints it with a failure, so that the failing
    // data can be produced again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 1 to 200, which covers the three possible remainders modulo 3. Length 0
        // is left out because the encoder refuses empty input.
        std::vector<uint8_t> data(1 + random() % 200);
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(random());
        }
        std::string reference = Botan::base64_encode(data.data(), data.size());
        // The buffers are exactly as long as the results here and below. The encoder may not ask
        // for room for a terminator, and the decoder may not ask for three bytes for a padded last
        // group.
        std::vector<char> text(reference.size());
        ASSERT_EQ(htc_base64_encode(text.data(), static_cast<int32_t>(text.size()), data.data(),
                                    static_cast<int32_t>(data.size())),
                  static_cast<int32_t>(reference.size()));
        ASSERT_EQ(std::string(text.data(), text.size()), reference);
        std::vector<uint8_t> back(data.size());
        ASSERT_EQ(htc_base64_decode(back.data(), static_cast<int32_t>(back.size()), text.data(),
                                    static_cast<int32_t>(text.size())),
                  static_cast<int32_t>(data.size()));
        ASSERT_EQ(back, data);
    }
}

}  // namespace
