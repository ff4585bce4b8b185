#pragma once

// The room client's WebSocket port carried by the Beast client of platform/websocket: calls and events go
// through unchanged (the port speaks the Beast client's WebSocketSession words), and the Beast client's
// log lines mask secrets with the room client's maskSecretsInJson.

#include "IVTWebSocketClient.h"

#include <VTWebSocketClientBeast.h>

#include <cstdint>
#include <memory>

namespace VELTRANO::AppSync {

class VTBeastWebSocketPort final : public IVTWebSocketClient {
public:
    /** A port over a new Beast client whose network check lists the interfaces with `lister` (tests
     *  give their own). */
    static std::shared_ptr<VTBeastWebSocketPort> create(
        NetworkInterfaceLister lister = listNetworkInterfaces);

    explicit VTBeastWebSocketPort(std::shared_ptr<VTWebSocketClientBeast> client);
    ~VTBeastWebSocketPort() override = default;
    VTBeastWebSocketPort(const VTBeastWebSocketPort&) = delete;
    VTBeastWebSocketPort& operator=(const VTBeastWebSocketPort&) = delete;
    VTBeastWebSocketPort(VTBeastWebSocketPort&&) = delete;
    VTBeastWebSocketPort& operator=(VTBeastWebSocketPort&&) = delete;

    int32_t startSession(const SessionParam& param) override;
    int32_t endSession() override;
    int32_t sendMessage(const std::string& text) override;
    int32_t sendPing() override;

private:
    const std::shared_ptr<VTWebSocketClientBeast> m_client;
};

}  // namespace VELTRANO::AppSync
