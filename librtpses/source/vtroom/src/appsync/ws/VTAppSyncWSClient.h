#pragma once

#include <AppSyncJson.h>
#include <IVTWebSocketClient.h>
#include <VTAppSyncHttpClient.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

namespace VELTRANO::AppSync {

/** The identity of the connecting client. */
struct ClientParam {
    std::string clientId;
    std::string userId;
};

/** The part of an event that concerns one subscription. */
struct SubscribeEvent {
    std::string id;       // the subscription id; empty where the event concerns the connection
    std::string payload;  // kind 3: the "payload" object as compact JSON; kinds 7, 8: a description
};

/** Kinds of CallbackEvent. */
enum AppSyncWSEventKind : int32_t {
    connected = 0,              // "connection_ack" on an open, initialised socket
    disconnected = 1,           // the connection thread ended (own end, ka time-out, the server's close)
    subscriptionStarted = 2,    // "start_ack"
    subscriptionData = 3,       // "data" with a payload object
    subscriptionCompleted = 4,  // "complete"
    authorizationError = 5,     // "error"/"connection_error" carrying errorCode 401
    socketError = 6,            // a send, ping or receive of the socket failed
    subscriptionStartError =
        7,            // "error" without 401: "Subscription start error type:..., errcode:..., errMsg:..."
    serverError = 8,  // "connection_error" without 401: "Server error received type:..."
};

struct CallbackEvent {
    int32_t kind = connected;
    SubscribeEvent event;
};

/** Receiver of a client's events (the room client). Called on the socket's io thread (every kind but 1)
 *  and on the connection thread (kind 1, once per connection, as the thread ends); must not call
 *  disconnect from kind 0. Events of a connection that has ended or been replaced are not delivered. */
class IVTAppSyncWSCallback {
public:
    virtual ~IVTAppSyncWSCallback() = default;
    virtual void onEvent(const CallbackEvent& event) = 0;
};

/**
 * The client side of the "graphql-ws" protocol over one WebSocket: connection_init when the socket opens,
 * start/stop of subscriptions, WebSocket pings and the service's "ka" supervised by a connection thread
 * of its own, every message reported as a numbered event.
 */
class IVTAppSyncWSClient {
public:
    /** The body of one subscription: document and variables. */
    struct SubscribeParam {
        RequestPayload payload;
    };

    virtual ~IVTAppSyncWSClient() = default;

    /** Copies the identity; the ka time-out becomes `kaTimeoutMs`, or 180000 for 0. Any thread. */
    virtual void setClientParam(const ClientParam& param, uint32_t kaTimeoutMs) = 0;

    /** The ping interval becomes `intervalMs`, or 20000 for 0; read afresh in each pass of the connection
     *  thread. Any thread. */
    virtual void setPingInterval(uint32_t intervalMs) = 0;

    /** Starts a connection thread: true, or false when already connecting or connected, still
     *  disconnecting, or being destroyed. The client must be owned by a shared pointer. */
    virtual bool connect(const RequestParam& param,
                         const std::shared_ptr<IVTAppSyncWSCallback>& callback) = 0;

    /** Stops a running connection and returns when its thread has ended; with none running, waits at
     *  most 1000 ms for another disconnect to finish, and for a thread that ended by itself to deliver
     *  its "disconnected". It also waits for a socket event being delivered (but the caller's own).
     *  Afterwards no event of an earlier connection is being delivered or arrives. Always true. Never
     *  from the connection thread. */
    virtual bool disconnect() = 0;

    /** Sends "start": true when handed to the socket; false before "connection_ack", for an empty id or
     *  with no client id set. */
    virtual bool startSubscription(const SubscribeParam& param, const std::string& id) = 0;

    /** Sends "stop": true when the socket took it; false as startSubscription or when the socket refused. */
    virtual bool endSubscription(const std::string& id) = 0;

    static std::shared_ptr<IVTAppSyncWSClient> createInstance(
        const std::shared_ptr<IVTWebSocketClient>& webSocket);
};

class VTAppSyncWSClient final : public IVTAppSyncWSClient,
                                public std::enable_shared_from_this<VTAppSyncWSClient> {
public:
    explicit VTAppSyncWSClient(std::shared_ptr<IVTWebSocketClient> webSocket);
    ~VTAppSyncWSClient() override;
    VTAppSyncWSClient(const VTAppSyncWSClient&) = delete;
    VTAppSyncWSClient& operator=(const VTAppSyncWSClient&) = delete;
    VTAppSyncWSClient(VTAppSyncWSClient&&) = delete;
    VTAppSyncWSClient& operator=(VTAppSyncWSClient&&) = delete;

    void setClientParam(const ClientParam& param, uint32_t kaTimeoutMs) override;
    void setPingInterval(uint32_t intervalMs) override;
    bool connect(const RequestParam& param, const std::shared_ptr<IVTAppSyncWSCallback>& callback) override;
    bool disconnect() override;
    bool startSubscription(const SubscribeParam& param, const std::string& id) override;
    bool endSubscription(const std::string& id) override;

    /** Refuses further connections, ends the running one as disconnect does and leaves the registry.
     *  Called on the thread that lets go of the last owner's handle (createInstance), and again by the
     *  destructor, where it finds nothing left to do. */
    void end();

    /** The WebSocket's callback: routes an event by its instance number to the client it belongs to. An
     *  unknown number, or 0, is dropped. Always 0. */
    static int callbackfunc(IVTWebSocketClient::CallbackType type, IVTWebSocketClient::CallbackData& data);

    /** This client's instance number in the registry; 0 before its first connection. */
    uint32_t instanceNumber() const { return m_instanceId.load(); }

    /** The "header" query item's text before Base64: { "Authorization":"TOKEN","host":"HOST"} with TOKEN
     *  and HOST JSON-escaped. */
    static std::string makeHeaderText(const RequestParam& param);

    /** The "start" message of a subscription. */
    static std::string makeStartMessage(const std::string& id, const std::string& payloadText,
                                        const RequestParam& param);

    /** The "stop" message. */
    static std::string makeStopMessage(const std::string& id);

private:
    void connectionThread();
    bool startclient();
    void stopclient();
    void onOpen(uint64_t instanceId);
    void onClose(uint64_t instanceId);
    void onMessage(uint64_t instanceId, const std::string& text);
    bool isCurrent(uint64_t instanceId);
    void joinEndedThread();
    void waitForSocketDeliveries();

    // One socket event on its way to the receiver, counted for the whole delivery.
    class SocketDelivery {
    public:
        explicit SocketDelivery(VTAppSyncWSClient& client);
        ~SocketDelivery();
        SocketDelivery(const SocketDelivery&) = delete;
        SocketDelivery& operator=(const SocketDelivery&) = delete;

    private:
        VTAppSyncWSClient& m_client;
        const VTAppSyncWSClient* m_outer;
    };
    void deliver(int32_t kind, const std::string& id = std::string(),
                 const std::string& payload = std::string());
    int32_t currentState();

    const std::shared_ptr<IVTWebSocketClient> m_webSocket;
    std::weak_ptr<IVTAppSyncWSCallback> m_callback;  // under m_stateMutex
    std::mutex m_threadMutex;
    std::thread m_thread;  // under m_threadMutex
    std::atomic<bool> m_isThreadRunning{false};
    std::recursive_mutex m_stateMutex;
    std::counting_semaphore<> m_wake{0};
    int32_t m_state = 0;  // under m_stateMutex
    std::atomic<bool> m_isDestroying{false};
    std::atomic<uint32_t> m_instanceId{0};  // the last connection's number (registry entry)
    uint32_t m_currentInstanceId = 0;  // the running connection's number, 0 when none; under m_stateMutex
    RequestParam m_requestParam;       // under m_stateMutex
    ClientParam m_clientParam;         // under m_stateMutex
    std::atomic<uint32_t> m_kaTimeoutMs{180000};
    std::atomic<uint32_t> m_pingIntervalMs{20000};
    std::atomic<bool> m_stop{false};
    std::chrono::steady_clock::time_point m_lastKa;  // under m_stateMutex
    std::mutex m_deliveryMutex;
    std::condition_variable m_deliveryDone;
    int m_socketDeliveries = 0;  // under m_deliveryMutex
};

}  // namespace VELTRANO::AppSync
