#include <TextValidator.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using VELTRANO::TextValidator;

std::string threeByteCharacters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xE3\x81\x82";  // one Japanese letter, three bytes
    }
    return text;
}

struct RangeCase {
    const char* what;
    std::string text;
    std::uint64_t minimum;
    std::uint64_t maximum;
    std::int32_t expected;
};

TEST(TextValidator, RangeFormCountsBytesAndChecksTheRangeFirst) {
    const RangeCase cases[] = {
        {"empty below minimum", "", 1, 63, TextValidator::tooShort},
        {"63 letters fit", std::string(63, 'a'), 1, 63, TextValidator::valid},
        {"64 letters too long", std::string(64, 'a'), 1, 63, TextValidator::tooLong},
        {"21 three-byte characters are 63 bytes", threeByteCharacters(21), 1, 63, TextValidator::valid},
        {"22 three-byte characters are 66 bytes", threeByteCharacters(22), 1, 63, TextValidator::tooLong},
        {"minimum above maximum, empty text", "", 5, 3, TextValidator::invalidRange},
        {"minimum above maximum, long text", std::string(10, 'a'), 5, 3, TextValidator::invalidRange},
        {"one byte is the room name's least", "x", 1, 127, TextValidator::valid},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(TextValidator::validate(c.text, c.minimum, c.maximum), c.expected) << c.what;
    }
}

TEST(TextValidator, MaximumFormNeverReportsTooShort) {
    EXPECT_EQ(TextValidator::validate("", 32), TextValidator::valid);
    EXPECT_EQ(TextValidator::validate(std::string(32, 'a'), 32), TextValidator::valid);
    EXPECT_EQ(TextValidator::validate(std::string(33, 'a'), 32), TextValidator::tooLong);
}

}  // namespace
