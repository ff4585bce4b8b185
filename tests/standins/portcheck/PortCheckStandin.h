#pragma once
// A port-check service stand-in on one UDP socket: checks each request's signature against the request
// keys for the current or the previous time slot and answers with the sender's address and port as it
// saw them, encrypted against that request. An answer hook replaces the answer text (malformed answers
// for tests). Several instances may run side by side.

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::standin {

struct PortCheckRequest {
    std::array<uint8_t, 8> nonce;
    int32_t time_slot;
    std::string key_name;  // which request key signed it
    std::string address;   // the sender as seen here
    uint16_t port;
};

/** The answer text for a request; empty optional: send no answer. */
using PortCheckAnswerHook = std::function<std::optional<std::string>(const PortCheckRequest& request)>;

struct PortCheckConfig {
    std::string address = "127.0.0.1";
    uint16_t port = 0;                           // 0: chosen by the system
    std::vector<std::string> request_keys;       // texts; the default and the address variant
    std::vector<std::string> request_key_names;  // their names, reported in PortCheckRequest
    std::array<uint8_t, 32> answer_key{};
    PortCheckAnswerHook answer_hook;
};

class PortCheckStandin {
public:
    /** Binds and starts its thread; throws std::runtime_error when it cannot bind. */
    explicit PortCheckStandin(PortCheckConfig config);
    ~PortCheckStandin();
    PortCheckStandin(const PortCheckStandin&) = delete;
    PortCheckStandin& operator=(const PortCheckStandin&) = delete;
    PortCheckStandin(PortCheckStandin&&) = delete;
    PortCheckStandin& operator=(PortCheckStandin&&) = delete;

    uint16_t port() const { return m_port; }
    uint32_t accepted() const { return m_accepted.load(); }
    uint32_t refused() const { return m_refused.load(); }

    /** AES-256-CTR of `text` under `key` with the counter block nonce || slot (big-endian) || 0000. */
    static std::vector<uint8_t> encryptAnswer(const std::array<uint8_t, 32>& key,
                                              const std::array<uint8_t, 8>& nonce, int32_t time_slot,
                                              const std::string& text);

    /** Checks a request against the keys for `time_slot`; the index of the key that signed it, or -1. */
    static int verifyRequest(const std::vector<std::string>& keys, const uint8_t* data, size_t length,
                             int32_t time_slot, std::array<uint8_t, 8>* nonce);

private:
    void run();

    PortCheckConfig m_config;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<uint32_t> m_accepted{0};
    std::atomic<uint32_t> m_refused{0};
    std::thread m_thread;
};

}  // namespace veltrano::standin
