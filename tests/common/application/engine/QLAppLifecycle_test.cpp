// The engine's life cycle, its message line, the session engine's callbacks and their hand-over to the
// main queue, with the core's stand-ins and the session engine itself.

#include <QLAppEntry.h>
#include <QLAppLiveEngines.h>
#include <QLAppMessages.h>
#include <QLAppNullObjects.h>
#include <QLAppEngine.h>
#include <QLAppHandlers.h>
#include <QLMemberIndexJournal.h>
#include <QLMsecTime.h>
#include <QLPanelMember.h>

#include <IQLMIDIPort.h>
#include <ManualMainQueue.h>
#include <QLMachDep.h>
#include <QlAudFileCodecs.h>
#include <EngineSettings.h>
#include <StandinCoreContext.h>
#include <TempFolder.h>
#include <StandinLogContext.h>
#include <StandinStudioManager.h>
#include <TestAccount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QLAppEngineTestAccess {
public:
    // State 0 is outside a session, 1 is joining and 2 is in session. The handlers compare the
    // join id with the one an event carries, so a test must set both before it plays an event.
    static void setSession(QLApp_& engine, int state, std::uint32_t join_id) {
        engine.m_session_state = state;
        engine.m_join_id = join_id;
    }
    static std::int32_t sessionState(const QLApp_& engine) { return engine.m_session_state; }
    static std::uint32_t joinId(const QLApp_& engine) { return engine.m_join_id; }
    static bool timeLimited(const QLApp_& engine) { return engine.m_time_limited; }
    // A millisecond time to be read against sessionStart through QLMsecTime::until, which gives
    // the signed distance between the two.
    static std::uint32_t deadline(const QLApp_& engine) { return engine.m_time_limit_end; }
    static std::uint32_t sessionStart(const QLApp_& engine) { return engine.m_session_start_time; }
    // Starts the player's metronome without the user interface. Clicks count only while it runs,
    // so a test that expects a count calls this first.
    static void startMetronome(QLApp_& engine) { engine.m_player.startMetronome(0); }
    static std::int32_t memberLimit(const QLApp_& engine) { return engine.m_member_limit; }
};

namespace {

using Access = QLAppEngineTestAccess;
using VELTRANO::CoreStandin::StandinCoreContext;
using VELTRANO::CoreStandin::StandinStudioManager;

// Used both for the account and for entering a room, so that the engine and the studio manager
// mean the same member by it.
constexpr const char* kOwnClient = "own-client";

// A MIDI port without a device: a test sets what Open returns and which endpoints are listed
// before it calls Initialize.
class FakeMidiPort final : public IQLMIDIPort {
public:
    bool Open(const QLMIDIEndPoint& /*endpoint*/) override { return opens; }
    void Close() override {}
    const std::vector<QLMIDIEndPoint>& EndPointList() override { return endpoints; }

    bool opens = true;
    std::vector<QLMIDIEndPoint> endpoints{{"--", {}}};
};

// One call of the observer callback, with the entity id looked up at that moment. The defaulted
// comparison lets a test compare whole lists, and so the order of announcements too.
struct Announcement {
    int widget_id;
    int panel_id;
    std::string entity_id;
    bool operator==(const Announcement&) const = default;
};

class EngineFixture : public ::testing::Test {
protected:
    // The queue goes in first, so that whatever the engine hands over from here on waits in
    // m_queue. The core context is complete before the engine receives it, and the observer is
    // attached last, so the setup itself leaves no announcements from earlier steps.
    void SetUp() override {
        m_previous_queue = VELTRANO::MainQueue::install(m_queue);
        // The journal is a singleton shared by the whole process; an index remembered in an
        // earlier test would otherwise change which console is chosen in this one.
        QLMemberIndexJournal::getSingletonInstance()->clear();
        m_studio_manager = std::make_shared<StandinStudioManager>(&m_engine->getStudio());
        m_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kOwnClient, "own-user");
        m_core = StandinCoreContext::makeDefault(m_account);
        auto parts = m_core->parts();
        // The same object is both data source and delegate, so what the engine changes through the
        // one can be read back through the other.
        parts.studio_data_source = m_studio_manager;
        parts.studio_delegate = m_studio_manager;
        m_core->setParts(parts);
        m_engine->SetCoreContext(m_core, nullptr, nullptr, nullptr);
        m_owner = std::make_shared<int>(0);
        // The callback below captures nothing and finds the fixture through this pointer, so it
        // has to be set before the first announcement.
        s_current = this;
        m_engine->Attach(m_owner, [](void*, int widget_id, int panel_id) {
            // The callback brings only ids, so the widget is looked up again. Id -1, which
            // announces a whole panel, takes the same way and gives an empty entity id for the
            // main panel.
            QLWidgetBinder* widget = s_current->m_engine->Target(widget_id, panel_id, "");
            s_current->m_announced.push_back({widget_id, panel_id, widget->EntityId()});
        });
    }

    // The order matters. The engine is finalised while its observer can still reach s_current, the
    // studio manager lets go of the studio before the engine that owns it is destroyed, and only
    // then is the queue emptied, so work left over meets an engine that is gone. The previous
    // queue returns last, after nothing is left to run in this one.
    void TearDown() override {
        m_engine->Finalize(true);
        m_studio_manager->setStudio(nullptr);
        m_engine.reset();
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous_queue);
        s_current = nullptr;
    }

    // A record that Initialize accepts, for tests to spoil one field at a time. The limit of 10 is
    // the highest accepted one. The ports are members of the fixture and outlive the engine that
    // is given their addresses.
    QLAppInitParam validParam() {
        QLAppInitParam param;
        param.audio_driver = &QLAppDrvUndef::instance();
        param.member_limit = 10;
        param.midi_in = &m_midi_in;
        param.midi_out = &m_midi_out;
        return param;
    }

    // Puts only the studio manager into a room; the engine's session state stays as it was, so
    // tests add setSession where a handler needs it. The capacity bounds the choice of a console:
    // with 5, indexes 0 to 3 can be chosen.
    void enterRoom(bool owner, std::int32_t capacity = 5) {
        VELTRANO::RoomProperty room;
        room.id = "room-1";
        room.parameter.capacity = capacity;
        m_studio_manager->enterRoom(room, owner, kOwnClient);
    }

    // The meaning of code depends on the handler: add_member reads it as the join id the event
    // belongs to, while the del_member test passes 0.
    QL_SES_EVENT memberEvent(QL_SES_EVENT::Handler handler, const rtp_ses::MemberID& member,
                             std::int32_t code, QL_SES_EVENT::Payload payload = std::monostate{}) {
        QL_SES_EVENT event;
        event.handler = handler;
        event.engine = m_engine.get();
        event.id = member;
        event.code = code;
        event.payload = std::move(payload);
        return event;
    }

    // Here the join id travels in id and the result in code, unlike in memberEvent, where id holds
    // the member. An empty record stands for a result that arrives without its details.
    QL_SES_EVENT joinResult(std::uint64_t join_id, std::int32_t result,
                            std::optional<RTP_SES_JOINRESULT> record) {
        QL_SES_EVENT event;
        event.handler = QLAppHandlers::notify_joinresult;
        event.engine = m_engine.get();
        event.id = join_id;
        event.code = result;
        event.payload = record;
        return event;
    }

    // The slot counts from 0 while the studio's member index is one higher, so slot 1 becomes
    // index 2. The receive buffer is given as current, largest and smallest size: 40, 200 and 10
    // end up in buffer, buffer_max and buffer_min.
    static RTP_SES_ADD_MEMBER_INFO added(std::int32_t slot, std::uint32_t result = 0) {
        RTP_SES_ADD_MEMBER_INFO info{};
        info.result = result;
        info.slot = slot;
        info.recvbuf = {40, 200, 10};
        return info;
    }

    // Gives the recorded calls of one name as "client:index:state" with the state as a number, for
    // example "peer-a:2:0", so that a test can compare them as plain strings.
    std::vector<std::string> studioCalls(const std::string& name) const {
        std::vector<std::string> seen;
        for (const auto& call : m_studio_manager->calls()) {
            if (call.name == name) {
                seen.push_back(call.client_id + ":" + std::to_string(call.index) + ":" +
                               std::to_string(static_cast<int>(call.state)));
            }
        }
        return seen;
    }

public:
    static inline EngineFixture* s_current = nullptr;

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
    FakeMidiPort m_midi_in;
    FakeMidiPort m_midi_out;
    std::unique_ptr<QLApp_> m_engine = std::make_unique<QLApp_>();
    std::shared_ptr<StandinStudioManager> m_studio_manager;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_account;
    std::shared_ptr<StandinCoreContext> m_core;
    std::shared_ptr<int> m_owner;
    std::vector<Announcement> m_announced;
};

// ---- the message line ----

TEST(MessageTable, MarksTheAlarmAndErrorEventIdsOfTheNumberedMessages) {
    // Neither set contains the other: 2 and 36 sound the alarm without an error event, while 19 to
    // 23 and 31 to 34 send the event silently.
    const std::set<int> alarm = {2,  4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                 18, 27, 28, 36, 37, 39, 40, 41, 42, 44, 45, 46, 47};
    const std::set<int> error_event = {4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                       23, 27, 28, 31, 32, 33, 34, 37, 39, 40, 41, 42, 44, 45, 46, 47};
    // The range goes past both ends of the table, so that ids without an entry, such as -1 or 64,
    // are shown to do neither.
    for (int id = -1; id <= 64; ++id) {
        EXPECT_EQ(QLAppMessages::soundsAlarm(id), alarm.count(id) == 1) << id;
        EXPECT_EQ(QLAppMessages::sendsErrorEvent(id), error_event.count(id) == 1) << id;
    }
}

TEST_F(EngineFixture, MessageZeroEmptiesTheDetailTextAndHidesTheLine) {
    QLMainWidgets& main = m_engine->mainWidgets();
    m_engine->display_message(48);
    EXPECT_EQ(main.message.value, 48);
    EXPECT_EQ(main.message_cell, QL_VIEW_STATE_SHOW);
    // Widget 71, the detail text, is missing here because a message other than 0 leaves the text
    // alone.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{38, 0, ""}}));

    // Written straight into the widget, which announces nothing, so that message 0 has a text to
    // empty.
    main.message_detail.text = "a member left";
    m_announced.clear();
    m_engine->display_message(0);
    EXPECT_EQ(main.message.value, 0);
    EXPECT_EQ(main.message_cell, QL_VIEW_STATE_HIDE);
    EXPECT_EQ(main.message_detail.text, "");
    // The detail text is emptied and announced before the line itself.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{71, 0, ""}, {38, 0, ""}}));
}

// ---- the life cycle ----

TEST_F(EngineFixture, InitializeRefusesAnInvalidRecordAndStoresNothing) {
    struct Case {
        const char* name;
        void (*spoil)(QLAppInitParam&);
    };
    // Each case breaks a single field, so a refusal can be put down to that field alone. The
    // limits 1 and 11 lie just outside the accepted 2 to 10.
    const Case cases[] = {
        {"limit 1", [](QLAppInitParam& p) { p.member_limit = 1; }},
        {"limit 11", [](QLAppInitParam& p) { p.member_limit = 11; }},
        {"no MIDI input", [](QLAppInitParam& p) { p.midi_in = nullptr; }},
        {"no MIDI output", [](QLAppInitParam& p) { p.midi_out = nullptr; }},
        {"no driver", [](QLAppInitParam& p) { p.audio_driver = nullptr; }},
    };
    QLAppDrvUndef other_driver;
    for (const Case& c : cases) {
        QLAppInitParam param = validParam();
        // The driver and the limit differ from what the engine holds before it starts, so a field
        // stored before the refusal would show in the checks below. The spoiling comes after them,
        // or they would overwrite the broken value.
        param.audio_driver = &other_driver;
        param.member_limit = 7;
        c.spoil(param);
        EXPECT_FALSE(m_engine->Initialize(param)) << c.name;
        EXPECT_FALSE(m_engine->isInitialized()) << c.name;
        EXPECT_EQ(m_engine->audioDriver(), &QLAppDrvUndef::instance()) << c.name;
        EXPECT_EQ(Access::memberLimit(*m_engine), 0) << c.name;
        EXPECT_EQ(m_engine->webApi(), nullptr) << c.name;
    }

    QLAppInitParam param = validParam();
    // The lowest limit that is accepted.
    param.member_limit = 2;
    ASSERT_TRUE(m_engine->Initialize(param));
    EXPECT_TRUE(m_engine->isInstanceReady());
    // The record names neither a web service nor an event hook, so the engine falls back on the
    // shared default objects. The web service pointer was still null after the refusals above.
    EXPECT_EQ(m_engine->webApi(), &qlwebapi::QLWebApiDummy::instance());
    EXPECT_EQ(m_engine->eventHook(), &QLAppDefaultEventHook::instance());
    param.member_limit = 1;  // already initialised: the record is not looked at again
    EXPECT_TRUE(m_engine->Initialize(param));
    EXPECT_EQ(Access::memberLimit(*m_engine), 2);

    m_engine->Finalize(true);
    EXPECT_FALSE(m_engine->isInitialized());
    EXPECT_FALSE(m_engine->isInstanceReady());
    // The observer attached in SetUp is gone after this call, so the start that follows runs
    // without one.
    EXPECT_EQ(m_engine->observerCount(), 0U);
    EXPECT_TRUE(m_engine->Initialize(validParam()));  // a finalised engine starts again
}

TEST_F(EngineFixture, TheFirstEngineStartsTheSessionEngineAndTheLastEndsIt) {
    QLApp_ second;
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    ASSERT_TRUE(second.Initialize(validParam()));
    m_engine->Finalize(true);
    // InitModule serves as a probe: it fails while the module is running, so a refusal shows that
    // finalising the first engine did not end it.
    EXPECT_NE(rtp_ses_InitModule(), RTP_SES_OK) << "the second engine still runs the module";
    second.Finalize(true);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK) << "the last engine ended the module";
    // The probe before it succeeded and so started the module itself; it has to be ended again, or
    // later tests would find it running.
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
}

TEST_F(EngineFixture, FinalizeInARoomLeavesItFirst) {
    auto log = std::make_shared<VELTRANO::CoreStandin::StandinLogContext>();
    log->setEnabledLog(true);
    // Sets the context a second time, now with the log, and before Initialize, so that the engine
    // has it when it leaves the room.
    m_engine->SetCoreContext(m_core, log, nullptr, nullptr);
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    enterRoom(false);
    Access::setSession(*m_engine, 2, 4);
    m_engine->mainWidgets().in_session_cell = QL_VIEW_STATE_SHOW;  // the leave button is active
    m_engine->Finalize(true);
    EXPECT_EQ(Access::sessionState(*m_engine), 0);
    // A copy of the log at this point; its size is the baseline for the second run below.
    const auto records = log->records();
    const auto leave = std::find_if(records.begin(), records.end(),
                                    [](const evtlog::EVENT_LOG& r) { return r.event_name == "leave_room"; });
    ASSERT_NE(leave, records.end());
    // This reason marks a leave that came from finalising the engine.
    EXPECT_EQ(leave->text_params.at("disconnect_reason"), "auto leave");

    // Outside a room nothing is left.
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    m_engine->Finalize(true);
    // The session state is 0 by now, so the second Finalize adds no record.
    EXPECT_EQ(log->records().size(), records.size());
}

TEST_F(EngineFixture, AMidiPortThatFailsToOpenLeavesItsMessageAndInitializeSucceeds) {
    auto parts = m_core->parts();
    veltrano_test::TempFolder settings_folder;
    // Switches MIDI control on and names one device for each direction. Both names also stand in
    // the endpoint lists below, so the failure comes from Open and not from a device that is not
    // found.
    parts.settings_manager = VELTRANO::CoreStandin::makeSettingsManager(
        settings_folder.path().string(), m_engine.get(),
        R"({"isEnabledMidiControl": true, "midiInputDevice": "keys:0", "midiOutputDevice": "synth:0"})");
    ASSERT_TRUE(parts.settings_manager);
    m_core->setParts(parts);
    m_midi_in.endpoints = {{"keys:0", {}}, {"--", {}}};
    // Only the input fails while the output opens, which ties message 27 to the input.
    m_midi_in.opens = false;
    m_midi_out.endpoints = {{"synth:0", {}}, {"--", {}}};
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    EXPECT_EQ(m_engine->mainWidgets().message.value, 27);
}

// ---- the hand-over to the main queue ----

TEST_F(EngineFixture, EventsRunOnlyInTheLifeOfTheEngineTheyWerePackedFor) {
    const AUDFILE_METRONOME_CBPARAMS click{0};
    QLAppOnMetronomeClick(m_engine.get(), &click);
    EXPECT_EQ(m_queue->pendingCount(), 0U) << "nothing is queued for an engine that is not initialised";

    ASSERT_TRUE(m_engine->Initialize(validParam()));
    // Without a running metronome the click would not count, and the check could not tell a click
    // that ran from one that was dropped.
    Access::startMetronome(*m_engine);
    QLAppOnMetronomeClick(m_engine.get(), &click);
    m_queue->runPending();
    EXPECT_EQ(m_engine->mainWidgets().click_count.value, 1);

    // Queued before a restart: dropped, although the engine is initialised again when it would run.
    QLAppOnMetronomeClick(m_engine.get(), &click);
    // The click is already in the queue when the engine ends and starts again. It belongs to the
    // earlier life, so being initialised when it runs is not enough.
    m_engine->Finalize(false);
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    // The metronome runs again, so the only thing that can keep the count at 1 is that the click
    // came from the life before.
    Access::startMetronome(*m_engine);
    m_queue->runPending();
    EXPECT_EQ(m_engine->mainWidgets().click_count.value, 1);

    // Queued for an engine that is gone: freed without running.
    auto gone = std::make_unique<QLApp_>();
    ASSERT_TRUE(gone->Initialize(validParam()));
    Access::startMetronome(*gone);
    QLAppOnMetronomeClick(gone.get(), &click);
    qlwebapi::NotifyEvent notification{1, "x"};
    // A second kind of event, so that the check is shown for web service notifications as well as
    // for clicks.
    QLAppProcessWebApiNotification(gone.get(), notification);
    EXPECT_EQ(m_queue->pendingCount(), 2U);
    gone.reset();
    EXPECT_EQ(m_queue->runPending(), 2U);
}

TEST_F(EngineFixture, MetronomeClicksCountAndWrap) {
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    QLWgtIndicator& clicks = m_engine->mainWidgets().click_count;
    const AUDFILE_METRONOME_CBPARAMS click{0};
    QLAppOnMetronomeClick(m_engine.get(), &click);
    m_queue->runPending();
    EXPECT_EQ(clicks.value, 0) << "no count while the metronome is stopped";

    Access::startMetronome(*m_engine);
    // One below the largest int: the next click reaches 0x7FFFFFFF, and the one after goes back to
    // 0 instead of overflowing a signed value.
    clicks.value = 0x7FFFFFFE;
    QLAppOnMetronomeClick(m_engine.get(), &click);
    m_queue->runPending();
    EXPECT_EQ(clicks.value, 0x7FFFFFFF);
    QLAppOnMetronomeClick(m_engine.get(), &click);
    m_queue->runPending();
    EXPECT_EQ(clicks.value, 0);
    // Two announcements for three clicks: the one that came while the metronome was stopped was
    // not announced.
    EXPECT_EQ(std::count(m_announced.begin(), m_announced.end(), Announcement{66, 0, ""}), 2);
}

TEST_F(EngineFixture, WebServiceNotificationsShowTheirMessages) {
    ASSERT_TRUE(m_engine->Initialize(validParam()));
    struct Case {
        std::int32_t kind;
        std::string message;
        int shown;
    };
    // For kind 2 the text has to match exactly: one blank at the end turns message 46 into the
    // general 45. The missing-user text gives 47. Kind 3 shows nothing.
    const Case cases[] = {
        {1, "", 44},
        {2, "too many favorite users.", 46},
        {2, "too many favorite users. ", 45},
        {2, "user 12 doesn't exist.", 47},
        {2, "something else", 45},
        {3, "", 0},
    };
    for (const Case& c : cases) {
        // Clears the line before each case; otherwise the last case, which shows nothing, would
        // still find the 45 of the one before it.
        m_engine->display_message(0);
        QLAppProcessWebApiNotification(m_engine.get(), qlwebapi::NotifyEvent{c.kind, c.message});
        m_queue->runPending();
        EXPECT_EQ(m_engine->messageId(), c.shown) << c.kind << " '" << c.message << "'";
    }
}

// ---- members ----

TEST_F(EngineFixture, AddMemberActsOnlyInSessionForTheCurrentJoin) {
    enterRoom(false);
    // The address family and the room kind decide two console values checked below: IPv6 gives
    // ipv6 1, and a full member gives trial 0.
    const rtp_ses::MemberID member(NETC_AF_INET6, "peer-a", rtp_ses::MemberID::kRoomKindMember);

    // The join id fits but the engine is still joining, so the event has to be dropped.
    Access::setSession(*m_engine, 1, 7);
    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::add_member, member, 7, added(1)));
    Access::setSession(*m_engine, 2, 7);
    // Now in session, but the event carries join id 6 while 7 is current: a late event of an
    // earlier join.
    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::add_member, member, 6, added(1)));
    EXPECT_TRUE(studioCalls("setMemberIndex").empty());
    EXPECT_EQ(m_engine->getStudio().getPanelMember(std::string("peer-a")), nullptr);
    EXPECT_EQ(QLMemberIndexJournal::getSingletonInstance()->findIndex(member), -1);

    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::add_member, rtp_ses::MemberID("peer-b"), 7,
                                               added(-1, 0xFADC0001U)));
    // A result other than 0 means that the addition failed. The member's state is set to 0, and no
    // console is bound.
    EXPECT_EQ(studioCalls("setMemberState"), (std::vector<std::string>{"peer-b:0:0"}));
    EXPECT_EQ(m_engine->getStudio().getPanelMember(std::string("peer-b")), nullptr);

    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::add_member, member, 7, added(1)));
    // Slot 1 becomes member index 2, since index 0 is one's own console. The journal checked below
    // keeps the slot itself, 1.
    EXPECT_EQ(studioCalls("setMemberIndex"), (std::vector<std::string>{"peer-a:2:0"}));
    QLPanelMember* console = m_engine->getStudio().getPanelMember(std::string("peer-a"));
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->member_id, member);
    EXPECT_EQ(console->name.text, "peer-a");
    EXPECT_EQ(console->buffer.value, 40);
    EXPECT_EQ(console->buffer_size.value, 40);
    EXPECT_EQ(console->buffer_max, 200U);
    EXPECT_EQ(console->buffer_min, 10U);
    EXPECT_EQ(console->cell_a, QL_VIEW_STATE_SHOW);
    EXPECT_EQ(console->cell_b, QL_VIEW_STATE_SHOW);
    EXPECT_EQ(console->cell_c, QL_VIEW_STATE_NOOP) << "not the owner: eject inert";
    EXPECT_EQ(console->ipv6.value, 1);
    EXPECT_EQ(console->trial.value, 0);
    EXPECT_EQ(QLMemberIndexJournal::getSingletonInstance()->findIndex(member), 1);
    // The panel id is read from the console itself. The search wants one announcement with widget
    // id -1 for this panel and ignores the others made during the addition.
    const int panel = console->panelId();
    EXPECT_TRUE(std::any_of(m_announced.begin(), m_announced.end(), [panel](const Announcement& a) {
        return a.widget_id == -1 && a.panel_id == panel;
    })) << "the whole console is announced";
}

TEST_F(EngineFixture, ATrialMemberIsPassiveAndNotRemembered) {
    enterRoom(true);
    Access::setSession(*m_engine, 2, 3);
    // The temporary kind alone makes this a trial member: its cell_b stays inert, trial reads 1,
    // and the journal does not take its slot.
    const rtp_ses::MemberID trial(NETC_AF_INET4, "trial-1", rtp_ses::MemberID::kRoomKindTemporary);
    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::add_member, trial, 3, added(2)));
    EXPECT_EQ(studioCalls("setMemberIndex"), (std::vector<std::string>{"trial-1:3:0"}));
    QLPanelMember* console = m_engine->getStudio().getPanelMember(std::string("trial-1"));
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->cell_b, QL_VIEW_STATE_NOOP);
    EXPECT_EQ(console->trial.value, 1);
    EXPECT_EQ(console->cell_c, QL_VIEW_STATE_SHOW) << "the owner may eject";
    EXPECT_EQ(QLMemberIndexJournal::getSingletonInstance()->findIndex(trial), -1);

    // Code 0 differs from the current join id 3, and the removal still takes effect.
    QLAppHandlers::play(*m_engine, memberEvent(QLAppHandlers::del_member, trial, 0));
    const auto states = studioCalls("setMemberState");
    // Only the last call counts here, because the addition may have set a state before it.
    EXPECT_EQ(states.back(), "trial-1:0:0");
}

TEST(MemberIndexJournal, KeepsAtMost199AndForgetsTheSmallestFirst) {
    QLMemberIndexJournal journal;
    // The names run from c100 to c298, all of one length, so their text order is their number
    // order and c100 is the smallest. c150 starts with index 0.
    for (int i = 0; i < 199; ++i) {
        journal.updateIndex(rtp_ses::MemberID("c" + std::to_string(100 + i)), i % 10);
    }
    ASSERT_EQ(journal.size(), 199U);
    // At 199 entries the smallest is dropped before the new value is written, even for a member
    // already present. So c100 goes, c150 changes from 0 to 3, and 198 entries remain.
    journal.updateIndex(rtp_ses::MemberID("c150"), 3);  // present, yet the smallest goes first
    EXPECT_EQ(journal.size(), 198U);
    EXPECT_EQ(journal.findIndex(rtp_ses::MemberID("c100")), -1);
    EXPECT_EQ(journal.findIndex(rtp_ses::MemberID("c150")), 3);
    // This brings the count back to 199 without dropping anything. The next update finds the
    // journal full, drops c101 and adds zy, so the count ends at 199 again.
    journal.updateIndex(rtp_ses::MemberID("zz"), 9);
    journal.updateIndex(rtp_ses::MemberID("zy"), 8);
    EXPECT_EQ(journal.size(), 199U);
    EXPECT_EQ(journal.findIndex(rtp_ses::MemberID("c101")), -1);
    EXPECT_EQ(journal.findIndex(rtp_ses::MemberID("zz")), 9);
}

TEST(MemberIndexJournal, ChoosesARememberedOrFreeConsoleBelowCapacityMinusOne) {
    QLMemberIndexJournal journal;
    journal.updateIndex(rtp_ses::MemberID("back"), 2);
    journal.updateIndex(rtp_ses::MemberID("high"), 4);
    journal.updateIndex(rtp_ses::MemberID("other"), 0);
    // The same client id as the remembered member but of the temporary kind, which shows that a
    // trial member's remembered index is not used.
    const rtp_ses::MemberID trial(NETC_AF_INET4, "back", rtp_ses::MemberID::kRoomKindTemporary);
    struct Case {
        const char* name;
        std::optional<std::int32_t> capacity;
        rtp_ses::MemberID member;
        std::vector<std::int32_t> candidates;
        std::int32_t chosen;
    };
    // Indexes 0, 2 and 4 are remembered and so not free. With capacity 5 an index must be below 4:
    // "high" with its 4 gets -1 at once, without trying the free 1. In {0, 1, 3} the 0 is held by
    // another member, so 1 is chosen. With capacity 4 the limit is 3, and in {0, 3, 1} the search
    // ends at 3 and never reaches the free 1.
    const Case cases[] = {
        {"no capacity", std::nullopt, rtp_ses::MemberID("back"), {0, 1, 2}, -1},
        {"remembered and offered", 5, rtp_ses::MemberID("back"), {0, 1, 2}, 2},
        {"remembered not below capacity - 1", 5, rtp_ses::MemberID("high"), {1, 3}, -1},
        {"remembered, not offered: first free", 5, rtp_ses::MemberID("back"), {0, 1, 3}, 1},
        {"new member: first free", 5, rtp_ses::MemberID("new"), {0, 2, 3}, 3},
        {"candidate reaches the limit first", 4, rtp_ses::MemberID("new"), {0, 3, 1}, -1},
        {"trial: first free although remembered", 5, trial, {0, 1, 2}, 1},
        {"nothing free", 3, rtp_ses::MemberID("new"), {0, 2}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(journal.choose(c.capacity, c.member, c.candidates), c.chosen) << c.name;
    }
}

TEST_F(EngineFixture, TheSessionEngineAsksForAConsoleThroughTheCallbackTable) {
    RTP_SES_NOTIFYFUNCS table{};
    QLAppHandlers::fillSessionCallbacks(table);
    ASSERT_NE(table.select_newuserindex, nullptr);
    // These two entries stay null: the engine fills in no function for them.
    EXPECT_EQ(table.recv_roomconnect, nullptr);
    EXPECT_EQ(table.calc_initbufsize, nullptr);
    const rtp_ses::MemberID member("returning");
    QLMemberIndexJournal::getSingletonInstance()->updateIndex(member, 3);
    EXPECT_EQ(table.select_newuserindex(m_engine.get(), {1, 3}, member), -1) << "no room yet";
    enterRoom(false, 6);
    // Capacity 6 allows indexes below 5, so the remembered 3 is taken although the free 1 comes
    // first. Without a room there was no capacity, which gave -1 above.
    EXPECT_EQ(table.select_newuserindex(m_engine.get(), {1, 3}, member), 3);
    // The first argument is the engine passed back by the session engine; with null there is
    // nothing to ask, and the answer is -1.
    EXPECT_EQ(table.select_newuserindex(nullptr, {1, 3}, member), -1);
}

// ---- join results ----

TEST_F(EngineFixture, AJoinResultSetsTheRemainingTimeAndTheDeadline) {
    enterRoom(false);
    struct Case {
        const char* name;
        std::optional<RTP_SES_JOINRESULT> record;
        std::int32_t remaining_widget;
        std::uint32_t remaining_msec;
    };
    // The record gives seconds, and 0 means no limit, shown as -1. 3600 seconds become 3600000
    // milliseconds, shown as 3599 whole seconds left. 3000000 seconds would be 3000000000
    // milliseconds, more than a signed 32-bit count holds, so the time is cut to 0x7FFFFFFF and
    // the widget shows 2147483.
    const Case cases[] = {
        {"one hour", RTP_SES_JOINRESULT{3600}, 3599, 3600000U},
        {"no limit", RTP_SES_JOINRESULT{0}, -1, 0},
        {"without its record: no limit", std::nullopt, -1, 0},
        {"too long for a count", RTP_SES_JOINRESULT{3000000}, 2147483, 0x7FFFFFFFU},
    };
    for (const Case& c : cases) {
        // A result is taken only while joining, and each case ends in session, so the state is put
        // back every time.
        Access::setSession(*m_engine, 1, 12);
        m_announced.clear();
        QLAppHandlers::play(*m_engine, joinResult(12, 0, c.record));
        EXPECT_EQ(Access::sessionState(*m_engine), 2) << c.name;
        EXPECT_EQ(m_engine->mainWidgets().login_state.value, 2) << c.name;
        EXPECT_EQ(m_engine->mainWidgets().remaining_time.value, c.remaining_widget) << c.name;
        EXPECT_EQ(m_engine->mainWidgets().remaining_time_cell, QL_VIEW_STATE_SHOW) << c.name;
        EXPECT_EQ(Access::timeLimited(*m_engine), c.remaining_msec != 0) << c.name;
        // Without a limit no deadline applies, so its value is not looked at.
        if (c.remaining_msec != 0) {
            EXPECT_EQ(QLMsecTime::until(Access::deadline(*m_engine), Access::sessionStart(*m_engine)),
                      static_cast<std::int32_t>(c.remaining_msec))
                << c.name;
        }
        EXPECT_EQ(m_engine->messageId(), 6) << c.name;
        EXPECT_EQ(m_announced, (std::vector<Announcement>{{38, 0, ""}, {56, 0, ""}, {-1, 0, ""}})) << c.name;
    }
}

TEST_F(EngineFixture, AJoinResultOfAnotherJoinOrOutsideJoiningIsDropped) {
    // Joining, but the result belongs to join 11 and not to 12. The second event has the right id
    // but arrives when no join is under way.
    Access::setSession(*m_engine, 1, 12);
    QLAppHandlers::play(*m_engine, joinResult(11, 0, RTP_SES_JOINRESULT{0}));
    Access::setSession(*m_engine, 0, 12);
    QLAppHandlers::play(*m_engine, joinResult(12, 0, RTP_SES_JOINRESULT{0}));
    EXPECT_EQ(Access::sessionState(*m_engine), 0);
    EXPECT_TRUE(m_announced.empty());
}

TEST_F(EngineFixture, AFailedJoinShowsItsMessageAndEndsTheJoin) {
    // The results ending in 0005 to 000A have messages of their own, 8 to 13 in the same order.
    // Any other failure here gives the general 7: the neighbours 0004 and 000B, and a plain 1.
    const std::pair<std::uint32_t, int> cases[] = {
        {0xFADC0005U, 8},  {0xFADC0006U, 9}, {0xFADC0007U, 10}, {0xFADC0008U, 11}, {0xFADC0009U, 12},
        {0xFADC000AU, 13}, {0xFADC0004U, 7}, {0xFADC000BU, 7},  {1U, 7},
    };
    for (const auto& [result, message] : cases) {
        Access::setSession(*m_engine, 1, 12);
        // These results are above the largest signed 32-bit value and so arrive as negative codes;
        // the cast keeps their bits.
        QLAppHandlers::play(*m_engine, joinResult(12, static_cast<std::int32_t>(result), std::nullopt));
        EXPECT_EQ(m_engine->messageId(), message) << std::hex << result;
        EXPECT_EQ(Access::sessionState(*m_engine), 0);
        // The join id is cleared along with the state, so the next case has to set both again.
        EXPECT_EQ(Access::joinId(*m_engine), 0U);
    }
}

}  // namespace
