// Text splitting and trimming, versions, path joining, UUID texts and Base64.

#include <Base64Codec.h>
#include <PathUtility.h>
#include <StringUtility.h>
#include <UuidGenerator.h>
#include <Version.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

using Parts = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string text;
    bool skip_empty;
    Parts expected;
};

const SplitCase kSplitCases[] = {
    {"EmptyPartsKept", "a,,b,", false, {"a", "", "b", ""}},
    {"EmptyPartsSkipped", "a,,b,", true, {"a", "b"}},
    {"EmptyTextIsOneEmptyPart", "", false, {""}},
    {"EmptyTextSkippedIsNoPart", "", true, {}},
    {"LeadingSeparatorGivesEmptyFirst", ",a", false, {"", "a"}},
    {"LeadingSeparatorSkipped", ",a", true, {"a"}},
    {"NoSeparator", "abc", false, {"abc"}},
    {"OnlySeparators", ",,", false, {"", "", ""}},
    {"OnlySeparatorsSkipped", ",,", true, {}},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, GivesThePartsInOrder) {
    EXPECT_EQ(StringUtility::split(GetParam().text, ',', GetParam().skip_empty), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StringUtility, Split, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(StringUtility, SplitFirstKeepsTheRestWhole) {
    EXPECT_EQ(StringUtility::splitFirst("a=b=c", '=', false), (Parts{"a", "b=c"}));
    EXPECT_EQ(StringUtility::splitFirst("abc", '=', false), (Parts{"abc"}));
    EXPECT_EQ(StringUtility::splitFirst("=b", '=', false), (Parts{"", "b"}));
    EXPECT_EQ(StringUtility::splitFirst("=b", '=', true), (Parts{"b"}));
    EXPECT_EQ(StringUtility::splitFirst("a=", '=', true), (Parts{"a"}));
}

TEST(StringUtility, ConcatenatePutsTheSeparatorBetweenOnly) {
    EXPECT_EQ(StringUtility::concatenate({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(StringUtility::concatenate({"a"}, ", "), "a");
    EXPECT_EQ(StringUtility::concatenate({}, ", "), "");
    EXPECT_EQ(StringUtility::concatenate({"", ""}, "/"), "/");
}

struct TrimCase {
    const char* name;
    std::string text;
    bool all;
    std::string first;
    std::string last;
    std::string both;
};

const TrimCase kTrimCases[] = {
    {"OneMarkPerEnd", "//a//", false, "/a//", "//a/", "/a/"},
    {"AllMarks", "//a//", true, "a//", "//a", "a"},
    {"OnlyMarksAll", "///", true, "", "", ""},
    {"OnlyMarksOne", "///", false, "//", "//", "/"},
    {"SingleMark", "/", false, "", "", ""},
    {"NoMarks", "a/b", true, "a/b", "a/b", "a/b"},
    {"Empty", "", true, "", "", ""},
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RemovesMarksAtTheEnds) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(StringUtility::trimFirst(c.text, '/', c.all), c.first);
    EXPECT_EQ(StringUtility::trimLast(c.text, '/', c.all), c.last);
    EXPECT_EQ(StringUtility::trim(c.text, '/', c.all), c.both);
}

INSTANTIATE_TEST_SUITE_P(StringUtility, Trim, testing::ValuesIn(kTrimCases),
                         [](const testing::TestParamInfo<TrimCase>& param_info) {
                             return param_info.param.name;
                         });

struct VersionCase {
    const char* name;
    std::string text;
    Version parsed;
    std::optional<Version> or_null;
};

const VersionCase kVersionCases[] = {
    {"Full", "1.2.3", Version(1, 2, 3), Version(1, 2, 3)},
    {"MajorOnly", "7", Version(7, 0, 0), Version(7, 0, 0)},
    {"TwoPieces", "2.5", Version(2, 5, 0), Version(2, 5, 0)},
    {"FourPiecesKeepThree", "1.2.3.4", Version(1, 2, 3), Version(1, 2, 3)},
    {"EmptyMiddleStopsTheParse", "1..3", Version(1, 0, 0), std::nullopt},
    {"LetterPieceStops", "1.x.3", Version(1, 0, 0), std::nullopt},
    {"DigitThenLetterKeepsTheDigit", "1.2b.3", Version(1, 2, 3), Version(1, 2, 3)},
    {"SignsAndBlanks", " -1.+2. 3", Version(-1, 2, 3), Version(-1, 2, 3)},
    {"OutOfRangeStops", "1.99999999999999999999.3", Version(1, 0, 0), std::nullopt},
    {"Empty", "", Version(), std::nullopt},
    {"TrailingDot", "1.2.", Version(1, 2, 0), std::nullopt},
};

class VersionParse : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionParse, ReadsUpToThreeNumbers) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(Version(c.text), c.parsed) << Version(c.text).string();
    EXPECT_EQ(Version::valueOrNull(c.text), c.or_null);
}

INSTANTIATE_TEST_SUITE_P(Version, VersionParse, testing::ValuesIn(kVersionCases),
                         [](const testing::TestParamInfo<VersionCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(Version, StringKeepsSignsAndOrderIsByPart) {
    EXPECT_EQ(Version().string(), "0.0.0");
    EXPECT_EQ(Version(2, -1, 30).string(), "2.-1.30");
    EXPECT_EQ(Version(Version(4, 5, 6)).string(), "4.5.6");
    EXPECT_LT(Version(1, 9, 9), Version(2, 0, 0));
    EXPECT_LT(Version(1, 2, 3), Version(1, 2, 4));
    EXPECT_GT(Version(1, 3, 0), Version(1, 2, 9));
    EXPECT_NE(Version(1, 2, 3), Version(1, 2, 0));
}

TEST(PathUtility, CombineUsesExactlyOneSeparator) {
    EXPECT_EQ(PathUtility::combine("a//", "/b", '/'), "a/b");
    EXPECT_EQ(PathUtility::combine("a", "b"), "a/b");
    EXPECT_EQ(PathUtility::combine("", "b"), "/b");
    EXPECT_EQ(PathUtility::combine("/root/", "sub/file", '/'), "/root/sub/file");
    EXPECT_EQ(PathUtility::combine("C:\\dir\\", "\\f", '\\'), "C:\\dir\\f");
}

bool isUpperHex(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || (c >= 'A' && c <= 'F');
}

TEST(UuidGenerator, GivesRandomVersionFourTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = UuidGenerator::generate(false);
        ASSERT_EQ(uuid.size(), 36U) << uuid;
        for (std::size_t at = 0; at < uuid.size(); ++at) {
            if (at == 8 || at == 13 || at == 18 || at == 23) {
                EXPECT_EQ(uuid[at], '-') << uuid;
            } else {
                EXPECT_TRUE(isUpperHex(uuid[at])) << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 20U);

    const std::string lower = UuidGenerator::generate(true);
    ASSERT_EQ(lower.size(), 36U);
    for (char c : lower) {
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << lower;
    }
}

TEST(Base64Codec, EncodesTheStandardVectors) {
    // RFC 4648 section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(Base64Codec::encode(plain), coded);
        EXPECT_EQ(Base64Codec::decode(coded), plain);
    }
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
        every_byte.push_back(static_cast<char>(b));
    }
    const std::string coded = Base64Codec::encode(every_byte);
    EXPECT_EQ(coded.find('\n'), std::string::npos);
    EXPECT_NE(coded.find('+'), std::string::npos);
    EXPECT_NE(coded.find('/'), std::string::npos);
    EXPECT_EQ(Base64Codec::decode(coded), every_byte);
}

TEST(Base64Codec, DecodeSkipsBlanksAndPaddingAnywhere) {
    EXPECT_EQ(Base64Codec::decode("Zm9v\nYmFy"), "foobar");
    EXPECT_EQ(Base64Codec::decode(" Zm9v\tYm Fy \r\n"), "foobar");
    EXPECT_EQ(Base64Codec::decode("Zm9v=YmFy"), "foobar");
    EXPECT_EQ(Base64Codec::decode("=Zm=9v=="), "foo");
    EXPECT_EQ(Base64Codec::decode("Zg"), "f");  // a last group without padding
    EXPECT_EQ(Base64Codec::decode("Zm8"), "fo");
    EXPECT_EQ(Base64Codec::decode("Zm9v="), "foo");        // padding after a complete group
    EXPECT_EQ(Base64Codec::decode("Zg==Zg=="), "f\x06`");  // read as "ZgZg"
    EXPECT_EQ(Base64Codec::decode("===="), "");
}

TEST(Base64Codec, DecodeOfAForeignCharacterIsEmpty) {
    for (const char* text : {"Zm9v*YmFy", "Zm9v-", "Zm9v_", "Zm9v.", "\x80Zm9v"}) {
        EXPECT_EQ(Base64Codec::decode(text), "") << text;
    }
}

}  // namespace
