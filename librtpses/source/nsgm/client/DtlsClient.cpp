/*
 * Runs a DTLS client session over a UDP socket, with the library's engine in the middle. Outgoing
 * data goes from send through the engine to tls_emit_data and the socket; incoming datagrams go
 * through processRecv, and the decrypted records wait in a queue for recvWithBuf. The order is
 * open, setServer, connect, after which the owner feeds datagrams and polls isEstablished, which
 * also drives retransmission. The certificate verdict is only noted during the handshake:
 * tls_session_activated turns it into an established session or a pending close, which
 * closeIfRefused carries out.
 */
#include "DtlsClient.h"

#include "dtls_log_internal.h"

#include <DeploymentParams.h>
#include <netc_endpoint_compare.h>

#include <botan/tls_exceptn.h>
#include <botan/x509path.h>

#include <chrono>
#include <cstring>
#include <exception>

namespace Nsgm {

namespace {

constexpr size_t kSessionCapacity = 1000;
// Passed to the engine as the initial reservation of its I/O buffers.
constexpr size_t kIoBufferBytes = 10240;

}  // namespace

DtlsClient::DtlsClient() : m_version(Botan::TLS::Protocol_Version::DTLS_V12) {
    m_session_manager = std::make_shared<Botan::TLS::Session_Manager_In_Memory>(rng(), kSessionCapacity);
    m_policy = std::make_shared<DtlsPolicy>(m_version);
    if (!m_policy->acceptable_protocol_version(Botan::TLS::Protocol_Version(m_version))) {
        // Only logged: construction goes on, and the object can still open and close its socket.
        dtlsLog("DtlsClient constructor: invalid protocol version",
                {{"version", static_cast<int32_t>(m_version)}});
    }
}

DtlsClient::~DtlsClient() {
    // The engine must go while the members are still alive. Closing it calls back into this
    // object, and it refers to the session manager, policy and credentials, which are declared
    // after it and would otherwise be destroyed first.
    close();
}

// Created on first use, which is already in the constructor, and never replaced, because the
// session manager and the engine keep references to it.
Botan::RandomNumberGenerator& DtlsClient::rng() {
    if (m_rng == nullptr) {
        m_rng = std::make_unique<Botan::AutoSeeded_RNG>();
    }
    return *m_rng;
}

uint32_t DtlsClient::open(const netc_sock_create& create, const netc_sock_opt& opt) {
    if (m_sock_id >= 0) {
        close();
    }
    const uint32_t result = netc_createSock(&create, &opt);
    // Values below NETC_SLOT_COUNT are slots and anything else is an error code. On an error
    // m_sock_id stays -1, so connect refuses to run.
    if (result < NETC_SLOT_COUNT) {
        m_sock_id = static_cast<int32_t>(result);
    }
    return result;
}

void DtlsClient::close() {
    // Comes first because the close notification still has to leave through the socket that is
    // deleted next.
    disconnect();
    if (m_sock_id >= 0) {
        netc_deleteSock(static_cast<uint32_t>(m_sock_id));
        m_sock_id = -1;
    }
}

// Call this before connect. The endpoint is read at each send and for each received datagram, so a
// change during a session takes effect on its traffic at once, whereas the name reaches the engine
// only through connect.
void DtlsClient::setServer(const std::string& name, const netc_endpoint& endpoint) {
    m_server_name = name;
    m_server = endpoint;
}

bool DtlsClient::connect() {
    if (m_sock_id < 0) {
        return false;
    }
    if (m_client != nullptr) {
        // The old engine is dropped before m_credentials is reassigned below, since it holds a
        // reference to that manager.
        disconnect();
    }
    m_established = false;
    m_chain_verified = false;
    m_close_pending = false;
    {
        std::lock_guard<std::mutex> lock(m_records_mutex);
        // Records of the previous session are discarded, which also invalidates a pointer that
        // recvWithBuf handed out earlier.
        m_records.clear();
        m_front_handed_out = false;
    }
    m_session_manager->remove_all();
    // The credentials set-up may still be running: wait for it rather than connect without trust.
    m_credentials = BasicCredentialManagerCreator::waitForInstance();
    if (m_credentials == nullptr) {
        dtlsLog("DtlsClient connect: no credentials", {{"sock_id", m_sock_id}});
        return false;
    }
    try {
        // The constructor already sends the first handshake message, so tls_emit_data runs before
        // m_client is assigned. Socket, server endpoint and the reset flags must therefore be in
        // place by now.
        m_client = std::make_unique<Botan::TLS::Client>(
            *this, *m_session_manager, *m_credentials, *m_policy, rng(),
            Botan::TLS::Server_Information(m_server_name, m_server.port),
            Botan::TLS::Protocol_Version(m_version), m_next_protocols, kIoBufferBytes);
    } catch (const std::exception& e) {
        dtlsLog("DtlsClient connect: failed to create Client instance",
                {{"sock_id", std::to_string(m_sock_id)}, {"what", e.what()}});
        m_client.reset();
    }
    if (m_client == nullptr) {
        return false;
    }
    return true;
}

void DtlsClient::disconnect() {
    if (m_client != nullptr) {
        try {
            if (!m_client->is_closed()) {
                m_client->close();
            }
        } catch (const std::exception& e) {
            dtlsLog("DtlsClient disconnect: close exception", {{"what", e.what()}});
        }
        // Dropped even when close threw, so a failed notification cannot keep the old session
        // alive.
        m_client.reset();
    }
    m_established = false;
    m_close_pending = false;
}

bool DtlsClient::isEstablished() {
    if (m_client != nullptr) {
        try {
            // DTLS runs over lossy UDP, so lost handshake messages are sent again only if this is
            // called regularly; the owner's polling is what keeps the handshake moving.
            m_client->timeout_check();
        } catch (const std::exception& e) {
            dtlsLog("DtlsClient timeout_check: exception", {{"what", e.what()}});
            m_established = false;
        }
        closeIfRefused();
    }
    return m_established;
}

bool DtlsClient::send(const uint8_t* data, size_t length) {
    if (m_client == nullptr || !m_established || !m_client->is_active()) {
        return false;
    }
    // tls_emit_data returns nothing to the engine, so it reports a socket failure through this
    // flag. It runs inside the send call below, which makes the flag meaningful as soon as that
    // call returns.
    m_emit_failed = false;
    try {
        m_client->send(data, length);
    } catch (const std::exception& e) {
        dtlsLog("DtlsClient send: exception", {{"what", e.what()}});
        return false;
    }
    return !m_emit_failed;
}

void DtlsClient::processRecv(const uint8_t* data, size_t length, const netc_endpoint& from) {
    // A closed session has nothing more to read; late datagrams of the server are dropped quietly.
    if (m_client == nullptr || m_client->is_closed()) {
        return;
    }
    // Only the server's datagrams reach the engine: anyone else's could only disturb the session.
    if (!netc_sameEndpoint(&from, &m_server)) {
        return;
    }
    try {
        m_client->received_data(data, length);
    } catch (const std::exception& e) {
        dtlsLog("DtlsClient processRecv: received_data exception", {{"what", e.what()}});
        // An exception alone does not end the session: the established state is cleared only if
        // the engine has closed itself.
        if (m_client->is_closed()) {
            m_established = false;
        }
    }
    // The handshake may have completed inside received_data; now that the library has returned, a
    // refused session can be closed.
    closeIfRefused();
}

void DtlsClient::closeIfRefused() {
    if (!m_close_pending || m_client == nullptr) {
        return;
    }
    // Cleared before closing, so a close that throws is not repeated at the next poll.
    m_close_pending = false;
    try {
        m_client->close();
    } catch (const std::exception& e) {
        dtlsLog("DtlsClient close: exception", {{"what", e.what()}});
    }
}

size_t DtlsClient::recvWithBuf(const uint8_t** data) {
    std::lock_guard<std::mutex> lock(m_records_mutex);
    // The record returned last time is freed only now, so its pointer stays valid until the next
    // call or connect. Records appended meanwhile do not move it, because growing a deque at the
    // end leaves its elements in place.
    if (m_front_handed_out && !m_records.empty()) {
        m_records.pop_front();
    }
    m_front_handed_out = false;
    if (m_records.empty()) {
        return 0;
    }
    m_front_handed_out = true;
    *data = m_records.front().data();
    return m_records.front().size();
}

bool DtlsClient::hasPendingRecord() {
    std::lock_guard<std::mutex> lock(m_records_mutex);
    // The record already handed out still sits at the front and does not count: one queued and
    // handed out gives 1 > 1, false; with a second behind it, 2 > 1, true.
    return m_records.size() > (m_front_handed_out ? 1u : 0u);
}

void DtlsClient::tls_emit_data(const uint8_t data[], size_t size) {
    while (size > 0) {
        const uint32_t sent =
            netc_sendUdp(static_cast<uint32_t>(m_sock_id), data, static_cast<uint32_t>(size), &m_server, 0);
        // The socket layer returns a byte count or a code of the 0xFACE.... family.
        if (sent == 0 || sent > size) {
            m_emit_failed = true;
            return;
        }
        data += sent;
        size -= sent;
    }
}

void DtlsClient::tls_record_received(uint64_t /*seq_no*/, const uint8_t data[], size_t size) {
    std::lock_guard<std::mutex> lock(m_records_mutex);
    m_records.emplace_back(data, data + size);
}

void DtlsClient::tls_alert(Botan::TLS::Alert alert) {
    // The server ended the session: what is sent now would go nowhere.
    if (alert.type() == Botan::TLS::Alert::CLOSE_NOTIFY || alert.is_fatal()) {
        m_established = false;
    }
}

bool DtlsClient::tls_session_established(const Botan::TLS::Session& /*session*/) {
    return false;  // never cached: every connect is a full handshake
}

void DtlsClient::tls_session_activated() {
    if (m_chain_verified) {
        // The only place that sets the established state, and it depends on the verdict that
        // tls_verify_cert_chain left for this handshake.
        m_established = true;
        return;
    }
    m_established = false;
    // Closing here would re-enter the engine from its own callback, so the close is left to
    // processRecv or isEstablished.
    m_close_pending = true;
}

void DtlsClient::tls_verify_cert_chain(
    const std::vector<Botan::X509_Certificate>& cert_chain,
    const std::vector<std::shared_ptr<const Botan::OCSP::Response>>& ocsp_responses,
    const std::vector<Botan::Certificate_Store*>& trusted_roots, Botan::Usage_Type usage,
    const std::string& hostname, const Botan::TLS::Policy& policy) {
    // Refused until proven otherwise: every early return below leaves this false, and only a
    // successful path validation sets it. A refusal does not throw, so the handshake runs on until
    // tls_session_activated.
    m_chain_verified = false;
    if (hostname != m_server_name || hostname.empty()) {
        dtlsLog("DtlsClient tls_verify_cert_chain: hostname mismatch",
                {{"expected_hostname", m_server_name}, {"actual_hostname", hostname}});
        return;
    }
    // Local-network debug runs must never reach the production server; the chain is checked either way.
    if (VELTRANO::debugModeForLocalNetwork() != 0) {
        const std::string production = qlconstparam::GetParam("nsgm_production_server_name");
        if (!production.empty() && hostname == production) {
            return;
        }
    }
    if (cert_chain.empty()) {
        dtlsLog("DtlsClient tls_verify_cert_chain: empty cert_chain", {{"hostname", hostname}});
        return;
    }
    std::string reason;
    try {
        // False means that missing revocation information does not fail the chain; the policy sets
        // the minimum signature strength.
        const Botan::Path_Validation_Restrictions restrictions(false, policy.minimum_signature_strength());
        const Botan::Path_Validation_Result result = Botan::x509_path_validate(
            cert_chain, restrictions, trusted_roots, hostname, usage, std::chrono::system_clock::now(),
            std::chrono::milliseconds(0), ocsp_responses);
        if (result.successful_validation()) {
            m_chain_verified = true;
            return;
        }
        reason = result.result_string();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    dtlsLog("tls_verify_cert_chain: failed validation", {{"hostname", hostname}, {"reason", reason}});
}

}  // namespace Nsgm
