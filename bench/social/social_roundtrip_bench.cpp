// A signed status POST to the local "social" listener over HTTPS, verified there with python3-oauthlib:
// the whole exchange as a caller sees it (the listener's own verification included).

#include <social_client.h>

#include <DeploymentParams.h>
#include <SocialStandin.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <picojson.h>

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// Returns the text as a quoted JSON string with its escapes, so a path or secret can be spliced
// into the hand-written JSON below without breaking it.
std::string jsonText(const std::string& text) {
    return picojson::value(text).serialize();
}

void BM_SignedPostRoundTrip(benchmark::State& state) {
    veltrano_test::TempFolder folder("social-bench");
    veltrano::test::TestCa ca(folder.path().string());
    veltrano::test::SocialStandin standin(ca.issue("localhost", {"127.0.0.1"}), ca.certPath());
    const std::string consumer_secret = veltrano::test::randomHex(16);
    const std::string access_secret = veltrano::test::randomHex(16);
    standin.control("configure", "{\"consumerKey\":\"ck\",\"consumerSecret\":" + jsonText(consumer_secret) +
                                     ",\"accessToken\":\"4711-at\",\"accessSecret\":" +
                                     jsonText(access_secret) + ",\"userId\":\"4711\"}");
    const std::string path = folder.file("deployment.json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed on below.
    std::ofstream(path) << "{\"trusted_CAs\":" << jsonText(ca.certPath())
                        << ",\"social_api_url\":" << jsonText(standin.origin())
                        << ",\"social_consumer_key\":\"ck\",\"social_consumer_secret\":"
                        << jsonText(consumer_secret) << "}";
    qlconstparam::setDeploymentFile(path);
    // Token, secret and user id must equal those given to the listener in "configure", since the
    // listener checks the signature with its own copy.
    const OAUTH_TOKENSET access{"4711-at", access_secret, "4711"};
    for (auto _ : state) {
        if (twitter_update(access, "a benchmark status") != SOCIAL_RESULT_OK) {
            state.SkipWithError("the listener refused the request");
            break;
        }
        // Clearing the list is itself an exchange with the listener, so it stays outside the
        // measured time.
        state.PauseTiming();
        standin.control("clear", "{}");  // keeps the listener's request list from growing
        state.ResumeTiming();
    }
    qlconstparam::setDeploymentFile("");
}
// The count is fixed at 100 posts instead of being chosen by the library.
BENCHMARK(BM_SignedPostRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
