// Every typed request against the local room service: one scenario table in the order a room lives
// (create, enter, use, link, eject, leave, delete), each request's document validated by the service
// and its variables checked as they arrived; then the service's own refusals, and reader limits on
// canned answers. No line of the internal log may hold a token or a room password.

#include <AppSyncResultCodes.h>
#include <VTAppSyncHttpClient.h>
#include <VTAppSyncRequests.h>

#include "CapturedLog.h"
#include "RoomServiceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

const std::string kOwnerToken = "tok-owner-b83d";
const std::string kGuestToken = "tok-guest-51e0";
const std::string kThirdToken = "tok-third-c07a";
const std::string kPassword = "pw-typed-3141";
const std::string kNewPassword = "pw-typed-2718";

class TypedRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_env = new veltrano_test::RoomServiceEnvironment();
        s_env->control("addToken", R"({"token":")" + kOwnerToken +
                                       R"(","userId":"owner","nickname":"Owner","roomCapacity":3})");
        s_env->control("addToken",
                       R"({"token":")" + kGuestToken + R"(","userId":"guest","nickname":"Guest"})");
        s_env->control("addToken",
                       R"({"token":")" + kThirdToken + R"(","userId":"third","nickname":"Third"})");
    }
    static void TearDownTestSuite() {
        delete s_env;
        s_env = nullptr;
    }
    void SetUp() override {
        s_env->trustTestCa();
        s_env->control("clearRequests");
    }

    template <typename Request>
    Request make(const std::string& token) {
        return Request(m_client, RequestParam{s_env->endpoint(), token, s_env->service().host()},
                       VTAppSyncConfig{});
    }

    /** The service's record of the last request: valid, of `operation`, with its variables. */
    picojson::value lastRequest() {
        const picojson::array requests = s_env->requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? picojson::value() : requests.back();
    }

    static veltrano_test::RoomServiceEnvironment* s_env;
    std::shared_ptr<IVTAppSyncHttpClient> m_client = IVTAppSyncHttpClient::createInstance();
};

veltrano_test::RoomServiceEnvironment* TypedRequests::s_env = nullptr;

std::string inputOf(const picojson::value& request, const std::string& name) {
    const picojson::value& variables = request.get("variables");
    const picojson::value& input = variables.contains("input") ? variables.get("input") : variables;
    return input.contains(name) ? input.get(name).serialize() : "(absent)";
}

TEST_F(TypedRequests, EveryRequestAgainstTheService) {
    veltrano_test::CapturedLog log;
    roomInfo room_a;
    roomInfo room_b;
    std::string ticket_id;

    struct Step {
        const char* operation;
        std::function<int32_t()> run;
        std::vector<std::pair<std::string, std::string>> variables;  // name, compact JSON as received
        std::function<void(const picojson::value& sent)> check;
    };
    const std::vector<Step> steps = {
        {"CreateRoom",
         [&] {
             return make<CreateRoomRequest>(kOwnerToken)
                 .request({"Room A", kPassword, false, 4, 7200}, room_a);
         },
         {{"name", "\"Room A\""},
          {"password", "\"********\""},
          {"description", "null"},
          {"maxMemberCount", "4"},
          {"onlineDurationSecs", "7200"},
          {"roomPublishType", "\"public\""},
          {"tags", "[]"},
          {"customTags", "[]"},
          {"canRecord", "true"},
          {"chatMode", "\"anyone\""},
          {"autoOffline", "false"},
          {"isTest", "null"}},
         [&](const picojson::value&) {
             EXPECT_FALSE(room_a.roomId.empty());
             EXPECT_EQ(room_a.name, "Room A");
             EXPECT_EQ(room_a.ownerUserId, "owner");
             EXPECT_EQ(room_a.roomStatus, 1);
             EXPECT_EQ(room_a.maxMemberCount, 4u);
             EXPECT_FALSE(room_a.isLinkRoom);
         }},
        {"CreateRoom",
         [&] {
             return make<CreateRoomRequest>(kGuestToken).request({"Room B", "", true, 6, 3600}, room_b);
         },
         {{"autoOffline", "true"}},
         [&](const picojson::value&) { EXPECT_FALSE(room_b.roomId.empty()); }},
        {"GetRoom",
         [&] {
             roomInfo read;
             const int32_t code = make<RoomInfoQuery>(kGuestToken).request({room_a.roomId}, read);
             EXPECT_EQ(read.name, "Room A");
             EXPECT_EQ(read.onlineDurationSecs, 7200u);
             EXPECT_FALSE(read.hasAttributes);  // a new room's description is null
             return code;
         },
         {},
         [&](const picojson::value& sent) {
             EXPECT_EQ(inputOf(sent, "roomId"), picojson::value(room_a.roomId).serialize());
         }},
        {"EnterRoom",
         [&] {
             EnterRoomMutation::Response entered;
             const int32_t code =
                 make<EnterRoomMutation>(kOwnerToken)
                     .request({"c-owner", room_a.roomId, kPassword, "hello", false}, entered);
             EXPECT_EQ(entered.room.roomId, room_a.roomId);
             EXPECT_GT(entered.room.onlineRemainingSecs, 0);
             EXPECT_EQ(entered.members.size(), 1u);
             return code;
         },
         {{"roomEnterType", "\"normal\""},
          {"version", "2"},
          {"optionalText", "\"hello\""},
          {"password", "\"********\""}},
         nullptr},
        {"EnterRoom",
         [&] {
             EnterRoomMutation::Response entered;
             const int32_t code = make<EnterRoomMutation>(kGuestToken)
                                      .request({"c-guest", room_a.roomId, kPassword, "", true}, entered);
             EXPECT_EQ(entered.members.size(), 2u);
             return code;
         },
         {{"roomEnterType", "\"temporary\""}, {"version", "2"}, {"clientId", "\"c-guest\""}},
         nullptr},
        {"GetRoom",
         [&] {
             roomMemberInfo guest;
             const int32_t code =
                 make<RoomMemberInfoQuery>(kOwnerToken).request({room_a.roomId, "c-guest"}, guest);
             EXPECT_EQ(guest.userId, "guest");
             EXPECT_EQ(guest.nickname, "Guest");
             EXPECT_TRUE(guest.isTemporary);
             EXPECT_EQ(guest.recordingState, REC_STATE::notRecording);
             roomMemberInfo untouched;
             untouched.nickname = "kept";
             EXPECT_EQ(make<RoomMemberInfoQuery>(kOwnerToken).request({room_a.roomId, "c-nobody"}, untouched),
                       -1983);
             EXPECT_EQ(untouched.nickname, "kept");
             return code;
         },
         {},
         nullptr},
        {"GetRoom",
         [&] {
             std::vector<roomMemberInfo> members;
             const int32_t code =
                 make<RoomMemberInfoQuery>(kOwnerToken).requestAllMembers({room_a.roomId, ""}, members);
             EXPECT_EQ(members.size(), 2u);
             return code;
         },
         {},
         nullptr},
        {"UpdateRoom",
         [&] {
             UpdateRoomStateMutation::Response none;
             return make<UpdateRoomStateMutation>(kOwnerToken).request({room_a.roomId, true}, none);
         },
         {{"roomStatus", "\"online\""}},
         nullptr},
        {"UpdateRoom",
         [&] {
             roomInfo updated;
             UpdateRoomAttrMutation::RequestArg arg;
             arg.roomId = room_a.roomId;
             arg.password = kNewPassword;
             arg.name = "Room A2";
             arg.roomPublishType = "private";
             arg.description = "a room";
             arg.tags = {{"P", ""}, {"", "C"}};
             arg.maxMemberCount = 5;
             arg.onlineDurationSecs = 3600;
             const int32_t code = make<UpdateRoomAttrMutation>(kOwnerToken).request(arg, updated);
             EXPECT_EQ(updated.name, "Room A2");
             EXPECT_EQ(updated.tags, (std::vector<roomTag>{{"P", ""}, {"", "C"}}));
             EXPECT_EQ(updated.maxMemberCount, 5u);
             // The new password took effect: the old one no longer opens the room.
             EnterRoomMutation::Response refused;
             EXPECT_EQ(make<EnterRoomMutation>(kThirdToken)
                           .request({"c-third", room_a.roomId, kPassword, "", false}, refused),
                       -1994);
             return code;
         },
         {{"tags", "[\"P\"]"},
          {"customTags", "[\"C\"]"},
          {"password", "\"********\""},
          {"description", "\"a room\""}},
         nullptr},
        {"UpdateRoom",
         [&] {
             roomInfo updated;
             UpdateRoomAttrMutation::RequestArg arg;
             arg.roomId = room_a.roomId;
             arg.name = "Room A3";
             arg.maxMemberCount = 5;
             arg.onlineDurationSecs = 3600;
             return make<UpdateRoomAttrMutation>(kOwnerToken).request(arg, updated);
         },
         {{"password", "(absent)"}, {"name", "\"Room A3\""}},
         nullptr},
        {"SendChat",
         [&] {
             ChatMessageMutation::Response none;
             return make<ChatMessageMutation>(kGuestToken)
                 .request({"c-guest", room_a.roomId, "hi all"}, none);
         },
         {{"destination", "\"inside\""}, {"message", "\"hi all\""}},
         nullptr},
        {"UpdateKeepAlive",
         [&] {
             KeepAliveMutation::Response none;
             return make<KeepAliveMutation>(kGuestToken).request({"c-guest", room_a.roomId}, none);
         },
         {{"clientId", "\"c-guest\""}},
         nullptr},
        {"StartRecording",
         [&] {
             RecStateMutation::Response none;
             return make<RecStateMutation>(kGuestToken)
                 .request({"c-guest", room_a.roomId, REC_STATE::recording}, none);
         },
         {{"clientId", "\"c-guest\""}},
         nullptr},
        {"StopRecording",
         [&] {
             RecStateMutation::Response none;
             return make<RecStateMutation>(kGuestToken)
                 .request({"c-guest", room_a.roomId, REC_STATE::notRecording}, none);
         },
         {},
         nullptr},
        {"SendClientInfo",
         [&] {
             UserMessageMutation::Response none;
             return make<UserMessageMutation>(kOwnerToken)
                 .request({"c-owner", room_a.roomId, "c-guest", "signaling", "M \"quoted\""}, none);
         },
         {{"message", R"("{\"label\":\"signaling\",\"message\":\"M \\\"quoted\\\"\"}")"},
          {"destinationClientId", "\"c-guest\""}},
         nullptr},
        {"ReconnectionTicket",
         [&] {
             roomInfo untouched;
             untouched.name = "kept";
             const int32_t code = make<RequestConnectionMutation>(kOwnerToken)
                                      .request({"c-owner", room_a.roomId, "c-guest", "sound"}, untouched);
             EXPECT_EQ(untouched.name, "kept");
             picojson::value tickets;
             EXPECT_EQ(picojson::parse(tickets, s_env->control("tickets")), "");
             ticket_id =
                 tickets.get("tickets").get<picojson::array>().back().get("ticketId").get<std::string>();
             return code;
         },
         {{"version", "2"}, {"connectionRequestType", "\"sound\""}, {"partnerClientId", "\"c-guest\""}},
         nullptr},
        {"CreateConnectionComplete",
         [&] {
             ConnectionCompletedMutation::Response none;
             return make<ConnectionCompletedMutation>(kOwnerToken)
                 .request({"c-owner", room_a.roomId, ticket_id}, none);
         },
         {{"clientId", "\"c-owner\""}},
         nullptr},
        {"FailedConnectionTicket",
         [&] {
             ConnectionFailedMutation::Response none;
             return make<ConnectionFailedMutation>(kGuestToken)
                 .request({"c-guest", room_a.roomId, ticket_id}, none);
         },
         {},
         nullptr},
        {"CancelConnectionComplete",
         [&] {
             CancelConnectionMutation::Response none;
             return make<CancelConnectionMutation>(kGuestToken)
                 .request({"c-guest", room_a.roomId, ticket_id}, none);
         },
         {},
         nullptr},
        {"CreateLinkRoom",
         [&] {
             roomInfo link;
             const int32_t code =
                 make<CreateLinkRoomMutation>(kOwnerToken).request({room_a.roomId, room_b.roomId}, link);
             EXPECT_TRUE(link.isLinkRoom);
             EXPECT_FALSE(link.roomId.empty());
             return code;
         },
         {},
         [&](const picojson::value& sent) {
             EXPECT_EQ(inputOf(sent, "destinationRoomIds"),
                       "[" + picojson::value(room_a.roomId).serialize() + "," +
                           picojson::value(room_b.roomId).serialize() + "]");
         }},
        {"ForceLeaveRoom",
         [&] {
             EjectMemberMutation::Response none;
             return make<EjectMemberMutation>(kOwnerToken).request({room_a.roomId, "c-guest"}, none);
         },
         {{"clientId", "\"c-guest\""}},
         nullptr},
        {"LeaveRoom",
         [&] {
             roomInfo left;
             const int32_t code =
                 make<LeaveRoomMutation>(kOwnerToken).request({"c-owner", room_a.roomId}, left);
             EXPECT_EQ(left.roomId, room_a.roomId);
             return code;
         },
         {{"clientId", "\"c-owner\""}},
         nullptr},
        {"DeleteRoom",
         [&] {
             DeleteRoomMutation::Response none;
             return make<DeleteRoomMutation>(kOwnerToken).request({room_a.roomId}, none);
         },
         {},
         [&](const picojson::value&) {
             roomInfo gone;
             EXPECT_EQ(make<RoomInfoQuery>(kOwnerToken).request({room_a.roomId}, gone), -1989);
         }},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.operation);
        s_env->control("clearRequests");
        EXPECT_EQ(step.run(), 0);
        const picojson::array requests = s_env->requests();
        ASSERT_FALSE(requests.empty());
        const picojson::value& sent = requests.front();  // the step's own request comes first
        EXPECT_EQ(sent.get("operationName").to_str(), step.operation);
        EXPECT_TRUE(sent.get("valid").get<bool>()) << sent.get("validationErrors").serialize();
        EXPECT_TRUE(sent.get("authorized").get<bool>());
        EXPECT_EQ(sent.get("errors").serialize(), "[]");
        for (const auto& [name, value] : step.variables) {
            EXPECT_EQ(inputOf(sent, name), value) << name;
        }
        if (step.check) {
            step.check(sent);
        }
    }

    // Neither state is a recording request: nothing is sent.
    s_env->control("clearRequests");
    RecStateMutation::Response none;
    EXPECT_EQ(
        make<RecStateMutation>(kGuestToken).request({"c-guest", room_b.roomId, REC_STATE::unknown}, none),
        -1997);
    EXPECT_EQ(make<RecStateMutation>(kGuestToken)
                  .request({"c-guest", room_b.roomId, static_cast<REC_STATE>(3)}, none),
              -1997);
    EXPECT_TRUE(s_env->requests().empty());

    for (const std::string& line : log.finish()) {
        for (const std::string& secret : {kOwnerToken, kGuestToken, kPassword, kNewPassword}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

TEST_F(TypedRequests, ServiceRefusalsMapToTheirCodes) {
    const std::string full =
        s_env->control("addRoom", R"({"roomId":"r-full","ownerUserId":"owner","maxMemberCount":1,)"
                                  R"("members":[{"clientId":"c-x","userId":"x"}]})");
    s_env->control("addRoom", R"({"roomId":"r-locked","ownerUserId":"owner","password":"pw-door"})");
    s_env->control("addRoom", R"({"roomId":"r-offline","ownerUserId":"owner","roomStatus":"offline"})");
    s_env->control("addRoom", R"({"roomId":"r-blocking","ownerUserId":"owner","blockedUserIds":["guest"]})");
    s_env->control("addRoom", R"({"roomId":"r-open","ownerUserId":"owner"})");
    (void)full;

    const auto enter = [&](const std::string& room_id, const std::string& password) {
        EnterRoomMutation::Response entered;
        return make<EnterRoomMutation>(kGuestToken)
            .request({"c-guest-2", room_id, password, "", false}, entered);
    };
    const auto create = [&](const std::string& token, int32_t max_members) {
        roomInfo room;
        return make<CreateRoomRequest>(token).request({"New", "", false, max_members, 3600}, room);
    };
    struct Case {
        const char* what;
        std::function<int32_t()> run;
        int32_t code;
    };
    const Case cases[] = {
        {"wrong password", [&] { return enter("r-locked", "pw-wrong"); }, -1994},
        {"room full", [&] { return enter("r-full", ""); }, -1991},
        {"no such room", [&] { return enter("r-missing", ""); }, -1989},
        {"first entry", [&] { return enter("r-open", ""); }, 0},
        {"already entered", [&] { return enter("r-open", ""); }, -1987},
        {"blocked", [&] { return enter("r-blocking", ""); }, -1993},
        {"offline", [&] { return enter("r-offline", ""); }, -1992},
        {"too many members asked", [&] { return create(kThirdToken, 11); }, -1991},
        {"room capacity", [&] { return create(kOwnerToken, 4); },
         -1986},  // the owner holds three rooms and more
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.code) << c.what;
    }
}

TEST_F(TypedRequests, ReaderLimitsOnCannedAnswers) {
    const std::string about =
        R"("about":{"roomId":"R","name":"N","ownerUserId":"O","roomStatus":"online","tags":[],"customTags":[]})";
    s_env->control("queueAnswer",
                   R"({"operation":"EnterRoom","bodyText":)" +
                       picojson::value(R"({"data":{"enterRoom":{"onlineRemainingSecs":1e12,)" + about +
                                       R"(,"joinedUser":{"roomId":"R","maxMemberCount":4294967295,)"
                                       R"("joinedClients":[]}}}})")
                           .serialize() +
                       "}");
    EnterRoomMutation::Response entered;
    EXPECT_EQ(make<EnterRoomMutation>(kGuestToken).request({"c", "R", "", "", false}, entered), 0);
    EXPECT_EQ(entered.room.onlineRemainingSecs, 2147483647);
    EXPECT_EQ(entered.room.maxMemberCount, 0u);

    veltrano_test::CapturedLog log;
    s_env->control("queueAnswer",
                   R"({"operation":"EnterRoom","bodyText":)" +
                       picojson::value(R"({"data":{"enterRoom":{)" + about +
                                       R"(,"joinedUser":{"roomId":"R","maxMemberCount":6,)"
                                       R"("joinedClients":[{"clientId":"c","roomEnterType":"owner"}]}}}})")
                           .serialize() +
                       "}");
    EnterRoomMutation::Response owner_entry;
    EXPECT_EQ(make<EnterRoomMutation>(kGuestToken).request({"c", "R", kPassword, "", false}, owner_entry),
              -1983);
    EXPECT_EQ(owner_entry.members.size(), 1u);  // read, but not a valid entry type
    EXPECT_EQ(owner_entry.room.maxMemberCount, 6u);
    const auto lines = log.finish();
    EXPECT_EQ(
        veltrano_test::CapturedLog::holding(lines, "DEBUG HTTP enterRoom Mutation not reilable response:")
            .size(),
        1u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }

    // An answer without data for a void mutation, and a DeleteRoom that succeeds on any data.
    s_env->control("queueAnswer", R"({"operation":"SendChat","body":{"data":{}}})");
    ChatMessageMutation::Response none;
    EXPECT_EQ(make<ChatMessageMutation>(kGuestToken).request({"c", "R", "m"}, none), -1983);
    s_env->control("queueAnswer", R"({"operation":"DeleteRoom","body":{"data":{"deleteRoom":"anything"}}})");
    DeleteRoomMutation::Response deleted;
    EXPECT_EQ(make<DeleteRoomMutation>(kGuestToken).request({"R"}, deleted), 0);
}

}  // namespace
