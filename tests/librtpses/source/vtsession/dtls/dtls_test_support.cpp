/*
 * Surrounds a DTLS endpoint with what it needs in a test: certificates, datagram transports, a
 * recorder for the outcome and a child process whose output is captured. Transports take outgoing
 * bytes in sendData and keep their receiver as a weak_ptr, so they do not keep it alive. The
 * in-memory link and the UDP transport deliver on threads of their own and call the receiver with
 * no lock held, which lets it send from inside onRecvData. Their stop() joins those threads, so it
 * must not be called from within a delivery.
 */
#include "dtls_test_support.h"

#include <vtinternallog.h>

#include <WaitUntil.h>

#include <botan/auto_rng.h>
#include <botan/pkcs8.h>
#include <botan/x509cert.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace dtls_test {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so this has to be a writable string; afterwards it
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vtdtls-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload does not throw on file system errors, which would end the program if
    // they left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

int runShell(const std::string& command) {
    // On POSIX this is a wait status, not the bare exit code: a command that exits with 1 gives
    // 256. Compare it with 0 only.
    return std::system(command.c_str());
}

OpensslCert makeOpensslCert(const std::filesystem::path& dir, const std::string& name) {
    OpensslCert made;
    made.certPem = dir / (name + "-cert.pem");
    made.keyPem = dir / (name + "-key.pem");
    // The -nodes option leaves the key file unencrypted, so load_key below needs no passphrase.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 1 -subj /CN=" + name + "/C=JP -keyout " +
        made.keyPem.string() + " -out " + made.certPem.string() + " >/dev/null 2>&1";
    if (runShell(command) != 0) {
        throw std::runtime_error("openssl req failed");
    }
    Botan::X509_Certificate x509(made.certPem.string());
    Botan::AutoSeeded_RNG rng;
    std::unique_ptr<Botan::Private_Key> key(Botan::PKCS8::load_key(made.keyPem.string(), rng));
    made.cert.certificateDer = x509.BER_encode();
    // Yields the bare RSA key structure, without the PKCS#8 envelope that the file has.
    made.cert.privateKeyDer = key->private_key_bits();
    // Botan writes this as hex pairs joined by colons, 95 characters for the 32 bytes of SHA-256.
    made.cert.fingerprint = x509.fingerprint("SHA-256");
    return made;
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    return VELTRANO::TestLoopback::waitUntil(pred, limit, std::chrono::milliseconds(10));
}

// ---- in-memory link ----

struct InMemoryLink::Direction {
    // The thread starts in the constructor body, when all members it uses already exist.
    explicit Direction(LinkSchedule scheduleIn) : schedule(std::move(scheduleIn)) {
        thread = std::thread([this] { run(); });
    }
    ~Direction() { stop(); }
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        // The link's stop() and this destructor may both get here; the second call finds nothing
        // to join.
        if (thread.joinable()) {
            thread.join();
        }
    }
    void push(const std::vector<uint8_t>& datagram) {
        std::lock_guard lock(mutex);
        // The index advances for every datagram, dropped ones included. The schedule runs under
        // the mutex, so it must not send in the same direction itself.
        const LinkAction action = schedule ? schedule(index++, datagram) : LinkAction::kPass;
        if (action == LinkAction::kDrop) {
            return;
        }
        if (action == LinkAction::kDelayOne) {
            delayed.push_back(datagram);  // goes out after the next datagram
            return;
        }
        queue.push_back(datagram);
        // With datagram 1 delayed and the others passed, the receiver sees 0, 2, 1.
        for (auto& d : delayed) {
            queue.push_back(std::move(d));
        }
        delayed.clear();
        cv.notify_all();
    }
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // A delayed datagram goes out after the next one, or on its own after 50 ms: reordering, not
            // loss.
            if (!cv.wait_for(lock, std::chrono::milliseconds(50),
                             [this] { return stopping || !queue.empty(); })) {
                for (auto& d : delayed) {
                    queue.push_back(std::move(d));
                }
                delayed.clear();
                continue;
            }
            // Stopping takes precedence over delivery: datagrams still queued are discarded.
            if (stopping) {
                return;
            }
            auto datagram = std::move(queue.front());
            queue.pop_front();
            auto target = receiver.lock();
            // Released during delivery because the receiver may answer at once. If both directions
            // kept their mutex, two receivers answering at the same moment would each wait for the
            // other's.
            lock.unlock();
            if (target) {
                target->onRecvData(datagram);
            }
            lock.lock();
        }
    }

    LinkSchedule schedule;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> queue;
    std::vector<std::vector<uint8_t>> delayed;
    std::weak_ptr<VELTRANO::IVTSessionRecv> receiver;
    size_t index = 0;
    bool stopping = false;
    std::thread thread;
};

class InMemoryLink::End final : public VELTRANO::IVTSessionIO {
public:
    // Neither pointer is owned: both lead into the link, so an end may only be used while its link
    // exists.
    Direction* out = nullptr;  // what this end sends
    Direction* in = nullptr;   // what this end receives
    uint32_t sendData(const std::vector<uint8_t>& data) override {
        out->push(data);
        // The full size is returned even for a dropped datagram, as a sender over a real network
        // would not notice the loss either.
        return static_cast<uint32_t>(data.size());
    }
    bool setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) override {
        // The receiver belongs to the inbound direction, whose thread reads it under this same
        // mutex.
        std::lock_guard lock(in->mutex);
        in->receiver = std::move(receiver);
        return true;
    }
};

InMemoryLink::InMemoryLink(LinkSchedule aToB, LinkSchedule bToA)
    : m_a(std::make_shared<End>()),
      m_b(std::make_shared<End>()),
      m_aToB(std::make_unique<Direction>(std::move(aToB))),
      m_bToA(std::make_unique<Direction>(std::move(bToA))) {
    // Crossed wiring: what a sends is what b receives, and the other way round.
    m_a->out = m_aToB.get();
    m_a->in = m_bToA.get();
    m_b->out = m_bToA.get();
    m_b->in = m_aToB.get();
}

InMemoryLink::~InMemoryLink() {
    stop();
}

void InMemoryLink::stop() {
    // Once both threads are joined, no further onRecvData call comes from this link; anything sent
    // later is queued and stays there.
    m_aToB->stop();
    m_bToA->stop();
}

std::shared_ptr<VELTRANO::IVTSessionIO> InMemoryLink::a() const {
    return m_a;
}
std::shared_ptr<VELTRANO::IVTSessionIO> InMemoryLink::b() const {
    return m_b;
}

// ---- recording IO ----

uint32_t RecordingIO::sendData(const std::vector<uint8_t>& data) {
    std::lock_guard lock(m_mutex);
    m_sent.push_back(data);
    return static_cast<uint32_t>(data.size());
}

bool RecordingIO::setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) {
    std::lock_guard lock(m_mutex);
    m_receiver = std::move(receiver);
    return true;
}

std::vector<std::vector<uint8_t>> RecordingIO::sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::shared_ptr<VELTRANO::IVTSessionRecv> RecordingIO::receiver() {
    std::lock_guard lock(m_mutex);
    // Null when no receiver was set or when it has been destroyed.
    return m_receiver.lock();
}

// ---- UDP ----

UdpSessionIO::UdpSessionIO() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below, so tests
    // running in parallel do not collide.
    addr.sin_port = 0;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(m_fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, once the socket is bound and the port is known.
    m_thread = std::thread([this] { receiveLoop(); });
}

UdpSessionIO::~UdpSessionIO() {
    // The thread must be gone before the descriptor is closed, or it could poll a number already
    // reused for something else.
    stop();
    close(m_fd);
}

void UdpSessionIO::stop() {
    m_stop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void UdpSessionIO::setPeerPort(uint16_t port) {
    m_peerPort.store(port);
}

uint32_t UdpSessionIO::sendData(const std::vector<uint8_t>& data) {
    const uint16_t peer = m_peerPort.load();
    // Zero stands for no peer yet; the datagram is not sent and 0 bytes are reported.
    if (peer == 0) {
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(peer);
    const ssize_t sent =
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return sent < 0 ? 0 : static_cast<uint32_t>(sent);
}

bool UdpSessionIO::setRecvData(std::weak_ptr<VELTRANO::IVTSessionRecv> receiver) {
    std::lock_guard lock(m_mutex);
    m_receiver = std::move(receiver);
    return true;
}

void UdpSessionIO::receiveLoop() {
    // Larger than any UDP payload over IPv4, so recvfrom cannot cut a datagram short.
    std::vector<uint8_t> buffer(65536);
    while (!m_stop.load()) {
        pollfd pfd{m_fd, POLLIN, 0};
        // The 20 ms timeout bounds how long an idle loop takes to notice m_stop.
        if (poll(&pfd, 1, 20) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got =
            recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 0) {
            continue;
        }
        const uint16_t fromPort = ntohs(from.sin_port);
        uint16_t expected = 0;
        // With no peer set, a datagram from port 5004 stores 5004 and is accepted. Later the
        // exchange fails and loads 5004 into expected: another one from 5004 passes, one from 6000
        // is skipped.
        if (!m_peerPort.compare_exchange_strong(expected, fromPort) && expected != fromPort) {
            continue;  // only the member's address
        }
        std::shared_ptr<VELTRANO::IVTSessionRecv> target;
        {
            std::lock_guard lock(m_mutex);
            target = m_receiver.lock();
        }
        if (target) {
            target->onRecvData(std::vector<uint8_t>(buffer.begin(), buffer.begin() + got));
        }
    }
}

// ---- notification ----

void RecordingNotification::onFinishInitiation(bool succeeded,
                                               VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param) {
    if (m_dropCalls) {
        return;  // as an engine whose event pool is full
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        m_succeeded = succeeded;
        // A copy, since param belongs to the caller, who may wipe its keys after this returns.
        m_param = param;
    }
    m_cv.notify_all();
}

bool RecordingNotification::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // The predicate also covers a call that arrived before the wait began; that one returns at
    // once.
    return m_cv.wait_for(lock, limit, [this] { return m_calls > 0; });
}

size_t RecordingNotification::calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool RecordingNotification::succeeded() {
    std::lock_guard lock(m_mutex);
    return m_succeeded;
}

VELTRANO::DTLS::VTDtlsSrtpNotificationParam RecordingNotification::param() {
    std::lock_guard lock(m_mutex);
    return m_param;
}

// ---- child process ----

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int outPipe[2];
    int inPipe[2];
    // Close-on-exec keeps the pipe ends out of the new program. The dup2 copies below do not
    // inherit the flag, so only descriptors 0, 1 and 2 remain there.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        // The pointers refer to the strings in argv, which outlive the fork; execvp needs the list
        // to end in a null pointer.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers
        // duplicated from the parent, and 127 is the shell's code for a command not found.
        _exit(127);
    }
    // While the parent held this write end, reading would never report the end of the child's
    // output.
    close(outPipe[1]);
    close(inPipe[0]);
    m_pid = pid;
    m_out = outPipe[0];
    // Kept open until destruction, so a child reading its stdin does not see end of file early.
    m_in = inPipe[1];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the child so that no zombie remains; this blocks until the child has ended.
        waitpid(m_pid, &status, 0);
    }
    close(m_out);
    close(m_in);
}

std::string ChildProcess::readUntil(const std::string& needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    // Until the line holding needle is complete.
    auto complete = [&] {
        // Searches everything read so far, so a needle seen in an earlier call satisfies this one
        // without reading.
        const auto at = m_output.find(needle);
        return at != std::string::npos && m_output.find('\n', at) != std::string::npos;
    };
    while (!complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), 100))) <= 0) {
            continue;
        }
        const ssize_t got = read(m_out, buf, sizeof buf);
        if (got <= 0) {
            break;  // the child closed its output
        }
        m_output.append(buf, static_cast<size_t>(got));
    }
    // Also returned on timeout or end of output, so the caller has to check for the needle itself.
    return m_output;
}

std::string opensslKeyingMaterial(const std::string& output) {
    const std::string marker = "Keying material: ";
    const auto at = output.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    std::string hex;
    // Stops at the first character that is not a hex digit: "Keying material: 0aF3" and a line
    // break give "0AF3". The casts matter because isxdigit and toupper are undefined for negative
    // char values.
    for (size_t i = at + marker.size();
         i < output.size() && std::isxdigit(static_cast<unsigned char>(output[i])); ++i) {
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(output[i])));
    }
    return hex;
}

}  // namespace dtls_test
