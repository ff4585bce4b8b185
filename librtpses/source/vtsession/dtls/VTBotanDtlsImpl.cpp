/*
 * Runs a DTLS handshake and the session after it around one state value and the recursive m_lock.
 * startSession installs the credentials, prepares the channel and starts the worker, which paces
 * timers, retries and the time limit. Datagrams enter at onRecvData, pass the filter and reach the
 * library in deliver; the library calls back into the tls_ methods, which send its output, judge
 * the peer's certificate and move the state to ESTABLISHED. Ending a running session sets ABORTING
 * or CLOSING and wakes the worker, whose teardown reports the outcome and stores IDLE.
 */
#include "VTBotanDtlsImpl.h"

#include "dtls_log_internal.h"

#include <botan/tls_client.h>
#include <botan/tls_exceptn.h>
#include <botan/tls_server.h>
#include <botan/x509cert.h>

#include <chrono>
#include <exception>
#include <system_error>

namespace VELTRANO::DTLS {

namespace {

constexpr size_t kSessionCacheEntries = 1000;
constexpr size_t kIoBufferBytes = 10240;
constexpr uint32_t kWorkerTickMs = 100;
constexpr uint32_t kDummyIntervalMs = 500;
constexpr auto kClientStartDelay = std::chrono::milliseconds(100);
// A client sends its first flight when the peer is first heard (a listening server sends its dummy at once
// and every kDummyIntervalMs), so the ClientHello is not lost to a side that does not listen yet and left
// to the one-second retransmission timer. A peer that stays silent gets the flight after this long anyway.
constexpr uint32_t kSilentPeerStartMs = 300;
// Atomic because workers read it on their ticks while another thread may set it; a new value also
// reaches clients that are already waiting.
std::atomic<uint32_t> g_silentPeerStartMs{kSilentPeerStartMs};
constexpr auto kRetryDelay = std::chrono::milliseconds(200);
constexpr auto kClosingDelay = std::chrono::milliseconds(100);
constexpr uint32_t kMaxEstablishmentCount = 1;
// The client repeats its whole last flight (four or five datagrams) at once: the server's last flight is
// sent again once for it.
constexpr auto kLastFlightRepeatGap = std::chrono::milliseconds(200);

bool isConnecting(uint32_t state) {
    return state == VTBotanDtlsImpl::CONNECTING_CLIENT || state == VTBotanDtlsImpl::CONNECTING_SERVER;
}

}  // namespace

// The session cache is built from *m_rng, so m_rng must stay declared before m_sessionCache in the
// class: members are initialised in declaration order.
VTBotanDtlsImpl::VTBotanDtlsImpl(bool clientMode)
    : m_rng(std::make_unique<Botan::AutoSeeded_RNG>()),
      m_credentials(std::make_shared<SelfCredentials_Manager>()),
      m_sessionCache(std::make_shared<Botan::TLS::Session_Manager_In_Memory>(*m_rng, kSessionCacheEntries)),
      m_policy(std::make_shared<VTBotanDtlsPolicy>()),
      m_clientMode(clientMode) {}

VTBotanDtlsImpl::~VTBotanDtlsImpl() {
    endSession();
    // endSession can return without joining, for instance when the state is already CLOSING, so
    // the join is repeated here; a second join finds nothing joinable and returns.
    joinWorker();
}

Botan::RandomNumberGenerator& VTBotanDtlsImpl::rng() {
    return *m_rng;
}

bool VTBotanDtlsImpl::isEstablished() const {
    const uint32_t state = m_state.load();
    // CLOSING still counts, because teardown uses this answer to tell the end of an established
    // session from a failed handshake.
    return state == ESTABLISHED || state == CLOSING;
}

bool VTBotanDtlsImpl::startSession(const VTDtlsStartSessionParam& param) {
    std::lock_guard lock(m_lock);
    if (m_state.load() != IDLE) {
        return false;
    }
    m_params = param;
    auto io = m_params.sessionIO.lock();
    auto self = weak_from_this().lock();
    // The lock on weak_from_this yields null when no shared_ptr owns this object; the session IO
    // could then not hold it as a receiver.
    if (!io || !self) {
        m_params = VTDtlsStartSessionParam();
        return false;
    }
    io->setRecvData(std::weak_ptr<IVTSessionRecv>(std::static_pointer_cast<IVTSessionRecv>(self)));

    try {
        const Botan::X509_Certificate cert(m_params.ownCertificate.certificateDer);
        m_credentials->addCert(cert, m_params.ownCertificate.privateKeyDer);
        Botan::zap(m_params.ownCertificate.privateKeyDer);  // the credentials hold the key from here on
    } catch (const std::exception& e) {
        dtlsLog("startSession addCert exception", TextFields{{"exception", e.what()}}, kLogErr);
        m_params = VTDtlsStartSessionParam();
        return false;
    } catch (...) {
        dtlsLog("startSession addCert unknown exception", kLogErr);
        m_params = VTDtlsStartSessionParam();
        return false;
    }

    setupChannelPtr(true);
    // Assigning to a std::thread that is still joinable terminates the process, so the old one
    // must be joined before m_worker is set below.
    joinWorker();  // a worker of an earlier session has already finished its teardown
    dtlsLog("start Dtls Session", IntFields{{"isServer", m_clientMode ? 0 : 1}}, kLogInfo);
    try {
        m_worker = std::thread([this, limit = m_params.timeoutMs] { workerMain(limit); });
    } catch (const std::system_error& e) {
        // With no worker there is nobody to run teardown, so the state is put back to IDLE here.
        // The caller learns of the failure from the return value alone; no notification is sent.
        dtlsLog("start worker exception", TextFields{{"exception", e.what()}}, kLogErr);
        m_channel.reset();
        m_state.store(IDLE);
        m_params = VTDtlsStartSessionParam();
        return false;
    }
    return true;
}

// Drops what belongs to the previous attempt (channel, filter memory, last flight, flags) and
// begins a new one. A server gets its channel at once. A client on its first start gets none: it
// is only marked as waiting, and startClientChannel builds the channel later.
void VTBotanDtlsImpl::setupChannelPtr(bool isFirstStart) {
    std::lock_guard lock(m_lock);
    m_channel.reset();
    m_filter.reset();
    m_lastFlight.clear();
    m_extendedMasterSecret = false;
    m_isAwaitingPeer = false;
    if (m_clientMode && isFirstStart) {
        m_state.store(CONNECTING_CLIENT);
        m_isAwaitingPeer = true;
        return;
    }
    try {
        if (!m_clientMode) {
            m_state.store(CONNECTING_SERVER);
            // The true argument selects datagram mode, without which the library would run TLS
            // over a stream.
            m_channel = std::make_unique<Botan::TLS::Server>(*this, *m_sessionCache, *m_credentials,
                                                             *m_policy, rng(), true, kIoBufferBytes);
        } else {
            // Only a client's retry comes here, since its first start has returned above.
            std::this_thread::sleep_for(kClientStartDelay);
            m_state.store(CONNECTING_CLIENT);
            m_channel = makeClientChannel();
        }
    } catch (const std::exception& e) {
        // Without a channel the worker counts it as closed and retries within the time limit.
        dtlsLog("setup channel exception", TextFields{{"exception", e.what()}}, kLogErr);
        m_channel.reset();
    }
}

std::unique_ptr<Botan::TLS::Channel> VTBotanDtlsImpl::makeClientChannel() {
    // The constructor sends the ClientHello.
    return std::make_unique<Botan::TLS::Client>(*this, *m_sessionCache, *m_credentials, *m_policy, rng(),
                                                Botan::TLS::Server_Information(m_params.serverName, 0),
                                                Botan::TLS::Protocol_Version::DTLS_V12, m_appProtocols,
                                                kIoBufferBytes);
}

uint32_t VTBotanDtlsImpl::setSilentPeerStartMs(uint32_t ms) {
    return g_silentPeerStartMs.exchange(ms == 0 ? kSilentPeerStartMs : ms);
}

bool VTBotanDtlsImpl::isAwaitingPeer() const {
    std::lock_guard lock(m_lock);
    return m_isAwaitingPeer;
}

void VTBotanDtlsImpl::startClientChannel() {
    std::lock_guard lock(m_lock);
    // Both the worker (peer silent too long) and the receiving thread (first datagram) call this.
    // The check under the lock lets the first of them through and turns the other away, so one
    // wait gives one channel.
    if (!m_isAwaitingPeer || m_state.load() != CONNECTING_CLIENT) {
        return;
    }
    // Cleared before the channel is built: if that throws, the worker sees a client that is
    // neither waiting nor has a channel, and takes its retry path.
    m_isAwaitingPeer = false;
    try {
        m_channel = makeClientChannel();
    } catch (const std::exception& e) {
        dtlsLog("setup channel exception", TextFields{{"exception", e.what()}}, kLogErr);
        m_channel.reset();
    }
}

void VTBotanDtlsImpl::joinWorker() {
    std::lock_guard joinLock(m_joinLock);
    if (!m_worker.joinable()) {
        return;
    }
    // A thread that joins itself gets an exception from std::thread, so this case is told apart
    // before the join.
    if (m_worker.get_id() == std::this_thread::get_id()) {
        m_worker.detach();  // the worker itself let go of the last owner: it ends right after this
        return;
    }
    m_worker.join();
}

void VTBotanDtlsImpl::sendDummy() {
    if (auto io = m_params.sessionIO.lock()) {
        const uint32_t ret = io->sendData(DMYPKT);
        dtlsLog("send dummy data (for firewall-traversal)", IntFields{{"ret", static_cast<int32_t>(ret)}},
                kLogDebug);
    }
}

// Time is counted in ticks, not measured: a round of waiting adds 100 ms even if the semaphore
// woke it early, and the retry pauses are not added. A server thus sends its dummy at counts 0,
// 500, 1000 and so on. With a limit of 10000 the handshake is given up at count 10100, because the
// limit itself still passes.
void VTBotanDtlsImpl::workerMain(uint32_t limitMs) {
    uint32_t elapsedMs = 0;
    for (;;) {
        if (m_state.load() == CONNECTING_SERVER && elapsedMs % kDummyIntervalMs == 0) {
            sendDummy();
        }
        // The semaphore keeps a release that comes before the wait, so an end requested between
        // this check and the acquire is not lost.
        if (m_state.load() == ESTABLISHED) {
            // No handshake timer is left (a peer's repeated flight is answered as it arrives), so the
            // worker sleeps until the session is ended instead of ticking through the whole session.
            m_wakeUp.acquire();
        } else {
            (void)m_wakeUp.try_acquire_for(std::chrono::milliseconds(kWorkerTickMs));
            elapsedMs += kWorkerTickMs;
        }

        const uint32_t state = m_state.load();
        if (state == ESTABLISHED) {
            limitMs = 0;  // an established session runs until it is ended
        } else if (state == ABORTING || state == CLOSING) {
            break;
        } else if (limitMs != 0 && elapsedMs > limitMs) {
            // Decide under the lock so that an activation racing with the limit cannot report success.
            std::lock_guard lock(m_lock);
            // The state read above may be out of date. If activation won the race, the worker goes
            // round again and finds the new state; if not, ABORTING makes tls_session_activated
            // refuse a late success.
            if (isConnecting(m_state.load())) {
                m_state.store(ABORTING);
                break;
            }
            continue;
        } else if (state == CONNECTING_CLIENT && isAwaitingPeer()) {
            // With the default of 300 the third tick starts the flight. This branch comes after
            // the limit check, so the time limit also covers a client that is still waiting.
            if (elapsedMs >= g_silentPeerStartMs.load(std::memory_order_relaxed)) {
                startClientChannel();
            }
            continue;
        } else if (isConnecting(state)) {
            bool closed = false;
            {
                std::lock_guard lock(m_lock);
                closed = !m_channel || m_channel->is_closed();
            }
            if (closed) {
                dtlsLog("retry DTLS connection",
                        IntFields{{"status", static_cast<int32_t>(state)},
                                  {"elapsedTime", static_cast<int32_t>(elapsedMs)}},
                        kLogInfo);
                // The pause is taken without the lock, so datagrams and endSession can get in.
                // That is why the state is read again before a new channel is set up: a session
                // ended meanwhile must not go back to connecting.
                std::this_thread::sleep_for(kRetryDelay);
                std::lock_guard lock(m_lock);
                if (isConnecting(m_state.load())) {
                    setupChannelPtr();
                }
            }
        }

        std::lock_guard lock(m_lock);
        if (m_channel) {
            try {
                // Drives the handshake retransmission: the library compares its own timer and
                // sends the flight again only when it is due, so calling it on every tick is fine.
                m_channel->timeout_check();
            } catch (const std::exception& e) {
                dtlsLog("timeout_check exception", TextFields{{"exception", e.what()}}, kLogDebug);
            }
        }
    }
    teardown();
}

// Runs on the worker after its loop. The state is still ABORTING or CLOSING while the listener is
// called, and this picks the message: ABORTING gives onSessionEstablished(false), CLOSING gives
// onSessionFinished. The listener is called without m_lock, so it may wait for other locks.
void VTBotanDtlsImpl::teardown() {
    std::shared_ptr<IVTDtlsSessionNotification> notification;
    {
        std::lock_guard lock(m_lock);
        notification = m_params.notification.lock();
    }
    if (notification) {
        if (isEstablished()) {
            notification->onSessionFinished();
        } else {
            notification->onSessionEstablished(false);
        }
    }
    // If this is the last reference, the listener's destructor runs here, before m_lock is taken.
    notification.reset();

    std::lock_guard lock(m_lock);
    if (m_channel) {
        try {
            // Closing emits a close alert through tls_emit_data, so it has to come before the
            // channel is dropped.
            m_channel->close();
        } catch (const std::exception&) {
            // Closing an already closed channel: nothing left to tell the peer.
        }
    }
    m_channel.reset();
    m_filter.reset();
    m_lastFlight.clear();
    m_isAwaitingPeer = false;
    // From IDLE on startSession accepts a new session, but it needs m_lock for that and so waits
    // until the rest of the reset is done.
    m_state.store(IDLE);
    m_certValid = false;
}

// Only marks the end and wakes the worker. It must not join: the caller is inside a library
// callback, on a thread that holds m_lock, and teardown needs that lock. In states other than
// connecting or ESTABLISHED the state is left as it is.
void VTBotanDtlsImpl::requestEndFromCallback() {
    std::lock_guard lock(m_lock);
    const uint32_t state = m_state.load();
    if (isConnecting(state)) {
        m_state.store(ABORTING);
    } else if (state == ESTABLISHED) {
        m_state.store(CLOSING);
    }
    m_wakeUp.release();
}

bool VTBotanDtlsImpl::endSession() {
    std::unique_lock lock(m_lock);
    const uint32_t state = m_state.load();
    if (state == IDLE) {
        lock.unlock();
        m_wakeUp.release();
        joinWorker();
        return true;
    }
    if (state == CLOSING) {
        std::this_thread::sleep_for(kClosingDelay);
        return true;
    }
    // CLOSING has returned above, so isEstablished is true here for ESTABLISHED alone; a handshake
    // in progress becomes ABORTING, and ABORTING stays so.
    m_state.store(isEstablished() ? CLOSING : ABORTING);
    const bool insideCallback = m_deliveringThread.load() == std::this_thread::get_id();
    lock.unlock();
    m_wakeUp.release();
    if (!insideCallback) {
        joinWorker();  // the worker's teardown needs the lock that a callback's thread holds
    }
    return true;
}

uint32_t VTBotanDtlsImpl::onRecvData(const std::vector<uint8_t>& data) {
    std::lock_guard lock(m_lock);
    // Comes before the dummy check below, so that a server's "DMY" also releases the client's
    // first flight although it is never passed to the library.
    if (!m_channel && m_isAwaitingPeer) {
        startClientChannel();  // the peer listens now: its first datagram releases our first flight
    }
    if (!m_channel) {
        return 0;
    }
    if (data == DMYPKT) {
        dtlsLog("recv dummy data (filtered)", kLogDebug);
        return 0;
    }

    const DtlsRecvFilter::Result result = m_filter.filter(!m_clientMode, data);
    if (result.parsed) {
        const DtlsHeader& h = result.header;
        dtlsLog(m_clientMode ? "DTLS recv parse succeeded (client)" : "DTLS recv parse succeeded (server)",
                IntFields{{"epoch", h.epoch},
                          {"handshakeType", h.handshakeType},
                          {"seqNum", static_cast<int32_t>(h.seqNum)},
                          {"type", h.type},
                          {"ver", h.ver}},
                kLogDebug);
    }
    // Done before delivery, while the state is still that from before this datagram: the record
    // that completes the handshake finds a connecting state and does not trigger a repeat.
    if (result.parsed) {
        repeatLastFlight(result.header);
    }
    switch (result.verdict) {
        case DtlsRecvFilter::Verdict::kDuplicateClientHello:
            dtlsLog("DTLS ClientHello might be duplicated.",
                    TextFields{{"random", describeRandom(result.random)}}, kLogInfo);
            break;
        case DtlsRecvFilter::Verdict::kHeldEpoch1Record:
            dtlsLog("DTLS recv encryptedHandshakeMessage first.", kLogInfo);
            break;
        case DtlsRecvFilter::Verdict::kReleasedCcsAndEpoch1:
            dtlsLog("DTLS recv changeCipherSpec and encryptedHandhakeMessage at once", kLogInfo);
            break;
        default:
            break;
    }
    for (const auto& datagram : result.deliver) {
        deliver(datagram);
    }
    // The full size is returned whatever the filter decided and even if the library threw, so it
    // does not tell whether the datagram was processed.
    return static_cast<uint32_t>(data.size());
}

void VTBotanDtlsImpl::repeatLastFlight(const DtlsHeader& header) {
    // Epoch-0 records after activation are the client's handshake flight again: it has not got our
    // change-cipher-spec and Finished, and fails at its limit without them.
    const bool clientFlight =
        header.epoch == 0 && (header.type == kContentHandshake || header.type == kContentChangeCipherSpec);
    if (m_clientMode || m_state.load() != ESTABLISHED || !clientFlight || m_lastFlight.empty()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // When a client's repeated flight of five datagrams arrives within a few milliseconds, the
    // first one triggers the repeat and the other four stop here.
    if (now - m_lastFlightRepeatedAt < kLastFlightRepeatGap) {
        return;
    }
    m_lastFlightRepeatedAt = now;
    dtlsLog("DTLS last flight sent again for the client's repeated flight",
            IntFields{{"datagrams", static_cast<int32_t>(m_lastFlight.size())}}, kLogInfo);
    if (auto io = m_params.sessionIO.lock()) {
        // The stored datagrams go straight to the session IO, byte for byte, and not through the
        // channel, which would make new records of them.
        for (const auto& datagram : m_lastFlight) {
            (void)io->sendData(datagram);
        }
    }
}

void VTBotanDtlsImpl::deliver(const std::vector<uint8_t>& datagram) {
    if (!m_channel) {
        return;
    }
    int32_t ret = 0;
    // Marks this thread for endSession, which must not join the worker from inside a callback. The
    // earlier value is put back afterwards, so a nested delivery would not clear the mark of the
    // outer one.
    const auto previous = m_deliveringThread.exchange(std::this_thread::get_id());
    // What the library sends while it activates a server's session is its last flight.
    const bool activating = !m_clientMode && isConnecting(m_state.load());
    std::vector<std::vector<uint8_t>> emitted;
    // The role and state are sampled before received_data because that call may itself change the
    // state. tls_emit_data then copies its output into the local list.
    if (activating) {
        m_emitted = &emitted;
    }
    try {
        ret = static_cast<int32_t>(m_channel->received_data(datagram.data(), datagram.size()));
    } catch (const std::exception& e) {
        dtlsLog("receive_data exception", TextFields{{"exception", e.what()}}, kLogDebug);
        ret = -1;
    }
    // The pointer refers to a local variable, so it is cleared on the normal and the exception
    // path alike before this method returns.
    m_emitted = nullptr;
    // Output is kept only if this very delivery activated the session. The server's earlier
    // flight, sent while the state stays CONNECTING_SERVER, is dropped with the local list.
    if (activating && m_state.load() == ESTABLISHED) {
        m_lastFlight = std::move(emitted);
    }
    m_deliveringThread.store(previous);
    dtlsLog("process received_data", IntFields{{"ret", ret}, {"size", static_cast<int32_t>(datagram.size())}},
            kLogDebug);
}

uint32_t VTBotanDtlsImpl::sendData(const std::vector<uint8_t>& data) {
    std::lock_guard lock(m_lock);
    if (m_state.load() == IDLE || !m_channel || !m_channel->is_active()) {
        return 0;
    }
    try {
        m_channel->send(data.data(), data.size());
    } catch (const std::exception&) {
        return 0;
    }
    return static_cast<uint32_t>(data.size());
}

bool VTBotanDtlsImpl::setRecvData(std::weak_ptr<IVTSessionRecv> receiver) {
    std::lock_guard lock(m_lock);
    m_appRecv = std::move(receiver);
    return true;
}

bool VTBotanDtlsImpl::exportKeyMaterial(const std::string& label, const std::string& context,
                                        Botan::secure_vector<uint8_t>& out, size_t length) {
    std::lock_guard lock(m_lock);
    if (!m_channel) {
        return false;
    }
    try {
        // The library throws while no handshake is complete; this becomes false, and out keeps its
        // old content.
        out = m_channel->key_material_export(label, context, length).bits_of();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void VTBotanDtlsImpl::tls_emit_data(const uint8_t data[], size_t size) {
    std::vector<uint8_t> datagram(data, data + size);
    if (m_emitted != nullptr) {
        m_emitted->push_back(datagram);
    }
    if (auto io = m_params.sessionIO.lock()) {
        (void)io->sendData(datagram);
    }
}

void VTBotanDtlsImpl::tls_record_received(uint64_t, const uint8_t data[], size_t size) {
    // Without a living receiver the record is dropped silently.
    if (auto receiver = m_appRecv.lock()) {
        (void)receiver->onRecvData(std::vector<uint8_t>(data, data + size));
    }
}

void VTBotanDtlsImpl::tls_alert(Botan::TLS::Alert alert) {
    dtlsLog("tls_alert",
            TextFields{{"typeString", alert.type_string()},
                       {"type", std::to_string(static_cast<int>(alert.type()))},
                       {"isFatal", flagText(alert.is_fatal())},
                       {"isEstablished", flagText(isEstablished())}},
            alert.is_fatal() ? kLogErr : kLogDebug);
}

// The library calls this before tls_session_activated. That callback is given no session, so the
// property it needs is stored in a member here.
bool VTBotanDtlsImpl::tls_session_established(const Botan::TLS::Session& session) {
    dtlsLog("tls_session_established", kLogInfo);
    // Botan 2 negotiates the extended master secret (RFC 7627) but cannot be told to require it;
    // activation refuses a session without it.
    m_extendedMasterSecret = session.supports_extended_master_secret();
    // Not cached: a resumed handshake would skip the peer certificate and with it the fingerprint check.
    return false;
}

// Replaces the library's own chain validation, which a self-signed certificate would not pass. A
// mismatch does not throw: the handshake goes on, and tls_session_activated refuses the session by
// m_certValid.
void VTBotanDtlsImpl::tls_verify_cert_chain(const std::vector<Botan::X509_Certificate>& cert_chain,
                                            const std::vector<std::shared_ptr<const Botan::OCSP::Response>>&,
                                            const std::vector<Botan::Certificate_Store*>&, Botan::Usage_Type,
                                            const std::string&, const Botan::TLS::Policy&) {
    std::lock_guard lock(m_lock);
    m_certValid = false;
    if (!cert_chain.empty() && m_state.load() != IDLE) {
        try {
            const char* hash =
                m_params.remoteFingerprintAlgorithm == kRemoteFingerprintSha256 ? "SHA-256" : "SHA-1";
            // Compares text: the library writes the fingerprint as upper-case hex pairs joined by
            // colons, such as 3F:A0, so the signalled value must be spelled the same way. Only the
            // first certificate, the peer's own, is looked at.
            m_certValid = cert_chain.front().fingerprint(hash) == m_params.remoteFingerprint;
        } catch (const std::exception&) {
            m_certValid = false;
        }
    }
    dtlsLog("tls_verify_cert_chain", IntFields{{"isValidCert", m_certValid ? 1 : 0}},
            m_certValid ? kLogInfo : kLogErr);
}

void VTBotanDtlsImpl::tls_session_activated() {
    if (!m_certValid) {
        dtlsLog("tls_session_activated cert is not valid.", kLogErr);
        requestEndFromCallback();
    } else if (!m_extendedMasterSecret) {
        dtlsLog("tls_session_activated extended master secret is missing.", kLogErr);
        requestEndFromCallback();
    }
    std::unique_lock lock(m_lock);
    const uint32_t state = m_state.load();
    // A refusal above has already set ABORTING, so it ends here too, and the worker's teardown
    // reports the failure. The same check stops a success that comes after the time limit.
    if (!isConnecting(state)) {
        dtlsLog("tls_session_activated illegal status", IntFields{{"status", static_cast<int32_t>(state)}},
                kLogErr);
        return;
    }
    // The count is not set back, so one object reaches ESTABLISHED at most once.
    if (m_establishmentCount >= kMaxEstablishmentCount) {
        dtlsLog("tls_session_activated exceed MAX_ESTABLISHMENT_COUNT",
                IntFields{{"count", static_cast<int32_t>(m_establishmentCount)}}, kLogErr);
        lock.unlock();
        requestEndFromCallback();
        return;
    }
    m_establishmentCount = kMaxEstablishmentCount;
    // Stored before the listener is called, so that isEstablished already answers true inside
    // onSessionEstablished.
    m_state.store(ESTABLISHED);
    dtlsLog("tls_session_activated change state to ESTABLISHED", kLogDebug);
    auto notification = m_params.notification.lock();
    // Gives up only this method's hold on the recursive lock. During a delivery onRecvData further
    // up the stack still owns it, so a listener that calls endSession from here depends on the
    // m_deliveringThread check to avoid a deadlock.
    lock.unlock();
    if (notification) {
        notification->onSessionEstablished(true);
    }
}

}  // namespace VELTRANO::DTLS
