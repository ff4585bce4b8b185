#include "VTAppSyncWSClient.h"

#include <LogMask.h>
#include <ThreadReaper.h>
#include <vtinternallog.h>

#include <picojson.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace VELTRANO::AppSync {

namespace {

// Process-wide registry: the WebSocket reports events with an instance number, which leads back here to
// the client. Never held while a handler or a callback runs.
std::map<uint32_t, std::weak_ptr<VTAppSyncWSClient>> g_instanceMap;
std::mutex g_instanceMapMutex;
std::atomic<uint32_t> g_nextInstanceId{1};

constexpr uint32_t kDefaultKaTimeoutMs = 180000;
constexpr uint32_t kDefaultPingIntervalMs = 20000;
constexpr auto kWakeInterval = std::chrono::milliseconds(500);
constexpr auto kStopSettle = std::chrono::milliseconds(200);
constexpr auto kDisconnectWaitStep = std::chrono::milliseconds(500);
// Longer than any receiver's own wait (a token refresh, an HTTP request): only a receiver that never
// returns is given up on.
constexpr auto kDeliveryDrainLimit = std::chrono::seconds(60);

// The client whose socket event this thread is delivering, if any: its own disconnect must not wait for
// that delivery.
thread_local const VTAppSyncWSClient* t_deliveringFor = nullptr;

constexpr int32_t kIdle = 0;
constexpr int32_t kConnecting = 1;
constexpr int32_t kEstablished = 2;
constexpr int32_t kConnected = 3;
constexpr int32_t kDisconnecting = 4;

void wsLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::WEBSOCKET, level);
}

void wsLog(const std::string& message, const std::map<std::string, std::string>& fields,
           IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::WEBSOCKET, level);
}

void wsLog(const std::string& message, const std::map<std::string, int32_t>& fields,
           IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::WEBSOCKET, level);
}

// A JSON string body: quote, backslash and control characters escaped; identical for ordinary tokens and
// host names, and a token can no longer end its string early.
std::string jsonEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(byte));
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int32_t toInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

int64_t millisSince(std::chrono::steady_clock::time_point since, std::chrono::steady_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

int32_t clampMs(int64_t ms) {
    return ms > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                    : static_cast<int32_t>(ms);
}

}  // namespace

// The owners share a handle of their own, apart from the references a socket event holds while it is
// delivered: an owner that lets go of the last handle right after an event (its "connected", say) ends
// the connection on its own thread before its release returns. Were the event's reference the last,
// the client would end later on the io thread, its connection thread still running when the owner (or
// the process) had already gone on.
std::shared_ptr<IVTAppSyncWSClient> IVTAppSyncWSClient::createInstance(
    const std::shared_ptr<IVTWebSocketClient>& webSocket) {
    auto client = std::make_shared<VTAppSyncWSClient>(webSocket);
    VTAppSyncWSClient* const handle = client.get();
    return std::shared_ptr<IVTAppSyncWSClient>(handle, [client](IVTAppSyncWSClient*) mutable {
        client->end();
        client.reset();
    });
}

VTAppSyncWSClient::VTAppSyncWSClient(std::shared_ptr<IVTWebSocketClient> webSocket)
    : m_webSocket(std::move(webSocket)) {}

void VTAppSyncWSClient::end() {
    m_isDestroying = true;
    disconnect();
    std::lock_guard<std::mutex> lock(g_instanceMapMutex);
    g_instanceMap.erase(m_instanceId.load());
}

VTAppSyncWSClient::~VTAppSyncWSClient() {
    end();
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable()) {
        // A thread that ended by itself may still be delivering its last event: wait for it, unless this
        // is that thread (its callback let go of the last owner), which touches nothing after that event
        // and is joined by the reaper.
        try {
            if (m_thread.get_id() == std::this_thread::get_id()) {
                ThreadReaper::adopt(std::move(m_thread));
            } else {
                m_thread.join();
            }
        } catch (const std::exception& error) {
            wsLog("join failed in destructor", {{"what", error.what()}}, IVTInternalLog::ERR);
        }
    }
}

void VTAppSyncWSClient::setClientParam(const ClientParam& param, uint32_t kaTimeoutMs) {
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_clientParam = param;
    m_kaTimeoutMs = kaTimeoutMs == 0 ? kDefaultKaTimeoutMs : kaTimeoutMs;
}

void VTAppSyncWSClient::setPingInterval(uint32_t intervalMs) {
    m_pingIntervalMs = intervalMs == 0 ? kDefaultPingIntervalMs : intervalMs;
}

int32_t VTAppSyncWSClient::currentState() {
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    return m_state;
}

bool VTAppSyncWSClient::connect(const RequestParam& param,
                                const std::shared_ptr<IVTAppSyncWSCallback>& callback) {
    if (m_isDestroying) {
        wsLog("connect() rejected: object is being destroyed", IVTInternalLog::WARNING);
        return false;
    }
    if (currentState() == kDisconnecting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state != kIdle) {
            return false;
        }
        m_state = kConnecting;
        m_stop = false;
        m_requestParam = param;
        m_callback = callback;
    }
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_isDestroying) {
        wsLog("connect() rejected: object is being destroyed", IVTInternalLog::WARNING);
        std::lock_guard<std::recursive_mutex> stateLock(m_stateMutex);
        m_state = kIdle;
        return false;
    }
    if (m_thread.joinable()) {
        // The earlier thread ended by itself (state 0). Joining it costs at most its last event, unless
        // this call comes from that very event.
        try {
            if (m_thread.get_id() == std::this_thread::get_id()) {
                ThreadReaper::adopt(std::move(m_thread));
            } else {
                m_thread.join();
            }
        } catch (const std::exception& error) {
            wsLog("join failed in connect", {{"what", error.what()}}, IVTInternalLog::ERR);
        }
    }
    m_isThreadRunning = true;
    m_thread = std::thread([this] { connectionThread(); });
    return true;
}

void VTAppSyncWSClient::connectionThread() {
    if (!startclient()) {
        m_stop = true;
    }
    auto lastPing = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        m_lastKa = lastPing;
    }
    while (!m_stop) {
        (void)m_wake.try_acquire_for(kWakeInterval);
        if (m_stop) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        const int64_t sincePing = millisSince(lastPing, now);
        if (sincePing > static_cast<int64_t>(m_pingIntervalMs.load())) {
            wsLog("send PING", {{"duration", clampMs(sincePing)}}, IVTInternalLog::DEBUG);
            (void)m_webSocket->sendPing();
            lastPing = now;
        }
        std::chrono::steady_clock::time_point lastKa;
        {
            std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
            lastKa = m_lastKa;
        }
        const int64_t sinceKa = millisSince(lastKa, now);
        if (sinceKa >= static_cast<int64_t>(m_kaTimeoutMs.load())) {
            wsLog("Timed out while receiving ka message", {{"duration", clampMs(sinceKa)}},
                  IVTInternalLog::ERR);
            break;
        }
    }
    stopclient();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state != kDisconnecting) {
            m_state = kIdle;
        }
    }
    m_isThreadRunning = false;
    // Last: the receiver may let go of the last owner of this client here.
    deliver(disconnected);
}

std::string VTAppSyncWSClient::makeHeaderText(const RequestParam& param) {
    return "{ \"Authorization\":\"" + jsonEscape(param.token) + "\",\"host\":\"" + jsonEscape(param.host) +
           "\"}";
}

std::string VTAppSyncWSClient::makeStartMessage(const std::string& id, const std::string& payloadText,
                                                const RequestParam& param) {
    if (payloadText.empty()) {
        return "{ \"id\":\"" + jsonEscape(id) + "\",\"type\":\"start\"}";
    }
    std::string data = payloadText;
    Util::replace('\\', "\\\\", data);
    Util::replace('"', "\\\"", data);
    return "{ \"id\":\"" + jsonEscape(id) + "\",\"payload\": { \"data\":\"" + data +
           "\",\"extensions\":{ \"authorization\": { \"Authorization\":\"" + jsonEscape(param.token) +
           "\", \"host\":\"" + jsonEscape(param.host) +
           "\",\"x-amz-user-agent\": \"VELTRANO Client\" }}},\"type\":\"start\"}";
}

std::string VTAppSyncWSClient::makeStopMessage(const std::string& id) {
    return "{ \"id\":\"" + jsonEscape(id) + "\",\"type\":\"stop\"}";
}

bool VTAppSyncWSClient::startclient() {
    RequestParam param;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        param = m_requestParam;
    }
    std::string header;
    Util::Base64::encodeBase64(makeHeaderText(param), header);
    // Every connection has a number of its own: whatever its socket still reports once it has been
    // replaced names a number that is no longer the current one and is dropped.
    // Only a weak reference: a strong one here could become the last and end the client on this thread.
    const std::weak_ptr<VTAppSyncWSClient> self = weak_from_this();
    if (self.expired()) {
        wsLog("startclient aborted: instance is no longer owned", IVTInternalLog::WARNING);
        return false;
    }
    const uint32_t instanceId = g_nextInstanceId.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_instanceMapMutex);
        g_instanceMap[instanceId] = self;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        m_instanceId = instanceId;
        m_currentInstanceId = instanceId;
    }
    IVTWebSocketClient::SessionParam session;
    session.url = param.url;
    session.callback = &VTAppSyncWSClient::callbackfunc;
    session.headers = {{"Sec-WebSocket-Protocol", "graphql-ws"}};
    session.queryItems = {{"header", header}, {"payload", "e30="}};
    session.instanceId = instanceId;
    return m_webSocket->startSession(session) >= 0;
}

void VTAppSyncWSClient::stopclient() {
    std::this_thread::sleep_for(kStopSettle);
    (void)m_webSocket->endSession();
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        m_currentInstanceId = 0;
    }
    std::lock_guard<std::mutex> lock(g_instanceMapMutex);
    g_instanceMap.erase(m_instanceId.load());
}

bool VTAppSyncWSClient::isCurrent(uint64_t instanceId) {
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    return instanceId != 0 && instanceId == m_currentInstanceId;
}

bool VTAppSyncWSClient::disconnect() {
    {
        std::unique_lock<std::recursive_mutex> lock(m_stateMutex);
        if (m_state != kIdle && m_state != kDisconnecting) {
            m_state = kDisconnecting;
            m_stop = true;
            lock.unlock();
            m_wake.release();
            {
                std::lock_guard<std::mutex> threadLock(m_threadMutex);
                if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
                    try {
                        m_thread.join();
                    } catch (const std::exception&) {
                        // Joining can only fail for a thread already gone.
                    }
                }
            }
            lock.lock();
            m_state = kIdle;
            lock.unlock();
            waitForSocketDeliveries();
            return true;
        }
    }
    // Another disconnect is running, or none is needed: wait (bounded) until it has finished.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (currentState() == kIdle && !m_isThreadRunning) {
            break;
        }
        std::this_thread::sleep_for(kDisconnectWaitStep);
    }
    joinEndedThread();
    waitForSocketDeliveries();
    return true;
}

// A socket event being delivered holds the receiver: once disconnect returns, none is under way (but the
// caller's own), so the receiver can be let go of on the caller's thread.
void VTAppSyncWSClient::waitForSocketDeliveries() {
    std::unique_lock<std::mutex> lock(m_deliveryMutex);
    const int own = t_deliveringFor == this ? 1 : 0;
    if (!m_deliveryDone.wait_for(lock, kDeliveryDrainLimit, [&] { return m_socketDeliveries <= own; })) {
        wsLog("disconnect: a socket event is still being delivered", IVTInternalLog::ERR);
    }
}

// A thread that ended by itself may still be delivering its "disconnected": joined here, so that once
// disconnect returns no event of an earlier connection reaches the receiver. Only an idle client's thread
// is joined (it is past its loop); a connect under way holds the thread mutex while it starts the next one.
void VTAppSyncWSClient::joinEndedThread() {
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    if (currentState() != kIdle || !m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) {
        return;
    }
    try {
        m_thread.join();
    } catch (const std::exception&) {
        // Joining can only fail for a thread already gone.
    }
}

bool VTAppSyncWSClient::startSubscription(const SubscribeParam& param, const std::string& id) {
    RequestParam requestParam;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state < kConnected || id.empty() || m_clientParam.clientId.empty()) {
            return false;
        }
        requestParam = m_requestParam;
    }
    std::string payloadText;
    (void)param.payload.makePayloadString(payloadText);
    (void)m_webSocket->sendMessage(makeStartMessage(id, payloadText, requestParam));
    return true;
}

bool VTAppSyncWSClient::endSubscription(const std::string& id) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state < kConnected || id.empty() || m_clientParam.clientId.empty()) {
            return false;
        }
    }
    return m_webSocket->sendMessage(makeStopMessage(id)) >= 0;
}

int VTAppSyncWSClient::callbackfunc(IVTWebSocketClient::CallbackType type,
                                    IVTWebSocketClient::CallbackData& data) {
    if (data.instanceId == 0 || data.instanceId > std::numeric_limits<uint32_t>::max()) {
        return 0;
    }
    std::shared_ptr<VTAppSyncWSClient> self;
    {
        std::lock_guard<std::mutex> lock(g_instanceMapMutex);
        const auto found = g_instanceMap.find(static_cast<uint32_t>(data.instanceId));
        if (found != g_instanceMap.end()) {
            self = found->second.lock();
        }
    }
    if (!self) {
        return 0;
    }
    // Counted before the check: a disconnect that ends this connection after the check waits for it.
    const SocketDelivery delivery(*self);
    const uint64_t instanceId = data.instanceId;
    if (!self->isCurrent(instanceId)) {
        return 0;  // a connection already ended or replaced
    }
    try {
        switch (type) {
            case IVTWebSocketClient::received:
                self->onMessage(instanceId, data.data);
                break;
            case IVTWebSocketClient::failed:
                self->deliver(socketError);
                break;
            case IVTWebSocketClient::opened:
                self->onOpen(instanceId);
                break;
            case IVTWebSocketClient::closed:
                self->onClose(instanceId);
                break;
            default:
                break;
        }
    } catch (const std::exception& error) {
        wsLog("unhandled exception in callback", {{"what", error.what()}}, IVTInternalLog::ERR);
    } catch (...) {
        wsLog("unhandled exception in callback", IVTInternalLog::ERR);
    }
    return 0;
}

VTAppSyncWSClient::SocketDelivery::SocketDelivery(VTAppSyncWSClient& client)
    : m_client(client), m_outer(t_deliveringFor) {
    std::lock_guard<std::mutex> lock(m_client.m_deliveryMutex);
    ++m_client.m_socketDeliveries;
    t_deliveringFor = &m_client;
}

VTAppSyncWSClient::SocketDelivery::~SocketDelivery() {
    t_deliveringFor = m_outer;
    std::lock_guard<std::mutex> lock(m_client.m_deliveryMutex);
    --m_client.m_socketDeliveries;
    m_client.m_deliveryDone.notify_all();
}

void VTAppSyncWSClient::onOpen(uint64_t instanceId) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state != kConnecting || !isCurrent(instanceId)) {
            return;
        }
        m_state = kEstablished;
    }
    (void)m_webSocket->sendMessage("{\"type\" : \"connection_init\" }");
}

// The server's close ends the connection thread, whose end is the one report of it ("disconnected").
// Nothing waits here: this runs on the socket's io thread.
void VTAppSyncWSClient::onClose(uint64_t instanceId) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (!isCurrent(instanceId)) {
            return;
        }
        m_stop = true;
    }
    m_wake.release();
}

/*
 * Messages read (graphql-ws):
 *   {"type":"connection_ack"}                      -> state 2 to 3, event 0
 *   {"type":"ka"}                                  -> the ka clock (state 3 only)
 *   {"type":"start_ack"|"complete","id":ID}        -> event 2 | 4
 *   {"type":"data","id":ID,"payload":{...}}        -> event 3 with the payload as compact JSON
 *   {"type":"error"|"connection_error",["id":ID,]"payload":{"errors":[{"errorCode":N,"message":M}...]}}
 *                                                  -> event 5 for any 401, else 7 | 8
 */
void VTAppSyncWSClient::onMessage(uint64_t instanceId, const std::string& text) {
    picojson::value root;
    const std::string parseError = picojson::parse(root, text);
    if (!parseError.empty()) {
        wsLog("recvData parse error", {{"err", parseError}}, IVTInternalLog::ERR);
        return;
    }
    if (!root.is<picojson::object>()) {
        wsLog("recvData exception", {{"what", "the message is not a JSON object"}}, IVTInternalLog::ERR);
        return;
    }
    const picojson::object& message = root.get<picojson::object>();
    const auto typeMember = message.find("type");
    if (typeMember == message.end() || !typeMember->second.is<std::string>()) {
        wsLog("recvData type not found", IVTInternalLog::ERR);
        return;
    }
    const std::string type = typeMember->second.get<std::string>();
    std::string id;
    if (const auto idMember = message.find("id");
        idMember != message.end() && idMember->second.is<std::string>()) {
        id = idMember->second.get<std::string>();
    }
    std::string payloadText;
    std::vector<int32_t> codes;
    std::vector<std::string> messages;
    if (const auto payloadMember = message.find("payload");
        payloadMember != message.end() && payloadMember->second.is<picojson::object>()) {
        payloadText = payloadMember->second.serialize();
        const picojson::object& payload = payloadMember->second.get<picojson::object>();
        if (const auto errors = payload.find("errors");
            errors != payload.end() && errors->second.is<picojson::array>()) {
            for (const picojson::value& entry : errors->second.get<picojson::array>()) {
                if (!entry.is<picojson::object>()) {
                    continue;
                }
                const picojson::object& error = entry.get<picojson::object>();
                if (const auto code = error.find("errorCode");
                    code != error.end() && code->second.is<double>()) {
                    codes.push_back(toInt32(code->second.get<double>()));
                }
                if (const auto note = error.find("message");
                    note != error.end() && note->second.is<std::string>()) {
                    messages.push_back(note->second.get<std::string>());
                }
            }
        }
    }
    const int32_t state = currentState();
    wsLog("recvData ", {{"type", type}, {"state", std::to_string(state)}}, IVTInternalLog::DEBUG);

    if (type == "connection_ack") {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        if (m_state == kEstablished && isCurrent(instanceId)) {
            m_state = kConnected;
            // Delivered under the lock: no state change can come between the change and its report.
            deliver(connected);
        }
        return;
    }
    if (type == "connection_error" || type == "error") {
        for (const int32_t code : codes) {
            if (code == 401) {
                deliver(authorizationError);
                return;
            }
        }
        const bool isStartError = type == "error";
        const std::string description =
            std::string(isStartError ? "Subscription start error" : "Server error received") +
            " type:" + type + ", errcode:" + std::to_string(codes.empty() ? 0 : codes.front()) +
            ", errMsg:" + (messages.empty() ? std::string() : messages.front());
        deliver(isStartError ? subscriptionStartError : serverError, id, description);
        return;
    }
    if (state < kConnected) {
        return;  // nothing else is accepted before the ack
    }
    if (type == "ka") {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        m_lastKa = std::chrono::steady_clock::now();
        return;
    }
    if (id.empty()) {
        wsLog("recvData sid is empty", {{"type", type}, {"state", std::to_string(state)}},
              IVTInternalLog::ERR);
        return;
    }
    if (type == "start_ack") {
        deliver(subscriptionStarted, id);
    } else if (type == "data") {
        if (payloadText.empty()) {
            wsLog("recvData payload is empty", {{"type", type}, {"state", std::to_string(state)}},
                  IVTInternalLog::ERR);
            return;
        }
        wsLog("recvData ",
              {{"type", type}, {"state", std::to_string(state)}, {"payload", maskSecretsInJson(payloadText)}},
              IVTInternalLog::VERBOSE);
        deliver(subscriptionData, id, payloadText);
    } else if (type == "complete") {
        deliver(subscriptionCompleted, id);
    } else {
        wsLog("recvData Unknown type", {{"type", type}}, IVTInternalLog::DEBUG);
    }
}

void VTAppSyncWSClient::deliver(int32_t kind, const std::string& id, const std::string& payload) {
    std::shared_ptr<IVTAppSyncWSCallback> callback;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
        callback = m_callback.lock();
    }
    if (!callback) {
        return;
    }
    CallbackEvent event;
    event.kind = kind;
    event.event.id = id;
    event.event.payload = payload;
    callback->onEvent(event);
}

}  // namespace VELTRANO::AppSync
