#pragma once
// The environment checker's HTTPS services as one local stand-in: the reachability root "/", the
// line-speed endpoint "/calc_condition" and the parameter file "/comm/static/calc_parameters.json", on
// 127.0.0.1 and on [::1] (one listener each, ports chosen by the system), with a certificate the test
// made. Every answer closes its connection. Faults are switched on at run time from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::standin {

/** How "/" answers: 200, 404, not at all (until the stand-in stops or 8 s passed), or a TCP reset. */
enum class RootMode { kOk, kNotFound, kHang, kReset };

enum class EnvFamily { kIPv4, kIPv6 };

struct EnvServiceConfig {
    std::string cert_path;  // PEM server certificate (SANs for 127.0.0.1 and ::1)
    std::string key_path;   // its PEM key
};

class EnvServiceStandin {
public:
    /** Binds both listeners and starts serving; throws std::runtime_error when it cannot. */
    explicit EnvServiceStandin(const EnvServiceConfig& config);
    ~EnvServiceStandin();
    EnvServiceStandin(const EnvServiceStandin&) = delete;
    EnvServiceStandin& operator=(const EnvServiceStandin&) = delete;
    EnvServiceStandin(EnvServiceStandin&&) = delete;
    EnvServiceStandin& operator=(EnvServiceStandin&&) = delete;

    /** "https://127.0.0.1:port" or "https://[::1]:port" followed by `path`. */
    std::string url(EnvFamily family, const std::string& path) const;

    void setRootMode(EnvFamily family, RootMode mode);
    /** "/calc_condition" answers seq + `offset` (0: the seq it was sent). */
    void setSeqOffset(std::int32_t offset);
    /** "/calc_condition" answers parse_time = recv_time + `processing_ms` (may be negative). */
    void setProcessingMs(std::int64_t processing_ms);
    /** "/calc_condition" waits this long before it answers. */
    void setAnswerDelay(std::chrono::milliseconds delay);
    /** The body of the parameter file; answered with 200. */
    void setParametersBody(const std::string& body);

    /** The request targets (path and query) received so far, in order of arrival. */
    std::vector<std::string> targets() const;
    /** How many of them start with `prefix`. */
    std::size_t countTargets(const std::string& prefix) const;

private:
    struct Listener {
        EnvFamily family;
        int fd = -1;
        std::uint16_t port = 0;
        RootMode root_mode = RootMode::kOk;
    };
    void acceptLoop();
    void serve(int connection, EnvFamily family);
    std::string answerFor(const std::string& target, EnvFamily family, bool& reset, bool& hang);

    void* m_ssl_ctx = nullptr;  // SSL_CTX, kept opaque so tests need no OpenSSL headers
    Listener m_listeners[2];
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopping_cv;
    bool m_stopping = false;
    std::int32_t m_seq_offset = 0;
    std::int64_t m_processing_ms = 2;
    std::chrono::milliseconds m_answer_delay{0};
    std::string m_parameters_body = "{}";
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace veltrano::standin
