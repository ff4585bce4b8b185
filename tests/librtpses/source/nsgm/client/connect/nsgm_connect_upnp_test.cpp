// The mapping branch of a member connection: a member out of retries with UPnP on waits for a port
// mapping from the UPnP worker (state 5), which maps on the gateway stand-in; the mapped join then goes
// over the main connection. The gateway and SSDP seams keep every request on loopback.
#include "ConnectFixture.h"

#include <IgdStandin.h>
#include <nsgm_md.h>
#include <nsgm_upnp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace nsgm_connect_test {
namespace {

using nsgm_manager_test::processLoopback;
using nsgm_manager_test::processLoopbackText;

constexpr auto kWait = std::chrono::seconds(10);
constexpr uint32_t kLowerId = 5;
const std::string kFakeText = "fake";

uint32_t loopback1() {
    in_addr a{};
    inet_pton(AF_INET, "127.0.0.1", &a);
    return a.s_addr;
}

class UpnpBranchTest : public ConnectFixture {
protected:
    void SetUp() override {
        ConnectFixture::SetUp();
        nsgm_md_upnp_set_gateway_seam(loopback1());
        nsgm_md_upnp_set_ssdp_destination(loopback1(), 9);
        m_fake = std::make_unique<FakeMember>(processLoopback());
        for (auto& k : m_key) {
            k = 0x42;
        }
    }
    void TearDown() override {
        nsgm_md_upnp_hold(false);
        m_fake.reset();
        ConnectFixture::TearDown();  // ends the manager: the worker releases what is left
        m_igd.reset();
        nsgm_md_upnp_set_ssdp_destination(0, 0);
        nsgm_md_upnp_set_gateway_seam(0);
    }
    veltrano::test::IgdStandin& startIgd(veltrano::test::IgdOptions options = {}) {
        m_igd = std::make_unique<veltrano::test::IgdStandin>(std::move(options));
        nsgm_md_upnp_set_ssdp_destination(loopback1(), m_igd->ssdpPort());
        return *m_igd;
    }
    /** UPnP on, the fake introduced, its start taken: A punches. */
    void punch() {
        ASSERT_EQ(nsgm_EnableUPnP(1), 0u);
        m_a = joinAs(nameA());
        m_server->introduceFake(nameA(), kLowerId, kFakeText, processLoopbackText());
        ASSERT_TRUE(m_server->waitCount(8, 1));
        m_server->sendStart(nameA(), kLowerId, 0, m_fake->port(), m_key, {1, 2, 3});
        ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_PUNCHING; }));
    }
    /** The fake retries with no retry left (terminate 0x40): A has no budget either and asks for a mapping.
     */
    void fakeOutOfRetries() { m_server->sendRelayed(nameA(), 11, 0x40, 0, kLowerId, kFakeText, {}); }

    std::vector<veltrano::standin::RendezvousMessage> joinsOverMain() const {
        std::vector<veltrano::standin::RendezvousMessage> out;
        for (const auto& m : sent(8)) {
            if (m.peer_port == nsgm_test_main_port()) {
                out.push_back(m);
            }
        }
        return out;
    }

    std::unique_ptr<veltrano::test::IgdStandin> m_igd;
    std::unique_ptr<FakeMember> m_fake;
    std::array<uint8_t, 32> m_key{};
    uint32_t m_a = 0;
};

TEST_F(UpnpBranchTest, MappedJoinGoesOverTheMainConnectionWith0x80AndTheMappedPort) {
    veltrano::test::IgdOptions o;
    o.soap_refusals = 1;  // the mapped port is then 25004..25053, unlike any local port
    auto& gw = startIgd(o);
    punch();
    nsgm_md_upnp_hold(true);
    fakeOutOfRetries();
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_MAPPING; }));
    const uint16_t local = viewOf(m_a).local_port0;  // the retry opened a fresh socket
    EXPECT_EQ(viewOf(m_a).base_port, 0);
    const size_t joins_before = sent(8).size();
    nsgm_md_upnp_hold(false);
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_START; }));
    const auto soap = gw.soapReceived();
    ASSERT_EQ(soap.size(), 2u);
    EXPECT_EQ(soap[1].args.at("NewInternalPort"), std::to_string(local));
    EXPECT_EQ(soap[1].args.at("NewInternalClient"), processLoopbackText());
    const uint16_t mapped = static_cast<uint16_t>(std::stoi(soap[1].args.at("NewExternalPort")));
    ASSERT_GE(mapped, 25004);

    advance(50);  // the first step of the new trial sends the join
    ASSERT_TRUE(m_server->waitCount(8, joins_before + 1));
    const auto main_joins = joinsOverMain();
    ASSERT_FALSE(main_joins.empty());
    const auto& join = main_joins.back().bytes;
    EXPECT_EQ(join[1], 0xC0);  // port 0, mapped, no retry left
    EXPECT_EQ((join[2] << 8) | join[3], mapped);

    // A start for the mapped port: punching follows; the member's failure releases its mapping.
    m_server->sendStart(nameA(), kLowerId, 0, m_fake->port(), m_key, {1, 2, 3});
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_PUNCHING; }));
    m_server->sendRelayed(nameA(), 11, 0x80, 0, kLowerId, kFakeText, {});
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_FAILED));
    EXPECT_TRUE(gw.waitFor([&] { return gw.upnpMappings().empty(); }));
    EXPECT_EQ(gw.soapReceived().back().action, "DeletePortMapping");
}

TEST_F(UpnpBranchTest, MappingWaitRunsOutAfter6500Milliseconds) {
    startIgd();
    punch();
    nsgm_md_upnp_hold(true);  // the mapping never comes back
    fakeOutOfRetries();
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_MAPPING; }));
    advance(6499);
    flush(m_a);
    EXPECT_EQ(viewOf(m_a).trial_state, NSGM_MEMBER_WAIT_MAPPING);
    advance(1);
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_START; }));
    bool timeout_reported = false;
    for (const auto& u : Recorder::instance().usage()) {
        timeout_reported =
            timeout_reported || (u.code == 1 && (u.value & 0xFu) == 3 && ((u.value >> 20) & 0xFu) == 5);
    }
    EXPECT_TRUE(timeout_reported);
    // The late outcome finds nobody waiting for it.
    nsgm_md_upnp_hold(false);
}

// Holds a UDP port on the wildcard address.
struct HeldPort {
    explicit HeldPort(uint16_t port) : fd(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        ok = bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0;
    }
    ~HeldPort() { close(fd); }
    int fd;
    bool ok = false;
};

TEST_F(UpnpBranchTest, NoNatPmpSocketTurnsUpnpOffWithAUsageEventOfKind2) {
    veltrano::test::IgdOptions o;
    o.ssdp_answers = false;  // no IGD: NAT-PMP, whose local ports are all taken
    auto& gw = startIgd(o);
    std::vector<std::unique_ptr<HeldPort>> held;
    for (uint16_t port : {20675, 20931, 21187, 21443}) {
        held.push_back(std::make_unique<HeldPort>(port));
        ASSERT_TRUE(held.back()->ok);
    }
    punch();
    fakeOutOfRetries();
    ASSERT_TRUE(Recorder::instance().waitFor([] {
        for (const auto& u : Recorder::instance().usage()) {
            if (u.code == 2) {
                return true;
            }
        }
        return false;
    }));
    std::vector<nsgm_manager_test::Recorded> kind2;
    for (const auto& u : Recorder::instance().usage()) {
        if (u.code == 2) {
            kind2.push_back(u);
        }
    }
    ASSERT_EQ(kind2.size(), 1u);
    EXPECT_EQ(kind2[0].value, 0xFAEE0002u);
    EXPECT_EQ(kind2[0].sender, kLowerId);
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_WAIT_START; }));
    // The trial again, now without UPnP: out of retries once more, the member fails instead of mapping.
    advance(50);
    m_server->sendStart(nameA(), kLowerId, 0, m_fake->port(), m_key, {1, 2, 3});
    ASSERT_TRUE(waitView(m_a, [](const HandleView& v) { return v.trial_state == NSGM_MEMBER_PUNCHING; }));
    fakeOutOfRetries();
    ASSERT_TRUE(waitEvent(m_a, NSGM_EVCD_MEMBER_FAILED));
    EXPECT_TRUE(joinsOverMain().empty());
    EXPECT_EQ(gw.ssdpReceived().size(), 3u);  // the one failed discovery, no second mapping request
}

}  // namespace
}  // namespace nsgm_connect_test
