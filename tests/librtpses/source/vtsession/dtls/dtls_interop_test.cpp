// Our endpoints over real UDP sockets on 127.0.0.1: against each other, and against OpenSSL's DTLS 1.2
// client and server as independent peers (keys compared with OpenSSL's own RFC 5705 export).

#include "dtls_members.h"
#include "dtls_test_support.h"

#include <IVTCertCreator.h>
#include <VTBotanDtlsImpl.h>
#include <VTDtlsRole.h>
#include <VTDtlsSrtpSession.h>

#include <botan/hex.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO::DTLS;
using namespace dtls_test;
using VELTRANO::Cert::VTCertificate;

namespace {

// The limit applies separately to each notification wait and each readUntil call, so a test that
// waits several times can run longer than 20 seconds in total.
constexpr auto kDeadline = std::chrono::seconds(20);

// The 60 exported bytes in RFC 5764 order, rebuilt from one member's split.
std::string exportHex(const VTDtlsSrtpNotificationParam& p, bool isClient) {
    // The isClient flag must state the role of the member that p came from. A client's local key
    // and salt are the client half of the export, and a server's are the server half, so a wrong
    // flag swaps the halves and the comparison fails.
    Botan::secure_vector<uint8_t> all;
    const auto& clientKey = isClient ? p.localMasterKey : p.remoteMasterKey;
    const auto& serverKey = isClient ? p.remoteMasterKey : p.localMasterKey;
    const auto& clientSalt = isClient ? p.localMasterSalt : p.remoteMasterSalt;
    const auto& serverSalt = isClient ? p.remoteMasterSalt : p.localMasterSalt;
    // Both keys come before both salts. With SRTP_AES128_CM_SHA1_80 that is 16 + 16 + 14 + 14 = 60
    // bytes, the length OpenSSL is asked to export.
    for (const auto* part : {&clientKey, &serverKey, &clientSalt, &serverSalt}) {
        all.insert(all.end(), part->begin(), part->end());
    }
    // Uppercase digits matter because the callers compare the result as plain text.
    return Botan::hex_encode(all.data(), all.size(), true);
}

uint16_t acceptedPort(const std::string& output) {
    const std::string marker = "ACCEPT 127.0.0.1:";
    const auto at = output.find(marker);
    return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(output.substr(at + marker.size())));
}

// Both OpenSSL roles use these options. Offering one SRTP profile and one cipher suite fixes what
// can be negotiated, and the label and length must match our own export for the keys to be
// comparable.
std::vector<std::string> opensslCommon() {
    return {"-dtls1_2",
            "-use_srtp",
            "SRTP_AES128_CM_SHA1_80",
            "-cipher",
            "ECDHE-RSA-CHACHA20-POLY1305",
            "-keymatexport",
            "EXTRACTOR-dtls_srtp",
            "-keymatexportlen",
            "60"};
}

}  // namespace

TEST(VTBotanDtlsUdp, TwoEndpointsAgreeOnKeysOverLoopbackSockets) {
    auto clientIo = std::make_shared<UdpSessionIO>();
    auto serverIo = std::make_shared<UdpSessionIO>();
    // Each port is known only once its socket object exists, so both are created before either
    // learns its peer.
    clientIo->setPeerPort(serverIo->port());
    serverIo->setPeerPort(clientIo->port());
    const auto clientCert = makeOurCert("abc");
    const auto serverCert = makeOurCert("abd");
    // Each member is given the fingerprint of the other's certificate, so both certificates must
    // exist before the first member starts.
    auto client = startMember("abc", "abd", clientIo, clientCert, serverCert.fingerprint);
    auto server = startMember("abd", "abc", serverIo, serverCert, clientCert.fingerprint);
    ASSERT_TRUE(client.notification->wait(kDeadline));
    ASSERT_TRUE(server.notification->wait(kDeadline));
    ASSERT_TRUE(client.notification->succeeded());
    ASSERT_TRUE(server.notification->succeeded());
    // The whole export is compared from both ends, with opposite flags because the two local
    // halves are mirrored.
    EXPECT_EQ(exportHex(client.notification->param(), true), exportHex(server.notification->param(), false));
    EXPECT_EQ(client.notification->param().localMasterKey, server.notification->param().remoteMasterKey);
    client.session->endSession();
    server.session->endSession();
    clientIo->stop();
    serverIo->stop();
}

// The parameter is true when the server runs with session tickets turned off.
class OpensslServerInterop : public ::testing::TestWithParam<bool> {};

// Our client against `openssl s_server`; with tickets off OpenSSL's last flight is change-cipher-spec
// and Finished only.
TEST_P(OpensslServerInterop, OurClientExportsTheSameKeyingMaterial) {
    TempDir dir;
    const auto peer = makeOpensslCert(dir.path(), "abd");
    // Port 0 lets the system pick a free port, which is why the test reads the real one from the
    // server's output. The -verify option makes s_server request a client certificate.
    std::vector<std::string> argv{"openssl", "s_server",
                                  "-accept", "127.0.0.1:0",
                                  "-cert",   peer.certPem.string(),
                                  "-key",    peer.keyPem.string(),
                                  "-verify", "1"};
    for (auto& a : opensslCommon()) {
        argv.push_back(a);
    }
    if (GetParam()) {
        argv.push_back("-no_ticket");
    }
    ChildProcess server(argv);
    // Our client has no destination until the server has reported its port, so this comes before
    // the session starts.
    const uint16_t port = acceptedPort(server.readUntil("ACCEPT", kDeadline));
    ASSERT_NE(port, 0) << server.output();

    auto io = std::make_shared<UdpSessionIO>();
    io->setPeerPort(port);
    const auto own = makeOurCert("abc");
    auto client = startMember("abc", "abd", io, own, peer.cert.fingerprint);
    ASSERT_TRUE(client.notification->wait(kDeadline));
    ASSERT_TRUE(client.notification->succeeded()) << server.output();

    const std::string theirs = opensslKeyingMaterial(server.readUntil("Keying material: ", kDeadline));
    // 60 bytes make 120 hex digits. The server's output is attached to show what it printed
    // instead.
    EXPECT_EQ(theirs.size(), 120u) << server.output();
    EXPECT_EQ(exportHex(client.notification->param(), true), theirs);
    // Equal keys alone would not show which profile and suite were used, so both names are looked
    // for in the server's output.
    EXPECT_NE(server.output().find("SRTP_AES128_CM_SHA1_80"), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("ECDHE-RSA-CHACHA20-POLY1305"), std::string::npos) << server.output();
    client.session->endSession();
    io->stop();
}

INSTANTIATE_TEST_SUITE_P(Tickets, OpensslServerInterop, ::testing::Values(false, true),
                         [](const auto& caseInfo) {
                             // The suffix names the ticket state, so the value true, which adds
                             // -no_ticket, becomes "NoTicket".
                             return caseInfo.param ? std::string("NoTicket") : std::string("Ticket");
                         });

// The order is the reverse of the s_server test: our member starts first, and its socket's port
// goes into the s_client command line. OpenSSL then opens the exchange.
TEST(OpensslClientInterop, OurServerExportsTheSameKeyingMaterial) {
    TempDir dir;
    const auto peer = makeOpensslCert(dir.path(), "abc");
    auto io = std::make_shared<UdpSessionIO>();  // learns the client's address from its first datagram
    const auto own = makeOurCert("abd");
    auto server = startMember("abd", "abc", io, own, peer.cert.fingerprint);

    std::vector<std::string> argv{"openssl",  "s_client",
                                  "-connect", "127.0.0.1:" + std::to_string(io->port()),
                                  "-cert",    peer.certPem.string(),
                                  "-key",     peer.keyPem.string()};
    for (auto& a : opensslCommon()) {
        argv.push_back(a);
    }
    ChildProcess client(argv);
    ASSERT_TRUE(server.notification->wait(kDeadline)) << client.output();
    ASSERT_TRUE(server.notification->succeeded()) << client.output();
    const std::string theirs = opensslKeyingMaterial(client.readUntil("Keying material: ", kDeadline));
    EXPECT_EQ(theirs.size(), 120u) << client.output();
    // Our member is the server here, so its local key and salt fill the second and fourth places
    // of the export.
    EXPECT_EQ(exportHex(server.notification->param(), false), theirs);
    EXPECT_NE(client.output().find("SRTP Extension negotiated, profile=SRTP_AES128_CM_SHA1_80"),
              std::string::npos)
        << client.output();
    server.session->endSession();
    io->stop();
}
