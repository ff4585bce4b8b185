/*
 * Checks the issued certificates with the openssl program itself: the chain, the names, the
 * matching key, an expired validity and a foreign issuer. Each certificate test makes its CA in a
 * folder of its own, declared before the CA so that it outlives it. Since `runTool` throws on a
 * non-zero exit, a verification result shows as an exception or the lack of one.
 */
#include "TempFolder.h"
#include "TestCa.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace veltrano::test {
namespace {

TEST(TestCaTest, IssuedCertificatesVerifyAgainstTheCaAndCarryTheirNames) {
    veltrano_test::TempFolder folder("testca");
    // Stopping here matters: with an empty path the CA would write to "/ca.pem" and its
    // neighbours.
    ASSERT_TRUE(folder.made());
    const TestCa ca(folder.path().string());
    const TestCertificate cert = ca.issue("rendezvous.test", {"127.0.0.1", "::1"});

    EXPECT_NO_THROW(runTool({"openssl", "verify", "-CAfile", ca.certPath(), cert.cert_path}));
    const std::string text =
        runTool({"openssl", "x509", "-in", cert.cert_path, "-noout", "-ext", "subjectAltName"});
    EXPECT_NE(text.find("DNS:rendezvous.test"), std::string::npos) << text;
    EXPECT_NE(text.find("IP Address:127.0.0.1"), std::string::npos) << text;
    // openssl prints an IPv6 address as eight groups without shortening, so a search for "::1"
    // would not match.
    EXPECT_NE(text.find("IP Address:0:0:0:0:0:0:0:1"), std::string::npos) << text;
    // The key belongs to the certificate.
    EXPECT_EQ(runTool({"openssl", "x509", "-in", cert.cert_path, "-noout", "-pubkey"}),
              runTool({"openssl", "pkey", "-in", cert.key_path, "-pubout"}));

    // A second certificate for the same name gets its own files.
    const TestCertificate again = ca.issue("rendezvous.test");
    EXPECT_NE(again.cert_path, cert.cert_path);
    // This also covers signing the same subject twice, which depends on `unique_subject = no` in
    // the CA's configuration.
    EXPECT_NO_THROW(runTool({"openssl", "verify", "-CAfile", ca.certPath(), again.cert_path}));
}

TEST(TestCaTest, ExpiredCertificateFailsVerification) {
    veltrano_test::TempFolder folder("testca");
    ASSERT_TRUE(folder.made());
    const TestCa ca(folder.path().string());
    // The issuer is the right one here; the validity that ended in 2021 is what sets this
    // certificate apart.
    const TestCertificate cert = ca.issue("old.test", {"127.0.0.1"}, true);
    EXPECT_THROW(runTool({"openssl", "verify", "-CAfile", ca.certPath(), cert.cert_path}),
                 std::runtime_error);
}

TEST(TestCaTest, CertificateFromAnotherCaDoesNotVerify) {
    veltrano_test::TempFolder folder_a("testca");
    veltrano_test::TempFolder folder_b("testca");
    ASSERT_TRUE(folder_a.made() && folder_b.made());
    const TestCa ca_a(folder_a.path().string());
    // The other common name gives this CA a different subject, so the issuer named in its
    // certificate is not found in the file of `ca_a`.
    const TestCa ca_b(folder_b.path().string(), "Other CA");
    const TestCertificate cert = ca_b.issue("rendezvous.test");
    EXPECT_THROW(runTool({"openssl", "verify", "-CAfile", ca_a.certPath(), cert.cert_path}),
                 std::runtime_error);
}

TEST(TestCaTest, FailingToolReportsItsOutput) {
    try {
        // openssl cannot open the path and exits with an error, which `runTool` turns into the
        // exception examined below.
        runTool({"openssl", "x509", "-in", "/nonexistent/file.pem"});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/file.pem"), std::string::npos);
    }
}

}  // namespace
}  // namespace veltrano::test
