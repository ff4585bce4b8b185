#include "VTBeastWebSocketPort.h"

#include <LogMask.h>

#include <utility>

namespace VELTRANO::AppSync {

namespace {

// The port's event kinds are the Beast client's, value for value.
static_assert(static_cast<uint32_t>(IVTWebSocketClient::received) == WebSocketSession::received);
static_assert(static_cast<uint32_t>(IVTWebSocketClient::failed) == WebSocketSession::failed);
static_assert(static_cast<uint32_t>(IVTWebSocketClient::opened) == WebSocketSession::opened);
static_assert(static_cast<uint32_t>(IVTWebSocketClient::closed) == WebSocketSession::closed);

}  // namespace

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
    WebSocketSession::SessionParam session;
    session.url = param.url;
    if (param.callback) {
        session.callback = [portCallback = param.callback](WebSocketSession::CallbackType kind,
                                                           WebSocketSession::CallbackData& data) {
            CallbackData portData{data.instanceId, std::move(data.data)};
            return portCallback(static_cast<CallbackType>(kind), portData);
        };
    }
    session.headers = param.headers;
    session.queryItems = param.queryItems;
    session.instanceId = param.instanceId;
    return m_client->startSession(session);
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
