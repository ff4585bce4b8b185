#include "nsgm_dtls_test_support.h"

#include <Basic_Credentials_Manager.h>
#include <DeploymentParams.h>
#include <RendezvousStandin.h>
#include <dtls_client.h>
#include <netc.h>
#include <netc_loopback.h>

#include <PeerSocket.h>

#include <botan/x509cert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nsgm_dtls_test {
namespace {

using veltrano::standin::RendezvousConfig;
using veltrano::standin::RendezvousEvent;
using veltrano::standin::RendezvousStandin;

class DtlsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The deployment file is put in place before dtls_init, so that the settings in it are
        // there when the DTLS layer starts.
        qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
        VELTRANO::setDebugModeForLocalNetwork(0);
        m_log = std::make_unique<LogCapture>();
        // The socket layer starts before the DTLS layer that sits on it, and TearDown ends them in
        // the opposite order.
        ASSERT_EQ(netc_initModule(), 0u);
        ASSERT_EQ(dtls_init(), 0u);
        Arrivals::reset();
    }

    void TearDown() override {
        // Deletes every slot, used or not, since deleting a free one also returns 0. A test may
        // therefore end, or stop at a failed ASSERT, without deleting its handles.
        for (uint32_t i = 0; i < DTLS_SLOT_COUNT; ++i) {
            EXPECT_EQ(dtls_delete_sock(DTLS_HANDLE_BASE + i), 0u);
        }
        // The servers go after the client handles, so a handle being deleted still has its peer.
        m_standins.clear();
        EXPECT_EQ(dtls_deinit(), 0u);
        netc_endModule();
        // The debug mode belongs to the process and not to the fixture, so a case that switched it
        // on must not pass it to the next test.
        VELTRANO::setDebugModeForLocalNetwork(0);
    }

    // Starts a server with the chosen certificate and keeps it in m_standins. The returned
    // reference survives later calls, because a growing vector moves the pointers and not the
    // servers.
    RendezvousStandin& startStandin(CertKind kind, veltrano::standin::RendezvousHandler handler = {}) {
        RendezvousConfig config;
        config.cert_path = Pki::instance().cert(kind).cert_path;
        config.key_path = Pki::instance().cert(kind).key_path;
        config.handler = std::move(handler);
        m_standins.push_back(std::make_unique<RendezvousStandin>(config));
        return *m_standins.back();
    }

    // Connects and runs the owner loop until established; false when it never was.
    bool connectAndEstablish(uint32_t handle, const RendezvousStandin& standin, const std::string& name,
                             Pumped& seen) {
        const netc_endpoint server = loopbackEndpoint(standin.port());
        // A refused connect returns at once, so pumpUntil does not wait out its deadline for a
        // handshake that was never started.
        if (dtls_connect(handle, name.c_str(), &server) != 0) {
            return false;
        }
        return pumpUntil(handle, seen, [handle] { return dtls_is_established(handle); });
    }

    // Counts one kind of event for one client. The peer port is the client's local port, which
    // keeps apart several handles that talk to the same server.
    static size_t countOf(const std::vector<RendezvousEvent>& events, RendezvousEvent::Kind kind,
                          uint16_t peer) {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const RendezvousEvent& e) {
            return e.kind == kind && e.peer_port == peer;
        }));
    }

    // Created anew in SetUp before the modules start, so each test searches only its own log
    // lines.
    std::unique_ptr<LogCapture> m_log;
    std::vector<std::unique_ptr<RendezvousStandin>> m_standins;
};

// ---- handle table ----

TEST_F(DtlsClientTest, HandlesRunThroughTheTableAndAFreedSlotComesBackWithItsValue) {
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < DTLS_SLOT_COUNT; ++i) {
        handles.push_back(createHandle());
        EXPECT_EQ(handles.back(), DTLS_HANDLE_BASE + i);
    }
    // With all slots taken, a further create must fail and leave the others as they are.
    EXPECT_EQ(createHandle(), DTLS_FAILED);
    EXPECT_EQ(dtls_delete_sock(DTLS_HANDLE_BASE + 3), 0u);
    EXPECT_EQ(dtls_delete_sock(DTLS_HANDLE_BASE + 3), 0u);  // already free
    // Slot 3 is the only free one, so its old handle value has to come back; the create after it
    // finds the table full again.
    EXPECT_EQ(createHandle(), DTLS_HANDLE_BASE + 3);
    EXPECT_EQ(createHandle(), DTLS_FAILED);
}

TEST_F(DtlsClientTest, OptionsWithoutArrivalCallbackFailWithoutTakingASlot) {
    netc_sock_create create{};
    create.local = loopbackEndpoint(netc_loopback_freePort(NETC_AF_INET4));
    netc_sock_opt no_flag = recorderOptions();
    no_flag.flags = 0;
    netc_sock_opt no_callback = recorderOptions();
    no_callback.callback = nullptr;
    EXPECT_EQ(dtls_create_sock(&create, &no_flag), DTLS_FAILED);
    EXPECT_EQ(dtls_create_sock(&create, &no_callback), DTLS_FAILED);
    EXPECT_EQ(dtls_create_sock(&create, nullptr), DTLS_FAILED);
    EXPECT_EQ(dtls_create_sock(nullptr, &no_flag), DTLS_FAILED);
    netc_sock_create port_zero{};
    port_zero.local = loopbackEndpoint(0);
    const netc_sock_opt good = recorderOptions();
    EXPECT_EQ(dtls_create_sock(&port_zero, &good), DTLS_FAILED);  // the socket layer refuses it
    // The first handle value shows that none of the failed creates above kept slot 0.
    EXPECT_EQ(createHandle(), DTLS_HANDLE_BASE);
}

TEST_F(DtlsClientTest, BadHandlesFreeSlotsAndEmptyQueues) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    const netc_endpoint server = loopbackEndpoint(9);
    // One value just below the handle range, one just past it, and two small numbers such as a
    // slot index without the base.
    for (uint32_t bad : {DTLS_HANDLE_BASE - 1, DTLS_HANDLE_BASE + DTLS_SLOT_COUNT, 0u, 3u}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dtls_delete_sock(bad), DTLS_FAILED);
        EXPECT_EQ(dtls_connect(bad, kServerName.c_str(), &server), DTLS_FAILED);
        EXPECT_EQ(dtls_disconnect(bad), DTLS_FAILED);
        EXPECT_FALSE(dtls_is_established(bad));
        EXPECT_EQ(dtls_send(bad, "x", 1, nullptr), DTLS_FAILED);
        EXPECT_EQ(dtls_recvDataWithBuf(bad, &data, &length, nullptr), DTLS_FAILED);
    }
    // A free slot.
    const uint32_t free_handle = DTLS_HANDLE_BASE + 5;
    EXPECT_EQ(dtls_connect(free_handle, kServerName.c_str(), &server), DTLS_FAILED);
    // A free slot is told apart from a handle out of range: here disconnect returns 0 and a take
    // gives NETC_ERR_WRONG_STATE, where the bad handles above gave DTLS_FAILED.
    EXPECT_EQ(dtls_disconnect(free_handle), 0u);
    EXPECT_FALSE(dtls_is_established(free_handle));
    EXPECT_EQ(dtls_send(free_handle, "x", 1, nullptr), DTLS_FAILED);
    EXPECT_EQ(dtls_recvDataWithBuf(free_handle, &data, &length, nullptr), NETC_ERR_WRONG_STATE);

    // A client with nothing received passes the socket layer's code through.
    const uint32_t handle = createHandle();
    ASSERT_EQ(handle, DTLS_HANDLE_BASE);
    EXPECT_EQ(dtls_recvDataWithBuf(handle, &data, &length, nullptr), NETC_ERR_RING_EMPTY);
    EXPECT_EQ(dtls_recvDataWithBuf(handle, nullptr, &length, nullptr), DTLS_FAILED);
    EXPECT_FALSE(dtls_is_established(handle));
    EXPECT_EQ(dtls_send(handle, "x", 1, nullptr), DTLS_FAILED);  // not connected: nothing sent
    // A connect needs a name and a server.
    EXPECT_EQ(dtls_connect(handle, nullptr, &server), DTLS_FAILED);
    // An empty name is refused like a null one, so there is no connect without a name to check the
    // certificate against.
    EXPECT_EQ(dtls_connect(handle, "", &server), DTLS_FAILED);
    EXPECT_EQ(dtls_connect(handle, kServerName.c_str(), nullptr), DTLS_FAILED);
}

// ---- certificates ----

struct CertCase {
    const char* name;
    CertKind kind;
    // The name or the address in text form that is handed to dtls_connect and has to be found in
    // the certificate.
    std::string connect_name;
    bool debug_mode;
    bool established;
    // Whether the chain check writes its failure line. It is not simply the opposite of
    // established: a refusal by debug mode sets both to false.
    bool validation_logged;
};

// Combines the fixture's set-up with one CertCase per run.
class DtlsCertificateTest : public DtlsClientTest, public ::testing::WithParamInterface<CertCase> {};

TEST_P(DtlsCertificateTest, OnlyAVerifiedServerCountsAsEstablished) {
    const CertCase& c = GetParam();
    // Set before the connect, so the whole handshake runs under the mode of the case.
    VELTRANO::setDebugModeForLocalNetwork(c.debug_mode ? 1 : 0);
    RendezvousStandin& standin = startStandin(c.kind);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    ASSERT_NE(handle, DTLS_FAILED);
    const netc_endpoint server = loopbackEndpoint(standin.port());
    ASSERT_EQ(dtls_connect(handle, c.connect_name.c_str(), &server), 0u);

    Pumped seen;
    // An accepted server is proven by an echo, not just by the state: "ping" must go out and come
    // back as the first record.
    if (c.established) {
        ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return dtls_is_established(handle); }));
        ASSERT_EQ(dtls_send(handle, "ping", 4, nullptr), 4u);
        ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); }));
        EXPECT_EQ(seen.records.front(), bytes("ping"));
    } else {
        // The handshake completes on the server's side, then the client closes the session.
        ASSERT_TRUE(pumpUntil(handle, seen, [&] {
            // Waits for the server's close_notify event, because the client's own state cannot
            // show a refusal: it reads false from the start, and a test on it would pass before
            // the handshake had even run.
            return countOf(standin.events(), RendezvousEvent::kCloseNotify, port) == 1;
        }));
        // One activation shows that the server regarded the session as up, so the refusal came
        // from the client. The missing record event below shows that no application data slipped
        // out in between.
        EXPECT_EQ(countOf(standin.events(), RendezvousEvent::kActivated, port), 1u);
        EXPECT_FALSE(dtls_is_established(handle));
        EXPECT_EQ(dtls_send(handle, "ping", 4, nullptr), DTLS_FAILED);
        EXPECT_EQ(countOf(standin.events(), RendezvousEvent::kRecord, port), 0u);
    }
    EXPECT_EQ(dtls_delete_sock(handle), 0u);

    const auto failed =
        m_log->matching({"ERR NSGM tls_verify_cert_chain: failed validation", "hostname:" + c.connect_name});
    EXPECT_EQ(failed.size(), c.validation_logged ? 1u : 0u);
    // Where no line is expected, the looser search rules out any mention of the chain check, not
    // just the full failure text.
    if (!c.validation_logged) {
        EXPECT_TRUE(m_log->matching({"tls_verify_cert_chain"}).empty());
    }
}

// The two production cases use the same certificate and name and differ only in debug mode:
// outside it the session is established, inside it refused without a validation line. The last
// three show that debug mode does not relax the checks on name, expiry and CA.
const CertCase kCertCases[] = {
    {"GoodChain", CertKind::kGood, kServerName, false, true, false},
    {"GoodChainByAddress", CertKind::kGood, "127.0.0.1", false, true, false},
    {"WrongName", CertKind::kWrongName, kServerName, false, false, true},
    {"AddressNotInCertificate", CertKind::kWrongName, "127.0.0.1", false, false, true},
    {"Expired", CertKind::kExpired, kServerName, false, false, true},
    {"UnknownCa", CertKind::kUnknownCa, kServerName, false, false, true},
    {"ProductionNameOutsideDebugMode", CertKind::kProduction, kProductionName, false, true, false},
    {"DebugModeRefusesProductionName", CertKind::kProduction, kProductionName, true, false, false},
    {"DebugModeAcceptsGoodChain", CertKind::kGood, kServerName, true, true, false},
    {"DebugModeStillChecksName", CertKind::kWrongName, kServerName, true, false, true},
    {"DebugModeStillChecksExpiry", CertKind::kExpired, kServerName, true, false, true},
    {"DebugModeStillChecksCa", CertKind::kUnknownCa, kServerName, true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Chains, DtlsCertificateTest, ::testing::ValuesIn(kCertCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses no fixture, because its SetUp runs dtls_init and this test needs a process in which the
// credentials do not exist yet. Only the socket layer is started, so creating a handle works and
// the connect fails.
TEST(DtlsSetUpTest, ConnectWithoutCredentialsSetUpFails) {
    if (Nsgm::BasicCredentialManagerCreator::getInstance() != nullptr) {
        GTEST_SKIP() << "credentials already built in this process (run on its own, as ctest does)";
    }
    qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
    ASSERT_EQ(netc_initModule(), 0u);
    const uint32_t handle = createHandle();
    ASSERT_NE(handle, DTLS_FAILED);
    // No server has to listen on this port, as the connect must fail before the peer matters.
    const netc_endpoint server = loopbackEndpoint(9);
    EXPECT_EQ(dtls_connect(handle, kServerName.c_str(), &server), DTLS_FAILED);
    EXPECT_FALSE(dtls_is_established(handle));
    EXPECT_EQ(dtls_delete_sock(handle), 0u);
    netc_endModule();
}

// Builds credentials managers directly, with a flag for the system store and a path for an extra
// CA, and asks them the questions Botan would ask. No module or socket is needed, so it has its
// own log capture instead of the fixture's.
TEST(DtlsCredentialsTest, TrustComesFromTheSystemAndTheExtraCaOnly) {
    LogCapture log;
    const std::string ca = Pki::instance().caPath();
    const std::filesystem::path ca_folder = std::filesystem::path(ca).parent_path();

    Nsgm::Basic_Credentials_Manager extra_file(false, ca);
    ASSERT_EQ(extra_file.storeCount(), 1u);
    const auto client_stores = extra_file.trusted_certificate_authorities("tls-client", kServerName);
    ASSERT_EQ(client_stores.size(), 1u);
    const Botan::X509_Certificate ca_cert(ca);
    // Counting stores is not enough, so the test CA is looked up in the store by subject and key
    // id.
    EXPECT_NE(client_stores.front()->find_cert(ca_cert.subject_dn(), ca_cert.subject_key_id()), nullptr);
    // A server's question gets nothing, and no certificate of our own is ever offered.
    EXPECT_TRUE(extra_file.trusted_certificate_authorities("tls-server", "").empty());
    EXPECT_TRUE(extra_file.cert_chain({"RSA", "ECDSA"}, "tls-client", kServerName).empty());
    EXPECT_EQ(extra_file.private_key_for(ca_cert, "tls-client", kServerName), nullptr);

    // A folder gives one store, just like a single file.
    Nsgm::Basic_Credentials_Manager extra_folder(false, ca_folder.string());
    EXPECT_EQ(extra_folder.storeCount(), 1u);
    Nsgm::Basic_Credentials_Manager system_only(true, "");
    EXPECT_EQ(system_only.storeCount(), 1u);

    // An extra path that cannot be read adds nothing (and so trusts nothing more); it is logged.
    Nsgm::Basic_Credentials_Manager missing(false, ca_folder.string() + "/missing.pem");
    EXPECT_EQ(missing.storeCount(), 0u);
    Nsgm::Basic_Credentials_Manager not_a_certificate(false, Pki::instance().deploymentFile());
    EXPECT_EQ(not_a_certificate.storeCount(), 0u);
    // One line for the missing file and one for the file that holds no certificate; the three
    // managers built without trouble log nothing of the kind.
    EXPECT_EQ(log.matching({"ERR NSGM Basic_Credentials_Manager constructor: exception"}).size(), 2u);
}

// ---- framing ----

TEST_F(DtlsClientTest, EachSendIsOneRecordAndEachRecordOneTake) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    // Handshake datagrams carry no application data: each gave a result of 0.
    EXPECT_GT(seen.empty_results, 0u);
    EXPECT_TRUE(seen.records.empty());

    // The sizes 1, 200, 1000 and 4 differ, so records that were joined, split or swapped would
    // show up in the comparison.
    const std::vector<std::vector<uint8_t>> messages = {bytes("a"), std::vector<uint8_t>(200, 0x11),
                                                        std::vector<uint8_t>(1000, 0x22), bytes("last")};
    for (const auto& message : messages) {
        // All four are sent before any answer is taken, so the echoes may queue up and must still
        // come out one by one.
        ASSERT_EQ(dtls_send(handle, message.data(), static_cast<uint32_t>(message.size()), nullptr),
                  message.size());
    }
    ASSERT_TRUE(pumpUntil(handle, seen, [&] { return seen.records.size() == messages.size(); }));
    EXPECT_EQ(seen.records, messages);
    // Checks the other direction: the server must have seen the same four records in the same
    // order, each as an event of its own.
    std::vector<std::vector<uint8_t>> at_server;
    for (const auto& event : standin.events()) {
        if (event.kind == RendezvousEvent::kRecord && event.peer_port == port) {
            at_server.push_back(event.data);
        }
    }
    EXPECT_EQ(at_server, messages);
    // Every arrival was announced under the DTLS handle, never under the socket layer's slot.
    EXPECT_GT(Arrivals::count(handle), 0u);
    EXPECT_EQ(Arrivals::foreign(), 0u);
}

TEST_F(DtlsClientTest, TwoRecordsInOneDatagramAreTakenOneAfterTheOther) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    const uint32_t handle = createHandle();
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    // The handshake has already raised the count, so what the packed datagram adds is measured
    // from here.
    const uint32_t arrivals_before = Arrivals::count(handle);
    standin.sendPackedToAll({bytes("first"), bytes("second record")});

    const uint8_t* first = nullptr;
    uint32_t first_length = 0;
    // Calls the take directly instead of pumpUntil, which would go on and collect the second
    // record too. Codes for an empty queue differ from 5, so the loop simply tries again.
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil(
        [&] { return dtls_recvDataWithBuf(handle, &first, &first_length, nullptr) == 5u; }, kDeadline));
    // One datagram brought both.
    EXPECT_EQ(Arrivals::count(handle), arrivals_before + 1);
    EXPECT_EQ(std::string(first, first + first_length), "first");

    // The second record comes at once, without waiting for another datagram, and the first take's bytes
    // stayed valid until now.
    const uint8_t* second = nullptr;
    uint32_t second_length = 0;
    // Copied before the second take, so the later comparison does not read through first after
    // another call on the handle.
    const std::string first_text(first, first + first_length);
    // 13 is the length of "second record"; the code carries the byte count of this record alone,
    // not of the datagram.
    EXPECT_EQ(dtls_recvDataWithBuf(handle, &second, &second_length, nullptr), 13u);
    EXPECT_EQ(first_text, "first");
    EXPECT_EQ(std::string(second, second + second_length), "second record");
    // With both records handed out the handle falls back to the socket layer's code for an empty
    // queue.
    EXPECT_EQ(dtls_recvDataWithBuf(handle, &second, &second_length, nullptr), NETC_ERR_RING_EMPTY);
}

TEST_F(DtlsClientTest, SecondConnectClosesTheFirstSessionAndShakesHandsInFull) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    // Connects again without a disconnect in between. The handle keeps its local port, so the
    // events of both sessions match the one port.
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    ASSERT_EQ(dtls_send(handle, "again", 5, nullptr), 5u);
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); }));

    std::vector<std::string> order;
    for (const auto& event : standin.events()) {
        if (event.peer_port != port) {
            continue;
        }
        if (event.kind == RendezvousEvent::kActivated) {
            // A resumed session would also count as established on the client, so only the
            // server's event can tell the two handshakes apart.
            order.push_back(event.full_handshake ? "full" : "resumed");
        } else if (event.kind == RendezvousEvent::kCloseNotify) {
            order.push_back("close_notify");
        } else if (event.kind == RendezvousEvent::kRecord) {
            order.push_back("record");
        }
    }
    // The position of close_notify matters: the first session is closed before the second one is
    // up, and the record belongs to the second.
    EXPECT_EQ(order, (std::vector<std::string>{"full", "close_notify", "full", "record"}));
}

TEST_F(DtlsClientTest, OwnerLoopRetransmitsLostHandshakeFlights) {
    // The server loses the client's first hello and its first finishing flight (ClientKeyExchange,
    // ChangeCipherSpec, Finished: handshake content type 22 from epoch 0, or 20): only the timer that
    // dtls_is_established runs brings the handshake through.
    std::atomic<int> dropped_hellos{0};
    std::atomic<int> dropped_finishing{0};
    // Filled in by hand because startStandin has no parameter for the drop hook.
    RendezvousConfig config;
    config.cert_path = Pki::instance().cert(CertKind::kGood).cert_path;
    config.key_path = Pki::instance().cert(CertKind::kGood).key_path;
    config.drop_incoming = [&](size_t, const std::vector<uint8_t>& datagram) {
        // Record header: type(1) version(2) epoch(2) sequence(6) length(2), then the handshake type.
        if (datagram.size() < 14) {
            return false;
        }
        // Handshake type 1 is ClientHello and 16 is ClientKeyExchange.
        const bool is_client_hello = datagram[0] == 22 && datagram[13] == 1;
        const bool is_key_exchange = datagram[0] == 22 && datagram[13] == 16;
        // fetch_add returns the count before the increase, so just the first hello sees 0 and is
        // dropped. Later ones are counted and let through, and the finishing flight below works
        // the same way.
        if (is_client_hello && dropped_hellos.fetch_add(1) == 0) {
            return true;
        }
        if (is_key_exchange && dropped_finishing.fetch_add(1) == 0) {
            return true;
        }
        return false;
    };
    m_standins.push_back(std::make_unique<RendezvousStandin>(config));
    RendezvousStandin& standin = *m_standins.back();
    const uint32_t handle = createHandle();
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    // At least two means one dropped and one delivered. It is no exact count, since a slow run may
    // retransmit more often and DTLS servers may ask for a second hello with a cookie.
    EXPECT_GE(dropped_hellos.load(), 2);     // the hello came again
    EXPECT_GE(dropped_finishing.load(), 2);  // and so did the finishing flight
    ASSERT_EQ(dtls_send(handle, "through", 7, nullptr), 7u);
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); }));
    EXPECT_EQ(seen.records.front(), bytes("through"));
}

TEST_F(DtlsClientTest, NothingIsSentBeforeTheSessionIsEstablished) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    const netc_endpoint server = loopbackEndpoint(standin.port());
    ASSERT_EQ(dtls_connect(handle, kServerName.c_str(), &server), 0u);
    // Sent right after the connect, before anything was pumped, so the handshake cannot have
    // finished on the client.
    EXPECT_EQ(dtls_send(handle, "early", 5, nullptr), DTLS_FAILED);
    Pumped seen;
    ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return dtls_is_established(handle); }));
    // With the session up these refusals are about the arguments: no data, no length, and one byte
    // more than DTLS_MAX_RECORD_BYTES.
    EXPECT_EQ(dtls_send(handle, nullptr, 5, nullptr), DTLS_FAILED);
    EXPECT_EQ(dtls_send(handle, "x", 0, nullptr), DTLS_FAILED);
    std::vector<uint8_t> too_long(DTLS_MAX_RECORD_BYTES + 1, 1);
    EXPECT_EQ(dtls_send(handle, too_long.data(), static_cast<uint32_t>(too_long.size()), nullptr),
              DTLS_FAILED);
    ASSERT_EQ(dtls_send(handle, "late", 4, nullptr), 4u);
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); }));
    // "late" as the sole record shows that "early" was refused for good and not held back until
    // the session was up.
    EXPECT_EQ(seen.records, (std::vector<std::vector<uint8_t>>{bytes("late")}));
    EXPECT_EQ(countOf(standin.events(), RendezvousEvent::kRecord, port), 1u);
}

TEST_F(DtlsClientTest, ServerCloseNotifyEndsTheEstablishedState) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    const uint32_t handle = createHandle();
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    standin.closeAll();
    // The close_notify takes effect only when the owner takes the datagram, so the handle has to
    // be pumped until its state changes.
    ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return !dtls_is_established(handle); }));
    EXPECT_EQ(dtls_send(handle, "gone", 4, nullptr), DTLS_FAILED);
    // A new connect on the same handle works again.
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
}

TEST_F(DtlsClientTest, DisconnectSendsCloseNotify) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));
    EXPECT_EQ(dtls_disconnect(handle), 0u);
    // The state changes within the disconnect call itself, with no pumping in between.
    EXPECT_FALSE(dtls_is_established(handle));
    EXPECT_EQ(dtls_send(handle, "x", 1, nullptr), DTLS_FAILED);
    // The close_notify travels as a datagram, so the server's event may come a little later and
    // has to be waited for.
    EXPECT_TRUE(standin.waitFor([port](const std::vector<RendezvousEvent>& events) {
        return countOf(events, RendezvousEvent::kCloseNotify, port) == 1;
    }));
}

TEST_F(DtlsClientTest, DatagramsFromAnotherSenderAreIgnored) {
    RendezvousStandin& standin = startStandin(CertKind::kGood);
    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    Pumped seen;
    ASSERT_TRUE(connectAndEstablish(handle, standin, kServerName, seen));

    VELTRANO::TestLoopback::PeerSocket stranger(1);
    // An application-data record header with garbage, and a fresh handshake record.
    const uint8_t header[] = {0x17, 0xFE, 0xFD, 0x00, 0x01, 0, 0, 0, 0, 0, 1, 0x00, 0x10};
    // The header names type 0x17 (application data), version FE FD (DTLS 1.2), epoch 1, sequence 1
    // and length 0x0010, and 16 filler bytes follow. It is well formed on the outside, and the
    // sender is what sets it apart.
    std::vector<uint8_t> forged(sizeof(header) + 16, 0xAB);
    std::copy(std::begin(header), std::end(header), forged.begin());
    ASSERT_GT(stranger.sendTo(1, port, forged), 0);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    netc_endpoint from{};
    // A result of 0 means that a datagram was taken and held no application data. An empty queue
    // gives a different code, so the loop ends only once the stranger's datagram has been
    // consumed.
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil(
        [&] { return dtls_recvDataWithBuf(handle, &data, &length, &from) == 0u; }, kDeadline));
    EXPECT_EQ(length, 0u);
    // The sender is reported even for an ignored datagram, which proves that this was the
    // stranger's and not a late one from the server.
    EXPECT_EQ(from.port, stranger.port());
    EXPECT_TRUE(dtls_is_established(handle));
    // An echo afterwards shows that the session still works in both directions and was not just
    // left marked as established.
    ASSERT_EQ(dtls_send(handle, "still", 5, nullptr), 5u);
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); }));
    EXPECT_EQ(seen.records.front(), bytes("still"));
}

TEST_F(DtlsClientTest, ArrivalsOfSeveralHandlesStayApartWhileSlotsChange) {
    // The server answers every record with five: a steady stream of arrivals on the receiver thread
    // while the owner creates and deletes other handles.
    RendezvousStandin& standin = startStandin(
        CertKind::kGood, [](veltrano::standin::RendezvousPeer& peer, const std::vector<uint8_t>& record,
                            const veltrano::standin::RendezvousPeers& all) {
            // Holds because both handles are established before the first record is sent, so the
            // server knows two peers whenever the handler runs.
            EXPECT_EQ(all.size(), 2u);
            EXPECT_EQ(peer.address(), "127.0.0.1");
            EXPECT_TRUE(peer.isActive());
            for (int i = 0; i < 5; ++i) {
                peer.send(record);
            }
        });
    const uint32_t a = createHandle();
    const uint32_t b = createHandle();
    Pumped seen_a;
    Pumped seen_b;
    ASSERT_TRUE(connectAndEstablish(a, standin, kServerName, seen_a));
    ASSERT_TRUE(connectAndEstablish(b, standin, kServerName, seen_b));
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(dtls_send(a, "A", 1, nullptr), 1u);
        // Takes and frees a third slot while echoes for a and b are coming in. If arrivals were
        // matched to the wrong slot, they would turn up under the other handle or in the foreign
        // count.
        const uint32_t extra = createHandle();
        ASSERT_NE(extra, DTLS_FAILED);
        EXPECT_EQ(dtls_delete_sock(extra), 0u);
        ASSERT_EQ(dtls_send(b, "B", 1, nullptr), 1u);
        // The condition is true from the start, so these calls take what is there without waiting
        // for a particular count, and their result does not matter.
        pumpUntil(a, seen_a, [] { return true; });
        pumpUntil(b, seen_b, [] { return true; });
    }
    // 20 rounds with five answers each make 100 records per handle; a lost one would let the wait
    // run out.
    ASSERT_TRUE(pumpUntil(a, seen_a, [&seen_a] { return seen_a.records.size() == 100; }));
    ASSERT_TRUE(pumpUntil(b, seen_b, [&seen_b] { return seen_b.records.size() == 100; }));
    // Each handle sent its own letter, so a record delivered to the wrong handle is recognised by
    // its content.
    for (const auto& record : seen_a.records) {
        ASSERT_EQ(record, bytes("A"));
    }
    for (const auto& record : seen_b.records) {
        ASSERT_EQ(record, bytes("B"));
    }
    EXPECT_GT(Arrivals::count(a), 0u);
    EXPECT_GT(Arrivals::count(b), 0u);
    EXPECT_EQ(Arrivals::foreign(), 0u);
}

// ---- the stand-in as a program ----

TEST_F(DtlsClientTest, StandinProgramLogsEchoesPacksAndCloses) {
    const auto& cert = Pki::instance().cert(CertKind::kGood);
    ChildProcess program({VELTRANO_RENDEZVOUS_STANDIN, "--cert", cert.cert_path, "--key", cert.key_path});
    // The program's first line carries its port, so the test must wait for a complete line before
    // it parses the output.
    ASSERT_TRUE(program.waitForOutput("\n")) << program.output();
    unsigned server_port = 0;
    ASSERT_EQ(std::sscanf(program.output().c_str(), "port %u", &server_port), 1) << program.output();

    uint16_t port = 0;
    const uint32_t handle = createHandle(&port);
    const netc_endpoint server = loopbackEndpoint(static_cast<uint16_t>(server_port));
    ASSERT_EQ(dtls_connect(handle, kServerName.c_str(), &server), 0u);
    Pumped seen;
    ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return dtls_is_established(handle); }))
        << program.output();
    // The program prints the client's port with each event, which ties the line to this handle.
    ASSERT_TRUE(program.waitForOutput("activated " + std::to_string(port) + " full"));

    ASSERT_EQ(dtls_send(handle, "hi", 2, nullptr), 2u);
    // Records are printed in hex: 68 69 is "hi".
    ASSERT_TRUE(program.waitForOutput("record " + std::to_string(port) + " 6869")) << program.output();
    // The echo has to be in before the pair is asked for, otherwise the order checked below would
    // not be fixed.
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return seen.records.size() == 1; }));
    // Makes the program send two records given in hex: 61 31 is "a1" and 62 32 is "b2". With the
    // echo that makes three.
    program.writeLine("pair 6131 6232");
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return seen.records.size() == 3; }));
    EXPECT_EQ(seen.records, (std::vector<std::vector<uint8_t>>{bytes("hi"), bytes("a1"), bytes("b2")}));
    program.writeLine("close");
    ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return !dtls_is_established(handle); }));
}

// ---- against openssl ----

TEST_F(DtlsClientTest, RecordsFlowBothWaysWithOpensslServer) {
    const auto& cert = Pki::instance().cert(CertKind::kGood);
    const uint32_t handle = createHandle();
    std::unique_ptr<ChildProcess> server;
    uint16_t server_port = 0;
    // Another process can take the port between the lookup and the server's bind, so up to five
    // ports are tried. A server that does not get as far as listening is destroyed with started,
    // and server stays null.
    for (int attempt = 0; attempt < 5 && server == nullptr; ++attempt) {
        server_port = netc_loopback_freePort(NETC_AF_INET4);
        auto started = std::make_unique<ChildProcess>(std::vector<std::string>{
            "openssl", "s_server", "-dtls1_2", "-accept", "127.0.0.1:" + std::to_string(server_port), "-cert",
            cert.cert_path, "-key", cert.key_path, "-naccept", "1"});
        // openssl prints ACCEPT once it listens; a hello sent earlier could be lost.
        if (started->waitForOutput("ACCEPT")) {
            server = std::move(started);
        }
    }
    ASSERT_NE(server, nullptr);
    const netc_endpoint endpoint = loopbackEndpoint(server_port);
    ASSERT_EQ(dtls_connect(handle, kServerName.c_str(), &endpoint), 0u);
    Pumped seen;
    ASSERT_TRUE(pumpUntil(handle, seen, [handle] { return dtls_is_established(handle); }))
        << server->output();

    // The 12 bytes include the line break, which ends the line in the server's output.
    ASSERT_EQ(dtls_send(handle, "from-client\n", 12, nullptr), 12u);
    EXPECT_TRUE(server->waitForOutput("from-client")) << server->output();
    server->writeLine("from-server");
    ASSERT_TRUE(pumpUntil(handle, seen, [&seen] { return !seen.records.empty(); })) << server->output();
    // s_server passes on what it reads from its input together with the line break, so the record
    // is one byte longer than the text given to writeLine.
    EXPECT_EQ(seen.records.front(), bytes("from-server\n"));
}

}  // namespace
}  // namespace nsgm_dtls_test
