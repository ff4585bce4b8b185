#include "block_bench_support.h"

#include <sef_block.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Every base type the variation keys reach, from its first preset, at 44.1 and 48 kHz in 128-frame calls
// on pink noise: ns per frame, the share of one core and the allocations while processing; at the end a
// table of the types, worst first. BM_TypeChange switches a block through all of them in turn, each change
// faded out, reset while silent and faded in.
namespace {

using bench_effects::kCall;
using bench_effects::Pink;

struct TypeKey {
    uint32_t base;
    int msb;
    int lsb;
};

std::vector<TypeKey> g_types;

std::unique_ptr<heff::dmi::up::sef::BlockU5m> Block(const TypeKey& t, float rate) {
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    uint16_t u[32] = {}, h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, h);
    block->SetType(t.base, u, h);
    return block;
}

void BM_EveryType(benchmark::State& state, TypeKey t, float rate) {
    auto block = Block(t, rate);
    const std::vector<float> left = Pink(48000, 1), right = Pink(48000, 2);
    std::vector<float> outL(kCall), outR(kCall);
    float* out[2] = {outL.data(), outR.data()};
    size_t at = 0;
    const auto call = [&] {
        float* in[2] = {const_cast<float*>(left.data() + at), const_cast<float*>(right.data() + at)};
        block->Process(in, out, kCall);
        at = at + 2 * kCall > left.size() ? 0 : at + kCall;
    };
    for (int k = 0; k < 400; ++k) {
        call();  // the selection and its fade-in
    }
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        call();
        benchmark::DoNotOptimize(outL.data());
    }
    const auto allocations = static_cast<double>(bench_AllocationCount() - before);
    const double frames = static_cast<double>(state.iterations()) * kCall;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] =
        benchmark::Counter(frames / (static_cast<double>(rate) * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = allocations;
}

// One switch per iteration to the next type of the list, run until the new type has faded in.
void BM_TypeChange(benchmark::State& state) {
    auto block = Block(g_types.front(), 48000.0f);
    std::vector<float> quiet(kCall, 0.0f);
    float* io[2] = {quiet.data(), quiet.data()};
    size_t next = 1;
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        const TypeKey& t = g_types[next];
        uint16_t u[32] = {}, h[32] = {};
        uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, u);
        uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, h);
        block->SetType(t.base, u, h);
        for (int k = 0; k < 40; ++k) {
            block->Process(io, io, kCall);
        }
        next = (next + 1) % g_types.size();
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}

/** Collects each run's ns per frame for the closing table while the console shows the runs. */
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const auto it = r.counters.find("ns_per_frame");
            if (it != r.counters.end()) {
                // The counter arrives as seconds per frame.
                rows.push_back({r.benchmark_name(), it->second.value * 1e9});
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintTable() const {
        std::vector<std::pair<std::string, double>> sorted = rows;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        std::printf("\n%-40s %12s %10s\n", "type/rate", "ns/frame", "% core");
        for (const auto& [name, ns] : sorted) {
            // ns per frame x frames per second / 1e9 x 100: at 48 kHz ns x 0.0048 %.
            const double rate = name.find("48000") != std::string::npos ? 48000.0 : 44100.0;
            std::printf("%-40s %12.1f %10.3f\n", name.c_str(), ns, ns * rate * 1e-7);
        }
    }

private:
    std::vector<std::pair<std::string, double>> rows;
};

}  // namespace

int main(int argc, char** argv) {
    for (const uef::PresetEffectType& p : uef::uef_tVariationPresets) {
        if (std::none_of(g_types.begin(), g_types.end(),
                         [&](const TypeKey& t) { return t.base == p.baseType; })) {
            g_types.push_back({p.baseType, static_cast<int>(p.key >> 8), static_cast<int>(p.key & 0xFF)});
        }
    }
    for (const TypeKey& t : g_types) {
        for (const float rate : {44100.0f, 48000.0f}) {
            const std::string name =
                "BM_EveryType/" + std::to_string(t.base) + "/" + std::to_string(static_cast<int>(rate));
            benchmark::RegisterBenchmark(name.c_str(), BM_EveryType, t, rate);
        }
    }
    benchmark::RegisterBenchmark("BM_TypeChange", BM_TypeChange)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
