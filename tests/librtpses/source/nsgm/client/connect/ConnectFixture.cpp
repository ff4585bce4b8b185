#include "ConnectFixture.h"

#include <DeploymentParams.h>
#include <NsgmCryptBox.h>
#include <WaitUntil.h>
#include <log_if.h>
#include <vtinternallog.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace nsgm_connect_test {

using nsgm_manager_test::processLoopback;
using veltrano::standin::RendezvousProtocol;

namespace {

uint32_t view_worker(void* arg) {
    auto* view = static_cast<HandleView*>(arg);
    const uint32_t handle = view->state;
    const nsgm_handle_rec& h = g_nsgm.handles[handle];
    HandleView v;
    v.state = h.state;
    v.member_id = h.param.member_id;
    v.trial_member = h.trial.member;
    v.port_index = h.trial.port_index;
    v.budget = h.trial.budget;
    v.base_port = h.trial.base_port;
    for (uint32_t i = 0; i < NSGM_MEMBER_COUNT; ++i) {
        v.member_states[i] = h.members[i].state;
    }
    v.live_deadline0 = h.members[0].live_deadline;
    v.local_port0 = h.members[0].ports[0].local_port;
    if (h.trial.member < NSGM_MEMBER_COUNT) {
        const nsgm_member_rec& m = h.members[h.trial.member];
        v.trial_state = m.state;
        const uint32_t index = h.trial.port_index < NSGM_MAX_PORTS ? h.trial.port_index : 0;
        v.learned_port0 = m.ports[index].learned_port;
    }
    *view = v;
    return 0;
}

socklen_t sockaddrOf(const netc_addr& a, uint16_t port, sockaddr_storage& out) {
    out = sockaddr_storage{};
    if (a.family == NETC_AF_INET6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        std::memcpy(&sa->sin6_addr, a.addr, 16);
        return sizeof(sockaddr_in6);
    }
    auto* sa = reinterpret_cast<sockaddr_in*>(&out);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    std::memcpy(&sa->sin_addr, a.addr, 4);
    return sizeof(sockaddr_in);
}

uint16_t portOf(const sockaddr_storage& sa) {
    return ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&sa)->sin_port);
}

}  // namespace

HandleView viewOf(uint32_t handle) {
    HandleView view;
    view.state = handle;
    nsgm_test_run(view_worker, &view);
    return view;
}

FakeMember::FakeMember(const netc_addr& address, const netc_addr& manager)
    : m_address(address), m_manager(manager) {
    sockaddr_storage sa{};
    socklen_t length = sockaddrOf(address, 0, sa);
    m_fd = socket(sa.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&sa), length) != 0) {
        ADD_FAILURE() << "fake member socket";
        return;
    }
    length = sizeof sa;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &length);
    m_port = portOf(sa);
}

FakeMember::~FakeMember() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

std::optional<Opened> FakeMember::receive(const uint8_t* key, std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() < 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        uint8_t buf[2048];
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
        if (got <= 0) {
            continue;
        }
        const auto plain = NsgmCryptBox::decrypt_bin(buf, static_cast<size_t>(got), key, 16);
        if (plain.empty()) {
            continue;
        }
        return Opened{plain, portOf(from), static_cast<size_t>(got)};
    }
}

std::optional<Opened> FakeMember::receiveTry(const uint8_t* key, std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return std::nullopt;
        }
        auto opened = receive(key, left);
        if (!opened) {
            return std::nullopt;
        }
        if (opened->plain[0] == 10 || opened->plain[0] == 138) {
            return opened;
        }
    }
}

bool FakeMember::hasQueued() const {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

void FakeMember::drain() const {
    uint8_t buf[2048];
    while (hasQueued()) {
        recv(m_fd, buf, sizeof buf, 0);
    }
}

void FakeMember::send(uint16_t port, const std::vector<uint8_t>& plain, const uint8_t* key) const {
    const auto sealed = NsgmCryptBox::encrypt(plain.data(), plain.size(), key, 16);
    sockaddr_storage to{};
    const socklen_t length = sockaddrOf(m_manager, port, to);
    sendto(m_fd, sealed.data(), sealed.size(), 0, reinterpret_cast<sockaddr*>(&to), length);
}

static bool ipv6LoopbackUsable() {
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return bound;
}

void ConnectFixture::SetUp() {
    if (m_ipv6 && !ipv6LoopbackUsable()) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    }
    Recorder::instance().reset();
    qlconstparam::setDeploymentFile(nsgm_manager_test::Pki::instance().deploymentFile());
    log_if_init();
    log_if_set_event_sink(
        [](const log_if_event_record* record, void*) -> int32_t {
            nsgm_manager_test::Recorded r;
            r.kind = nsgm_manager_test::Recorded::kUsage;
            r.code = static_cast<uint32_t>(record->value);
            for (const auto& field : record->integers) {
                if (field.name == nullptr) {
                    break;
                }
                if (std::string(field.name) == "error_code") {
                    r.value = static_cast<uint32_t>(field.value);
                }
                if (std::string(field.name) == "remote_rtpsesid") {
                    r.sender = static_cast<uint32_t>(field.value);
                }
            }
            for (const auto& field : record->strings) {
                if (field.name == nullptr || field.value == nullptr) {
                    break;
                }
                if (std::string(field.name) == "remote_ip_upper") {
                    r.sender_text = field.value;
                }
            }
            Recorder::instance().add(r);
            return 0;
        },
        nullptr);
    ASSERT_EQ(netc_initModule(), 0u);
    if (getenv("NSGM_DEBUG_LOG") != nullptr) {
        VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        VELTRANO::IVTInternalLog::getSingletonInstance()->start(getenv("NSGM_DEBUG_LOG"));
    }
    nsgm_md_set_manual_clock(true, nsgm_manager_test::kStartTick);
    netc_addr local = processLoopback();
    if (m_ipv6) {
        netc_pton(NETC_AF_INET6, "::1", &local);
    }
    nsgm_md_set_local_addr(&local);
    m_server = std::make_unique<ConnectServer>(
        m_protocol, m_ipv6 ? std::string("::1") : nsgm_manager_test::processLoopbackText());
    veltrano::standin::RendezvousConfig config;
    config.cert_path = nsgm_manager_test::Pki::instance().serverCert().cert_path;
    config.key_path = nsgm_manager_test::Pki::instance().serverCert().key_path;
    config.handler = m_server->handler();
    if (m_ipv6) {
        config.address = "::1";
    }
    m_standin = std::make_unique<veltrano::standin::RendezvousStandin>(config);
    m_protocol.attach(m_standin.get());
    m_server->attach(m_standin.get());
    // The tests introduce members themselves.
    veltrano::standin::RendezvousKnobs knobs = m_protocol.knobs();
    knobs.auto_introduce = false;
    m_protocol.setKnobs(knobs);
    nsgm_test_allow_same_group(true);
    ASSERT_EQ(nsgm_InitModule(), 0u);
    m_started = true;
}

void ConnectFixture::TearDown() {
    ManagerFixture::TearDown();
    nsgm_test_allow_same_group(false);
    m_server.reset();
}

nsgm_group_param ConnectFixture::paramFor(const MemberName& name, uint32_t port_count) const {
    nsgm_group_param p = param(name.group, name.text);
    p.realm_id = name.realm;
    p.port_count = port_count;
    if (m_ipv6) {
        p.server.addr = netc_addr{};
        netc_pton(NETC_AF_INET6, "::1", &p.server.addr);
    }
    return p;
}

uint32_t ConnectFixture::joinAs(const MemberName& name, uint32_t port_count) {
    const uint32_t handle = create(paramFor(name, port_count));
    join(handle);
    return handle;
}

bool ConnectFixture::waitView(uint32_t handle, const std::function<bool(const HandleView&)>& pred,
                              std::chrono::milliseconds deadline) {
    return VELTRANO::TestLoopback::waitUntil([&] { return pred(viewOf(handle)); }, deadline,
                                             std::chrono::milliseconds(2));
}

size_t ConnectFixture::eventCount(uint32_t handle, uint32_t event) const {
    return Recorder::instance().events(handle, event).size();
}

bool ConnectFixture::waitEvent(uint32_t handle, uint32_t event, size_t n) {
    return Recorder::instance().waitFor([&] { return eventCount(handle, event) >= n; });
}

std::vector<uint8_t> ConnectFixture::tryRecord(const MemberName& to, uint32_t from_id,
                                               const std::string& from_text, uint8_t param,
                                               uint16_t value) const {
    auto m = RendezvousProtocol::header(10, param, value, to.realm, to.group, from_text);
    RendezvousProtocol::put32(m, 200, from_id);
    RendezvousProtocol::put32(m, 204, m_server->idOf(to));
    return m;
}

std::vector<veltrano::standin::RendezvousMessage> ConnectFixture::sent(uint8_t type) const {
    return m_server->received(type);
}

}  // namespace nsgm_connect_test
