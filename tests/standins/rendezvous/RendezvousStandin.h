#pragma once
// A rendezvous server stand-in: a DTLS 1.2 server (Botan TLS::Server in datagram mode) on one UDP socket
// of the loopback, one session per client endpoint. By default it logs and echoes every application
// record; a message handler replaces the echo (the rendezvous protocol builds on that hook). Commands
// from other threads (send, send two records in one datagram, close) run on its own thread, which owns
// every Botan object.

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::standin {

/** What the stand-in saw, in order; `peer_port` names the client. */
struct RendezvousEvent {
    enum Kind { kRecord, kActivated, kCloseNotify, kAlert, kSessionEnded };
    Kind kind;
    uint16_t peer_port;
    std::vector<uint8_t> data;    // kRecord: the record; kAlert: the alert's name
    bool full_handshake = false;  // kActivated: the server sent its certificate (no resumption)
};

class RendezvousStandin;

/** One client session, handed to the message handler on the stand-in's thread. */
class RendezvousPeer {
public:
    virtual ~RendezvousPeer() = default;
    /** The client's address and port as this server sees them (after any NAT on the way). */
    virtual const std::string& address() const = 0;
    virtual uint16_t port() const = 0;
    /** Whether the session is active (handshake done, not closed). */
    virtual bool isActive() const = 0;
    /** One record in its own datagram. */
    virtual void send(const std::vector<uint8_t>& record) = 0;
    /** Several records packed into one datagram. */
    virtual void sendPacked(const std::vector<std::vector<uint8_t>>& records) = 0;
    /** Sends a close notification. */
    virtual void close() = 0;
};

/** Every session of the stand-in; only valid inside the handler, on the stand-in's thread. */
using RendezvousPeers = std::vector<RendezvousPeer*>;

/** Called for every application record with the session it came on and all sessions (to relay between
 *  clients); the default echoes it. Runs on the stand-in's thread. */
using RendezvousHandler =
    std::function<void(RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all)>;

struct RendezvousConfig {
    std::string cert_path;  // PEM: the server's certificate (the chain it presents)
    std::string key_path;   // PEM: its private key
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: chosen by the system
    RendezvousHandler handler;
    bool allow_resumption = true;  // the server would resume a session a client offers
    // Loss on the way in: datagrams (numbered from 0 over all clients) for which this answers true are
    // dropped unread. Runs on the stand-in's thread.
    std::function<bool(size_t index, const std::vector<uint8_t>& datagram)> drop_incoming;
};

class RendezvousStandin {
public:
    /** Binds and starts the thread; throws std::runtime_error when it cannot. */
    explicit RendezvousStandin(RendezvousConfig config);
    /** Stops the thread and closes the socket (without close notifications). */
    ~RendezvousStandin();
    RendezvousStandin(const RendezvousStandin&) = delete;
    RendezvousStandin& operator=(const RendezvousStandin&) = delete;
    RendezvousStandin(RendezvousStandin&&) = delete;
    RendezvousStandin& operator=(RendezvousStandin&&) = delete;

    uint16_t port() const { return m_port; }

    /** Every event so far. Any thread. */
    std::vector<RendezvousEvent> events() const;
    /** Waits until `done(events)` holds or the deadline passes. Any thread. */
    bool waitFor(const std::function<bool(const std::vector<RendezvousEvent>&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /** Called on the stand-in's thread for every event as it happens (the program prints them). */
    void setEventObserver(std::function<void(const RendezvousEvent&)> observer);

    /** Commands for every active session; they run on the stand-in's thread. Any thread; no wait. */
    void sendToAll(const std::vector<uint8_t>& record);
    void sendPackedToAll(const std::vector<std::vector<uint8_t>>& records);
    void closeAll();
    /** Runs `command` on the stand-in's thread with every session (to send to chosen clients). Any
     *  thread; no wait. */
    void withPeers(std::function<void(const RendezvousPeers&)> command);

    struct Impl;

private:
    void post(std::function<void()> command);
    void run();

    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace veltrano::standin
