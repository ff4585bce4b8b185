// Byte-exact UTF-8 cutting and counting.

#include <utf8_util.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// These constants must stay above the case tables: dynamic initialisation within one file runs in
// order of definition, and the tables concatenate them while being built.
const std::string kThree = "\xE4\xB8\x89";                  // one character of 3 bytes
const std::string kThreeThrees = kThree + kThree + kThree;  // 9 bytes, 3 characters
const std::string kEllipsis = "\xE2\x80\xA6";               // a 3-byte suffix

struct TruncateCase {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string expected;
};

// A limit inside a character backs up to that character's first byte: in the nine-byte text, limit
// 7 points at the second byte of the third character, so the cut falls at 6. In the mixed text the
// characters start at bytes 0, 1 and 3, so limits 3 and 5 both leave 3 bytes.
const TruncateCase kTruncateCases[] = {
    {"WithinTheLimit", "abc", 3, "abc"},
    {"AsciiCut", "abcdef", 4, "abcd"},
    {"NeverSplitsACharacter", kThreeThrees, 7, kThree + kThree},
    {"OnACharacterBoundary", kThreeThrees, 6, kThree + kThree},
    {"BelowTheFirstCharacter", kThreeThrees, 2, ""},
    {"ZeroLimit", "abc", 0, ""},
    {"Empty", "", 5, ""},
    {"MixedWidths", "a\xC3\xA9" + kThree, 3, "a\xC3\xA9"},
    {"MixedWidthsInsideTheThird", "a\xC3\xA9" + kThree, 5, "a\xC3\xA9"},
};

class Utf8Truncate : public testing::TestWithParam<TruncateCase> {};

TEST_P(Utf8Truncate, CutsAtACharacterStart) {
    const TruncateCase& c = GetParam();
    std::string text = c.text;
    utf8_truncate(text, c.limit);
    EXPECT_EQ(text, c.expected);
    // The in-place, copying and size-only forms must agree on the same cut, so a case states its
    // result once.
    EXPECT_EQ(utf8_truncated_string(c.text, c.limit), c.expected);
    EXPECT_EQ(utf8_truncated_size(c.text.data(), c.text.size(), c.limit), c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Truncate, testing::ValuesIn(kTruncateCases),
                         [](const testing::TestParamInfo<TruncateCase>& param_info) {
                             // GoogleTest builds the test name from this, so case names must be
                             // unique and hold only letters, digits and underscores.
                             return param_info.param.name;
                         });

TEST(Utf8, TruncatedSizeOfNoBytesOrOnlyContinuationsIsZero) {
    EXPECT_EQ(utf8_truncated_size(nullptr, 4, 2), 0U);
    // The literal also has a terminating zero; the size 4 passed below leaves it out. Backing up
    // from offset 3 finds no lead byte, so the cut ends at 0.
    const char continuations[] = "\x80\x80\x80\x80";
    EXPECT_EQ(utf8_truncated_size(continuations, 4, 3), 0U);
}

TEST(Utf8, SuffixIsUsedOnlyWhenTheLimitLeavesRoom) {
    // 7 >= 3 + 4: cut to 4 bytes, which keeps one character, then the suffix.
    EXPECT_EQ(utf8_truncated_string(kThreeThrees, 7, kEllipsis), kThree + kEllipsis);
    // 6 < 3 + 4: no suffix, two characters.
    EXPECT_EQ(utf8_truncated_string(kThreeThrees, 6, kEllipsis), kThree + kThree);
    // A text within the limit gets no suffix.
    EXPECT_EQ(utf8_truncated_string("abcdefg", 7, "..."), "abcdefg");
    EXPECT_EQ(utf8_truncated_string("abcdefgh", 7, "..."), "abcd...");
    std::string text = kThreeThrees;
    utf8_truncate(text, 7, kEllipsis);
    EXPECT_EQ(text, kThree + kEllipsis);
}

TEST(Utf8, SafeStrcpyCutsAtACharacterAndTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    utf8_safe_strcpy(buffer, sizeof buffer, kThreeThrees.data(), kThreeThrees.size());
    EXPECT_EQ(std::string(buffer), kThree + kThree);  // 7 bytes of room keep 6

    utf8_safe_strcpy(buffer, sizeof buffer, "abc", 3);
    EXPECT_STREQ(buffer, "abc");

    std::memset(buffer, 'x', sizeof buffer);
    utf8_safe_strcpy(buffer, sizeof buffer, "", 0);
    EXPECT_EQ(buffer[0], '\0');
    // An empty source writes just the terminator and does not pad the rest of the buffer as
    // strncpy would.
    EXPECT_EQ(buffer[1], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // A zero buffer size, a null source and a null destination must each return without writing.
    utf8_safe_strcpy(buffer, 0, "abc", 3);
    utf8_safe_strcpy(buffer, sizeof buffer, nullptr, 3);
    utf8_safe_strcpy(nullptr, sizeof buffer, "abc", 3);
    EXPECT_EQ(buffer[0], 'x');

    utf8_safe_strcpy(buffer, 1, "abc", 3);
    EXPECT_EQ(buffer[0], '\0');
}

struct StrlenCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> sizes;
};

// A malformed byte stops the count instead of being skipped, so a, 0x80, b gives 1 and not 2. Its
// literal is split because a hex escape would otherwise take in the b, and the embedded zero needs
// the explicit length 5 to get into the string.
const StrlenCase kStrlenCases[] = {
    {"Ascii", "abc", {1, 1, 1}},
    {"AllWidths", "a\xC3\xA9\xE4\xB8\x89\xF0\x9F\x8E\xB5", {1, 2, 3, 4}},
    {"CutLastCharacterIsNotCounted", kThree + kThree + "\xE4\xB8", {3, 3}},
    {"NulEndsTheCount", std::string("ab\0cd", 5), {1, 1}},
    {"LoneContinuationEnds",
     "a\x80"
     "b",
     {1}},
    {"OverlongLeadEnds", "a\xC0\x80", {1}},
    {"LeadAboveF4Ends", "a\xF5\x80\x80\x80", {1}},
    {"Empty", "", {}},
};

class Utf8Strlen : public testing::TestWithParam<StrlenCase> {};

TEST_P(Utf8Strlen, CountsCompleteCharacters) {
    const StrlenCase& c = GetParam();
    std::vector<std::size_t> sizes = {99, 99, 99, 99, 99, 99};  // emptied first
    EXPECT_EQ(utf8_strlen(c.text, &sizes), c.sizes.size());
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(utf8_strlen(c.text), c.sizes.size());
}

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8Strlen, testing::ValuesIn(kStrlenCases),
                         [](const testing::TestParamInfo<StrlenCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(Utf8, ByteSizeOfTheFirstCharacters) {
    const std::vector<std::size_t> sizes = {1, 2, 3, 4};
    EXPECT_EQ(utf8_bsize_from_utflen(0, sizes), 0U);
    EXPECT_EQ(utf8_bsize_from_utflen(2, sizes), 3U);
    EXPECT_EQ(utf8_bsize_from_utflen(4, sizes), 10U);
    // Asking for more characters than there are stops at the total, 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(utf8_bsize_from_utflen(9, sizes), 10U);
}

}  // namespace
