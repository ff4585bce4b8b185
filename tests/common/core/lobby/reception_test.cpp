// The reception over the real lobby (its catalogs answered through a scripted web access), a small own-room
// list, the real entry history and an engine double that counts its reception panel's openings; the
// "Lobby" service over both through a core-context fake. Announcements come back through the manual main
// queue.

#include "LobbyTestSupport.h"

#include <Base64Codec.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <CoreContextDataSource.h>
#include <IRoomEditor.h>
#include <Lobby.h>
#include <LobbyContextDataSource.h>
#include <LobbyService.h>
#include <LogCreatorDelegate.h>
#include <ManualMainQueue.h>
#include <PlatformWidgetBroadcaster.h>
#include <ProfileEditorDataSource.h>
#include <QLAppEngine.h>
#include <QLAppTestBase.h>
#include <QLWgtUndef.h>
#include <Reception.h>
#include <RoomEntryHistoryHolder.h>
#include <ServiceDoubles.h>
#include <UriCommand.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace lobby_test;

// Stands in for the engine so the reception can be checked for how often it opens and closes its
// panel. Every widget lookup answers with the undefined widget and observers are dropped, so
// nothing but the two counters carries state.
class PanelCountingEngine final : public QLAppTestBase {
public:
    void presentReceptionPanel() override { ++presented; }
    void closeReceptionPanel() override { ++closed; }
    QLWidgetBinder* Target(int, int, const std::string&) override { return QLAppWidgetUndefined(); }
    void Attach(const std::shared_ptr<void>&, QLAppObserverFunc) override {}
    void Detach(const std::shared_ptr<void>&) override {}
    int presented = 0;
    int closed = 0;
};

// Keeps the flow number of each nomination in call order, so a test can check both how many were
// logged and with which value. The two recording calls are accepted and dropped.
class UsageLog final : public LogCreatorDelegate {
public:
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendNominatingRoom(std::int32_t flow) override { flows.push_back(flow); }
    std::vector<std::int32_t> flows;
};

// Decides whether the user's part may be committed. Tests flip `passes` while a room stays
// nominated to see canEnter() follow it.
class PartChoice final : public ProfileEditorDataSource {
public:
    bool canCommitPart() const override { return passes; }
    bool passes = true;
};

/** The user's own rooms: only the lookup is real. */
class OwnRooms final : public RoomEditorDataSource {
public:
    std::string getCatalogJsonString() const override { return {}; }
    std::string getDraftJsonString() const override { return {}; }
    std::int32_t getCatalogStatus() const override { return 0; }
    // Goes through getProperty(), so the two lookups can't disagree about which ids exist.
    bool hasRoom(const std::string& id) const override { return getProperty(id) != nullptr; }
    // A linear search that returns the first match as a fresh copy. Changing the result, for
    // instance to mask its password, leaves the entry in `rooms` as it was.
    std::unique_ptr<RoomProperty> getProperty(const std::string& id) const override {
        for (const RoomProperty& room : rooms) {
            if (room.id == id) {
                return std::make_unique<RoomProperty>(room);
            }
        }
        return nullptr;
    }
    std::string getLink(const std::string&) const override { return {}; }
    std::int32_t getNameValidation() const override { return 0; }
    std::int32_t getDescriptionValidation() const override { return 0; }
    std::int32_t getPasswordValidation() const override { return 0; }
    std::int32_t getOriginalTagValidation() const override { return 0; }
    std::int32_t getDurationValidation() const override { return 0; }
    bool canCommit() const override { return false; }
    std::vector<RoomProperty> rooms;
};

// One fake answers for both the lobby and the reception, so the two share the same history, log
// and own rooms. The public members let a test change an answer in the middle of a scenario.
class Dependency final : public ReceptionDependency, public LobbyDependency {
public:
    std::shared_ptr<ProfileEditorDataSource> profileEditorDataSource() const override { return part; }
    // Gives null until SetUp has stored the lobby, and again once the fixture has released it.
    std::shared_ptr<LobbyDataSource> lobbyDataSource() const override { return lobby.lock(); }
    std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const override { return own; }
    // This and the delegate getter below hand out the same object, so an entry written through one
    // is what the other reads.
    std::shared_ptr<RoomEntryHistoryHolderDataSource> roomEntryHistoryHolderDataSource() const override {
        return history;
    }
    std::shared_ptr<RoomEntryHistoryHolderDelegate> roomEntryHistoryHolderDelegate() const override {
        return history;
    }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log; }
    bool isRoomClientPreparing() const override { return preparing; }
    // These last four answers are null, so the scenarios here run without system information,
    // addresses or preferences.
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return nullptr; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return nullptr; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return nullptr; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return nullptr; }

    std::shared_ptr<PartChoice> part = std::make_shared<PartChoice>();
    // Weak because the lobby is constructed with this very dependency: a strong pointer back would
    // form a cycle if the lobby holds on to it, and neither would be destroyed.
    std::weak_ptr<Lobby> lobby;
    std::shared_ptr<OwnRooms> own = std::make_shared<OwnRooms>();
    std::shared_ptr<RoomEntryHistoryHolder> history =
        std::make_shared<RoomEntryHistoryHolder>(RoomEntryHistoryHolder::Config{100});
    std::shared_ptr<UsageLog> log = std::make_shared<UsageLog>();
    bool preparing = false;
};

// Serves the lobby and the reception to the service under both their reading and their acting
// interfaces. The pointers are plain members, so a test can take one away after the service has
// been connected.
class Core final : public CoreContextDataSource, public LobbyContextDataSource {
public:
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LobbyDataSource> lobbyDataSource() const override { return lobby; }
    std::shared_ptr<LobbyDelegate> lobbyDelegate() const override { return lobby; }
    std::shared_ptr<ReceptionDataSource> receptionDataSource() const override { return reception; }
    std::shared_ptr<ReceptionDelegate> receptionDelegate() const override { return reception; }
    std::shared_ptr<Lobby> lobby;
    std::shared_ptr<Reception> reception;
};

// Each room built here carries the password "owner-secret". Tests search the page text for that
// word to prove that an owner's password does not leak out through a nomination.
RoomProperty ownRoom(const std::string& id, const std::string& name, bool test = false) {
    RoomProperty room;
    room.id = id;
    room.parameter.name = name;
    room.parameter.password = "owner-secret";
    room.isTestRoom = test;
    return room;
}

// Builds a link the way one arrives from outside: the command and its queries are Base64 encoded
// behind the scheme, then parsed by the real builder. The cast yields null when the builder
// returns nothing or some other command, so a caller may be passing a null pointer on to
// nominate().
std::shared_ptr<JoinGroupCommand> joinLink(const std::string& queries) {
    return std::dynamic_pointer_cast<JoinGroupCommand>(
        UriCommandBuilder::build("veltrano2:" + Base64Codec::encode("joingroup?" + queries)));
}

class ReceptionTest : public ::testing::Test {
protected:
    // Builds the lobby first, then the reception over the same dependency, and fills three sources
    // with overlapping ids. The catalogs go through the lobby's real fetch and answer path rather
    // than being planted.
    void SetUp() override {
        m_lobby = std::make_shared<Lobby>(m_dependency, m_access, m_panel20.manager());
        // The lobby can only be stored after it exists, since its constructor already takes the
        // dependency. Until this line lobbyDataSource() answers null.
        m_dependency->lobby = m_lobby;
        m_reception = std::make_shared<Reception>(m_dependency, m_panel20.manager(), &m_panel);
        m_reception->initialize();
        m_lobby->fetchRoomCatalog(RoomStatus::online, true);
        // The id "both" is in the online, offline and own lists under three different names, so
        // the name of a nominee tells which list it came from. "on" and "off" are each in one
        // catalog only.
        m_access->answer(
            catalog({room("both", "Online copy", true, "rock"), room("on", "Online", false, "")}));
        m_lobby->fetchRoomCatalog(RoomStatus::offline, true);
        m_access->answer(
            catalog({room("both", "Offline copy", false, ""), room("off", "Offline", false, "")}));
        // "tests" exists only here and is marked as a test room, which the withdrawal scenario
        // relies on.
        m_dependency->own->rooms = {ownRoom("both", "Own copy"), ownRoom("tests", "Test room", true)};
        // Throws away what the set-up itself announced, so that each test's first comparison sees
        // its own announcements only.
        announced();
    }
    void TearDown() override { m_reception->finalize(); }

    // Hands over the announcements since the previous call. Calling it without using the result is
    // how the tests discard earlier ones before the step they want to check.
    Widgets announced() { return m_panel20.announced(); }
    // Leaves the name unset. A test that wants the nominator to supply one assigns it afterwards.
    ReceptionParameter parameter(const std::string& id, std::uint32_t mode = 0, std::uint32_t flow = 0) {
        ReceptionParameter out;
        out.id = id;
        out.mode = mode;
        out.flow = flow;
        return out;
    }

    PanelAnnouncements m_panel20;
    PanelCountingEngine m_panel;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<Access> m_access = std::make_shared<Access>();
    std::shared_ptr<Lobby> m_lobby;
    std::shared_ptr<Reception> m_reception;
};

// Runs five ids through one reception in a row. Own rooms win over the online catalog, which wins
// over the offline one; an id found nowhere still becomes a nominee, but one flagged as nomination
// only.
TEST_F(ReceptionTest, ARoomIsLookedUpInTheOwnRoomsThenOnlineThenOffline) {
    struct Case {
        const char* id;
        std::optional<std::string> nominator_name;
        std::optional<std::string> name;  // of the nominee
        bool only_nominated;
    };
    // "both" is in all three lists and must come out as "Own copy". "nowhere" is in none, so its
    // name is the one given with the nomination. "nameless" has neither source, and its name stays
    // unset instead of becoming an empty text.
    const std::vector<Case> cases = {
        {"both", std::nullopt, "Own copy", false},
        {"on", std::nullopt, "Online", false},
        {"off", std::nullopt, "Offline", false},
        {"nowhere", "Named by the link", "Named by the link", true},
        {"nameless", std::nullopt, std::nullopt, true},
    };
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReceptionParameter given = parameter(c.id, 1, 2);
        given.name = c.nominator_name;
        EXPECT_TRUE(m_reception->nominate(given));
        const std::optional<RoomProperty> nominee = m_reception->getNominee();
        // Stops the test here when there is no nominee, because the checks below dereference the
        // optional.
        ASSERT_TRUE(nominee);
        EXPECT_EQ(nominee->id, c.id);
        EXPECT_EQ(nominee->parameter.name, c.name);
        EXPECT_EQ(nominee->isNominationOnly, c.only_nominated);
        EXPECT_FALSE(nominee->parameter.password);  // masked, also for an own room
        EXPECT_EQ(m_reception->getNomineeJsonString().find("owner-secret"), std::string::npos);
        // The panel is presented once per nomination, even though the previous room was not
        // withdrawn in between.
        EXPECT_EQ(m_panel.presented, ++shown);
        // 18 is missing because the password does not change: none of these rooms has a history
        // entry, so it is unset before and after.
        EXPECT_EQ(announced(), (Widgets{17, 16, 19}));
    }
    // Five nominations leave five entries of flow 2, so the ids that no list knows are logged as
    // well.
    EXPECT_EQ(m_dependency->log->flows, (std::vector<std::int32_t>(cases.size(), 2)));
    // Only the last nomination is left, hence "nameless" with the mode 1 and flow 2 that every
    // round passed in.
    EXPECT_EQ(m_reception->getReceptionParameterJsonString(),
              "{\n\"id\": \"nameless\",\n\"mode\": 1,\n\"flow\": 2\n}");
    // The name never reaches the pages' text.
    EXPECT_EQ(m_reception->getReceptionParameterJsonString().find("name\""), std::string::npos);
}

// Follows the password through a series of nominations. It has three distinguishable states:
// unset, set but empty, and set to a text. The announcement of 18 tells whether it changed.
TEST_F(ReceptionTest, ThePasswordComesFromTheHistoryAndNeverCrossesToAnotherRoom) {
    m_dependency->history->recordEntry({"on", "", "last time"});
    // An entry with an empty password is still an entry. It differs from having no entry, which
    // leaves the password unset.
    m_dependency->history->recordEntry({"off", "", ""});

    m_reception->nominate(parameter("on"));
    EXPECT_EQ(m_reception->getPassword(), "last time");
    // The password went from unset to "last time", so 18 is announced between 17 and 16.
    EXPECT_EQ(announced(), (Widgets{17, 18, 16, 19}));

    // The same room again without an entry change keeps what the user typed.
    m_reception->nominatePassword("typed");
    EXPECT_EQ(announced(), Widgets{18});
    // The loaded text lists no entries. Nominating "on" again is then expected to leave "typed" in
    // place, and 18 is absent from the announcements because the password stayed the same.
    m_dependency->history->load("{}");
    m_reception->nominate(parameter("on"));
    EXPECT_EQ(m_reception->getPassword(), "typed");
    EXPECT_EQ(announced(), (Widgets{17, 16, 19}));

    // Another room: the typed password is not carried over to it.
    m_reception->nominate(parameter("nowhere"));
    // Tests the optional itself: for a room without an entry the password is unset, not an empty
    // text.
    EXPECT_FALSE(m_reception->getPassword());
    m_dependency->history->recordEntry({"off", "", ""});
    m_reception->nominate(parameter("off"));
    // Here the optional holds an empty text, taken from the entry recorded just before.
    EXPECT_EQ(m_reception->getPassword(), "");
}

// Feeds texts to the overload that parses JSON. A refused text must leave no trace, while an
// accepted one may still produce a parameter that is partly or wholly at its defaults.
TEST_F(ReceptionTest, NominationTextsAreReadByNameInOrderAndNonObjectsRefused) {
    struct Case {
        const char* text;
        bool accepted;
        const char* id;
        std::uint32_t mode;
        std::uint32_t flow;
    };
    // A number far below 1e-300 sends rapidjson 1.1.0 outside its power tables: refused before it parses.
    const std::string tiny_number = R"({"id":"on","mode":1e-400})";
    // Fields are read in the order id, mode, flow, whatever their order in the text, and reading
    // ends at the first one that is missing or of the wrong type. With
    // {"id":"on","mode":"3","flow":2} the id is kept, the mode fails and the valid flow is not
    // reached, giving "on", 0, 0. With a numeric id all three stay at their defaults. The table
    // stores bare character pointers, so `tiny_number` has to be a named string that outlives it.
    const std::vector<Case> cases = {
        {"not json", false, "", 0, 0},
        {tiny_number.c_str(), false, "", 0, 0},
        {"5", false, "", 0, 0},
        {"\"on\"", false, "", 0, 0},
        {"", false, "", 0, 0},
        {"{}", true, "", 0, 0},
        {"[]", true, "", 0, 0},
        {R"({"flow":2,"mode":3,"id":"on"})", true, "on", 3, 2},
        {R"({"id":"on","mode":"3","flow":2})", true, "on", 0, 0},
        {R"({"id":"on","mode":1})", true, "on", 1, 0},
        {R"({"id":7,"mode":1,"flow":1})", true, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Clears the nomination of the previous row; otherwise a refused text would still find
        // that row's parameter. The withdrawal announces too, so the next line discards those
        // announcements.
        m_reception->unnominate(false);
        announced();
        const int shown = m_panel.presented;
        EXPECT_EQ(m_reception->nominate(std::string(c.text)), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(m_reception->getParameter());
            EXPECT_EQ(m_panel.presented, shown);
            EXPECT_EQ(announced(), Widgets{});
            // A refused text leaves no parameter, so the checks below would dereference an empty
            // optional.
            continue;
        }
        ASSERT_TRUE(m_reception->getParameter());
        EXPECT_EQ(m_reception->getParameter()->id, c.id);
        EXPECT_EQ(m_reception->getParameter()->mode, c.mode);
        EXPECT_EQ(m_reception->getParameter()->flow, c.flow);
        // Being accepted is not enough to enter: "{}" and "[]" open the panel with an empty id,
        // and canEnter() stays false for them.
        EXPECT_EQ(m_reception->canEnter(), std::string(c.id) != "");
    }
    // A mode of 7 is kept in the parameter, but the text for the pages is then empty rather than a
    // JSON object carrying that number.
    m_reception->nominate(parameter("on", 7));
    EXPECT_EQ(m_reception->getReceptionParameterJsonString(), "");
    EXPECT_EQ(m_reception->getParameter()->mode, 7u);
}

// A link goes through the same nomination as the other forms and then applies its own password
// over whatever the history supplied. Its flow is 3 without the link saying so.
TEST_F(ReceptionTest, AJoinLinkNominatesWithFlowThreeAndItsOwnPassword) {
    m_dependency->history->recordEntry({"on", "", "from history"});
    // The history holds "from history" for this room, yet the link's password wins, after "p%20w"
    // is decoded to "p w".
    EXPECT_TRUE(m_reception->nominate(joinLink("mode=2&room_id=on&password=p%20w&groupname=G")));
    EXPECT_EQ(m_reception->getParameter()->flow, 3u);
    EXPECT_EQ(m_reception->getParameter()->mode, 2u);
    EXPECT_EQ(m_reception->getPassword(), "p w");
    // 18 appears twice: first as the nomination takes the password from the history, then as the
    // link's own password replaces it.
    EXPECT_EQ(announced(), (Widgets{17, 18, 16, 19, 18}));

    // A link without a password leaves it unset, even though the history still has one for "on".
    EXPECT_TRUE(m_reception->nominate(joinLink("mode=0&room_id=on")));
    EXPECT_FALSE(m_reception->getPassword());
    // "unknown" is in no list, so the decoded group name becomes the name of the nominee.
    EXPECT_TRUE(m_reception->nominate(joinLink("mode=1&room_id=unknown&groupname=Link%20room")));
    EXPECT_EQ(m_reception->getNominee()->parameter.name, "Link room");
    EXPECT_EQ(m_dependency->log->flows, (std::vector<std::int32_t>{3, 3, 3}));

    announced();
    const int shown = m_panel.presented;
    // A link without a mode, one without a room id and a null command are all refused before
    // anything changes. The earlier nomination of "unknown" stays, and the panel is not presented
    // again.
    EXPECT_FALSE(m_reception->nominate(joinLink("room_id=on")));
    EXPECT_FALSE(m_reception->nominate(joinLink("mode=1")));
    // The typed empty pointer selects the link overload; a bare nullptr would not tell it apart
    // from the text overload.
    EXPECT_FALSE(m_reception->nominate(std::shared_ptr<JoinGroupCommand>()));
    EXPECT_EQ(m_reception->getParameter()->id, "unknown");
    EXPECT_EQ(m_panel.presented, shown);
    EXPECT_EQ(announced(), Widgets{});
}

// Withdrawing has two jobs that are checked apart: writing the history entry, which depends on the
// argument and the room, and clearing the nomination, which happens in each case here.
TEST_F(ReceptionTest, WithdrawingRecordsTheEntryExceptForTestRoomsAndAlwaysClears) {
    m_reception->nominate(parameter("on"));
    m_reception->nominatePassword("secret");
    announced();
    EXPECT_TRUE(m_reception->unnominate(true));
    // 20 comes first because the entry is written before the nomination is cleared; the other four
    // report the clearing.
    EXPECT_EQ(announced(), (Widgets{20, 17, 18, 16, 19}));
    EXPECT_EQ(m_dependency->history->getEntry("on"), (RoomEntry{"on", "", "secret"}));
    EXPECT_FALSE(m_reception->getNominee());
    EXPECT_FALSE(m_reception->getParameter());
    EXPECT_FALSE(m_reception->getPassword());
    EXPECT_EQ(m_panel.closed, 1);
    EXPECT_EQ(
        m_reception->getRoomHistoryJsonString(),
        "{\n\"entries\": [\n{\n\"roomId\": \"on\",\n\"roomName\": \"\",\n\"password\": \"secret\"\n}\n]\n}");

    // Without a password the entry keeps an empty one; a test room is never recorded.
    m_reception->nominate(parameter("off"));
    m_reception->unnominate(true);
    EXPECT_EQ(m_dependency->history->getEntry("off"), (RoomEntry{"off", "", ""}));
    // The password is set and recording is asked for, so only the room's test flag can be what
    // keeps it out of the history.
    m_reception->nominate(parameter("tests"));
    m_reception->nominatePassword("x");
    m_reception->unnominate(true);
    EXPECT_FALSE(m_dependency->history->getEntry("tests"));

    announced();
    m_reception->unnominate(false);
    m_reception->unnominate(true);
    // With nothing nominated, both calls still announce the full group of four, including 18 for a
    // password that was already unset. The second asks for recording, but there is no room to
    // record, so 20 is absent.
    EXPECT_EQ(announced(), (Widgets{17, 18, 16, 19, 17, 18, 16, 19}));
    // Three withdrawals earlier in this test and the two without a nominee: the panel is closed
    // each time.
    EXPECT_EQ(m_panel.closed, 5);
}

// Switches off one condition at a time and restores it before the next, so each false answer from
// canEnter() has a single cause.
TEST_F(ReceptionTest, EnteringNeedsANamedRoomAPassingPartAndAPreparedRoomClient) {
    EXPECT_FALSE(m_reception->canEnter());
    m_reception->nominate(parameter("on"));
    EXPECT_TRUE(m_reception->canEnter());
    m_dependency->part->passes = false;
    EXPECT_FALSE(m_reception->canEnter());
    announced();
    // A part validation posted by another component makes the reception announce 19 alone, so the
    // pages ask again whether entering is possible.
    BroadcastProvider::broadcaster()->post(
        Notification(Notification::Key::partValidation, std::string(), {}, {}));
    EXPECT_EQ(announced(), Widgets{19});
    m_dependency->part->passes = true;
    // Nobody enters while the login's room client prepare runs; its end is announced.
    m_dependency->preparing = true;
    EXPECT_FALSE(m_reception->canEnter());
    m_dependency->preparing = false;
    // canEnter() already follows the dependency's flag by itself; this call is needed so that the
    // pages learn of the change.
    m_reception->roomClientPrepared();
    EXPECT_EQ(announced(), Widgets{19});
    EXPECT_TRUE(m_reception->canEnter());
    // The part passed a moment ago, so the refusal comes from the missing data source alone.
    m_dependency->part.reset();
    EXPECT_FALSE(m_reception->canEnter());
}

// Drives the service by widget number over the real lobby and reception. The order matters: the
// table of values needs a reception without a nominee, and the failing actions run before the ones
// that change state.
TEST_F(ReceptionTest, TheLobbyServiceReadsAndDrivesBoth) {
    auto core = std::make_shared<Core>();
    core->lobby = m_lobby;
    core->reception = m_reception;
    LobbyService service(std::make_shared<veltrano_test::RecordingBroadcaster>(), nullptr);
    service.setCoreContextDataSource(core);
    EXPECT_EQ(service.id(), "97B4E1E2-7C17-418B-A381-176F204E8DB2");
    EXPECT_EQ(service.name(), "Lobby");
    EXPECT_EQ(service.version(), "2.0.0");

    struct ValueCase {
        int32_t widget;
        std::string entity;
        std::optional<ServiceValue> value;
        ServiceError error;
    };
    // Nothing is nominated yet, so 16 and 18 answer an empty text and 19 answers false. The
    // service thus reports an unset password as an empty text, where the reception itself keeps
    // the two apart. 13 and 15 exist but have no value, unlike 22, 23 and 0, which are unknown.
    const std::vector<ValueCase> values = {
        {2, "", ServiceValue{std::int64_t{0}}, ServiceError::none},
        {4, "", ServiceValue{false}, ServiceError::none},
        {8, "", ServiceValue{std::string()}, ServiceError::none},
        {13, "", std::nullopt, ServiceError::hasNoValue},
        {15, "", std::nullopt, ServiceError::hasNoValue},
        {16, "", ServiceValue{std::string()}, ServiceError::none},
        {18, "", ServiceValue{std::string()}, ServiceError::none},
        {19, "", ServiceValue{false}, ServiceError::none},
        {21, "nowhere", ServiceValue{std::string()}, ServiceError::none},
        {22, "", std::nullopt, ServiceError::unknownWidgetId},
        {23, "", std::nullopt, ServiceError::unknownWidgetId},
        {0, "", std::nullopt, ServiceError::unknownWidgetId},
    };
    for (const ValueCase& c : values) {
        SCOPED_TRACE(c.widget);
        const ServiceValueResult result = service.value(c.widget, c.entity);
        EXPECT_EQ(result.value, c.value);
        // A success carries no error at all, so it is read as `none` to let one comparison serve
        // both kinds of row.
        EXPECT_EQ(result.error.value_or(ServiceError::none).code, c.error.code);
    }
    // 21 has a value but counts as unknown when asked for an appendix, so the set of known widgets
    // differs between the calls.
    for (const auto& [widget, code] :
         std::vector<std::pair<int32_t, ServiceError>>{{1, ServiceError::unimplemented},
                                                       {9, ServiceError::hasNoAppendix},
                                                       {20, ServiceError::hasNoAppendix},
                                                       {21, ServiceError::unknownWidgetId},
                                                       {22, ServiceError::unknownWidgetId}}) {
        EXPECT_EQ(service.appendix(widget, "").error->code, code.code) << widget;
    }

    struct ActCase {
        int32_t widget;
        ServiceValue value;
        int32_t code;
    };
    // The type is checked before the content: for 13 a number is a type mismatch, while "[" and
    // "5" are texts of the right type that fail as an action because the nomination refuses them.
    const std::vector<ActCase> acts = {
        {2, ServiceValue{std::int64_t{1}}, ServiceError::valueTypeMismatch.code},
        {5, ServiceValue{true}, ServiceError::valueTypeMismatch.code},
        {13, ServiceValue{std::string("[")}, ServiceError::actionFailure.code},
        {13, ServiceValue{std::string("5")}, ServiceError::actionFailure.code},
        {13, ServiceValue{std::int64_t{5}}, ServiceError::valueTypeMismatch.code},
        {1, ServiceValue{true}, ServiceError::hasNoAction.code},
        {19, ServiceValue{true}, ServiceError::hasNoAction.code},
        {21, ServiceValue{std::string()}, ServiceError::unknownWidgetId.code},
        {23, ServiceValue{std::string()}, ServiceError::unknownWidgetId.code},
    };
    for (const ActCase& c : acts) {
        SCOPED_TRACE(c.widget);
        EXPECT_EQ(service.act(c.widget, "", c.value).code, c.code);
    }
    // None of the refused actions started a download. Taking the requests also empties the list,
    // so the later check sees only what came after.
    EXPECT_EQ(m_access->takeRequests(),
              (std::vector<std::string>{"online", "offline"}));  // the set-up's only
    EXPECT_EQ(service.act(13, "", ServiceValue{std::string("5")}).message, "Cannot nominate.");

    // One complete round through the service: nominate by JSON text, give a password, read it
    // back, see that entering is possible, then withdraw with 15.
    EXPECT_EQ(service.act(13, "", ServiceValue{std::string(R"({"id":"on","mode":0,"flow":0})")}).code, 0);
    EXPECT_EQ(service.act(14, "", ServiceValue{std::string("pw")}).code, 0);
    EXPECT_EQ(service.value(18, "").value, ServiceValue{std::string("pw")});
    EXPECT_EQ(service.value(19, "").value, ServiceValue{true});
    EXPECT_EQ(service.act(15, "", ServiceValue{}).code, 0);
    EXPECT_FALSE(m_reception->getNominee());
    // The same widget refused a number above; with a boolean it starts a fetch of the online
    // catalog.
    EXPECT_EQ(service.act(2, "", ServiceValue{true}).code, 0);
    EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{"online"});
    EXPECT_EQ(service.act(8, "", ServiceValue{std::string("Online")}).code, 0);
    EXPECT_EQ(service.value(8, "").value, ServiceValue{std::string("Online")});

    // A missing lobby or reception fails every call with the site's own message.
    for (const bool lobby_missing : {true, false}) {
        // Removes one of the two in each round. The service is already connected, so it has to
        // look both up again on each call, and a single missing one is enough to fail.
        core->lobby = lobby_missing ? nullptr : m_lobby;
        core->reception = lobby_missing ? m_reception : nullptr;
        // Value, appendix and act each answer with a different message, which tells the failing
        // call apart in a report.
        EXPECT_EQ(service.value(4, "").error->message, "2418B8E5-A053-49C1-BE19-35C9289B5862");
        EXPECT_EQ(service.value(4, "").error->code, ServiceError::internal.code);
        EXPECT_EQ(service.appendix(4, "").error->message, "B34161FF-7931-496C-AA08-181885936600");
        EXPECT_EQ(service.act(4, "", ServiceValue{true}).message, "92D56E38-5444-4F77-BB19-8EC60E506475");
    }
}

}  // namespace
