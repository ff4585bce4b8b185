#include "VTBeastWebSocketPort.h"

#include <LogMask.h>

#include <utility>

namespace VELTRANO::AppSync {

std::shared_ptr<IVTWebSocketClient> IVTWebSocketClient::createWSClientInstance() {
    return VTBeastWebSocketPort::create();
}

std::shared_ptr<VTBeastWebSocketPort> VTBeastWebSocketPort::create(NetworkInterfaceLister lister) {
    return std::make_shared<VTBeastWebSocketPort>(VTWebSocketClientBeast::create(
        std::move(lister), [](const std::string& text) { return maskSecretsInJson(text); }));
}

VTBeastWebSocketPort::VTBeastWebSocketPort(std::shared_ptr<VTWebSocketClientBeast> client)
    : m_client(std::move(client)) {}

int32_t VTBeastWebSocketPort::startSession(const SessionParam& param) {
    callback = param.callback;
    return m_client->startSession(param);
}

int32_t VTBeastWebSocketPort::endSession() {
    return m_client->endSession();
}

int32_t VTBeastWebSocketPort::sendMessage(const std::string& text) {
    return m_client->sendMessage(text);
}

int32_t VTBeastWebSocketPort::sendPing() {
    return m_client->sendPing();
}

}  // namespace VELTRANO::AppSync
