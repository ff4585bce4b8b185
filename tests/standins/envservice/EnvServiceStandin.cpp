#include "EnvServiceStandin.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace veltrano::standin {

namespace {

constexpr auto kHangLimit = std::chrono::seconds(8);

int listenOn(EnvFamily family, std::uint16_t& port) {
    const int domain = family == EnvFamily::kIPv4 ? AF_INET : AF_INET6;
    const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("env service stand-in: no socket");
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == EnvFamily::kIPv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
        close(fd);
        throw std::runtime_error("env service stand-in: cannot listen");
    }
    length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = family == EnvFamily::kIPv4 ? ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port)
                                      : ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return fd;
}

std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string httpAnswer(int status, const std::string& reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

/** The value of query item `name`, or empty. */
std::string queryItem(const std::string& target, const std::string& name) {
    const size_t question = target.find('?');
    if (question == std::string::npos) {
        return std::string();
    }
    size_t start = question + 1;
    while (start <= target.size()) {
        size_t end = target.find('&', start);
        if (end == std::string::npos) {
            end = target.size();
        }
        const std::string item = target.substr(start, end - start);
        if (item.rfind(name + "=", 0) == 0) {
            return item.substr(name.size() + 1);
        }
        start = end + 1;
    }
    return std::string();
}

}  // namespace

EnvServiceStandin::EnvServiceStandin(const EnvServiceConfig& config) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, config.cert_path.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, config.key_path.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("env service stand-in: certificate or key not usable");
    }
    m_ssl_ctx = context;
    try {
        m_listeners[0].family = EnvFamily::kIPv4;
        m_listeners[0].fd = listenOn(EnvFamily::kIPv4, m_listeners[0].port);
        m_listeners[1].family = EnvFamily::kIPv6;
        m_listeners[1].fd = listenOn(EnvFamily::kIPv6, m_listeners[1].port);
        if (pipe2(m_wake, O_CLOEXEC) != 0) {
            throw std::runtime_error("env service stand-in: no pipe");
        }
    } catch (...) {
        for (Listener& listener : m_listeners) {
            if (listener.fd >= 0) {
                close(listener.fd);
            }
        }
        SSL_CTX_free(context);
        throw;
    }
    m_acceptor = std::thread([this] { acceptLoop(); });
}

EnvServiceStandin::~EnvServiceStandin() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stopping_cv.notify_all();
    const char byte = 0;
    (void)!write(m_wake[1], &byte, 1);
    m_acceptor.join();
    for (std::thread& connection : m_connections) {
        connection.join();
    }
    for (Listener& listener : m_listeners) {
        close(listener.fd);
    }
    close(m_wake[0]);
    close(m_wake[1]);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ssl_ctx));
}

std::string EnvServiceStandin::url(EnvFamily family, const std::string& path) const {
    const Listener& listener = m_listeners[family == EnvFamily::kIPv4 ? 0 : 1];
    return std::string(family == EnvFamily::kIPv4 ? "https://127.0.0.1:" : "https://[::1]:") +
           std::to_string(listener.port) + path;
}

void EnvServiceStandin::setRootMode(EnvFamily family, RootMode mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners[family == EnvFamily::kIPv4 ? 0 : 1].root_mode = mode;
}

void EnvServiceStandin::setSeqOffset(std::int32_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seq_offset = offset;
}

void EnvServiceStandin::setProcessingMs(std::int64_t processing_ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processing_ms = processing_ms;
}

void EnvServiceStandin::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer_delay = delay;
}

void EnvServiceStandin::setParametersBody(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_parameters_body = body;
}

std::vector<std::string> EnvServiceStandin::targets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
}

std::size_t EnvServiceStandin::countTargets(const std::string& prefix) const {
    std::size_t count = 0;
    for (const std::string& target : targets()) {
        count += target.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

void EnvServiceStandin::acceptLoop() {
    pollfd watched[3] = {
        {m_listeners[0].fd, POLLIN, 0}, {m_listeners[1].fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 3, -1) < 0) {
            continue;
        }
        if (watched[2].revents != 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if ((watched[i].revents & POLLIN) == 0) {
                continue;
            }
            const int connection = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            const EnvFamily family = m_listeners[i].family;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, connection, family] { serve(connection, family); });
        }
    }
}

void EnvServiceStandin::serve(int connection, EnvFamily family) {
    // A silent client must not hold a connection thread for ever.
    timeval timeout{5, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ssl_ctx));
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        close(connection);
        return;
    }
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        const int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t first_space = request.find(' ');
    const size_t second_space =
        first_space == std::string::npos ? std::string::npos : request.find(' ', first_space + 1);
    if (second_space != std::string::npos) {
        const std::string target = request.substr(first_space + 1, second_space - first_space - 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_targets.push_back(target);
        }
        bool reset = false;
        bool hang = false;
        const std::string answer = answerFor(target, family, reset, hang);
        if (reset) {
            // An abortive close: the client sees a reset instead of an answer.
            const linger abort_close{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_close, sizeof(abort_close));
            SSL_free(ssl);
            close(connection);
            return;
        }
        if (hang) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_stopping_cv.wait_for(lock, kHangLimit, [this] { return m_stopping; });
        } else {
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    close(connection);
}

std::string EnvServiceStandin::answerFor(const std::string& target, EnvFamily family, bool& reset,
                                         bool& hang) {
    const std::int64_t received_ms = monotonicMs();
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/") {
        switch (m_listeners[family == EnvFamily::kIPv4 ? 0 : 1].root_mode) {
            case RootMode::kOk:
                return httpAnswer(200, "OK", "{}");
            case RootMode::kNotFound:
                return httpAnswer(404, "Not Found", "{}");
            case RootMode::kHang:
                hang = true;
                return std::string();
            case RootMode::kReset:
                reset = true;
                return std::string();
        }
    }
    if (path == "/calc_condition") {
        const std::string seq_text = queryItem(target, "seq");
        long long seq = 0;
        try {
            seq = std::stoll(seq_text);
        } catch (const std::exception&) {
            return httpAnswer(400, "Bad Request", "{}");
        }
        const std::chrono::milliseconds delay = m_answer_delay;
        const std::string body = "{\"seq\":" + std::to_string(seq + m_seq_offset) +
                                 ",\"parse_time\":" + std::to_string(received_ms + m_processing_ms) +
                                 ",\"recv_time\":" + std::to_string(received_ms) + "}";
        if (delay.count() > 0) {
            m_stopping_cv.wait_for(lock, delay, [this] { return m_stopping; });
        }
        return httpAnswer(200, "OK", body);
    }
    if (path == "/comm/static/calc_parameters.json") {
        return httpAnswer(200, "OK", m_parameters_body);
    }
    return httpAnswer(404, "Not Found", "{}");
}

}  // namespace veltrano::standin
