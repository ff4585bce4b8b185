#include "NsgmManagerFixture.h"

#include <DeploymentParams.h>
#include <WaitUntil.h>
#include <log_if.h>
#include <netc.h>
#include <vtinternallog.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace nsgm_manager_test {

namespace {

int32_t usage_sink(const log_if_event_record* record, void*) {
    Recorded r;
    r.kind = Recorded::kUsage;
    r.code = static_cast<uint32_t>(record->value);
    for (const auto& field : record->strings) {
        if (field.name == nullptr || field.value == nullptr) {
            break;
        }
        if (std::string(field.name) == "target_module") {
            r.module = field.value;
        }
    }
    for (const auto& field : record->integers) {
        if (field.name == nullptr) {
            break;
        }
        if (std::string(field.name) == "error_code") {
            r.value = static_cast<uint32_t>(field.value);
        }
    }
    Recorder::instance().add(r);
    return 0;
}

}  // namespace

Recorder& Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

void Recorder::add(const Recorded& r) {
    std::function<void(const Recorded&)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_hook;
    }
    if (hook && r.kind != Recorded::kUsage) {
        hook(r);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.push_back(r);
}

void Recorder::onResult(uint32_t handle, NSGM_FNCD what, uint32_t result) {
    Recorded r;
    r.kind = Recorded::kResult;
    r.handle = handle;
    r.code = what;
    r.value = result;
    instance().add(r);
}

void Recorder::onEvent(uint32_t handle, NSGM_EVCD event, void* data) {
    Recorded r;
    r.kind = Recorded::kEvent;
    r.handle = handle;
    r.code = event;
    if ((event == NSGM_EVCD_DATA || event == NSGM_EVCD_GROUP_DATA) && data != nullptr) {
        const auto* received = static_cast<const nsgm_recv_data*>(data);
        r.sender = received->sender_member_id;
        r.data.assign(received->data, received->data + received->length);
        r.from_other_group = received->from_other_group != 0;
        r.other_group = std::string(received->other_group_name, strnlen(received->other_group_name, 128));
        r.sender_text = std::string(received->sender_member_text, strnlen(received->sender_member_text, 64));
    }
    if ((event == NSGM_EVCD_MEMBER_CONNECTED || event == NSGM_EVCD_MEMBER_LEFT ||
         event == NSGM_EVCD_MEMBER_FAILED) &&
        data != nullptr) {
        const auto* member = static_cast<const nsgm_member_info*>(data);
        r.sender = member->member_id;
        r.sender_text = std::string(member->member_text, strnlen(member->member_text, 64));
    }
    instance().add(r);
}

void Recorder::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_all.clear();
    m_hook = nullptr;
}

std::vector<Recorded> Recorder::all() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_all;
}

std::vector<Recorded> Recorder::results(uint32_t handle, uint32_t what) const {
    std::vector<Recorded> out;
    for (const auto& r : all()) {
        if (r.kind == Recorded::kResult && r.handle == handle && r.code == what) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<Recorded> Recorder::events(uint32_t handle, uint32_t event) const {
    std::vector<Recorded> out;
    for (const auto& r : all()) {
        if (r.kind == Recorded::kEvent && r.handle == handle && r.code == event) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<Recorded> Recorder::usage() const {
    std::vector<Recorded> out;
    for (const auto& r : all()) {
        if (r.kind == Recorded::kUsage) {
            out.push_back(r);
        }
    }
    return out;
}

bool Recorder::waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline) const {
    return VELTRANO::TestLoopback::waitUntil(done, deadline);
}

void Recorder::setHook(std::function<void(const Recorded&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

Pki& Pki::instance() {
    static Pki pki;
    return pki;
}

Pki::Pki() {
    if (!m_folder.made()) {
        throw std::runtime_error("no temp folder");
    }
    std::filesystem::create_directory(m_folder.path() / "ca");
    m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
    m_cert = m_ca->issue(kServerName, {"127.0.0.1"});
    m_deployment_file = m_folder.file("deployment.json");
    std::ofstream out(m_deployment_file);
    out << "{\"trusted_CAs\": \"" << m_ca->certPath() << "\"}\n";
}

netc_addr processLoopback() {
    netc_addr addr{};
    addr.family = NETC_AF_INET4;
    addr.addr[0] = 127;
    addr.addr[1] = 0;
    addr.addr[2] = static_cast<uint8_t>(1 + (getpid() / 250) % 250);
    addr.addr[3] = static_cast<uint8_t>(2 + getpid() % 250);
    return addr;
}

std::string processLoopbackText() {
    const netc_addr a = processLoopback();
    return std::to_string(a.addr[0]) + "." + std::to_string(a.addr[1]) + "." + std::to_string(a.addr[2]) +
           "." + std::to_string(a.addr[3]);
}

netc_endpoint endpoint(const std::string& address, uint16_t port) {
    netc_endpoint e{};
    e.port = port;
    netc_pton(NETC_AF_INET4, address.c_str(), &e.addr);
    return e;
}

void ManagerFixture::SetUp() {
    Recorder::instance().reset();
    qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
    log_if_init();
    log_if_set_event_sink(usage_sink, nullptr);
    ASSERT_EQ(netc_initModule(), 0u);
    if (getenv("NSGM_DEBUG_LOG") != nullptr) {
        VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        VELTRANO::IVTInternalLog::getSingletonInstance()->start(getenv("NSGM_DEBUG_LOG"));
    }
    nsgm_md_set_manual_clock(true, kStartTick);
    const netc_addr local = processLoopback();
    nsgm_md_set_local_addr(&local);
    veltrano::standin::RendezvousConfig config;
    config.cert_path = Pki::instance().serverCert().cert_path;
    config.key_path = Pki::instance().serverCert().key_path;
    config.handler = m_protocol.handler();
    m_standin = std::make_unique<veltrano::standin::RendezvousStandin>(config);
    m_protocol.attach(m_standin.get());
    ASSERT_EQ(nsgm_InitModule(), 0u);
    m_started = true;
}

void ManagerFixture::TearDown() {
    if (m_started) {
        EXPECT_EQ(nsgm_EndModule(), 0u);
    }
    m_standin.reset();
    netc_endModule();
    nsgm_md_set_local_addr(nullptr);
    nsgm_md_set_manual_clock(false, 0);
    log_if_set_event_sink(nullptr, nullptr);
    Recorder::instance().reset();
}

nsgm_group_param ManagerFixture::param(const std::string& group, const std::string& text) const {
    nsgm_group_param p{};
    p.server = endpoint("127.0.0.1", m_standin->port());
    std::strncpy(p.server_name, kServerName.c_str(), sizeof p.server_name - 1);
    p.realm_id = kRealm;
    std::strncpy(p.group_name, group.c_str(), sizeof p.group_name - 1);
    std::strncpy(p.member_text, text.c_str(), sizeof p.member_text - 1);
    p.port_count = 1;
    p.result_cb = Recorder::onResult;
    p.event_cb = Recorder::onEvent;
    static const netc_endpoint kNoPortCheck[2] = {};
    p.portcheck_servers = kNoPortCheck;
    return p;
}

uint32_t ManagerFixture::create(const nsgm_group_param& p) {
    const uint32_t handle = nsgm_CreateHandle(&p);
    EXPECT_LT(handle, NSGM_HANDLE_COUNT) << nsgm_ErrorName(handle);
    return handle;
}

uint32_t ManagerFixture::waitResult(uint32_t handle, uint32_t what, size_t n) {
    auto& recorder = Recorder::instance();
    if (!recorder.waitFor([&] { return recorder.results(handle, what).size() >= n; })) {
        return 0xDEAD;
    }
    return recorder.results(handle, what)[n - 1].value;
}

void ManagerFixture::join(uint32_t handle) {
    const size_t before = Recorder::instance().results(handle, NSGM_FNCD_JOIN).size();
    ASSERT_EQ(nsgm_Join(handle), 0u);
    const uint32_t result = waitResult(handle, NSGM_FNCD_JOIN, before + 1);
    if (result != 0) {
        for (const auto& event : m_standin->events()) {
            ADD_FAILURE() << "stand-in event " << event.kind << " from port " << event.peer_port << ": "
                          << std::string(event.data.begin(), event.data.end());
        }
    }
    ASSERT_EQ(result, 0u);
}

void ManagerFixture::advance(uint32_t ms) {
    nsgm_md_advance_clock(ms);
    nsgm_test_barrier();
}

void ManagerFixture::flush(uint32_t handle) {
    const size_t before = Recorder::instance().results(handle, NSGM_FNCD_MEMBER_LIST).size();
    ASSERT_EQ(nsgm_GetMemberList(handle, &m_flush_list), 0u);
    ASSERT_NE(waitResult(handle, NSGM_FNCD_MEMBER_LIST, before + 1), 0xDEADu);
}

uint32_t ManagerFixture::memberIdOf(const std::string& group, const std::string& text) const {
    return m_protocol.memberId(kRealm, group, text);
}

}  // namespace nsgm_manager_test
