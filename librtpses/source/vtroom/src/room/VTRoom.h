#pragma once

// The room client: service connection, events and dispatch of the subscription messages, room commands,
// keep-alive and peer connection requests. One per process; always owned by a shared pointer.

#include <IVTRoom.h>
#include <IVTRoomP2PClient.h>
#include <SubscriptionHandlers.h>
#include <VTAppSyncRequest.h>
#include <VTAppSyncWSClient.h>
#include <VTRoomEventReceivers.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO {

/** Every wait and interval of the room client. Tests shorten them; the defaults are the product's. */
struct VTRoomTimings {
    uint32_t connectLimitMs = 9000;        // until the client subscription must be acknowledged
    uint32_t reconnectStepMs = 6000;       // between reconnections after a token refresh
    uint32_t subscriptionLimitMs = 5010;   // until a room subscription's start_ack must have come
    uint32_t keepAliveIntervalMs = 10001;  // at least this long between two UpdateKeepAlive
    uint32_t keepAliveFailures = 10;       // failures in a row that end the membership
    uint32_t idlePingMs = 50000;           // WebSocket pings while no room is entered
    uint32_t roomPingMs = 20000;           // WebSocket pings while a room is entered
    uint32_t tokenTimeoutMs = 8500;        // wait for a refreshed token
    // A pair this client gave up (refused its ticket while busy, or its connection failed) is asked for
    // again once the slot is free: first after reaskFirstMs (0: never), then after twice the last pause,
    // up to reaskLimitMs. An ask whose ticket has not come within reaskAnswerMs lets the next one go.
    uint32_t reaskFirstMs = 1000;
    uint32_t reaskLimitMs = 30000;
    uint32_t reaskAnswerMs = 5000;
};

/** What a room client is built from; empty members are made with the process defaults. */
struct VTRoomParts {
    std::shared_ptr<AppSync::IVTAppSyncWSClient> wsClient;
    std::shared_ptr<AppSync::IVTAppSyncHttpClient> httpClient;
    std::shared_ptr<IVTMemberJournal> journal;
    std::shared_ptr<IVTRoomP2PClient> p2pClient;  // empty: a forwarder to the process-wide client
    VTRoomTimings timings;
};

class VTRoom final : public IVTRoom,
                     public AppSync::IVTAppSyncWSCallback,
                     public IVTRoomP2PResultCallback,
                     public std::enable_shared_from_this<VTRoom>,
                     public AppSync::IVTAppSyncRequestParamUpdater {
public:
    enum stype : int32_t { clientNotification = 0, mainRoomNotification = 1, linkRoomNotification = 2 };

    /** A room client over `parts` with the nine subscription handlers registered. */
    static std::shared_ptr<VTRoom> create(VTRoomParts parts);

    /** The nine handlers in the order a notification is offered to them. */
    static const std::vector<SubscriptionHandler>& defaultHandlers();

    explicit VTRoom(VTRoomParts parts);
    ~VTRoom() override;
    VTRoom(const VTRoom&) = delete;
    VTRoom& operator=(const VTRoom&) = delete;
    VTRoom(VTRoom&&) = delete;
    VTRoom& operator=(VTRoom&&) = delete;

    // VTRoomDataSource
    bool getCurrentRoomInfo(const std::string& roomId, roomInfo& out) override;
    bool getCurrentRoomMemberInfo(const std::string& roomId, const std::string& clientId,
                                  roomMemberInfo& out) override;
    bool getCurrentRoomAllMembersInfo(const std::string& roomId, std::vector<roomMemberInfo>& out) override;
    std::shared_ptr<IVTMemberJournal> getRoomMemberJournal() override;

    // IVTRoom
    void setAccountDataSource(std::shared_ptr<AccountDataSource> account) override;
    void setURIDataSource(std::shared_ptr<UriDataSource> uris) override;
    void setMemberJournal(std::shared_ptr<IVTMemberJournal> journal) override;
    bool prepare() override;
    /**
     * Leaves the rooms (LeaveRoom is sent), stops keep-alives and subscriptions and disconnects. It needs
     * the data sources, so a shut-down goes: delRoomEventReceiver, cleanUp, then setURIDataSource({}) and
     * setAccountDataSource({}), then finalizeIVTRoomInstance.
     */
    bool cleanUp() override;
    ClientState getState(ClientState& out) override;

    // IVTAppSyncWSCallback
    void onEvent(const AppSync::CallbackEvent& event) override;

    // VTRoomDelegate
    bool restoreConnection() override;
    bool createRoom(const roomCreateParam& param) override;
    bool setRoomState(const roomStateParam& param) override;
    bool enterRoom(const roomEnterParam& param) override;
    bool setRoomAttribute(const roomInfo& room) override;
    bool leaveRooom(const std::string& roomId, bool forceRequest) override;
    bool sendChatMessage(const roomChatMessage& message) override;
    bool destroyRoom(const roomDestroyParam& param) override;
    bool ejectMember(const ejectParam& param) override;
    bool setRecState(const roomRecStateInfo& state) override;
    bool sendUserMessage(const roomUserMessage& message) override;
    bool requestConnection(const std::string& partnerClientId, const std::string& roomId,
                           const std::string& connectionRequestType) override;
    bool addRoomEventReceiver(const RoomEventReceiver& receiver, void* owner) override;
    bool delRoomEventReceiver(const RoomEventReceiver& receiver) override;

    bool addSubscriptionHandler(SubscriptionHandler handler);
    /** The handlers in registration order (diagnostics and tests). */
    std::vector<SubscriptionHandler> subscriptionHandlerList() const { return m_subscriptionHandlers; }

    // IVTRoomP2PResultCallback
    void onP2PResultCallback(void* userContext, const P2PResult& result) override;

    // IVTAppSyncRequestParamUpdater
    bool needHttpRequestParamUpdate(REASON reason, AppSync::RequestParam& param) override;

    /** cleanUp with or without its summary log lines. */
    bool cleanUp(bool writeLog);

    /** The label of the member message that tells a partner this client gave up their common ticket. */
    static constexpr const char* kTicketGivenUpLabel = "connectionTicketGivenUp";

private:
    struct RoomInfoSet {
        std::mutex mutex;
        std::string roomId;
        std::string subscriptionId;
        bool waitingSubscription = false;
        bool keepAliveActive = false;
        int32_t p2pRequestId = -1;
        std::string p2pRemoteClientId;
        std::string p2pRequestType;
        std::string p2pTicketId;
        std::optional<P2PResult> p2pEarlyResult;  // came while its request was still being made
        // Partners whose ticket this client gave up, to ask for again once the slot is free: when next,
        // and the pause after that ask.
        struct OwedPair {
            std::chrono::steady_clock::time_point due;
            uint32_t pauseMs = 0;
            std::string requestType;
        };
        std::map<std::string, OwedPair> owedPairs;
        std::string askedPartner;  // the last ask, until its ticket came or reaskAnswerMs passed
        std::chrono::steady_clock::time_point askedAt;

        void clear();
        void resetP2PRequest();
        template <typename T, typename Op>
        void lock_and_op(T& value, Op op) {
            std::lock_guard<std::mutex> lock(mutex);
            op(*this, value);
        }
        std::string getRoomId();
        std::string getSubscriptionId();
    };

    struct P2PPending {
        int32_t requestId = -1;
        std::string remoteClientId;
        std::string requestType;
        std::string ticketId;
    };
    static P2PPending pendingOf(RoomInfoSet& slot);

    template <typename T>
    T createRequestObj();

    void updateClientParam();
    void createHttpRequestParam(AppSync::RequestParam& param);
    void createWSRequestParam(AppSync::RequestParam& param);
    void resetRoomParams();
    void resetSubscriptionParams();
    void restoreRoom(stype kind, const std::string& roomId, const VTMemberStateMap& savedStates);
    bool startWSConnection();
    bool addSubscription(stype kind, const std::string& roomId);
    void handleSubscriptionMessage(const AppSync::SubscribeEvent& event);
    bool sendP2PRequest(const P2PConnectionParam& param, bool& cancelNeeded);
    static bool holdEarlyResult(RoomInfoSet& slot, const P2PResult& result);
    RoomInfoSet* slotOfRoom(const std::string& roomId);
    /** This client gave up its ticket with `partner`: the partner hears of it and the pair is owed. */
    void giveUpTicket(RoomInfoSet& slot, const std::string& roomId, const std::string& partner,
                      const std::string& ticketId, const std::string& requestType);
    void onTicketGivenUp(const roomUserMessage& message);
    void owePair(RoomInfoSet& slot, const std::string& partner, const std::string& requestType);
    void settlePair(RoomInfoSet& slot, const std::string& partner);
    void settleRoom(const std::string& roomId);
    void wakeKeeper();
    /** Asks for every owed pair that is due in a free slot; true when it asked. `next` becomes the
     *  earliest time another may come due. */
    bool askDuePairs(std::chrono::steady_clock::time_point& next);
    struct Keeper;
    static void keeperLoop(const std::shared_ptr<Keeper>& keeper, const std::weak_ptr<VTRoom>& room);
    void callbackReceivers(const RoomEventObject& event);
    void deliverSimple(RoomEventKind kind, int32_t result);
    void startKeepAlive(bool isMain);
    void stopKeepAlive(bool isMain);
    void keepAliveLoop(RoomInfoSet& slot);
    void switchKeepAlive(RoomInfoSet& slot, bool on);
    bool waitForKeepAliveDue(RoomInfoSet& slot, std::chrono::steady_clock::time_point due);
    void setState(ClientState state);
    uint64_t changesSeen();
    void noteChange();
    void waitForChange(uint64_t seen, std::chrono::steady_clock::time_point until);
    std::string clientId();

    RoomInfoSet m_mainRoom;
    RoomInfoSet m_linkRoom;
    std::mutex m_keepAliveMutex;
    std::array<std::thread, 2> m_keepAliveThreads;
    // A keep-alive thread sleeps until its next request is due; switching its slot off wakes it.
    std::mutex m_keepAliveWaitMutex;
    std::condition_variable m_keepAliveWake;
    // The thread that asks again for the owed pairs of both slots, started with the first pair owed. Its
    // state outlives the room client, so that a last owner let go on that thread ends it cleanly.
    std::shared_ptr<Keeper> m_keeper;
    std::string m_pendingClientSubscriptionId;  // under m_stateLock
    std::string m_activeClientSubscriptionId;   // under m_stateLock
    std::shared_ptr<IVTRoomP2PClient> m_p2pClient;
    VTRoomEventReceivers m_receivers;
    std::recursive_mutex m_enterLock;
    std::atomic<bool> m_disconnectRequested{false};
    std::atomic<bool> m_cleanupPending{false};
    std::atomic<ClientState> m_state{
        ClientState::idle};  // changed through setState, which wakes the connection wait
    // The connection and subscription waits sleep until an event or a state change counts here.
    std::mutex m_changeMutex;
    std::condition_variable m_changed;
    uint64_t m_changes = 0;  // under m_changeMutex
    std::mutex m_paramMutex;
    AppSync::ClientParam m_clientParam;  // under m_paramMutex
    std::shared_ptr<AppSync::IVTAppSyncHttpClient> m_httpClient;
    std::shared_ptr<AppSync::IVTAppSyncWSClient> m_wsClient;
    std::shared_ptr<AccountDataSource> m_accountDataSource;  // under m_paramMutex
    std::shared_ptr<UriDataSource> m_uriDataSource;          // under m_paramMutex
    std::shared_ptr<IVTMemberJournal> m_memberJournal;       // under m_paramMutex
    std::vector<SubscriptionHandler> m_subscriptionHandlers;
    mutable std::recursive_mutex m_stateLock;
    const VTRoomTimings m_timings;
};

}  // namespace VELTRANO
