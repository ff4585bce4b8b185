// Two of our DTLS endpoints over an in-memory datagram path, and one endpoint against recorded traffic.

#include "dtls_members.h"
#include "dtls_test_support.h"

#include <IVTCertCreator.h>
#include <RTPSESSessionManager.h>
#include <VTBotanDtlsImpl.h>
#include <VTBotanDtlsPolicy.h>
#include <VTDtlsRole.h>
#include <VTDtlsSrtpSession.h>

#include <botan/x509cert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace VELTRANO::DTLS;
using namespace dtls_test;
using VELTRANO::Cert::VTCertificate;

namespace {

// Built on first use and shared by the tests in this program, so the costly key generation happens
// once and the fingerprints stay the same. Index 0 belongs to abc and 1 to abd; any other index
// throws from at().
const VTCertificate& testCert(int which) {
    static const std::vector<VTCertificate> certs{makeOurCert("abc"), makeOurCert("abd")};
    return certs.at(static_cast<size_t>(which));
}

// The client abc and the server abd over one in-memory link; each sees the given peer fingerprint.
struct Pair {
    Member client;
    Member server;
};

// The two fingerprints are what each side expects of the other, so a matching pair is started with
// the server's certificate (1) first and the client's (0) second. Swapping them makes both sides
// expect their own certificate.
Pair startPair(InMemoryLink& link, const std::string& clientSees, const std::string& serverSees,
               uint32_t timeoutMs = 0, uint32_t fingerprintAlgorithm = kRemoteFingerprintSha256) {
    // The server first, so that the client's first ClientHello finds it listening.
    Member server =
        startMember("abd", "abc", link.b(), testCert(1), serverSees, timeoutMs, fingerprintAlgorithm);
    Member client =
        startMember("abc", "abd", link.a(), testCert(0), clientSees, timeoutMs, fingerprintAlgorithm);
    return Pair{std::move(client), std::move(server)};
}

// True means that both sides were notified, not that they succeeded. The waits run one after the
// other, so the limit applies to each and the call can take up to twice as long.
bool waitBoth(Pair& pair, std::chrono::milliseconds limit) {
    return pair.client.notification->wait(limit) && pair.server.notification->wait(limit);
}

// Both members end while the link still works, so whatever they send on closing has somewhere to
// go; the link stops last.
void endPair(Pair& pair, InMemoryLink& link) {
    endMember(pair.client);
    endMember(pair.server);
    link.stop();
}

std::string lowerCase(std::string text) {
    for (auto& ch : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

bool isDummy(const std::vector<uint8_t>& d) {
    return d == DMYPKT;
}

// Loss and reordering by record datagram index, ignoring the dummy datagrams (their timing varies).
LinkSchedule scheduleOf(std::vector<std::pair<size_t, LinkAction>> plan) {
    // The lambda's own captures are const, and copies of it must go on counting from one place, so
    // the counter sits behind a shared pointer.
    auto recordIndex = std::make_shared<size_t>(0);
    return [plan = std::move(plan), recordIndex](size_t, const std::vector<uint8_t>& d) {
        if (isDummy(d)) {
            return LinkAction::kPass;
        }
        // Counts repeats as new datagrams. Dropping index 4 therefore loses one transmission, and
        // its retransmission arrives under a higher index and passes unless that is listed too.
        const size_t index = (*recordIndex)++;
        for (const auto& [at, action] : plan) {
            if (at == index) {
                return action;
            }
        }
        return LinkAction::kPass;
    };
}

constexpr auto kHandshakeDeadline = std::chrono::seconds(20);

}  // namespace

// The suite list is asked for with different versions and flag values and must come out the same.
// Changing a value here changes what peers can negotiate or how retransmission is timed, which
// other tests rely on.
TEST(VTBotanDtlsPolicy, Dtls12OnlyWithOneSuiteAndTwoSrtpProfiles) {
    VTBotanDtlsPolicy policy;
    EXPECT_TRUE(policy.allow_dtls12());
    EXPECT_FALSE(policy.allow_dtls10());
    EXPECT_FALSE(policy.allow_tls12());
    EXPECT_FALSE(policy.allow_tls11());
    EXPECT_FALSE(policy.allow_tls10());
    EXPECT_EQ(policy.ciphersuite_list(Botan::TLS::Protocol_Version::DTLS_V12, false),
              std::vector<uint16_t>{0xCCA8});
    EXPECT_EQ(policy.ciphersuite_list(Botan::TLS::Protocol_Version::TLS_V12, true),
              std::vector<uint16_t>{0xCCA8});
    EXPECT_EQ(policy.srtp_profiles(), (std::vector<uint16_t>{0x0000, 0x0001}));
    EXPECT_EQ(policy.dtls_default_mtu(), 1232u);
    // The test with an unanswered client depends on this: with a limit of 1500 ms, one
    // retransmission fits in after 1000 ms.
    EXPECT_EQ(policy.dtls_initial_timeout(), 1000u);
    EXPECT_EQ(policy.dtls_maximum_timeout(), 60000u);
    EXPECT_EQ(policy.minimum_rsa_bits(), 2048u);
}

// The loss-free baseline. Keys are compared after both notifications, since either side can finish
// before the other.
TEST(VTBotanDtlsImpl, TwoEndpointsAgreeOnKeysInMemory) {
    InMemoryLink link;
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint);
    auto& client = pair.client;
    auto& server = pair.server;
    ASSERT_TRUE(client.endpoint->isClientMode());
    ASSERT_FALSE(server.endpoint->isClientMode());
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    expectMirroredKeys(client, server);
    EXPECT_TRUE(client.endpoint->isEstablished());
    EXPECT_TRUE(server.endpoint->isEstablished());
    endPair(pair, link);
}

// Indexes count from 0 separately in each direction and leave out dummy datagrams; an index that
// isn't listed passes.
struct LossCase {
    const char* name;
    std::vector<std::pair<size_t, LinkAction>> clientToServer;
    std::vector<std::pair<size_t, LinkAction>> serverToClient;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; otherwise it would
// fall back to dumping the bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class DtlsLossyLink : public ::testing::TestWithParam<LossCase> {};

// Each direction gets its own schedule with its own counter. The captured log is printed only
// after a failed check, since the order of datagrams explains a bad run.
TEST_P(DtlsLossyLink, HandshakeCompletesWithSameKeys) {
    LogCapture log;
    InMemoryLink link(scheduleOf(GetParam().clientToServer), scheduleOf(GetParam().serverToClient));
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint);
    auto& client = pair.client;
    auto& server = pair.server;
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    expectMirroredKeys(client, server);
    endPair(pair, link);
    if (HasFailure()) {
        for (const auto& line : log.lines()) {
            std::cout << line << "\n";
        }
    }
}

// kDelayOne lets the next datagram overtake. In ServerFlightReordered the server's datagrams 1 and
// 3 each change places with their successor: Certificate with CertificateRequest, and
// ServerKeyExchange with ServerHelloDone. The name of a case becomes part of the test name, so it
// has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DtlsLossyLink,
    ::testing::Values(
        LossCase{"FirstClientHelloLost", {{0, LinkAction::kDrop}}, {}},
        LossCase{"ServerFlightReordered", {}, {{1, LinkAction::kDelayOne}, {3, LinkAction::kDelayOne}}},
        LossCase{"ClientLastFlightLost", {{4, LinkAction::kDrop}, {5, LinkAction::kDrop}}, {}},
        LossCase{"LossBothWays",
                 {{2, LinkAction::kDrop}, {4, LinkAction::kDelayOne}},
                 {{2, LinkAction::kDrop}, {5, LinkAction::kDelayOne}}},
        // The server's change-cipher-spec and Finished: the server sends them again when the client
        // repeats its last flight (the library itself sends them only once).
        LossCase{"ServerLastFlightLost", {}, {{5, LinkAction::kDrop}, {6, LinkAction::kDrop}}},
        LossCase{"ServerFinishedLost", {}, {{6, LinkAction::kDrop}}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A session IO that forwards to another and notes, for each datagram sent, whether the far side was
// listening (had registered its receiver) at that moment.
class ListeningProbeIO final : public VELTRANO::IVTSessionIO {
public:
    ListeningProbeIO(std::shared_ptr<VELTRANO::IVTSessionIO> inner,
                     std::shared_ptr<std::atomic<bool>> farListens)
        : m_inner(std::move(inner)), m_farListens(std::move(farListens)) {}
    uint32_t sendData(const std::vector<uint8_t>& data) override {
        {
            // Sending can happen on an endpoint's worker while the test reads records(). The lock
            // ends before the inner send, so nothing that send triggers runs under this mutex.
            std::lock_guard lock(m_mutex);
            if (!isDummy(data)) {
                // Noted before forwarding, because the answer wanted is the far side's state at
                // the moment of sending, not after delivery.
                m_records.push_back(m_farListens->load());
            }
        }
        return m_inner->sendData(data);
    }
    bool setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) override {
        // The flag is raised after the inner registration returns, so a true value means the
        // receiver is already in place.
        const bool set = m_inner->setRecvData(std::move(receiver));
        // Empty unless marksListening() was called; a probe without a flag just forwards.
        if (m_listens) {
            m_listens->store(true);
        }
        return set;
    }
    void marksListening(std::shared_ptr<std::atomic<bool>> flag) { m_listens = std::move(flag); }
    std::vector<bool> records() {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    std::shared_ptr<VELTRANO::IVTSessionIO> m_inner;
    std::shared_ptr<std::atomic<bool>> m_farListens;
    std::shared_ptr<std::atomic<bool>> m_listens;
    std::mutex m_mutex;
    std::vector<bool> m_records;  // one per handshake datagram: did the far side listen?
};

TEST(VTBotanDtlsImpl, ClientStartedFirstKeepsItsFirstFlightUntilTheServerListens) {
    LogCapture log;
    // Only the server's first datagram may start the flight here, however slowly this test runs.
    const uint32_t previous = VTBotanDtlsImpl::setSilentPeerStartMs(3600u * 1000u);
    // The limit is set through a static function and so outlives this test. Restoring it in a
    // destructor covers early returns from the ASSERT lines too; a leftover hour would make
    // ServerDropsRepeatedClientHello time out, as its clients hear no peer and depend on that
    // limit to start.
    struct Restore {
        uint32_t ms;
        ~Restore() { VTBotanDtlsImpl::setSilentPeerStartMs(ms); }
    } restore{previous};
    InMemoryLink link;
    auto serverListens = std::make_shared<std::atomic<bool>>(false);
    auto clientListens = std::make_shared<std::atomic<bool>>(false);
    auto clientIo = std::make_shared<ListeningProbeIO>(link.a(), serverListens);
    auto serverIo = std::make_shared<ListeningProbeIO>(link.b(), clientListens);
    // Must be set before the server starts, since it is the server's registration that raises the
    // flag the client's probe reads. The client's side needs no mark, as the server's records
    // aren't examined.
    serverIo->marksListening(serverListens);
    auto client = startMember("abc", "abd", clientIo, testCert(0), testCert(1).fingerprint);
    // Nothing can reach a server that has not started: the first flight is not spent on it.
    EXPECT_TRUE(clientIo->records().empty());
    auto server = startMember("abd", "abc", serverIo, testCert(1), testCert(0).fingerprint);
    ASSERT_TRUE(client.notification->wait(kHandshakeDeadline));
    ASSERT_TRUE(server.notification->wait(kHandshakeDeadline));
    expectMirroredKeys(client, server);
    const std::vector<bool> records = clientIo->records();
    // front() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.front()) << "the first ClientHello found the server listening";
    endMember(client);
    endMember(server);
    link.stop();
}

TEST(VTBotanDtlsImpl, ServerFinishedArrivingBeforeChangeCipherSpecIsHeldAndFedAfterIt) {
    LogCapture log;
    // Server to client: ServerHello, Certificate, CertificateRequest, ServerKeyExchange, ServerHelloDone,
    // then change-cipher-spec (5) and the encrypted Finished (6), which the link swaps.
    InMemoryLink link({}, scheduleOf({{5, LinkAction::kDelayOne}}));
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint);
    auto& client = pair.client;
    auto& server = pair.server;
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    expectMirroredKeys(client, server);
    // Ends both sides before the log is read, so the lines are complete and no worker is still
    // writing.
    endPair(pair, link);
    const auto lines = log.lines();
    // Gives the first line containing the text, or end() if there is none, which the two ASSERT
    // lines catch before the positions are compared.
    auto at = [&](const std::string& needle) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    };
    const auto held = at("INFO DTLSSRTP DTLS recv encryptedHandshakeMessage first.");
    // Searched as literal text, so the spelling has to match the logged message letter for letter.
    const auto released = at("INFO DTLSSRTP DTLS recv changeCipherSpec and encryptedHandhakeMessage at once");
    ASSERT_NE(held, lines.end());
    ASSERT_NE(released, lines.end());
    // Both iterators point into the same unchanged vector, so "less" means logged earlier.
    EXPECT_LT(held, released);
    // The order of the two deliveries is checked where the filter is tested alone.
}

TEST(VTBotanDtlsImpl, LostServerLastFlightFailsClientAtItsLimit) {
    // Every datagram from the server's last flight on is lost, the ones it sends again too: the client
    // must fail at its limit, not wait for ever.
    auto recordIndex = std::make_shared<size_t>(0);
    InMemoryLink link({}, [recordIndex](size_t, const std::vector<uint8_t>& d) {
        // The short circuit lets dummies through without counting them. Server records 0 to 4
        // pass, which brings the client as far as ServerHelloDone; record 5 and everything later
        // is dropped, repeats included.
        return isDummy(d) || (*recordIndex)++ < 5 ? LinkAction::kPass : LinkAction::kDrop;
    });
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint, 2500);
    auto& client = pair.client;
    auto& server = pair.server;
    // The server is notified although its last flight never arrives, since nothing sent by the
    // client was lost. The client can only run into its 2500 ms limit.
    ASSERT_TRUE(server.notification->wait(kHandshakeDeadline));
    ASSERT_TRUE(client.notification->wait(kHandshakeDeadline));
    EXPECT_FALSE(client.notification->succeeded());
    EXPECT_EQ(client.session->queryOutcome(), VTDtlsSrtpOutcome::kFailed);
    endPair(pair, link);
}

// The lower-case text describes the same digest, so a refusal here shows that the comparison is on
// exact text. Signalled fingerprints therefore need the upper-case form that the certificate
// creator produces.
TEST(VTBotanDtlsImpl, FingerprintDifferingInLetterCaseIsRejected) {
    LogCapture log;
    InMemoryLink link;
    auto pair = startPair(link, lowerCase(testCert(1).fingerprint), testCert(0).fingerprint);
    auto& client = pair.client;
    ASSERT_TRUE(client.notification->wait(kHandshakeDeadline));
    EXPECT_FALSE(client.notification->succeeded());
    // A failed handshake hands out no key material, even though the exchange got as far as
    // checking the certificate.
    EXPECT_TRUE(client.notification->param().localMasterKey.empty());
    EXPECT_FALSE(client.endpoint->isEstablished());
    EXPECT_EQ(client.session->queryOutcome(), VTDtlsSrtpOutcome::kFailed);
    endPair(pair, link);
    EXPECT_GE(log.count("ERR DTLSSRTP tls_session_activated cert is not valid."), 1u);
    EXPECT_GE(log.count("tls_session_activated illegal status status:3"), 1u);
}

// The last argument, 5, is not the SHA-256 constant, and the handshake succeeds with SHA-1
// fingerprints. These are computed from the certificates here because the fingerprint stored with
// them is SHA-256.
TEST(VTBotanDtlsImpl, AnyOtherAlgorithmValueSelectsSha1) {
    InMemoryLink link;
    const Botan::X509_Certificate serverCert(testCert(1).certificateDer);
    const Botan::X509_Certificate clientCert(testCert(0).certificateDer);
    auto pair = startPair(link, serverCert.fingerprint("SHA-1"), clientCert.fingerprint("SHA-1"), 0, 5);
    auto& client = pair.client;
    auto& server = pair.server;
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    expectMirroredKeys(client, server);
    endPair(pair, link);
}

TEST(VTBotanDtlsImpl, ServerRejectsClientWhoseCertificateIsNotTheSignalledOne) {
    // The server asks the client for its certificate and checks it against the signalled fingerprint.
    InMemoryLink link;
    // Both arguments are the server's own fingerprint: the client's check passes, while the server
    // expects certificate 1 and is shown certificate 0.
    auto pair = startPair(link, testCert(1).fingerprint, testCert(1).fingerprint);
    auto& server = pair.server;
    ASSERT_TRUE(server.notification->wait(kHandshakeDeadline));
    EXPECT_FALSE(server.notification->succeeded());
    endPair(pair, link);
}

// RecordingIO stores what is sent and nothing answers, so the client ends through its own 1500 ms
// limit.
TEST(VTBotanDtlsImpl, ClientWithoutAnswerFailsAtItsTimeLimit) {
    auto io = std::make_shared<RecordingIO>();
    auto client = startMember("abc", "abd", io, testCert(0), testCert(1).fingerprint, 1500);
    ASSERT_TRUE(client.notification->wait(std::chrono::seconds(15)));
    EXPECT_FALSE(client.notification->succeeded());
    EXPECT_EQ(client.session->queryOutcome(), VTDtlsSrtpOutcome::kFailed);
    // The state is polled because the notification can come before the endpoint is back at IDLE.
    ASSERT_TRUE(
        waitFor([&] { return client.endpoint->state() == VTBotanDtlsImpl::IDLE; }, std::chrono::seconds(5)));
    // The library retransmitted the ClientHello once (after 1000 ms) before the limit.
    EXPECT_GE(io->sent().size(), 2u);
    endMember(client);
    // Ending a session that has already failed must not report a second time.
    EXPECT_EQ(client.notification->calls(), 1u);
}

// The server has no peer, so the loop that sends dummies runs undisturbed. Three of them at 500 ms
// fit easily into the 10 s allowed.
TEST(VTBotanDtlsImpl, WaitingServerSendsDummyEvery500ms) {
    LogCapture log;
    auto io = std::make_shared<RecordingIO>();
    auto server = startMember("abd", "abc", io, testCert(1), testCert(0).fingerprint);
    ASSERT_TRUE(waitFor(
        [&] {
            // sent() is read once into a local so that begin() and end() belong to the same vector
            // while the server goes on sending.
            const auto sent = io->sent();
            return std::count_if(sent.begin(), sent.end(), isDummy) >= 3;
        },
        std::chrono::seconds(10)));
    for (const auto& datagram : io->sent()) {
        EXPECT_EQ(datagram, DMYPKT);  // a server sends nothing else before a ClientHello
    }
    endMember(server);
    EXPECT_FALSE(server.notification->succeeded());
    // The ret:3 in the text is the byte count of the dummy, so this also checks that the whole
    // datagram was accepted.
    EXPECT_GE(log.count("DEBUG DTLSSRTP send dummy data (for firewall-traversal) ret:3"), 3u);
}

TEST(VTBotanDtlsImpl, ReceivedDummyNeverReachesTheLibrary) {
    LogCapture log;
    auto io = std::make_shared<RecordingIO>();
    auto fresh = std::make_shared<VTBotanDtlsImpl>(true);
    // An endpoint that hasn't been started consumes nothing and returns 0, the same value as for a
    // filtered dummy later on.
    EXPECT_EQ(fresh->onRecvData(DMYPKT), 0u);  // no channel yet

    auto client = startMember("abc", "abd", io, testCert(0), testCert(1).fingerprint);
    auto receiver = io->receiver();
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->onRecvData(DMYPKT), 0u);
    // The filter compares the whole datagram, not a prefix: one extra byte and all 4 bytes are
    // reported as consumed.
    EXPECT_EQ(receiver->onRecvData({0x44, 0x4D, 0x59, 0x00}), 4u);  // "DMY" and more is an ordinary datagram
    endMember(client);
    const auto lines = log.lines();
    size_t filtered = 0;
    size_t fedThree = 0;
    size_t fedFour = 0;
    for (const auto& l : lines) {
        // Each comparison adds 0 or 1, which turns the loop into three counters over the same
        // lines.
        filtered += l.find("recv dummy data (filtered)") != std::string::npos;
        fedThree +=
            l.find("process received_data") != std::string::npos && l.find("size:3") != std::string::npos;
        fedFour +=
            l.find("process received_data") != std::string::npos && l.find("size:4") != std::string::npos;
    }
    // Two dummies were handed in but one is logged as filtered, as the endpoint without a channel
    // returned before reaching the filter.
    EXPECT_EQ(filtered, 1u);
    EXPECT_EQ(fedThree, 0u);
    EXPECT_EQ(fedFour, 1u);
}

TEST(VTBotanDtlsImpl, ServerDropsRepeatedClientHello) {
    LogCapture log;
    // Real ClientHellos from two client endpoints.
    auto clientIoA = std::make_shared<RecordingIO>();
    auto clientIoB = std::make_shared<RecordingIO>();
    auto clientA = startMember("abc", "abd", clientIoA, testCert(0), testCert(1).fingerprint);
    auto clientB = startMember("abc", "abd", clientIoB, testCert(0), testCert(1).fingerprint);
    // Without a peer to hear, each sends its first flight after its silent-peer limit.
    ASSERT_TRUE(waitFor([&] { return !clientIoA->sent().empty() && !clientIoB->sent().empty(); },
                        std::chrono::seconds(10)));
    const auto helloA = clientIoA->sent().at(0);
    const auto helloB = clientIoB->sent().at(0);
    // The clients end before the server starts, so the captured datagrams are the only input it
    // gets.
    endMember(clientA);
    endMember(clientB);

    auto serverIo = std::make_shared<RecordingIO>();
    auto server = startMember("abd", "abc", serverIo, testCert(1), testCert(0).fingerprint);
    auto receiver = serverIo->receiver();
    ASSERT_TRUE(receiver);
    // The return value is the datagram's size whether it is fed or dropped, so the log counts
    // below are what tell the cases apart: A fed, A dropped, B fed, giving one duplicate and two
    // processed.
    EXPECT_EQ(receiver->onRecvData(helloA), helloA.size());
    EXPECT_EQ(receiver->onRecvData(helloA), helloA.size());  // dropped, but consumed
    EXPECT_EQ(receiver->onRecvData(helloB), helloB.size());  // a new random is fed
    endMember(server);

    EXPECT_EQ(log.count("INFO DTLSSRTP DTLS ClientHello might be duplicated. random:"), 1u);
    EXPECT_EQ(log.count("process received_data"), 2u);
}

TEST(VTBotanDtlsImpl, ClientHelloRepeatedAfterTheLostServerFlightLeavesTheHandshakeGoing) {
    LogCapture log;
    // The server's first flight is lost until the client has repeated its ClientHello (under a new
    // record number, on its retransmission timer), so the repeat always reaches a server that has sent
    // its ServerHello; the server's own retransmission must then complete the handshake.
    auto repeated = std::make_shared<std::atomic<bool>>(false);
    InMemoryLink link(
        [repeated](size_t, const std::vector<uint8_t>& d) {
            // A repeat is recognised as a ClientHello with a record number above 0, since the
            // first one goes out as record 0. Datagrams that don't parse as DTLS 1.2 leave the
            // flag alone.
            DtlsHeader h;
            if (parseDtls12Header(d, h) && h.type == kContentHandshake && h.handshakeType == 1 &&
                h.seqNum > 0) {
                repeated->store(true);
            }
            return LinkAction::kPass;
        },
        [repeated](size_t, const std::vector<uint8_t>& d) {
            // Dummies must pass from the beginning: the client holds back its first flight until
            // it hears the server, and would otherwise wait for its silent-peer limit. Handshake
            // datagrams pass once the repeat has been seen.
            return isDummy(d) || repeated->load() ? LinkAction::kPass : LinkAction::kDrop;
        });
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint);
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    EXPECT_TRUE(repeated->load());
    expectMirroredKeys(pair.client, pair.server);
    endPair(pair, link);
    // One handshake: no alert ended it and no side started over.
    EXPECT_EQ(log.count("tls_alert isEstablished:0"), 0u);
    EXPECT_EQ(log.count("retry DTLS connection"), 0u);
    EXPECT_GE(log.count("INFO DTLSSRTP DTLS ClientHello might be duplicated. random:"), 1u);
}

// Start is refused without a session IO, with a certificate that can't be parsed, and while a
// session is running. The first two must leave the endpoint at IDLE, and the third must not
// disturb the running state.
TEST(VTBotanDtlsImpl, StartRefusals) {
    auto io = std::make_shared<RecordingIO>();
    VTDtlsStartSessionParam param;
    param.ownCertificate = testCert(0);
    param.remoteFingerprint = testCert(1).fingerprint;
    param.timeoutMs = 10000;

    auto noIo = std::make_shared<VTBotanDtlsImpl>(false);
    // sessionIO is still unset in param at this point; it is filled in further down, for the start
    // that succeeds.
    EXPECT_FALSE(noIo->startSession(param));
    EXPECT_EQ(noIo->state(), VTBotanDtlsImpl::IDLE);

    {
        LogCapture log;
        auto badCert = std::make_shared<VTBotanDtlsImpl>(false);
        // Works on a copy so that the valid certificate in param stays usable for the later start.
        VTDtlsStartSessionParam bad = param;
        bad.sessionIO = io;
        bad.ownCertificate.certificateDer = {0x30, 0x03, 0x01, 0x01, 0x00};
        EXPECT_FALSE(badCert->startSession(bad));
        EXPECT_EQ(badCert->state(), VTBotanDtlsImpl::IDLE);
        EXPECT_EQ(log.count("ERR DTLSSRTP startSession addCert exception exception:"), 1u);
    }

    auto running = std::make_shared<VTBotanDtlsImpl>(false);
    param.sessionIO = io;
    ASSERT_TRUE(running->startSession(param));
    EXPECT_EQ(running->state(), VTBotanDtlsImpl::CONNECTING_SERVER);
    EXPECT_FALSE(running->startSession(param));  // not idle
    EXPECT_EQ(running->state(), VTBotanDtlsImpl::CONNECTING_SERVER);
    EXPECT_TRUE(running->endSession());
    EXPECT_EQ(running->state(), VTBotanDtlsImpl::IDLE);
    // Ending twice is allowed and still returns true, so callers needn't track whether the session
    // is running.
    EXPECT_TRUE(running->endSession());  // idle: only collects the worker
}

TEST(VTBotanDtlsImpl, EstablishedSessionHasNoTimeLimitAndEndsAsFinished) {
    LogCapture log;
    InMemoryLink link;
    // A short limit: an established session must outlive it.
    auto pair = startPair(link, testCert(1).fingerprint, testCert(0).fingerprint, 2000);
    auto& client = pair.client;
    auto& server = pair.server;
    ASSERT_TRUE(waitBoth(pair, kHandshakeDeadline));
    ASSERT_TRUE(client.notification->succeeded());
    // The expected result is a timeout: waitFor returns false when neither side left ESTABLISHED
    // in 3000 ms, which is 1000 ms past the 2000 ms handshake limit.
    EXPECT_FALSE(waitFor(
        [&] {
            return client.endpoint->state() != VTBotanDtlsImpl::ESTABLISHED ||
                   server.endpoint->state() != VTBotanDtlsImpl::ESTABLISHED;
        },
        std::chrono::milliseconds(3000)));  // beyond the limit: nothing may end the sessions

    endMember(server);
    endMember(client);
    // The one call is the success reported earlier; an orderly end after establishment shows up in
    // the log instead, once per side.
    EXPECT_EQ(client.notification->calls(), 1u);  // the end is not reported as a failure
    EXPECT_EQ(server.notification->calls(), 1u);
    link.stop();
    EXPECT_EQ(log.count("INFO DTLSSRTP onSessionFinished remoteId:"), 2u);
}

namespace {

// Fills in the start parameters as seen from one side: own is that side's certificate and remoteFp
// the fingerprint it expects of the peer. Role and time limit aren't passed, because the manager
// derives them from the two ids.
VELTRANO::Session::RTPRSESSessionStartParam managerParam(const std::string& localId,
                                                         const std::string& remoteId,
                                                         std::shared_ptr<VELTRANO::IVTSessionIO> io,
                                                         std::shared_ptr<RecordingNotification> notification,
                                                         const VTCertificate& own,
                                                         const std::string& remoteFp) {
    VELTRANO::Session::RTPRSESSessionStartParam p;
    p.ownCertificate = own;
    p.remoteFingerprint = remoteFp;
    p.notification = notification;
    p.localId = localId;
    p.remoteId = remoteId;
    p.signalingId = "sig";
    p.sessionIO = io;
    return p;
}

}  // namespace

// With the same two ids seen from opposite ends, exactly one side must become the client. The
// server's limit is 5000 ms longer than the client's 10000 ms.
TEST(RTPSESSessionManager, ChoosesRoleAndLimitFromIdsAndAgreesKeys) {
    InMemoryLink link;
    auto clientNote = std::make_shared<RecordingNotification>();
    auto serverNote = std::make_shared<RecordingNotification>();
    VELTRANO::Session::RTPSESSessionManager client;
    VELTRANO::Session::RTPSESSessionManager server;
    ASSERT_TRUE(client.startSession(
        managerParam("abc", "abd", link.a(), clientNote, testCert(0), testCert(1).fingerprint)));
    ASSERT_TRUE(server.startSession(
        managerParam("abd", "abc", link.b(), serverNote, testCert(1), testCert(0).fingerprint)));
    EXPECT_TRUE(client.endpoint()->isClientMode());
    EXPECT_EQ(client.handshakeTimeoutMs(), 10000u);
    EXPECT_FALSE(server.endpoint()->isClientMode());
    EXPECT_EQ(server.handshakeTimeoutMs(), 15000u);

    ASSERT_TRUE(clientNote->wait(kHandshakeDeadline));
    ASSERT_TRUE(serverNote->wait(kHandshakeDeadline));
    ASSERT_TRUE(clientNote->succeeded());
    ASSERT_TRUE(serverNote->succeeded());
    // The keys mirror each other: what one side uses as its local key is the remote key of the
    // other.
    EXPECT_EQ(clientNote->param().localMasterKey, serverNote->param().remoteMasterKey);
    EXPECT_EQ(client.session()->queryOutcome(), VTDtlsSrtpOutcome::kSucceeded);

    // One start per manager; the end leaves it started.
    EXPECT_FALSE(client.startSession(
        managerParam("abc", "abd", link.a(), clientNote, testCert(0), testCert(1).fingerprint)));
    EXPECT_TRUE(client.endSession());
    EXPECT_TRUE(server.endSession());
    // A second end still returns true because the manager stays marked as started; one that never
    // started returns false, as the next test shows.
    EXPECT_TRUE(client.endSession());
    link.stop();
}

// Equal ids leave no way to tell client from server, so the start is refused before an endpoint
// exists or a datagram is sent. A refused start doesn't count as started, which is why
// endSession() still returns false afterwards.
TEST(RTPSESSessionManager, RefusesEqualIdsAndEndWithoutStart) {
    auto io = std::make_shared<RecordingIO>();
    auto note = std::make_shared<RecordingNotification>();
    VELTRANO::Session::RTPSESSessionManager manager;
    EXPECT_FALSE(manager.endSession());
    EXPECT_FALSE(
        manager.startSession(managerParam("abc", "abc", io, note, testCert(0), testCert(1).fingerprint)));
    EXPECT_EQ(manager.endpoint(), nullptr);
    EXPECT_TRUE(io->sent().empty());
    EXPECT_FALSE(manager.endSession());

    auto made = VELTRANO::Session::IRTPSESSessionManager::createInstance();
    ASSERT_TRUE(made);
    ASSERT_TRUE(
        made->startSession(managerParam("abc", "ab", io, note, testCert(0), testCert(1).fingerprint)));
    EXPECT_TRUE(made->endSession());
    // The same notification object was given to the refused start, so a count of 1 also shows that
    // the refusal itself was not reported.
    EXPECT_EQ(note->calls(), 1u);  // ended before establishment: reported as not established
    EXPECT_FALSE(note->succeeded());
}
