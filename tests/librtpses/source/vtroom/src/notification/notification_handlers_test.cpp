// The nine subscription handlers over canned notification texts, offered in registration order as the
// dispatcher offers them: which handler takes a text, what it appends, and what it logs.

#include <SubscriptionHandlers.h>

#include "InternalLogWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using VELTRANO::RoomEventKind;
using VELTRANO::SubscriptionHandleResult;

// Pairs a handler with its name, so that a test can tell as plain text which one took a
// notification. dispatch() below walks the list of these pairs, and both tables of cases in this
// file run through it.
struct NamedHandler {
    const char* name;
    VELTRANO::SubscriptionHandler handler;
};

// Registration order of the room client.
const std::vector<NamedHandler> kHandlers = {
    {"enterUserHandler", VELTRANO::enterUserHandler},
    {"connectionTicketHandler", VELTRANO::connectionTicketHandler},
    {"leaveUserHandler", VELTRANO::leaveUserHandler},
    {"forceLeavedHandler", VELTRANO::forceLeavedHandler},
    {"chatMessageHandler", VELTRANO::chatMessageHandler},
    {"clientMessageHandler", VELTRANO::clientMessageHandler},
    {"recordingHandler", VELTRANO::recordingHandler},
    {"updateRoomInfoHandler", VELTRANO::updateRoomInfoHandler},
    {"linkInvitationHandler", VELTRANO::linkInvitationHandler},
};

// The results belong to the handler that took the text. They can be empty although takenBy is set,
// for example when the entry of the own client is reported.
struct Dispatched {
    std::string takenBy;  // empty: no handler returned true
    std::vector<SubscriptionHandleResult> results;
};

// Offers the text to each handler in turn and stops at the first that returns true, so the order
// of kHandlers matters. By default the main room is "M" and the link room "L", while the room
// helper uses "R", which is neither.
Dispatched dispatch(const std::string& text, const std::string& ownClientId = "me",
                    const std::vector<std::string>& roomIds = {"M", "L"}) {
    for (const NamedHandler& entry : kHandlers) {
        // Each handler starts with an empty list, so nothing that a refusing handler may have
        // appended shows up in the result of a later one.
        std::vector<SubscriptionHandleResult> results;
        if (entry.handler(text, nullptr, ownClientId, roomIds, results)) {
            return {entry.name, results};
        }
    }
    // No handler took the text: the name is empty and so are the results.
    return {};
}

// Builds a room notification. The payload is pasted in as raw JSON, so a case can pass an object
// as well as a quoted string to test a payload of the wrong kind. Nothing is escaped, so the
// arguments must already be valid inside JSON.
std::string room(const std::string& type, const std::string& payload, const std::string& roomId = "R") {
    return R"({"data":{"receiveRoomNotification":{"roomId":")" + roomId + R"(","clientId":"me","type":")" +
           type + R"(","payload":)" + payload + "}}}";
}

// The same envelope for the client target, which carries no roomId of its own. Handlers that need
// the room have to find it inside the payload.
std::string client(const std::string& type, const std::string& payload) {
    return R"({"data":{"receiveClientNotification":{"clientId":"me","type":")" + type + R"(","payload":)" +
           payload + "}}}";
}

// Builds a complete connection ticket in which only the URL and the client id list vary. The list
// is pasted as raw JSON, so a case can shorten it or put a number in it.
std::string ticket(const std::string& url, const std::string& clientIds = R"(["me","other"])") {
    return client("connectionRequest",
                  R"({"connectionServerURL":")" + url +
                      R"(","connectionServerType":"tun","connectionRequestType":"sound",)"
                      R"("connectionTicketId":"T1","roomId":"R","connectionParam":"",)"
                      R"("clientIds":)" +
                      clientIds + "}");
}

// One notification text with the expected handler, a check of the results and the expected log
// parts. An empty takenBy means that every handler must refuse the text.
struct HandlerCase {
    const char* name;
    std::string text;
    std::string takenBy;
    std::function<void(const std::vector<SubscriptionHandleResult>&)> check;
    // An empty list means that the log is not checked, not that nothing may be logged.
    std::vector<std::string> logged;  // parts of one line that must be logged
    // Kept last with a default, so that a case leaves it out unless it needs another room list, as
    // UpdateRoomOneSlotList does.
    std::vector<std::string> roomIds = {"M", "L"};
};

// Checks the frame that most event cases share: one result, of type ROOM_EVENT, with the given
// kind. The caller then looks only at the fields of its own event.
void expectOneEvent(const std::vector<SubscriptionHandleResult>& results, RoomEventKind kind) {
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, SubscriptionHandleResult::ROOM_EVENT);
    EXPECT_EQ(results[0].event.kind, kind);
}

// Serves two situations: a text that no handler took, and a text that was taken but has nothing to
// report. takenBy tells them apart.
const auto kNothing = [](const std::vector<SubscriptionHandleResult>& results) {
    EXPECT_TRUE(results.empty());
};

std::vector<HandlerCase> handlerCases() {
    return {
        {"BothTargetsReadAsRoom",
         R"({"data":{"receiveClientNotification":{"clientId":"me","type":"chat","payload":{}},)"
         R"("receiveRoomNotification":{"roomId":"R","clientId":"me","type":"chat","payload":{"clientId":"A","message":"hi"}}}})",
         "chatMessageHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::chatReceived);
             // The text holds both targets, and "R" stands only in the room one. The client target
             // has an empty payload, so sender and message also show that the room target was
             // read.
             EXPECT_EQ(results[0].event.chatMessage.roomId, "R");
             EXPECT_EQ(results[0].event.chatMessage.clientId, "A");
             EXPECT_EQ(results[0].event.chatMessage.message, "hi");
         },
         {}},
        {"ChatOnClientTargetTakenByNone",
         client("chat", "{}"),
         "",
         kNothing,
         {"Notification parsed", "type:chat"}},
        {"PayloadStringLacksData",
         room("chat", R"("text")"),
         "",
         kNothing,
         {"Notification handle subscription lack data", "target:room"}},
        {"PayloadTextIsSortedCompactJson",
         room("other", R"({ "b" : 1, "a" : "x" })"),
         "",
         kNothing,
         {"Notification parsed", R"(payload:{"a":"x","b":1})"}},
        {"RoomWithoutRoomId",
         R"({"data":{"receiveRoomNotification":{"clientId":"me","type":"chat","payload":{}}}})",
         "",
         kNothing,
         {"Notification handle subscription recveiveRoomNotification error data not found"}},
        {"ArrayText", R"([1,2])", "", kNothing, {"Notification handle subscription exception"}},
        {"NotJson", R"({"data":)", "", kNothing, {"Notification handle subscription error", "err:"}},
        {"NoData",
         R"({"other":{}})",
         "",
         kNothing,
         {"Notification handle subscription error data is not found"}},
        {"UnknownTarget",
         R"({"data":{"receiveOther":{}}})",
         "",
         kNothing,
         {"Notification handle subscription error unknown target notification"}},
        {"TypeIsCaseSensitive",
         room("EnterUser", R"({"clientId":"A","userId":"u","nickname":"n"})"),
         "",
         kNothing,
         {}},
        {"EnterUserOwnEntryGivesNothing",
         room("enterUser", R"({"clientId":"me","userId":"u","nickname":"n"})"),
         "enterUserHandler",
         kNothing,
         {}},
        {"EnterUserTemporaryMember",
         room("enterUser", R"({"clientId":"A","userId":"","nickname":"Nick","optionalText":5})"),
         "enterUserHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::memberEntered);
             const auto& member = results[0].event.memberInfo;
             EXPECT_EQ(member.roomId, "R");
             EXPECT_EQ(member.clientId, "A");
             EXPECT_EQ(member.nickname, "Nick");
             // An empty userId marks a temporary member; the next case has "U" and gives false.
             EXPECT_TRUE(member.isTemporary);
             // optionalText is the number 5 in this text. A value of the wrong type is read as
             // empty and does not make the handler refuse, whereas a missing nickname does.
             EXPECT_EQ(member.optionalText, "");
             // The entry text says nothing about recording, so the state is unknown and not
             // notRecording.
             EXPECT_EQ(member.recordingState, VELTRANO::REC_STATE::unknown);
         },
         {}},
        {"EnterUserWithText",
         room("enterUser", R"({"clientId":"A","userId":"U","nickname":"Nick","optionalText":"hello"})"),
         "enterUserHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::memberEntered);
             // The counterpart of the case above: with a user id the member is a normal one, and
             // an optional text that is a string is passed on.
             EXPECT_FALSE(results[0].event.memberInfo.isTemporary);
             EXPECT_EQ(results[0].event.memberInfo.userId, "U");
             EXPECT_EQ(results[0].event.memberInfo.optionalText, "hello");
         },
         {}},
        {"EnterUserWithoutNickname",
         room("enterUser", R"({"clientId":"A","userId":"U"})"),
         "",
         kNothing,
         {"enterUserHandler exception"}},
        {"LeaveUserThenCancel",
         room("leaveUser", R"({"clientId":"A","userId":"U","nickname":"N"})"),
         "leaveUserHandler",
         [](const auto& results) {
             // One notification gives two results, and their order is part of the check: first the
             // event that the member left, then the cancel of the peer connection to the same
             // client.
             ASSERT_EQ(results.size(), 2u);
             EXPECT_EQ(results[0].type, SubscriptionHandleResult::ROOM_EVENT);
             EXPECT_EQ(results[0].event.kind, RoomEventKind::memberLeft);
             EXPECT_EQ(results[0].event.memberInfo.clientId, "A");
             EXPECT_EQ(results[0].event.memberInfo.roomId, "R");
             EXPECT_EQ(results[1].type, SubscriptionHandleResult::P2P_CANCEL);
             EXPECT_EQ(results[1].p2pParam.remoteClientId, "A");
             EXPECT_EQ(results[1].p2pParam.roomId, "R");
             // The notification names no ticket, so the cancel identifies the peer by client and
             // room alone.
             EXPECT_EQ(results[1].p2pParam.pairingTicket, "");
         },
         {}},
        {"LeaveUserBadMember",
         room("leaveUser", R"({"clientId":1,"userId":"U","nickname":"N"})"),
         "",
         kNothing,
         {"leaveUserHanlder parse exception"}},
        {"ChatWithoutMessage",
         room("chat", R"({"clientId":"A"})"),
         "",
         kNothing,
         {"chatMessageHanlder parse exception"}},
        {"RecordingFalse",
         room("recording", R"({"clientId":"A","userId":"U","isRecording":false})"),
         "recordingHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::recStateChanged);
             // isRecording must be a JSON boolean. The string "false" in RecordingAsString makes
             // the handler refuse the text instead of reading it as a state.
             EXPECT_EQ(results[0].event.recState.state, VELTRANO::REC_STATE::notRecording);
             EXPECT_EQ(results[0].event.recState.clientId, "A");
             EXPECT_EQ(results[0].event.recState.roomId, "R");
         },
         {}},
        {"RecordingTrue",
         room("recording", R"({"clientId":"A","isRecording":true})"),
         "recordingHandler",
         [](const auto& results) {
             // This text has no userId, so that member is not required for a recording change.
             expectOneEvent(results, RoomEventKind::recStateChanged);
             EXPECT_EQ(results[0].event.recState.state, VELTRANO::REC_STATE::recording);
         },
         {}},
        {"RecordingAsString",
         room("recording", R"({"clientId":"A","isRecording":"false"})"),
         "",
         kNothing,
         {"recordingHandler parse exception"}},
        {"ClientMessageSignaling",
         room("client", R"({"fromClientId":"A","message":"{\"label\":\"signaling\",\"message\":\"M\"}"})"),
         "clientMessageHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::userMessageReceived);
             // The sender is read from "fromClientId", not from the "clientId" of the envelope,
             // which is "me".
             EXPECT_EQ(results[0].event.userMessage.clientId, "A");
             // The outer message is a string that holds JSON again, and label and text come from
             // parsing it a second time. A plain word or an inner array, as in the next two cases,
             // is therefore refused.
             EXPECT_EQ(results[0].event.userMessage.label, "signaling");
             EXPECT_EQ(results[0].event.userMessage.message, "M");
             EXPECT_EQ(results[0].event.userMessage.roomId, "R");
         },
         {}},
        {"ClientMessagePlainText",
         room("client", R"({"fromClientId":"A","message":"plain"})"),
         "",
         kNothing,
         {"clientMessageHanlder parse exception"}},
        {"ClientMessageInnerArray",
         room("client", R"({"fromClientId":"A","message":"[1]"})"),
         "",
         kNothing,
         {"clientMessageHanlder parse exception"}},
        {"ClientNotificationWithOnlySender", client("client", R"({"fromClientId":"A"})"), "", kNothing, {}},
        {"UpdateRoomFraction",
         room("updateRoom",
              R"({"maxMemberCount":6.9,"roomStatus":"ONLINE","name":"N","roomPublishType":"public"})", "M"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             const auto& info = results[0].event.room;
             EXPECT_EQ(info.roomId, "M");
             // The fraction is cut off, not rounded: 6.9 gives 6.
             EXPECT_EQ(info.maxMemberCount, 6u);
             ASSERT_TRUE(info.roomStatus.has_value());
             // The status text is compared with its case: "ONLINE" gives 0, while "online" in the
             // next case gives 1.
             EXPECT_EQ(*info.roomStatus, 0);
             EXPECT_EQ(info.name, "N");
             EXPECT_EQ(info.roomPublishType, "public");
             EXPECT_FALSE(info.isLinkRoom);
             EXPECT_FALSE(info.hasAttributes);  // description and tags missing
             // The text carries no remaining time, and -1 stands for that, which keeps it apart
             // from a real 0.
             EXPECT_EQ(info.onlineRemainingSecs, -1);
         },
         {}},
        {"UpdateRoomOnlineNoCount",
         room("updateRoom", R"({"roomStatus":"online","maxMemberCount":0})"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             // The status is optional: it has a value here because the text has a roomStatus. The
             // next case leaves the member out and must give no value, not 0.
             ASSERT_TRUE(results[0].event.room.roomStatus.has_value());
             EXPECT_EQ(*results[0].event.room.roomStatus, 1);
             EXPECT_EQ(results[0].event.room.maxMemberCount, 0u);
         },
         {}},
        {"UpdateRoomNegativeCount",
         room("updateRoom", R"({"maxMemberCount":-1})"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             // A negative count becomes 0. Converting a negative floating-point number straight to
             // an unsigned type is undefined in C++, so the range has to be checked before the
             // conversion.
             EXPECT_EQ(results[0].event.room.maxMemberCount, 0u);
             EXPECT_FALSE(results[0].event.room.roomStatus.has_value());
         },
         {}},
        {"UpdateRoomCountTooLarge",
         room("updateRoom", R"({"maxMemberCount":4294967295})"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             // 4294967295 is the largest unsigned 32-bit value, and it already counts as out of
             // range and gives 0, so the upper limit lies below it.
             EXPECT_EQ(results[0].event.room.maxMemberCount, 0u);
         },
         {}},
        {"UpdateRoomLinkSlotWithTags",
         room("updateRoom", R"({"description":"D","tags":["t1"],"customTags":["c1","c2"]})", "L"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             const auto& info = results[0].event.room;
             // The notification is for "L", the second entry of the room list, and that position
             // makes it the link room.
             EXPECT_TRUE(info.isLinkRoom);
             EXPECT_TRUE(info.hasAttributes);
             EXPECT_EQ(info.description, "D");
             // Custom tags come first and fill the second field of a tag, ordinary tags follow and
             // fill the first. "c1" becomes {"", "c1"} and "t1" becomes {"t1", ""}. The comparison
             // is ordered.
             const std::vector<VELTRANO::roomTag> expected = {{"", "c1"}, {"", "c2"}, {"t1", ""}};
             EXPECT_EQ(info.tags, expected);
         },
         {}},
        {"UpdateRoomMainSlot",
         room("updateRoom", R"({"description":"D","tags":[],"customTags":[]})", "M"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             EXPECT_FALSE(results[0].event.room.isLinkRoom);
             // Both tag lists are empty here, yet the attributes count as given: the three members
             // have to be present, not filled.
             EXPECT_TRUE(results[0].event.room.hasAttributes);
         },
         {}},
        {"UpdateRoomOtherRoom",
         room("updateRoom", R"({"description":"D","tags":["t"],"customTags":["c"]})", "X"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             EXPECT_FALSE(results[0].event.room.isLinkRoom);
             // Room "X" is in neither slot, so the attributes are not taken over although
             // description, tags and customTags are all in the text. The event itself is still
             // reported.
             EXPECT_FALSE(results[0].event.room.hasAttributes);
         },
         {}},
        {"UpdateRoomOneSlotList",
         room("updateRoom", R"({"description":"D","tags":["t"],"customTags":["c"]})", "M"),
         "updateRoomInfoHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::roomInfoChanged);
             EXPECT_FALSE(results[0].event.room.hasAttributes);  // the room list must have two entries
         },
         {},
         {"M"}},
        {"ForceLeaveRoom",
         client("forceLeaveRoom", R"({"roomId":"R"})"),
         "forceLeavedHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::leftRoom);
             EXPECT_EQ(results[0].event.leave.roomId, "R");
             // The text holds nothing but the room id, so the code and the message are fixed
             // values of the handler.
             EXPECT_EQ(results[0].event.leave.code, 1000);
             EXPECT_EQ(results[0].event.leave.message, "kickout of room by server");
         },
         {}},
        {"ForceLeaveWithoutRoom",
         client("forceLeaveRoom", R"({})"),
         "",
         kNothing,
         {"forceLeavedHanlder parse exception"}},
        {"LinkInvitationToMe",
         client("linkInvitation",
                R"({"roomId":"T","targetRoomId":"T","linkRoomId":"K","inviterRoomId":"I"})"),
         "linkInvitationHandler",
         [](const auto& results) {
             expectOneEvent(results, RoomEventKind::linkInvitation);
             // roomId and targetRoomId are both "T", which makes the invitation one for this side.
             // The event then carries the link room "K" as its room and the inviting room "I" as
             // description. In the next case roomId is "A", so the text is taken but gives no
             // result.
             EXPECT_EQ(results[0].event.room.roomId, "K");
             EXPECT_TRUE(results[0].event.room.isLinkRoom);
             EXPECT_EQ(results[0].event.room.description, "I");
         },
         {"linkInvitationHandler", "toMe:1", "linkRoomId:K", "inviterRoomId:I"}},
        {"LinkInvitationNotToMe",
         client("linkInvitation",
                R"({"roomId":"A","targetRoomId":"T","linkRoomId":"K","inviterRoomId":"I"})"),
         "linkInvitationHandler",
         kNothing,
         {"linkInvitationHandler", "toMe:0"}},
        {"LinkInvitationMissingMember",
         client("linkInvitation", R"({"roomId":"A","targetRoomId":"T","linkRoomId":"K"})"),
         "",
         kNothing,
         {"linkInvitationHandler parse exception"}},
        {"TicketOwnIdFirst",
         ticket("tun://h1:7000/path", R"(["me","other"])"),
         "connectionTicketHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].type, SubscriptionHandleResult::P2P_REQUEST);
             const auto& param = results[0].p2pParam;
             // The own id comes from the dispatch call, and the remote id is the entry of the list
             // that differs from it.
             EXPECT_EQ(param.clientId, "me");
             EXPECT_EQ(param.remoteClientId, "other");
             EXPECT_EQ(param.serverHost, "h1");
             // The port is read from the URL, and the path behind it is dropped.
             EXPECT_EQ(param.serverPort, 7000);
             EXPECT_EQ(param.connectionServerType, "tun");
             EXPECT_EQ(param.connectionRequestType, "sound");
             EXPECT_EQ(param.pairingTicket, "T1");
             EXPECT_EQ(param.roomId, "R");
             // The ticket has no members for timeout, context and options, so these three must
             // keep their empty values.
             EXPECT_EQ(param.timeout, 0u);
             EXPECT_EQ(param.context, nullptr);
             EXPECT_TRUE(param.options.empty());
         },
         {"connectionTicketHandler", "server:h1", "port:7000", "remoteClientId:other", "pairingTicket:T1"}},
        {"TicketOwnIdSecond",
         ticket("tun://h", R"(["other","me"])"),
         "connectionTicketHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             // The position in the list does not matter: with the own id second, the first entry
             // is the remote one.
             EXPECT_EQ(results[0].p2pParam.remoteClientId, "other");
         },
         {}},
        {"TicketNeitherId",
         ticket("tun://h", R"(["x","y"])"),
         "connectionTicketHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             // When neither entry is the own id, the first one is taken. The two cases after this
             // show what is refused: a list with a single id, and an id that is not a string.
             EXPECT_EQ(results[0].p2pParam.remoteClientId, "x");
         },
         {}},
        {"TicketOneClientId", ticket("tun://h", R"(["x"])"), "", kNothing, {}},
        {"TicketNumberClientId", ticket("tun://h", R"(["me",2])"), "", kNothing, {}},
        {"TicketWithoutUrl",
         client("connectionRequest", R"({"connectionServerType":"tun","connectionRequestType":"sound",)"
                                     R"("connectionTicketId":"T1","roomId":"R","clientIds":["me","o"]})"),
         "",
         kNothing,
         {"connectionTicketHandler ServerURL is not found"}},
        {"TicketWithoutRoom",
         client("connectionRequest",
                R"({"connectionServerURL":"tun://h","connectionServerType":"tun",)"
                R"("connectionRequestType":"sound","connectionTicketId":"T1","clientIds":["me","o"]})"),
         "",
         kNothing,
         {"connectionTicketHandler RoomId is not found"}},
    };
}

// Lets a failure print the case name instead of the raw bytes of a structure that holds strings
// and a function object.
void PrintTo(const HandlerCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class HandlerTable : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(HandlerTable, TakenByAndResults) {
    // Created before the dispatch, because the lines to be checked are written while the handlers
    // run.
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    const HandlerCase& testCase = GetParam();
    const Dispatched dispatched = dispatch(testCase.text, "me", testCase.roomIds);
    EXPECT_EQ(dispatched.takenBy, testCase.takenBy);
    // Runs for refused texts as well; their results are empty, which is what kNothing expects.
    testCase.check(dispatched.results);
    // The guard also protects front() in the failure text, which must not be called on an empty
    // list.
    if (!testCase.logged.empty()) {
        EXPECT_TRUE(log.waitFor(testCase.logged)) << "no line with " << testCase.logged.front();
    }
}

// The case names become the test names, so googletest needs them unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Notifications, HandlerTable, ::testing::ValuesIn(handlerCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Server URLs of connection tickets with the server type "tun".
struct UrlCase {
    const char* name;
    std::string url;
    // When false, host and port are not looked at, and the log is checked instead.
    bool isTaken;
    std::string host;
    // 0 means that the URL names no port. A written ":0" is refused, so the two cannot be mixed
    // up.
    uint16_t port;
    std::string ownLine;  // "parseURL ..." line written before "connectionTicketHandler parse", or empty
};

// Prints the URL and not the name, since the URL is what explains a failure here.
void PrintTo(const UrlCase& testCase, std::ostream* out) {
    *out << testCase.url;
}

class TicketUrlTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(TicketUrlTable, HostAndPort) {
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    const UrlCase& testCase = GetParam();
    // The ticket is complete apart from the URL under test, so a refusal can come only from the
    // URL.
    const Dispatched dispatched = dispatch(ticket(testCase.url));
    if (testCase.isTaken) {
        ASSERT_EQ(dispatched.takenBy, "connectionTicketHandler");
        ASSERT_EQ(dispatched.results.size(), 1u);
        EXPECT_EQ(dispatched.results[0].p2pParam.serverHost, testCase.host);
        EXPECT_EQ(dispatched.results[0].p2pParam.serverPort, testCase.port);
        // An accepted URL is fully checked by its host and port; the log lines below concern
        // refusals only.
        return;
    }
    EXPECT_EQ(dispatched.takenBy, "");
    // Waits for the handler's own line. The parseURL line is written before it, so once this one
    // is there the copy taken next holds both.
    ASSERT_TRUE(log.waitFor({"connectionTicketHandler parse", "url:" + testCase.url}));
    const auto lines = log.lines();
    // The size of the list stands for "not found" in both positions, since no valid index can
    // reach it.
    size_t parseLine = lines.size();
    size_t ownLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("connectionTicketHandler parse") != std::string::npos) {
            parseLine = i;
        }
        if (lines[i].find("parseURL ") != std::string::npos) {
            ownLine = i;
        }
    }
    if (testCase.ownLine.empty()) {
        // The streamed text is evaluated only when the check fails, and then ownLine is a real
        // index. This branch covers URLs refused without a reason line, such as one that is too
        // short or has another type.
        EXPECT_EQ(ownLine, lines.size()) << "unexpected " << lines[ownLine];
    } else {
        // Also covers a missing line: ownLine would then equal the size, which is never below
        // parseLine, and the ASSERT stops before the index is used.
        ASSERT_LT(ownLine, parseLine);
        EXPECT_NE(lines[ownLine].find(testCase.ownLine), std::string::npos) << lines[ownLine];
    }
}

// The type is matched in either case, and the three characters after it are skipped unread, so
// "tunXYZh:1" gives host h and port 1. A written port must be all digits and lie between 1 and
// 65535; leading zeros are allowed, so 00080 is 80. 4294967297 is 2^32 + 1 and would wrap round to
// port 1 in 32 bits, so it checks that overflow is noticed. A "?" ends the host, and the ":5"
// behind it is not read as a port.
INSTANTIATE_TEST_SUITE_P(
    Notifications, TicketUrlTable,
    ::testing::Values(UrlCase{"PortAndPath", "tun://h1:7000/path", true, "h1", 7000, ""},
                      UrlCase{"TypeAnyCase", "TUN://h", true, "h", 0, ""},
                      UrlCase{"SeparatorNotChecked", "tunXYZh:1", true, "h", 1, ""},
                      UrlCase{"TooShort", "tun://", false, "", 0, ""},
                      UrlCase{"OtherType", "udp://h:5", false, "", 0, ""},
                      UrlCase{"EmptyHost", "tun://:7000", false, "", 0, "parseURL empty host"},
                      UrlCase{"PortZero", "tun://h:0", false, "", 0, "parseURL invalid port"},
                      UrlCase{"PortTooLarge", "tun://h:65536", false, "", 0, "parseURL invalid port"},
                      UrlCase{"PortOverflow", "tun://h:4294967297", false, "", 0, "parseURL invalid port"},
                      UrlCase{"PortEmpty", "tun://h:", false, "", 0, "parseURL invalid port"},
                      UrlCase{"PortNotDigits", "tun://h:80a", false, "", 0, "parseURL invalid port"},
                      UrlCase{"LeadingZeros", "tun://h:00080", true, "h", 80, ""},
                      UrlCase{"QueryEndsHost", "tun://h?x=1:5", true, "h", 0, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
