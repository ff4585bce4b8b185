/* The signalling exchange of one engine with a scripted member: what the engine sends and resends, when it
 * gives up, and which received sets it accepts. The member is a plain room client whose messages the test
 * writes; the engine runs on the manual clock with ticks posted by the test. */

#include "engine_room_fixture.h"

#include <SignalingParamFactory.h>
#include <VTAppSyncSignaling.h>
#include <VTRTPSESIOList.h>
#include <VTAudioDeviceSignalingParam.h>
#include <VTAudioFormatSignalingParam.h>
#include <VTFingerprintSignalingParam.h>
#include <VTSrtpSignalingParam.h>
#include <picojson.h>
#include <rtp_ses_member_internal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>

namespace {

using VELTRANO::RoomEventKind;
using VELTRANO::RoomEventObject;
using veltrano_test::EngineRoomFixture;
using veltrano_test::g_manual_now;
using veltrano_test::HeldPort;
using veltrano_test::on_engine;
using veltrano_test::RoomCallbacks;
using veltrano_test::tick_and_wait;
using veltrano_test::wait_until;
namespace Sig = VELTRANO::Signaling;

/* Sorts after the engine's "client-own": the engine is the DTLS client (10 s limit). */
constexpr const char* kMember = "client-x";

/* What the scripted member's room client received from the engine, per owner. */
struct Inbox {
    // Messages arrive on the room client's delivery thread while the test thread counts them, so
    // every access takes this lock.
    std::mutex mutex;
    std::vector<std::string> signaling; /* message texts labelled "signaling" */

    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return signaling.size();
    }
    // Returns a copy, since a reference into the vector could dangle when the next message
    // arrives; empty when nothing has come yet.
    std::string last() {
        std::lock_guard<std::mutex> lock(mutex);
        return signaling.empty() ? std::string() : signaling.back();
    }
};

// Only messages with the signalling label are counted, so other room events cannot disturb the
// exact send counts the tests compare.
bool record_message(RoomEventObject& event) {
    if (event.kind == RoomEventKind::userMessageReceived &&
        event.userMessage.label == Sig::kSignalingMessageLabel) {
        // The owner is the pointer handed over when the receiver was registered, so this cast
        // holds only for receivers registered with an Inbox, as SetUp does.
        auto* inbox = static_cast<Inbox*>(event.owner);
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->signaling.push_back(event.userMessage.message);
    }
    return true;
}

/** The four parameters of a good set. */
Sig::SignalingParamList good_set(const std::string& id) {
    // The order format, device, fingerprint, srtp matters: the functions that spoil a set reach
    // into it by position (list[0], begin() + 2, list[3]). It is also the order in which the
    // engine sends its own set.
    auto format = std::make_shared<Sig::VTAudioFormatSignalingParam>();
    format->freq = 48000;
    format->ch = 2;
    format->bit = 16;
    format->code = 0;
    auto device = std::make_shared<Sig::VTAudioDeviceSignalingParam>();
    // Delays travel in microseconds; the 30000 below ends up as 30 ms in the engine.
    device->captureDelay_us = 20000;
    device->renderDelay_us = 30000;
    auto srtp = std::make_shared<Sig::VTSrtpSignalingParam>();
    srtp->cipher = Sig::VTSrtpSignalingParam::CipherType::aes128CounterMode;
    srtp->auth = Sig::VTSrtpSignalingParam::AuthType::none;
    srtp->rccm = Sig::VTSrtpSignalingParam::RCCmType::rocAfterPayload;
    // Belongs to no certificate. That does no harm here, because nobody answers on the media path
    // and no handshake gets as far as comparing it.
    auto fingerprint = std::make_shared<Sig::VTFingerprintSignalingParam>("AB:CD:EF");
    Sig::SignalingParamList list{format, device, fingerprint, srtp};
    // The engine matches a set to its exchange by this id, so every parameter carries it.
    for (auto& param : list) {
        param->signalingId = id;
    }
    return list;
}

// SetUp brings the engine to a fixed starting point: one exchange waiting in signalling context 0
// under m_ticket, and one message in the inbox. From there a test either uses that exchange or
// calls reconnect() for one whose media path can be opened, then answers with memberSends() and
// reads the outcome from added(), the log and the engine's state.
class RtpSesMemberSignalingTest : public EngineRoomFixture {
protected:
    void SetUp() override {
        EngineRoomFixture::SetUp();
        // The engine must already be in the room, so that the member's entry below is what makes
        // the service connect the two.
        joinOwnRoom();
        m_member_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kMember, "user-x");
        m_member = m_service->createClient();
        m_member->setAccountDataSource(m_member_account);
        // Registered before entering, otherwise the engine's first send could arrive with nobody
        // counting it.
        ASSERT_TRUE(
            m_member->addRoomEventReceiver(VELTRANO::RoomEventReceiverFunction(&record_message), &m_inbox));
        VELTRANO::VTRoomDelegate::roomEnterParam enter;
        enter.roomId = kRoom;
        enter.password = kPassword;
        ASSERT_TRUE(m_member->enterRoom(enter)); /* the service connects the two: ticket of its own */
        settle();
        // The connection's ticket serves as the signalling id; the member has to answer with it.
        m_ticket = onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].connection_id; });
        ASSERT_FALSE(m_ticket.empty());
        ASSERT_TRUE(wait_until([this] { return m_inbox.count() == 1; })) << "the engine's first send arrived";
    }

    void TearDown() override {
        // The engine log is printed for failed tests only, including those that failed in SetUp.
        if (HasFailure()) {
            for (const std::string& line : m_log.lines()) {
                std::fprintf(stderr, "log: %s\n", line.c_str());
            }
        }
        // SetUp may have stopped before the client was created. The receiver goes first, because
        // it writes into m_inbox, which belongs to this fixture.
        if (m_member) {
            (void)m_member->delRoomEventReceiver(VELTRANO::RoomEventReceiverFunction(&record_message));
        }
        EngineRoomFixture::TearDown();
        m_member.reset();
    }

    /** A new path for the member (127.0.0.2 to 127.0.0.3, so that its audio session can open). */
    void reconnect(const std::string& ticket) {
        // Taken before the event is delivered, so that the wait at the end sees exactly the one
        // send this restart causes.
        const size_t before = m_inbox.count();
        RoomEventObject event;
        event.kind = RoomEventKind::peerConnectionResult;
        netc_endpoint local{};
        netc_endpoint remote{};
        EXPECT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.2", &local.addr), NETC_OK);
        EXPECT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.3", &remote.addr), NETC_OK);
        // This is the port m_held_port keeps reserved on the local address; another number would
        // lose that protection.
        local.port = m_held_port.port();
        remote.port = 9;
        event.connectionInfo.endpoints.push_back({local, remote});
        // The same client id as the exchange already waiting, so the engine restarts that one
        // instead of taking a second context.
        event.connectionInfo.remoteClientId = kMember;
        event.connectionInfo.ticketId = ticket;
        event.connectionInfo.roomId = kRoom;
        event.connectionInfo.requestType = "sound";
        deliver(event);
        /* The restarted exchange sends at once; later counts start from here. */
        ASSERT_TRUE(wait_until([&] { return m_inbox.count() == before + 1; }));
    }

    /** The member sends `text` as its signalling message and the engine handles it. */
    void memberSends(const std::string& text) {
        // Addressed to the engine's client and sent through the room service, so delivery rules
        // apply to it, unlike the events a test passes to deliver().
        VELTRANO::roomUserMessage message{kRoom, kOwnClient, Sig::kSignalingMessageLabel, text};
        ASSERT_TRUE(m_member->sendUserMessage(message));
        settle();
        settle(); /* the pool message posted from the delivery thread */
    }
    void memberSends(const Sig::SignalingParamList& params) {
        memberSends(Sig::getParamListJsonString(params));
    }

    std::vector<RoomCallbacks::Added> added() {
        return m_callbacks.read([](RoomCallbacks& c) { return c.added; });
    }

    // Declared before m_member and therefore destroyed after it: the client's receiver holds this
    // object's address.
    Inbox m_inbox;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_member_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_member;
    std::string m_ticket;
    // The member's new path binds this port on 127.0.0.2; held, so that a wildcard bind of a parallel
    // run cannot take it between a probe's close and the engine's bind.
    HeldPort m_held_port;
};

TEST_F(RtpSesMemberSignalingTest, SendsItsFourParametersWithTheConnectionIdAndResendsUntilItGivesUp) {
    ASSERT_TRUE(wait_until([this] { return m_inbox.count() == 1; })) << "sent once on activation";
    // picojson returns its error text, so an empty result means the message parsed.
    picojson::value parsed;
    ASSERT_TRUE(picojson::parse(parsed, m_inbox.last()).empty());
    ASSERT_TRUE(parsed.is<picojson::array>());
    const auto& list = parsed.get<picojson::array>();
    ASSERT_EQ(list.size(), 4u);
    const std::vector<std::string> kinds = {"AudioFormat", "AudioDevice", "fingerprint", "srtp"};
    // Checks order as well as content; every parameter must carry the ticket as its id.
    for (size_t i = 0; i < 4; ++i) {
        const auto& object = list[i].get<picojson::object>();
        EXPECT_EQ(object.at("paramType").get<std::string>(), kinds[i]);
        EXPECT_EQ(object.at("signalingId").get<std::string>(), m_ticket);
    }
    const auto& format = list[0].get<picojson::object>();
    EXPECT_EQ(format.at("freq").get<double>(), 48000.0);
    EXPECT_EQ(format.at("bit").get<double>(), 16.0);
    const auto& srtp = list[3].get<picojson::object>();
    EXPECT_EQ(srtp.at("cipher").get<double>(), 1.0);
    EXPECT_EQ(srtp.at("auth").get<double>(), 0.0);
    EXPECT_EQ(srtp.at("rccm").get<double>(), 4.0);
    // The fingerprint sent must be that of the engine's own certificate, read from its state
    // rather than written into the test.
    const std::string own_fingerprint = onEngine([](RTP_SES_OBJ* obj) { return obj->certs[0].fingerprint; });
    EXPECT_EQ(list[2].get<picojson::object>().at("fingerprintString").get<std::string>(), own_fingerprint);

    /* The member answers, but the room loses its messages: the engine resends every 800 ms. */
    VELTRANO::TestRoom::DeliveryRule drop;
    // The rule matches only signalling messages on their way to the engine. The engine's own sends
    // still reach the inbox, where they are counted.
    drop.toClientId = kOwnClient;
    drop.kind = RoomEventKind::userMessageReceived;
    drop.label = Sig::kSignalingMessageLabel;
    drop.action = VELTRANO::TestRoom::DeliveryAction::drop;
    m_service->addDeliveryRule(drop);
    memberSends(good_set(m_ticket));
    size_t ticks = 0;
    // The first tick counts as 0 ms, so 160 ticks of 100 ms end at 15900 ms, one tick short of the
    // limit.
    for (; ticks < 160; ++ticks) {
        g_manual_now.fetch_add(100);
        ASSERT_TRUE(tick_and_wait());
    }
    settle();
    // Resends at 0, 800, ... 15200 ms are 15200 / 800 + 1 = 20, and the send at activation makes
    // 21.
    EXPECT_EQ(m_inbox.count(), 21u) << "once at activation, then at 0, 800, ... 15200 ms";
    EXPECT_TRUE(added().empty());
    g_manual_now.fetch_add(100);
    ASSERT_TRUE(tick_and_wait()); /* 16000 ms */
    const auto results = added();
    ASSERT_EQ(results.size(), 1u);
    // The tick at 16000 ms is also a multiple of 800, but it reports the failure instead of
    // sending again: the count is still 21 below.
    EXPECT_EQ(results[0].info.result, 0xFADC001Au);
    EXPECT_EQ(results[0].info.slot, -1);
    EXPECT_EQ(results[0].member.clientId(), kMember);
    EXPECT_TRUE(m_log.waitFor(
        {"ERR OTHER add_member failed (signaling timeout)", "remoteId:client-x", "roomId:room-1"}));
    // Shows that the member's answer was really swallowed by the rule, so the timeout is due to
    // the loss and not to a member that stayed silent.
    EXPECT_GT(m_service->droppedEventCount(), 0u);
    VELTRANO::VTMemberStateMap journal;
    m_room->getRoomMemberJournal()->getMemberStateList(kRoom, journal);
    EXPECT_EQ(journal[kMember].connectionState, VELTRANO::CONNECTION_STATE::closed) << "a failed member";
    // Ten more ticks are 1000 ms, longer than the 800 ms interval, so an exchange that was still
    // alive would send at least once more.
    for (int i = 0; i < 10; ++i) {
        g_manual_now.fetch_add(100);
        ASSERT_TRUE(tick_and_wait());
    }
    settle();
    EXPECT_EQ(m_inbox.count(), 21u) << "nothing more once given up";
}

TEST_F(RtpSesMemberSignalingTest, SecondResultForTheMemberStartsOverAndTheOldIdIsIgnored) {
    reconnect("ticket-new");
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES notify_connection_info duplicated signaling",
                               "remoteId:client-x", "connectionId:ticket-new"}));
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].connection_id; }), "ticket-new");
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[1].active; }), 0) << "the same context reused";
    // The set is complete and well formed; its old id alone keeps it from being taken, and the
    // restarted exchange goes on waiting.
    memberSends(good_set(m_ticket));
    EXPECT_TRUE(m_log.matching({"[process 2-3] recv Signaling"}).empty()) << "a set with the old id waits";
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].active; }), 1);
    memberSends(good_set("ticket-new"));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER [process 2-3] recv Signaling", "signalingId:ticket-new"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER [process 3-0] start DTLS-SRTP session", "remoteId:client-x"}));
    // Counted after the first set was accepted, because accepting a set makes the engine send its
    // own once more. From here the repeated set must cause neither a log line nor a send.
    const size_t sent = m_inbox.count();
    memberSends(good_set("ticket-new"));
    EXPECT_EQ(m_log.matching({"[process 2-3] recv Signaling"}).size(), 1u) << "a repeated set is ignored";
    EXPECT_EQ(m_inbox.count(), sent);
}

TEST_F(RtpSesMemberSignalingTest, FortyWaitingExchangesLeaveNoContextForTheNext) {
    /* The member's exchange waits in context 0; 39 more fill the table. */
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            // Starts at 1 to leave the real exchange in context 0 alone. Each
                            // entry gets an id of its own; a connection result for an id already
                            // waiting would restart that context instead of needing a new one.
                            for (uint32_t i = 1; i < RTP_SES_SIGNALING_CTXS; ++i) {
                                obj->sig[i].active = 1;
                                obj->sig[i].remote_client_id = "waiting-" + std::to_string(i);
                            }
                        }),
              RTP_SES_OK);
    RoomEventObject event;
    event.kind = RoomEventKind::peerConnectionResult;
    const RTP_SES_ENDPOINT_PAIR pair = veltrano_test::loopback_pair();
    event.connectionInfo.endpoints.push_back({pair.local, pair.remote});
    event.connectionInfo.remoteClientId = "client-41";
    event.connectionInfo.ticketId = "ticket-41";
    event.connectionInfo.roomId = kRoom;
    event.connectionInfo.requestType = "sound";
    deliver(event);
    // The failure is reported at once, without any tick of the clock, and with slot -1 because no
    // slot was ever chosen.
    const auto results = added();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].info.result, 0xFADC0003u);
    EXPECT_EQ(results[0].info.slot, -1);
    EXPECT_EQ(results[0].member.clientId(), "client-41");
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES notify_connection_info failed to get signaling ctx",
                               "remoteId:client-41", "connectionId:ticket-41"}));
    /* The first exchange's log line counted the contexts still free when it was taken. */
    EXPECT_EQ(m_log.matching({"succeeded in getting signaling ctx", "restCtx:40"}).size(), 1u);
}

/* ---- Acceptance of a received set ---- */

struct SetCase {
    // Also the suffix of the generated test name: unique, with letters, digits and underscores
    // only.
    const char* name;
    // A function rather than a finished text, because the text must carry the id of the exchange
    // it answers.
    std::string (*make)(const std::string& id);
    uint32_t stage; /* 0: accepted */
    // For stage 0 this is not compared: the test returns before it gets there.
    uint32_t code;
};

std::string rccm_three(const std::string& id) {
    auto list = good_set(id);
    // Entry 3 is the srtp parameter. The good set travels with rccm 4, so 3 differs in this one
    // selector.
    std::static_pointer_cast<Sig::VTSrtpSignalingParam>(list[3])->rccm =
        static_cast<Sig::VTSrtpSignalingParam::RCCmType>(3);
    return Sig::getParamListJsonString(list);
}

std::string rate_16000(const std::string& id) {
    auto list = good_set(id);
    // Still a readable number, so the set passes the srtp and fingerprint stages and is refused
    // for its format at stage 5.
    std::static_pointer_cast<Sig::VTAudioFormatSignalingParam>(list[0])->freq = 16000;
    return Sig::getParamListJsonString(list);
}

std::string bits_24_then_16(const std::string& id) {
    auto list = good_set(id);
    std::static_pointer_cast<Sig::VTAudioFormatSignalingParam>(list[0])->bit = 24;
    auto second = std::make_shared<Sig::VTAudioFormatSignalingParam>();
    second->signalingId = id;
    second->freq = 48000;
    second->ch = 2;
    second->bit = 16;
    second->code = 2;
    // Placed right behind the 24-bit format, so the set holds two formats and the later one is
    // acceptable. An engine that used the first would see 24 bits.
    list.insert(list.begin() + 1, second);
    return Sig::getParamListJsonString(list);
}

std::string no_fingerprint(const std::string& id) {
    auto list = good_set(id);
    // Entry 2 is the fingerprint; the other three stay as they were.
    list.erase(list.begin() + 2);
    return Sig::getParamListJsonString(list);
}

/* An srtp parameter whose text does not read: its reset values are the accepted selectors, so it must
 * be left out rather than accepted. */
std::string unreadable_srtp(const std::string& id) {
    auto list = good_set(id);
    list.pop_back();
    // Built as text, because the typed parameter has no way to hold the word "one" as its cipher.
    // The text "[a,b,c]" loses its bracket and becomes "[a,b,c" plus ",{...}]", which is valid
    // JSON again with a cipher of the wrong type.
    std::string text = Sig::getParamListJsonString(list);
    text.pop_back(); /* the closing "]" */
    text +=
        ",{\"paramType\":\"srtp\",\"signalingId\":\"" + id + "\",\"cipher\":\"one\",\"auth\":0,\"rccm\":4}]";
    return text;
}

std::string good(const std::string& id) {
    return Sig::getParamListJsonString(good_set(id));
}

// Takes the running exchange from the signalling fixture and adds the parameter, so each case
// starts with a fresh engine, room and member.
class RtpSesMemberAcceptanceTest : public RtpSesMemberSignalingTest,
                                   public ::testing::WithParamInterface<SetCase> {};

TEST_P(RtpSesMemberAcceptanceTest, StageAndCodeOfTheRefusal) {
    reconnect("ticket-2"); /* a path whose audio session can open */
    // reconnect() has already waited for the restart's send, so the one further message expected
    // below is the engine's reply to the member's set.
    const size_t sent = m_inbox.count();
    memberSends(GetParam().make("ticket-2"));
    // Holds for refused sets too, so this wait comes before the cases part.
    EXPECT_TRUE(wait_until([&] { return m_inbox.count() == sent + 1; })) << "the own set once more";
    const auto results = added();
    if (GetParam().stage == 0) {
        EXPECT_TRUE(results.empty()) << "an accepted set is reported only when its DTLS-SRTP session ends";
        EXPECT_EQ(
            onEngine([](RTP_SES_OBJ* obj) { return static_cast<uint32_t>(obj->remote[0].session_state); }),
            static_cast<uint32_t>(RTP_SES_SESSION_HANDSHAKE));
        return;
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].info.result, GetParam().code);
    EXPECT_EQ(results[0].info.slot, -1);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER add_member failed (on_recv_signaling)",
                       "stage:" + std::to_string(GetParam().stage), "remoteId:client-x", "isRoomConnect:0"}));
    // The slot and the parameters stored in it must both be cleared, or the next set would meet
    // the remains of this one.
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) {
        return obj->remote[0].member.empty() && obj->remote[0].recv_params.params.empty();
    })) << "the refused member holds no slot";
}

// The stage tells which check refused: 3 the srtp parameter, whether wrong or unreadable, 4 the
// missing fingerprint, 5 the format. Stages 3 and 4 share one code, so only the logged stage
// separates them; the rate has a code of its own.
INSTANTIATE_TEST_SUITE_P(Sets, RtpSesMemberAcceptanceTest,
                         ::testing::Values(SetCase{"good", good, 0, 0},
                                           SetCase{"rccm_3", rccm_three, 3, 0xFADC001Bu},
                                           SetCase{"rate_16000", rate_16000, 5, 0xFADC0004u},
                                           SetCase{"bits_24_then_16", bits_24_then_16, 0, 0},
                                           SetCase{"no_fingerprint", no_fingerprint, 4, 0xFADC001Bu},
                                           SetCase{"unreadable_srtp", unreadable_srtp, 3, 0xFADC001Bu}),
                         [](const ::testing::TestParamInfo<SetCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(RtpSesMemberSignalingTest, TheSecondFormatOfASetIsTheOneUsed) {
    reconnect("ticket-2");
    memberSends(bits_24_then_16("ticket-2"));
    struct Seen {
        uint32_t state;
        uint32_t codec;
        uint32_t recvbuf;
        uint32_t remote_render;
    };
    // All four values are copied in one call on the engine thread, so they belong to the same
    // moment and can be compared here without touching the live slot.
    const Seen seen = onEngine([](RTP_SES_OBJ* obj) {
        const RTP_SES_REMOTE_INFO& r = obj->remote[0];
        return Seen{static_cast<uint32_t>(r.session_state), static_cast<uint32_t>(r.codec),
                    r.remote_recvbuf_size, r.remote_render_delay};
    });
    EXPECT_EQ(seen.state, static_cast<uint32_t>(RTP_SES_SESSION_HANDSHAKE));
    // The codec tells which format was read: the first one carries code 0 from good_set, the
    // second carries 2.
    EXPECT_EQ(seen.codec, static_cast<uint32_t>(RTP_SES_CODEC_ICF)) << "own 0 with the member's 2";
    EXPECT_EQ(seen.remote_render, 30u) << "microseconds from the wire, kept in ms";
    EXPECT_EQ(seen.recvbuf, 42u) << "max(own capture 0, member render 30) x 1.4";
}

TEST_F(RtpSesMemberSignalingTest, HandshakeThatTimesOutFailsTheMemberOnce) {
    reconnect("ticket-2");
    memberSends(good("ticket-2"));
    // The engine must be in the handshake before the wait starts, or an earlier refusal could pass
    // for the timeout. The DTLS limit runs in real time: the manual clock is not advanced here,
    // hence the 20 s wait for a 10 s limit.
    ASSERT_EQ(onEngine([](RTP_SES_OBJ* obj) { return static_cast<uint32_t>(obj->remote[0].session_state); }),
              static_cast<uint32_t>(RTP_SES_SESSION_HANDSHAKE));
    /* Nobody answers on the media path: the DTLS client gives up after its 10 s limit. */
    ASSERT_TRUE(wait_until([this] { return !added().empty(); }, std::chrono::seconds(20)));
    // Gives a second report the chance to arrive before the results are counted.
    settle();
    const auto results = added();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].info.result, 0xFADC001Cu);
    EXPECT_EQ(results[0].info.slot, -1);
    EXPECT_EQ(results[0].member.clientId(), kMember);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER add_member failed (open_session_phase_2)", "err:-86245348",
                               "reason:dtls not succeeded", "remoteId:client-x", "isRoomConnect:0"}));
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) {
        return obj->remote[0].member.empty() && obj->remote[0].aud.magic != RTP_AUD_MAGIC &&
               !obj->remote[0].session_manager;
    })) << "the slot is free again";
    EXPECT_EQ(VELTRANO::Session::VTRTPSESIOList::getSingletonInst().size(), 0u)
        << "the closed session's IO left the list, so it cannot match the slot's next member";
    VELTRANO::VTMemberStateMap journal;
    m_room->getRoomMemberJournal()->getMemberStateList(kRoom, journal);
    EXPECT_EQ(journal[kMember].connectionState, VELTRANO::CONNECTION_STATE::closed);
}

TEST_F(RtpSesMemberSignalingTest, AnEleventhMemberOfTheRoomGetsNoSlot) {
    // Fills slots 0 to 9 by hand with members in the SRTP state. Slot 10 stays empty, but a member
    // of the own room may not have it.
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            for (uint32_t k = 0; k < 10; ++k) {
                                obj->remote[k].member = rtp_ses::MemberID("member-" + std::to_string(k));
                                obj->remote[k].session_state = RTP_SES_SESSION_SRTP;
                            }
                        }),
              RTP_SES_OK);
    const size_t sent = m_inbox.count();
    // No reconnect() is needed: the set is refused at stage 0, when the slot is chosen, before any
    // audio session would be opened on the path.
    memberSends(good_set(m_ticket));
    const auto results = added();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].info.result, 0xFADC0000u);
    EXPECT_EQ(results[0].info.slot, -1);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER add_member failed (on_recv_signaling)", "stage:0", "remoteId:client-x"}));
    EXPECT_TRUE(wait_until([&] { return m_inbox.count() == sent + 1; })) << "the own set once more";
    // Takes the ten planted members out again before TearDown, since no real session stands behind
    // them.
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            for (uint32_t k = 0; k < 10; ++k) {
                                obj->remote[k].member = rtp_ses::MemberID();
                            }
                        }),
              RTP_SES_OK);
}

TEST_F(RtpSesMemberSignalingTest, EmptyParameterTextsAreNotASet) {
    reconnect("ticket-2");
    // Valid JSON and an array, but its objects carry neither a type nor an id. The message must be
    // passed over without ending the exchange, so that a proper set can still follow.
    memberSends("[{},{}]");
    EXPECT_TRUE(m_log.matching({"[process 2-3] recv Signaling"}).empty());
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].active; }), 1) << "still waiting";
}

}  // namespace
