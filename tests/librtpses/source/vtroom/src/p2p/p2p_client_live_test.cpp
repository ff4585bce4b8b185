// The peer-to-peer client over the real NAT-traversal manager and the rendezvous stand-in on loopback:
// both ends of one connection ticket are requested in this process, meet in the ticket's group and are
// exported, so that the session engine could bind the ports next.

#include <DeploymentParams.h>
#include <IVTRoomP2PClient.h>
#include <PrivateNetwork.h>
#include <RendezvousProtocol.h>
#include <RendezvousStandin.h>
#include <TempFolder.h>
#include <TestCa.h>
#include <VTRoomP2PClientNSGM.h>
#include <WaitUntil.h>
#include <log_if.h>
#include <vtinternallog.h>
#include <netc.h>
#include <nsgm_internal.h>
#include <nsgm_md.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using VELTRANO::IVTRoomP2PClient;
using VELTRANO::P2PConnectionParam;
using VELTRANO::P2PResult;
using VELTRANO::VTRoomP2PClientNSGM;

const std::string kServerName = "rendezvous.test";

// The managers of other test programs that run without the local-address seam bind the manager's fixed
// port range on the wildcard address: one of them could take an exported port before the test finds it
// free. The program runs on a network of its own.
[[maybe_unused]] const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();

class Results final : public VELTRANO::IVTRoomP2PResultCallback {
public:
    void onP2PResultCallback(void* context, const P2PResult& result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back({context, result});
    }
    std::vector<std::pair<void*, P2PResult>> results() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<void*, P2PResult>> m_results;
};

/** A loopback address of this process's own (127.1.x.y from the process id, off the manager tests'
 *  range). */
netc_addr ownLoopback() {
    netc_addr addr{};
    addr.family = NETC_AF_INET4;
    addr.addr[0] = 127;
    addr.addr[1] = 1;
    addr.addr[2] = static_cast<uint8_t>(1 + (getpid() / 250) % 250);
    addr.addr[3] = static_cast<uint8_t>(2 + getpid() % 250);
    return addr;
}

bool sameAddr(const netc_addr& x, const netc_addr& y) {
    return x.family == y.family && std::memcmp(x.addr, y.addr, sizeof(x.addr)) == 0;
}

/** Whether a UDP socket of the test can take `addr`:`port` (nobody holds the port any more). */
bool portIsFree(const netc_addr& addr, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, addr.addr, 4);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
    close(fd);
    return bound;
}

/** The test CA, the stand-in's certificate and the deployment file that trusts the CA: once per process,
 *  since the manager reads the trusted CAs once. */
class Pki {
public:
    static Pki& instance() {
        static Pki pki;
        return pki;
    }
    const veltrano::test::TestCertificate& cert() const { return m_cert; }
    const std::string& deploymentFile() const { return m_deployment; }

private:
    Pki() {
        std::filesystem::create_directory(m_folder.path() / "ca");
        m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
        m_cert = m_ca->issue(kServerName, {"127.0.0.1"});
        m_deployment = m_folder.file("deployment.json");
        std::ofstream(m_deployment) << "{\"trusted_CAs\": \"" << m_ca->certPath() << "\"}\n";
    }
    veltrano_test::TempFolder m_folder{"p2p-live"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    veltrano::test::TestCertificate m_cert;
    std::string m_deployment;
};

class P2PClientLive : public ::testing::Test {
protected:
    void SetUp() override {
        // The rendezvous server's certificate is checked against the test CA; nothing skips verification.
        qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
        veltrano::standin::RendezvousConfig config;
        config.cert_path = Pki::instance().cert().cert_path;
        config.key_path = Pki::instance().cert().key_path;
        config.handler = m_protocol.handler();
        m_standin = std::make_unique<veltrano::standin::RendezvousStandin>(config);
        m_protocol.attach(m_standin.get());

        log_if_init();
        ASSERT_EQ(netc_initModule(), 0u);
        if (const char* folder = std::getenv("P2P_LIVE_LOG")) {
            VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
            VELTRANO::IVTInternalLog::getSingletonInstance()->start(folder);
        }
        m_local = ownLoopback();
        nsgm_md_set_local_addr(&m_local);
        // Keeps every datagram on loopback: no gateway is looked for.
        IVTRoomP2PClient::setLocalNetworkOnly(true);
        // Both ends of the ticket live in this process; the manager takes one handle per group otherwise.
        nsgm_test_allow_same_group(true);
        ASSERT_EQ(IVTRoomP2PClient::initialize(), 0u);
        m_started = true;
        netc_addr server{};
        ASSERT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &server), NETC_OK);
        // The ticket names the server by the name its certificate carries; here it resolves to loopback.
        VTRoomP2PClientNSGM::setHostAddress(kServerName, server);
    }
    void TearDown() override {
        VTRoomP2PClientNSGM::endP2PClinetNSGMInstance();
        if (m_started) {
            EXPECT_EQ(IVTRoomP2PClient::finalize(), 0u);
        }
        VTRoomP2PClientNSGM::clearHostAddresses();
        IVTRoomP2PClient::setLocalNetworkOnly(false);
        nsgm_test_allow_same_group(false);
        m_standin.reset();
        netc_endModule();
        nsgm_md_set_local_addr(nullptr);
        if (std::getenv("P2P_LIVE_LOG") != nullptr) {
            VELTRANO::IVTInternalLog::getSingletonInstance()->end();
        }
    }

    P2PConnectionParam ticket(const std::string& own, const std::string& other, void* context) const {
        P2PConnectionParam p;
        p.serverHost = kServerName;
        p.serverPort = m_standin->port();
        p.clientId = own;
        p.remoteClientId = other;
        p.pairingTicket = "ticket-live-1";
        p.connectionRequestType = "sound";
        p.roomId = "R-live";
        p.context = context;
        return p;
    }

    veltrano::standin::RendezvousProtocol m_protocol;
    std::unique_ptr<veltrano::standin::RendezvousStandin> m_standin;
    netc_addr m_local{};
    bool m_started = false;
};

// Two requests with one ticket: each ends with result 0 and one pair from its own port to the other's.
// (Two processes would each hold one; here one manager holds both handles.)
TEST_F(P2PClientLive, BothEndsOfOneTicketConnect) {
    auto client = IVTRoomP2PClient::getInstance();
    auto results = std::make_shared<Results>();
    int contextA = 1;
    int contextB = 2;
    const int32_t a = client->requestP2PConnection(ticket("client-a", "client-b", &contextA), results);
    const int32_t b = client->requestP2PConnection(ticket("client-b", "client-a", &contextB), results);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil([&] { return results->results().size() >= 2; },
                                                  std::chrono::seconds(30)))
        << results->results().size() << " results";

    const auto got = results->results();
    ASSERT_EQ(got.size(), 2u);
    const P2PResult* of[2] = {nullptr, nullptr};
    for (const auto& [context, result] : got) {
        EXPECT_EQ(result.resultCode, 0) << result.remoteClientId;
        EXPECT_EQ(result.ticketId, "ticket-live-1");
        EXPECT_EQ(result.roomId, "R-live");
        ASSERT_EQ(result.endpointPairs.size(), 1u) << result.remoteClientId;
        if (context == &contextA) {
            EXPECT_EQ(result.requestId, a);
            EXPECT_EQ(result.remoteClientId, "client-b");
            of[0] = &result;
        } else {
            ASSERT_EQ(context, &contextB);
            EXPECT_EQ(result.requestId, b);
            EXPECT_EQ(result.remoteClientId, "client-a");
            of[1] = &result;
        }
    }
    ASSERT_NE(of[0], nullptr);
    ASSERT_NE(of[1], nullptr);
    const VELTRANO::endpointPair& pa = of[0]->endpointPairs[0];
    const VELTRANO::endpointPair& pb = of[1]->endpointPairs[0];
    // src is the own address and local port, dst the partner's.
    EXPECT_TRUE(sameAddr(pa.src.addr, m_local));
    EXPECT_TRUE(sameAddr(pb.src.addr, m_local));
    EXPECT_NE(pa.src.port, 0);
    EXPECT_NE(pa.src.port, pb.src.port);
    EXPECT_TRUE(sameAddr(pa.dst.addr, pb.src.addr));
    EXPECT_EQ(pa.dst.port, pb.src.port);
    EXPECT_TRUE(sameAddr(pb.dst.addr, pa.src.addr));
    EXPECT_EQ(pb.dst.port, pa.src.port);

    // The exported sockets are gone from the socket layer and the ports are free, while both handles still
    // wait to be closed.
    EXPECT_TRUE(portIsFree(pa.src.addr, pa.src.port));
    EXPECT_TRUE(portIsFree(pb.src.addr, pb.src.port));
    EXPECT_EQ(VTRoomP2PClientNSGM::getP2PClinetNSGMInstance()->pendingCount(), 0u);
    EXPECT_EQ(VTRoomP2PClientNSGM::getP2PClinetNSGMInstance()->closingCount(), 2u);
}

}  // namespace
