// The community over a web service whose answers the test gives (on the main thread, or on a worker
// thread as the web client does): search paging, the recommended users, the two lists, reports, the user
// cache's level and freshness rules, and what a change of the signed-in user drops.

#include <Broadcaster.h>
#include <Community.h>
#include <LifecycleState.h>
#include <LogCreatorDelegate.h>
#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <QLAppEngine.h>
#include <SessionHistory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace std::chrono_literals;
using W = Community::Widget;

/** The web service as the community reaches it: every request is written down, its callback kept until the
 *  test answers it. */
class FakeAccess final : public CommunityAccessDelegate {
public:
    // The line holds the keywords, page and size, for example "search jam page 2 size 24", so a
    // test can check paging by comparing one string.
    bool searchUsers(const UserSearchParameter& parameter, WebResultCallback callback) override {
        return keep("search " + parameter.keywords + " page " + std::to_string(parameter.page) + " size " +
                        std::to_string(parameter.pageSize),
                    std::move(callback));
    }
    bool searchRecommendedUsers(const RecommendedUserSearchParameter& parameter,
                                WebResultCallback callback) override {
        return keep("recommend " + std::to_string(parameter.limit), std::move(callback));
    }
    bool favorUser(const std::string& user_id, bool is_add, WebResultCallback callback) override {
        return keep("favor " + user_id + (is_add ? " add" : " remove"), std::move(callback));
    }
    bool blockUser(const std::string& user_id, bool is_add, WebResultCallback callback) override {
        return keep("block " + user_id + (is_add ? " add" : " remove"), std::move(callback));
    }
    // The line names just the user, so the full parameter is stored as well for checks of the
    // reason and details. It is stored before `keep` decides, so a refused report is recorded too.
    bool reportUser(const ReportParameter& parameter, WebResultCallback callback) override {
        reports.push_back(parameter);
        return keep("report " + parameter.userId, std::move(callback));
    }
    bool downloadProfile(const std::string& user_id, WebResultCallback callback) override {
        return keep("profile " + user_id, std::move(callback));
    }
    bool downloadBasicProfiles(const std::vector<std::string>& user_ids,
                               WebResultCallback callback) override {
        // The ids are written in the order given, for example "basic a b", so the tests can check
        // both the order and that no id is asked for twice.
        std::string line = "basic";
        for (const std::string& id : user_ids) {
            line += " " + id;
        }
        return keep(line, std::move(callback));
    }

    /** Answers the oldest pending request: success with `body`, or the transport result given. */
    bool answer(const std::string& body, std::int32_t result = 0) {
        EXPECT_FALSE(pending.empty()) << "nothing was requested";
        // EXPECT_FALSE records the failure but lets the function go on, and taking the front of an
        // empty vector is undefined, so the function has to leave here.
        if (pending.empty()) {
            return false;
        }
        // The callback is moved out and its slot erased before it runs. If it sends a new request,
        // that one is appended behind the remaining ones and does not disturb the vector while an
        // element is in use.
        WebResultCallback callback = std::move(pending.front());
        pending.erase(pending.begin());
        // A non-zero result stands for a transport failure and drops the body. The callback's own
        // return value is handed on, and tests use it to tell whether the answer was accepted.
        return callback(WebResponse{result, {}, result == 0 ? body : std::string()});
    }
    // Empties the list as it returns it, so each check sees the requests made since the previous
    // one. Callbacks waiting in `pending` are not touched.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(requested);
        return out;
    }

    // Set to false, it plays a web client that does not take the request: the line is still
    // written to `requested`, but the callback is dropped and the caller gets false.
    bool queues = true;
    // Answered from the front, so a test must give its answers in the order of its requests. There
    // is no lock: the test that answers from a worker sends its requests before it starts the
    // thread.
    std::vector<WebResultCallback> pending;
    std::vector<std::string> requested;
    std::vector<ReportParameter> reports;

private:
    bool keep(const std::string& what, WebResultCallback callback) {
        requested.push_back(what);
        if (queues) {
            pending.push_back(std::move(callback));
        }
        return queues;
    }
};

/** The own profile's lists and session history, and the downloads asked of it. */
class FakeProfile final : public ProfileDataSource, public ProfileDelegate {
public:
    std::optional<std::vector<std::string>> getFavoriteUsers() const override { return favorites; }
    std::optional<std::vector<std::string>> getBlockedUsers() const override { return blocked; }
    std::shared_ptr<const SessionHistory> getSessionHistory() const override { return history; }
    void setUserId(const std::string&) override {}
    bool downloadAvatarCatalog() override { return false; }
    bool downloadSpecialAvatarCatalog() override { return false; }
    bool downloadGenreDictionary() override { return false; }
    bool downloadProductDictionary() override { return false; }
    bool downloadPartDictionary() override { return false; }
    // Just counts the call; no profile arrives by itself. A test plays the arrival by filling the
    // lists and posting `profileUpdated`.
    bool downloadProfile() override {
        ++profile_downloads;
        return true;
    }
    bool downloadPart() override { return false; }
    bool downloadActivities() override { return false; }

    // An unset optional means the profile has no list, which differs from a list with no entries:
    // the first leaves the catalog alone, the second produces an empty catalog without a request.
    std::optional<std::vector<std::string>> favorites;
    std::optional<std::vector<std::string>> blocked;
    std::shared_ptr<const SessionHistory> history;
    int profile_downloads = 0;
};

// Keeps the favour and block events as short lines, such as "favor 0" for a removal, in the order
// they were logged.
class FakeLog final : public LogCreatorDelegate {
public:
    void sendFavoringUser(bool on) override { events.push_back(std::string("favor ") + (on ? "1" : "0")); }
    void sendBlockingUser(bool on) override { events.push_back(std::string("block ") + (on ? "1" : "0")); }
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    std::vector<std::string> events;
};

class FakeDependency final : public CommunityDependency {
public:
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return profile; }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return profile; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log; }
    // One object serves as data source and delegate, so the lists a test sets and the downloads it
    // counts belong to the same profile.
    std::shared_ptr<FakeProfile> profile = std::make_shared<FakeProfile>();
    std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
};

// `full` adds an empty "profileLinked" object, and that member is what separates the two levels in
// these tests: with it the record has level of detail 1, without it 0.
std::string userBody(const std::string& id, const std::string& nickname, bool full = false,
                     bool favored = false) {
    return R"({"userId":")" + id + R"(","nickname":")" + nickname +
           R"(","profileText":"t","publishStatus":"open","isBeginner":false,)"
           R"("avatar":{"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}},"socialLinks":{},)"
           R"("currentState":{"state":"online"},"isBlockedByMe":false,"isFavoredByMe":)" +
           (favored ? "true" : "false") + (full ? R"(,"profileLinked":{})" : "") + "}";
}

// Builds one page of basic users, nicknamed "Nick " plus the id. `page` and `total_pages` are what
// the paging tests vary; the page size of 24 and the total of 99 users are fixed and do not follow
// the length of `users`.
std::string catalogBody(const std::vector<std::string>& users, std::int64_t page, std::int64_t total_pages) {
    std::string body = R"({"users":[)";
    for (std::size_t i = 0; i < users.size(); ++i) {
        body += (i > 0 ? "," : "") + userBody(users[i], "Nick " + users[i]);
    }
    return body + R"(],"meta":{"pageSize":24,"page":)" + std::to_string(page) +
           R"(,"totalUsers":99,"totalPages":)" + std::to_string(total_pages) + "}}";
}

// Connects a Community to the fakes, a main queue that runs when the test says so, and a clock
// that the test moves. What the community announces is collected in `widgets` and `cache_updates`.
class CommunityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue goes in before the community is made, and the one it replaces is kept so that
        // TearDown can put it back for other tests in the process.
        m_previous = MainQueue::install(queue);
        s_current = this;
        // The callback captures nothing and so finds the running fixture through `s_current`,
        // which has to be set by then. Widgets of other panels are ignored.
        engine.Attach(m_owner, [](void*, int widget_id, int panel_id) {
            if (panel_id == Community::kPanel && s_current != nullptr) {
                s_current->widgets.push_back(widget_id);
            }
        });
        panel = makePanelWidgetManager(Community::kPanel, &engine, nullptr);
        PlatformWidgetBroadcaster::setEnabled(true);
        make();
        BroadcastProvider::broadcaster()->subscribe(
            m_owner, Notification::Key::userCacheUpdated,
            [this](const Notification& notification) { cache_updates.push_back(notification.subject()); });
    }
    void TearDown() override {
        // The community is finalised while its queue, subscriptions and engine callback are still
        // in place. `s_current` is cleared at the end, so a widget announced during the steps
        // before it still finds the fixture.
        community->finalize();
        BroadcastProvider::broadcaster()->unsubscribe(m_owner);
        PlatformWidgetBroadcaster::setEnabled(false);
        queue->shutdown();
        MainQueue::install(m_previous);
        s_current = nullptr;
    }

    // Also replaces a community during a test, to try another platform. The old one is finalised
    // first, because both would otherwise work on the same panel and web service. The new one
    // starts with its own cache and catalogs.
    void make(std::optional<Platform> platform = std::nullopt) {
        if (community) {
            community->finalize();
        }
        // The clock is read through the fixture at every call, so assigning `clock` changes the
        // community's time at once without making a new one.
        community = std::make_shared<Community>(dependency, access, panel, platform,
                                                Community::Seam{[this] { return clock; }});
        community->initialize();
    }

    /** The widgets announced since the last call, after the main queue ran. */
    std::vector<int> take() {
        // Widgets are delivered through the main queue, so the pending work has to run before the
        // list is taken; otherwise they would appear in a later check.
        queue->runPending();
        std::vector<int> out;
        out.swap(widgets);
        return out;
    }
    // Runs the same queue as `take` but empties just the list of cache updates. Widgets announced
    // meanwhile stay in `widgets` until the next `take`.
    std::vector<std::string> takeCacheUpdates() {
        queue->runPending();
        std::vector<std::string> out;
        out.swap(cache_updates);
        return out;
    }
    // Runs the main queue after posting, so whatever the notification put there has happened when
    // the call returns.
    void post(Notification notification) {
        BroadcastProvider::broadcaster()->post(notification);
        queue->runPending();
    }
    /** Searches "jam" and receives `body` for it; the widgets are dropped. */
    void searchAndReceive(const std::string& body, bool next = false) {
        community->setQuery("jam");
        community->search(next);
        access->answer(body);
        take();
        // The request line is dropped as well, so the test that follows starts with both lists
        // empty.
        access->take();
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    QLApp_ engine;
    std::shared_ptr<WidgetManager> panel;
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::shared_ptr<FakeDependency> dependency = std::make_shared<FakeDependency>();
    // Stands still until a test moves it, so ages measured in a test do not depend on how long it
    // runs.
    Community::TimePoint clock =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    std::shared_ptr<Community> community;
    std::vector<int> widgets;
    std::vector<std::string> cache_updates;

private:
    // A plain pointer to the test in progress, for the engine callback; it is null between tests,
    // and the callback checks for that.
    static inline CommunityTest* s_current = nullptr;
    std::shared_ptr<MainQueue> m_previous;
    // Its value has no meaning. The object serves as the owner under which the engine callback and
    // the cache subscription are registered, and TearDown unsubscribes with the same object.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

// ---- search ----

TEST_F(CommunityTest, SearchPagesReplaceAppendAndStopAtTheLastPage) {
    community->search(false);  // no query yet
    EXPECT_TRUE(access->take().empty());
    EXPECT_TRUE(take().empty());

    community->setQuery("jam");
    community->setPage(7);
    EXPECT_EQ(take(), (std::vector<int>{W::query, W::page}));
    community->search(false);
    // Page 7 set above has no effect here: search(false) starts again at page 1.
    EXPECT_EQ(access->take(), std::vector<std::string>{"search jam page 1 size 24"});
    EXPECT_EQ(community->getSearchedCatalogStatus(), LoadingStatus::loading);
    EXPECT_TRUE(access->answer(catalogBody({"a", "b"}, 1, 2)));
    // The first two widgets come from starting the search and the last two from the answer. The
    // status appears twice because it goes to loading and back to idle.
    EXPECT_EQ(take(), (std::vector<int>{W::page, W::searchedStatus, W::searchedCatalog, W::searchedStatus}));
    EXPECT_EQ(community->getSearchedCatalogStatus(), LoadingStatus::idle);

    community->search(true);
    EXPECT_EQ(access->take(), std::vector<std::string>{"search jam page 2 size 24"});
    EXPECT_TRUE(access->answer(catalogBody({"c"}, 2, 2)));
    const std::string json = community->getSearchedCatalogJsonString();
    // The ids are searched for with their quotes, so the "a" inside a nickname or a member name
    // does not count as a match.
    for (const char* id : {"\"a\"", "\"b\"", "\"c\""}) {
        EXPECT_NE(json.find(id), std::string::npos) << id;
    }
    // The second page is appended, so a user of page 1 stands before a user of page 2.
    EXPECT_LT(json.find("\"a\""), json.find("\"c\""));
    take();

    // Page 2 of 2 is the last: nothing more is asked.
    community->search(true);
    EXPECT_TRUE(access->take().empty());
    EXPECT_TRUE(take().empty());

    // A first page replaces the list, whatever was shown.
    community->search(false);
    EXPECT_TRUE(access->answer(catalogBody({"z"}, 1, 1)));
    EXPECT_EQ(community->getSearchedCatalogJsonString().find("\"a\""), std::string::npos);
    EXPECT_NE(community->getSearchedCatalogJsonString().find("\"z\""), std::string::npos);
    // Searched users are not cached.
    EXPECT_FALSE(community->getUser("z").has_value());
}

TEST_F(CommunityTest, AFailedNextPageIsAskedForAgainAndALateAnswerAfterClearingIsDropped) {
    // Three pages in all leave room to tell a repeated request for page 2 from a wrong one for
    // page 3.
    searchAndReceive(catalogBody({"a"}, 1, 3));
    // The page fails (a transport failure, then a body that is no JSON): the next search(true) asks for
    // page 2 again rather than skipping to 3, and the list stays.
    for (const std::pair<std::string, std::int32_t>& failure :
         {std::pair<std::string, std::int32_t>{"", -1}, {"<html>", 0}}) {
        community->search(true);
        EXPECT_EQ(access->take(), std::vector<std::string>{"search jam page 2 size 24"});
        access->answer(failure.first, failure.second);
        // The search had moved on to page 2, and the failure takes it back to 1. Without that the
        // next search(true) would ask for page 3 and leave a gap in the list.
        EXPECT_EQ(community->getPage(), 1);
        EXPECT_EQ(community->getSearchedCatalogStatus(), LoadingStatus::idle);
        EXPECT_NE(community->getSearchedCatalogJsonString().find("\"a\""), std::string::npos);
        const auto shown = take();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), W::searchedCatalog), 0);
    }
    // A request the web client did not take puts the status back at once.
    access->queues = false;
    community->search(true);
    EXPECT_EQ(community->getSearchedCatalogStatus(), LoadingStatus::idle);
    // Page and status are each announced twice: forward to 2 and loading, then back to 1 and idle,
    // although no answer ever comes.
    EXPECT_EQ(take(), (std::vector<int>{W::page, W::searchedStatus, W::page, W::searchedStatus}));
    access->queues = true;

    // This request is left pending while the search is cleared, so its answer belongs to a search
    // that no longer exists.
    community->search(true);
    community->clearSearchContext();
    EXPECT_EQ(community->getQuery(), "");
    EXPECT_EQ(community->getPage(), 1);
    EXPECT_EQ(community->getSearchedCatalogJsonString(), "");
    take();
    access->answer(catalogBody({"late"}, 2, 3));
    EXPECT_EQ(community->getSearchedCatalogJsonString(), "");
    // The late answer ends the loading state, which is one status widget, and leaves the catalog
    // alone.
    EXPECT_EQ(take(), std::vector<int>{W::searchedStatus});
}

TEST_F(CommunityTest, APageOfTenThousandUsersIsReadWhole) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10000; ++i) {
        ids.push_back("big-" + std::to_string(i));
    }
    // The list is far longer than the stated page size of 24, so the reader must go by the users
    // in the body. Checking the first and the last id shows that neither end is cut.
    searchAndReceive(catalogBody(ids, 1, 1));
    const std::string json = community->getSearchedCatalogJsonString();
    EXPECT_NE(json.find("\"big-0\""), std::string::npos);
    EXPECT_NE(json.find("\"big-9999\""), std::string::npos);
    EXPECT_EQ(community->getSearchedCatalogStatus(), LoadingStatus::idle);
}

TEST_F(CommunityTest, EmptyStatesAndTheRecommendedUsersByPlatform) {
    // A searched or recommended list that was never loaded is an empty string, while the
    // favourites answer with a complete catalog that has no users and zero pages.
    EXPECT_EQ(community->getSearchedCatalogJsonString(), "");
    EXPECT_EQ(community->getRandomCatalogJsonString(), "");
    const std::string favorites = community->getFavoriteUserCatalogJsonString();
    EXPECT_NE(favorites.find("\"users\": []"), std::string::npos) << favorites;
    EXPECT_NE(favorites.find("\"totalPages\": 0"), std::string::npos) << favorites;

    struct Case {
        std::optional<Platform> platform;
        const char* request;
    };
    // Without a platform the limit is the desktop one, 6; the two mobile platforms ask for 3.
    const Case cases[] = {{std::nullopt, "recommend 6"},  {Platform::win, "recommend 6"},
                          {Platform::mac, "recommend 6"}, {Platform::linux, "recommend 6"},
                          {Platform::ios, "recommend 3"}, {Platform::android, "recommend 3"}};
    for (const Case& c : cases) {
        // Each round replaces the community, so the cache and the list checked after the loop
        // belong to the last one, made for android.
        make(c.platform);
        community->searchRandom();
        EXPECT_EQ(access->take(), std::vector<std::string>{c.request});
        access->answer(catalogBody({"r1", "r2"}, 1, 1));
    }
    // Recommended users enter the cache; a body that is no JSON removes the list.
    EXPECT_TRUE(community->getUser("r1").has_value());
    take();
    community->searchRandom();
    // A body that cannot be read still counts as an answered request, so the callback returns
    // true, and the list shown before is removed.
    EXPECT_TRUE(access->answer("not json"));
    EXPECT_EQ(community->getRandomCatalogJsonString(), "");
    EXPECT_EQ(take(), (std::vector<int>{W::randomStatus, W::randomCatalog, W::randomStatus}));
}

// ---- the user cache ----

TEST_F(CommunityTest, AFullProfileIsReusedFor60SecondsABasicOneNever) {
    community->fetchProfile("u", true);
    EXPECT_EQ(access->take(), std::vector<std::string>{"profile u"});
    access->answer(userBody("u", "Full", true));
    ASSERT_TRUE(community->getUser("u").has_value());
    EXPECT_EQ(community->getUser("u")->levelOfDetail(), 1);
    const Community::TimePoint fetched = community->getUser("u")->fetchedAt;
    take();

    struct Case {
        std::chrono::seconds age;
        bool force;
        bool downloads;
    };
    // Reuse covers ages from 0 up to but not including 60 seconds: 59 is reused, 60 is not. A
    // clock that stands before the fetch, at -1, downloads too, as does `force` at any age. The
    // three ages that expect reuse come first, before a download can replace the record they are
    // measured against.
    const Case cases[] = {{0s, false, false}, {30s, false, false}, {59s, false, false},
                          {60s, false, true}, {-1s, false, true},  {30s, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age.count());
        clock = fetched + c.age;
        EXPECT_TRUE(community->fetchProfile("u", c.force));
        EXPECT_EQ(access->take().size(), c.downloads ? 1U : 0U);
        if (c.downloads) {
            access->answer(userBody("u", "Full", true));
            // The answer made a new record; keep aging from the first one.
            clock = fetched;
        } else {
            // A reused profile is still announced, so a view that asked for it is told to show it
            // although nothing was downloaded.
            EXPECT_EQ(take(), std::vector<int>{W::user});
        }
        take();
    }

    // A basic record is never reused.
    community->downloadBasicProfiles({"b"});
    access->answer(catalogBody({"b"}, 1, 1));
    // One second is well within the time a full record is reused, so the download that follows is
    // due to the level of detail and not to age.
    clock = community->getUser("b")->fetchedAt + 1s;
    community->fetchProfile("b", false);
    EXPECT_EQ(access->take(), (std::vector<std::string>{"basic b", "profile b"}));

    // An empty id is done at once.
    take();
    EXPECT_TRUE(community->fetchProfile("", true));
    EXPECT_TRUE(access->take().empty());
    EXPECT_TRUE(take().empty());
}

TEST_F(CommunityTest, LevelsOfDetailSameContentAndAnswersWithoutAnId) {
    community->fetchProfile("u", true);
    access->answer(userBody("u", "Full", true));
    EXPECT_EQ(takeCacheUpdates(), (std::vector<std::string>{"u", "u"}));  // loading, then the answer
    take();

    // A basic answer never replaces a full record.
    community->downloadBasicProfiles({"u"});
    access->answer(catalogBody({"u"}, 1, 1));
    // The basic body names the user "Nick u", so the nickname "Full" shows that none of it was
    // taken over.
    EXPECT_EQ(community->getUser("u")->property.parameter.nickname, "Full");
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(takeCacheUpdates().empty());

    // The same content again only moves fetchedAt forward: no widget, no key 15.
    const Community::TimePoint before = community->getUser("u")->fetchedAt;
    // Works on a copy so that content and level stay equal and the time alone differs, first 5
    // seconds later and then back at the old value.
    User same = *community->getUser("u");
    same.fetchedAt = before + 5s;
    community->updateUserCache(same);
    EXPECT_EQ(community->getUser("u")->fetchedAt, before + 5s);
    same.fetchedAt = before;  // never backwards
    community->updateUserCache(same);
    EXPECT_EQ(community->getUser("u")->fetchedAt, before + 5s);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(takeCacheUpdates().empty());

    // A full answer replaces a basic record.
    community->downloadBasicProfiles({"v"});
    access->answer(catalogBody({"v"}, 1, 1));
    // Asked without force just after the basic answer, this still goes to the web service, because
    // a basic record is not reused.
    community->fetchProfile("v", false);
    access->answer(userBody("v", "Now full", true));
    EXPECT_EQ(community->getUser("v")->levelOfDetail(), 1);
    EXPECT_EQ(community->getUser("v")->property.parameter.nickname, "Now full");

    // An answer without a user id: a record that does not exist, under the id asked for.
    community->fetchProfile("ghost", true);
    access->answer(R"({"nickname":"x"})");
    ASSERT_TRUE(community->getUser("ghost").has_value());
    EXPECT_FALSE(community->getUser("ghost")->exists);
    EXPECT_FALSE(community->getUser("ghost")->isLoading);
    // A user known not to exist has a JSON text that says so, while an id that was never asked for
    // gives an empty string.
    EXPECT_NE(community->getUserJsonString("ghost").find("\"exists\": false"), std::string::npos);
    EXPECT_EQ(community->getUserJsonString("nobody"), "");
}

TEST_F(CommunityTest, AListedUserFetchedKeepsItsEntryWhileLoadingAndAfterAFailure) {
    searchAndReceive(catalogBody({"s"}, 1, 1));
    community->fetchProfile("s", false);
    // The entry loads with its data, not as a blank record.
    const std::optional<User> loading = community->getUser("s");
    ASSERT_TRUE(loading.has_value());
    EXPECT_TRUE(loading->isLoading);
    // Searching does not put "s" in the cache, so the nickname "Nick s" in the new cache entry
    // comes from the searched catalog.
    EXPECT_EQ(loading->property.parameter.nickname, "Nick s");
    EXPECT_NE(community->getSearchedCatalogJsonString().find("\"isLoading\": true"), std::string::npos);
    EXPECT_EQ(take(), (std::vector<int>{W::user, W::searchedCatalog}));

    // On failure the entry stays, in the cache and in the list, and only its loading mark is
    // removed. A record blanked on failure would lose the data the list had supplied.
    access->answer("", -1);
    EXPECT_EQ(community->getUser("s")->property.parameter.nickname, "Nick s");
    EXPECT_FALSE(community->getUser("s")->isLoading);
    EXPECT_EQ(community->getSearchedCatalogJsonString().find("\"isLoading\": true"), std::string::npos);
    EXPECT_EQ(take(), (std::vector<int>{W::user, W::searchedCatalog, W::user}));

    // A download the web client did not take does not leave the user loading.
    access->queues = false;
    // The refusal comes back as false, and the loading mark has to be undone in the same call
    // because no answer will arrive to do it.
    EXPECT_FALSE(community->fetchProfile("s", true));
    EXPECT_FALSE(community->getUser("s")->isLoading);

    // A user in no catalog and not cached: nothing to show.
    take();
    community->updateCatalogs("nobody", true, std::nullopt);
    EXPECT_TRUE(take().empty());
}

TEST_F(CommunityTest, TheUsersMetAreAskedForOnceEachInOrder) {
    auto history = std::make_shared<SessionHistory>();
    history->addRecord(SessionRecord{1, "room", {"b"}});
    history->addRecord(SessionRecord{2, "room", {"a", "b"}});
    dependency->profile->history = history;
    post(Notification(Notification::Key::profileUpdated));
    // "b" is in both session records but is asked for once, and after "a", although the record
    // with "b" alone was added first.
    EXPECT_EQ(access->take(), std::vector<std::string>{"basic a b"});
    access->answer(catalogBody({"a", "b"}, 1, 1));
    EXPECT_EQ(takeCacheUpdates(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(community->getUser("a")->levelOfDetail(), 0);
}

// ---- favourite and blocked users ----

TEST_F(CommunityTest, ReloadsFollowTheOwnProfilesLists) {
    // No list at all: nothing is asked and the status stays idle.
    community->reloadFavoriteUsers();
    // A reload asks for the own profile first. The users are requested when `profileUpdated`
    // arrives, since the list to ask for comes with that profile.
    EXPECT_EQ(dependency->profile->profile_downloads, 1);
    post(Notification(Notification::Key::profileUpdated));
    EXPECT_TRUE(access->take().empty());
    EXPECT_EQ(community->getFavoriteUsersCatalogStatus(), LoadingStatus::idle);
    EXPECT_TRUE(take().empty());

    // An empty list: an empty catalog at once, without a request.
    dependency->profile->favorites = std::vector<std::string>{};
    community->reloadFavoriteUsers();
    post(Notification(Notification::Key::profileUpdated));
    EXPECT_TRUE(access->take().empty());
    // The status goes through loading and back to idle even though no request was sent, so the
    // view sees the same sequence as for a loaded list.
    EXPECT_EQ(take(), (std::vector<int>{W::favoriteStatus, W::favoriteCatalog, W::favoriteStatus}));

    // Favourites enter the cache, blocked users never do this way.
    dependency->profile->favorites = std::vector<std::string>{"f"};
    dependency->profile->blocked = std::vector<std::string>{"x"};
    community->reloadFavoriteUsers();
    community->reloadBlockedUsers();
    post(Notification(Notification::Key::profileUpdated));
    // Favourites are requested before blocked users, so the two answers below must come in that
    // order to reach the right list.
    EXPECT_EQ(access->take(), (std::vector<std::string>{"basic f", "basic x"}));
    EXPECT_EQ(community->getFavoriteUsersCatalogStatus(), LoadingStatus::loading);
    access->answer(catalogBody({"f"}, 1, 1));
    access->answer(catalogBody({"x"}, 1, 1));
    EXPECT_TRUE(community->getUser("f").has_value());
    EXPECT_FALSE(community->getUser("x").has_value());
    EXPECT_NE(community->getBlockedUserCatalogJsonString().find("\"x\""), std::string::npos);
    EXPECT_EQ(community->getBlockedUsersCatalogStatus(), LoadingStatus::idle);

    // The flags were cleared: the next profile asks for neither list again.
    post(Notification(Notification::Key::profileUpdated));
    EXPECT_TRUE(access->take().empty());

    // A list refused by the web client puts its status back.
    access->queues = false;
    // The blocked list still holds "x", so there is a request to refuse; with an empty list the
    // web client would not be asked.
    community->reloadBlockedUsers();
    post(Notification(Notification::Key::profileUpdated));
    EXPECT_EQ(community->getBlockedUsersCatalogStatus(), LoadingStatus::idle);
}

TEST_F(CommunityTest, UnfavouringASearchedCachedUserUpdatesEveryPlaceItIsShown) {
    // "s" will be shown in three places, the search result, the favourites and the cache, while
    // "t" is in the search result alone. The difference decides which widgets each change
    // announces.
    searchAndReceive(catalogBody({"s", "t"}, 1, 1));
    dependency->profile->favorites = std::vector<std::string>{"s"};
    community->reloadFavoriteUsers();
    post(Notification(Notification::Key::profileUpdated));
    access->take();
    access->answer(catalogBody({"s"}, 1, 1));
    take();

    EXPECT_TRUE(community->favorUser("s", false));
    EXPECT_EQ(access->take(), std::vector<std::string>{"favor s remove"});
    EXPECT_TRUE(take().empty());  // nothing before the answer
    EXPECT_TRUE(access->answer(R"({"status":"ok"})"));
    // One widget reports the change itself, then one follows for each place that shows the user:
    // both catalogs and the cache entry.
    EXPECT_EQ(take(), (std::vector<int>{W::favored, W::searchedCatalog, W::favoriteCatalog, W::user}));
    EXPECT_EQ(community->getUser("s")->property.isFavoredByMe, false);
    EXPECT_NE(community->getSearchedCatalogJsonString().find("\"isFavoredByMe\": false"), std::string::npos);

    // A failed answer changes nothing; a block goes the same way with its own widget.
    EXPECT_TRUE(community->blockUser("t", true));
    // A transport failure makes the callback return false, and "t" stays as it was, so the same
    // block can be asked for again.
    EXPECT_FALSE(access->answer("", -1));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(community->blockUser("t", true));
    access->answer(R"({"status":"ok"})");
    EXPECT_EQ(take(), (std::vector<int>{W::blocked, W::searchedCatalog}));
    // Blocking is logged twice although the first attempt failed, so the log records the request
    // and not its success.
    EXPECT_EQ(dependency->log->events, (std::vector<std::string>{"favor 0", "block 1", "block 1"}));
    EXPECT_FALSE(community->getUser("t").has_value());  // still not cached: no widget 20
}

// ---- reports ----

TEST_F(CommunityTest, ReportValidationAndSending) {
    EXPECT_TRUE(community->canReport());
    struct Reason {
        const char* text;
        std::int32_t code;
    };
    // Code 0 accepts the reason and 3 refuses it. The comparison is case-sensitive: "other" passes
    // and "OTHER" does not, and an empty reason is refused.
    for (const Reason& r : {Reason{"other", 0}, Reason{"OTHER", 3}, Reason{"harassment", 0},
                            Reason{"SEXUAL_CONTENT", 3}, Reason{"", 3}}) {
        community->validateReportReason(r.text);
        EXPECT_EQ(community->getReportReasonValidation(), r.code) << r.text;
    }
    // Five reasons with two announcements each make ten, so the widgets are sent even when a
    // validation gives the same code as the one before.
    EXPECT_EQ(take().size(), 10U);
    struct Details {
        std::size_t bytes;
        std::int32_t code;
    };
    // The limit is 16384 bytes inclusive: 16384 gives 0 and 16385 gives 2. Empty details are
    // accepted.
    for (const Details& d : {Details{0, 0}, Details{16384, 0}, Details{16385, 2}, Details{1 << 20, 2}}) {
        community->validateReportDetails(std::string(d.bytes, 'x'));
        EXPECT_EQ(community->getReportDetailsValidation(), d.code) << d.bytes;
    }
    EXPECT_EQ(take(), (std::vector<int>{W::reportDetails, W::canReport, W::reportDetails, W::canReport,
                                        W::reportDetails, W::canReport, W::reportDetails, W::canReport}));
    EXPECT_FALSE(community->canReport());

    // Nothing is sent for a cloud key as reason, a missing id, a text that is no JSON, or details over the
    // limit.
    const std::string too_long(1 << 20, 'x');
    for (const std::string& json :
         {std::string(R"({"userId":"u","reason":"SEXUAL_CONTENT"})"), std::string(R"({"reason":"other"})"),
          std::string("nope"), R"({"userId":"u","reason":"other","details":")" + too_long + R"("})"}) {
        EXPECT_FALSE(community->reportUser(json));
    }
    EXPECT_TRUE(access->take().empty());

    // This is sent although canReport() is false at this point: reportUser checks the reason and
    // details in the JSON it is given, not the codes left by the earlier validations.
    EXPECT_TRUE(community->reportUser(R"({"userId":"a/b","reason":"other","details":"rude"})"));
    ASSERT_EQ(access->reports.size(), 1U);
    // The id reaches the web service as written; a slash in it is neither refused nor escaped at
    // this level.
    EXPECT_EQ(access->reports[0].userId, "a/b");
    EXPECT_EQ(access->reports[0].reason, ReportReason::other);
    EXPECT_EQ(access->reports[0].details, std::optional<std::string>("rude"));
    EXPECT_EQ(ReportReasonUtility::cloudKey(access->reports[0].reason), "other");
    take();
    access->answer(R"({"status":"ok"})");
    EXPECT_EQ(take(), std::vector<int>{W::reported});
}

// ---- sign-in changes and threads ----

TEST_F(CommunityTest, ASignedOutUserLeavesNothingAndLateAnswersAreDropped) {
    searchAndReceive(catalogBody({"s"}, 1, 1));
    community->fetchProfile("u", true);
    access->answer(userBody("u", "U", true));
    // Leaves a refused reason behind, so that canReport() being true after the sign-out shows that
    // the validation was reset too.
    community->validateReportReason("nope");
    dependency->profile->favorites = std::vector<std::string>{"f"};
    community->reloadFavoriteUsers();  // pending: no profile arrived yet
    community->fetchProfile("late", true);
    take();

    Notification signed_out(Notification::Key::loginState);
    signed_out.setPayload(Notification::appendiceGeneralKey, LoginState::loggedOut);
    post(signed_out);
    EXPECT_EQ(community->getSearchedCatalogJsonString(), "");
    EXPECT_EQ(community->getQuery(), "");
    EXPECT_FALSE(community->getUser("u").has_value());
    EXPECT_TRUE(community->canReport());
    // Clears the lines of the earlier requests, so that the last check of the test sees just what
    // is asked after the sign-out. The pending callback for "late" stays.
    access->take();
    access->answer(userBody("late", "Late", true));  // asked for by the previous user
    EXPECT_FALSE(community->getUser("late").has_value());
    post(Notification(Notification::Key::profileUpdated));
    EXPECT_TRUE(access->take().empty());  // the reload was dropped too
}

TEST_F(CommunityTest, AnswersOnTheWebWorkerRaceNoReader) {
    // The result says 4 pages, so the search(true) below has a next page to ask for.
    searchAndReceive(catalogBody({"s"}, 1, 4));
    for (int i = 0; i < 20; ++i) {
        community->fetchProfile("u" + std::to_string(i), true);
    }
    community->search(true);
    community->searchRandom();
    // The worker answers in the order the requests were sent, twenty profiles, then the search
    // page, then the recommended users, because `answer` takes the oldest one. Another order would
    // hand a body to the wrong callback.
    std::thread worker([this] {
        for (int i = 0; i < 20; ++i) {
            access->answer(userBody("u" + std::to_string(i), "N", true));
        }
        access->answer(catalogBody({"u1", "p"}, 2, 4));
        access->answer(catalogBody({"u2", "r"}, 1, 1));
    });
    // Reads the lists and the cache while the worker fills them, and runs the main queue in
    // between, so announcements are delivered during the answers as well as after them.
    for (int i = 0; i < 200; ++i) {
        (void)community->getSearchedCatalogJsonString();
        (void)community->getUser("u" + std::to_string(i % 20));
        (void)community->getRandomCatalogJsonString();
        queue->runPending();
    }
    // The join comes before `take`, so everything the worker queued is there when the queue runs
    // and the final checks see all the answers.
    worker.join();
    take();
    for (int i = 0; i < 20; ++i) {
        // "u2" also came in the basic recommended list after its full profile and "u1" in the
        // search page, so this also shows that neither was reduced to a basic record.
        EXPECT_EQ(community->getUser("u" + std::to_string(i))->levelOfDetail(), 1);
    }
    EXPECT_NE(community->getSearchedCatalogJsonString().find("\"p\""), std::string::npos);
}

}  // namespace
