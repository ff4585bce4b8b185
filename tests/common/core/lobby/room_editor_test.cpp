// The room editor over a recording room client, real preferences in a temporary folder, the navigator
// tests' account and address fakes, small usage-log and web-access fakes, and an engine whose panel-21
// announcements and message line are read back; the "RoomEditor" service over the same editor through a
// core-context fake.

#include <Base64Codec.h>
#include <IWidgetBridge.h>
#include <Identifier.h>
#include <LogCreatorDelegate.h>
#include <NavigatorFakes.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <PanelWidgetManagers.h>
#include <PlatformBridgeBroadcaster.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <QLAppEngine.h>
#include <ServiceDoubles.h>
#include <RecordingRoomDelegate.h>
#include <RoomEditor.h>
#include <RoomEditorAccessDelegate.h>
#include <RoomEditorService.h>
#include <RoomEventObject.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace VELTRANO;
using Announcement = std::pair<int, std::string>;
using Announcements = std::vector<Announcement>;

// Remembers the id of each room whose creation is logged; the other arguments are ignored.
class UsageLog final : public LogCreatorDelegate {
public:
    void sendCreatingRoom(const std::string& room_id, const RoomParameter& parameter,
                          const RoomAccessSettings& access, bool confirmed) override {
        rooms.push_back(room_id);
        (void)parameter, (void)access, (void)confirmed;
    }
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    std::vector<std::string> rooms;
};

/** The own-room download: keeps each completion for the test to answer; `queues` false refuses. */
class Access final : public RoomEditorAccessDelegate {
public:
    // A refusal neither keeps the callback nor calls it, so the editor has to end its loading
    // state by itself.
    bool downloadMyRooms(WebResultCallback callback) override {
        if (!queues) {
            return false;
        }
        pending.push_back(std::move(callback));
        return true;
    }
    // Answers the oldest open download and returns what the editor's callback made of it: true
    // when the body was accepted. At least one download must be pending, since front() is not
    // defined on an empty list.
    bool answer(const std::string& body, std::int32_t result = 0) {
        WebResponse response;
        response.result = result;
        response.body = body;
        const WebResultCallback callback = pending.front();
        // Taken off the list before it runs, because the callback may start another download,
        // which appends to the same vector.
        pending.erase(pending.begin());
        return callback(response);
    }
    bool queues = true;
    std::vector<WebResultCallback> pending;
};

// Reading and writing preferences go to the same object, so drafts that the editor clears are gone
// for the test's checks as well.
class Dependency final : public RoomEditorDependency {
public:
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return preferences; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return preferences; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<TestNavigator::FakeAccount> account = std::make_shared<TestNavigator::FakeAccount>();
    std::shared_ptr<UsageLog> log = std::make_shared<UsageLog>();
    std::shared_ptr<TestNavigator::FakeUri> uri = std::make_shared<TestNavigator::FakeUri>();
};

// Collects the announcements of the editor's panel only. Other panels' notifications are passed
// over, which lets the tests compare complete lists.
class RecordingBridge final : public IWidgetBridge {
public:
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) override {
        if (panel_id == RoomEditorWidgetManager::kPanel) {
            seen.emplace_back(widget_id, entity_id);
        }
    }
    Announcements seen;
};

class Core final : public CoreContextDataSource, public RoomEditorContextDataSource {
public:
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const override { return editor; }
    std::shared_ptr<RoomEditorDelegate> roomEditorDelegate() const override { return editor; }
    std::shared_ptr<RoomEditor> editor;
};

// The name contains a space and an ampersand on purpose, so the link test can see both being
// escaped, and the password flag is set so that it shows up in the link.
const std::string kOneRoom =
    R"({"rooms":[{"roomId":"r-1","name":"Jam & Co","description":"","roomPurpose":"","roomPublishType":"public",)"
    R"("needPasswd":true,"roomStatus":"online","isTestRoom":false,"tags":[],"customTags":[],"ownerUser":{},)"
    R"("members":[],"maxMemberCount":4}]})";

class RoomEditorTest : public ::testing::Test {
protected:
    // Global state comes first: the manual queue and the broadcaster switch must be in place
    // before the editor is made, or its announcements would not reach the bridge under the test's
    // control.
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // The replaced queue is kept, so TearDown can put it back for the tests that follow.
        m_previous = MainQueue::install(m_queue);
        PlatformWidgetBroadcaster::setEnabled(true);
        m_engine.SetWidgetBridge(&m_bridge);
        m_manager = makePanelWidgetManager(RoomEditorWidgetManager::kPanel, &m_engine, nullptr);
        m_dependency->preferences->initialize(m_folder.file("preferences.json"));
        m_dependency->uri->api = "https://api.test/v1/";
        // Failures leave the core as Base64 text through the notification center. They are stored
        // decoded, so tests can search them as plain JSON.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            PlatformBridgeBroadcaster::kNotificationName,
            [this](const std::string&, const std::string& payload) {
                m_posted.push_back(Base64Codec::decode(payload));
            });
        m_editor = std::make_shared<RoomEditor>(m_dependency, m_access, m_room, m_manager, &m_engine);
        m_editor->initialize();
        // Discards what initialising the editor announced.
        announced();
    }
    // Takes the set-up apart while everything is still alive: the editor lets go first, then the
    // observer, whose handler refers to this fixture, and the global queue last.
    void TearDown() override {
        m_editor->finalize();
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        // The bridge is declared after the engine and so is destroyed before it; without this the
        // engine would be left with a pointer to a dead object.
        m_engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    // Runs the queued work first, since announcements arrive through the main queue, then takes
    // the collected list and leaves an empty one behind.
    Announcements announced() {
        m_queue->runPending();
        Announcements out;
        out.swap(m_bridge.seen);
        return out;
    }
    // Also runs the queue, but empties only the list of failures. Announcements that arrive
    // meanwhile stay in the bridge for the next announced().
    std::vector<std::string> posted() {
        m_queue->runPending();
        std::vector<std::string> out;
        out.swap(m_posted);
        return out;
    }
    // Plays the room client reporting an event. The id is written to both the room and the
    // destroyed-room field, so one helper serves creations and removals. Work that the handlers
    // queue has run by the time it returns.
    void deliver(RoomEventKind kind, std::int32_t result, const std::string& room_id, bool link = false) {
        RoomEventObject event;
        event.kind = kind;
        event.result = result;
        event.room.roomId = room_id;
        event.room.isLinkRoom = link;
        event.destroyedRoomId = room_id;
        BroadcastProvider::broadcaster()->post(Notification(Notification::Key::roomEvent, std::string(), {},
                                                            {{Notification::appendiceGeneralKey, event}}));
        m_queue->runPending();
    }
    void fillDrafts() {
        m_dependency->preferences->setRoomNameDraft("draft name");
        m_dependency->preferences->setRoomPasswordDraft("draft pw");
        m_dependency->preferences->setRoomDescriptionDraft("draft text");
    }
    bool draftsEmpty() const {
        const auto& p = *m_dependency->preferences;
        return p.getRoomNameDraft().empty() && p.getRoomPasswordDraft().empty() &&
               p.getRoomDescriptionDraft().empty();
    }

    veltrano_test::TempFolder m_folder;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    RecordingBridge m_bridge;
    std::shared_ptr<WidgetManager> m_manager;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<Access> m_access = std::make_shared<Access>();
    std::shared_ptr<veltrano_test::RecordingRoomDelegate> m_room =
        std::make_shared<veltrano_test::RecordingRoomDelegate>();
    std::shared_ptr<RoomEditor> m_editor;
    NotificationCenter::ObserverId m_observer{};
    std::vector<std::string> m_posted;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Shows the three results a text field can have: 0 fits, 1 is an empty name, 2 is too long. A new
// editor starts with result 1 for the name, so nothing can be committed before a name was
// validated.
TEST_F(RoomEditorTest, ValidationResultsAndTheirAnnouncements) {
    EXPECT_EQ(m_editor->getNameValidation(), 1);
    EXPECT_FALSE(m_editor->canCommit());
    m_editor->validateName("x");
    EXPECT_TRUE(m_editor->canCommit());
    // Each check announces the field's own widget and then 10, which the service test reads as
    // whether a commit is possible.
    EXPECT_EQ(announced(), (Announcements{{5, ""}, {10, ""}}));

    struct Case {
        void (RoomEditor::*validate)(const std::string&);
        std::int32_t (RoomEditor::*result)() const;
        std::size_t fits;
        int widget;
    };
    // The longest text that still fits each field, with its widget. A name of 127 characters gives
    // 0 and one of 128 gives 2; an original tag ends at 24.
    const Case cases[] = {
        {&RoomEditor::validateName, &RoomEditor::getNameValidation, 127, 5},
        {&RoomEditor::validateDescription, &RoomEditor::getDescriptionValidation, 727, 6},
        {&RoomEditor::validatePassword, &RoomEditor::getPasswordValidation, 127, 7},
        {&RoomEditor::validateOriginalTag, &RoomEditor::getOriginalTagValidation, 24, 8},
    };
    // Each round ends by giving its field a valid value again, "n" for the name and an empty text
    // for the others. Otherwise the failed field of one round would be what blocks the commit in
    // the next.
    for (const Case& c : cases) {
        ((*m_editor).*c.validate)(std::string(c.fits, 'a'));
        EXPECT_EQ(((*m_editor).*c.result)(), 0) << c.widget;
        ((*m_editor).*c.validate)(std::string(c.fits + 1, 'a'));
        EXPECT_EQ(((*m_editor).*c.result)(), 2) << c.widget;
        EXPECT_FALSE(m_editor->canCommit());
        EXPECT_EQ(announced(), (Announcements{{c.widget, ""}, {10, ""}, {c.widget, ""}, {10, ""}}));
        ((*m_editor).*c.validate)(c.widget == 5 ? "n" : "");
        announced();
    }
    // Durations have no limit here: zero, a negative number and 2 to the 40th all give 0.
    for (const std::int64_t seconds : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{1} << 40}) {
        m_editor->validateDuration(seconds);
        EXPECT_EQ(m_editor->getDurationValidation(), 0);
    }
    announced();
    m_editor->validateDuration(3);
    // Unlike the text fields, checking a duration announces nothing.
    EXPECT_TRUE(announced().empty());
}

// Creating takes two steps. The first request carries the name, the password and defaults; tags
// and the rest wait in the editor until the created event brings the new room's id, and then go
// out as a change.
TEST_F(RoomEditorTest, CreateSendsDefaultsThenAppliesThePendingSettings) {
    fillDrafts();
    // The empty second argument asks for a new room. With an id, commit() changes that room
    // instead.
    EXPECT_TRUE(
        m_editor->commit(R"({"name":"Jam","password":"secret","tags":["jazz"],"originalTag":"mine"})", ""));
    ASSERT_EQ(m_room->created.size(), 1U);
    const auto& create = m_room->created[0];
    EXPECT_EQ(create.name, "Jam");
    EXPECT_EQ(create.password, "secret");
    // The text says nothing about size or duration, so these are defaults: six members and 21600
    // seconds, which is six hours.
    EXPECT_EQ(create.maxMemberCount, 6U);
    EXPECT_EQ(create.onlineDurationSecs, 21600U);
    EXPECT_TRUE(create.autoOffline);
    EXPECT_FALSE(create.isLinkRoom);
    EXPECT_TRUE(create.destinationRoomIds.empty());
    EXPECT_FALSE(m_editor->canCommit());  // sending

    deliver(RoomEventKind::roomCreated, 0, "new-1");
    EXPECT_EQ(m_dependency->log->rooms, std::vector<std::string>{"new-1"});
    ASSERT_EQ(m_room->changed.size(), 1U);
    const roomInfo& info = m_room->changed[0];
    EXPECT_EQ(info.roomId, "new-1");
    EXPECT_EQ(info.name, "Jam");
    EXPECT_EQ(info.password, std::optional<std::string>("secret"));
    EXPECT_EQ(info.roomPublishType, "private");
    EXPECT_EQ(info.ownerUserId, "user");
    // A preset tag fills the first half of a pair and the original tag the second, so "jazz" and
    // "mine" become two separate entries.
    EXPECT_EQ(info.tags, (std::vector<roomTag>{{"jazz", ""}, {"", "mine"}}));
    EXPECT_TRUE(draftsEmpty());
    EXPECT_EQ(m_access->pending.size(), 1U);  // the catalog reloads after the change
    const Announcements seen = announced();
    // Searched for rather than compared at a fixed place, because the form and the catalog reload
    // announce in the same stretch.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Announcement{11, "new-1"}), seen.end());

    // The pending settings were used once: a second created event is a room made elsewhere.
    deliver(RoomEventKind::roomCreated, 0, "new-2");
    EXPECT_EQ(m_room->changed.size(), 1U);
    EXPECT_EQ(announced().back(), (Announcement{1, ""}));
}

// Two kinds of event arrive while a commit is pending. One for a link room must not be taken for
// the answer; a failed one is the answer and ends the commit, with a message that depends on the
// result.
TEST_F(RoomEditorTest, RefusedCreationsShowTheirMessageAndLinkRoomsChangeNothing) {
    struct Case {
        std::int32_t result;
        int message;
    };
    for (const Case c : {Case{RoomResult::kOwnRoomLimit, 49}, Case{RoomResult::kFailed, 48}}) {
        fillDrafts();
        ASSERT_TRUE(m_editor->commit(R"({"name":"Jam"})", ""));
        // Successful and in time, but flagged as a link room, so the pending commit goes on
        // waiting.
        deliver(RoomEventKind::roomCreated, 0, "link", true);
        EXPECT_FALSE(draftsEmpty()) << "a link room's event leaves the form alone";
        deliver(RoomEventKind::roomCreated, c.result, "");
        EXPECT_EQ(m_engine.messageId(), c.message);
        // The drafts are cleared after a refusal too, not only after a success.
        EXPECT_TRUE(draftsEmpty());
        EXPECT_TRUE(m_room->changed.empty());
        // canCommit() needs a valid name as well as an idle editor, and so far only the text given
        // to commit() had one. With the name validated, the answer depends on the commit status
        // alone.
        m_editor->validateName("Jam");
        EXPECT_TRUE(m_editor->canCommit()) << "the commit status is back to 0";
    }
    deliver(RoomEventKind::roomCreated, 0, "other");  // nothing pending any more
    EXPECT_TRUE(m_room->changed.empty());
}

// Here the request itself is refused, so no event will follow. The editor has to drop the stored
// settings at once, or the next created event would apply them to a different room.
TEST_F(RoomEditorTest, ARefusedCreateCallLeavesNoPendingSettings) {
    m_room->createAnswer = false;
    // The result only says that the text was taken up; the failure is reported separately as a
    // posted notification.
    EXPECT_TRUE(m_editor->commit(R"({"name":"Jam"})", ""));
    const auto failures = posted();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(has(failures[0], "\"widgetId\": 11,")) << failures[0];
    EXPECT_TRUE(has(failures[0], "\"code\": 12")) << failures[0];
    m_editor->validateName("Jam");
    EXPECT_TRUE(m_editor->canCommit());
    deliver(RoomEventKind::roomCreated, 0, "someone-elses");
    EXPECT_TRUE(m_room->changed.empty()) << "no stale settings reach another room";
}

// Separates the ways a commit can fail. Unreadable text returns false and posts nothing, a missing
// name returns true and posts a failure, and a refused change returns false, shows message 50 and
// posts.
TEST_F(RoomEditorTest, CommitRefusesWhatCannotBeSent) {
    EXPECT_FALSE(m_editor->commit("not json", ""));
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(m_editor->commit(R"({"description":"no name"})", ""));
    std::vector<std::string> failures = posted();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(has(failures[0], "\"code\": 12")) << failures[0];
    EXPECT_TRUE(m_room->created.empty());

    RoomParameter named;
    named.name = "x";

    m_room->changeAnswer = false;
    EXPECT_FALSE(m_editor->commit(named, "r-1"));
    EXPECT_EQ(m_engine.messageId(), 50);
    failures = posted();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(has(failures[0], "\"transactionId\": -1")) << failures[0];
    EXPECT_TRUE(has(failures[0], "Server rejected.")) << failures[0];

    RoomParameter unnamed;
    unnamed.name = "";
    EXPECT_FALSE(m_editor->commit(unnamed, "r-1"));
    EXPECT_EQ(posted().size(), 1U);
    // The one recorded change is the earlier refused request, since the recorder notes a call even
    // when it answers false. The count would be 2 if the empty name had been sent.
    EXPECT_EQ(m_room->changed.size(), 1U) << "an empty name is not sent";
}

// Removing sends two requests in a fixed order, first the status and then the destruction. The
// announcement of 12 waits for the event that confirms it.
TEST_F(RoomEditorTest, RemoveSetsOfflineThenDestroysAndAFailedDestroyIsReported) {
    EXPECT_TRUE(m_editor->remove("r-1"));
    EXPECT_EQ(m_room->order, (std::vector<std::string>{"setRoomState", "destroyRoom"}));
    EXPECT_EQ(m_room->states[0].status, 0);
    EXPECT_EQ(m_room->destroyed[0].roomId, "r-1");

    deliver(RoomEventKind::roomDestroyed, 0, "r-1");
    const Announcements seen = announced();
    ASSERT_FALSE(seen.empty());
    // Nothing was drained since the set-up, so 12 being first also shows that remove() itself
    // announced nothing.
    EXPECT_EQ(seen.front(), (Announcement{12, "r-1"}));
    // The confirmed removal starts a new download of the user's rooms.
    EXPECT_EQ(m_access->pending.size(), 1U);

    EXPECT_FALSE(m_editor->remove(""));
    std::vector<std::string> failures = posted();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(has(failures[0], "Room ID is empty.")) << failures[0];

    // The refused request is known at once, so the failure is posted without waiting for an event
    // and names the room concerned.
    m_room->destroyAnswer = false;
    EXPECT_FALSE(m_editor->remove("r-2"));
    failures = posted();
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_TRUE(has(failures[0], "\"widgetId\": 12,")) << failures[0];
    EXPECT_TRUE(has(failures[0], "\"entityId\": \"r-2\"")) << failures[0];
}

// Status 1 means a download is running. Each way it can end, with a good answer, a bad one or a
// refused start, must bring the status back to 0.
TEST_F(RoomEditorTest, CatalogDownloadDecodesKeepsOnFailureAndNeverStaysLoading) {
    m_editor->reloadCatalog();
    EXPECT_EQ(m_editor->getCatalogStatus(), 1);
    EXPECT_TRUE(m_access->answer(kOneRoom));
    EXPECT_EQ(m_editor->getCatalogStatus(), 0);
    // The first 1 is the change to loading and the last the change back; 2 and 4 lie between them,
    // once the new catalog is in.
    EXPECT_EQ(announced(), (Announcements{{1, ""}, {2, ""}, {4, ""}, {1, ""}}));
    EXPECT_TRUE(m_editor->hasRoom("r-1"));
    EXPECT_TRUE(has(m_editor->getCatalogJsonString(), "\"id\": \"r-1\""));
    // The name is escaped, so "Jam & Co" becomes "Jam%20%26%20Co" and its ampersand can't be read
    // as a separator. An unknown id gives an empty link.
    EXPECT_EQ(m_editor->getLink("r-1"),
              "https://api.test/v1/launch_app?roomName=Jam%20%26%20Co&roomId=r-1&requirePassword=1");
    EXPECT_EQ(m_editor->getLink("r-9"), "");

    m_editor->reloadCatalog();
    // Two different failures: first a body that is no JSON, then a good body with a failing
    // result, which shows that the result is checked as well.
    EXPECT_FALSE(m_access->answer("<html>"));
    m_editor->reloadCatalog();
    EXPECT_FALSE(m_access->answer(kOneRoom, -500));
    EXPECT_TRUE(m_editor->hasRoom("r-1")) << "a failed download keeps the catalog";
    EXPECT_EQ(m_editor->getCatalogStatus(), 0);

    m_access->queues = false;
    announced();
    m_editor->reloadCatalog();
    EXPECT_EQ(m_editor->getCatalogStatus(), 0);
    // Loading was announced and taken back within the same call, since no callback will come to
    // end it.
    EXPECT_EQ(announced(), (Announcements{{1, ""}, {1, ""}}));
}

TEST_F(RoomEditorTest, DraftsAreReadAsOneParameter) {
    // Empty drafts are still written as three keys with empty texts.
    EXPECT_EQ(m_editor->getDraftJsonString(),
              "{\n\"name\": \"\",\n\"description\": \"\",\n\"password\": \"\"\n}");
}

// Reaches the editor through the service by widget number, with a new editor whose name is not yet
// valid: 5 therefore answers 1.
TEST_F(RoomEditorTest, ServiceAnswersByWidget) {
    const auto core = std::make_shared<Core>();
    core->editor = m_editor;
    const auto service_made =
        std::make_shared<RoomEditorService>(std::make_shared<veltrano_test::RecordingBroadcaster>(), nullptr);
    RoomEditorService& service = *service_made;
    service.setCoreContextDataSource(core);
    EXPECT_EQ(service.id(), "53206180-4F08-45BF-AA04-98220F33A30C");
    EXPECT_EQ(service.value(4, "").value, ServiceValue{false});
    EXPECT_EQ(service.value(13, "").value, ServiceValue{std::string()});
    EXPECT_EQ(service.value(5, "").value, ServiceValue{std::int64_t{1}});
    EXPECT_EQ(service.value(11, "").error, ServiceError::hasNoValue);
    EXPECT_EQ(service.value(15, "").error, ServiceError::unknownWidgetId);
    EXPECT_EQ(service.value(0, "").error, ServiceError::unknownWidgetId);
    EXPECT_EQ(service.appendix(3, "").error, ServiceError::hasNoAppendix);
    EXPECT_EQ(service.act(11, "", ServiceValue{true}).code, ServiceError::valueTypeMismatch.code);
    // The text has the right type, so the call reports no error although the editor refuses it.
    // The checks further down confirm that nothing was posted or created.
    EXPECT_EQ(service.act(11, "", ServiceValue{std::string("not json")}).code, ServiceError::none.code);
    // A duration has to come as a number; the text "60" is not converted.
    EXPECT_EQ(service.act(9, "", ServiceValue{std::string("60")}).code, ServiceError::valueTypeMismatch.code);
    EXPECT_EQ(service.act(2, "", ServiceValue{true}).code, ServiceError::hasNoAction.code);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(m_room->created.empty());
    EXPECT_EQ(service.act(5, "", ServiceValue{std::string("Jam")}).code, ServiceError::none.code);
    // Validating the name through 5 is enough to make 10 true, so both widgets work on the same
    // editor.
    EXPECT_EQ(service.value(10, "").value, ServiceValue{true});

    // The service is already connected, so it notices the missing editor only because it asks the
    // context anew on each call. Value, appendix and act then fail with a message of their own.
    core->editor.reset();
    EXPECT_EQ(service.value(1, "").error->message, "AF2A0CA4-E97D-4568-A05D-E7C3AF2E3C6F");
    EXPECT_EQ(service.value(1, "").error->code, ServiceError::internal.code);
    EXPECT_EQ(service.appendix(1, "").error->message, "8EF390E9-2267-4652-AE6A-83B819AE7C80");
    EXPECT_EQ(service.act(1, "", ServiceValue{true}).message, "F0DF3D68-E14E-458F-B637-17AEC5AF2CF8");
}

}  // namespace
