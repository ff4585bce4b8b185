/*
 * Plays a list of scripted HTTP exchanges on a loopback port, one connection after another, on a
 * single background thread. The n-th accepted connection gets the n-th exchange: its request is
 * read and recorded, the answer is sent, and the connection is closed, at once or after a release.
 * Script, recorded requests and counters are shared with the test's thread under one mutex, and a
 * condition variable announces changes to the waiting methods. A wake pipe interrupts blocking
 * reads and accepts when the server is destroyed.
 */
#include "ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace veltrano::test {

namespace {

constexpr int kReadTimeoutMs = 5000;

std::string lowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // tolower() is undefined for negative values, which a plain char may hold, hence the cast
        // to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

void sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take just part of the bytes, so the loop continues from the count so far.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test program.
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return;  // the client went away: nothing more to play
        }
        sent += static_cast<size_t>(count);
    }
}

// Where the chunked body starting at `at` ends (after the last chunk's empty trailer), or npos.
size_t chunkedBodyEnd(const std::string& data, size_t at) {
    for (;;) {
        const size_t line_end = data.find("\r\n", at);
        if (line_end == std::string::npos) {
            return std::string::npos;
        }
        // The size line is hexadecimal: "1a" means 26 bytes. Parsing stops at the first other
        // character, so an extension after a semicolon is ignored.
        const unsigned long size = std::strtoul(data.substr(at, line_end - at).c_str(), nullptr, 16);
        if (size == 0) {
            const size_t trailer_end = data.find("\r\n", line_end + 2);
            return trailer_end == std::string::npos ? std::string::npos : trailer_end + 2;
        }
        // For "5\r\nhello\r\n0\r\n\r\n" from 0, the line ends at 1 and the next chunk starts at 1
        // + 2 + 5 + 2 = 10; the final chunk then gives 15, the full length.
        at = line_end + 2 + size + 2;  // data and its CR LF
        if (at > data.size()) {
            return std::string::npos;
        }
    }
}

}  // namespace

// Tells whether the bytes so far hold a whole request. Chunked encoding takes precedence over a
// content length; with neither header the request ends at the blank line.
bool isCompleteHttpRequest(const std::string& request) {
    const size_t header_end = request.find("\r\n\r\n");
    if (header_end == std::string::npos) {
        return false;
    }
    const size_t body_start = header_end + 4;
    // Just the header is lower-cased and searched, so body text that looks like a header has no
    // effect.
    const std::string header = lowerCopy(std::string_view(request).substr(0, body_start));
    if (header.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
        return chunkedBodyEnd(request, body_start) != std::string::npos;
    }
    const size_t length_at = header.find("\r\ncontent-length:");
    if (length_at != std::string::npos) {
        // 17 is the length of "\r\ncontent-length:", and strtoul() skips the space after it. With
        // a body starting at 60 and a length of 5, the request is complete from 65 bytes on.
        const size_t length = std::strtoul(header.c_str() + length_at + 17, nullptr, 10);
        return request.size() >= body_start + length;
    }
    return true;
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedExchange> script, Family family)
    : m_family(family), m_script(std::move(script)) {
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("scripted HTTP server: no wake pipe");
    }
    const int domain = family == Family::kIPv4 ? AF_INET : AF_INET6;
    m_listener = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Zeroed storage large enough for either family. The port stays 0, so the system picks a free
    // one, which getsockname() reads back below.
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == Family::kIPv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        size = sizeof(sockaddr_in6);
    }
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The text is taken before the close() calls, which may change errno. The destructor does
        // not run after a throwing constructor, so the descriptors are closed here.
        const std::string reason = std::strerror(errno);
        if (m_listener >= 0) {
            close(m_listener);
        }
        close(m_wake[0]);
        close(m_wake[1]);
        throw std::runtime_error("scripted HTTP server: cannot listen: " + reason);
    }
    m_port = family == Family::kIPv4 ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                                     : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    // Started last, because run() uses the listener and the wake pipe at once.
    m_thread = std::thread([this] { run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopping = true;
    }
    // The thread may be blocked in two ways: the notification ends the wait for a release, the
    // byte in the pipe ends a poll(). The descriptors are closed after the join, when the thread
    // no longer uses them.
    m_changed.notify_all();
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wake[1], &byte, 1);
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

// An exchange is matched by its position, so it must be added before the connection it is meant
// for is accepted.
void ScriptedHttpServer::add(ScriptedExchange exchange) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_script.push_back(std::move(exchange));
}

std::string ScriptedHttpServer::host() const {
    // A URL needs brackets around an IPv6 address to tell its colons from the one before the port.
    return m_family == Family::kIPv4 ? "127.0.0.1" : "[::1]";
}

std::string ScriptedHttpServer::url(const std::string& path) const {
    return "http://" + host() + ":" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedHttpServer::requests() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_requests;
}

size_t ScriptedHttpServer::connections() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_connections;
}

bool ScriptedHttpServer::waitForRequests(size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> hold(m_mutex);
    // The count covers all requests since the server was made, not those since this call.
    return m_changed.wait_for(hold, deadline, [&] { return m_requests.size() >= count; });
}

bool ScriptedHttpServer::waitForClosed(size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_changed.wait_for(hold, deadline, [&] { return m_closed >= count; });
}

void ScriptedHttpServer::releaseHeld() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The flag stays set, so later exchanges with hold_open are not held either.
        m_released = true;
    }
    m_changed.notify_all();
}

// False on a time-out, a poll error or a wake-up. The wake byte is not read from the pipe, so once
// shutdown starts every later call returns false too.
bool ScriptedHttpServer::waitReadable(int fd, int timeout_ms) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    const int ready = poll(entries, 2, timeout_ms);
    return ready > 0 && entries[1].revents == 0 && entries[0].revents != 0;
}

// The time limit applies to each wait for more bytes, not to the whole request. On false, request
// keeps what had arrived.
bool ScriptedHttpServer::readRequest(int connection, std::string& request, bool header_only) {
    char buffer[4096];
    while (header_only ? request.find("\r\n\r\n") == std::string::npos : !isCompleteHttpRequest(request)) {
        if (!waitReadable(connection, kReadTimeoutMs)) {
            return false;
        }
        const ssize_t count = recv(connection, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return false;
        }
        request.append(buffer, static_cast<size_t>(count));
    }
    return true;
}

void ScriptedHttpServer::serve(int connection, const ScriptedExchange& exchange) {
    if (!exchange.read_request) {
        return;
    }
    std::string request;
    // The result is not used: a request cut short is recorded and answered with the part that
    // came.
    readRequest(connection, request, exchange.header_only);
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Recorded before the answer goes out, so a client that has its answer can already find
        // its request in requests().
        m_requests.push_back(request);
    }
    m_changed.notify_all();
    // The lock is not held here, so a respond function may call methods such as requests() itself.
    sendAll(connection, exchange.respond ? exchange.respond(request) : exchange.answer);
    if (exchange.hold_open) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_changed.wait(hold, [this] { return m_released || m_stopping; });
    }
}

void ScriptedHttpServer::run() {
    for (;;) {
        if (!waitReadable(m_listener, -1)) {
            return;
        }
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // A connection beyond the end of the script keeps read_request false and is closed without
        // being read or answered.
        ScriptedExchange exchange;
        exchange.read_request = false;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_connections < m_script.size()) {
                // Copied under the lock, since add() may reallocate the script while this exchange
                // is being played.
                exchange = m_script[m_connections];
            }
            ++m_connections;
        }
        serve(connection, exchange);
        close(connection);
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Counted after close(), so waitForClosed() reports connections that are really closed
            // on this side.
            ++m_closed;
        }
        m_changed.notify_all();
    }
}

}  // namespace veltrano::test
