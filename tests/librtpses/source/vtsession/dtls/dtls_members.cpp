/*
 * Builds one DTLS-SRTP member from an id pair, a certificate and a session IO, ends it again, and
 * compares the keys that two members arrived at. The endpoint is shared between the returned
 * Member and the session's create info, so a test can look at the endpoint's state while the
 * session drives it. A failed certificate creation throws, whereas the other helpers report
 * through gtest checks.
 */
#include "dtls_members.h"

#include <IVTCertCreator.h>
#include <VTDtlsRole.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace dtls_test {

using namespace VELTRANO::DTLS;

VELTRANO::Cert::VTCertificate makeOurCert(const std::string& commonName) {
    VELTRANO::Cert::VTCertificate cert;
    const VELTRANO::Cert::VTCertCreateInfo info{"1", commonName, "JP", 2048};
    if (!VELTRANO::Cert::IVTCertCreator::getInstance()->createNewCert(cert, info)) {
        throw std::runtime_error("certificate creation failed");
    }
    return cert;
}

Member startMember(const std::string& localId, const std::string& remoteId,
                   std::shared_ptr<VELTRANO::IVTSessionIO> io, const VELTRANO::Cert::VTCertificate& own,
                   const std::string& remoteFingerprint, uint32_t timeoutMs, uint32_t fingerprintAlgorithm) {
    const auto role = chooseDtlsRole(localId, remoteId);
    // Equal ids give no role, and the role is dereferenced right below, so callers must pass two
    // different ids.
    EXPECT_TRUE(role.has_value());
    Member m{std::make_shared<VTBotanDtlsImpl>(role->isClient), std::make_shared<VTDtlsSrtpSession>(),
             std::make_shared<RecordingNotification>()};
    VTDtlsSrtpCreateInfo info;
    info.endpoint = m.endpoint;
    info.notification = m.notification;
    info.sessionIO = io;
    info.ownCertificate = own;
    info.remoteFingerprintAlgorithm = fingerprintAlgorithm;
    info.remoteFingerprint = remoteFingerprint;
    // Zero means no override: the limit that belongs to the role applies. A caller passing 500
    // gets 500 in either role.
    info.timeoutMs = timeoutMs != 0 ? timeoutMs : role->timeoutMs;
    info.remoteId = remoteId;
    info.signalingId = "sig-" + remoteId;
    EXPECT_TRUE(m.session->startSession(info));
    return m;
}

void endMember(Member& member) {
    member.session->endSession();
    EXPECT_EQ(member.endpoint->state(), VTBotanDtlsImpl::IDLE);
}

void expectMirroredKeys(Member& client, Member& server) {
    // A failed ASSERT returns from this helper only; the calling test body goes on.
    ASSERT_TRUE(client.notification->succeeded());
    ASSERT_TRUE(server.notification->succeeded());
    const auto c = client.notification->param();
    const auto s = server.notification->param();
    EXPECT_EQ(c.localMasterKey.size(), 16u);
    EXPECT_EQ(c.localMasterSalt.size(), 14u);
    EXPECT_EQ(c.localMasterKey, s.remoteMasterKey);
    EXPECT_EQ(c.localMasterSalt, s.remoteMasterSalt);
    EXPECT_EQ(c.remoteMasterKey, s.localMasterKey);
    EXPECT_EQ(c.remoteMasterSalt, s.localMasterSalt);
    // Two identical keys could still pass the mirror checks above, so the two directions are also
    // required to differ.
    EXPECT_NE(c.localMasterKey, c.remoteMasterKey);
}

}  // namespace dtls_test
