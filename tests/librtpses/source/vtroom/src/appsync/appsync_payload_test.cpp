// Request bodies, JSON path readers, error codes, the stored documents, the answer readers, the log
// mask and the UUID text: everything of the room service client that needs no network.

#include <AppSyncDocuments.h>
#include <AppSyncJson.h>
#include <AppSyncReaders.h>
#include <AppSyncResultCodes.h>
#include <LogMask.h>

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

// The variables part of a body: everything after the document.
std::string variablesOf(const std::string& body) {
    const size_t at = body.find("\",\"variables\":");
    return at == std::string::npos ? std::string() : "{" + body.substr(at + 2);
}

TEST(RequestPayload, LeaveRoomBodyListsMembersInKeyOrder) {
    RequestPayload payload(leaveRoomQuery_GQ, leaveRoomVariales_JSON);
    payload.insertVariable("roomId", "R1");
    payload.insertVariable("clientId", "C1");
    std::string body;
    ASSERT_TRUE(payload.makePayloadString(body));
    EXPECT_EQ(variablesOf(body), R"({"variables":{"input":{"clientId":"C1","roomId":"R1"}}})");
}

TEST(RequestPayload, BodyFramingEscapesLineFeedsAndTabsOnly) {
    RequestPayload payload("query\tA {\n  x\n}",
                           "\n        \"variables\": {\n            \"roomId\": \"\"\n        }\n    ");
    payload.insertVariable("roomId", "R");
    std::string body;
    ASSERT_TRUE(payload.makePayloadString(body));
    EXPECT_EQ(body, R"({"query" : "query A {\n  x\n}","variables":{"roomId":"R"}})");
}

TEST(RequestPayload, GetRoomBodyCarriesTheStoredDocument) {
    RequestPayload payload(getRoomQuery_GQ, getRoomVariables_JSON);
    payload.insertVariable("roomId", "R");
    std::string body;
    ASSERT_TRUE(payload.makePayloadString(body));
    std::string document = getRoomQuery_GQ;
    Util::replace('\n', "\\n", document);
    EXPECT_EQ(body, "{\"query\" : \"" + document + "\",\"variables\":{\"roomId\":\"R\"}}");
    picojson::value parsed;
    ASSERT_EQ(picojson::parse(parsed, body), "");
    EXPECT_EQ(parsed.get("query").get<std::string>(), getRoomQuery_GQ);
}

TEST(RequestPayload, UnsetDefaultsStayAsTheTemplateHoldsThem) {
    RequestPayload payload(createRoomQuery_GQ, createRoomVariales_JSON);
    std::string body;
    ASSERT_TRUE(payload.makePayloadString(body));
    EXPECT_EQ(
        variablesOf(body),
        R"({"variables":{"input":{"autoOffline":false,"canRecord":true,"chatMode":"anyone","customTags":[],)"
        R"("description":null,"isTest":null,"maxMemberCount":6,"name":"","onlineDurationSecs":21600,)"
        R"("password":null,"roomPublishType":"public","tags":[]}}})");
}

TEST(RequestPayload, ValuesReplaceDefaultsOfAnyKindAndTheFirstValueWins) {
    RequestPayload payload(createRoomQuery_GQ, createRoomVariales_JSON);
    payload.insertVariable("description", true);  // null in the template
    payload.insertVariable("chatMode", false);    // a text in the template
    payload.insertVariable("name", "first");
    payload.insertVariable("name", "second");
    payload.insertVariable("maxMemberCount", 4);
    payload.insertVariable("maxMemberCount", 9);
    payload.insertVariable("tags", std::vector<std::string>{"a", "b"});
    std::string body;
    ASSERT_TRUE(payload.makePayloadString(body));
    const std::string variables = variablesOf(body);
    EXPECT_NE(variables.find(R"("description":true)"), std::string::npos) << variables;
    EXPECT_NE(variables.find(R"("chatMode":false)"), std::string::npos) << variables;
    EXPECT_NE(variables.find(R"("name":"first")"), std::string::npos) << variables;
    EXPECT_NE(variables.find(R"("maxMemberCount":4)"), std::string::npos) << variables;
    EXPECT_NE(variables.find(R"("tags":["a","b"])"), std::string::npos) << variables;
}

TEST(RequestPayload, BodyIsNotMadeAndOutStaysForBadInput) {
    struct Case {
        const char* what;
        std::string query;
        std::string variables_template;
        std::string unknown_variable;
    };
    const Case cases[] = {
        {"empty document", "", leaveRoomVariales_JSON, ""},
        {"template that does not parse", leaveRoomQuery_GQ, "\"variables\": {", ""},
        {"variables not an object", leaveRoomQuery_GQ, "\"variables\": []", ""},
        {"no variables member", leaveRoomQuery_GQ, "\"other\": {}", ""},
        {"unknown variable", leaveRoomQuery_GQ, leaveRoomVariales_JSON, "password"},
        {"password without the password template", updateRoomQuery_GQ, updateRoomAttributeVariables_JSON,
         "password"},
    };
    for (const Case& c : cases) {
        RequestPayload payload(c.query, c.variables_template);
        if (!c.unknown_variable.empty()) {
            payload.insertVariable(c.unknown_variable, "x");
        }
        std::string out = "untouched";
        EXPECT_FALSE(payload.makePayloadString(out)) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
    RequestPayload with_password(updateRoomQuery_GQ, updateRoomAttributeVariablesWPassword_JSON);
    with_password.insertVariable("password", "x");
    std::string out;
    EXPECT_TRUE(with_password.makePayloadString(out));
}

TEST(JsonReaders, PathsReadNestedMembersAndRefuseOtherKinds) {
    const std::string json =
        R"({"data":{"getRoom":{"about":{"roomId":"R","count":3,"flag":true,"nothing":null},)"
        R"("joinedUser":{"joinedClients":[{"clientId":"a","x":1},{"clientId":"b"}],"names":["p",2,{"q":1}]}}}})";
    std::string text;
    EXPECT_TRUE(getValueFromJson(json, "data.getRoom.about.roomId", text));
    EXPECT_EQ(text, "R");
    double number = 0;
    EXPECT_TRUE(getValueFromJson(json, "data.getRoom.about.count", number));
    EXPECT_EQ(number, 3);
    bool flag = false;
    EXPECT_TRUE(getValueFromJson(json, "data.getRoom.about.flag", flag));
    EXPECT_TRUE(flag);

    std::vector<std::string> clients;
    EXPECT_TRUE(getValueFromJson(json, "data.getRoom.joinedUser.joinedClients", clients));
    EXPECT_EQ(clients, (std::vector<std::string>{R"({"clientId":"a","x":1})", R"({"clientId":"b"})"}));
    std::vector<std::string> names;
    EXPECT_TRUE(getValueFromJson(json, "data.getRoom.joinedUser.names", names));
    EXPECT_EQ(names, (std::vector<std::string>{"p", "2", R"({"q":1})"}));

    text = "kept";
    number = 7;
    EXPECT_FALSE(getValueFromJson(json, "data.getRoom.about.count", text));     // number as text
    EXPECT_FALSE(getValueFromJson(json, "data.getRoom.about.roomId", number));  // text as number
    EXPECT_FALSE(getValueFromJson(json, "data.getRoom.joinedUser.joinedClients.clientId", text));  // array
    EXPECT_FALSE(getValueFromJson(json, "data.getRoom.about.nothing.x", text));  // through null
    EXPECT_FALSE(getValueFromJson(json, "data..getRoom", text));                 // empty segment
    EXPECT_FALSE(getValueFromJson("not json", "data", text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(number, 7);

    std::string serialized;
    EXPECT_TRUE(getValueSerializedFromJson(json, "data.getRoom.about.nothing", serialized));
    EXPECT_EQ(serialized, "null");
    EXPECT_TRUE(getValueSerializedFromJson(json, "data.getRoom.about.roomId", serialized));
    EXPECT_EQ(serialized, "\"R\"");
}

TEST(ServiceErrors, EveryTableEntryAndTheRulesBetweenThem) {
    struct Case {
        const char* body;
        int32_t code;
    };
    const Case cases[] = {
        {R"({"errors":[{"errorType":"ConflictError","message":"alreadyEntered"}]})", -1987},
        {R"({"errors":[{"errorType":"NotFoundError","message":"something else"}]})", -1990},
        {R"({"errors":[{"errorType":"NotFoundError"}]})", -1990},
        {R"({"errors":[{"errorType":"X","message":"Y"},{"errorType":"TypeError"}]})", -2000},
        {R"({"errors":[]})", 0},
        {R"({"errors":null})", -1983},
        {R"({"errors":{}})", -1983},
        {R"({"errors":"text"})", -1983},
        {R"({"errors":5})", -1983},
        {"not json", 0},
        {R"({"data":{}})", 0},
        {R"({"errors":[{"errorType":"TypeError"}]})", -1984},
        {R"({"errors":[{"errorType":"ConflictError"}]})", -1988},
        {R"({"errors":[{"errorType":"ForbiddenError"}]})", -1995},
        {R"({"errors":[{"errorType":"MalformedHttpRequestException"}]})", -1985},
        {R"({"errors":[{"errorType":"DynamoDB:ConditionalCheckFailedException"}]})", -1985},
        {R"({"errors":[{"message":"パスワードが一致しません。"}]})", -1994},
        {R"({"errors":[{"message":"passwordsDoNotMatch"}]})", -1994},
        {R"({"errors":[{"message":"既に入室しています。"}]})", -1987},
        {R"({"errors":[{"message":"ルームが存在しません。"}]})", -1989},
        {R"({"errors":[{"message":"notExistRoom"}]})", -1989},
        {R"({"errors":[{"message":"ルームが満員です。"}]})", -1991},
        {R"({"errors":[{"message":"roomIsFull"}]})", -1991},
        {R"({"errors":[{"message":"人数が上限を超えています"}]})", -1991},
        {R"({"errors":[{"message":"人数が上限を超えています。"}]})", -2000},
        {R"({"errors":[{"message":"exceededMaxMembers"}]})", -1991},
        {R"({"errors":[{"message":"ブロックされています。"}]})", -1993},
        {R"({"errors":[{"message":"blockedByUser"}]})", -1993},
        {R"({"errors":[{"message":"ルームがオンラインではありません。"}]})", -1992},
        {R"({"errors":[{"message":"roomIsOffline"}]})", -1992},
        {R"({"errors":[{"message":"exceedsMyRoomCapacity"}]})", -1986},
        {R"({"errors":[{"errorType":7,"message":["x"]}]})", -2000},
    };
    for (const Case& c : cases) {
        ResponseParam response;
        response.body = c.body;
        EXPECT_EQ(response.getErrorCode(), c.code) << c.body;
    }
}

TEST(ServiceErrors, UnmatchedEntryIsLoggedWithItsMessage) {
    veltrano_test::CapturedLog log;
    ResponseParam response;
    response.body = R"({"errors":[{"errorType":"X","message":"Y"},{"errorType":"TypeError","message":"Z"}]})";
    std::vector<ResponseParam::Error> errors;
    ASSERT_TRUE(response.getErrors(errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, -2000);
    EXPECT_EQ(errors[0].errorType, "X");
    EXPECT_EQ(errors[1].code, -1984);
    const auto lines = log.finish();
    const auto unmatched = veltrano_test::CapturedLog::holding(lines, "error code is not matched.");
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0], "INFO ROOM ResponseParam getErrors: error code is not matched. message:Y");
}

// Every stored text with the length it must have, framing included.
TEST(Documents, EveryTextHasItsLengthAndFraming) {
    struct Case {
        const char* name;
        const std::string& text;
        size_t length;
        bool leading_line_feed;
    };
    const Case cases[] = {
        {"getRoomQuery_GQ", getRoomQuery_GQ, 951, false},
        {"createRoomQuery_GQ", createRoomQuery_GQ, 546, true},
        {"createLinkRoomQuery_GQ", createLinkRoomQuery_GQ, 549, false},
        {"deleteRoomQuery_GQ", deleteRoomQuery_GQ, 546, true},
        {"updateRoomQuery_GQ", updateRoomQuery_GQ, 641, false},
        {"enterRoomQuery_GQ", enterRoomQuery_GQ, 973, true},
        {"leaveRoomQuery_GQ", leaveRoomQuery_GQ, 543, true},
        {"sendChatQuery_GQ", sendChatQuery_GQ, 140, true},
        {"keepAliveMemberQuery_GQ", keepAliveMemberQuery_GQ, 161, true},
        {"startRecordingQuery_GQ", startRecordingQuery_GQ, 144, false},
        {"stopRecordingQuery_GQ", stopRecordingQuery_GQ, 142, false},
        {"sendClientInfoQuery_GQ", sendClientInfoQuery_GQ, 149, false},
        {"forceLeaveQuery_GQ", forceLeaveQuery_GQ, 149, false},
        {"createConnectionCompleteQuery_GQ", createConnectionCompleteQuery_GQ, 188, true},
        {"failedConnectionTicketQuery_GQ", failedConnectionTicketQuery_GQ, 182, true},
        {"cancelConnectionCompleteQuery_GQ", cancelConnectionCompleteQuery_GQ, 188, true},
        {"reconnectionTicketQuery_GQ", reconnectionTicketQuery_GQ, 170, true},
        {"clientNotificationQuery_GQ", clientNotificationQuery_GQ, 915, false},
        {"roomNotificationQuery_GQ", roomNotificationQuery_GQ, 1407, false},
        {"getRoomVariables_JSON", getRoomVariables_JSON, 63, true},
        {"createRoomVariales_JSON", createRoomVariales_JSON, 505, true},
        {"createLinkRoomVariables_JSON", createLinkRoomVariables_JSON, 118, true},
        {"deleteRoomVariales_JSON", deleteRoomVariales_JSON, 104, true},
        {"updateRoomStatusVariables_JSON", updateRoomStatusVariables_JSON, 138, true},
        {"updateRoomNameVariables_JSON", updateRoomNameVariables_JSON, 132, true},
        {"updateRoomAttributeVariables_JSON", updateRoomAttributeVariables_JSON, 362, true},
        {"updateRoomAttributeVariablesWPassword_JSON", updateRoomAttributeVariablesWPassword_JSON, 396, true},
        {"enterRoomVariales_JSON", enterRoomVariales_JSON, 277, true},
        {"leaveRoomVariales_JSON", leaveRoomVariales_JSON, 136, true},
        {"keepAliveMemberVariales_JSON", keepAliveMemberVariales_JSON, 136, true},
        {"updateRecordingVariables_JSON", updateRecordingVariables_JSON, 136, true},
        {"forceLeaveVariables_JSON", forceLeaveVariables_JSON, 136, true},
        {"sendChatVariales_JSON", sendChatVariales_JSON, 208, true},
        {"sendClientInfoVariables_JSON", sendClientInfoVariables_JSON, 210, true},
        {"createConnectionCompleteVariables_JSON", createConnectionCompleteVariables_JSON, 178, true},
        {"failedConnectionTicketVariables_JSON", failedConnectionTicketVariables_JSON, 178, true},
        {"cancelConnectionCompleteVariables_JSON", cancelConnectionCompleteVariables_JSON, 178, true},
        {"reconnectionTicketVariables_JSON", reconnectionTicketVariables_JSON, 254, true},
        {"clientNotificationVariables_JSON", clientNotificationVariables_JSON, 65, true},
        {"roomNotificationVariables_JSON", roomNotificationVariables_JSON, 91, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.size(), c.length) << c.name;
        EXPECT_EQ(c.text.rfind("}\n    "), c.text.size() - 6)
            << c.name << ": ends with a brace, LF, four blanks";
        EXPECT_EQ(c.text.rfind("\n        ", 0) == 0, c.leading_line_feed) << c.name;
        EXPECT_EQ(c.text.find_first_of("\t\\"), std::string::npos) << c.name;
        if (std::string(c.name).ends_with("_GQ")) {
            EXPECT_EQ(c.text.find('"'), std::string::npos) << c.name;
        }
    }
    // The line between the first two fragments of the room subscription is sixteen blanks.
    EXPECT_NE(roomNotificationQuery_GQ.find("}\n                \n                ...on LeaveUserPayload"),
              std::string::npos);
}

TEST(Documents, SharedTemplatesAreOneText) {
    EXPECT_EQ(keepAliveMemberVariales_JSON, leaveRoomVariales_JSON);
    EXPECT_EQ(updateRecordingVariables_JSON, leaveRoomVariales_JSON);
    EXPECT_EQ(forceLeaveVariables_JSON, leaveRoomVariales_JSON);
    EXPECT_EQ(failedConnectionTicketVariables_JSON, createConnectionCompleteVariables_JSON);
    EXPECT_EQ(cancelConnectionCompleteVariables_JSON, createConnectionCompleteVariables_JSON);
}

TEST(AnswerReaders, RoomInfoLimitsAndDefaults) {
    struct Case {
        const char* what;
        const char* extra_about;  // members added to "about"
        const char* extra_top;    // members added beside "about"
        int32_t remaining;
        uint32_t max_members;
        uint32_t duration;
        bool is_link;
        bool has_attributes;
    };
    const Case cases[] = {
        {"nothing optional", "", "", -1, 0, 0, false, false},
        {"remaining clamped high", "", R"(,"onlineRemainingSecs":1e12)", 2147483647, 0, 0, false, false},
        {"remaining negative", "", R"(,"onlineRemainingSecs":-5)", -1, 0, 0, false, false},
        {"remaining kept", "", R"(,"onlineRemainingSecs":3600.7)", 3600, 0, 0, false, false},
        {"six members", "", R"(,"joinedUser":{"maxMemberCount":6})", -1, 6, 0, false, false},
        {"zero members", "", R"(,"joinedUser":{"maxMemberCount":0})", -1, 0, 0, false, false},
        {"negative members", "", R"(,"joinedUser":{"maxMemberCount":-3})", -1, 0, 0, false, false},
        {"members at the limit", "", R"(,"joinedUser":{"maxMemberCount":4294967295})", -1, 0, 0, false,
         false},
        {"members under the limit", "", R"(,"joinedUser":{"maxMemberCount":4294967294})", -1, 4294967294u, 0,
         false, false},
        {"duration", R"(,"onlineDurationSecs":21600)", "", -1, 0, 21600, false, false},
        {"link purpose", R"(,"roomPurpose":"link")", "", -1, 0, 0, true, false},
        {"other purpose", R"(,"roomPurpose":"Link")", "", -1, 0, 0, false, false},
        {"longer purpose", R"(,"roomPurpose":"linked")", "", -1, 0, 0, false, false},
        {"all attributes", R"(,"description":"d","roomPublishType":"public","roomPurpose":"normal")", "", -1,
         0, 0, false, true},
    };
    for (const Case& c : cases) {
        const std::string body =
            std::string(R"({"data":{"r":{"about":{"roomId":"R","name":"N","ownerUserId":"O",)") +
            R"("roomStatus":"online","tags":["t"],"customTags":["c"])" + c.extra_about + "}" + c.extra_top +
            "}}}";
        roomInfo room;
        ASSERT_TRUE(getRoomInfoFromJson("data.r", body, room)) << c.what;
        EXPECT_EQ(room.onlineRemainingSecs, c.remaining) << c.what;
        EXPECT_EQ(room.maxMemberCount, c.max_members) << c.what;
        EXPECT_EQ(room.onlineDurationSecs, c.duration) << c.what;
        EXPECT_EQ(room.isLinkRoom, c.is_link) << c.what;
        EXPECT_EQ(room.hasAttributes, c.has_attributes) << c.what;
        EXPECT_EQ(room.roomStatus, 1) << c.what;
        EXPECT_EQ(room.tags, (std::vector<roomTag>{{"t", ""}, {"", "c"}})) << c.what;
    }
}

TEST(AnswerReaders, RoomInfoMissingRequiredMemberFailsButKeepsTags) {
    const std::string body = R"({"data":{"r":{"about":{"roomId":"R","name":"N","roomStatus":"ONLINE",)"
                             R"("tags":["t"],"customTags":[],"description":"d"}}}})";
    roomInfo room;
    room.tags.push_back({"old", ""});
    EXPECT_FALSE(getRoomInfoFromJson("data.r", body, room));
    EXPECT_EQ(room.roomId, "R");
    EXPECT_EQ(room.roomStatus, 0);
    EXPECT_EQ(room.tags, (std::vector<roomTag>{{"old", ""}, {"t", ""}}));
    EXPECT_EQ(room.description, "");  // not read after a failure
}

TEST(AnswerReaders, MembersAndTheirStates) {
    const std::string body =
        R"({"data":{"e":{"joinedUser":{"roomId":"R","joinedClients":[)"
        R"({"clientId":"a","roomEnterType":"normal","isRecording":true,"user":{"userId":"u","nickname":"n"}},)"
        R"({"clientId":"b","roomEnterType":"temporary","isRecording":false,"optionalText":"hi"},)"
        R"({"clientId":"c","roomEnterType":"normal"}]}}}})";
    std::vector<roomMemberInfo> members{roomMemberInfo{}};
    ASSERT_TRUE(getAllMembersInfoFromJson("data.e", body, members));
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].roomId, "R");
    EXPECT_EQ(members[0].userId, "u");
    EXPECT_EQ(members[0].nickname, "n");
    EXPECT_EQ(members[0].recordingState, REC_STATE::recording);
    EXPECT_FALSE(members[0].isTemporary);
    EXPECT_EQ(members[1].recordingState, REC_STATE::notRecording);
    EXPECT_TRUE(members[1].isTemporary);
    EXPECT_EQ(members[1].optionalText, "hi");
    EXPECT_EQ(members[2].recordingState, REC_STATE::unknown);

    const char* failing[] = {
        R"({"data":{"e":{"joinedUser":{"roomId":"R","joinedClients":[{"clientId":"a","roomEnterType":"owner"}]}}}})",
        R"({"data":{"e":{"joinedUser":{"roomId":"R","joinedClients":[{"clientId":"a"}]}}}})",
        R"({"data":{"e":{"joinedUser":{"roomId":"R","joinedClients":[{"roomEnterType":"normal"}]}}}})",
        R"({"data":{"e":{"joinedUser":{"joinedClients":[{"clientId":"a","roomEnterType":"normal"}]}}}})",
    };
    for (const char* failing_body : failing) {
        EXPECT_FALSE(getAllMembersInfoFromJson("data.e", failing_body, members)) << failing_body;
    }
    EXPECT_FALSE(getAllMembersInfoFromJson("data.e", failing[0], members));
    EXPECT_EQ(members.size(), 1u);  // the member is still listed
}

TEST(AnswerReaders, VoidAnswers) {
    EXPECT_TRUE(checkVoidResponse("data.sendChat", R"({"data":{"sendChat":null}})"));
    EXPECT_TRUE(checkVoidResponse("data.sendChat", R"({"data":{"sendChat":{"void":null}}})"));
    EXPECT_FALSE(checkVoidResponse("data.sendChat", R"({"data":{"sendChat":{"void":"x"}}})"));
    EXPECT_FALSE(checkVoidResponse("data.sendChat", R"({"data":{}})"));
    EXPECT_FALSE(checkVoidResponse("data.sendChat", R"({"errors":[]})"));
}

TEST(LogMask, SecretsAreMaskedInPlainAndNestedJson) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {R"({"password":"hunter2","name":"r"})", R"({"password":"********","name":"r"})"},
        {R"({"input":{"password" : "a\"b\\","x":1}})", R"({"input":{"password" : "********","x":1}})"},
        {R"({"Authorization":"tok","authorization":"tok2"})",
         R"({"Authorization":"********","authorization":"********"})"},
        {R"({"authorization":{"Authorization":"tok","host":"h"}})",
         R"({"authorization":{"Authorization":"********","host":"h"}})"},
        {R"({"payload":"{\"variables\":{\"password\":\"p\\\"w\"},\"x\":1}"})",
         R"({"payload":"{\"variables\":{\"password\":\"********\"},\"x\":1}"})"},
        {R"({"password":null})", R"({"password":null})"},
        {R"({"passwordHint":"visible"})", R"({"passwordHint":"visible"})"},
        {R"(not json "password":"x" at all)", R"(not json "password":"********" at all)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskSecretsInJson(c.in), c.out) << c.in;
    }
    EXPECT_EQ(maskHeaderLine("Authorization:tok"), "Authorization:********");
    EXPECT_EQ(maskHeaderLine("authorization: tok"), "Authorization:********");
    EXPECT_EQ(maskHeaderLine("Content-Type: application/json"), "Content-Type: application/json");
}

TEST(Util, Uuid4Format) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string uuid;
        Util::makeUUID4String(uuid);
        ASSERT_EQ(uuid.size(), 36u);
        for (size_t at : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(uuid[at], '-') << uuid;
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef-"), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Util, Base64AndReplace) {
    std::string out = "x";
    Util::Base64::encodeBase64("abc", out);
    EXPECT_EQ(out, "YWJj");
    Util::Base64::encodeBase64(std::string(1, '\0'), out);
    EXPECT_EQ(out, "AA==");
    Util::Base64::encodeBase64("", out);
    EXPECT_EQ(out, "");
    std::string text = "a\"b\\c";
    Util::replace('\\', "\\\\", text);
    Util::replace('"', "\\\"", text);
    EXPECT_EQ(text, "a\\\"b\\\\c");
}

}  // namespace
