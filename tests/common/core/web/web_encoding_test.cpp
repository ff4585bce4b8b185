// Percent-encoding of values, the case-insensitive comparison of header names and the intent address,
// read from a real deployment file.

#include <web_encoding.h>

#include <DeploymentParams.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The name becomes the last part of the generated test name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct EncodingCase {
    const char* name;
    const char* input;
    const char* expected;
};

// Bytes are escaped one at a time: in "a b&c" the blank 0x20 becomes %20 and the ampersand 0x26
// becomes %26, while the two-byte character C3 A9 becomes two escapes.
const EncodingCase kEncodingCases[] = {
    {"BlankAndAmpersand", "a b&c", "a%20b%26c"},          {"UnreservedStay", "~user_1.x-y", "~user_1.x-y"},
    {"ReservedBytes", "+/=?#%", "%2B%2F%3D%3F%23%25"},    {"Utf8BytesUpperCaseDigits", "\xC3\xA9", "%C3%A9"},
    {"ControlAndHighBytes", "\x01\x7F\xFF", "%01%7F%FF"}, {"Empty", "", ""},
};

class PutEncodedString : public ::testing::TestWithParam<EncodingCase> {};

// The "k=" already in the text must survive, since callers build a query piece by piece. For the
// empty input it is the whole result.
TEST_P(PutEncodedString, AppendsTheEncodingAfterWhatIsThere) {
    std::string out = "k=";
    put_encoded_string(out, GetParam().input);
    EXPECT_EQ(out, std::string("k=") + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PutEncodedString, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PutEncodedStringNull, AppendsNothing) {
    std::string out = "kept";
    put_encoded_string(out, nullptr);
    EXPECT_EQ(out, "kept");
}

// A count of 0 compares the texts to their ends; any other count is the highest number of
// characters looked at.
struct CompareCase {
    const char* a;
    const char* b;
    std::size_t count;
    int sign;
};

// "X-Rate-Limit-Limit:" has 19 characters, so a count of 19 matches the name with its colon and
// ignores the value " 15". A null text sorts before an empty one, and two nulls are equal.
const CompareCase kCompareCases[] = {
    {"X-Rate-Limit-Limit: 15", "x-rate-limit-limit:", 19, 0},
    {"X-RATE-LIMIT-RESET: 1", "X-Rate-Limit-Reset:", 19, 0},
    {"X-Rate-Limit-Limit: 15", "X-Rate-Limit-Remaining:", 23, -1},  // 'l' < 'r'
    {"abc", "ABC", 0, 0},
    {"abc", "ABCD", 0, -1},  // a prefix sorts first
    {"abd", "ABC", 0, 1},
    {"ab", "abc", 2, 0},   // the count stops before the difference
    {"ab", "abc", 5, -1},  // ... and the end of a text stops a count that reaches past it
    {"[", "{", 0, -1},     // only letters fold: "[" and "{" are not a case pair
    {"", "", 0, 0},
    {nullptr, "", 0, -1},
    {"", nullptr, 0, 1},
    {nullptr, nullptr, 0, 0},
};

class QltStrcasecmp : public ::testing::TestWithParam<CompareCase> {};

TEST_P(QltStrcasecmp, GivesTheSignOfTheCaseFoldedOrder) {
    const CompareCase& c = GetParam();
    const int result = qlt_strcasecmp(c.a, c.b, c.count);
    // Reduces the result to -1, 0 or 1, so the comparison is free to return any magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, QltStrcasecmp, ::testing::ValuesIn(kCompareCases));

class TweetUrl : public ::testing::Test {
protected:
    // Runs before m_folder is destroyed, so the setting does not go on naming a file in a folder
    // that is gone.
    void TearDown() override { qlconstparam::setDeploymentFile(""); }
    // The value goes into the JSON as it stands, so a caller passing a string must include the
    // quotes.
    void intentOrigin(const std::string& json_value) {
        const std::string path = m_folder.file("deployment.json");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed over.
        std::ofstream(path, std::ios::trunc) << "{\"social_intent_url\":" << json_value << "}";
        qlconstparam::setDeploymentFile(path);
    }
    veltrano_test::TempFolder m_folder{"web-encoding"};
};

TEST_F(TweetUrl, BuildsTheQueryFromWhatIsGiven) {
    intentOrigin("\"https://social.example\"");
    // A null message drops the text parameter, while an empty one still gives "text=".
    struct {
        const char* message;
        const char* link;
        const char* expected;
    } const cases[] = {
        {nullptr, nullptr, "https://social.example/intent/tweet"},
        {"a b", nullptr, "https://social.example/intent/tweet?text=a%20b"},
        {"", nullptr, "https://social.example/intent/tweet?text="},
        {nullptr, "https://r.example/x?y=1",
         "https://social.example/intent/tweet?url=https%3A%2F%2Fr.example%2Fx%3Fy%3D1"},
        {"hi & bye", "https://r.example/",
         "https://social.example/intent/tweet?text=hi%20%26%20bye&url=https%3A%2F%2Fr.example%2F"},
    };
    for (const auto& c : cases) {
        // The old content must be gone afterwards: this call replaces its output, unlike
        // put_encoded_string, which appends.
        std::string out = "old";
        twitter_make_tweeturl(c.message, c.link, out);
        EXPECT_EQ(out, c.expected) << (c.message ? c.message : "(null)") << " / "
                                   << (c.link ? c.link : "(null)");
    }
}

TEST_F(TweetUrl, LeavesTheAddressEmptyWithoutAnHttpsOrigin) {
    // Refused in turn: no origin, plain http, a path, a query, a missing host and a blank inside
    // the host.
    for (const char* value : {"\"\"", "\"http://social.example\"", "\"https://social.example/path\"",
                              "\"https://evil.example?x=\"", "\"https://\"", "\"https://a b\""}) {
        intentOrigin(value);
        std::string out = "old";
        twitter_make_tweeturl("m", "l", out);
        EXPECT_EQ(out, "") << value;
    }
    qlconstparam::setDeploymentFile(m_folder.file("missing.json"));
    std::string out = "old";
    twitter_make_tweeturl("m", nullptr, out);
    EXPECT_EQ(out, "");
}

}  // namespace
