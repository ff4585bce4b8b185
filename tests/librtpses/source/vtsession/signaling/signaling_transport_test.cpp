/*
 * Tests the signalling transport across the in-process test room: a parameter list leaves one
 * transport as the JSON text of a user message labelled "signaling" and reaches the listeners of
 * another as typed parameters. startedTransport wires up and starts a transport, while deliverToB
 * sends raw text from a, so that malformed input can be tried as well. Listener records and log
 * lines are read after the service has gone idle. Tests that check the log create the capture
 * before the transport and read it last, because reading ends the log.
 */
#include "signaling_test_support.h"

#include <SignalingParamFactory.h>
#include <VTAppSyncSignaling.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::Signaling::Test {
namespace {

using TestRoom::DeliveryAction;
using TestRoom::DeliveryRule;

/** b listens through its own transport. */
class SignalingTransport : public RoomWithMembers {
protected:
    /** A started transport on `member` with `listener`. */
    static std::shared_ptr<VTAppSyncSignaling> startedTransport(
        Member& member, const std::shared_ptr<RecordingListener>& listener) {
        // The caller has to keep the returned pointer: once the transport is destroyed, nothing
        // reaches the listener any more.
        auto transport = VTAppSyncSignaling::create();
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(transport->setRoomDelegate(member.room));
        EXPECT_TRUE(transport->setNotification(listener));
        transport->setRoomId(kRoomId);
        EXPECT_TRUE(transport->startSignaling(VTStartSignalingParam{member.clientId()}));
        return transport;
    }

    /** Sends `text` from a to b labelled "signaling", waits for delivery, returns what b's listener got. */
    std::vector<VTSignalingRecvParams> deliverToB(const std::string& text,
                                                  const std::string& label = "signaling") {
        EXPECT_TRUE(a.sendRaw(b.clientId(), label, text));
        EXPECT_TRUE(service->waitUntilIdle(kDeadline));
        // The listener's record is cumulative: a second delivered message makes the size 2, and a
        // dropped one leaves it unchanged. Tests compare against the running total.
        return bListener->received();
    }

    std::shared_ptr<RecordingListener> bListener = std::make_shared<RecordingListener>();
};

// ---- Sending ------------------------------------------------------------------------------------------

TEST_F(SignalingTransport, SendsTheListFormLabelledSignalingToTheAddressee) {
    const auto transport = startedTransport(a, std::make_shared<RecordingListener>());
    const SignalingParamList params = makeEngineParams(kSignalingId);
    ASSERT_TRUE(transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), params}));
    // An empty list is not refused by the sender; it goes out as "[]". A receiver drops that text,
    // as MalformedMessagesAreLoggedAndDropped shows.
    ASSERT_TRUE(transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), {}}));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const std::vector<roomUserMessage> messages = b.userMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].roomId, kRoomId);
    EXPECT_EQ(messages[0].clientId, a.clientId());
    EXPECT_EQ(messages[0].label, "signaling");
    // The message is exactly this function's text, which is why the receiving tests can use it to
    // build their input.
    EXPECT_EQ(messages[0].message, getParamListJsonString(params));
    EXPECT_EQ(messages[1].message, "[]");
}

TEST_F(SignalingTransport, SendIsRefusedBeforeStartAfterEndAndWithoutRoomClients) {
    const SignalingParamList params = makeEngineParams(kSignalingId);
    auto transport = VTAppSyncSignaling::create();
    ASSERT_TRUE(transport->setRoomDelegate(a.room));
    transport->setRoomId(kRoomId);
    // Room client and room id are already set, so the missing start is what makes this send fail.
    EXPECT_FALSE(transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), params}));
    ASSERT_TRUE(transport->startSignaling(VTStartSignalingParam{a.clientId()}));
    EXPECT_TRUE(transport->endSignaling());
    EXPECT_FALSE(transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), params}));

    auto lonely = VTAppSyncSignaling::create();
    // With no room client the start still succeeds, but the send below fails because there is
    // nobody to send through.
    EXPECT_TRUE(lonely->startSignaling(VTStartSignalingParam{"x"})) << "no room client: nothing to register";
    EXPECT_FALSE(lonely->sendSignalingParam(VTSendSignalingParam{b.clientId(), params}));

    // A refused send must also leave no trace at the addressee, so the check waits for anything
    // still under way.
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_TRUE(b.userMessages().empty());
}

TEST_F(SignalingTransport, TwoRoomClientsOfWhichOneRefusesStillSend) {
    // This rule stays in force for the whole test. The rule for client-a further down adds to it,
    // so from then on both room clients refuse.
    service->addDeliveryRule(DeliveryRule{"", RoomEventKind::userMessageReceived, "", "client-a2",
                                          DeliveryAction::refuseSend, 0, -1});
    auto transport = VTAppSyncSignaling::create();
    ASSERT_TRUE(transport->setRoomDelegate(a.room));
    ASSERT_TRUE(transport->setRoomDelegate(a2.room));
    transport->setRoomId(kRoomId);
    ASSERT_TRUE(transport->startSignaling(VTStartSignalingParam{a.clientId()}));
    // One accepting room client is enough for success: a2 refuses, a sends, and b gets a single
    // message that carries a's client id.
    EXPECT_TRUE(
        transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), makeEngineParams(kSignalingId)}));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    const std::vector<roomUserMessage> messages = b.userMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].clientId, a.clientId());

    // When every room client refuses, the send fails.
    service->addDeliveryRule(DeliveryRule{"", RoomEventKind::userMessageReceived, "", "client-a",
                                          DeliveryAction::refuseSend, 0, -1});
    EXPECT_FALSE(
        transport->sendSignalingParam(VTSendSignalingParam{b.clientId(), makeEngineParams(kSignalingId)}));
    EXPECT_TRUE(transport->endSignaling());
}

TEST_F(SignalingTransport, RoomClientsThatAreGoneFailTheStartAndAreSkippedBySend) {
    std::shared_ptr<IVTRoom> gone = service->createClient();
    auto transport = VTAppSyncSignaling::create();
    ASSERT_TRUE(transport->setRoomDelegate(a.room));
    ASSERT_TRUE(transport->setRoomDelegate(gone));
    // The transport does not keep its room clients alive. Dropping this reference makes the client
    // disappear, and the start below then fails although a's client is still there.
    gone.reset();
    transport->setRoomId(kRoomId);
    EXPECT_FALSE(transport->startSignaling(VTStartSignalingParam{a.clientId()}));

    auto sender = VTAppSyncSignaling::create();
    std::shared_ptr<IVTRoom> later = service->createClient();
    // Added ahead of a's client, so a send that gave up at the first missing client would not get
    // as far as a.
    ASSERT_TRUE(sender->setRoomDelegate(later));
    ASSERT_TRUE(sender->setRoomDelegate(a.room));
    sender->setRoomId(kRoomId);
    ASSERT_TRUE(sender->startSignaling(VTStartSignalingParam{a.clientId()}));
    // Released after the start, so the start succeeds and the loss is first met by the send.
    later.reset();
    EXPECT_TRUE(sender->sendSignalingParam(VTSendSignalingParam{b.clientId(), {}}));
    EXPECT_TRUE(sender->endSignaling());
    // Ending returns true even though this transport's start failed.
    EXPECT_TRUE(transport->endSignaling());
}

// ---- Receiving ----------------------------------------------------------------------------------------

TEST_F(SignalingTransport, ReceivedListBecomesParametersForEveryListenerInOrder) {
    auto second = std::make_shared<RecordingListener>();
    const auto bTransport = startedTransport(b, bListener);
    // Added after the start, and it still gets the message: listeners need not be complete when
    // signalling starts.
    ASSERT_TRUE(bTransport->setNotification(second));
    const auto aTransport = startedTransport(a, std::make_shared<RecordingListener>());
    ASSERT_TRUE(
        aTransport->sendSignalingParam(VTSendSignalingParam{b.clientId(), makeEngineParams(kSignalingId)}));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));

    const std::vector<VTSignalingRecvParams> received = bListener->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(second->received().size(), 1u);
    EXPECT_EQ(received[0].clientId, a.clientId());
    const SignalingParamList& params = received[0].params;
    ASSERT_EQ(params.size(), 4u);
    for (const auto& param : params) {
        EXPECT_EQ(param->signalingId, kSignalingId);
    }
    // as<T> gives null for any other type, so a changed order shows up in the combined check
    // below, before a pointer is used.
    const auto format = as<VTAudioFormatSignalingParam>(params[0]);
    const auto device = as<VTAudioDeviceSignalingParam>(params[1]);
    const auto fingerprint = as<VTFingerprintSignalingParam>(params[2]);
    const auto srtp = as<VTSrtpSignalingParam>(params[3]);
    ASSERT_TRUE(format && device && fingerprint && srtp);
    EXPECT_EQ(format->freq, 48000u);
    EXPECT_EQ(format->ch, 2u);
    EXPECT_EQ(format->bit, 16u);
    EXPECT_EQ(format->code, 2u);
    EXPECT_EQ(device->renderDelay_us, 10000u);
    EXPECT_EQ(device->captureDelay_us, 12000u);
    EXPECT_EQ(device->captureInterval_us, 3000u);
    EXPECT_EQ(fingerprint->fingerprintString, kFingerprint);
    EXPECT_EQ(srtp->cipher, VTSrtpSignalingParam::CipherType::aes128CounterMode);
    EXPECT_EQ(srtp->rccm, VTSrtpSignalingParam::RCCmType::rocAfterPayload);
}

TEST_F(SignalingTransport, OtherEventsAndOtherLabelsAreIgnoredWithoutALogLine) {
    CapturedLog log;
    const auto transport = startedTransport(b, bListener);
    const std::string list = getParamListJsonString(makeEngineParams(kSignalingId));
    // The label must match exactly: another case, a blank on either side, a missing or an extra
    // letter and an empty label all lead to no delivery.
    for (const char* label :
         {"Signaling", "SIGNALING", "signaling ", " signaling", "signalin", "signalingX", ""}) {
        EXPECT_TRUE(deliverToB(list, label).empty()) << label;
    }
    RoomEventObject chat;
    // Room, sender, label and text would all be accepted in a user message, so the kind of the
    // event is the one reason to ignore it.
    chat.kind = RoomEventKind::chatReceived;
    chat.userMessage = {kRoomId, a.clientId(), "signaling", list};
    ASSERT_TRUE(service->injectEvent(b.clientId(), chat));
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    EXPECT_TRUE(bListener->received().empty());
    // No line at all means the text was not even parsed, since a parse leaves a line for a bad
    // list as well as for a good one.
    EXPECT_TRUE(log.finishSignalingLines().empty());
}

TEST_F(SignalingTransport, MalformedMessagesAreLoggedAndDropped) {
    CapturedLog log;
    const auto transport = startedTransport(b, bListener);
    EXPECT_TRUE(deliverToB("[{\"paramType\": ").empty());
    EXPECT_TRUE(deliverToB("{}").empty());
    EXPECT_TRUE(deliverToB("[]").empty());
    // A number, a string, a nested array and an object whose paramType is a number are each passed
    // over without a line of their own. What is logged is that the list ended up empty.
    EXPECT_TRUE(
        deliverToB(
            R"([1, "srtp", [{"paramType": "srtp", "signalingId": "s"}], {"paramType": 1, "signalingId": "s"}])")
            .empty());
    // Type names are case sensitive: "Srtp" is not "srtp", so no parameter is made. The attempt is
    // logged with the name, followed by the line for an empty list.
    EXPECT_TRUE(
        deliverToB(R"([{"paramType": "Srtp", "signalingId": "s", "cipher": 1, "auth": 0, "rccm": 4}])")
            .empty());

    const std::vector<std::string> lines = log.finishSignalingLines();
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    // rfind with position 0 can match at the start and nowhere else, so this is a prefix test. The
    // parser's own wording after it is left open; the next check just wants some text there.
    EXPECT_EQ(lines[0].rfind("ERR SIGNALING parse error err:", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("ERR SIGNALING parse error err:").size()) << "the parser's text";
    EXPECT_EQ(lines[1], "DEBUG SIGNALING parse error no params");
    EXPECT_EQ(lines[2], "DEBUG SIGNALING parse error no params");
    EXPECT_EQ(lines[3], "DEBUG SIGNALING parse error no params") << "non-objects skipped silently";
    EXPECT_EQ(lines[4], "DEBUG SIGNALING create param param:Srtp signalingId:s");
    EXPECT_EQ(lines[5], "DEBUG SIGNALING parse error no params");
}

TEST_F(SignalingTransport, EachParameterMadeIsLoggedWithItsCompactText) {
    CapturedLog log;
    const auto transport = startedTransport(b, bListener);
    // The input has extra blanks and another key order than the logged value, so the log shows the
    // parameter written out again and not the received text.
    ASSERT_EQ(
        deliverToB(
            R"([ {"paramType" : "fingerprint", "signalingId" : "c-9", "fingerprintString" : "AB:CD"} ])")
            .size(),
        1u);
    const std::vector<std::string> lines = log.finishSignalingLines();
    // Each parameter made gives two lines, one at INFO and one at VERBOSE. The second appears
    // because CapturedLog sets the most verbose level.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "INFO SIGNALING create param param:fingerprint signalingId:c-9");
    EXPECT_EQ(
        lines[1],
        R"(VERBOSE SIGNALING create param value:{"fingerprintString":"AB:CD","paramType":"fingerprint","signalingId":"c-9"})");
}

// A parameter that does not read must not reach the engine with its reset values: for "srtp" those are
// exactly the accepted selectors, so an srtp element without "rccm" would pass the engine's check.
TEST_F(SignalingTransport, ParameterThatDoesNotReadIsLeftOutOfTheList) {
    CapturedLog log;
    const auto transport = startedTransport(b, bListener);
    const SignalingParamList params = makeEngineParams(kSignalingId);
    std::string list = getParamListJsonString({params[0], params[1], params[2]});
    // Takes off the closing bracket so a fourth element can be appended by hand: "[f,d,p]" becomes
    // "[f,d,p" and then "[f,d,p,{...}]".
    list.pop_back();
    list += R"(,{"paramType": "srtp", "signalingId": "conn-1", "cipher": 1, "auth": 0}])";
    const std::vector<VTSignalingRecvParams> received = deliverToB(list);
    ASSERT_EQ(received.size(), 1u);
    // One unreadable element does not cost the others: format, device and fingerprint are still
    // delivered.
    ASSERT_EQ(received[0].params.size(), 3u);
    EXPECT_TRUE(std::none_of(received[0].params.begin(), received[0].params.end(),
                             [](const auto& param) { return param->paramType == "srtp"; }));

    // Alone, the unreadable srtp element leaves nothing to deliver.
    EXPECT_EQ(
        deliverToB(R"([{"paramType": "srtp", "signalingId": "conn-1", "cipher": 1, "auth": 0}])").size(), 1u);

    const std::vector<std::string> lines = log.finishSignalingLines();
    const auto count = [&lines](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    // One line from each of the two messages. The "no params" line below comes from the second
    // alone, as the first still had three parameters left.
    EXPECT_EQ(count("DEBUG SIGNALING parse error param param:srtp signalingId:conn-1"), 2);
    EXPECT_EQ(count("DEBUG SIGNALING parse error no params"), 1);
}

TEST_F(SignalingTransport, MessagesReachListenersOnlyWhileStarted) {
    const auto transport = startedTransport(b, bListener);
    const std::string list = getParamListJsonString(makeEngineParams(kSignalingId));
    ASSERT_EQ(deliverToB(list).size(), 1u);
    ASSERT_TRUE(transport->endSignaling());
    // Still 1, the message from before the end.
    EXPECT_EQ(deliverToB(list).size(), 1u);
    EXPECT_TRUE(transport->endSignaling()) << "in either state";
    ASSERT_TRUE(transport->startSignaling(VTStartSignalingParam{b.clientId()}));
    // Two and not three: the message sent while the transport was ended is lost, not kept for the
    // next start.
    EXPECT_EQ(deliverToB(list).size(), 2u);
}

TEST_F(SignalingTransport, SecondStartFailsAndRegistersNothing) {
    const auto transport = startedTransport(b, bListener);
    EXPECT_FALSE(transport->startSignaling(VTStartSignalingParam{b.clientId()}));
    // The failed second start leaves the first one working, and a receiver registered twice would
    // deliver the message twice and give 2.
    EXPECT_EQ(deliverToB(getParamListJsonString(makeEngineParams(kSignalingId))).size(), 1u);
}

TEST_F(SignalingTransport, ListenerMayReplyThroughTheTransportWhileBeingCalled) {
    auto aListener = std::make_shared<RecordingListener>();
    const auto aTransport = startedTransport(a, aListener);
    const auto bTransport = startedTransport(b, bListener);
    // bListener belongs to the fixture and outlives the local transport. A strong pointer here
    // would keep the transport alive if a failed ASSERT returned before the handler is cleared at
    // the end.
    bListener->onReceive =
        [weak = std::weak_ptr<VTAppSyncSignaling>(bTransport)](VTSignalingRecvParams& received) {
            if (const auto transport = weak.lock()) {
                // Sends the received parameters back from inside the callback. This would hang if
                // listeners were called under a non-recursive lock that sending also takes.
                EXPECT_TRUE(
                    transport->sendSignalingParam(VTSendSignalingParam{received.clientId, received.params}));
            }
        };
    ASSERT_TRUE(
        aTransport->sendSignalingParam(VTSendSignalingParam{b.clientId(), makeEngineParams(kSignalingId)}));
    // Waiting for idle covers both directions, the message to b and the reply sent while it is
    // handled. aListener has no onReceive, so the exchange stops after one reply.
    ASSERT_TRUE(service->waitUntilIdle(kDeadline));
    const std::vector<VTSignalingRecvParams> replies = aListener->received();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].clientId, b.clientId());
    EXPECT_EQ(replies[0].params.size(), 4u);
    bListener->onReceive = nullptr;
}

// The room client delivers outside its receiver lock, so a message may arrive for a transport that is
// already gone; the receiver must not reach it, and the destructor takes the registration away.
TEST_F(SignalingTransport, TransportThatIsGoneReceivesNothingAndKeepsNoReceiver) {
    CapturedLog log;
    auto transport = startedTransport(b, bListener);
    // Goes away without endSignaling, so the destructor alone has to remove the receiver.
    transport.reset();
    EXPECT_TRUE(deliverToB(getParamListJsonString(makeEngineParams(kSignalingId))).empty());
    EXPECT_TRUE(log.finishSignalingLines().empty()) << "nothing parsed: no receiver left";
}

// Transports on one room client (two engine instances share the process's room client). The room client
// removes receivers by function, so one transport ending must not take the other's registration.
TEST_F(SignalingTransport, TransportsOnOneRoomClientEndIndependentlyAndParseOnce) {
    CapturedLog log;
    auto other = std::make_shared<RecordingListener>();
    const auto first = startedTransport(b, bListener);
    const auto second = startedTransport(b, other);
    // A list with just the fingerprint gives one "create param" line at INFO per parse, so
    // counting those lines at the end counts the parses.
    const std::string list = getParamListJsonString({makeEngineParams(kSignalingId)[2]});
    ASSERT_EQ(deliverToB(list).size(), 1u);
    EXPECT_EQ(other->received().size(), 1u);

    ASSERT_TRUE(second->endSignaling());
    // The total rises to 2 while the other listener stays at 1, so ending the second transport
    // removed its own registration and not the first's.
    EXPECT_EQ(deliverToB(list).size(), 2u) << "the first still receives";
    EXPECT_EQ(other->received().size(), 1u);

    // A start that failed at a room client that is gone registered nothing, so its end removes nothing.
    std::shared_ptr<IVTRoom> gone = service->createClient();
    auto failed = VTAppSyncSignaling::create();
    // The missing client comes before b's live one, so the start fails with a usable room client
    // still in the list.
    ASSERT_TRUE(failed->setRoomDelegate(gone));
    ASSERT_TRUE(failed->setRoomDelegate(b.room));
    gone.reset();
    EXPECT_FALSE(failed->startSignaling(VTStartSignalingParam{"x"}));
    EXPECT_TRUE(failed->endSignaling());
    failed.reset();
    // Neither the end nor the destruction of the failed transport disturbed the first one, so the
    // third message arrives.
    EXPECT_EQ(deliverToB(list).size(), 3u);

    ASSERT_TRUE(first->endSignaling());
    EXPECT_EQ(deliverToB(list).size(), 3u);

    const std::vector<std::string> lines = log.finishSignalingLines();
    const auto made = std::count(lines.begin(), lines.end(),
                                 "INFO SIGNALING create param param:fingerprint signalingId:conn-1");
    // Four messages were sent. The first went to two transports yet was parsed once, the second
    // and third were parsed for the one left, and the fourth found no transport started: 1 + 1 + 1
    // = 3.
    EXPECT_EQ(made, 3) << "one parse per message, not one per transport";
}

}  // namespace
}  // namespace VELTRANO::Signaling::Test
