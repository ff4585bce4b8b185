#include <Activity.h>
#include <JsonSerializer.h>
#include <ProfileManager.h>
#include <ProfileV1.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** A web-form profile of about 200 KB: long favourite and blocked lists. */
std::string largeProfile() {
    std::string ids;
    for (int i = 0; ids.size() < 95000; ++i) {
        ids += (i == 0 ? "\"user-" : ",\"user-") + std::to_string(i) + "\"";
    }
    return R"({"userId":"me","idProvider":"hvid-jp","nickname":"N","profileText":"T","publishStatus":"open",)"
           R"("avatar":{"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}},"socialLinks":{},)"
           R"("profileLinked":{"type":"twitter"},"autoTweet":{"roomCreated":true},"favoriteProducts":["p"],)"
           R"("favoriteGenres":["g"],"favoriteUsers":[)" +
           ids + R"(],"blockedUsers":[)" + ids +
           R"(],"isBeginner":false,"lastPlayedPart":{"part":"bass"},"languages":["en"],)"
           R"("currentState":{"state":"online"},"updatedAt":1,"version":1,"customPartHistory":["a"]})";
}

void BM_ReadLargeProfile(benchmark::State& state) {
    const std::string body = largeProfile();
    for (auto _ : state) {
        const auto web = JsonSerializer::deserialize<ProfileV1>(body);
        Profile profile = web->profileV2();
        benchmark::DoNotOptimize(profile);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_ReadLargeProfile);

void BM_GroupThousandActivities(benchmark::State& state) {
    std::vector<Activity> activities(1000);
    for (std::size_t i = 0; i < activities.size(); ++i) {
        activities[i].type = ActivityType::connectUser;
        activities[i].timestamp = 1700000000 + static_cast<std::int64_t>(i) * 600;
        activities[i].roomName = "room-" + std::to_string(i / 7 % 5);
        activities[i].connectedUserId = "user-" + std::to_string(i % 13);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(groupSessions(activities));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_GroupThousandActivities);

/** Answers the profile download at once with the body given. */
class ImmediateAccess final : public ProfileAccessDelegate {
public:
    explicit ImmediateAccess(std::string body) : m_body(std::move(body)) {}
    bool downloadAvatarCatalog(WebResultCallback) override { return false; }
    bool downloadSpecialAvatarCatalog(WebResultCallback) override { return false; }
    bool downloadGenreDictionary(WebResultCallback) override { return false; }
    bool downloadProductDictionary(WebResultCallback) override { return false; }
    bool downloadPartDictionary(WebResultCallback) override { return false; }
    bool downloadMyProfile(WebResultCallback callback) override {
        return callback(WebResponse{0, {}, m_body});
    }
    bool downloadMyActivities(WebResultCallback) override { return false; }

private:
    std::string m_body;
};

std::shared_ptr<ProfileManager> heldProfile() {
    static const auto access = std::make_shared<ImmediateAccess>(largeProfile());
    static const std::shared_ptr<ProfileManager> manager = [] {
        auto made = std::make_shared<ProfileManager>(nullptr, access, nullptr);
        made->downloadProfile();
        return made;
    }();
    return manager;
}

void BM_GetProfileCopies(benchmark::State& state) {
    const std::shared_ptr<ProfileManager> manager = heldProfile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->getProfile());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_GetProfileCopies)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
