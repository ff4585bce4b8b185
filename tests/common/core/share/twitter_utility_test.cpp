// The room's post text: the budget of 140 characters with its link, cuts at character boundaries, the
// first text shortened before the second, and templates that are not the expected five conversions.

#include <TwitterUtility.h>
#include <utf8_util.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

std::tm at(int hour, int minute, int second) {
    std::tm time{};
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

const std::string kTemplate = "%s plays in %s (%d:%d:%d)";
const std::string kLink = "https://rooms.example.invalid/r/42";
const std::string kEllipsis = "\xE2\x80\xA6";  // one character, three bytes

std::size_t characters(const std::string& text) {
    return utf8_strlen(text);
}

TEST(TwitterUtility, ShortTextsStayWholeWithTheTimeAndTheLink) {
    EXPECT_EQ(TwitterUtility::buildTweet(kTemplate, "Ada", "Jam", kLink, kEllipsis, at(9, 5, 7)),
              "Ada plays in Jam (9:5:7) " + kLink);
    EXPECT_EQ(TwitterUtility::buildTweet("100%% %s%s%d%d%d", "a", "b", "", kEllipsis, at(23, 59, 58)),
              "100% ab235958");
    EXPECT_EQ(TwitterUtility::buildTweet(kTemplate, "", "", kLink, kEllipsis, at(0, 0, 0)),
              " plays in  (0:0:0) " + kLink);
}

TEST(TwitterUtility, AThreeCharacterFirstTextIsKeptAndOnlyTheSecondIsShortened) {
    const std::string post =
        TwitterUtility::buildTweet(kTemplate, "Ada", repeat("r", 300), kLink, kEllipsis, at(12, 30, 45));
    ASSERT_EQ(post.rfind("Ada plays in rrr", 0), 0U) << post;
    EXPECT_NE(post.find("r" + kEllipsis + " (12:30:45) " + kLink), std::string::npos) << post;
    EXPECT_EQ(characters(post), TwitterUtility::kMaxCharacters);
}

TEST(TwitterUtility, LongMultiByteTextsAreCutAtCharactersAndTheLinkAlwaysFits) {
    const std::string first = repeat("\xE3\x81\x82", 100);       // 100 three-byte characters
    const std::string second = repeat("\xF0\x9F\x8E\xB5", 100);  // 100 four-byte characters
    const std::string post =
        TwitterUtility::buildTweet(kTemplate, first, second, kLink, kEllipsis, at(1, 2, 3));
    ASSERT_FALSE(post.empty());
    EXPECT_EQ(characters(post), TwitterUtility::kMaxCharacters);
    // Every byte belongs to a counted character: nothing was cut inside one.
    std::vector<std::size_t> sizes;
    EXPECT_EQ(utf8_bsize_from_utflen(utf8_strlen(post, &sizes), sizes), post.size());
    EXPECT_EQ(post.substr(post.size() - kLink.size() - 1), " " + kLink);
    // The first text was shortened (with the ellipsis) and so was the second.
    EXPECT_NE(post.find("\xE3\x81\x82" + kEllipsis + " plays in "), std::string::npos);
    EXPECT_NE(post.find("\xF0\x9F\x8E\xB5" + kEllipsis + " (1:2:3)"), std::string::npos);
}

TEST(TwitterUtility, AnInvalidOrCutOffTailIsDropped) {
    EXPECT_EQ(TwitterUtility::buildTweet("%s|%s%d%d%d", "ab\xE3\x81",
                                         "c\xFF"
                                         "d",
                                         "", kEllipsis, at(0, 0, 0)),
              "ab|c000");
}

TEST(TwitterUtility, OnlyTheFiveConversionsInOrderAreAccepted) {
    for (const char* bad : {"", "%s %s %d %d", "%s %d %s %d %d", "%s %s %d %d %d %d", "%s %s %d %d %x",
                            "%s %s %d %d %d %", "%s %s %5d %d %d", "%n%s %s %d %d %d"}) {
        EXPECT_EQ(TwitterUtility::buildTweet(bad, "Ada", "Jam", kLink, kEllipsis, at(1, 2, 3)), "") << bad;
    }
}

TEST(TwitterUtility, AFixedTextThatLeavesNoRoomGivesNoPost) {
    const std::string long_template = repeat("x", 120) + "%s%s%d%d%d";
    EXPECT_EQ(TwitterUtility::buildTweet(long_template, "Ada", "Jam", kLink, kEllipsis, at(1, 2, 3)), "");
    // Without the link the same template has room for both texts.
    EXPECT_EQ(TwitterUtility::buildTweet(long_template, "Ada", "Jam", "", kEllipsis, at(1, 2, 3)),
              repeat("x", 120) + "AdaJam123");
}

}  // namespace
