// URI percent coding: the fixed cases, refusals, and a round trip over every byte value.
#include "uriutil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Result text, or "error" when the function refused.
using Coder = uint32_t (*)(const char*, uint32_t, char*, uint32_t);

// The buffer has one byte more than the coder is told about, all filled with '#'. The byte after
// the result must still be '#', which rules out a terminating zero and, at full length, a write
// past the end. The extra byte also makes out.data() valid when out_size is 0.
std::string run(Coder coder, const std::string& input, uint32_t out_size) {
    std::vector<char> out(out_size + 1, '#');
    uint32_t written = coder(input.data(), static_cast<uint32_t>(input.size()), out.data(), out_size);
    if (written == URIUTIL_ERROR) {
        return "error";
    }
    EXPECT_LE(written, out_size);
    EXPECT_EQ(out[written], '#') << "no terminating zero is written";
    return std::string(out.data(), written);
}

// input is a std::string because its length counts, and it may contain zero bytes. name is used as
// the test name suffix.
struct PercentCase {
    const char* name;
    std::string input;
    uint32_t out_size;
    std::string expected;  // "error" for a refusal
};

// GoogleTest finds this by argument type and prints the case name instead of raw bytes.
void PrintTo(const PercentCase& c, std::ostream* os) {
    *os << c.name;
}

class PercentEncode : public ::testing::TestWithParam<PercentCase> {};
class PercentDecode : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentEncode, Table) {
    EXPECT_EQ(run(uriutil_percent_encode, GetParam().input, GetParam().out_size), GetParam().expected);
}
TEST_P(PercentDecode, Table) {
    EXPECT_EQ(run(uriutil_percent_decode, GetParam().input, GetParam().out_size), GetParam().expected);
}

std::string caseName(const ::testing::TestParamInfo<PercentCase>& info) {
    return info.param.name;
}

// An escape takes three bytes, so "a b" needs exactly 5, while " x" cannot place even its first
// escape in 2. Too little room refuses the whole input instead of returning a part. Hex digits are
// written in upper case.
INSTANTIATE_TEST_SUITE_P(Uriutil, PercentEncode,
                         ::testing::Values(PercentCase{"SpaceAndSlash", "a b/c", 64, "a%20b%2Fc"},
                                           PercentCase{"Unreserved", "A-Z._~az09", 64, "A-Z._~az09"},
                                           PercentCase{"HighAndControlBytes", "\xff\n\x01", 64, "%FF%0A%01"},
                                           PercentCase{"PlusIsEncoded", "a+b", 64, "a%2Bb"},
                                           PercentCase{"ExactRoom", "a b", 5, "a%20b"},
                                           PercentCase{"SpaceIntoTwoBytes", " x", 2, "error"},
                                           PercentCase{"CopyIntoFullOut", "abc", 2, "error"},
                                           PercentCase{"Empty", "", 0, ""}),
                         caseName);

// Decoding accepts more than encoding writes: '+' becomes a space, and hex digits may have either
// case. The zero-byte case gives its length of 3 explicitly, since a plain literal would end at
// the zero.
INSTANTIATE_TEST_SUITE_P(Uriutil, PercentDecode,
                         ::testing::Values(PercentCase{"PlusAndEscape", "a+b%2fc", 64, "a b/c"},
                                           PercentCase{"UpperCaseEscape", "%41%7E", 64, "A~"},
                                           PercentCase{"ZeroByte", "x%00y", 64, std::string("x\0y", 3)},
                                           PercentCase{"ExactRoom", "a%20b", 3, "a b"},
                                           PercentCase{"CutEscapeAtEnd", "ab%4", 64, "error"},
                                           PercentCase{"LonePercent", "%", 64, "error"},
                                           PercentCase{"NonHexDigit", "%G1", 64, "error"},
                                           PercentCase{"NonHexSecondDigit", "%1G", 64, "error"},
                                           PercentCase{"SixIntoThree", "abcdef", 3, "error"},
                                           PercentCase{"ZeroRoom", "a", 0, "error"},
                                           PercentCase{"Empty", "", 0, ""}),
                         caseName);

TEST(Percent, EveryByteRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; ++c) {
        // Values from 128 up become negative where char is signed, so a coder that used them
        // unconverted for lookup or shifting would fail here.
        all.push_back(static_cast<char>(c));
    }
    // Three bytes for each of 256 inputs is the upper limit. The 66 single bytes are 52 letters,
    // 10 digits and "-._~", so the real size is 636.
    std::string encoded = run(uriutil_percent_encode, all, 3 * 256);
    ASSERT_NE(encoded, "error");
    // 66 unreserved bytes stay single, the other 190 take three each.
    EXPECT_EQ(encoded.size(), 66u + 3u * 190u);
    // The room is exactly the 256 bytes expected back.
    EXPECT_EQ(run(uriutil_percent_decode, encoded, 256), all);
}

}  // namespace
