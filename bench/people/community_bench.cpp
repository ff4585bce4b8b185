// The community's user cache and catalogs: one updateUserCache with 1000 users cached and the four
// catalogs holding 24 users each (its lock takes and the JSON comparison), for an answer with the same
// content and for one that changes the user; and the searched catalog's JSON with 240 users.

#include <Broadcaster.h>
#include <Community.h>
#include <ManualMainQueue.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

std::string userJson(const std::string& id) {
    return R"({"userId":")" + id + R"(","nickname":"Jam Player )" + id +
           R"(","profileText":"Plays bass and sometimes keys","publishStatus":"open","isBeginner":false,)"
           R"("avatar":{"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}},"socialLinks":{},)"
           R"("currentState":{"state":"online"},"favoriteProducts":["p1","p2"],"favoriteGenres":["g1"],)"
           R"("isBlockedByMe":false,"isFavoredByMe":false,"lastPlayedPart":{"part":"bass"}})";
}

std::string catalogJson(const std::string& prefix, int first, int count, int page, int total_pages) {
    std::string body = R"({"users":[)";
    for (int i = 0; i < count; ++i) {
        body += (i > 0 ? "," : "") + userJson(prefix + std::to_string(first + i));
    }
    return body + R"(],"meta":{"pageSize":24,"page":)" + std::to_string(page) +
           R"(,"totalUsers":240,"totalPages":)" + std::to_string(total_pages) + "}}";
}

/** Answers every request at once: the catalogs from the numbers asked for, the basic profiles of the ids. */
class ImmediateAccess final : public CommunityAccessDelegate {
public:
    bool searchUsers(const UserSearchParameter& parameter, WebResultCallback callback) override {
        const int page = static_cast<int>(parameter.page);
        return callback(WebResponse{0, {}, catalogJson("user-", (page - 1) * 24, 24, page, 10)});
    }
    bool searchRecommendedUsers(const RecommendedUserSearchParameter&, WebResultCallback callback) override {
        return callback(WebResponse{0, {}, catalogJson("user-", 0, 24, 1, 1)});
    }
    bool favorUser(const std::string&, bool, WebResultCallback) override { return false; }
    bool blockUser(const std::string&, bool, WebResultCallback) override { return false; }
    bool reportUser(const ReportParameter&, WebResultCallback) override { return false; }
    bool downloadProfile(const std::string&, WebResultCallback) override { return false; }
    bool downloadBasicProfiles(const std::vector<std::string>& ids, WebResultCallback callback) override {
        std::string body = R"({"users":[)";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            body += (i > 0 ? "," : "") + userJson(ids[i]);
        }
        return callback(WebResponse{0,
                                    {},
                                    body + R"(],"meta":{"pageSize":24,"page":1,"totalUsers":24,)"
                                           R"("totalPages":1}})"});
    }
};

class Lists final : public ProfileDataSource, public ProfileDelegate, public CommunityDependency {
public:
    std::optional<std::vector<std::string>> getFavoriteUsers() const override { return ids(0); }
    std::optional<std::vector<std::string>> getBlockedUsers() const override { return ids(0); }
    void setUserId(const std::string&) override {}
    bool downloadAvatarCatalog() override { return false; }
    bool downloadSpecialAvatarCatalog() override { return false; }
    bool downloadGenreDictionary() override { return false; }
    bool downloadProductDictionary() override { return false; }
    bool downloadPartDictionary() override { return false; }
    bool downloadProfile() override { return true; }
    bool downloadPart() override { return false; }
    bool downloadActivities() override { return false; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return self.lock(); }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return self.lock(); }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return nullptr; }

    std::weak_ptr<Lists> self;

private:
    static std::vector<std::string> ids(int first) {
        std::vector<std::string> out;
        for (int i = 0; i < 24; ++i) {
            out.push_back("user-" + std::to_string(first + i));
        }
        return out;
    }
};

/** A community with 1000 users cached and four catalogs of 24 (240 searched users for the JSON). */
struct Filled {
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> previous = MainQueue::install(queue);
    std::shared_ptr<ImmediateAccess> access = std::make_shared<ImmediateAccess>();
    std::shared_ptr<Lists> lists = [] {
        auto made = std::make_shared<Lists>();
        made->self = made;
        return made;
    }();
    std::shared_ptr<Community> community = std::make_shared<Community>(lists, access, nullptr);

    explicit Filled(int searched_pages) {
        community->initialize();
        community->setQuery("jam");
        community->search(false);
        for (int page = 1; page < searched_pages; ++page) {
            community->search(true);
        }
        community->searchRandom();
        community->reloadFavoriteUsers();
        community->reloadBlockedUsers();
        BroadcastProvider::broadcaster()->post(Notification(Notification::Key::profileUpdated));
        std::vector<std::string> ids;
        for (int i = 0; i < 1000; ++i) {
            ids.push_back("user-" + std::to_string(i));
        }
        community->downloadBasicProfiles(ids);
        queue->runPending();
    }
    ~Filled() {
        community->finalize();
        queue->shutdown();
        MainQueue::install(previous);
    }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;
    Filled(Filled&&) = delete;
    Filled& operator=(Filled&&) = delete;
};

// The user is in all four catalogs; the same record again only moves its time.
void BM_UpdateUserCacheSameContent(benchmark::State& state) {
    Filled filled(1);
    User user = *filled.community->getUser("user-5");
    for (auto _ : state) {
        user.fetchedAt += std::chrono::microseconds(1);
        filled.community->updateUserCache(user);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateUserCacheSameContent)->Unit(benchmark::kMicrosecond);

// A changed record replaces the cached one and the entries of the catalogs that hold it.
void BM_UpdateUserCacheChanged(benchmark::State& state) {
    Filled filled(1);
    std::vector<User> users(2, *filled.community->getUser("user-5"));
    users[1].property.parameter.nickname = "Renamed";
    std::size_t turn = 0;
    for (auto _ : state) {
        filled.community->updateUserCache(users[++turn % 2]);
        if (turn % 64 == 0) {
            state.PauseTiming();
            filled.queue->runPending();  // the posts of key 15 wait for the main thread
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_UpdateUserCacheChanged)->Unit(benchmark::kMicrosecond);

void BM_SearchedCatalogJson240(benchmark::State& state) {
    Filled filled(10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(filled.community->getSearchedCatalogJsonString());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SearchedCatalogJson240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
