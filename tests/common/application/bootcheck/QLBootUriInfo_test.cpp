// Launch links read into the fixed record: Base64 inputs as the shell receives them (encoded with
// coreutils base64), the scheme in any letter case, and the keyword and pair rules on decoded texts.

#include <QLBootUriInfo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

// Feeds launch texts to QLBootUriInfo_ReadLaunchUri and already decoded texts to
// QLBootUriInfo_ReadText, and compares the record they fill. The return value tells only whether
// the text is the VST warning; how a link was read shows in the record alone. Pairs are taken from
// left to right up to the first one that breaks a rule, and what was stored before it stays. The
// defaults below describe a decoded text without any pairs, so a case lists only what differs from
// that.
struct UriCase {
    const char* name;
    // Holds the Base64 form, with or without the scheme; the comment above a case in the table
    // gives the decoded text.
    std::string uri;  // as the shell receives it
    uint32_t kind = QL_URI_KIND_NONE;
    int32_t mode = QL_URI_MODE_NONE;
    // Tells two empty results apart: a text that decodes but names no pid keeps this value, while
    // one that cannot be decoded gives 0. That is why the cases that fail to decode set .pid = 0.
    uint32_t pid = QL_URI_PID_NONE;
    const char* groupname = "";
    const char* nickname = "";
    const char* password = "";
    const char* key = "";
    const char* code = "";
    const char* xid = "";
};

// Makes googletest print the case name in failure messages instead of the bytes of the struct.
void PrintTo(const UriCase& c, std::ostream* os) {
    *os << c.name;
}

// Bounded by the size of the field, so a field without a terminating zero is not read past its
// end. Anything behind a zero byte inside the field is not seen.
std::string text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Compares the unset fields as well, so a pair that was read although the reading should have
// stopped is noticed. The appendage can hold zero bytes and is compared in tests of its own.
void expectRecord(const UriCase& c, const QUORALINE_URI_INFO& info) {
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.mode, c.mode);
    EXPECT_EQ(info.pid, c.pid);
    EXPECT_EQ(text(info.groupname, sizeof(info.groupname)), c.groupname);
    EXPECT_EQ(text(info.nickname, sizeof(info.nickname)), c.nickname);
    EXPECT_EQ(text(info.password, sizeof(info.password)), c.password);
    EXPECT_EQ(text(info.key, sizeof(info.key)), c.key);
    EXPECT_EQ(text(info.code, sizeof(info.code)), c.code);
    EXPECT_EQ(text(info.xid, sizeof(info.xid)), c.xid);
}

class LaunchUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(LaunchUriTest, FillsTheRecord) {
    const UriCase& c = GetParam();
    QUORALINE_URI_INFO info;
    std::memset(&info, 0xA5, sizeof(info));  // every field must be written, whatever was there
    // With no plug-in running the result is false for links that decode and for those that do not.
    EXPECT_FALSE(QLBootUriInfo_ReadLaunchUri(c.uri, false, &info));
    expectRecord(c, info);
}

// "joingroup?mode=2&xid=" followed by 3 * n letters "a" (the quantum "YWFh"): 1023 bytes decode, 1026 do not.
std::string longJoin(size_t quanta) {
    // The prefix is 28 Base64 characters for 21 bytes, a multiple of three, so it needs no padding
    // and more quanta can follow directly. 334 quanta give 21 + 1002 = 1023 bytes and 335 give
    // 1026. Even in the link that decodes, the xid value is far too long for its field, so the
    // record keeps mode 2 and an empty xid.
    std::string uri = "am9pbmdyb3VwP21vZGU9MiZ4aWQ9";
    for (size_t i = 0; i < quanta; ++i) {
        uri += "YWFh";
    }
    return uri;
}

const std::string kJoinGroupAB =
    "am9pbmdyb3VwP21vZGU9MiZncm91cG5hbWU9YSUyMGI=";  // joingroup?mode=2&groupname=a%20b

// The keyword may stand anywhere, and join wins even when leave comes first. Stopping and dropping
// differ from failing: a bad pair ends the reading but keeps the kind and the earlier pairs. For
// groupname=a&mode=1&groupname=b&password=p the second groupname ends it, leaving "a", mode 1 and
// no password. A mode must be a single digit in range, so 5, 12 and an empty value all stop. A pid
// may be empty, which gives 0, but 4294967296 no longer fits 32 bits and stops.
INSTANTIATE_TEST_SUITE_P(
    Links, LaunchUriTest,
    ::testing::Values(
        UriCase{
            .name = "JoinWithModeAndGroup", .uri = kJoinGroupAB, .kind = 1, .mode = 2, .groupname = "a b"},
        UriCase{.name = "SchemeSkipped",
                .uri = "veltrano2:" + kJoinGroupAB,
                .kind = 1,
                .mode = 2,
                .groupname = "a b"},
        UriCase{.name = "SchemeInCapitals",
                .uri = "VELTRANO2:" + kJoinGroupAB,
                .kind = 1,
                .mode = 2,
                .groupname = "a b"},
        UriCase{.name = "SchemeMixedCase",
                .uri = "VeLtRaNo2:" + kJoinGroupAB,
                .kind = 1,
                .mode = 2,
                .groupname = "a b"},
        // Only the first ten characters may be the scheme; anywhere else its ":" is not Base64.
        UriCase{.name = "SchemeNotFirst", .uri = " veltrano2:" + kJoinGroupAB, .pid = 0},
        UriCase{.name = "SchemeTwice", .uri = "veltrano2:veltrano2:" + kJoinGroupAB, .pid = 0},
        UriCase{.name = "SchemeOnly", .uri = "veltrano2:", .pid = 0},
        UriCase{.name = "Empty", .uri = "", .pid = 0},
        UriCase{.name = "NotBase64", .uri = "joingroup?mode=1", .pid = 0},
        UriCase{.name = "DecodesToMaximum", .uri = longJoin(334), .kind = 1, .mode = 2},
        UriCase{.name = "DecodesPastMaximum", .uri = longJoin(335), .pid = 0},
        // joingroup/?mode=5
        UriCase{.name = "SlashThenModeOutOfRange", .uri = "am9pbmdyb3VwLz9tb2RlPTU=", .kind = 1},
        // joingroup//?mode=1: one slash is skipped, the second ends the reading
        UriCase{.name = "TwoSlashes", .uri = "am9pbmdyb3VwLy8/bW9kZT0x", .kind = 1},
        // joingroup?mode=1&Groupname=x
        UriCase{.name = "UpperCaseKeyStops",
                .uri = "am9pbmdyb3VwP21vZGU9MSZHcm91cG5hbWU9eA==",
                .kind = 1,
                .mode = 1},
        // joingroup?groupname=a&passWord=p
        UriCase{.name = "UpperCaseInsideKeyStops",
                .uri = "am9pbmdyb3VwP2dyb3VwbmFtZT1hJnBhc3NXb3JkPXA=",
                .kind = 1,
                .groupname = "a"},
        // joingroup?mode=1&group1=x
        UriCase{
            .name = "DigitInKeyStops", .uri = "am9pbmdyb3VwP21vZGU9MSZncm91cDE9eA==", .kind = 1, .mode = 1},
        // joingroup?groupname=a&mode=1&groupname=b&password=p
        UriCase{.name = "RepeatedKeyStopsAtSecond",
                .uri = "am9pbmdyb3VwP2dyb3VwbmFtZT1hJm1vZGU9MSZncm91cG5hbWU9YiZwYXNzd29yZD1w",
                .kind = 1,
                .mode = 1,
                .groupname = "a"},
        // joingroup?foo=1&mode=1
        UriCase{.name = "UnknownKeyStops", .uri = "am9pbmdyb3VwP2Zvbz0xJm1vZGU9MQ==", .kind = 1},
        // joingroup?=1&mode=1
        UriCase{.name = "EmptyKeyStops", .uri = "am9pbmdyb3VwPz0xJm1vZGU9MQ==", .kind = 1},
        // joingroup?mode=1&groupname
        UriCase{.name = "KeyWithoutEqualsAtEndDropped",
                .uri = "am9pbmdyb3VwP21vZGU9MSZncm91cG5hbWU=",
                .kind = 1,
                .mode = 1},
        // joingroup?mode=1&
        UriCase{.name = "TrailingAmpersand", .uri = "am9pbmdyb3VwP21vZGU9MSY=", .kind = 1, .mode = 1},
        // joingroup?
        UriCase{.name = "QuestionMarkAlone", .uri = "am9pbmdyb3VwPw==", .kind = 1},
        // joingroup?mode=12
        UriCase{.name = "ModeTwoDigits", .uri = "am9pbmdyb3VwP21vZGU9MTI=", .kind = 1},
        // joingroup?mode=&groupname=g
        UriCase{.name = "ModeEmptyStops", .uri = "am9pbmdyb3VwP21vZGU9Jmdyb3VwbmFtZT1n", .kind = 1},
        // joingroup?pid=4294967295
        UriCase{
            .name = "PidLargest", .uri = "am9pbmdyb3VwP3BpZD00Mjk0OTY3Mjk1", .kind = 1, .pid = 4294967295u},
        // joingroup?pid=4294967296&mode=1
        UriCase{.name = "PidTooLargeStops", .uri = "am9pbmdyb3VwP3BpZD00Mjk0OTY3Mjk2Jm1vZGU9MQ==", .kind = 1},
        // joingroup?pid=&mode=1
        UriCase{
            .name = "PidEmptyIsZero", .uri = "am9pbmdyb3VwP3BpZD0mbW9kZT0x", .kind = 1, .mode = 1, .pid = 0},
        // joingroup?pid=12a&mode=1
        UriCase{.name = "PidNotDigitsStops", .uri = "am9pbmdyb3VwP3BpZD0xMmEmbW9kZT0x", .kind = 1},
        // joingroup?password=a=b&mode=1
        UriCase{.name = "ValueKeepsEquals",
                .uri = "am9pbmdyb3VwP3Bhc3N3b3JkPWE9YiZtb2RlPTE=",
                .kind = 1,
                .mode = 1,
                .password = "a=b"},
        // joingroup?password=&mode=2
        UriCase{
            .name = "EmptyValueStored", .uri = "am9pbmdyb3VwP3Bhc3N3b3JkPSZtb2RlPTI=", .kind = 1, .mode = 2},
        // joingroup?groupname=%zz&mode=1
        UriCase{.name = "MalformedEscapeStops", .uri = "am9pbmdyb3VwP2dyb3VwbmFtZT0lenombW9kZT0x", .kind = 1},
        // joingroup?groupname=a+b
        UriCase{
            .name = "PlusIsSpace", .uri = "am9pbmdyb3VwP2dyb3VwbmFtZT1hK2I=", .kind = 1, .groupname = "a b"},
        // xxjoingroup?mode=0
        UriCase{.name = "KeywordAnywhere", .uri = "eHhqb2luZ3JvdXA/bW9kZT0w", .kind = 1, .mode = 0},
        // leavegroup joingroup?mode=3
        UriCase{
            .name = "JoinWinsOverLeave", .uri = "bGVhdmVncm91cCBqb2luZ3JvdXA/bW9kZT0z", .kind = 1, .mode = 3},
        // leavegroup?groupname=x
        UriCase{.name = "LeaveReadsNoPairs", .uri = "bGVhdmVncm91cD9ncm91cG5hbWU9eA==", .kind = 2},
        // login?key=k1&code=c%2F2&xid=x3
        UriCase{.name = "LoginFields",
                .uri = "bG9naW4/a2V5PWsxJmNvZGU9YyUyRjImeGlkPXgz",
                .kind = 3,
                .key = "k1",
                .code = "c/2",
                .xid = "x3"},
        // hello?mode=1
        UriCase{.name = "NoKeyword", .uri = "aGVsbG8/bW9kZT0x"}),
    [](const ::testing::TestParamInfo<UriCase>& tested) { return std::string(tested.param.name); });

TEST(LaunchUri, VstWarnIsTheWarningOnlyWhileAPluginRuns) {
    // The scheme is optional and its letter case does not matter. The word is compared as a
    // prefix, so "vstwarnmore" counts as the warning too.
    for (const char* uri : {"veltrano2:vstwarn", "VELTRANO2:vstwarn", "vstwarn", "veltrano2:vstwarnmore"}) {
        // A new zeroed record for every text: kind and pid still 0 afterwards fit a warning that
        // leaves the record unread.
        QUORALINE_URI_INFO info{};
        EXPECT_TRUE(QLBootUriInfo_ReadLaunchUri(uri, true, &info)) << uri;
        EXPECT_EQ(info.kind, QL_URI_KIND_NONE) << uri;
        EXPECT_EQ(info.pid, 0u) << uri;
    }
    // Without a plug-in the same text is Base64: it decodes to five bytes without a keyword, so the
    // record is the decoded one (pid 0xFFFFFFFF), not the untouched one.
    QUORALINE_URI_INFO info{};
    EXPECT_FALSE(QLBootUriInfo_ReadLaunchUri("veltrano2:vstwarn", false, &info));
    EXPECT_EQ(info.kind, QL_URI_KIND_NONE);
    EXPECT_EQ(info.pid, QL_URI_PID_NONE);
    // While a plug-in runs, anything else is still a link.
    EXPECT_FALSE(QLBootUriInfo_ReadLaunchUri("veltrano2:" + kJoinGroupAB, true, &info));
    EXPECT_EQ(info.kind, QL_URI_KIND_JOINGROUP);
    // One letter short of the word, so it is handled as a link although a plug-in runs.
    EXPECT_FALSE(QLBootUriInfo_ReadLaunchUri("veltrano2:vstwar", true, &info));
}

/** A decoded text of a keyword, one key and a value of `length` bytes (written as "%41" escapes when
 *  `escaped`, so the limit is on the decoded bytes), then a pair that must be read only if it fits. */
std::string fieldText(const char* keyword, const char* key, size_t length, bool escaped) {
    // An escaped value is three times as long as what it decodes to: 127 bytes become 381
    // characters. A limit applied to the undecoded text would therefore refuse values that fit.
    std::string value;
    for (size_t i = 0; i < length; ++i) {
        value += escaped ? "%41" : "A";
    }
    // The xid pair comes last on purpose: it is filled only when the reading got past the field
    // under test.
    return std::string(keyword) + "?" + key + "=" + value + "&xid=after";
}

// Turns the key of a pair into the stored text, so one loop can cover fields of different sizes.
std::string fieldOf(const QUORALINE_URI_INFO& info, const std::string& key) {
    if (key == "groupname")
        return text(info.groupname, sizeof(info.groupname));
    if (key == "nickname")
        return text(info.nickname, sizeof(info.nickname));
    if (key == "password")
        return text(info.password, sizeof(info.password));
    if (key == "appendage")
        return text(info.appendage, sizeof(info.appendage));
    if (key == "key")
        return text(info.key, sizeof(info.key));
    if (key == "code")
        return text(info.code, sizeof(info.code));
    // Matches neither a run of "A" nor the empty text, so a key missing from the list above makes
    // the test fail instead of passing unnoticed.
    return "?";
}

// The last byte is kept for the terminating zero: a groupname of 127 bytes is stored in its
// 128-byte field, one of 128 bytes is not. A value that is too long is dropped whole and not cut
// to size.
TEST(LaunchUriText, EachTextFieldTakesOneByteLessThanItsSizeAndStaysEmptyBeyond) {
    const struct {
        const char* key;
        size_t size;
    } fields[] = {{"groupname", 128}, {"nickname", 64}, {"password", 128},
                  {"appendage", 256}, {"key", 128},     {"code", 32}};
    for (const auto& field : fields) {
        for (bool escaped : {false, true}) {
            QUORALINE_URI_INFO info{};
            // The key and code fields are filled under the join keyword too, so the pairs that are
            // read do not depend on the keyword being login.
            QLBootUriInfo_ReadText(fieldText("joingroup", field.key, field.size - 1, escaped).c_str(), &info);
            EXPECT_EQ(fieldOf(info, field.key), std::string(field.size - 1, 'A')) << field.key;
            EXPECT_STREQ(info.xid, "after") << field.key;

            // Uses the record of the successful read again. It still holds the long value and
            // "after", so the empty fields checked next also prove that a new reading clears what
            // was there.
            QLBootUriInfo_ReadText(fieldText("joingroup", field.key, field.size, escaped).c_str(), &info);
            EXPECT_EQ(fieldOf(info, field.key), "") << field.key << " of " << field.size << " bytes";
            EXPECT_STREQ(info.xid, "") << "the reading ends at the field that does not fit";
            EXPECT_EQ(info.kind, QL_URI_KIND_JOINGROUP);
        }
    }
}

TEST(LaunchUriText, EscapedBytesReachTheAppendageWhole) {
    QUORALINE_URI_INFO info{};
    QLBootUriInfo_ReadText("joingroup?appendage=room%00%02%01%02&mode=0", &info);
    // "room", the four escaped bytes and the terminating zero make nine bytes. They are compared
    // with memcmp because a string comparison would end at the zero right after "room".
    const unsigned char expected[] = {'r', 'o', 'o', 'm', 0, 2, 1, 2, 0};
    EXPECT_EQ(std::memcmp(info.appendage, expected, sizeof(expected)), 0);
    // The mode stands behind the appendage, so reading it shows that a decoded zero byte does not
    // end the text.
    EXPECT_EQ(info.mode, 0);
}

TEST(LaunchUriText, NullArgumentsChangeNothing) {
    QUORALINE_URI_INFO info{};
    // A marker that no reading would produce: a null text must leave the record as it is, unlike a
    // text that fails to decode, which resets it.
    info.kind = 7;
    QLBootUriInfo_ReadText(nullptr, &info);
    EXPECT_EQ(info.kind, 7u);
    QLBootUriInfo_ReadText("leavegroup", nullptr);
    // The same text with a plug-in running returns true when there is a record, so a null record
    // takes precedence over the warning.
    EXPECT_FALSE(QLBootUriInfo_ReadLaunchUri("vstwarn", true, nullptr));
}

}  // namespace
