// The account's costs at start-up and at every login: "id.json" saved (three encryptions: the
// installation id and both tokens) and loaded (three decryptions), with a login module that refuses, so
// no exchange starts.
#include <IdSystem.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <LocalEncryption.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLLoginDummy.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// Stands in for the application's lifecycle with fixed answers. The setters drop what they are
// given, so nothing the account reports changes what it reads later, and each iteration meets the
// same states.
class States final : public LifecycleDataSource, public LifecycleDelegate {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override { return LoginState::unknown; }
    LoginProcessingState getLoginProcessingState() const override { return LoginProcessingState::idle; }
    ProfileState getProfileState() const override { return ProfileState::none; }
    SessionState getSessionState() const override { return SessionState::none; }
    bool hasLoginContext() const override { return false; }
    void setAppState(AppState) override {}
    void setLoginState(LoginState) override {}
    void setLoginProcessingState(LoginProcessingState) override {}
    void setSessionState(SessionState) override {}
};

// Supplies the lifecycle object alone, the same one as data source and as delegate; the other
// collaborators are null, so their work is not part of the figures.
class Dependency final : public IdSystemDependency {
public:
    std::shared_ptr<States> states = std::make_shared<States>();
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return states; }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override { return states; }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return nullptr; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return nullptr; }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return nullptr; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return nullptr; }
    std::shared_ptr<ILogContext> logContextDelegate() const override { return nullptr; }
    QLApp* engine() const override { return nullptr; }
};

// The login seam captures `this` and hands out the address of `refusing`, so a Fixture must stay
// where it was built. `refusing` is declared before `account` and is therefore destroyed after it.
struct Fixture {
    std::filesystem::path folder;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<Dependency> dependency = std::make_shared<Dependency>();
    qllogin::QLLoginDummy refusing;
    std::shared_ptr<IdSystem> account;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-id-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with
        // a terminating null.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        folder = mkdtemp(name.data()) != nullptr ? std::filesystem::path(name.data())
                                                 : std::filesystem::temp_directory_path();
        // Installed before the account is made, so that what it posts to the main queue lands in
        // this one, which the benchmarks drain by hand with runPending.
        MainQueue::install(queue);
        LocalEncryption::install(folder.string(), nullptr, "bench");
        IdSystem::Seams seams;
        seams.loginModule = [this](qllogin::LoginUserCountry) { return &refusing; };
        account = std::make_shared<IdSystem>(dependency, nullptr, nullptr, nullptr, seams);
        account->initialize((folder / "id.json").string(), "https://id.example/");
        account->setIndividualId(IdSystem::generateIndividualId());
        account->setCountryCode("JP");
        // Tokens of a member-ID service's usual sizes.
        account->setAccessToken(std::string(900, 'a') + "." + std::string(300, 'b') + "." +
                                std::string(43, 'c'));
        // The access token set above has three parts joined by dots and comes to 900 + 1 + 300 + 1
        // + 43 = 1245 characters, against 43 for this one.
        account->setRefreshToken(std::string(43, 'r'));
        // Puts the file in place during set-up, so the load benchmark has something to read even
        // when it is run alone.
        account->save();
    }
    ~Fixture() {
        account->finalize();
        // Drained after finalize while the account and the queue still exist, and before the
        // folder goes.
        queue->runPending();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    // Built by whichever benchmark asks first and shared from then on. Both ask before their timed
    // loop, so the set-up is not measured, even though the library may call a benchmark function
    // several times.
    static Fixture made;
    return made;
}

void BM_IdSystemSave(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.account->save();
    }
    // Outside the loop, so work that the saves leave on the queue is not part of the measured
    // time.
    f.queue->runPending();
}
BENCHMARK(BM_IdSystemSave);

void BM_IdSystemLoad(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.account->load();
        benchmark::DoNotOptimize(f.account->getRefreshToken());
        // Inside the loop, unlike in the save benchmark: what a load leaves on the queue counts
        // towards its time and does not pile up across iterations.
        f.queue->runPending();
    }
}
BENCHMARK(BM_IdSystemLoad);

}  // namespace

BENCHMARK_MAIN();
