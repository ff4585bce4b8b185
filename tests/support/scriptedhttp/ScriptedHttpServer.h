#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::test {

/** What the server does with one accepted connection. */
struct ScriptedExchange {
    /** Bytes sent as they are once the whole request (header and any body) has arrived. */
    std::string answer;
    /** When set, makes the answer from the request received (e.g. a SOAP action); `answer` is ignored. */
    std::function<std::string(const std::string& request)> respond;
    /** false: close the connection right after accepting it, before reading anything. */
    bool read_request = true;
    /** true: after the answer keep the connection open until releaseHeld() or the server stops. */
    bool hold_open = false;
    /** true: the request counts as complete at the end of its header; a body is left unread. */
    bool header_only = false;
};

/**
 * A TCP server on 127.0.0.1 (or ::1), port chosen by the system, serving one connection at a time on
 * its own thread. Connection n plays exchange n of the script; connections beyond the script are
 * closed at once. Each request is recorded byte for byte as it arrived (header and body; a chunked
 * body up to its last chunk). Reads give up after 5 s without progress, so a silent client cannot
 * hang a test. The destructor stops the thread and closes every socket.
 */
class ScriptedHttpServer {
public:
    enum class Family { kIPv4, kIPv6 };

    explicit ScriptedHttpServer(std::vector<ScriptedExchange> script = {}, Family family = Family::kIPv4);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer(ScriptedHttpServer&&) = delete;
    ScriptedHttpServer& operator=(ScriptedHttpServer&&) = delete;

    /** Appends an exchange to the script (any thread). */
    void add(ScriptedExchange exchange);

    uint16_t port() const { return m_port; }
    /** "127.0.0.1" or "[::1]". */
    std::string host() const;
    /** "http://" host ":" port followed by `path`. */
    std::string url(const std::string& path = "/") const;

    /** Every request received so far, in order (any thread). */
    std::vector<std::string> requests() const;
    /** Connections accepted so far, those beyond the script included. */
    size_t connections() const;
    /** Waits until `count` requests were recorded; false at the deadline. */
    bool waitForRequests(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
    /** Waits until the server has closed `count` connections; false at the deadline. */
    bool waitForClosed(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;
    /** Lets every held connection close, now and later. */
    void releaseHeld();

private:
    void run();
    void serve(int connection, const ScriptedExchange& exchange);
    bool readRequest(int connection, std::string& request, bool header_only);
    bool waitReadable(int fd, int timeout_ms);

    Family m_family;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<ScriptedExchange> m_script;
    std::vector<std::string> m_requests;
    size_t m_connections = 0;
    size_t m_closed = 0;
    bool m_stopping = false;
    bool m_released = false;
    std::thread m_thread;
};

/** True when `request` (header and any body framed by Content-Length or chunks) is complete. */
bool isCompleteHttpRequest(const std::string& request);

}  // namespace veltrano::test
