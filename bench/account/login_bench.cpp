// A browser login from end to end against the local member-ID service over real HTTPS: the authorize
// address made, the browser's GET answered with its redirect, the redirect handed to the login module,
// the code exchanged for both tokens and read. Each iteration is one login; the service is a local
// Python process, so the figure is the login's own cost plus one loopback service's, not a real one's.

#include <DeploymentParams.h>
#include <LoginBrowser.h>
#include <QLLoginHOMCS.h>
#include <TempFolder.h>
#include <WebServicesProcess.h>

#include <benchmark/benchmark.h>
#include <picojson.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qllogin::LoginParam;
using qllogin::LoginResult;

/** The member-ID service of the local web services, trusted and configured through one deployment file. */
struct MemberId {
    veltrano_test::TempFolder folder{"veltrano-login-bench"};
    veltrano::test::WebServicesTrust trust{folder.path().string()};
    veltrano::test::WebServicesProcess process{trust.server, trust.ca.certPath()};

    MemberId() {
        const std::string path = folder.file("deployment.json");
        picojson::object deployment;
        deployment["trusted_CAs"] = picojson::value(trust.ca.certPath());
        deployment["api_client_id_prod"] = picojson::value(std::string("bench-client"));
        deployment["api_client_secret_prod"] = picojson::value(std::string("bench-s3cret"));
        deployment["web_api_default_base_uri"] = picojson::value(process.apiBase());
        std::ofstream(path) << picojson::value(deployment).serialize();
        qlconstparam::setDeploymentFile(path);
        process.control("member-id/deployment", "{\"path\":" + picojson::value(path).serialize() + "}");
    }
};

/** The login results as the module's callback hands them over, from its worker. */
struct Results {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LoginResult> logins;

    /** The next result, waiting up to 20 s; a failed result when none came. */
    LoginResult next() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [this] { return !logins.empty(); })) {
            return {};
        }
        LoginResult result = logins.front();
        logins.erase(logins.begin());
        return result;
    }
};

/** The browser: the redirect's items, empty when the authorize address did not redirect. */
LoginParam browse(const std::string& authorize) {
    std::string location;
    return veltrano_test::followAuthorize(authorize, &location) == -302 ? veltrano_test::queryOf(location)
                                                                        : LoginParam{};
}

void BM_BrowserLogin(benchmark::State& state) {
    MemberId service;
    Results results;
    qllogin::QLLoginHOMCS module(qllogin::QLLoginHOMCS::Seams{[] { return 0; }});
    if (!module.SetLoginUriBase(service.process.apiBase()) ||
        !module.SetLoginResultCallback(&results, [](void* context, const LoginResult& result) {
            auto* self = static_cast<Results*>(context);
            const std::lock_guard lock(self->mutex);
            self->logins.push_back(result);
            self->changed.notify_all();
        })) {
        state.SkipWithError("the login module refused its set-up");
        return;
    }
    std::int64_t failed = 0;
    for (auto _ : state) {
        const LoginParam redirect = browse(module.GetLoginUri());
        const bool started = module.LoginWithParam(redirect);
        failed += started && results.next().success ? 0 : 1;
        // The service's request log and live tokens grow with every login: emptied outside the measured
        // time.
        state.PauseTiming();
        service.process.clear();
        service.process.control("member-id/revoke");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_BrowserLogin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
