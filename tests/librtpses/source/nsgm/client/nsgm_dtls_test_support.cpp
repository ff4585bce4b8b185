/*
 * Supplies test certificates, counts arrival callbacks, and opens and drives DTLS handles on
 * loopback. createHandle installs the arrival recorder on a new socket, and pumpUntil then polls
 * such a handle, gathering application records until the caller's condition holds. Certificates
 * and arrival counters are process-wide: the certificates are cached under a mutex, while the
 * counters are atomics that stay until Arrivals::reset clears them.
 */
#include "nsgm_dtls_test_support.h"

#include <DeploymentParams.h>
#include <netc_loopback.h>
#include <vtinternallog.h>

#include <WaitUntil.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace nsgm_dtls_test {

// Concurrent first calls wait for one construction. If the constructor throws, the next call tries
// again.
Pki& Pki::instance() {
    static Pki pki;
    return pki;
}

Pki::Pki() {
    if (!m_folder.made()) {
        throw std::runtime_error("no temp folder");
    }
    std::filesystem::create_directory(m_folder.path() / "ca");
    std::filesystem::create_directory(m_folder.path() / "other-ca");
    m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("ca"));
    m_other_ca = std::make_unique<veltrano::test::TestCa>(m_folder.file("other-ca"), "Untrusted Test CA");
    m_deployment_file = m_folder.file("deployment.json");
    std::ofstream out(m_deployment_file);
    // Leaving the second CA out of trusted_CAs is what makes kUnknownCa unknown. The stream closes
    // as the constructor ends, so the file is complete before instance() returns.
    out << "{\"trusted_CAs\": \"" << m_ca->certPath() << "\", \"nsgm_production_server_name\": \""
        << kProductionName << "\"}\n";
}

const veltrano::test::TestCertificate& Pki::cert(CertKind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [made_kind, made] : m_made) {
        if (made_kind == kind) {
            return made;
        }
    }
    veltrano::test::TestCertificate made;
    switch (kind) {
        case CertKind::kGood:
            made = m_ca->issue(kServerName, {"127.0.0.1"});
            break;
        case CertKind::kWrongName:
            made = m_ca->issue("other.test", {});
            break;
        case CertKind::kExpired:
            // Name and address match kGood, leaving the ended validity as the one difference.
            made = m_ca->issue(kServerName, {"127.0.0.1"}, true);
            break;
        case CertKind::kUnknownCa:
            made = m_other_ca->issue(kServerName, {"127.0.0.1"});
            break;
        case CertKind::kProduction:
            made = m_ca->issue(kProductionName, {});
            break;
    }
    m_made.emplace_back(kind, made);
    return m_made.back().second;
}

namespace {
std::array<std::atomic<uint32_t>, DTLS_SLOT_COUNT> g_arrivals{};
std::atomic<uint32_t> g_foreign{0};
}  // namespace

void Arrivals::callback(uint32_t handle, const netc_sock_cb_prm* /*prm*/) {
    // The range is half-open: DTLS_HANDLE_BASE + DTLS_SLOT_COUNT already counts as foreign,
    // because its index would lie one past the array.
    if (handle >= DTLS_HANDLE_BASE && handle < DTLS_HANDLE_BASE + DTLS_SLOT_COUNT) {
        g_arrivals[handle - DTLS_HANDLE_BASE].fetch_add(1, std::memory_order_relaxed);
    } else {
        g_foreign.fetch_add(1, std::memory_order_relaxed);
    }
}

uint32_t Arrivals::count(uint32_t handle) {
    return g_arrivals[handle - DTLS_HANDLE_BASE].load(std::memory_order_relaxed);
}

uint32_t Arrivals::foreign() {
    return g_foreign.load(std::memory_order_relaxed);
}

void Arrivals::reset() {
    for (auto& count : g_arrivals) {
        count.store(0);
    }
    g_foreign.store(0);
}

netc_sock_opt recorderOptions() {
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    opt.callback = &Arrivals::callback;
    return opt;
}

netc_endpoint loopbackEndpoint(uint16_t port) {
    return netc_loopback_endpoint(NETC_AF_INET4, port);
}

uint32_t createHandle(uint16_t* port) {
    const netc_sock_opt opt = recorderOptions();
    uint32_t handle = DTLS_FAILED;
    for (int attempt = 0; attempt < 10 && handle == DTLS_FAILED; ++attempt) {
        // The port is free only at the moment of asking, so each attempt picks a new one. After
        // ten failures the caller gets DTLS_FAILED and *port is left unwritten.
        const uint16_t free_port = netc_loopback_freePort(NETC_AF_INET4);
        netc_sock_create create{};
        create.local = loopbackEndpoint(free_port);
        handle = dtls_create_sock(&create, &opt);
        if (handle != DTLS_FAILED && port != nullptr) {
            *port = free_port;
        }
    }
    return handle;
}

bool pumpUntil(uint32_t handle, Pumped& seen, const std::function<bool()>& done,
               std::chrono::milliseconds deadline) {
    return VELTRANO::TestLoopback::waitUntil(
        [&] {
            dtls_is_established(handle);
            // The cap ends a pass even under steady traffic, so done() and the deadline still get
            // their turn.
            for (int i = 0; i < 64; ++i) {
                const uint8_t* data = nullptr;
                uint32_t length = 0;
                const uint32_t got = dtls_recvDataWithBuf(handle, &data, &length, nullptr);
                // Results from this value upwards are error codes, an empty queue among them, and
                // end the pass without failing the pump.
                if (got >= NETC_ERR_BAD_ARGUMENT) {
                    break;
                }
                if (got == 0) {
                    ++seen.empty_results;
                } else {
                    // Copied at once, so the record does not depend on the buffer behind data
                    // after the next receive.
                    seen.records.emplace_back(data, data + length);
                }
            }
            return done();
        },
        deadline, std::chrono::milliseconds(2));
}

std::vector<uint8_t> bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace nsgm_dtls_test
