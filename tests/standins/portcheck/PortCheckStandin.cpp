/*
 * Runs one UDP service thread that authenticates small signed requests and sends back an encrypted
 * text. The constructor binds the socket and makes a wake pipe before it starts run(), which polls
 * both until the destructor writes to the pipe. A datagram goes through verifyRequest(), then the
 * default answer or the hook, then encryptAnswer(), with the nonce and time slot of the request
 * carried through to the encryption. The counters are atomic because other threads read them while
 * run() is working.
 */
#include "PortCheckStandin.h"

#include <UdpBind.h>

#include <botan/base64.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/secmem.h>
#include <botan/stream_cipher.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace veltrano::standin {

namespace {

int32_t currentSlot() {
    // Slots are 1024 seconds long, counted from the epoch: second 1700000000 falls in slot
    // 1660156.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return static_cast<int32_t>(seconds / 1024);
}

}  // namespace

std::vector<uint8_t> PortCheckStandin::encryptAnswer(const std::array<uint8_t, 32>& key,
                                                     const std::array<uint8_t, 8>& nonce, int32_t time_slot,
                                                     const std::string& text) {
    uint8_t counter[16] = {};
    std::memcpy(counter, nonce.data(), nonce.size());
    const auto slot = static_cast<uint32_t>(time_slot);
    // The slot goes in big-endian, so 1660156 becomes 00 19 54 FC. The last four bytes stay zero
    // and serve as the start of the block count.
    counter[8] = static_cast<uint8_t>(slot >> 24);
    counter[9] = static_cast<uint8_t>(slot >> 16);
    counter[10] = static_cast<uint8_t>(slot >> 8);
    counter[11] = static_cast<uint8_t>(slot);
    std::vector<uint8_t> answer(text.begin(), text.end());
    auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
    cipher->set_key(key.data(), key.size());
    cipher->set_iv(counter, sizeof counter);
    cipher->cipher1(answer.data(), answer.size());
    return answer;
}

// The length is tested first, since the fixed offsets after it are read without further checks: 1
// + 12 + 3 + 44 + 1 = 61. The nonce is written to the caller only when a key matches, and Base64
// that does not decode counts as a refusal.
int PortCheckStandin::verifyRequest(const std::vector<std::string>& keys, const uint8_t* data, size_t length,
                                    int32_t time_slot, std::array<uint8_t, 8>* nonce) {
    // "<12 Base64>","<44 Base64>"
    if (length != 61 || data[0] != '"' || std::memcmp(data + 13, "\",\"", 3) != 0 || data[60] != '"') {
        return -1;
    }
    const std::string nonce_text(reinterpret_cast<const char*>(data + 1), 12);
    const std::string mac_text(reinterpret_cast<const char*>(data + 16), 44);
    try {
        const Botan::secure_vector<uint8_t> nonce_bytes = Botan::base64_decode(nonce_text);
        const Botan::secure_vector<uint8_t> mac_bytes = Botan::base64_decode(mac_text);
        if (nonce_bytes.size() != 8 || mac_bytes.size() != 32) {
            return -1;
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
            mac->set_key(reinterpret_cast<const uint8_t*>(keys[i].data()), keys[i].size());
            // The signature covers the Base64 text of the nonce followed by the slot in decimal,
            // not the decoded bytes.
            mac->update(nonce_text + std::to_string(time_slot));
            const auto expected = mac->final();
            if (Botan::constant_time_compare(expected.data(), mac_bytes.data(), 32)) {
                std::memcpy(nonce->data(), nonce_bytes.data(), 8);
                return static_cast<int>(i);
            }
        }
    } catch (const std::exception&) {
        return -1;
    }
    return -1;
}

PortCheckStandin::PortCheckStandin(PortCheckConfig config) : m_config(std::move(config)) {
    const test::BoundUdpSocket bound =
        test::bindUdpSocket(m_config.address, m_config.port, "port-check stand-in");
    m_fd = bound.fd;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The error text is taken before close(), which may change errno. The socket is closed by
        // hand because the destructor does not run when a constructor throws.
        const std::string error = std::strerror(errno);
        ::close(m_fd);
        throw std::runtime_error("port-check stand-in: cannot bind: " + error);
    }
    m_port = bound.port;
    // Botan's locked-memory pool is made on first use; making it here, before the thread starts, keeps
    // ThreadSanitizer from reporting the guard of that uninstrumented static.
    Botan::secure_vector<uint8_t> first_use(1);
    // Started last, because run() reads the descriptors and the configuration at once.
    m_thread = std::thread([this] { run(); });
}

PortCheckStandin::~PortCheckStandin() {
    const char wake = 1;
    (void)!::write(m_wake[1], &wake, 1);
    // The thread has to end before the descriptors are closed, as it may still be polling them.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void PortCheckStandin::run() {
    uint8_t buffer[2048];
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // After EINTR the revents fields are still zero, so the loop simply polls again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // The wake pipe is looked at before the socket, so waiting datagrams cannot delay the
        // shutdown.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &from_length);
        // An empty datagram or a failed read is skipped without counting as refused.
        if (got <= 0) {
            continue;
        }
        PortCheckRequest request{};
        int key_index = -1;
        const int32_t now_slot = currentSlot();
        // The previous slot is tried too, for a request signed just before the slot changed. The
        // slot that matched is kept, because the answer must be encrypted with the one the client
        // used.
        for (const int32_t slot : {now_slot, now_slot - 1}) {
            key_index =
                verifyRequest(m_config.request_keys, buffer, static_cast<size_t>(got), slot, &request.nonce);
            if (key_index >= 0) {
                request.time_slot = slot;
                break;
            }
        }
        if (key_index < 0) {
            m_refused.fetch_add(1);
            continue;
        }
        m_accepted.fetch_add(1);
        char text[INET6_ADDRSTRLEN] = {};
        if (from.ss_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
            inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            request.port = ntohs(v4.sin_port);
        } else {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            request.port = ntohs(v6.sin6_port);
        }
        request.address = text;
        // A key without a name is reported by its index.
        request.key_name = static_cast<size_t>(key_index) < m_config.request_key_names.size()
                               ? m_config.request_key_names[static_cast<size_t>(key_index)]
                               : std::to_string(key_index);
        std::optional<std::string> answer =
            "\"" + request.address + "\",\"" + std::to_string(request.port) + "\"";
        if (m_config.answer_hook) {
            answer = m_config.answer_hook(request);
        }
        // A hook that gives no answer keeps the service silent, though the request has already
        // been counted as accepted.
        if (!answer) {
            continue;
        }
        const std::vector<uint8_t> sealed =
            encryptAnswer(m_config.answer_key, request.nonce, request.time_slot, *answer);
        ::sendto(m_fd, sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                 from_length);
    }
}

}  // namespace veltrano::standin
