#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veltrano::test {

/** A certificate and its private key, both PEM files. */
struct TestCertificate {
    std::string cert_path;
    std::string key_path;
};

/**
 * A certificate authority made fresh in `folder` (which must exist) with the openssl program: an RSA 2048
 * self-signed CA certificate. Every failure of openssl throws std::runtime_error with its output, so a
 * test never runs against half-made files.
 */
class TestCa {
public:
    explicit TestCa(const std::string& folder, const std::string& common_name = "VELTRANO Test CA");

    /** The CA certificate (PEM): what a client trusts, e.g. through "trusted_CAs". */
    const std::string& certPath() const { return m_cert_path; }
    const std::string& keyPath() const { return m_key_path; }

    /**
     * An RSA 2048 server certificate signed by this CA with common name and SAN DNS:`dns_name` plus one
     * IP SAN per entry of `ip_sans`. `already_expired` makes one whose validity ended years ago. Each call
     * writes new files; the paths are returned.
     */
    TestCertificate issue(const std::string& dns_name, const std::vector<std::string>& ip_sans = {},
                          bool already_expired = false) const;

private:
    std::string m_folder;
    std::string m_cert_path;
    std::string m_key_path;
    mutable unsigned m_issued = 0;
};

/** Runs `argv` (no shell) with stdout and stderr captured; throws std::runtime_error when it fails. */
std::string runTool(const std::vector<std::string>& argv);

/** `bytes` random bytes as lower-case hexadecimal digits: the secrets of a test's deployment file. */
std::string randomHex(size_t bytes);

}  // namespace veltrano::test
