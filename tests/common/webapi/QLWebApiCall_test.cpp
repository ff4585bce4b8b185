// Every REST call against the local web services, read back from the service's log of raw requests:
// method, path, query, header lines and body exactly; then the typing of outcomes from the answers.

#include <WebApiServiceFixture.h>

#include <QLWebApiCall.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qlwebapi::call::RequestParam;
using qlwebapi::call::Response;
using veltrano_test::WebApiService;

// Must stay above the tables: they copy it during static initialization, which runs in order of
// definition within a file.
const std::string kToken = "tok-call-3e9a";
// The full header line a call has to send when its case sets is_json.
const std::string kJson = "Content-Type: application/json";

using Invoke = std::function<bool(const RequestParam&, Response&, const qlwebapi::Callback&)>;

// One call with the raw request it must produce. The table fills the members by position, so their
// order is fixed. The last two have defaults and are left out by most rows; a row that sets
// base_has_slash has to spell out the token as well.
struct RequestCase {
    const char* name;
    Invoke invoke;
    std::string method;
    std::string path;
    std::string query;
    // Says only whether the Content-Type line is expected, not whether there is a body.
    // BasicProfiles sends a JSON array without the line, and SetProfileNothingPresent sends the
    // line with an empty body.
    bool is_json;
    // Compared byte for byte, so line breaks and indentation count.
    std::string body;
    // As handed to the call, which may differ from what is sent: line breaks around it are
    // expected to be gone.
    std::string token = kToken;
    bool base_has_slash = false;
};

// Lets GoogleTest print the case by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const RequestCase& c) {
    return out << c.name;
}

// Sets the members in the reverse of the order in which the body has to list them, so the expected
// text pins the order chosen by the call.
VELTRANO::ProfileParameter fullProfile() {
    VELTRANO::ProfileParameter profile;
    // A present false is still sent, as "roomCreated": false; only an absent member is left out.
    profile.isEnabledAutoTweet = false;
    profile.isBeginner = true;
    // Present but empty, so it must appear as "favoriteProducts": []. With the member absent, as
    // in SetProfileNicknameOnly, the key is missing altogether.
    profile.favoriteProducts = std::vector<std::string>{};
    profile.favoriteGenres = std::vector<std::string>{"jazz"};
    profile.visibility = VELTRANO::ProfileVisibility::open;
    // The quotes check escaping: they must arrive as \" in the body.
    profile.introduction = "hi \"there\"";
    profile.nickname = "nick";
    return profile;
}

// Calls that take only the common arguments stand here directly; the others are wrapped in a
// lambda that adds their own input and so fits Invoke. The first member also becomes part of the
// test's name, so it has to be unique and made of letters and digits.
const RequestCase kRequestCases[] = {
    {"NewsBaseWithSlash", qlwebapi::call::downloadNews, "GET", "/news", "", false, "", kToken, true},
    {"NewsBaseWithoutSlash", qlwebapi::call::downloadNews, "GET", "/news", "", false, ""},
    {"TokenLineBreaksRemoved", qlwebapi::call::downloadNews, "GET", "/news", "", false, "",
     "\r" + kToken + "\n"},
    {"AvatarCatalog", qlwebapi::call::downloadAvatarCatalog, "GET", "/system/catalog/avatar/preset", "",
     false, ""},
    {"SpecialAvatarCatalog", qlwebapi::call::downloadSpecialAvatarCatalog, "GET",
     "/system/catalog/avatar/special", "", false, ""},
    {"PartCatalog", qlwebapi::call::downloadPartCatalog, "GET", "/system/catalog/parts", "", false, ""},
    {"GenreCatalog", qlwebapi::call::downloadGenreCatalog, "GET", "/system/catalog/genres", "", false, ""},
    {"ProductCatalog", qlwebapi::call::downloadProductCatalog, "GET", "/system/catalog/products", "", false,
     ""},
    {"RoomTagCatalog", qlwebapi::call::downloadRoomTagCatalog, "GET", "/system/catalog/roomTags", "", false,
     ""},
    {"GetProfile", qlwebapi::call::getProfile, "GET", "/users/me/profile", "", false, ""},
    {"SetProfileNicknameOnly",
     [](auto& p, auto& r, auto& c) {
         // One member is present, and the body must hold that one and no empty or null entries for
         // the rest.
         VELTRANO::ProfileParameter profile;
         profile.nickname = "nick";
         return qlwebapi::call::setProfile(p, profile, r, c);
     },
     "POST", "/users/me/profile", "", true, "{\n    \"nickname\": \"nick\"\n}"},
    {"SetProfileMemberOrder",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::setProfile(p, fullProfile(), r, c); }, "POST",
     "/users/me/profile", "", true,
     "{\n    \"nickname\": \"nick\",\n    \"profileText\": \"hi \\\"there\\\"\",\n    \"publishStatus\": "
     "\"open\",\n"
     "    \"favoriteGenres\": [\n        \"jazz\"\n    ],\n    \"favoriteProducts\": [],\n"
     "    \"isBeginner\": true,\n    \"autoTweet\": {\n        \"roomCreated\": false\n    }\n}"},
    {"SetProfileNothingPresent",
     [](auto& p, auto& r, auto& c) {
         // With nothing to change the request still goes out, with the JSON header line and an
         // empty body.
         return qlwebapi::call::setProfile(p, VELTRANO::ProfileParameter{}, r, c);
     },
     "POST", "/users/me/profile", "", true, ""},
    {"SetPart",
     [](auto& p, auto& r, auto& c) {
         // A part is sent to the profile path, wrapped in a "lastPlayedPart" object.
         VELTRANO::PartParameter part;
         part.part = "guitar";
         return qlwebapi::call::setPart(p, part, r, c);
     },
     "POST", "/users/me/profile", "", true,
     "{\n    \"lastPlayedPart\": {\n        \"part\": \"guitar\"\n    }\n}"},
    {"LinkTwitter", qlwebapi::call::linkTwitter, "GET", "/twitter/link_url",
     "callbackURL=veltrano2:twitterLinked", false, ""},
    {"UnlinkTwitter", qlwebapi::call::unlinkTwitter, "POST", "/users/me/twitterInfo/unlink", "", false, ""},
    {"DeleteProfile", qlwebapi::call::deleteProfile, "POST", "/users/me/delete", "", false, ""},
    {"Activities", qlwebapi::call::downloadActivities, "GET", "/activities", "actionType=connectUser", false,
     ""},
    {"OnlineRoomsTokenAndLimit",
     [](auto& p, auto& r, auto& c) {
         // Both values are present, and the token has to come before the limit.
         return qlwebapi::call::getOnlineRoomCatalog(p, VELTRANO::RoomSearchParameter{"T", 20}, r, c);
     },
     "GET", "/rooms/online", "x-next-token=T&limit=20", false, ""},
    {"OfflineRoomsLimitOnly",
     [](auto& p, auto& r, auto& c) {
         // An absent token drops its key from the query entirely; it is not sent with an empty
         // value.
         return qlwebapi::call::getOfflineRoomCatalog(p, VELTRANO::RoomSearchParameter{std::nullopt, 20}, r,
                                                      c);
     },
     "GET", "/rooms/offline", "limit=20", false, ""},
    {"OnlineRoomsNeither",
     [](auto& p, auto& r, auto& c) {
         // With neither value the query stays empty.
         return qlwebapi::call::getOnlineRoomCatalog(p, VELTRANO::RoomSearchParameter{}, r, c);
     },
     "GET", "/rooms/online", "", false, ""},
    {"PagingTokenCannotForgeQueryItems",
     [](auto& p, auto& r, auto& c) {
         // The token holds characters that would end or split a query item. '&', '#', '%' and the
         // space must become %26, %23, %25 and %20, and the control byte and the two bytes above
         // ASCII are escaped one by one. '+', '=' and '/' go through as they are. An unescaped '&'
         // would add a second item, limit=1, to the query.
         return qlwebapi::call::getOnlineRoomCatalog(
             p, VELTRANO::RoomSearchParameter{"a+b=/c&limit=1#f%g h\x01\xC3\xA9", std::nullopt}, r, c);
     },
     "GET", "/rooms/online", "x-next-token=a+b=/c%26limit=1%23f%25g%20h%01%C3%A9", false, ""},
    {"MyRooms", qlwebapi::call::getMyRoomCatalog, "GET", "/rooms/me", "", false, ""},
    {"SearchUsers",
     [](auto& p, auto& r, auto& c) {
         // The caller gives keywords, page 2 and page size 24; publishStatus=open is added by the
         // call itself.
         return qlwebapi::call::searchUsers(p, VELTRANO::UserSearchParameter{"a b", 2, 24}, r, c);
     },
     "GET", "/users", "keywords=a%20b&publishStatus=open&pageSize=24&page=2", false, ""},
    {"RecommendedUsers",
     [](auto& p, auto& r, auto& c) {
         return qlwebapi::call::searchRecommendedUsers(p, VELTRANO::RecommendedUserSearchParameter{20}, r, c);
     },
     "GET", "/users/recommend", "limit=20", false, ""},
    {"UserProfileIdIsOneSegment",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::downloadUserProfile(p, "a/b", r, c); }, "GET",
     "/users/a%2Fb", "", false, ""},
    {"BasicProfiles",
     [](auto& p, auto& r, auto& c) {
         // Ids travel as a compact JSON array, here without a Content-Type line.
         return qlwebapi::call::downloadBasicProfiles(p, {"a", "b"}, r, c);
     },
     "POST", "/users/basicInfo", "", false, "[\"a\",\"b\"]"},
    {"BasicProfilesIdsCannotBreakTheArray",
     [](auto& p, auto& r, auto& c) {
         // Pasted between quotes unescaped, the first id would read as two entries and the lone
         // backslash would swallow its closing quote. Escaped, the array keeps exactly two
         // entries.
         return qlwebapi::call::downloadBasicProfiles(p, {"x\",\"y", "\\"}, r, c);
     },
     "POST", "/users/basicInfo", "", false, "[\"x\\\",\\\"y\",\"\\\\\"]"},
    {"ReportUserUnindented",
     [](auto& p, auto& r, auto& c) {
         // The same id appears in two forms: escaped in the path as u%2F1, plain in the body as
         // "u/1". This body has line breaks but no indentation, unlike the profile bodies, and the
         // absent details leave no key.
         return qlwebapi::call::reportUser(
             p, VELTRANO::ReportParameter{"u/1", VELTRANO::ReportReason::harassment, std::nullopt}, r, c);
     },
     "POST", "/users/u%2F1/report", "", true, "{\n\"userId\": \"u/1\",\n\"reason\": \"HARASSMENT\"\n}"},
    {"ReportUserWithDetails",
     [](auto& p, auto& r, auto& c) {
         // This reason is spelled in lower case, "other", whereas harassment goes out as
         // "HARASSMENT"; the spelling cannot be derived by one rule for both.
         return qlwebapi::call::reportUser(
             p, VELTRANO::ReportParameter{"u", VELTRANO::ReportReason::other, "d"}, r, c);
     },
     "POST", "/users/u/report", "", true,
     "{\n\"userId\": \"u\",\n\"reason\": \"other\",\n\"details\": \"d\"\n}"},
    {"AddFavoriteUser",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::addFavoriteUser(p, "a/b", r, c); }, "POST",
     "/users/me/profile/favoriteusers", "", true, "{\n    \"userId\": \"a/b\"\n}"},
    {"RemoveFavoriteUser",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::removeFavoriteUser(p, "a/b", r, c); }, "POST",
     "/users/me/profile/favoriteusers/a%2Fb/remove", "", false, ""},
    {"AddBlockedUser", [](auto& p, auto& r, auto& c) { return qlwebapi::call::addBlockedUser(p, "u", r, c); },
     "POST", "/users/me/profile/blockedusers", "", true, "{\n    \"userId\": \"u\"\n}"},
    {"RemoveBlockedUser",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::removeBlockedUser(p, "u", r, c); }, "POST",
     "/users/me/profile/blockedusers/u/remove", "", false, ""},
    {"AdsJapanInJapanese",
     [](auto& p, auto& r, auto& c) {
         // The country turns into a targetIdp value, JP into hvid-jp, and the language into a
         // short code, japanese into ja.
         return qlwebapi::call::downloadAds(
             p, VELTRANO::LocaleParameter{VELTRANO::Country::JP, VELTRANO::Language::japanese}, r, c);
     },
     "GET", "/ads", "targetIdp=hvid-jp&lang=ja", false, ""},
    {"AdsLanguageOnly",
     [](auto& p, auto& r, auto& c) {
         // Without a country the targetIdp item is missing, and lang becomes the first item.
         return qlwebapi::call::downloadAds(
             p, VELTRANO::LocaleParameter{std::nullopt, VELTRANO::Language::english}, r, c);
     },
     "GET", "/ads", "lang=en", false, ""},
    {"PromotionKorea",
     [](auto& p, auto& r, auto& c) {
         // The empty braces leave the language absent, so only the country is sent.
         return qlwebapi::call::downloadPromotion(p, VELTRANO::LocaleParameter{VELTRANO::Country::KR, {}}, r,
                                                  c);
     },
     "GET", "/promotions", "targetIdp=hvid-kr", false, ""},
    {"RegisteredPromotion", qlwebapi::call::downloadRegisteredPromotion, "GET", "/promotions/me/registered",
     "", false, ""},
    {"PromotionDetails",
     [](auto& p, auto& r, auto& c) {
         // The inner braces fill the locale and the string after them is the promotion's id. The
         // id goes into the path, with its space as %20, and only the locale reaches the query.
         return qlwebapi::call::downloadPromotionDetails(
             p, VELTRANO::PromotionDetailsParameter{{std::nullopt, VELTRANO::Language::japanese}, "p 1"}, r,
             c);
     },
     "GET", "/promotions/p%201", "lang=ja", false, ""},
    {"RegisterForPromotion",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::registerForPromotion(p, "p1", r, c); }, "POST",
     "/promotions/p1/register", "", false, ""},
    {"PromotionStatus",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::downloadPromotionStatus(p, "p1", r, c); }, "GET",
     "/promotions/p1/status", "", false, ""},
    {"SignalPresence", qlwebapi::call::signalPresence, "POST", "/users/me/presence", "", false, ""},
    {"SignalActivity",
     [](auto& p, auto& r, auto& c) {
         // The activity is sent under another word than its enumerator, "usedMetronome", and the
         // timestamp as a bare number without quotes.
         return qlwebapi::call::signalActivity(
             p, VELTRANO::ActivityParameter{VELTRANO::ActivitySignalType::metronome, 1700000000}, r, c);
     },
     "POST", "/users/me/activities", "", true,
     "{\n\"activity\": \"usedMetronome\",\n\"timestamp\": 1700000000\n}"},
    {"EmptyTokenStillSendsTheLine", qlwebapi::call::downloadNews, "GET", "/news", "", false, "", ""},
};

class CallRequest : public ::testing::TestWithParam<RequestCase> {
protected:
    void SetUp() override {
        // The test counts on exactly one logged request, so entries of earlier tests have to go
        // first.
        WebApiService::shared().process().clear();
        // The service's log shows a token it knows as "<token N>", so the number is kept for the
        // comparison.
        m_number = WebApiService::shared().process().issueToken(kToken);
    }
    int m_number = 0;
};

TEST_P(CallRequest, SendsExactlyTheRequest) {
    const RequestCase& c = GetParam();
    // With the slash added, the base and "/news" must still join to a single slash in the logged
    // path.
    RequestParam param{WebApiService::shared().base() + (c.base_has_slash ? "/" : ""), c.token};
    Response response;
    int calls = 0;
    // True means the request was made, not that it succeeded: the case with the empty token
    // returns true as well and ends with -403.
    ASSERT_TRUE(c.invoke(param, response, [&calls](const VELTRANO::WebResponse&) {
        ++calls;
        return true;
    }));
    // The counter is read right after the call, so the callback has to have run by the time the
    // call returns.
    EXPECT_EQ(calls, 1);
    const auto sent = WebApiService::shared().process().requests();
    // Fatal, because the lines below read the first entry.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].path, c.path);
    EXPECT_EQ(sent[0].query, c.query);
    // The row whose token has line breaks around it expects the same number as the plain token,
    // which holds only if the breaks were removed before sending. An empty token has no number,
    // and its header line stays with nothing after the colon.
    std::vector<std::string> lines{
        c.token.empty() ? "Authorization: " : "Authorization: <token " + std::to_string(m_number) + ">"};
    if (c.is_json) {
        lines.push_back(kJson);
    }
    // Compares the whole list, so an extra line, a missing one or another order fails.
    EXPECT_EQ(WebApiService::ownLines(sent[0]), lines);
    EXPECT_EQ(sent[0].body, c.body);
    if (c.token.empty()) {
        EXPECT_EQ(response.result, -403);  // the service knows no empty token
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, CallRequest, ::testing::ValuesIn(kRequestCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A call with input that has to be turned down before a request is made.
struct RefusalCase {
    const char* name;
    Invoke invoke;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

const RefusalCase kRefusals[] = {
    {"EmptyKeywords",
     [](auto& p, auto& r, auto& c) {
         // A search parameter left at its defaults carries no keywords.
         return qlwebapi::call::searchUsers(p, VELTRANO::UserSearchParameter{}, r, c);
     }},
    {"EmptyUserId",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::downloadUserProfile(p, "", r, c); }},
    {"EmptyIdList",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::downloadBasicProfiles(p, {}, r, c); }},
    {"ReportWithoutUser",
     [](auto& p, auto& r, auto& c) {
         // Only the user is missing here and only the reason in the next case, so each row tests
         // one condition alone.
         return qlwebapi::call::reportUser(
             p, VELTRANO::ReportParameter{"", VELTRANO::ReportReason::other, {}}, r, c);
     }},
    {"ReportWithoutReason",
     [](auto& p, auto& r, auto& c) {
         return qlwebapi::call::reportUser(
             p, VELTRANO::ReportParameter{"u", VELTRANO::ReportReason::none, {}}, r, c);
     }},
    {"PartAbsent",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::setPart(p, VELTRANO::PartParameter{}, r, c); }},
    {"EmptyPromotionId",
     [](auto& p, auto& r, auto& c) { return qlwebapi::call::registerForPromotion(p, "", r, c); }},
    {"PresenceAsActivity",
     [](auto& p, auto& r, auto& c) {
         // Presence has a call of its own, signalPresence, and is not accepted as an activity even
         // with a timestamp.
         return qlwebapi::call::signalActivity(
             p, VELTRANO::ActivityParameter{VELTRANO::ActivitySignalType::presence, 1}, r, c);
     }},
};

class CallRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CallRefusal, SendsNothingAndNeverCallsBack) {
    // No token is issued, since nothing may reach the service.
    WebApiService::shared().process().clear();
    RequestParam param{WebApiService::shared().base(), kToken};
    Response response;
    // Filled beforehand to show that a refusal sets result and type but leaves the message alone.
    response.message = "preset";
    bool called = false;
    // The false return sets a refusal apart from a lost connection, which also ends with result -1
    // but returns true and calls back.
    EXPECT_FALSE(GetParam().invoke(param, response, [&called](const VELTRANO::WebResponse&) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);
    EXPECT_EQ(response.result, -1);
    EXPECT_EQ(response.type, qlwebapi::call::httpError);
    EXPECT_EQ(response.message, "preset");
    EXPECT_TRUE(WebApiService::shared().process().requests().empty());
}

INSTANTIATE_TEST_SUITE_P(RefusedInput, CallRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An answer of the service and the outcome it must lead to, both in the Response and in what the
// callback gets.
struct TypingCase {
    const char* name;
    bool is_envelope;    // addBlockedUser, else downloadNews
    std::string answer;  // queued for the call's path; empty: the service's own answer
    // What the test's callback returns. It decides the outcome of a plain call with status 200,
    // where a refusal gives type 3 although the result is 0.
    bool callback_accepts;
    // 0 for status 200, otherwise the status negated, as in -403, and -1 when the connection was
    // dropped without an answer.
    int32_t result;
    // In the rows below, 403 gives 1, a dropped connection 2 and the other statuses besides 200
    // give 5. With status 200, an envelope that carries an error object gives 4, and one that
    // cannot be understood gives 3.
    int32_t type;
    // Expected in the Response only; the callback's copy of the message must stay empty.
    std::string message;
    // The flag the callback sees. Envelope calls raise it for every outcome but success, while
    // plain calls leave it at 0 even for -500.
    int32_t failed;
    // The answer's body reaches the callback only with status 200; for the others it is empty even
    // if the service sent one.
    std::string callback_body;
};

std::ostream& operator<<(std::ostream& out, const TypingCase& c) {
    return out << c.name;
}

// Envelope rows succeed only if the body is an object whose status is exactly the text "ok". The
// two nesting rows mark the depth limit: 63 arrays inside the outer object make 64 levels and
// pass, 200000 are refused. Refused bodies with status 200 are still handed to the callback
// unchanged.
const TypingCase kTypings[] = {
    {"EnvelopeOk", true, R"({"status":200,"body":"{\"status\":\"ok\"}"})", true, 0, 0, "", 0,
     R"({"status":"ok"})"},
    {"EnvelopeError", true, R"({"status":200,"body":"{\"status\":\"error\",\"error\":{\"message\":\"x\"}}"})",
     true, 0, 4, "x", 1, R"({"status":"error","error":{"message":"x"}})"},
    {"EnvelopeErrorWithoutError", true, R"({"status":200,"body":"{\"status\":\"error\"}"})", true, 0, 3, "",
     1, R"({"status":"error"})"},
    {"EnvelopeErrorNotAnObject", true, R"({"status":200,"body":"{\"status\":\"error\",\"error\":\"x\"}"})",
     true, 0, 3, "", 1, R"({"status":"error","error":"x"})"},
    {"EnvelopeStatusCaseMatters", true, R"({"status":200,"body":"{\"status\":\"OK\"}"})", true, 0, 3, "", 1,
     R"({"status":"OK"})"},
    {"EnvelopeStatusNotText", true, R"({"status":200,"body":"{\"status\":1}"})", true, 0, 3, "", 1,
     R"({"status":1})"},
    {"EnvelopeEmptyBody", true, R"({"status":200,"body":""})", true, 0, 3, "", 1, ""},
    {"EnvelopeNotJson", true, R"({"status":200,"body":"<html>"})", true, 0, 3, "", 1, "<html>"},
    {"EnvelopeArray", true, R"({"status":200,"body":"[1]"})", true, 0, 3, "", 1, "[1]"},
    // Far deeper than any parser's stack would take: refused before parsing.
    {"EnvelopeNestedTooDeep", true, R"({"status":200,"body":")" + std::string(200000, '[') + R"("})", true, 0,
     3, "", 1, std::string(200000, '[')},
    {"EnvelopeNestedAtTheLimit", true,
     R"({"status":200,"body":"{\"status\":\"ok\",\"x\":)" + std::string(63, '[') + std::string(63, ']') +
         R"(}"})",
     true, 0, 0, "", 0, R"({"status":"ok","x":)" + std::string(63, '[') + std::string(63, ']') + "}"},
    {"EnvelopeForbidden", true, R"({"status":403,"body":"{\"status\":\"ok\"}"})", true, -403, 1, "", 1, ""},
    {"EnvelopeUnauthorized", true, R"({"status":401})", true, -401, 5, "", 1, ""},
    {"EnvelopeServerError", true, R"({"status":500})", true, -500, 5, "", 1, ""},
    {"EnvelopeTransportFailure", true, R"({"drop":true})", true, -1, 2, "", 1, ""},
    {"CallbackAccepts", false, R"({"status":200,"body":"{\"status\": \"ok\", \"path\": \"news\"}"})", true, 0,
     0, "", 0, R"({"status": "ok", "path": "news"})"},
    {"CallbackRefuses", false, R"({"status":200,"body":"{\"status\": \"ok\", \"path\": \"news\"}"})", false,
     0, 3, "", 0, R"({"status": "ok", "path": "news"})"},
    {"CallbackTransportFailure", false, R"({"drop":true})", false, -1, 2, "", 0, ""},
    {"CallbackUnauthorized", false, R"({"status":401,"body":"no"})", true, -401, 5, "", 0, ""},
    {"CallbackServerError", false, R"({"status":500,"body":"no"})", true, -500, 5, "", 0, ""},
    {"CallbackNoContent", false, R"({"status":204})", true, -204, 5, "", 0, ""},
};

class CallTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(CallTyping, TypesTheOutcome) {
    const TypingCase& c = GetParam();
    auto& service = WebApiService::shared().process();
    service.clear();
    service.issueToken(kToken);
    // Has to be the path of the call chosen further down, or the queued answer would not be used
    // for it.
    const std::string path = c.is_envelope ? "/users/me/profile/blockedusers" : "/news";
    if (!c.answer.empty()) {
        // Puts the path into the answer by replacing its closing brace: {"status":401} becomes
        // {"status":401,"path":"/news"}. So an answer in the table must be an object with at least
        // one member and end in '}' with nothing after it.
        service.queueAnswer(c.answer.substr(0, c.answer.size() - 1) + ",\"path\":\"" + path + "\"}");
    }
    RequestParam param{WebApiService::shared().base(), kToken};
    Response response;
    std::vector<VELTRANO::WebResponse> seen;
    const qlwebapi::Callback callback = [&](const VELTRANO::WebResponse& answer) {
        // Keeps a copy, as the answer is examined after the call has returned.
        seen.push_back(answer);
        return c.callback_accepts;
    };
    ASSERT_TRUE(c.is_envelope ? qlwebapi::call::addBlockedUser(param, "u", response, callback)
                              : qlwebapi::call::downloadNews(param, response, callback));
    EXPECT_EQ(response.result, c.result);
    EXPECT_EQ(response.type, c.type);
    EXPECT_EQ(response.message, c.message);
    // The callback runs once for failures too, a dropped connection included. Fatal, because the
    // checks below read the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].result, c.result);
    EXPECT_EQ(seen[0].error.failed, c.failed);
    // For EnvelopeError the text "x" lands in the Response, while the callback only learns of the
    // failure through the flag and the body.
    EXPECT_EQ(seen[0].error.message, "");
    EXPECT_EQ(seen[0].body, c.callback_body);
}

INSTANTIATE_TEST_SUITE_P(Answers, CallTyping, ::testing::ValuesIn(kTypings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Covers the three ways an error is derived from an answer: taken over when flagged as failed,
// made from the status when only the result is not 0, and left unflagged when the result is 0.
TEST(WebResponseError, AFailedFlagPassesAndANonZeroResultBecomesStatusText) {
    VELTRANO::WebResponse response;
    response.result = -500;
    EXPECT_EQ(VELTRANO::WebResponse::Error::from(response).message, "status: -500");
    // The result is still -500, so this shows that a flagged error's own text wins over the status
    // text.
    response.error = {1, "own"};
    EXPECT_EQ(VELTRANO::WebResponse::Error::from(response).message, "own");
    response = VELTRANO::WebResponse{0, {}, "{}"};
    EXPECT_EQ(VELTRANO::WebResponse::Error::from(response).failed, 0);
}

}  // namespace
