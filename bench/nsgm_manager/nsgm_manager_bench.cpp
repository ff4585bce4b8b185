// Cost of the manager's thread hand-off and of one loop turn with every handle joined.
#include <nsgm.h>
#include <nsgm_internal.h>
#include <nsgm_md.h>

#include <DeploymentParams.h>
#include <RendezvousProtocol.h>
#include <RendezvousStandin.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <netc.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace {

std::atomic<int> g_joined{0};

void on_result(uint32_t, NSGM_FNCD what, uint32_t result) {
    if (what == NSGM_FNCD_JOIN && result == 0) {
        ++g_joined;
    }
}

void on_event(uint32_t, NSGM_EVCD, void*) {}

/** The manager on a per-process loopback address with one created handle (no server needed). */
class Manager {
public:
    Manager() {
        netc_initModule();
        netc_addr local{};
        netc_pton(NETC_AF_INET4, "127.0.0.1", &local);
        nsgm_md_set_local_addr(&local);
        nsgm_InitModule();
    }
    ~Manager() {
        nsgm_EndModule();
        netc_endModule();
        nsgm_md_set_local_addr(nullptr);
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

nsgm_group_param group(uint16_t server_port, int index) {
    nsgm_group_param p{};
    p.server.port = server_port;
    netc_pton(NETC_AF_INET4, "127.0.0.1", &p.server.addr);
    std::strcpy(p.server_name, "rendezvous.test");
    p.realm_id = 1;
    std::snprintf(p.group_name, sizeof p.group_name, "bench-%d", index);
    std::strcpy(p.member_text, "bench");
    p.port_count = 1;
    p.result_cb = on_result;
    p.event_cb = on_event;
    static const netc_endpoint kNone[2] = {};
    p.portcheck_servers = kNone;
    return p;
}

void BM_MarshalledCall(benchmark::State& state) {
    static std::unique_ptr<Manager> manager;
    static uint32_t handle = 0;
    if (state.thread_index() == 0) {
        manager = std::make_unique<Manager>();
        const nsgm_group_param p = group(9, 0);
        handle = nsgm_CreateHandle(&p);
    }
    nsgm_join_status status{};
    for (auto _ : state) {
        const uint32_t result = nsgm_GetJoinStatus(handle, &status);
        benchmark::DoNotOptimize(result);
    }
    if (state.thread_index() == 0) {
        manager.reset();
    }
}
BENCHMARK(BM_MarshalledCall)->Threads(1)->Threads(4)->UseRealTime();

/** The test CA and the deployment file trusting it; made before the first start of the manager, since the
 *  DTLS client reads its trust once per process. */
struct Pki {
    veltrano_test::TempFolder folder{"nsgm-manager-bench"};
    std::unique_ptr<veltrano::test::TestCa> ca;
    veltrano::test::TestCertificate cert;
    Pki() {
        ca = std::make_unique<veltrano::test::TestCa>(folder.file(""));
        cert = ca->issue("rendezvous.test", {"127.0.0.1"});
        const std::string deployment = folder.file("deployment.json");
        std::ofstream(deployment) << "{\"trusted_CAs\": \"" << ca->certPath() << "\"}\n";
        qlconstparam::setDeploymentFile(deployment);
    }
};

Pki& pki() {
    static Pki instance;
    return instance;
}

void BM_LoopTurnWith13JoinedHandles(benchmark::State& state) {
    const auto& cert = pki().cert;

    veltrano::standin::RendezvousProtocol protocol;
    veltrano::standin::RendezvousConfig config;
    config.cert_path = cert.cert_path;
    config.key_path = cert.key_path;
    config.handler = protocol.handler();
    veltrano::standin::RendezvousStandin standin(config);
    Manager manager;
    g_joined = 0;
    for (int i = 0; i < static_cast<int>(NSGM_HANDLE_COUNT); ++i) {
        const nsgm_group_param p = group(standin.port(), i);
        nsgm_Join(nsgm_CreateHandle(&p));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_joined.load() < static_cast<int>(NSGM_HANDLE_COUNT) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (g_joined.load() != static_cast<int>(NSGM_HANDLE_COUNT)) {
        state.SkipWithError("the handles did not join");
        return;
    }
    for (auto _ : state) {
        // One whole turn (timers of 13 joined handles, the main connection, the request queue).
        nsgm_test_barrier();
    }
}
BENCHMARK(BM_LoopTurnWith13JoinedHandles)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    pki();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
