// The DTLS-SRTP session wrapper over a stand-in endpoint: key split, start rules and the outcome that
// survives a lost notification.

#include "dtls_test_support.h"

#include <VTDtlsRole.h>
#include <VTDtlsSrtpSession.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace VELTRANO::DTLS;
using dtls_test::RecordingNotification;

namespace {

// An endpoint that accepts every start and exports a counting pattern of the length it is set to.
class FakeEndpoint final : public IVTDtlsIf {
public:
    FakeEndpoint(bool client, size_t exportBytes) : m_client(client), m_exportBytes(exportBytes) {}
    uint32_t sendData(const std::vector<uint8_t>&) override { return 0; }
    bool setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv>) override { return true; }
    bool startSession(const VTDtlsStartSessionParam& param) override {
        // Counted before the verdict, so refused starts show up too. StartRules needs this: a
        // count still at 0 proves that the session turned the info down by itself.
        ++starts;
        lastParam = param;
        return acceptStart;
    }
    bool endSession() override {
        ++ends;
        return true;
    }
    bool exportKeyMaterial(const std::string& label, const std::string& context,
                           Botan::secure_vector<uint8_t>& out, size_t length) override {
        lastLabel = label;
        lastContext = context;
        lastLength = length;
        // The size comes from the constructor, not from the requested length, and the call still
        // reports success, so a wrong size has to be noticed by the session. Each byte's value
        // equals its offset: a key that begins with 16 was cut from offset 16.
        out.resize(m_exportBytes);
        std::iota(out.begin(), out.end(), uint8_t{0});
        return true;
    }
    bool isClientMode() const override { return m_client; }
    // Stays false throughout, because the tests report the outcome themselves by calling
    // onSessionEstablished on the session.
    bool isEstablished() const override { return false; }

    bool acceptStart = true;
    int starts = 0;
    int ends = 0;
    VTDtlsStartSessionParam lastParam;
    std::string lastLabel;
    // Preset to a non-empty text, so that a later check for an empty context proves the export was
    // really called with one.
    std::string lastContext = "unset";
    size_t lastLength = 0;

private:
    bool m_client;
    size_t m_exportBytes;
};

// Gives the slice expected at an offset of the endpoint's counting pattern: range(32, 14) holds
// the values 32 to 45.
Botan::secure_vector<uint8_t> range(uint8_t from, uint8_t count) {
    Botan::secure_vector<uint8_t> v(count);
    std::iota(v.begin(), v.end(), from);
    return v;
}

struct Started {
    std::shared_ptr<FakeEndpoint> endpoint;
    std::shared_ptr<RecordingNotification> notification;
    std::shared_ptr<VTDtlsSrtpSession> session;
};

// Leaves the session pending, since the fake endpoint never reports a result; the test then picks
// the outcome. No session IO is set, as the fake endpoint does not look for one.
Started start(bool client, size_t exportBytes, uint32_t timeoutMs = 10000, bool dropNotifications = false) {
    Started s{std::make_shared<FakeEndpoint>(client, exportBytes),
              std::make_shared<RecordingNotification>(dropNotifications),
              std::make_shared<VTDtlsSrtpSession>()};
    VTDtlsSrtpCreateInfo info;
    info.endpoint = s.endpoint;
    info.notification = s.notification;
    info.timeoutMs = timeoutMs;
    info.remoteId = "peer";
    info.signalingId = "sig-1";
    info.remoteFingerprint = "AA:BB";
    EXPECT_TRUE(s.session->startSession(info));
    return s;
}

}  // namespace

TEST(VTDtlsSrtpSession, ClientRoleSplitsExportPerRfc5764) {
    auto s = start(true, 60);
    s.session->onSessionEstablished(true);
    ASSERT_EQ(s.notification->calls(), 1u);
    ASSERT_TRUE(s.notification->succeeded());
    EXPECT_EQ(s.endpoint->lastLabel, "EXTRACTOR-dtls_srtp");
    EXPECT_EQ(s.endpoint->lastContext, "");
    EXPECT_EQ(s.endpoint->lastLength, 60u);
    auto p = s.notification->param();
    // The 60 bytes are laid out as client key 0-15, server key 16-31, client salt 32-45 and server
    // salt 46-59. A client therefore takes the first key and the first salt as its local ones.
    EXPECT_EQ(p.localMasterKey, range(0, 16));
    EXPECT_EQ(p.remoteMasterKey, range(16, 16));
    EXPECT_EQ(p.localMasterSalt, range(32, 14));
    EXPECT_EQ(p.remoteMasterSalt, range(46, 14));
    EXPECT_EQ(p.remoteId, "peer");
    EXPECT_EQ(p.signalingId, "sig-1");
}

TEST(VTDtlsSrtpSession, ServerRoleTakesTheMirroredFields) {
    auto s = start(false, 60);
    s.session->onSessionEstablished(true);
    ASSERT_TRUE(s.notification->succeeded());
    auto p = s.notification->param();
    // Same layout seen from the server: its local key is the second one, at 16, and its local salt
    // the second one, at 46. Were both roles to split alike, neither side could decrypt the other.
    EXPECT_EQ(p.localMasterKey, range(16, 16));
    EXPECT_EQ(p.remoteMasterKey, range(0, 16));
    EXPECT_EQ(p.localMasterSalt, range(46, 14));
    EXPECT_EQ(p.remoteMasterSalt, range(32, 14));
}

// The parameter is the number of bytes the fake endpoint exports.
class WrongExportLength : public ::testing::TestWithParam<size_t> {};

TEST_P(WrongExportLength, IsRefusedWithEmptyKeys) {
    auto s = start(true, GetParam());
    // The handshake is reported as a success here, so the failure checked below can only stem from
    // the length of the export.
    s.session->onSessionEstablished(true);
    ASSERT_EQ(s.notification->calls(), 1u);
    EXPECT_FALSE(s.notification->succeeded());
    auto p = s.notification->param();
    EXPECT_TRUE(p.localMasterKey.empty());
    EXPECT_TRUE(p.localMasterSalt.empty());
    EXPECT_TRUE(p.remoteMasterKey.empty());
    EXPECT_TRUE(p.remoteMasterSalt.empty());
    // The ids are filled in on failure as well, so the receiver can tell which member failed.
    EXPECT_EQ(p.remoteId, "peer");
    EXPECT_EQ(p.signalingId, "sig-1");
    EXPECT_EQ(s.session->queryOutcome(), VTDtlsSrtpOutcome::kFailed);
}

// One byte either side of 60: a short export must not be padded, nor a long one cut to fit.
INSTANTIATE_TEST_SUITE_P(Lengths, WrongExportLength, ::testing::Values(59u, 61u));

TEST(VTDtlsSrtpSession, StartRules) {
    auto endpoint = std::make_shared<FakeEndpoint>(true, 60);
    auto session = std::make_shared<VTDtlsSrtpSession>();
    VTDtlsSrtpCreateInfo info;
    info.endpoint = endpoint;
    info.sessionMode = 1;
    // An info with session mode 1 is refused before the endpoint is touched. The refusal does not
    // use the session up: the same object starts successfully below.
    EXPECT_FALSE(session->startSession(info));
    EXPECT_EQ(endpoint->starts, 0);

    info.sessionMode = 0;
    info.timeoutMs = 1234;
    info.ownCertificate.fingerprint = "OWN";
    info.remoteFingerprintAlgorithm = 5;
    ASSERT_TRUE(session->startSession(info));
    EXPECT_EQ(endpoint->lastParam.timeoutMs, 1234u);
    EXPECT_EQ(endpoint->lastParam.ownCertificate.fingerprint, "OWN");
    EXPECT_EQ(endpoint->lastParam.remoteFingerprintAlgorithm, 5u);
    EXPECT_TRUE(endpoint->lastParam.serverName.empty());
    // The endpoint would accept again, so both the false result and the count staying at 1 show
    // that the session itself blocks a second start.
    EXPECT_FALSE(session->startSession(info));  // a second start
    EXPECT_EQ(endpoint->starts, 1);

    auto refused = std::make_shared<FakeEndpoint>(true, 60);
    refused->acceptStart = false;
    auto other = std::make_shared<VTDtlsSrtpSession>();
    info.endpoint = refused;
    EXPECT_FALSE(other->startSession(info));
    // When the endpoint refuses, the session counts as never started, neither pending nor failed.
    EXPECT_EQ(other->queryOutcome(), VTDtlsSrtpOutcome::kNotStarted);

    auto gone = std::make_shared<VTDtlsSrtpSession>();
    // After the reset the info carries no endpoint at all, which has to end in a plain false.
    info.endpoint.reset();
    EXPECT_FALSE(gone->startSession(info));
}

TEST(VTDtlsSrtpSession, EndSessionBeforeStartDoesNothing) {
    auto session = std::make_shared<VTDtlsSrtpSession>();
    // No endpoint has been handed over yet, so ending must cope without one and leave the outcome
    // untouched.
    session->endSession();
    EXPECT_EQ(session->queryOutcome(), VTDtlsSrtpOutcome::kNotStarted);
}

TEST(VTDtlsSrtpSession, EndSessionEndsEndpointAndWipesKeys) {
    auto s = start(true, 60);
    s.session->onSessionEstablished(true);
    VTDtlsSrtpNotificationParam p;
    // Shows that the keys were there before the end; without this the empty checks below would
    // prove nothing.
    ASSERT_EQ(s.session->queryOutcome(&p), VTDtlsSrtpOutcome::kSucceeded);
    EXPECT_EQ(p.localMasterKey.size(), 16u);
    s.session->endSession();
    EXPECT_EQ(s.endpoint->ends, 1);
    VTDtlsSrtpNotificationParam after;
    // Only the wiped key fields are pinned here; the outcome returned after an end is not checked.
    s.session->queryOutcome(&after);
    EXPECT_TRUE(after.localMasterKey.empty());
    EXPECT_TRUE(after.remoteMasterSalt.empty());
}

TEST(VTDtlsSrtpSession, OnlyOneOutcomeReachesTheEngine) {
    auto s = start(true, 60);
    s.session->onSessionEstablished(true);
    // The first result wins: the later failure neither notifies again nor changes the stored
    // outcome.
    s.session->onSessionEstablished(false);
    EXPECT_EQ(s.notification->calls(), 1u);
    EXPECT_TRUE(s.notification->succeeded());
    EXPECT_EQ(s.session->queryOutcome(), VTDtlsSrtpOutcome::kSucceeded);
}

// Mend: an engine whose event pool was full dropped the notification; the outcome is still there.
TEST(VTDtlsSrtpSession, OutcomeStaysQueryableWhenNotificationIsLost) {
    auto s = start(false, 60, 10000, /*dropNotifications=*/true);
    EXPECT_EQ(s.session->queryOutcome(), VTDtlsSrtpOutcome::kPending);
    s.session->onSessionEstablished(true);
    VTDtlsSrtpNotificationParam p;
    ASSERT_EQ(s.session->queryOutcome(&p), VTDtlsSrtpOutcome::kSucceeded);
    // Server role again, hence the local key from offset 16 and the remote salt from offset 32.
    EXPECT_EQ(p.localMasterKey, range(16, 16));
    EXPECT_EQ(p.remoteMasterSalt, range(32, 14));
    EXPECT_EQ(p.signalingId, "sig-1");
}

// Mend: an endpoint whose outcome never arrives does not leave the member waiting for ever.
TEST(VTDtlsSrtpSession, PendingTurnsFailedAfterTimeLimitAndStaysFailed) {
    auto s = start(true, 60, 100);
    EXPECT_EQ(s.session->queryOutcome(), VTDtlsSrtpOutcome::kPending);
    // Nothing calls onSessionEstablished before this point, so the change to failed can only come
    // from the 100 ms limit given to start. The 10 seconds are slack for a slow machine.
    ASSERT_TRUE(dtls_test::waitFor([&] { return s.session->queryOutcome() == VTDtlsSrtpOutcome::kFailed; },
                                   std::chrono::seconds(10)));
    VTDtlsSrtpNotificationParam p;
    EXPECT_EQ(s.session->queryOutcome(&p), VTDtlsSrtpOutcome::kFailed);
    EXPECT_EQ(p.remoteId, "peer");
    EXPECT_TRUE(p.localMasterKey.empty());

    // A success arriving after that is reported as a failure: the two views never disagree.
    s.session->onSessionEstablished(true);
    ASSERT_EQ(s.notification->calls(), 1u);
    EXPECT_FALSE(s.notification->succeeded());
    EXPECT_TRUE(s.notification->param().localMasterKey.empty());
    EXPECT_EQ(s.session->queryOutcome(), VTDtlsSrtpOutcome::kFailed);
}

TEST(VTDtlsSrtpNotificationParam, WipeKeysFreesKeyBytes) {
    VTDtlsSrtpNotificationParam p;
    p.localMasterKey = range(0, 16);
    p.remoteMasterSalt = range(0, 14);
    p.wipeKeys();
    EXPECT_TRUE(p.localMasterKey.empty());
    // clear() alone would keep the buffer allocated. Capacity 0 shows that the storage was given
    // back, and the allocator behind secure_vector zeroes memory as it is released.
    EXPECT_EQ(p.localMasterKey.capacity(), 0u);
    EXPECT_TRUE(p.remoteMasterSalt.empty());
}

// One id pair with its expected role. With hasRole false, the last two fields are not compared.
struct RoleCase {
    const char* name;
    std::string local;
    std::string remote;
    bool hasRole;
    bool isClient;
    uint32_t timeoutMs;
};

// gtest finds this by argument-dependent lookup and uses it in messages; without it a failing case
// would be shown as raw bytes.
void PrintTo(const RoleCase& c, std::ostream* os) {
    *os << c.name;
}

class DtlsRoleCases : public ::testing::TestWithParam<RoleCase> {};

TEST_P(DtlsRoleCases, LowerIdIsClient) {
    const auto& c = GetParam();
    auto role = chooseDtlsRole(c.local, c.remote);
    ASSERT_EQ(role.has_value(), c.hasRole);
    if (role) {
        EXPECT_EQ(role->isClient, c.isClient);
        EXPECT_EQ(role->timeoutMs, c.timeoutMs);
        // Each member works out its role alone from the two ids, so swapping them must flip the
        // result; otherwise both would wait, or both would open the handshake.
        auto mirrored = chooseDtlsRole(c.remote, c.local);
        ASSERT_TRUE(mirrored);
        EXPECT_NE(mirrored->isClient, role->isClient);  // exactly one client
    }
}

// "abc" sorts before "abd", so it is the client with 10000, while "abc" against its prefix "ab" is
// the server with 15000. Byte 0xC3 is 195 and 'z' is 122, so the comparison must treat bytes as
// unsigned: as a signed char 0xC3 would be -61 and sort first. The lambda turns the case names
// into test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, DtlsRoleCases,
                         ::testing::Values(RoleCase{"NextLetter", "abc", "abd", true, true, 10000},
                                           RoleCase{"LongerThanPrefix", "abc", "ab", true, false, 15000},
                                           RoleCase{"Equal", "abc", "abc", false, false, 0},
                                           RoleCase{"HighByteSortsLast", "\xC3\xA9", "z", true, false, 15000},
                                           RoleCase{"EmptyFirst", "", "a", true, true, 10000}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
