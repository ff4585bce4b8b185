// The cost of turning an application address into a command: join links (Base64 of the join text, so
// the decoder runs over the whole body) and login redirects (plain queries), from 100 B to 64 KiB, the
// longest redirect the login window hands on.

#include <Base64Codec.h>
#include <UriCommand.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace VELTRANO;

/** "veltrano2:" and the Base64 of a join text whose group name fills it to about `bytes`. */
std::string joinLink(std::size_t bytes) {
    const std::string head = "joingroup?room_id=R-1&mode=1&password=a%2Bb+c&groupname=";
    const std::size_t body = bytes * 3 / 4;
    const std::string text = head + std::string(body > head.size() ? body - head.size() : 1, 'g');
    return "veltrano2:" + Base64Codec::encode(text);
}

/** A login redirect of about `bytes`: the code fills it. */
std::string loginRedirect(std::size_t bytes) {
    const std::string head = "veltrano2:login?state=0123456789abcdef&new_user=false&code=";
    return head + std::string(bytes > head.size() ? bytes - head.size() : 1, 'c');
}

void BM_BuildJoinLink(benchmark::State& state) {
    const std::string uri = joinLink(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto command = UriCommandBuilder::build(uri);
        benchmark::DoNotOptimize(command);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(uri.size()));
}
BENCHMARK(BM_BuildJoinLink)->RangeMultiplier(4)->Range(100, 64 << 10);

void BM_BuildLoginRedirect(benchmark::State& state) {
    const std::string uri = loginRedirect(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto command = UriCommandBuilder::build(uri);
        benchmark::DoNotOptimize(command);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(uri.size()));
}
BENCHMARK(BM_BuildLoginRedirect)->RangeMultiplier(4)->Range(100, 64 << 10);

}  // namespace

BENCHMARK_MAIN();
