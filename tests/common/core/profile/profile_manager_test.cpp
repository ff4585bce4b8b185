/*
 * Drives a ProfileManager through downloads that the test answers by hand, and checks which
 * profile, dictionaries, catalogs and session history it then holds. A request sets the status,
 * the answer changes the held data, and the changes are announced as widget numbers, which the
 * fixture collects once the manual main queue has run. The expected lists give the order of the
 * announcements as well as their content. Later tests add a worker thread that replaces profiles
 * during reads, and a fixed time zone for grouping activities by local day.
 */
#include "ProfileFakes.h"

#include <Broadcaster.h>
#include <ManualMainQueue.h>
#include <NavigatorDelegate.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <ProfileManager.h>
#include <QLAppEngine.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;

using FakeAccess = veltrano_test::ProfileDownloads;

using FakeNavigator = veltrano_test::RecordingNavigator;

// Keeps the navigator by its concrete type, so a test can read the calls it recorded while the
// manager sees the plain interface.
class FakeDependency final : public ProfileManagerDependency {
public:
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<FakeNavigator> navigator = std::make_shared<FakeNavigator>();
};

// The texts are spliced in without escaping, so they must not contain quotes. extra lands between
// the version and the closing brace and therefore has to begin with a comma, as in
// ,"customPartHistory":[]. The favourite genres hold "g1" twice and "gx" once, which lets the
// dictionary test tell removing unknown keys from removing duplicates.
std::string profileBody(const std::string& user, std::int64_t version, const std::string& nickname,
                        const std::string& extra = "") {
    return R"({"userId":")" + user + R"(","idProvider":"hvid-jp","nickname":")" + nickname +
           R"(","profileText":"t","publishStatus":"open","avatar":{"type":"preset","preset":)"
           R"({"shapeKey":"star","colorCode":"red"}},"socialLinks":{"twitter":"tw"},"profileLinked":{},)"
           R"("autoTweet":{"roomCreated":false},"favoriteProducts":["p1","p2"],"favoriteGenres":["g1","gx","g1"],)"
           R"("favoriteUsers":["Friend"],"blockedUsers":[],"isBeginner":false,)"
           R"("lastPlayedPart":{"part":"custom","customPart":"old"},"languages":[],)"
           R"("currentState":{"state":"online"},"updatedAt":1,"version":)" +
           std::to_string(version) + extra + "}";
}

// Wires a real manager to the fake downloads and listens in two places: the engine's callback for
// widgets and the main broadcaster for key profileUpdated.
class ProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(queue);
        s_current = this;
        // The callback captures nothing and finds the fixture through s_current, which is why that
        // pointer is set first. Other panels are filtered out here.
        engine.Attach(m_owner, [](void*, int widget_id, int panel_id) {
            if (panel_id == ProfileManager::kPanel && s_current != nullptr) {
                s_current->widgets.push_back(widget_id);
            }
        });
        panel = makePanelWidgetManager(ProfileManager::kPanel, &engine, nullptr);
        PlatformWidgetBroadcaster::setEnabled(true);
        manager = std::make_shared<ProfileManager>(dependency, access, panel);
        manager->initialize();
        BroadcastProvider::broadcaster()->subscribe(m_owner, Notification::Key::profileUpdated,
                                                    [this](const Notification&) { ++profile_updates; });
    }
    // The manager is finalized while the queue and the broadcaster are still in place. s_current
    // is cleared last, so a widget announced during the teardown still finds a living fixture.
    void TearDown() override {
        manager->finalize();
        BroadcastProvider::broadcaster()->unsubscribe(m_owner);
        PlatformWidgetBroadcaster::setEnabled(false);
        queue->shutdown();
        MainQueue::install(m_previous);
        s_current = nullptr;
    }

    /** The widgets announced since the last call, after the main queue ran. */
    std::vector<int> take() {
        // Announcements wait in the queue, so without this run the list would lack the latest
        // ones. The swap leaves it empty for the next call.
        queue->runPending();
        std::vector<int> out;
        out.swap(widgets);
        return out;
    }

    /** Requests and answers the profile, returning the widgets announced. */
    std::vector<int> receive(const std::string& body) {
        EXPECT_TRUE(manager->downloadProfile());
        EXPECT_EQ(manager->getProfileStatus(), LoadingStatus::loading);
        // The result is not checked, because tests also pass bodies that cannot be read.
        access->answer("profile", body);
        EXPECT_EQ(manager->getProfileStatus(), LoadingStatus::idle);
        return take();
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    QLApp_ engine;
    std::shared_ptr<WidgetManager> panel;
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::shared_ptr<FakeDependency> dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<ProfileManager> manager;
    std::vector<int> widgets;
    int profile_updates = 0;

private:
    // Points at the running test and is null between tests, which the engine callback checks for.
    static inline ProfileManagerTest* s_current = nullptr;
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

// The widgets of a replaced profile, in the order they are announced. Comparisons are exact, so a
// change of order in the manager shows up here.
const std::vector<int> kReplaced = {9, 15, 10, 11, 12, 20, 21, 22, 16, 17, 18, 19, 25, 26, 23};

// Puts widget 6 at both ends, for the status turning to loading and back to idle. framed({}) is
// thus {6, 6}: a download that changed nothing else.
std::vector<int> framed(std::vector<int> inner) {
    inner.insert(inner.begin(), 6);
    inner.push_back(6);
    return inner;
}

TEST_F(ProfileManagerTest, VersionRuleWidgetsAndKeyEight) {
    // Version -1 marks the default profile, below any version used in these bodies, so that even
    // version 0 replaces it.
    EXPECT_EQ(manager->getProfile().version, -1);
    // The first profile replaces the default even at version 0, here from a body that lacks keys.
    EXPECT_EQ(receive(R"({"userId":"me","idProvider":"hvid-jp","nickname":"Early"})"), framed(kReplaced));
    EXPECT_EQ(manager->getNickname(), "Early");
    // The body names no version, and a missing one reads as 0.
    EXPECT_EQ(manager->getProfile().version, 0);
    EXPECT_EQ(receive(profileBody("me", 4, "Four")), framed(kReplaced));
    EXPECT_EQ(receive(profileBody("me", 5, "Five")), framed(kReplaced));
    EXPECT_EQ(manager->getNickname(), "Five");
    // The version has to be higher: a second 5 is dropped just like the 3 after it, and the
    // nickname "Five" stays.
    EXPECT_EQ(receive(profileBody("me", 5, "Again")), framed({}));
    EXPECT_EQ(receive(profileBody("me", 3, "Older")), framed({}));
    EXPECT_EQ(manager->getNickname(), "Five");
    // Counts the readable answers, not the replacements: Early, Four, Five, Again and Older make
    // five, although the last two changed nothing.
    EXPECT_EQ(profile_updates, 5);
    // Not JSON: no key 8, profile kept.
    EXPECT_EQ(receive("{not json"), framed({}));
    EXPECT_EQ(profile_updates, 5);
    // The navigator is asked to prompt for editing when a nickname is empty, and none of the
    // accepted ones was.
    EXPECT_TRUE(dependency->navigator->should_edit.empty());
}

TEST_F(ProfileManagerTest, ReplacedProfileAnswersTheCore) {
    receive(profileBody("me", 1, "", R"(,"customPartHistory":["first","second"])"));
    // The empty nickname of this body is what raises the prompt.
    EXPECT_EQ(dependency->navigator->should_edit, std::vector<bool>{true});
    // The first entry of the history wins over the customPart "old" that lastPlayedPart carries.
    EXPECT_EQ(manager->getCustomPart(), "first");
    EXPECT_EQ(manager->getPart(), "custom");
    EXPECT_EQ(manager->getAvatar()->logKey(), "star_red");
    EXPECT_EQ(manager->getTwitterName(), "tw");
    // The social links name Twitter alone, so the Instagram name is absent and not an empty text.
    EXPECT_FALSE(manager->getInstagramName());
    EXPECT_EQ(manager->getCurrentStatusJsonString(), "{\n\"state\": \"online\"\n}");
    EXPECT_TRUE(manager->isFavorite("Friend"));
    // Names are compared with regard to case.
    EXPECT_FALSE(manager->isFavorite("friend"));
    EXPECT_FALSE(manager->isBlocked("Friend"));

    // Without a history entry the customPart stays as received; a nickname never clears the prompt.
    receive(profileBody("me", 2, "Named", R"(,"customPartHistory":[])"));
    EXPECT_EQ(manager->getCustomPart(), "old");
    EXPECT_EQ(dependency->navigator->should_edit, std::vector<bool>{true});

    struct Case {
        const char* link;
        std::optional<bool> twitter;
        std::optional<bool> nickname;
    };
    // Twitter counts as linked by the type alone. The nickname flag is taken as sent, whatever the
    // type, and has no value when the body lacks it, which differs from a false that was sent.
    const Case cases[] = {
        {R"({})", false, std::nullopt},
        {R"({"type":"other","linkNickname":true})", false, true},
        {R"({"type":"twitter","linkNickname":false,"linkImage":true})", true, false},
    };
    // Has to start above version 2, held from the step before; otherwise the bodies, with versions
    // 11 to 13, would be dropped and the checks would read the old profile.
    std::int64_t version = 10;
    for (const Case& c : cases) {
        std::string body = profileBody("me", ++version, "N");
        // 18 is the length of "profileLinked":{} with its quotes, so exactly that member is
        // exchanged and the rest of the body stays valid JSON.
        body.replace(body.find(R"("profileLinked":{})"), 18, std::string(R"("profileLinked":)") + c.link);
        receive(body);
        EXPECT_EQ(manager->isLinkedTwitter(), c.twitter) << c.link;
        EXPECT_EQ(manager->isLinkedNickname(), c.nickname) << c.link;
    }
}

TEST_F(ProfileManagerTest, EmptyProfileAnswersNothing) {
    // Without a profile the part texts are empty strings, while avatar, state and history are
    // absent; a caller must test those before use.
    EXPECT_EQ(manager->getPart(), "");
    EXPECT_EQ(manager->getCustomPart(), "");
    EXPECT_FALSE(manager->isLinkedTwitter());
    EXPECT_FALSE(manager->isFavorite("anyone"));
    EXPECT_FALSE(manager->getAvatarJson());
    EXPECT_FALSE(manager->getCurrentStatusJsonString());
    EXPECT_FALSE(manager->getSessionHistory());
    EXPECT_FALSE(manager->getSessionHistoryJsonString());
    EXPECT_TRUE(manager->getAvailableParts().empty());
}

TEST_F(ProfileManagerTest, FailuresLeaveTheProfileAndTheStatusIdle) {
    receive(profileBody("me", 4, "Kept"));
    // Forgets the update of the accepted profile, so the later check counts what the failure
    // caused.
    profile_updates = 0;
    ASSERT_TRUE(manager->downloadProfile());
    EXPECT_FALSE(access->answer("profile", "", -1));
    EXPECT_EQ(manager->getProfileStatus(), LoadingStatus::idle);
    // A failed download still announces the status twice, so a page that shows progress is told of
    // its end.
    EXPECT_EQ(take(), framed({}));
    EXPECT_EQ(manager->getNickname(), "Kept");
    EXPECT_EQ(profile_updates, 0);

    // A request the web client refused gets no answer: the status goes back at once.
    access->queues = false;
    EXPECT_FALSE(manager->downloadProfile());
    EXPECT_EQ(manager->getProfileStatus(), LoadingStatus::idle);
    // The same two announcements although the request never went out: the status is set to loading
    // before the refusal is known and is then put back.
    EXPECT_EQ(take(), framed({}));
    EXPECT_FALSE(manager->downloadActivities());

    // The access delegate gone: nothing sent, the status untouched.
    access.reset();
    EXPECT_FALSE(manager->downloadProfile());
    EXPECT_FALSE(manager->downloadGenreDictionary());
    // This also covers the refused activities request, made after the last take(): it announced
    // nothing, and without the access delegate not even widget 6 appears.
    EXPECT_TRUE(take().empty());
}

TEST_F(ProfileManagerTest, AnotherUserReplacesWhateverTheVersion) {
    manager->setUserId("me");
    // Naming the user while no profile is held announces widget 8 and nothing of a replaced
    // profile.
    EXPECT_EQ(take(), std::vector<int>{8});
    receive(profileBody("me", 7, "Mine"));
    ASSERT_TRUE(manager->isFavorite("Friend"));

    // The account switches: the previous user's profile and favourites go at once.
    manager->setUserId("you");
    // The held profile is the default again, and that is what lets version 2 of the new user in
    // after version 7 of the old one.
    EXPECT_EQ(manager->getProfile().version, -1);
    EXPECT_EQ(manager->getUserId(), "you");
    EXPECT_FALSE(manager->isFavorite("Friend"));
    EXPECT_FALSE(manager->getNickname());
    std::vector<int> expected = kReplaced;
    // Widget 24 belongs to the session history, which is announced along with the profile, and 8
    // to the user id. No 6 frames the list, because nothing was downloaded.
    expected.push_back(24);
    expected.push_back(8);
    EXPECT_EQ(take(), expected);

    receive(profileBody("you", 2, "Yours"));
    EXPECT_EQ(manager->getNickname(), "Yours");
    // A body of yet another user replaces a higher version too.
    receive(profileBody("them", 1, "Theirs"));
    EXPECT_EQ(manager->getNickname(), "Theirs");
    // The held profile already belongs to "them", so setting that id does not throw it away.
    manager->setUserId("them");
    EXPECT_EQ(manager->getNickname(), "Theirs") << "the same id keeps the profile";
}

TEST_F(ProfileManagerTest, DictionariesCleanTheFavourites) {
    receive(profileBody("me", 1, "N"));
    ASSERT_TRUE(manager->downloadGenreDictionary());
    EXPECT_TRUE(access->answer("genres", R"({"genres":[]})"));
    EXPECT_EQ(take(), std::vector<int>{4});
    // An empty genre list removes nothing; taken at its word it would wipe the user's favourites.
    // Widget 4 is announced for the dictionary, and 13 is missing because the favourites did not
    // change.
    EXPECT_EQ(manager->getFavoriteGenres(), (std::vector<std::string>{"g1", "gx", "g1"}));

    ASSERT_TRUE(manager->downloadGenreDictionary());
    EXPECT_TRUE(
        access->answer("genres", R"({"genres":[{"key":"g1"},{"key":"g2"}],"categories":[{"key":"c"}]})"));
    EXPECT_EQ(take(), (std::vector<int>{4, 13}));
    // "gx" is not in the dictionary and goes; the second "g1" stays, since cleaning does not
    // remove duplicates.
    EXPECT_EQ(manager->getFavoriteGenres(), (std::vector<std::string>{"g1", "g1"}));
    EXPECT_EQ(manager->getAvailableGenres(), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_NE(manager->getGenreDictionary().find("categories"), std::string::npos);

    // A later profile is cleaned against the dictionary already held.
    std::vector<int> expected = kReplaced;
    // Cleaning comes before the announcement of the profile, so 13 follows directly after the
    // opening 6: {6, 13, 9, 15, ..., 6}.
    expected.insert(expected.begin(), 13);
    EXPECT_EQ(receive(profileBody("me", 2, "N")), framed(expected));
    EXPECT_EQ(manager->getFavoriteGenres(), (std::vector<std::string>{"g1", "g1"}));

    ASSERT_TRUE(manager->downloadGenreDictionary());
    EXPECT_TRUE(access->answer("genres", R"({"genres":[{"key":"g2"}]})"));
    // A new dictionary replaces the old one whole; the categories of the earlier body do not
    // survive, unlike fields of the avatar catalog.
    EXPECT_EQ(manager->getGenreDictionary().find("categories"), std::string::npos);
    // The list {g2} is not empty, so it does clean: neither "g1" is in it, and an empty list
    // remains.
    EXPECT_TRUE(manager->getFavoriteGenres()->empty());
    take();

    ASSERT_TRUE(manager->downloadProductDictionary());
    // The body is not readable, so the products stay uncleaned and no widget is announced.
    EXPECT_FALSE(access->answer("products", "[[[", 0));
    EXPECT_EQ(manager->getFavoriteProducts(), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_TRUE(take().empty());
}

TEST_F(ProfileManagerTest, CatalogKeepsWhatALaterBodyLacks) {
    ASSERT_TRUE(manager->downloadAvatarCatalog());
    ASSERT_TRUE(access->answer(
        "avatar", R"({"type":"a","shapeKeys":[],"colorCodes":[],"version":1,"baseImageUrl":"data:,base"})"));
    ASSERT_TRUE(manager->downloadAvatarCatalog());
    ASSERT_TRUE(
        access->answer("avatar", R"({"type":"b","shapeKeys":[{"key":"s"}],"colorCodes":[],"version":2})"));
    const std::string catalog = manager->getAvatarCatalog();
    // The second body overwrites the type but has no baseImageUrl, so the one from the first body
    // is kept.
    EXPECT_NE(catalog.find(R"("type": "b")"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find(R"("baseImageUrl": "data:,base")"), std::string::npos) << catalog;
    ASSERT_TRUE(manager->downloadSpecialAvatarCatalog());
    ASSERT_TRUE(access->answer("special", R"({"type":"s","items":[],"_issued_at":5})"));
    EXPECT_NE(manager->getSpecialAvatarCatalog().find(R"("_issued_at": 5)"), std::string::npos);
    // Both avatar answers announce widget 1, the second one too, and the special catalog announces
    // 2.
    EXPECT_EQ(take(), (std::vector<int>{1, 1, 2}));
}

TEST_F(ProfileManagerTest, BusKeysAskForDownloads) {
    const auto main = BroadcastProvider::broadcaster();
    // The first five keys ask for the profile and studioExited for the activities.
    // profileValidation is in the list to show that it asks for nothing, so seven keys make six
    // requests.
    for (const Notification::Key key :
         {Notification::Key::webApiInitialized, Notification::Key::profileUploaded,
          Notification::Key::twitterLinked, Notification::Key::twitterUnlinked,
          Notification::Key::partUploaded, Notification::Key::studioExited,
          Notification::Key::profileValidation}) {
        main->post(key);
    }
    // The main queue was not run, so the requests go out while the key is being posted. Five
    // profile requests are sent although none was answered: a waiting one does not hold back the
    // next.
    EXPECT_EQ(access->requested, (std::vector<std::string>{"profile", "profile", "profile", "profile",
                                                           "profile", "activities"}));
    // Ends the subscriptions, so the next key adds no seventh request. TearDown finalizes again,
    // so a second call has to be harmless.
    manager->finalize();
    main->post(Notification::Key::webApiInitialized);
    EXPECT_EQ(access->requested.size(), 6u);
}

TEST_F(ProfileManagerTest, ReadersSeeWholeProfilesWhileTheWorkerReplacesThem) {
    // The web client's worker answers while the core reads: every copy is one whole profile.
    std::vector<WebResultCallback> answers;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(manager->downloadProfile());
        // The fake keeps one callback under this name, so it is taken out before the next request
        // overwrites it.
        answers.push_back(std::move(access->pending["profile"]));
    }
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) {
            const std::string name = "N" + std::to_string(i);
            // Version i + 1 always goes with nickname "N" + i, for example 5 with "N4". A copy
            // that mixed two profiles would break this pair.
            answers[static_cast<std::size_t>(i)](WebResponse{0, {}, profileBody("me", i + 1, name)});
        }
    });
    std::int64_t last = -1;
    // Bounded: a replacement that never lands fails here instead of holding the test until its timeout.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (last < 40 && std::chrono::steady_clock::now() < until) {
        const Profile copy = manager->getProfile();
        ASSERT_GE(copy.version, last) << "versions only rise";
        // Until the first answer lands, the copy is the default with version -1, which has no such
        // nickname.
        if (copy.version > 0) {
            ASSERT_EQ(copy.parameter.nickname, "N" + std::to_string(copy.version - 1));
        }
        last = copy.version;
        (void)manager->isFavorite("Friend");
        (void)manager->getAvailableGenres();
    }
    worker.join();
    // The loop ends either here or at its time limit; in the second case last is still below 40.
    EXPECT_EQ(last, 40) << "the last answer's version is held";
    take();
}

/** The day grouping runs in the system's time zone, here nine hours east of UTC. */
class SessionHistoryTest : public ProfileManagerTest {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TZ");
        // The value is copied at once, because the pointer from getenv may no longer be valid
        // after setenv. No value is remembered apart from an empty one, so that TearDown can tell
        // the two cases apart.
        m_previous_tz = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        // In this notation the sign counts westward, so -9 lies nine hours east of UTC.
        setenv("TZ", "JST-9", 1);
        tzset();
        ProfileManagerTest::SetUp();
    }
    void TearDown() override {
        // The base goes first, so the manager is finalized while the zone it was tested in still
        // applies.
        ProfileManagerTest::TearDown();
        if (m_previous_tz) {
            setenv("TZ", m_previous_tz->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Downloads the given elements, a comma-separated text without brackets, and returns the
    // history held afterwards, or "none" if there is none.
    std::string history(const std::string& activities) {
        EXPECT_TRUE(manager->downloadActivities());
        EXPECT_TRUE(access->answer("activities", R"({"activities":[)" + activities + "]}"));
        return manager->getSessionHistoryJsonString().value_or("none");
    }

private:
    std::optional<std::string> m_previous_tz;
};

// Builds one connectUser activity; an empty room or user stays in the text as "".
std::string met(const std::string& room, std::int64_t time, const std::string& user) {
    return R"({"actionType":"connectUser","time":)" + std::to_string(time) + R"(,"roomName":")" + room +
           R"(","connectedUserId":")" + user + R"("})";
}

// 2024-03-10 00:00 in UTC+9.
constexpr std::int64_t kDay = 1710000000 - 1710000000 % 86400 - 9 * 3600 + 86400;

// Removes the line breaks of the serializer but keeps its spaces, so expected texts fit on one
// line and still need the space after a colon.
std::string flat(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c != '\n') {
            out += c;
        }
    }
    return out;
}

TEST_F(SessionHistoryTest, OneRecordPerRoomAndLocalDay) {
    struct Case {
        std::string activities;
        std::string records;
    };
    // One hour past local midnight: kDay is 1709996400, so t is 1710000000.
    const std::string t = std::to_string(kDay + 3600);
    // The first row meets u2 before u1, yet the ids come out sorted, and the record keeps the time
    // of its first meeting. In the third row the return to A opens a new record on the same day,
    // because B came between. No activities give a history without records, which is not the same
    // as having no history.
    const Case cases[] = {
        {met("R", kDay + 3600, "u2") + "," + met("R", kDay + 3700, "u1") + "," + met("S", kDay + 3800, "u3"),
         R"({"timestamp": )" + t + R"(,"roomName": "R","userIds": ["u1","u2"]},{"timestamp": )" +
             std::to_string(kDay + 3800) + R"(,"roomName": "S","userIds": ["u3"]})"},
        // 23:50 and 00:10 of the next local day.
        {met("R", kDay - 600, "u1") + "," + met("R", kDay + 600, "u1"),
         R"({"timestamp": )" + std::to_string(kDay - 600) +
             R"(,"roomName": "R","userIds": ["u1"]},{"timestamp": )" + std::to_string(kDay + 600) +
             R"(,"roomName": "R","userIds": ["u1"]})"},
        {met("A", kDay + 3600, "u1") + "," + met("B", kDay + 3601, "u1") + "," + met("A", kDay + 3602, "u1"),
         R"({"timestamp": )" + t + R"(,"roomName": "A","userIds": ["u1"]},{"timestamp": )" +
             std::to_string(kDay + 3601) + R"(,"roomName": "B","userIds": ["u1"]},{"timestamp": )" +
             std::to_string(kDay + 3602) + R"(,"roomName": "A","userIds": ["u1"]})"},
        // A user met twice is listed once; an activity without a user or room neither opens nor closes.
        {met("R", kDay + 3600, "u1") + R"(,{"actionType":"connectUser","time":1,"roomName":"S"},)" +
             met("R", kDay + 3700, "u1") + "," + met("", kDay + 3800, "u9"),
         R"({"timestamp": )" + t + R"(,"roomName": "R","userIds": ["u1"]})"},
        // Unreadable elements and a time beyond the calendar are passed over.
        {R"({"time":5},{"actionType":"dance","time":5},{},)" + met("R", 9223372036854775807, "u1") + "," +
             met("R", kDay + 3600, "u1"),
         R"({"timestamp": )" + t + R"(,"roomName": "R","userIds": ["u1"]})"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // One manager serves the whole table, and the records of earlier rows do not show up: an
        // answer replaces the history and does not extend it.
        EXPECT_EQ(flat(history(c.activities)), R"({"records": [)" + c.records + "]}") << c.activities;
        EXPECT_EQ(take(), std::vector<int>{24});
    }
}

TEST_F(SessionHistoryTest, UnusableAnswersKeepTheHistory) {
    history(met("R", kDay + 3600, "u1"));
    // Holds on to the history object itself, for the comparison at the end.
    const std::shared_ptr<const SessionHistory> before = manager->getSessionHistory();
    take();
    // Unlike an empty object or an unknown action, which are passed over, an element that is no
    // object, such as 5 or [], makes the whole answer unusable, as does a missing or wrongly typed
    // list.
    const char* const bodies[] = {"nope", R"({"activities":{}})", R"({"other":[]})", R"({"activities":[5]})",
                                  R"({"activities":[[]]})"};
    for (const char* body : bodies) {
        ASSERT_TRUE(manager->downloadActivities());
        EXPECT_FALSE(access->answer("activities", body)) << body;
    }
    ASSERT_TRUE(manager->downloadActivities());
    EXPECT_FALSE(access->answer("activities", "", -1));
    // Compares pointers: the very same object is still held, not an equal one built anew.
    EXPECT_EQ(manager->getSessionHistory(), before);
    // Neither the unusable bodies nor the transport failure announced widget 24, so pages are not
    // asked to redraw an unchanged history.
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(before->records().size(), 1u);
    EXPECT_EQ(before->allUserIds(), std::set<std::string>{"u1"});
}

}  // namespace
