// The social-network client end to end against the local web services' "social" listener over real
// HTTPS (the run's test CA): every request must pass the listener's independent OAuth 1.0a check
// (python3-oauthlib), and the room-append digest its check with Python's hmac.

#include <social_client.h>
#include <social_client_internal.h>

#include <DeploymentParams.h>
#include <SocialStandin.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <qlt_http.h>

#include <picojson.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using veltrano::test::randomHex;

// Default member initializers run for each new Secrets, so the suite signs with fresh random
// values rather than constants. The access token starts with 4711, the same number SetUp
// configures as the listener's userId.
struct Secrets {
    std::string consumer_key = "ck-" + randomHex(8);
    std::string consumer_secret = randomHex(16);
    std::string request_token = "rt-" + randomHex(8);
    std::string request_secret = randomHex(16);
    std::string verifier = randomHex(4);
    std::string access_token = "4711-" + randomHex(8);
    std::string access_secret = randomHex(16);
    std::string room_key = randomHex(16);
};

// Returns the text as a complete JSON string, quotes and escapes included, so callers join it into
// a document without adding quotes: a"b comes back as "a\"b".
std::string jsonText(const std::string& text) {
    return picojson::value(text).serialize();
}

// The listener and its certificates are shared through static pointers, because the suite-level
// hooks are static functions. Googletest runs those hooks once for each test suite, so every
// derived fixture gets its own listener and secrets. The pointers may be used only between
// SetUpTestSuite and TearDownTestSuite.
class SocialClient : public ::testing::Test {
protected:
    // The order matters: the test CA works inside the folder, and the listener needs a certificate
    // issued by that CA. The secrets must exist before the first SetUp reads them.
    static void SetUpTestSuite() {
        s_folder = new veltrano_test::TempFolder("social-client");
        s_ca = new veltrano::test::TestCa(s_folder->path().string());
        s_standin =
            new veltrano::test::SocialStandin(s_ca->issue("localhost", {"127.0.0.1"}), s_ca->certPath());
        s_secrets = new Secrets();
    }
    // Takes things down in reverse: the client stops pointing at the deployment file before its
    // folder goes, and the listener goes before the CA and the folder it got its certificate from.
    static void TearDownTestSuite() {
        qlconstparam::setDeploymentFile("");
        delete s_standin;
        delete s_ca;
        delete s_folder;
        delete s_secrets;
    }
    // Runs before each test and restores both sides, so a test may change the deployment file or
    // the listener's settings without undoing it. Several tests compare the exact number of
    // recorded requests, so what an earlier test sent must be cleared here.
    void SetUp() override {
        const Secrets& s = *s_secrets;
        writeDeployment(s.consumer_secret);
        s_standin->control("clear", "{}");
        // These values must agree with those in writeDeployment, since both ends compute
        // signatures and digests from them. The screen name holds a plus sign to exercise form
        // coding, and the name holds a surrogate pair: d83c and dfb5 together are U+1F3B5.
        s_standin->control(
            "configure",
            "{\"consumerKey\":" + jsonText(s.consumer_key) + ",\"consumerSecret\":" +
                jsonText(s.consumer_secret) + ",\"requestToken\":" + jsonText(s.request_token) +
                ",\"requestSecret\":" + jsonText(s.request_secret) + ",\"verifier\":" + jsonText(s.verifier) +
                ",\"accessToken\":" + jsonText(s.access_token) +
                ",\"accessSecret\":" + jsonText(s.access_secret) +
                ",\"userId\":\"4711\",\"screenName\":\"jam+session\",\"name\":\"Ren\\u00e9e \\ud83c\\udfb5\","
                "\"roomAppendKey\":" +
                jsonText(s.room_key) +
                ",\"roomAppendSlotSeconds\":300,"
                "\"rateLimitHeaders\":[[\"X-Rate-Limit-Limit\",\"900\"],[\"X-Rate-Limit-Remaining\",\"899\"],"
                "[\"X-Rate-Limit-Reset\",\"1700000123\"]]}");
    }

    // The consumer secret is a parameter so that a test can give the client another secret than
    // the listener has. All other values match the listener's.
    static void writeDeployment(const std::string& consumer_secret) {
        const Secrets& s = *s_secrets;
        const std::string path = s_folder->file("deployment.json");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the client is pointed at it. The slot length is written here
        // as a string, while the listener gets it as a number.
        std::ofstream(path, std::ios::trunc)
            << "{\"trusted_CAs\":" << jsonText(s_ca->certPath())
            << ",\"social_api_url\":" << jsonText(s_standin->origin())
            << ",\"social_consumer_key\":" << jsonText(s.consumer_key)
            << ",\"social_consumer_secret\":" << jsonText(consumer_secret)
            << ",\"room_append_url\":" << jsonText(s_standin->origin() + "/room/append")
            << ",\"room_append_key\":" << jsonText(s.room_key) << ",\"room_append_slot_seconds\":\"300\"}";
        qlconstparam::setDeploymentFile(path);
    }

    // Fetches the listener's record of the requests it received. picojson::parse returns an empty
    // string on success. The check is an EXPECT because googletest's ASSERT macros work only in
    // functions returning void.
    static picojson::array requests() {
        picojson::value answer;
        EXPECT_EQ(picojson::parse(answer, s_standin->control("requests", "{}")), "");
        return answer.get("requests").get<picojson::array>();
    }
    // Replaces the listener's answer to the next request for this path. The body is a pointer so
    // that null, which leaves the member out, stays distinct from an empty string, which asks for
    // an empty body.
    static void answerNext(const std::string& path, int status, const std::string* body = nullptr) {
        s_standin->control("answerNext", "{\"path\":" + jsonText(path) +
                                             ",\"status\":" + std::to_string(status) +
                                             (body ? ",\"body\":" + jsonText(*body) : std::string()) + "}");
    }
    // The same token set the listener is configured with, so a test can call signed operations
    // without first going through the token exchange.
    static OAUTH_TOKENSET accessToken() {
        return {s_secrets->access_token, s_secrets->access_secret, "4711"};
    }

    static veltrano_test::TempFolder* s_folder;
    static veltrano::test::TestCa* s_ca;
    static veltrano::test::SocialStandin* s_standin;
    static Secrets* s_secrets;
};

veltrano_test::TempFolder* SocialClient::s_folder = nullptr;
veltrano::test::TestCa* SocialClient::s_ca = nullptr;
veltrano::test::SocialStandin* SocialClient::s_standin = nullptr;
Secrets* SocialClient::s_secrets = nullptr;

// Walks the whole sign-in in order, each step using the tokens the previous one returned, then
// reads the listener's record once at the end.
TEST_F(SocialClient, EveryOperationIsAcceptedByTheIndependentVerifier) {
    const Secrets& s = *s_secrets;
    OAUTH_TOKENSET request_token;
    // This is an ASSERT because the later steps need the token. The streamed text is evaluated
    // only on failure, so the record is fetched only when it helps to explain one.
    ASSERT_EQ(twitter_get_request_token(request_token), SOCIAL_RESULT_OK)
        << s_standin->control("requests", "{}");
    EXPECT_EQ(request_token.token, s.request_token);
    EXPECT_EQ(request_token.secret, s.request_secret);

    // Building the address sends nothing: the four requests counted below include none for it.
    std::string address;
    twitter_get_authenticate_uri(request_token, address);
    EXPECT_EQ(address, s_standin->origin() + "/oauth/authenticate?oauth_token=" + s.request_token);

    OAUTH_TOKENSET access;
    TWITTER_USER user;
    ASSERT_EQ(twitter_get_access_token(request_token, s.verifier.c_str(), access, user), SOCIAL_RESULT_OK)
        << s_standin->control("requests", "{}");
    EXPECT_EQ(access.token, s.access_token);
    EXPECT_EQ(access.secret, s.access_secret);
    EXPECT_EQ(access.user_id, "4711");
    EXPECT_EQ(user.user_id, "4711");
    EXPECT_EQ(user.screen_name, "jam+session");  // sent as jam%2Bsession, decoded back

    TWITTER_USER profile;
    TWITTER_RATE_LIMIT limits;
    ASSERT_EQ(twitter_get_user_profile(access, profile, &limits), SOCIAL_RESULT_OK);
    EXPECT_EQ(profile.user_id, "4711");
    EXPECT_EQ(profile.screen_name, "jam+session");
    EXPECT_EQ(profile.name, u"Ren\u00e9e \U0001F3B5");
    EXPECT_EQ(profile.profile_image_url, "https://img.social.example/p.png");
    // The three numbers come from the response headers set in SetUp, not from the JSON body.
    EXPECT_EQ(limits.limit, 900);
    EXPECT_EQ(limits.remaining, 899);
    EXPECT_EQ(limits.reset, 1700000123);

    // Blank, ampersand, plus and equals would change the form body if sent raw. OAuth 1.0a also
    // requires !*'() to be percent-encoded but ~ to be left alone, so a looser encoder would give
    // another signature. The bytes C3 BC check that UTF-8 is encoded byte by byte.
    const std::string status = "a b & c+d=e \xC3\xBC ~!*'()";
    ASSERT_EQ(twitter_update(access, status.c_str()), SOCIAL_RESULT_OK);

    const picojson::array seen = requests();
    // Must stop the test on a mismatch, because the loop indexes the four expected paths by the
    // position of each request.
    ASSERT_EQ(seen.size(), 4u);
    const char* paths[] = {"/oauth/request_token", "/oauth/access_token", "/1.1/users/show.json",
                           "/1.1/statuses/update.json"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].get("path").to_str(), paths[i]);
        EXPECT_TRUE(seen[i].get("verified").get<bool>())
            << paths[i] << ": " << seen[i].get("reason").to_str();
    }
    // The request token's request is a POST without a body; the callback is "oob".
    EXPECT_EQ(seen[0].get("body").to_str(), "");
    EXPECT_NE(seen[0].get("authorization").to_str().find("oauth_callback=\"oob\""), std::string::npos);
    // At this stage the client holds no token, so the header must not carry one.
    EXPECT_EQ(seen[0].get("authorization").to_str().find("oauth_token="), std::string::npos);
    EXPECT_EQ(seen[1].get("contentType").to_str(), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[2].get("query").to_str(), "user_id=4711");
    // The listener's decoded status must equal the original text, which shows that nothing was
    // lost or encoded twice.
    EXPECT_EQ(seen[3].get("status").to_str(), status);
}

// The HMAC key joins the consumer secret and the token secret, so one extra character in either
// must change the signature. The token secret is tried with a POST and a GET, then the consumer
// secret with the request for a token.
TEST_F(SocialClient, AChangedSecretIsRefused) {
    OAUTH_TOKENSET wrong = accessToken();
    wrong.secret += "x";
    EXPECT_EQ(twitter_update(wrong, "hello"), SOCIAL_RESULT_UNAUTHORIZED);
    TWITTER_USER user;
    EXPECT_EQ(twitter_get_user_profile(wrong, user, nullptr), SOCIAL_RESULT_UNAUTHORIZED);
    EXPECT_EQ(user.user_id, "");

    // Only the client's file changes; the listener keeps the right secret. The next SetUp writes
    // the file anew.
    writeDeployment(s_secrets->consumer_secret + "x");
    OAUTH_TOKENSET request_token;
    EXPECT_EQ(twitter_get_request_token(request_token), SOCIAL_RESULT_UNAUTHORIZED);
    EXPECT_EQ(request_token.token, "");

    // Checking the reason shows that the refusals come from the signature and not from another
    // check, such as a repeated nonce.
    for (const picojson::value& request : requests()) {
        EXPECT_EQ(request.get("reason").to_str(), "bad signature");
    }
}

// Signs with the client's internal function but sends the request by hand, which leaves room to
// alter it between the two steps.
TEST_F(SocialClient, ABodyOrQueryAlteredAfterSigningIsRefused) {
    OAUTH_TOKENSET consumer;
    ASSERT_TRUE(get_consumer_key(consumer));
    const OAUTH_TOKENSET access = accessToken();
    // OAuth timestamps count whole seconds since the Unix epoch.
    const auto now_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();

    OAUTH_PARAMS oauth_params;
    OAUTH_SIGNED_REQUEST post;
    // With true the request is signed as a POST and the parameters end up in post.body. With
    // false, as below, they go into the URL's query.
    ASSERT_TRUE(oauth_sign(true, s_standin->origin() + "/1.1/statuses/update.json", consumer, &access,
                           oauth_params, {{"status", "signed text"}}, now_s, oauth_make_nonce(), post));
    const std::vector<std::string> headers{post.authorization,
                                           "Content-Type: application/x-www-form-urlencoded"};
    std::string response;
    // An HTTP error comes back as the negated status, here 401. The next call reuses the same
    // header and succeeds, so a refused request does not use up its nonce.
    EXPECT_EQ(qlt_http_post(post.url, headers, "status=other%20text", response, nullptr, 5000), -401);
    // The untouched request passes: the refusal was the change.
    EXPECT_EQ(qlt_http_post(post.url, headers, post.body, response, nullptr, 5000), 0);

    oauth_params.clear();
    OAUTH_SIGNED_REQUEST get;
    ASSERT_TRUE(oauth_sign(false, s_standin->origin() + "/1.1/users/show.json", consumer, &access,
                           oauth_params, {{"user_id", "4711"}}, now_s, oauth_make_nonce(), get));
    // The signed URL already ends in a query, so appending with an ampersand adds one parameter
    // that the signature does not cover.
    EXPECT_EQ(qlt_http_get(get.url + "&extra=1", {get.authorization}, response, nullptr, 5000), -401);
    EXPECT_EQ(qlt_http_get(get.url, {get.authorization}, response, nullptr, 5000), 0);
    // The same nonce and time a second time is a replay.
    EXPECT_EQ(qlt_http_get(get.url, {get.authorization}, response, nullptr, 5000), -401);
}

// One server answer and the result each operation must map it to. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct StatusCase {
    const char* name;
    int status;  // 0: the listener stalls past the client's time-out
    int32_t expected;
};

// 401 and 429 have results of their own; 404, 500 and a time-out all become the general failure.
const StatusCase kStatusCases[] = {
    {"Unauthorized", 401, SOCIAL_RESULT_UNAUTHORIZED},
    {"RateLimited", 429, SOCIAL_RESULT_RATE_LIMITED},
    {"ServerError", 500, SOCIAL_RESULT_FAILURE},
    {"NotFound", 404, SOCIAL_RESULT_FAILURE},
    {"Stall", 0, SOCIAL_RESULT_FAILURE},
};

class SocialClientStatus : public SocialClient, public ::testing::WithParamInterface<StatusCase> {
protected:
    // Arranges the case's answer for one path. It must be called before each operation, since an
    // answer serves only the next request.
    void queue(const std::string& path) {
        if (GetParam().status == 0) {
            s_standin->control("answerNext", "{\"path\":" + jsonText(path) + ",\"stall\":true}");
        } else {
            answerNext(path, GetParam().status);
        }
    }
};

// The outputs are filled with dummy values before the calls, so finding them empty proves that the
// client cleared them on failure.
TEST_P(SocialClientStatus, MapsTheAnswerAndLeavesTheOutputsEmpty) {
    const int32_t expected = GetParam().expected;
    queue("/oauth/request_token");
    OAUTH_TOKENSET tokens{"x", "y", "z"};
    EXPECT_EQ(twitter_get_request_token(tokens), expected);
    // The joined string is empty only if every part is, so one check covers all three members.
    EXPECT_EQ(tokens.token + tokens.secret + tokens.user_id, "");

    if (GetParam().status == 0) {
        return;  // one stall shows the time-out; the other operations share the same exchange
    }
    queue("/oauth/access_token");
    TWITTER_USER user{"u", "s", u"n", "i"};
    EXPECT_EQ(twitter_get_access_token({s_secrets->request_token, s_secrets->request_secret, ""},
                                       s_secrets->verifier.c_str(), tokens, user),
              expected);
    EXPECT_EQ(tokens.token + user.user_id + user.screen_name, "");

    // The rate limits come whatever the result, with the names in any letter case.
    s_standin->control("configure",
                       "{\"rateLimitHeaders\":[[\"x-rate-limit-limit\",\"15\"],"
                       "[\"X-RATE-LIMIT-REMAINING\",\" \\t0\"],[\"X-Rate-limit-Reset\",\"1700000999\"]]}");
    queue("/1.1/users/show.json");
    // Starting from 1, 2 and 3 shows that each value was really written. The remaining count
    // arrives as a blank, a tab and 0, so it also checks that leading white space is skipped.
    TWITTER_RATE_LIMIT limits{1, 2, 3};
    EXPECT_EQ(twitter_get_user_profile(accessToken(), user, &limits), expected);
    EXPECT_EQ(user.user_id + user.screen_name + user.profile_image_url, "");
    EXPECT_EQ(limits.limit, 15);
    EXPECT_EQ(limits.remaining, 0);
    EXPECT_EQ(limits.reset, 1700000999);

    queue("/1.1/statuses/update.json");
    EXPECT_EQ(twitter_update(accessToken(), "hi"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocialClientStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// One response body and the members expected from it; an empty expectation means the member must
// stay empty. The display name is UTF-16, so a character beyond U+FFFF takes two code units.
struct ProfileCase {
    const char* name;
    const char* answer;
    const char* screen_name;
    std::u16string display_name;
    const char* image;
};

// Raw literals pass the backslashes on to the JSON parser, while the Utf8Bytes case uses an
// ordinary literal to put real bytes in the body. A malformed escape or lone surrogate spoils the
// whole document, so the valid screen name is lost too. A name of the wrong type in valid JSON
// loses only the name.
const ProfileCase kProfileCases[] = {
    // A text search for "name" finds it inside "screen_name" first.
    {"ScreenNameBeforeName",
     R"({"screen_name":"jam","name":"Jam Session","profile_image_url":"http://i/a.png"})", "jam",
     u"Jam Session", "http://i/a.png"},
    {"HttpsImagePreferred",
     R"({"profile_image_url":"http://i/a.png","profile_image_url_https":"https://i/a.png","name":"A"})", "",
     u"A", "https://i/a.png"},
    {"UnicodeEscapesBecomeCodeUnits", R"({"name":"\u00e9\u4e2d\ud83c\udfb5 x"})", "",
     u"\u00e9\u4e2d\U0001F3B5 x", ""},
    {"Utf8BytesBecomeCodeUnits", "{\"name\":\"\xC3\xA9t\xC3\xA9\"}", "", u"\u00e9t\u00e9", ""},
    {"DoubledBackslashIsOne", R"({"name":"a\\b\"c\/d\te"})", "", u"a\\b\"c/d\te", ""},
    {"MalformedEscapeLeavesTheNameEmpty", R"({"screen_name":"jam","name":"a\xb"})", "", u"", ""},
    {"LoneSurrogateLeavesTheNameEmpty", R"({"screen_name":"jam","name":"a\ud800b"})", "", u"", ""},
    {"NotJson", "<html>oops</html>", "", u"", ""},
    {"NameNotAText", R"({"screen_name":"jam","name":17})", "jam", u"", ""},
};

class SocialClientProfile : public SocialClient, public ::testing::WithParamInterface<ProfileCase> {};

// A 200 answer counts as success even when its body cannot be parsed; the members then just stay
// empty.
TEST_P(SocialClientProfile, ReadsTheMembersWithAParser) {
    const std::string body = GetParam().answer;
    answerNext("/1.1/users/show.json", 200, &body);
    TWITTER_USER user;
    ASSERT_EQ(twitter_get_user_profile(accessToken(), user, nullptr), SOCIAL_RESULT_OK);
    // No body in the table holds a user id, so this value must come from the token set passed in.
    EXPECT_EQ(user.user_id, "4711");
    EXPECT_EQ(user.screen_name, GetParam().screen_name);
    EXPECT_EQ(user.name, GetParam().display_name);
    EXPECT_EQ(user.profile_image_url, GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocialClientProfile, ::testing::ValuesIn(kProfileCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The values are form-decoded: t%2B1 gives "t+1" and s+1 gives "s 1". Reading stops at junk, which
// has no equals sign, so user_id=9 and screen_name=x are never taken, yet the call still succeeds.
TEST_F(SocialClient, AccessTokenAnswersAreParsedUntilASegmentWithoutEquals) {
    const std::string body = "oauth_token=t%2B1&oauth_token_secret=s+1&junk&user_id=9&screen_name=x";
    answerNext("/oauth/access_token", 200, &body);
    OAUTH_TOKENSET access;
    TWITTER_USER user;
    ASSERT_EQ(twitter_get_access_token({s_secrets->request_token, s_secrets->request_secret, ""},
                                       s_secrets->verifier.c_str(), access, user),
              SOCIAL_RESULT_OK);
    EXPECT_EQ(access.token, "t+1");
    EXPECT_EQ(access.secret, "s 1");
    EXPECT_EQ(access.user_id + user.user_id + user.screen_name, "");
}

// Covers a null verifier, status text, room and message. The token exchange also clears its
// outputs on this path, and the final count shows that no call reached the listener.
TEST_F(SocialClient, NullArgumentsFailAtOnceAndSendNothing) {
    OAUTH_TOKENSET access{"x", "y", "z"};
    TWITTER_USER user{"u", "s", u"n", "i"};
    EXPECT_EQ(twitter_get_access_token({s_secrets->request_token, s_secrets->request_secret, ""}, nullptr,
                                       access, user),
              SOCIAL_RESULT_FAILURE);
    EXPECT_EQ(access.token + user.user_id, "");
    EXPECT_EQ(twitter_update(accessToken(), nullptr), SOCIAL_RESULT_FAILURE);
    ROOM_APPEND_PARAM param;
    param.room = "r";
    EXPECT_EQ(post_room_append(nullptr, param), -1);
    param.room = nullptr;
    param.message = "m";
    EXPECT_EQ(post_room_append(nullptr, param), -1);
    // Unlike the other calls here, this one reports 0 while sending nothing.
    EXPECT_EQ(post_icon_data(nullptr, ROOM_ICON_PARAM()), 0);
    EXPECT_EQ(requests().size(), 0u);
}

// Points the client at a file that is never created, so it has neither keys nor addresses. The
// authenticate address returns no result code, so the caller can tell the failure only by the
// emptied string.
TEST_F(SocialClient, WithoutTheDeploymentNothingIsSent) {
    qlconstparam::setDeploymentFile(s_folder->file("missing.json"));
    OAUTH_TOKENSET tokens;
    EXPECT_FALSE(get_consumer_key(tokens));
    EXPECT_EQ(twitter_get_request_token(tokens), SOCIAL_RESULT_FAILURE);
    EXPECT_EQ(twitter_update(accessToken(), "hi"), SOCIAL_RESULT_FAILURE);
    std::string address = "old";
    twitter_get_authenticate_uri({"t", "s", ""}, address);
    EXPECT_EQ(address, "");
    ROOM_APPEND_PARAM param;
    param.room = "r";
    param.message = "m";
    EXPECT_EQ(post_room_append(nullptr, param), -1);
    EXPECT_EQ(requests().size(), 0u);
}

class SocialClientRoomAppend : public SocialClient {
protected:
    // Builds a message whose room, text and tag need percent-encoding. A null tag_orig leaves the
    // tagorig field out of the request altogether.
    static ROOM_APPEND_PARAM param(const char* tag_orig) {
        ROOM_APPEND_PARAM p;
        p.mid = 4711;
        p.realm = 3;
        p.room = "Jam night & co";
        p.tag_mask = 9;
        p.message = "Hello, room! \xC3\xA9";
        p.tag_orig = tag_orig;
        return p;
    }
};

// A null address makes the client use the one from the deployment; the second call passes that
// same address explicitly. Both must reach the listener with a valid digest.
TEST_F(SocialClientRoomAppend, TheDigestMatchesAndTheFieldsComeInOrder) {
    EXPECT_EQ(post_room_append(nullptr, param("#jam")), 0);
    EXPECT_EQ(post_room_append((s_standin->origin() + "/room/append").c_str(), param(nullptr)), 0);
    const picojson::array seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::string> with_tag;
    for (const picojson::value& field : seen[0].get("fields").get<picojson::array>()) {
        with_tag.push_back(field.to_str());
    }
    EXPECT_EQ(with_tag,
              (std::vector<std::string>{"room", "realm", "mid", "message", "tagmask", "tagorig", "digest"}));
    // Seven fields with a tag, six without.
    EXPECT_EQ(seen[1].get("fields").get<picojson::array>().size(), 6u);
    const std::string body = seen[0].get("body").to_str();
    // rfind with position 0 tests for a prefix. The digest value is left out of the comparison
    // because it depends on the random key. Blanks must be sent as %20, not as plus signs.
    EXPECT_EQ(body.rfind(
                  "room=Jam%20night%20%26%20co&realm=3&mid=4711&message=Hello%2C%20room%21%20%C3%A9&tagmask=9"
                  "&tagorig=%23jam&digest=",
                  0),
              0u)
        << body;
    for (const picojson::value& request : seen) {
        EXPECT_TRUE(request.get("verified").get<bool>());
    }
}

// Keeps the results apart: -1 for an answer of "NG", -400 for a missing or unknown answer text,
// and the negated status for an HTTP error.
TEST_F(SocialClientRoomAppend, TheAnswerDecidesTheResult) {
    // Changes the key on the listener only, so the client's digest, made with the deployment's
    // key, no longer matches.
    s_standin->control("configure", "{\"roomAppendKey\":\"another key\"}");
    EXPECT_EQ(post_room_append(nullptr, param(nullptr)), -1);  // "NG": the digest does not match
    s_standin->control("configure", "{\"roomAppendKey\":" + jsonText(s_secrets->room_key) + "}");

    const std::string empty;
    answerNext("/room/append", 200, &empty);
    EXPECT_EQ(post_room_append(nullptr, param(nullptr)), -400);
    const std::string other = "MAYBE";
    answerNext("/room/append", 200, &other);
    EXPECT_EQ(post_room_append(nullptr, param(nullptr)), -400);
    answerNext("/room/append", 404);
    EXPECT_EQ(post_room_append(nullptr, param(nullptr)), -404);  // below -1: unchanged
    // A transport failure (-1) leaves no answer text: -400.
    EXPECT_EQ(post_room_append("https://127.0.0.1:1/room/append", param(nullptr)), -400);
}

}  // namespace
