/*
 * Checks how certificates are made, described and renewed, using Botan to parse the results
 * independently of the code under test. A single creation is checked down to key, signature and
 * fingerprint, and then the periodic creator is checked, which works on its own thread. That
 * thread asks a name provider for the common name and retries while the answer is empty, so the
 * fake provider here can delay or withhold the name. Small keys keep key generation short.
 */
#include <ClientIdCommonNameProvider.h>
#include <IVTCertCreator.h>
#include <VTPeriodicCertCreator.h>

#include <botan/data_src.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/pkcs8.h>
#include <botan/pkix_types.h>
#include <botan/rsa.h>
#include <botan/x509cert.h>

#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO::Cert;

namespace {

// Botan refuses RSA keys below 1024 bits; the system makes 4096.
constexpr uint32_t kTestKeyBits = 1024;

class FixedNameProvider final : public IVTCertCommonNameProvider {
public:
    FixedNameProvider(std::string name, int emptyAnswers)
        : m_name(std::move(name)), m_emptyAnswers(emptyAnswers) {}
    std::string getCommonName() override {
        // Atomic because the creator's worker calls this while the test thread reads calls(). With
        // emptyAnswers 3, calls one to three return an empty name and the fourth returns the real
        // one.
        ++m_calls;
        if (m_calls <= m_emptyAnswers) {
            return {};
        }
        return m_name;
    }
    int calls() const { return m_calls.load(); }

private:
    std::string m_name;
    int m_emptyAnswers;
    std::atomic<int> m_calls{0};
};

// Offers just the one method that ClientIdCommonNameProvider needs from its account type.
struct FakeAccount {
    std::string getClientId() const { return "client-7"; }
};

// 32 upper-case hexadecimal pairs joined by ':'.
bool isFingerprintText(const std::string& text) {
    // 32 pairs take 64 characters and the 31 separators between them make 95.
    if (text.size() != 95) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Every third position is a separator: 2, 5, up to 92. The last index, 94, gives remainder
        // 1 and so must be a digit, which rules out a trailing colon.
        const bool ok = (i % 3 == 2) ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string withoutColons(std::string text) {
    std::erase(text, ':');
    return text;
}

// A missing or repeated field comes back as text such as "<0 values>", so the failing comparison
// shows the count instead of reading front() of an empty vector.
std::string subjectField(const Botan::X509_Certificate& cert, const std::string& key) {
    const auto values = cert.subject_info(key);
    return values.size() == 1 ? values.front()
                              : std::string("<" + std::to_string(values.size()) + " values>");
}

}  // namespace

TEST(VTBotanCertCreator, MakesSelfSignedRsaCertificateWithFingerprint) {
    VTCertificate cert;
    VTCertCreateInfo info{"1700000000000000", "abc-client", "JP", kTestKeyBits};
    ASSERT_TRUE(IVTCertCreator::getInstance()->createNewCert(cert, info));

    Botan::X509_Certificate x509(cert.certificateDer);
    EXPECT_EQ(subjectField(x509, "X520.CommonName"), "abc-client");
    EXPECT_EQ(subjectField(x509, "X520.Country"), "JP");
    EXPECT_TRUE(x509.is_self_signed());
    EXPECT_TRUE(x509.issuer_dn() == x509.subject_dn());
    EXPECT_EQ(x509.signature_algorithm().get_oid().to_formatted_string(), "RSA/EMSA3(SHA-256)");
    // 365 days of 86400 seconds, with no leap day added.
    EXPECT_EQ(x509.not_after().time_since_epoch() - x509.not_before().time_since_epoch(), 31536000u);

    std::unique_ptr<Botan::Public_Key> publicKey(x509.subject_public_key());
    auto* rsaPublic = dynamic_cast<Botan::RSA_PublicKey*>(publicKey.get());
    ASSERT_NE(rsaPublic, nullptr);
    EXPECT_EQ(rsaPublic->key_length(), kTestKeyBits);
    EXPECT_EQ(rsaPublic->get_e(), Botan::BigInt(65537));
    // Verifying with the certificate's own public key shows the signature was really made by the
    // matching private key; equal issuer and subject names alone wouldn't.
    EXPECT_TRUE(x509.check_signature(*publicKey));

    // The key bytes are PKCS#1 and belong to the certificate's public key.
    Botan::RSA_PrivateKey privateKey(Botan::AlgorithmIdentifier(), cert.privateKeyDer);
    // An equal modulus ties the private key to this certificate.
    EXPECT_EQ(privateKey.get_n(), rsaPublic->get_n());

    // Fingerprint: SHA-256 of the DER, 32 upper-case hex pairs joined by ':'.
    EXPECT_EQ(cert.fingerprintAlgorithm, kFingerprintSha256);
    EXPECT_EQ(cert.fingerprint.size(), 95u);
    EXPECT_TRUE(isFingerprintText(cert.fingerprint)) << cert.fingerprint;
    auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    // hex_encode writes upper-case digits by default, so the texts match once the colons are taken
    // out.
    std::string expected = Botan::hex_encode(sha256->process(cert.certificateDer));
    EXPECT_EQ(withoutColons(cert.fingerprint), expected);
}

TEST(VTBotanCertCreator, ProductionKeySizeIs4096Bits) {
    EXPECT_EQ(VTCertCreateInfo{}.keyBits, 4096u);
}

// The marker text shows that a failed creation leaves the caller's certificate as it was, rather
// than clearing or half filling it.
TEST(VTBotanCertCreator, LibraryFailureReturnsFalseAndLeavesOutput) {
    VTCertificate cert;
    cert.fingerprint = "untouched";
    VTCertCreateInfo info{"1", "abc", "JP", 512};  // below what the library accepts
    EXPECT_FALSE(IVTCertCreator::getInstance()->createNewCert(cert, info));
    EXPECT_EQ(cert.fingerprint, "untouched");
    EXPECT_TRUE(cert.certificateDer.empty());
}

TEST(VTCertificate, ClearWipesKeyBytes) {
    VTCertificate cert;
    cert.privateKeyDer.assign(64, 0xAB);
    cert.certificateDer.assign(10, 1);
    cert.fingerprint = "AA";
    cert.clear();
    EXPECT_TRUE(cert.privateKeyDer.empty());
    // Clearing a vector normally keeps its capacity, so zero here means the key's storage was
    // given up as well.
    EXPECT_EQ(cert.privateKeyDer.capacity(), 0u);
    EXPECT_TRUE(cert.certificateDer.empty());
    EXPECT_TRUE(cert.fingerprint.empty());
}

TEST(VTPeriodicCertCreator, WaitsForCommonNameThenMakesCompleteSet) {
    auto provider = std::make_shared<FixedNameProvider>("member-1", 3);
    VTPeriodicCertCreator creator(provider, 300, 2, kTestKeyBits);

    std::vector<VTCertificate> certs;
    creator.getCurrentCerts(certs);
    ASSERT_EQ(certs.size(), 2u);
    EXPECT_TRUE(creator.isReady());
    // At least four, since the name only arrives with the fourth call and the creator may ask
    // again later.
    EXPECT_GE(provider->calls(), 4);  // three empty answers, retried every 500 ms
    EXPECT_NE(certs[0].fingerprint, certs[1].fingerprint);
    for (const auto& cert : certs) {
        Botan::X509_Certificate x509(cert.certificateDer);
        EXPECT_EQ(subjectField(x509, "X520.CommonName"), "member-1");
        EXPECT_TRUE(isFingerprintText(cert.fingerprint)) << cert.fingerprint;
    }

    // Readers within one interval get the same set.
    std::vector<VTCertificate> again;
    // The 300 s interval is far longer than the test, so no renewal can fall between the two
    // reads.
    creator.getCurrentCerts(again);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].fingerprint, certs[0].fingerprint);
    EXPECT_EQ(again[1].fingerprint, certs[1].fingerprint);
}

// A null provider is not the same as one that answers with an empty name: here the creator goes
// ahead without a name instead of retrying.
TEST(VTPeriodicCertCreator, ProviderGoneStillMakesCertificatesWithEmptyName) {
    VTPeriodicCertCreator creator(std::shared_ptr<IVTCertCommonNameProvider>(), 300, 1, kTestKeyBits);
    std::vector<VTCertificate> certs;
    creator.getCurrentCerts(certs);
    ASSERT_EQ(certs.size(), 1u);
    Botan::X509_Certificate x509(certs[0].certificateDer);
    // Accepts both forms of "no name": the attribute left out, or present with an empty value.
    EXPECT_TRUE(x509.subject_info("X520.CommonName").empty() ||
                subjectField(x509, "X520.CommonName").empty());
    EXPECT_EQ(subjectField(x509, "X520.Country"), "JP");
}

TEST(VTPeriodicCertCreator, NoCommonNameGivesEmptySetAfterWaitAndStopsPromptly) {
    auto provider = std::make_shared<FixedNameProvider>("never", 1 << 30);
    auto creator = std::make_unique<VTPeriodicCertCreator>(provider, 300, 2, kTestKeyBits);
    // Starts with one element, so an empty result proves that the call cleared the output when its
    // 300 ms wait ran out.
    std::vector<VTCertificate> certs(1);
    creator->getCurrentCerts(certs, std::chrono::milliseconds(300));
    EXPECT_TRUE(certs.empty());
    EXPECT_FALSE(creator->isReady());
    creator.reset();  // must not hang in the 500 ms retry loop
    const int callsAtEnd = provider->calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(provider->calls(), callsAtEnd);
}

// With an interval of 1 s, the test polls until the fingerprint differs from the first one. The
// size is checked first in the condition because later[0] needs an element.
TEST(VTPeriodicCertCreator, RenewsWholeSetEveryInterval) {
    auto provider = std::make_shared<FixedNameProvider>("member-2", 0);
    VTPeriodicCertCreator creator(provider, 1, 1, kTestKeyBits);
    std::vector<VTCertificate> first;
    creator.getCurrentCerts(first);
    ASSERT_EQ(first.size(), 1u);
    std::vector<VTCertificate> later;
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil(
        [&] {
            creator.getCurrentCerts(later);
            return later.size() == 1 && later[0].fingerprint != first[0].fingerprint;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(20)));
}

TEST(VTPeriodicCertCreator, DestructionDuringLongIntervalEndsWorker) {
    auto provider = std::make_shared<FixedNameProvider>("member-3", 0);
    auto creator = std::make_unique<VTPeriodicCertCreator>(provider, 300, 1, kTestKeyBits);
    std::vector<VTCertificate> certs;
    creator->getCurrentCerts(certs);
    ASSERT_EQ(certs.size(), 1u);
    // The worker now waits 300 s; destruction must cut that short (ctest's timeout catches a hang).
    creator.reset();
    SUCCEED();
}

// The provider must not keep the account alive: reset() drops the only other owner, after which
// the name is empty rather than client-7.
TEST(ClientIdCommonNameProvider, ReadsClientIdWhileAccountExists) {
    auto account = std::make_shared<FakeAccount>();
    ClientIdCommonNameProvider<FakeAccount> provider(account);
    EXPECT_EQ(provider.getCommonName(), "client-7");
    account.reset();
    EXPECT_EQ(provider.getCommonName(), "");
}
