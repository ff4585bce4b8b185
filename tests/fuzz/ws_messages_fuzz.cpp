// Messages of the "graphql-ws" real-time channel as the room client receives them over its WebSocket
// (connection_ack, ka, data, error, complete, connection_error and whatever else a server sends): a
// client is connected through a WebSocket stand-in in memory, opened, and the input's frames (separated
// by 0xFF 0xFE) are delivered as the socket's io thread delivers them.
#include "VTAppSyncWSClient.h"
#include "fuzz_split.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

class MemorySocket final : public IVTWebSocketClient {
public:
    int32_t startSession(const SessionParam& param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_instance = param.instanceId;
        m_open = true;
        return 0;
    }
    int32_t endSession() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool was_open = m_open;
        m_open = false;
        return was_open ? 0 : -1;
    }
    int32_t sendMessage(const std::string&) override { return 0; }
    int32_t sendPing() override { return 0; }

    uint64_t instance() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_instance;
    }
    bool isOpen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    uint64_t m_instance = 0;
    bool m_open = false;
};

class NullCallback final : public IVTAppSyncWSCallback {
public:
    void onEvent(const CallbackEvent&) override {}
};

void emit(uint64_t instance, IVTWebSocketClient::CallbackType type, std::string data) {
    IVTWebSocketClient::CallbackData callback_data{instance, std::move(data)};
    VTAppSyncWSClient::callbackfunc(type, callback_data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    const std::vector<std::vector<uint8_t>> frames = veltrano_fuzz::splitParts(data, size, 16);
    // One client for the process (a connection costs a thread); connected again whenever a message
    // ended the connection, so each input starts on an open channel (acknowledged or not).
    static auto socket = std::make_shared<MemorySocket>();
    static auto callback = std::make_shared<NullCallback>();
    static std::shared_ptr<IVTAppSyncWSClient> client = IVTAppSyncWSClient::createInstance(socket);
    if (!socket->isOpen()) {
        client->disconnect();
        const uint64_t before = socket->instance();
        client->setClientParam(ClientParam{"me", "user"}, 0);
        if (!client->connect(RequestParam{"wss://127.0.0.1:1/graphql/realtime", "TOKEN", "HOST"}, callback)) {
            std::abort();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (socket->instance() == before) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        emit(socket->instance(), IVTWebSocketClient::opened, {});
    }
    const uint64_t instance = socket->instance();
    for (const std::vector<uint8_t>& frame : frames) {
        emit(instance, IVTWebSocketClient::received, std::string(frame.begin(), frame.end()));
    }
    return 0;
}
