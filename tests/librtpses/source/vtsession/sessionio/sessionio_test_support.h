#pragma once

// Shared pieces of the session IO tests: a receiver that records what reaches it, and waits.

#include <IVTSessionRecv.h>
#include <WaitUntil.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sessionio_test {

using Clock = std::chrono::steady_clock;

using VELTRANO::TestLoopback::waitUntil;

/** An order log shared by several receivers: each appends its name per datagram. */
struct OrderLog {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::string> snapshot();
};

/** Records every datagram; optionally runs a hook inside onRecvData. */
class RecordingReceiver final : public VELTRANO::IVTSessionRecv {
public:
    explicit RecordingReceiver(std::string name = {}, std::shared_ptr<OrderLog> log = {})
        : m_name(std::move(name)), m_log(std::move(log)) {}
    uint32_t onRecvData(const std::vector<uint8_t>& data) override;
    std::vector<std::vector<uint8_t>> received();
    size_t count();
    std::function<void()> hook;  // set before any delivery

private:
    std::string m_name;
    std::shared_ptr<OrderLog> m_log;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_received;
};

}  // namespace sessionio_test
