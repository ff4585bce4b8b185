#pragma once

#include "Basic_Credentials_Manager.h"
#include "DtlsPolicy.h"

#include <netc.h>

#include <botan/auto_rng.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_client.h>
#include <botan/tls_session_manager.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Nsgm {

/**
 * One DTLS 1.2 client session to the rendezvous server on one UDP socket of the socket layer. All
 * methods run on the owner's thread; the Botan callbacks run inside them. The received-record queue has
 * its own mutex, held only for one step and never across a call into the library.
 */
class DtlsClient final : public Botan::TLS::Callbacks {
public:
    DtlsClient();
    ~DtlsClient() override;
    DtlsClient(const DtlsClient&) = delete;
    DtlsClient& operator=(const DtlsClient&) = delete;
    DtlsClient(DtlsClient&&) = delete;
    DtlsClient& operator=(DtlsClient&&) = delete;

    /** Opens the UDP socket (closing one it had). The socket layer's slot, or its error code. */
    uint32_t open(const netc_sock_create& create, const netc_sock_opt& opt);
    /** Disconnects, then deletes the socket. */
    void close();

    void setServer(const std::string& name, const netc_endpoint& endpoint);
    /** Starts a full handshake with the stored server; false when it could not be started. */
    bool connect();
    /** Sends a close notification and drops the session; clears the established state. */
    void disconnect();
    /** Runs the retransmission timer, then the established state. */
    bool isEstablished();
    /** Sends one record; false when nothing went out. */
    bool send(const uint8_t* data, size_t length);
    /** Feeds one datagram from `from` to the engine (datagrams from other senders are dropped). */
    void processRecv(const uint8_t* data, size_t length, const netc_endpoint& from);
    /** The next record not yet returned: releases the one returned before. Length 0 when none. */
    size_t recvWithBuf(const uint8_t** data);
    /** True when a record is queued behind the one returned last. */
    bool hasPendingRecord();

    int32_t socketId() const { return m_sock_id; }

    // Botan::TLS::Callbacks
    void tls_emit_data(const uint8_t data[], size_t size) override;
    void tls_record_received(uint64_t seq_no, const uint8_t data[], size_t size) override;
    void tls_alert(Botan::TLS::Alert alert) override;
    bool tls_session_established(const Botan::TLS::Session& session) override;
    void tls_session_activated() override;
    void tls_verify_cert_chain(
        const std::vector<Botan::X509_Certificate>& cert_chain,
        const std::vector<std::shared_ptr<const Botan::OCSP::Response>>& ocsp_responses,
        const std::vector<Botan::Certificate_Store*>& trusted_roots, Botan::Usage_Type usage,
        const std::string& hostname, const Botan::TLS::Policy& policy) override;

private:
    Botan::RandomNumberGenerator& rng();
    // A refused chain closes the session once the library has returned from the callback that found it.
    void closeIfRefused();

    bool m_established = false;
    std::vector<std::string> m_next_protocols;
    uint16_t m_version;
    netc_endpoint m_server{};
    int32_t m_sock_id = -1;
    std::string m_server_name;
    std::deque<std::vector<uint8_t>> m_records;
    std::mutex m_records_mutex;
    bool m_front_handed_out = false;
    bool m_chain_verified = false;
    bool m_close_pending = false;
    bool m_emit_failed = false;
    std::unique_ptr<Botan::AutoSeeded_RNG> m_rng;
    std::unique_ptr<Botan::TLS::Client> m_client;
    std::shared_ptr<Botan::TLS::Session_Manager_In_Memory> m_session_manager;
    std::shared_ptr<DtlsPolicy> m_policy;
    std::shared_ptr<Basic_Credentials_Manager> m_credentials;
};

}  // namespace Nsgm
