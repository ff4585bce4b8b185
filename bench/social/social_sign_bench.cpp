// The cost of signing one request (parameters, base text, HMAC-SHA1, header), without the exchange.

#include <social_client.h>
#include <social_client_internal.h>

#include <benchmark/benchmark.h>

namespace {

void BM_OauthSign(benchmark::State& state) {
    const OAUTH_TOKENSET consumer{"consumer-key-0123456789", "consumer-secret-0123456789abcdef", ""};
    const OAUTH_TOKENSET token{"4711-access-token-0123456789", "access-secret-0123456789abcdef", "4711"};
    // The blanks, the ampersand and the two UTF-8 bytes of one accented letter give the
    // percent-encoding something to do.
    const OAUTH_PARAMS request_params{
        {"status", "A status of some length, with blanks & marks \xC3\xA9 to encode."}};
    // Made once, and the timestamp below is constant, so each pass signs the same input and the
    // nonce's cost stays out of this figure.
    const std::string nonce = oauth_make_nonce();
    for (auto _ : state) {
        // Both are new on each pass, so nothing from an earlier signing is left in them. Their
        // construction and destruction count towards the time.
        OAUTH_PARAMS oauth_params;
        OAUTH_SIGNED_REQUEST request;
        const bool ok = oauth_sign(true, "https://api.social.example/1.1/statuses/update.json", consumer,
                                   &token, oauth_params, request_params, 1700000000, nonce, request);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(request.authorization.data());
    }
}
BENCHMARK(BM_OauthSign);

void BM_OauthNonce(benchmark::State& state) {
    for (auto _ : state) {
        const std::string nonce = oauth_make_nonce();
        benchmark::DoNotOptimize(nonce.data());
    }
}
BENCHMARK(BM_OauthNonce);

}  // namespace

BENCHMARK_MAIN();
