#pragma once
// Fixtures of the rendezvous client's tests: certificates from the shared test CA, a deployment file
// that trusts it, a capture of the internal log, an arrival recorder, an owner-thread pump and a child
// process runner (for openssl and the stand-in program).

#include <dtls_client.h>
#include <netc.h>

#include <ChildProcess.h>
#include <InternalLogWatch.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nsgm_dtls_test {

inline constexpr auto kDeadline = std::chrono::seconds(20);
inline const std::string kServerName = "rendezvous.test";
inline const std::string kProductionName = "rendezvous.production.test";

enum class CertKind {
    kGood,        // rendezvous.test + IP 127.0.0.1, trusted CA
    kWrongName,   // other.test, trusted CA
    kExpired,     // rendezvous.test, trusted CA, validity ended
    kUnknownCa,   // rendezvous.test from a CA nobody trusts
    kProduction,  // the production name, trusted CA
};

/** One test CA per process, its certificates made on first use, and the deployment file that trusts it. */
class Pki {
public:
    static Pki& instance();
    const veltrano::test::TestCertificate& cert(CertKind kind);
    const std::string& deploymentFile() const { return m_deployment_file; }
    const std::string& caPath() const { return m_ca->certPath(); }

private:
    Pki();
    std::mutex m_mutex;
    veltrano_test::TempFolder m_folder{"nsgm-dtls"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    std::unique_ptr<veltrano::test::TestCa> m_other_ca;
    std::string m_deployment_file;
    std::vector<std::pair<CertKind, veltrano::test::TestCertificate>> m_made;
};

/** Counts the arrival callbacks per DTLS handle (the callback has no user pointer: process-wide). */
class Arrivals {
public:
    static void callback(uint32_t handle, const netc_sock_cb_prm* prm);
    static uint32_t count(uint32_t handle);
    static uint32_t foreign();  // calls with a value outside the DTLS handles
    static void reset();
};

/** Options with the arrival recorder as callback. */
netc_sock_opt recorderOptions();

/** A DTLS handle on 127.0.0.1 with a free port (retried while another process takes the port first). */
uint32_t createHandle(uint16_t* port = nullptr);

netc_endpoint loopbackEndpoint(uint16_t port);

/** Everything the owner loop saw on one handle. */
struct Pumped {
    std::vector<std::vector<uint8_t>> records;
    uint32_t empty_results = 0;  // calls that read a datagram without application data
};

/** Runs the owner loop (is_established, then every queued datagram) until done() or the deadline. */
bool pumpUntil(uint32_t handle, Pumped& seen, const std::function<bool()>& done,
               std::chrono::milliseconds deadline = kDeadline);

std::vector<uint8_t> bytes(const std::string& text);

using veltrano::test::ChildProcess;
using veltrano_test::LogCapture;

}  // namespace nsgm_dtls_test
