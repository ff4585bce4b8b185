// The lobby over a scripted web access (each request kept for the test to answer), a clock set by hand,
// real preferences in a temporary folder and an engine whose panel-20 announcements are read back
// through the manual main queue.

#include "LobbyTestSupport.h"

#include <Lobby.h>
#include <LobbyAccessDelegate.h>
#include <LogCreatorDelegate.h>
#include <ManualMainQueue.h>
#include <NavigatorFakes.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <QLAppEngine.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace std::chrono_literals;
using namespace lobby_test;

// Records room link copies as "room target" in call order; recording starts and stops are ignored.
class UsageLog final : public LogCreatorDelegate {
public:
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendCopyingRoomLink(const std::string& room_id, const std::string& target) override {
        copies.push_back(room_id + " " + target);
    }
    std::vector<std::string> copies;
};

// Hands the lobby its collaborators, and keeps them public so that a test can change the language
// or the service address and read the log afterwards. One Preferences object serves as both data
// source and delegate, so what the lobby writes is what a later lobby reads.
class Dependency final : public LobbyDependency {
public:
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return preferences; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return preferences; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log; }
    std::shared_ptr<TestNavigator::FakeSystem> system = std::make_shared<TestNavigator::FakeSystem>();
    std::shared_ptr<TestNavigator::FakeUri> uri = std::make_shared<TestNavigator::FakeUri>();
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<UsageLog> log = std::make_shared<UsageLog>();
};

// Three rooms, each with its own trait: "plain" is locked, "tested" is a test room and "empty" has
// no members. Two of them pass the online list, which is where the counts of 2 in the tests come
// from. "plain" and "empty" share the tag rock, so a search by that tag also checks the member
// rule.
const std::string kTwoRooms =
    catalog({room("plain", "Jam & Co", true, "rock"), room("tested", "Jazz night", false, "jazz", true),
             room("empty", "Nobody", false, "rock", false, false)});

// Builds a fresh lobby for each test. The declaration order matters: m_lobby comes last and is
// released first, while the panel, the web access, the clock value its lambda reads and the
// preferences folder still exist.
class LobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // The preferences must be opened before the lobby's initialize(), which takes the filter
        // settings from them.
        m_dependency->preferences->initialize(m_folder.file("preferences.json"));
        m_lobby =
            std::make_shared<Lobby>(m_dependency, m_access, m_panel20.manager(), [this] { return m_now; });
        m_lobby->initialize();
    }
    Widgets announced() { return m_panel20.announced(); }
    /** Fetches online, answers with `body`, and forgets the announcements. */
    void loadOnline(const std::string& body) {
        // Forced, so a request goes out even if a fresh catalog is held. answer() serves the
        // oldest request, so none may be left waiting when this is called, or the body would go to
        // the wrong one. A failed ASSERT here leaves this helper, not the calling test.
        m_lobby->fetchRoomCatalog(RoomStatus::online, true);
        ASSERT_TRUE(m_access->answer(body));
        m_access->takeRequests();
        announced();
    }

    veltrano_test::TempFolder m_folder;
    PanelAnnouncements m_panel20;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<Access> m_access = std::make_shared<Access>();
    std::chrono::system_clock::time_point m_now = std::chrono::system_clock::time_point(1000000s);
    std::shared_ptr<Lobby> m_lobby;
};

TEST_F(LobbyTest, AGoodDownloadBecomesTheSortedCatalogAndItsFilteredList) {
    EXPECT_EQ(m_lobby->getRoomCatalogJson(RoomStatus::online), "");
    // Not forced, yet it asks, because there is no catalog to serve from the cache.
    m_lobby->fetchRoomCatalog(RoomStatus::online, false);
    EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{"online"});
    EXPECT_FALSE(m_access->pagesAsked);
    // The status is 1 from the request until its answer has been handled, then 0.
    EXPECT_EQ(m_lobby->getRoomCatalogStatus(RoomStatus::online), 1);
    EXPECT_TRUE(m_access->answer(kTwoRooms));
    EXPECT_EQ(m_lobby->getRoomCatalogStatus(RoomStatus::online), 0);
    // The test room goes first; the memberless one stays in the catalog but not in the online list.
    EXPECT_EQ(idsOf(m_lobby->getRoomCatalogJson(RoomStatus::online)),
              (std::vector<std::string>{"tested", "plain", "empty"}));
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::online)),
              (std::vector<std::string>{"tested", "plain"}));
    // The first 2 comes with the request and the last with the end of loading. The 2, 9, 11, 2
    // between them is the same run that a filter pass over the online catalog announces in the
    // filter test. The offline catalog follows the same pattern with 3, 10 and 12.
    EXPECT_EQ(announced(), (Widgets{2, 2, 9, 11, 2, 2}));

    // The offline list keeps rooms without members.
    m_lobby->fetchRoomCatalog(RoomStatus::offline, false);
    EXPECT_TRUE(m_access->answer(kTwoRooms));
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::offline)).size(), 3u);
    EXPECT_EQ(announced(), (Widgets{3, 3, 10, 12, 3, 3}));
    // A status value without a catalog behind it gives empty text and status 0 instead of failing.
    EXPECT_EQ(m_lobby->getRoomCatalogJson(static_cast<RoomStatus>(2)), "");
    EXPECT_EQ(m_lobby->getRoomCatalogStatus(static_cast<RoomStatus>(7)), 0);
}

// One cache case: `age` is added to the clock after a fresh load, and a negative age sets the
// clock back. `requests` tells whether the fetch must reach the web access.
struct FetchCase {
    const char* name;
    std::chrono::microseconds age;  // of the catalog held when the fetch comes
    bool force;
    bool requests;
};

TEST_F(LobbyTest, TheCacheAnswersWithinSixtySecondsUnlessForced) {
    // The limit itself is outside the cache: 59,900,000 us is served from it, 60,000,000 us asks
    // again. A catalog dated in the future also counts as stale, otherwise a clock set back would
    // keep it in use for too long.
    const std::vector<FetchCase> cases = {
        {"59.9 s old", 59900000us, false, false},      {"just made", 0us, false, false},
        {"60.0 s old", 60000000us, false, true},       {"clock set back", -10000000us, false, true},
        {"forced while fresh", 1000000us, true, true},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is not reset between cases. Each forced load stamps the catalog with the
        // current m_now, so ages do not add up from one case to the next.
        loadOnline(kTwoRooms);
        const std::string held = m_lobby->getRoomCatalogJson(RoomStatus::online);
        m_now += c.age;
        m_lobby->fetchRoomCatalog(RoomStatus::online, c.force);
        if (c.requests) {
            EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{"online"});
            // Only the start of loading has been announced; the rest follows the answer.
            EXPECT_EQ(announced(), Widgets{2});
            // Answering also empties the pending list, which the next round's loadOnline() relies
            // on.
            ASSERT_TRUE(m_access->answer(kTwoRooms));
        } else {
            EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{});
            // A cache hit still announces 9 and 11, so listeners hear of the catalog although
            // nothing was downloaded. There is no 2, because loading never began.
            EXPECT_EQ(announced(), (Widgets{9, 11}));
            EXPECT_EQ(m_lobby->getRoomCatalogStatus(RoomStatus::online), 0);
        }
        EXPECT_EQ(m_lobby->getRoomCatalogJson(RoomStatus::online), held);
    }
    // Without a catalog every fetch asks.
    m_lobby->fetchRoomCatalog(RoomStatus::offline, false);
    // The first request is still unanswered, and the second goes out all the same: fetches in
    // progress are not merged.
    m_lobby->fetchRoomCatalog(RoomStatus::offline, false);
    EXPECT_EQ(m_access->takeRequests(), (std::vector<std::string>{"offline", "offline"}));
    // Even a forced fetch asks nothing for a status without a catalog.
    m_lobby->fetchRoomCatalog(static_cast<RoomStatus>(5), true);
    EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{});
}

TEST_F(LobbyTest, AFailedDownloadKeepsTheCatalogAndItsTimeAndEndsLoading) {
    loadOnline(kTwoRooms);
    const std::string held = m_lobby->getRoomCatalogJson(RoomStatus::online);
    // Three ways to fail: an error result with no body, a good result with a body that is not
    // JSON, and JSON that breaks off.
    for (const auto& [body, result] :
         std::vector<std::pair<std::string, std::int32_t>>{{"", -500}, {"<html>busy</html>", 0}, {"[", 0}}) {
        SCOPED_TRACE(body);
        m_lobby->fetchRoomCatalog(RoomStatus::online, true);
        EXPECT_FALSE(m_access->answer(body, result));
        EXPECT_EQ(m_lobby->getRoomCatalogStatus(RoomStatus::online), 0);
        // Start and end of loading only. No filter pass runs, since the catalog has not changed.
        EXPECT_EQ(announced(), (Widgets{2, 2}));
        EXPECT_EQ(m_lobby->getRoomCatalogJson(RoomStatus::online), held);
    }
    // Drops the names left by the load's failed successors, so the check below sees only what the
    // next fetch asks.
    m_access->takeRequests();
    // The old time still serves the cache.
    m_now += 30s;
    // The catalog is now 30 s old, inside the 60 s limit. Had a failure cleared its time, this
    // fetch would have sent a request.
    m_lobby->fetchRoomCatalog(RoomStatus::online, false);
    EXPECT_EQ(m_access->takeRequests(), std::vector<std::string>{});
    EXPECT_EQ(announced(), (Widgets{9, 11}));

    // A request the web client did not take ends loading at once.
    m_access->queues = false;
    m_lobby->fetchRoomCatalog(RoomStatus::offline, true);
    EXPECT_EQ(m_lobby->getRoomCatalogStatus(RoomStatus::offline), 0);
    EXPECT_EQ(announced(), (Widgets{3, 3}));
    // Nor is a tag download the web client did not take reported as asked.
    EXPECT_FALSE(m_lobby->downloadTagDictionary());
}

TEST_F(LobbyTest, DownloadsWithoutWebAccessOrAfterTheLobbyEndedDoNothing) {
    m_lobby->fetchRoomCatalog(RoomStatus::online, true);
    // The completion is still held by Access when the lobby goes. It must neither keep the lobby
    // alive nor touch it afterwards; run late, it reports false.
    m_lobby.reset();
    EXPECT_FALSE(m_access->answer(kTwoRooms));

    auto orphan =
        std::make_shared<Lobby>(m_dependency, nullptr, m_panel20.manager(), [this] { return m_now; });
    // Clears what the first lobby's fetch announced, so that the empty list below speaks for the
    // orphan alone.
    announced();
    orphan->fetchRoomCatalog(RoomStatus::online, true);
    EXPECT_FALSE(orphan->downloadTagDictionary());
    EXPECT_EQ(orphan->getRoomCatalogStatus(RoomStatus::online), 0);
    EXPECT_EQ(announced(), Widgets{});
}

TEST_F(LobbyTest, FilterPreferencesChangeOnlyWhenTheirSetChanges) {
    loadOnline(kTwoRooms);
    // "XX" is not a known country and is dropped, while the rest of the list is still taken.
    m_lobby->setPreferredCountries(std::string(R"({"keys":["KR","XX"]})"));
    EXPECT_EQ(m_lobby->getPreferredCountries(), std::set<Country>{Country::KR});
    EXPECT_EQ(announced(), Widgets{5});  // the filter is off: no filter run
    m_lobby->setPreferredCountries(std::string(R"({"keys":["KR","XX"]})"));
    // Each text is rejected whole: not JSON, keys that are not a list, a list with a number in it,
    // no keys at all, and a list where an object is expected. One bad element is enough, so "KR"
    // beside 1 does not count either.
    for (const char* bad : {"KR", R"({"keys":"KR"})", R"({"keys":["KR",1]})", R"({"other":[]})", "[]"}) {
        m_lobby->setPreferredCountries(std::string(bad));
        m_lobby->setPreferredLocks(std::string(bad));
        m_lobby->setPreferredTags(std::string(bad));
    }
    // Covers the repeated KR list as well as the bad texts: neither announces anything.
    EXPECT_EQ(announced(), Widgets{});
    EXPECT_EQ(m_lobby->getPreferredCountries(), std::set<Country>{Country::KR});

    // Both lock states are preferred by default: naming both again is no change.
    m_lobby->setPreferredLocks(std::string(R"({"keys":["locked","unlocked","open"]})"));
    EXPECT_EQ(m_lobby->getPreferredLocksJsonString(), "{\n\"keys\": [\n\"unlocked\",\n\"locked\"\n]\n}");
    // Tags are held as a set, so the second "rock" disappears and the output is sorted. They are
    // accepted although no tag dictionary has been downloaded.
    m_lobby->setPreferredTags(std::string(R"({"keys":["rock","jazz","rock"]})"));
    EXPECT_EQ(m_lobby->getPreferredTagsJsonString(), "{\n\"keys\": [\n\"jazz\",\n\"rock\"\n]\n}");
    EXPECT_EQ(m_lobby->getPreferredCountriesJsonString(), "{\n\"keys\": [\n\"KR\"\n]\n}");
    // Only the tag change shows; the unchanged lock states added nothing.
    EXPECT_EQ(announced(), Widgets{7});

    // On, the filter runs for both catalogs at each change; the unlocked-only choice hides the locked room.
    m_lobby->setEnabledFilter(true);
    // 4 for the switch, then one pass per catalog. The offline pass is announced although no
    // offline catalog has been loaded.
    EXPECT_EQ(announced(), (Widgets{4, 2, 9, 11, 2, 3, 10, 12, 3}));
    // Switching on again is silent: the next list begins with the 6 of the lock change.
    m_lobby->setEnabledFilter(true);
    m_lobby->setPreferredLocks(std::string(R"({"keys":["unlocked"]})"));
    EXPECT_EQ(announced(), (Widgets{6, 2, 9, 11, 2, 3, 10, 12, 3}));
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::online)),
              std::vector<std::string>{"tested"});
}

TEST_F(LobbyTest, TheSearchTextFiltersBothCatalogsWhetherTheFilterIsOnOrOff) {
    loadOnline(kTwoRooms);
    // The filter was not switched on in this test, and letter case does not matter: "JAZZ" finds
    // the room "Jazz night" with the tag jazz.
    m_lobby->setQuery("JAZZ");
    EXPECT_EQ(announced(), (Widgets{8, 2, 9, 11, 2, 3, 10, 12, 3}));
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::online)),
              std::vector<std::string>{"tested"});
    // The same text again is no change, so neither pass is repeated.
    m_lobby->setQuery("JAZZ");
    EXPECT_EQ(announced(), Widgets{});
    m_lobby->setQuery("");
    // An empty search hides nothing, but the room without members stays out, hence 2 of 3.
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::online)).size(), 2u);
}

TEST_F(LobbyTest, RoomsAreFoundOnlineFirstAndLinkedUnderTheServiceAddress) {
    // The same id is used in both catalogs with different names and locks, so each result shows
    // which copy was taken.
    loadOnline(catalog({room("both", "Online copy", true, "rock")}));
    m_lobby->fetchRoomCatalog(RoomStatus::offline, true);
    ASSERT_TRUE(
        m_access->answer(catalog({room("both", "Offline copy", false, "rock"), room("off", "", false, "")})));
    EXPECT_EQ(m_lobby->getProperty("both")->parameter.name, "Online copy");
    EXPECT_EQ(m_lobby->getProperty("off")->id, "off");
    // Ids are compared with their case, and an unknown one gives null.
    EXPECT_FALSE(m_lobby->getProperty("Both"));

    m_dependency->uri->api = "https://api.test/v1/";
    // The name is percent-encoded and the lock becomes 1 or 0. Here 1 again proves the online
    // copy, since the offline one is unlocked. An empty name keeps its parameter, and an unknown
    // id gives an empty link.
    EXPECT_EQ(m_lobby->getLink("both"),
              "https://api.test/v1/launch_app?roomName=Online%20copy&roomId=both&requirePassword=1");
    EXPECT_EQ(m_lobby->getLink("off"),
              "https://api.test/v1/launch_app?roomName=&roomId=off&requirePassword=0");
    EXPECT_EQ(m_lobby->getLink("nowhere"), "");

    // Without a target nothing is logged, so only the second call appears below.
    m_lobby->logRoomLinkCopy("both", "");
    m_lobby->logRoomLinkCopy("both", "clipboard");
    EXPECT_EQ(m_dependency->log->copies, std::vector<std::string>{"both clipboard"});
}

TEST_F(LobbyTest, TheTagDictionaryIsReplacedWholeByEachReadableDownload) {
    ASSERT_TRUE(m_lobby->downloadTagDictionary());
    EXPECT_TRUE(m_access->answer(
        R"({"tags":[{"key":"rock","dictionary":{"en":"Rock","ja":"ロック"}},{"key":"jazz","dictionary":{"en":"Jazz"},"url":"u"}],)"
        R"("categories":[{"key":"genre","dictionary":{"en":"Genre"}}]})"));
    EXPECT_EQ(announced(), Widgets{1});
    // Tags keep the order of the download, unlike the preferred tags, which are sorted.
    EXPECT_EQ(m_lobby->getAvailableTags(), (std::vector<std::string>{"rock", "jazz"}));
    const std::string first = m_lobby->getTagDictionary();
    EXPECT_NE(first.find("\"ja\": \"ロック\""), std::string::npos);
    EXPECT_NE(first.find("\"categories\""), std::string::npos);

    // A search finds a room by its tag's label in the user's language.
    m_dependency->system->language = Language::japanese;
    // "ロック" is the Japanese label of the tag rock and occurs in no room name. "plain" and "empty"
    // both carry that tag, but "empty" has no members and stays hidden.
    loadOnline(kTwoRooms);
    m_lobby->setQuery("ロック");
    EXPECT_EQ(idsOf(m_lobby->getFilteredRoomCatalogJson(RoomStatus::online)),
              std::vector<std::string>{"plain"});

    // Not JSON: kept, no announcement. Without categories: they go; the earlier labels do not linger.
    m_lobby->downloadTagDictionary();
    // The body is the bare word tags, which is not JSON. Like the error result after it, it makes
    // the completion report false and leaves the dictionary text exactly as it was.
    EXPECT_FALSE(m_access->answer("tags"));
    m_lobby->downloadTagDictionary();
    EXPECT_FALSE(m_access->answer("", -500));
    EXPECT_EQ(m_lobby->getTagDictionary(), first);
    m_lobby->downloadTagDictionary();
    // A readable body replaces everything: rock, jazz and the categories are gone, and nothing is
    // merged.
    EXPECT_TRUE(m_access->answer(R"({"tags":[{"key":"pop","dictionary":{"ko":"팝"}}]})"));
    EXPECT_EQ(m_lobby->getAvailableTags(), std::vector<std::string>{"pop"});
    const std::string second = m_lobby->getTagDictionary();
    EXPECT_EQ(second.find("categories"), std::string::npos);
    EXPECT_EQ(second.find("ロック"), std::string::npos);
    // A body whose "tags" is unreadable keeps the tags held.
    m_lobby->downloadTagDictionary();
    // The body is valid JSON, so the completion reports true although its "tags" value is not a
    // list.
    EXPECT_TRUE(m_access->answer(R"({"tags":"none"})"));
    EXPECT_EQ(m_lobby->getAvailableTags(), std::vector<std::string>{"pop"});
}

TEST_F(LobbyTest, TheFilterComesFromThePreferencesAndGoesBackButTheSearchTextIsNeverStored) {
    // Written straight to the preferences and read by the second lobby below; the one from SetUp
    // was initialized earlier.
    m_dependency->preferences->setEnabledRoomFilter(true);
    m_dependency->preferences->setPreferredCountries({Country::JP});
    m_dependency->preferences->setPreferredTags({"rock"});
    auto lobby =
        std::make_shared<Lobby>(m_dependency, m_access, m_panel20.manager(), [this] { return m_now; });
    lobby->initialize();
    EXPECT_TRUE(lobby->isEnabledFilter());
    EXPECT_EQ(lobby->getPreferredCountries(), std::set<Country>{Country::JP});
    EXPECT_EQ(lobby->getPreferredTags(), std::set<std::string>{"rock"});
    EXPECT_EQ(lobby->getQuery(), "");
    // Loading stored settings is not a change, so initialize() announces nothing.
    EXPECT_EQ(announced(), Widgets{});

    lobby->setEnabledFilter(false);
    lobby->setPreferredTags(std::vector<std::string>{"jazz"});
    lobby->setQuery("secret search");
    // The preferences are read back after finalize(), the point by which the changed filter must
    // have reached them.
    lobby->finalize();
    EXPECT_FALSE(m_dependency->preferences->isEnabledRoomFilter());
    EXPECT_EQ(m_dependency->preferences->getPreferredTags(), std::set<std::string>{"jazz"});
    // A third lobby on the same preferences would show the search text if it had been stored.
    auto again =
        std::make_shared<Lobby>(m_dependency, m_access, m_panel20.manager(), [this] { return m_now; });
    again->initialize();
    EXPECT_EQ(again->getQuery(), "");
}

}  // namespace
