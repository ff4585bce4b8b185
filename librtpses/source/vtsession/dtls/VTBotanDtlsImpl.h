#pragma once

#include "IVTDtlsIf.h"
#include "SelfCredentials_Manager.h"
#include "VTBotanDtlsPolicy.h"
#include "VTDtlsStartSessionParam.h"
#include "dtls_recv_filter_internal.h"

#include <IVTSessionIO.h>
#include <IVTSessionRecv.h>

#include <botan/auto_rng.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_channel.h>
#include <botan/tls_session_manager.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO::DTLS {

/**
 * One DTLS 1.2 endpoint agreeing SRTP keys with one remote member over its session IO, in the client
 * or the server role. The peer is authenticated by the SHA-256 (or SHA-1) fingerprint of its
 * self-signed certificate, which arrived through signalling.
 *
 * Threads: startSession/endSession on the engine thread; onRecvData on the member's receiving thread;
 * a worker thread of its own paces retransmissions, sends "DMY" every 500 ms while the server waits
 * for the ClientHello, applies the time limit and tears down. Lock order: the session IO list lock,
 * then this endpoint's lock, then the DTLS-SRTP session's lock.
 *
 * Outcome contract (towards IVTDtlsSessionNotification), for every startSession that returned true:
 * - exactly one of onSessionEstablished(true) or onSessionEstablished(false) is called while the
 *   notification object exists; a handshake still unfinished when the time limit passes is always
 *   reported as onSessionEstablished(false) by the worker, and a success can no longer follow it;
 * - onSessionFinished() follows a success when the established session ends;
 * - isEstablished() can be polled at any time.
 * A peer is accepted only when its certificate matches the signalled fingerprint and the session
 * uses the extended master secret.
 * Own an instance through std::shared_ptr only (the session IO holds it weakly as its receiver).
 */
class VTBotanDtlsImpl final : public Botan::TLS::Callbacks,
                              public IVTDtlsIf,
                              public IVTSessionRecv,
                              public std::enable_shared_from_this<VTBotanDtlsImpl> {
public:
    enum State : uint32_t {
        IDLE = 0,
        CONNECTING_CLIENT = 1,
        CONNECTING_SERVER = 2,
        ABORTING = 3,
        ESTABLISHED = 4,
        CLOSING = 5,
    };

    explicit VTBotanDtlsImpl(bool clientMode);
    /**
     * How long a client waits for a silent peer before its first flight (process-wide; 0 restores the
     * default). Returns the previous value. Tests lengthen it to see the flight wait for the peer alone.
     */
    static uint32_t setSilentPeerStartMs(uint32_t ms);
    /** Ends the session first (waits for the worker). */
    ~VTBotanDtlsImpl() override;
    VTBotanDtlsImpl(const VTBotanDtlsImpl&) = delete;
    VTBotanDtlsImpl& operator=(const VTBotanDtlsImpl&) = delete;
    VTBotanDtlsImpl(VTBotanDtlsImpl&&) = delete;
    VTBotanDtlsImpl& operator=(VTBotanDtlsImpl&&) = delete;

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

    /** Application data receiver (the system sends none over DTLS). Always true. */
    bool setRecvData(std::weak_ptr<IVTSessionRecv> receiver) override;
    /** One datagram from the session IO: 0 when there is no channel or it was "DMY", else its size. */
    uint32_t onRecvData(const std::vector<uint8_t>& data) override;
    /** Application data over the channel: 0 without an established channel, else the byte count. */
    uint32_t sendData(const std::vector<uint8_t>& data) override;

    bool isEstablished() const override;
    bool startSession(const VTDtlsStartSessionParam& param) override;
    bool endSession() override;
    bool exportKeyMaterial(const std::string& label, const std::string& context,
                           Botan::secure_vector<uint8_t>& out, size_t length) override;
    bool isClientMode() const override { return m_clientMode; }

    State state() const { return static_cast<State>(m_state.load()); }

private:
    Botan::RandomNumberGenerator& rng();
    void setupChannelPtr(bool isFirstStart = false);
    void startClientChannel();
    /** The client side's channel; its constructor sends the first flight. Call under m_lock. */
    std::unique_ptr<Botan::TLS::Channel> makeClientChannel();
    bool isAwaitingPeer() const;
    void workerMain(uint32_t limitMs);
    void teardown();
    void joinWorker();
    void deliver(const std::vector<uint8_t>& datagram);
    /** A server's answer to a record of the client's handshake flight arriving after activation. */
    void repeatLastFlight(const DtlsHeader& header);
    void requestEndFromCallback();
    void sendDummy();

    std::vector<std::string> m_appProtocols;
    std::unique_ptr<Botan::AutoSeeded_RNG> m_rng;
    std::shared_ptr<SelfCredentials_Manager> m_credentials;
    std::shared_ptr<Botan::TLS::Session_Manager_In_Memory> m_sessionCache;
    std::shared_ptr<VTBotanDtlsPolicy> m_policy;
    std::unique_ptr<Botan::TLS::Channel> m_channel;  // the active channel of the role, null when idle
    std::weak_ptr<IVTSessionRecv> m_appRecv;
    VTDtlsStartSessionParam m_params;
    std::thread m_worker;
    std::mutex m_joinLock;                              // one joiner at a time
    std::atomic<std::thread::id> m_deliveringThread{};  // the thread inside the library, if any
    std::counting_semaphore<> m_wakeUp{0};
    std::atomic<uint32_t> m_state{IDLE};
    const bool m_clientMode;
    bool m_certValid = false;
    bool m_extendedMasterSecret = false;  // of the session being activated
    // A client's first flight waits (under m_lock) for the peer's first datagram or a short limit.
    bool m_isAwaitingPeer = false;
    uint32_t m_establishmentCount = 0;
    mutable std::recursive_mutex m_lock;
    DtlsRecvFilter m_filter;
    // A server's last flight (change-cipher-spec and Finished), kept for a client that did not get it:
    // the library sends it once and ignores the client's repeated flight (all under m_lock).
    std::vector<std::vector<uint8_t>> m_lastFlight;
    std::vector<std::vector<uint8_t>>* m_emitted = nullptr;  // where a delivery's output is noted
    std::chrono::steady_clock::time_point m_lastFlightRepeatedAt{};
};

}  // namespace VELTRANO::DTLS
