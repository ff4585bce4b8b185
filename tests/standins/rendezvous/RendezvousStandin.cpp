/*
 * Serves DTLS to test clients from one worker thread that sleeps in poll on the UDP socket and on
 * a pipe. A datagram is matched to a session by its sender's address and port and fed to that
 * session's Botan server, which calls back to log events and to run the handler or echo. While the
 * worker runs, other threads do not touch a session: they queue a closure under the mutex and
 * write a byte to the pipe, and the worker runs it on a later pass. The session map therefore
 * needs no lock, while the events, observer, command queue and stop flag share one.
 */
#include "RendezvousStandin.h"

#include <UdpBind.h>

#include <botan/auto_rng.h>
#include <botan/credentials_manager.h>
#include <botan/pkcs8.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_handshake_msg.h>
#include <botan/tls_messages.h>
#include <botan/tls_policy.h>
#include <botan/tls_server.h>
#include <botan/tls_session_manager.h>
#include <botan/x509cert.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace veltrano::standin {

namespace {

class StandinCredentials final : public Botan::Credentials_Manager {
public:
    StandinCredentials(const RendezvousConfig& config, Botan::RandomNumberGenerator& rng)
        : m_allow_resumption(config.allow_resumption) {
        m_chain.emplace_back(config.cert_path);
        m_key.reset(Botan::PKCS8::load_key(config.key_path, rng));
        m_ticket_key = Botan::SymmetricKey(rng, 32);
        m_cookie_key = Botan::SymmetricKey(rng, 32);
    }
    std::vector<Botan::Certificate_Store*> trusted_certificate_authorities(const std::string&,
                                                                           const std::string&) override {
        return {};
    }
    // Offers the certificate only when its key's algorithm is among the requested types; an empty
    // chain says there is none to use.
    std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string>& key_types,
                                                    const std::string&, const std::string&) override {
        for (const auto& type : key_types) {
            if (type == m_key->algo_name()) {
                return m_chain;
            }
        }
        return {};
    }
    // The returned pointer stays owned by m_key; Botan only borrows it.
    Botan::Private_Key* private_key_for(const Botan::X509_Certificate& cert, const std::string&,
                                        const std::string&) override {
        return cert == m_chain.front() ? m_key.get() : nullptr;
    }
    // With resumption off, a request for the ticket key falls through to the throw, so no ticket
    // key is handed out. The cookie secret is available in both cases.
    Botan::SymmetricKey psk(const std::string& type, const std::string& context,
                            const std::string&) override {
        if (type == "tls-server" && context == "session-ticket" && m_allow_resumption) {
            return m_ticket_key;
        }
        if (type == "tls-server" && context == "dtls-cookie-secret") {
            return m_cookie_key;
        }
        throw Botan::Internal_Error("no key for " + context);
    }

private:
    bool m_allow_resumption;
    std::vector<Botan::X509_Certificate> m_chain;
    std::unique_ptr<Botan::Private_Key> m_key;
    Botan::SymmetricKey m_ticket_key;
    Botan::SymmetricKey m_cookie_key;
};

class StandinPolicy final : public Botan::TLS::Policy {
public:
    bool allow_dtls12() const override { return true; }
};

/** The client random of a datagram that opens with the first fragment of a DTLS ClientHello sent in
 *  epoch 0; empty for any other datagram. */
std::vector<uint8_t> clientHelloRandom(const uint8_t* data, size_t size) {
    // The offset comes to 27, so a datagram needs at least 27 + 32 = 59 bytes before the later
    // checks may index it. Byte 0 is the record type (22, handshake), bytes 3 and 4 are the epoch,
    // byte 13 is the message type (1, ClientHello) and bytes 19 to 21 are the fragment offset,
    // which must be 0 because a later fragment does not start with the version and random.
    constexpr size_t kRandomAt = 13 + 12 + 2;  // record header, handshake header, client version
    constexpr size_t kRandomBytes = 32;
    if (size < kRandomAt + kRandomBytes || data[0] != 22 || data[3] != 0 || data[4] != 0 || data[13] != 1 ||
        data[19] != 0 || data[20] != 0 || data[21] != 0) {
        return {};
    }
    return std::vector<uint8_t>(data + kRandomAt, data + kRandomAt + kRandomBytes);
}

std::string endpointKey(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    uint16_t port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return std::string(text) + "#" + std::to_string(port);
}

uint16_t portOf(const sockaddr_storage& address) {
    return address.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
                                        : ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

}  // namespace

class StandinPeer;

struct RendezvousStandin::Impl {
    explicit Impl(RendezvousConfig config_in)
        : config(std::move(config_in)), session_manager(rng), credentials(config, rng) {}

    // Stores the event and wakes the waiters before the observer runs. The observer is copied
    // under the lock but called outside it: it may then call events() or replace itself without
    // deadlocking on the mutex.
    void record(RendezvousEvent event) {
        std::function<void(const RendezvousEvent&)> observer_copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(event);
            observer_copy = observer;
        }
        changed.notify_all();
        if (observer_copy) {
            observer_copy(event);
        }
    }

    // Members are initialised in declaration order: credentials reads config and rng, and
    // session_manager uses rng, so both must stay above them.
    RendezvousConfig config;
    Botan::AutoSeeded_RNG rng;
    Botan::TLS::Session_Manager_In_Memory session_manager;
    StandinCredentials credentials;
    StandinPolicy policy;
    // A copy of RendezvousStandin::m_fd for the sessions to send through; RendezvousStandin closes
    // it.
    int fd = -1;
    // Keyed by endpointKey(). Used by the worker thread alone, and by the destructor once that
    // thread has been joined.
    std::map<std::string, std::unique_ptr<StandinPeer>> peers;

    // Guards events, observer, commands and stopping, and nothing else.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RendezvousEvent> events;
    std::function<void(const RendezvousEvent&)> observer;
    std::deque<std::function<void()>> commands;
    bool stopping = false;
};

class StandinPeer final : public Botan::TLS::Callbacks, public RendezvousPeer {
public:
    StandinPeer(RendezvousStandin::Impl& impl, const sockaddr_storage& address, socklen_t length)
        : m_impl(impl), m_address(address), m_length(length) {
        const std::string key = endpointKey(address);
        m_address_text = key.substr(0, key.rfind('#'));
        // The server calls back into this object and uses the managers in impl, so impl must
        // outlive every peer.
        m_server = std::make_unique<Botan::TLS::Server>(*this, impl.session_manager, impl.credentials,
                                                        impl.policy, impl.rng, true);
    }

    Botan::TLS::Server& server() { return *m_server; }

    /** Whether the datagram is a new client's first ClientHello on this session's endpoint: a client that
     *  was restarted (a crash leaves no close_notify) and got the same address and port again. It needs a
     *  session of its own; the old one would take its hello for a renegotiation and never answer it. */
    bool isNewClient(const uint8_t* data, size_t size) const {
        if (!m_server->is_active()) {
            return false;  // a retransmitted hello of the handshake under way
        }
        const std::vector<uint8_t> random = clientHelloRandom(data, size);
        // An equal random means a late duplicate of the hello already answered, which must not
        // tear down the live session.
        return !random.empty() && random != m_client_random;
    }

    const std::string& address() const override { return m_address_text; }
    uint16_t port() const override { return portOf(m_address); }
    bool isActive() const override { return m_server->is_active(); }
    // Does nothing on an inactive session, where Botan's send would throw; sendToAll can therefore
    // run over sessions still in their handshake.
    void send(const std::vector<uint8_t>& record) override {
        if (m_server->is_active()) {
            m_server->send(record.data(), record.size());
        }
    }
    void sendPacked(const std::vector<std::vector<uint8_t>>& records) override {
        if (!m_server->is_active()) {
            return;
        }
        // While corked, each record that Botan encrypts is only appended to m_pending. Two records
        // thus cause two tls_emit_data calls but one sendto, made by the flush at the end.
        m_corked = true;
        for (const auto& record : records) {
            m_server->send(record.data(), record.size());
        }
        m_corked = false;
        flush();
    }
    void close() override {
        if (!m_server->is_closed()) {
            m_server->close();
        }
    }

    void tls_emit_data(const uint8_t data[], size_t size) override {
        m_pending.insert(m_pending.end(), data, data + size);
        if (!m_corked) {
            flush();
        }
    }
    void tls_record_received(uint64_t, const uint8_t data[], size_t size) override {
        std::vector<uint8_t> record(data, data + size);
        // Logged before the handler runs, so the event precedes any event that the handler causes.
        m_impl.record({RendezvousEvent::kRecord, port(), record, false});
        if (m_impl.config.handler) {
            // The list includes sessions that are not active. Its raw pointers hold for the whole
            // call because run() adds and erases peers only between datagrams.
            RendezvousPeers all;
            for (auto& [key, peer] : m_impl.peers) {
                all.push_back(peer.get());
            }
            m_impl.config.handler(*this, record, all);
        } else {
            send(record);
        }
    }
    void tls_alert(Botan::TLS::Alert alert) override {
        if (alert.type() == Botan::TLS::Alert::CLOSE_NOTIFY) {
            m_impl.record({RendezvousEvent::kCloseNotify, port(), {}, false});
            return;
        }
        const std::string name = alert.type_string();
        m_impl.record(
            {RendezvousEvent::kAlert, port(), std::vector<uint8_t>(name.begin(), name.end()), false});
    }
    // The answer tells Botan whether to keep the session for a later resumption.
    bool tls_session_established(const Botan::TLS::Session&) override {
        return m_impl.config.allow_resumption;
    }
    void tls_session_activated() override {
        m_impl.record({RendezvousEvent::kActivated, port(), {}, m_sent_certificate});
    }
    // Sees the messages of both directions. A hello clears the flag and a certificate message sets
    // it, so an abbreviated handshake, which carries no certificate, reaches tls_session_activated
    // with false.
    void tls_inspect_handshake_msg(const Botan::TLS::Handshake_Message& message) override {
        if (message.type() == Botan::TLS::CLIENT_HELLO) {
            m_sent_certificate = false;
            m_client_random = dynamic_cast<const Botan::TLS::Client_Hello&>(message).random();
        } else if (message.type() == Botan::TLS::CERTIFICATE) {
            m_sent_certificate = true;
        }
    }

private:
    void flush() {
        // An empty buffer must not reach sendto, which would send an empty datagram.
        if (!m_pending.empty()) {
            ::sendto(m_impl.fd, m_pending.data(), m_pending.size(), 0,
                     reinterpret_cast<const sockaddr*>(&m_address), m_length);
            m_pending.clear();
        }
    }

    RendezvousStandin::Impl& m_impl;
    sockaddr_storage m_address;
    socklen_t m_length;
    std::string m_address_text;
    std::unique_ptr<Botan::TLS::Server> m_server;
    std::vector<uint8_t> m_pending;
    bool m_corked = false;
    bool m_sent_certificate = false;
    std::vector<uint8_t> m_client_random;  // of the hello this session answered
};

// The thread starts last, when the socket, the pipe and the copy of the descriptor in Impl are all
// in place.
RendezvousStandin::RendezvousStandin(RendezvousConfig config)
    : m_impl(std::make_unique<Impl>(std::move(config))) {
    const test::BoundUdpSocket bound =
        test::bindUdpSocket(m_impl->config.address, m_impl->config.port, "rendezvous stand-in");
    m_fd = bound.fd;
    // Non-blocking on both ends: the drain loop in run() ends when the pipe is empty, and post()
    // cannot hang on a full one.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The text is taken before close, which may change errno. The socket is closed by hand
        // because a throwing constructor runs no destructor.
        const std::string error = std::strerror(errno);
        ::close(m_fd);
        throw std::runtime_error("rendezvous stand-in: cannot bind: " + error);
    }
    m_port = bound.port;
    m_impl->fd = m_fd;
    m_thread = std::thread([this] { run(); });
}

// The byte ends the worker's poll at once. The join must come before the peers are cleared and the
// descriptors closed, since the worker uses both until it returns.
RendezvousStandin::~RendezvousStandin() {
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    const char wake = 1;
    (void)!::write(m_wake[1], &wake, 1);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_impl->peers.clear();
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::vector<RendezvousEvent> RendezvousStandin::events() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->events;
}

// Tests the whole log since the start, so an event that came before the call counts too. `done`
// runs with the mutex held and must not call back into events() or post(). Returns false if it
// still does not hold at the deadline.
bool RendezvousStandin::waitFor(const std::function<bool(const std::vector<RendezvousEvent>&)>& done,
                                std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, deadline, [&] { return done(m_impl->events); });
}

// Takes effect with the next event; earlier ones are not replayed.
void RendezvousStandin::setEventObserver(std::function<void(const RendezvousEvent&)> observer) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->observer = std::move(observer);
}

// The result of the write can be ignored: a full pipe refuses the byte but already holds enough to
// wake the worker.
void RendezvousStandin::post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->commands.push_back(std::move(command));
    }
    const char wake = 1;
    (void)!::write(m_wake[1], &wake, 1);
}

void RendezvousStandin::sendToAll(const std::vector<uint8_t>& record) {
    // The record is captured by value because the command runs after the caller's reference may
    // have gone.
    post([this, record] {
        for (auto& [key, peer] : m_impl->peers) {
            peer->send(record);
        }
    });
}

void RendezvousStandin::sendPackedToAll(const std::vector<std::vector<uint8_t>>& records) {
    post([this, records] {
        for (auto& [key, peer] : m_impl->peers) {
            peer->sendPacked(records);
        }
    });
}

// Closed sessions stay in the map; run() replaces one when its endpoint sends again.
void RendezvousStandin::closeAll() {
    post([this] {
        for (auto& [key, peer] : m_impl->peers) {
            peer->close();
        }
    });
}

void RendezvousStandin::withPeers(std::function<void(const RendezvousPeers&)> command) {
    post([this, command = std::move(command)] {
        // Collected when the command runs, so clients that connected since the call are included.
        RendezvousPeers all;
        for (auto& [key, peer] : m_impl->peers) {
            all.push_back(peer.get());
        }
        command(all);
    });
}

void RendezvousStandin::run() {
    std::vector<uint8_t> buffer(65536);
    size_t incoming = 0;
    for (;;) {
        // The 20 ms limit keeps timeout_check running on a silent network, where a lost handshake
        // message has to be sent again.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, 20);
        std::deque<std::function<void()>> commands;
        {
            std::lock_guard<std::mutex> lock(m_impl->mutex);
            // Commands still queued at this point are dropped without running.
            if (m_impl->stopping) {
                return;
            }
            // Swapped out so that they run without the lock; a command may record events or post
            // another command, and both take the mutex.
            commands.swap(m_impl->commands);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        for (auto& command : commands) {
            try {
                command();
            } catch (const std::exception&) {
                // a command for a session that just failed: the session's alert was recorded
            }
        }
        // Reads one datagram per pass. If more are queued, the next poll returns at once.
        if ((fds[0].revents & POLLIN) != 0) {
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            // Each receive takes a number, dropped or not: if datagram 0 is dropped, the next one
            // to arrive is 1.
            const size_t index = incoming++;
            const bool dropped = got > 0 && m_impl->config.drop_incoming &&
                                 m_impl->config.drop_incoming(
                                     index, std::vector<uint8_t>(buffer.begin(), buffer.begin() + got));
            if (got > 0 && !dropped) {
                const std::string key = endpointKey(from);
                auto found = m_impl->peers.find(key);
                if (found == m_impl->peers.end() || found->second->server().is_closed() ||
                    found->second->isNewClient(buffer.data(), static_cast<size_t>(got))) {
                    // A closed session's endpoint that sends again, or a new client on an endpoint that still
                    // has a session, starts a new session.
                    m_impl->peers.erase(key);
                    // emplace leaves an existing entry alone, so the old session has to be erased
                    // first; erasing an absent key does nothing.
                    found = m_impl->peers.emplace(key, std::make_unique<StandinPeer>(*m_impl, from, length))
                                .first;
                }
                try {
                    // The callbacks run inside this call, so replies and events for the datagram
                    // are done when it returns.
                    found->second->server().received_data(buffer.data(), static_cast<size_t>(got));
                } catch (const std::exception& e) {
                    const std::string what = e.what();
                    m_impl->record({RendezvousEvent::kSessionEnded, portOf(from),
                                    std::vector<uint8_t>(what.begin(), what.end()), false});
                }
            }
        }
        // Lets each session resend handshake messages whose timer has run out; one that throws
        // does not keep the others from their turn.
        for (auto& [key, peer] : m_impl->peers) {
            try {
                peer->server().timeout_check();
            } catch (const std::exception&) {
                // the handshake gave up; a new datagram from the client starts over
            }
        }
    }
}

}  // namespace veltrano::standin
