// How long a member connection takes on loopback from the join to event_cb 1 (the real clock, the
// stand-in with the connect server in front), and how many tries can be sealed per second.
#include <ConnectServer.h>
#include <NsgmCryptBox.h>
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nsgm_connect_test::ConnectServer;
using nsgm_connect_test::MemberName;

std::mutex g_mutex;
std::vector<uint32_t> g_joined;                          // handles whose join completed
std::vector<std::pair<uint32_t, uint32_t>> g_connected;  // (handle, member id)

void on_result(uint32_t handle, NSGM_FNCD what, uint32_t result) {
    if (what == NSGM_FNCD_JOIN && result == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_joined.push_back(handle);
    }
}

void on_event(uint32_t handle, NSGM_EVCD event, void* data) {
    if (event == NSGM_EVCD_MEMBER_CONNECTED && data != nullptr) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_connected.emplace_back(handle, static_cast<const nsgm_member_info*>(data)->member_id);
    }
}

template <typename Pred>
bool wait_for(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (pred()) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool has_joined(uint32_t handle) {
    return std::find(g_joined.begin(), g_joined.end(), handle) != g_joined.end();
}

bool has_connected(uint32_t handle, uint32_t member) {
    return std::find(g_connected.begin(), g_connected.end(), std::make_pair(handle, member)) !=
           g_connected.end();
}

struct Pki {
    veltrano_test::TempFolder folder{"nsgm-connect-bench"};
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

/** The socket layer, the manager on 127.0.0.1 and the stand-in with the connect server. */
class Rig {
public:
    Rig() : m_server(m_protocol, "127.0.0.1") {
        netc_initModule();
        netc_addr local{};
        netc_pton(NETC_AF_INET4, "127.0.0.1", &local);
        nsgm_md_set_local_addr(&local);
        nsgm_test_allow_same_group(true);
        veltrano::standin::RendezvousConfig config;
        config.cert_path = pki().cert.cert_path;
        config.key_path = pki().cert.key_path;
        config.handler = m_server.handler();
        m_standin = std::make_unique<veltrano::standin::RendezvousStandin>(config);
        m_protocol.attach(m_standin.get());
        m_server.attach(m_standin.get());
        veltrano::standin::RendezvousKnobs knobs = m_protocol.knobs();
        knobs.auto_introduce = false;
        m_protocol.setKnobs(knobs);
        nsgm_InitModule();
    }
    ~Rig() {
        nsgm_EndModule();
        m_standin.reset();
        netc_endModule();
        nsgm_md_set_local_addr(nullptr);
        nsgm_test_allow_same_group(false);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    /** Creates and joins a handle named `text`; the handle, or NSGM_ERR_FAILED. */
    uint32_t join(const std::string& text) {
        nsgm_group_param p{};
        p.server.port = m_standin->port();
        netc_pton(NETC_AF_INET4, "127.0.0.1", &p.server.addr);
        std::strcpy(p.server_name, "rendezvous.test");
        p.realm_id = 1;
        std::strcpy(p.group_name, "bench");
        std::snprintf(p.member_text, sizeof p.member_text, "%s", text.c_str());
        p.port_count = 1;
        p.result_cb = on_result;
        p.event_cb = on_event;
        static const netc_endpoint kNone[2] = {};
        p.portcheck_servers = kNone;
        const uint32_t handle = nsgm_CreateHandle(&p);
        if (handle >= NSGM_HANDLE_COUNT || nsgm_Join(handle) != 0 ||
            !wait_for([&] { return has_joined(handle); })) {
            return NSGM_ERR_FAILED;
        }
        return handle;
    }
    MemberName name(const std::string& text) const { return {1, "bench", text}; }
    ConnectServer& server() { return m_server; }

    /** Exports the connection of `handle` to `member` and closes its sockets. */
    static void release(uint32_t handle, uint32_t member) {
        nsgm_export_info info{};
        if (nsgm_Export(handle, member, &info) == 0) {
            for (uint32_t i = 0; i < info.port_count; ++i) {
                netc_deleteSock(info.ports[i].socket_slot);
            }
        }
    }

private:
    veltrano::standin::RendezvousProtocol m_protocol;
    ConnectServer m_server;
    std::unique_ptr<veltrano::standin::RendezvousStandin> m_standin;
};

int g_run = 0;

void reset_records() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_joined.clear();
    g_connected.clear();
}

// Join of two fresh handles, introduction, tries, until both have event_cb 1.
void BM_JoinToConnectedOneMember(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        reset_records();
        const std::string a_text = "a" + std::to_string(++g_run);
        const std::string b_text = "b" + std::to_string(g_run);
        state.ResumeTiming();
        const uint32_t a = rig.join(a_text);
        const uint32_t b = rig.join(b_text);
        if (a == NSGM_ERR_FAILED || b == NSGM_ERR_FAILED) {
            state.SkipWithError("join failed");
            return;
        }
        const uint32_t id_a = rig.server().idOf(rig.name(a_text));
        const uint32_t id_b = rig.server().idOf(rig.name(b_text));
        rig.server().introduce(rig.name(a_text), rig.name(b_text));
        if (!wait_for([&] { return has_connected(a, id_b) && has_connected(b, id_a); })) {
            state.SkipWithError("not connected");
            return;
        }
        state.PauseTiming();
        Rig::release(a, id_b);
        Rig::release(b, id_a);
        nsgm_CloseHandle(a);
        nsgm_CloseHandle(b);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JoinToConnectedOneMember)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One joined handle and six members that join and are introduced to it one after another; the time runs
// from the first join to the sixth event_cb 1.
void BM_JoinToConnectedSixMembers(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        reset_records();
        const std::string hub_text = "hub" + std::to_string(++g_run);
        state.ResumeTiming();
        const uint32_t hub = rig.join(hub_text);
        if (hub == NSGM_ERR_FAILED) {
            state.SkipWithError("join failed");
            return;
        }
        const uint32_t hub_id = rig.server().idOf(rig.name(hub_text));
        std::vector<std::pair<uint32_t, uint32_t>> members;
        for (int i = 0; i < 6; ++i) {
            const std::string text = "m" + std::to_string(g_run) + "-" + std::to_string(i);
            const uint32_t member = rig.join(text);
            if (member == NSGM_ERR_FAILED) {
                state.SkipWithError("join failed");
                return;
            }
            const uint32_t member_id = rig.server().idOf(rig.name(text));
            rig.server().introduce(rig.name(hub_text), rig.name(text));
            if (!wait_for([&] { return has_connected(hub, member_id) && has_connected(member, hub_id); })) {
                state.SkipWithError("not connected");
                return;
            }
            members.emplace_back(member, member_id);
        }
        state.PauseTiming();
        for (const auto& [member, member_id] : members) {
            Rig::release(hub, member_id);
            Rig::release(member, hub_id);
            nsgm_CloseHandle(member);
        }
        nsgm_CloseHandle(hub);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JoinToConnectedSixMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Sealing one 208-byte try with a port's 16-byte key, as punching does three times per turn.
void BM_SealTry(benchmark::State& state) {
    uint8_t plain[208] = {10, 0x40};
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    NSGM_CRYPT_BUF buf{};
    buf.input = plain;
    buf.input_length = sizeof plain;
    buf.key = key;
    buf.key_length = sizeof key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nsgm_encrypt(&buf));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SealTry);

uint32_t count_punching(void* arg) {
    uint32_t n = 0;
    for (const nsgm_handle_rec& h : g_nsgm.handles) {
        if (h.trial.member < NSGM_MEMBER_COUNT && h.members[h.trial.member].state == NSGM_MEMBER_PUNCHING) {
            ++n;
        }
    }
    *static_cast<uint32_t*>(arg) = n;
    return 0;
}

uint32_t punching_handles() {
    uint32_t n = 0;
    nsgm_test_run(count_punching, &n);
    return n;
}

// The same seal on this thread while two handles punch toward ports that never answer, so the manager
// thread seals three tries per handle every 20 ms beside it (the punching phase lasts 3000 ms).
void BM_SealTryWhilePunching(benchmark::State& state) {
    Rig rig;
    nsgm_connect_test::ConnectKnobs knobs = rig.server().knobs();
    knobs.base_port_shift = 1000;
    rig.server().setKnobs(knobs);
    reset_records();
    const std::string a_text = "pa" + std::to_string(++g_run);
    const std::string b_text = "pb" + std::to_string(g_run);
    const uint32_t a = rig.join(a_text);
    const uint32_t b = rig.join(b_text);
    if (a == NSGM_ERR_FAILED || b == NSGM_ERR_FAILED) {
        state.SkipWithError("join failed");
        return;
    }
    rig.server().introduce(rig.name(a_text), rig.name(b_text));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (punching_handles() < 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (punching_handles() < 2) {
        state.SkipWithError("the handles do not punch");
        return;
    }
    uint8_t plain[208] = {10, 0x40};
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    NSGM_CRYPT_BUF buf{};
    buf.input = plain;
    buf.input_length = sizeof plain;
    buf.key = key;
    buf.key_length = sizeof key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nsgm_encrypt(&buf));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["punching_at_end"] = static_cast<double>(punching_handles());
    nsgm_CloseHandle(a);
    nsgm_CloseHandle(b);
}
BENCHMARK(BM_SealTryWhilePunching)->UseRealTime()->MinTime(1.0);

// Opening one sealed try, as every datagram on a member port is opened before it is looked at.
void BM_OpenTry(benchmark::State& state) {
    uint8_t plain[208] = {10, 0x40};
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const auto sealed = NsgmCryptBox::encrypt(plain, sizeof plain, key, sizeof key);
    NSGM_CRYPT_BUF buf{};
    buf.input = sealed.data();
    buf.input_length = sealed.size();
    buf.key = key;
    buf.key_length = sizeof key;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nsgm_decrypt(&buf));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_OpenTry);

}  // namespace

int main(int argc, char** argv) {
    pki();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
