/*
 * Runs a room client over a real-time WebSocket connection and HTTP requests, with one slot for
 * the main room and one for a linked room. Entering connects, subscribes, waits for the
 * subscription, sends the request and starts a keep-alive thread. onEvent moves the connection
 * state and passes messages to handlers, whose results become room events or peer-to-peer
 * requests. Every room event goes through callbackReceivers, which updates the member journal
 * before telling receivers. Failed pairs are asked for again by a keeper thread. Slot locks are
 * held for short steps, except while EnterRoom is sent, and waiting relies on a change counter.
 */
#include "VTRoom.h"

#include <AppSyncDocuments.h>
#include <VTAppSyncRequests.h>
#include <VTMemberJournalUpdate.h>
#include <VTMemberRestoreHelper.h>
#include <VTRoomP2PClientNSGM.h>
#include <VTRoomTokenUpdater.h>
#include <vtinternallog.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace VELTRANO {

using namespace AppSync;

namespace {

using Clock = std::chrono::steady_clock;
using IntFields = std::map<std::string, int32_t>;
using TextFields = std::map<std::string, std::string>;

// A slot's request id while the peer-to-peer client is still making the request, which has no id yet.
constexpr int32_t kRequesting = -2;

void roomLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::ROOM, level);
}
void roomLog(const std::string& message, const IntFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::ROOM, level);
}
void roomLog(const std::string& message, const TextFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::ROOM, level);
}

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Room result of a refused EnterRoom, by the service code.
int32_t enterResultOf(int32_t code) {
    static constexpr int32_t kTable[8] = {
        RoomResult::kWrongPassword, RoomResult::kBlocked,    RoomResult::kFailed, RoomResult::kRoomFull,
        RoomResult::kFailed,        RoomResult::kNoSuchRoom, RoomResult::kFailed, RoomResult::kAlreadyEntered,
    };
    // Codes -1994 to -1987 map to table entries 0 to 7: -1994 gives kWrongPassword, -1989 gives
    // entry 5, kNoSuchRoom, and -1987 gives kAlreadyEntered. A code outside that range, such as
    // -1986 with index 8, is a plain failure.
    const int32_t index = code + 1994;
    return index >= 0 && index < 8 ? kTable[index] : RoomResult::kFailed;
}

}  // namespace

// ---- slots

void VTRoom::RoomInfoSet::clear() {
    // Empties the slot for another room, including the pairs still owed. It only forgets the
    // subscription id and the request id, so callers end the subscription and note the pending
    // request first.
    std::lock_guard<std::mutex> lock(mutex);
    roomId.clear();
    subscriptionId.clear();
    waitingSubscription = false;
    keepAliveActive = false;
    p2pRequestId = -1;
    p2pRemoteClientId.clear();
    p2pRequestType.clear();
    p2pTicketId.clear();
    p2pEarlyResult.reset();
    owedPairs.clear();
    askedPartner.clear();
}

// Frees the slot for the next ticket but keeps the room, its subscription and the owed pairs. A
// request id of -1 is what marks the slot as free.
void VTRoom::RoomInfoSet::resetP2PRequest() {
    std::lock_guard<std::mutex> lock(mutex);
    p2pRequestId = -1;
    p2pRemoteClientId.clear();
    p2pRequestType.clear();
    p2pTicketId.clear();
    p2pEarlyResult.reset();
}

// Returns a copy made under the slot's lock, so the caller can go on using it while the slot
// changes. The lock is not recursive: this must not be called from inside a lock_and_op of the
// same slot.
std::string VTRoom::RoomInfoSet::getRoomId() {
    std::string value;
    lock_and_op(value, [](RoomInfoSet& s, std::string& v) { v = s.roomId; });
    return value;
}

std::string VTRoom::RoomInfoSet::getSubscriptionId() {
    std::string value;
    lock_and_op(value, [](RoomInfoSet& s, std::string& v) { v = s.subscriptionId; });
    return value;
}

// Copies the four request fields in one locked step, so that the id, partner and ticket belong to
// the same request. The slot may have moved on by the time the caller acts on the copy.
VTRoom::P2PPending VTRoom::pendingOf(RoomInfoSet& slot) {
    P2PPending pending;
    slot.lock_and_op(pending, [](RoomInfoSet& s, P2PPending& p) {
        p.requestId = s.p2pRequestId;
        p.remoteClientId = s.p2pRemoteClientId;
        p.requestType = s.p2pRequestType;
        p.ticketId = s.p2pTicketId;
    });
    return pending;
}

// ---- construction

const std::vector<SubscriptionHandler>& VTRoom::defaultHandlers() {
    // The order matters: handleSubscriptionMessage tries the handlers in this order and stops at
    // the first one that takes the message.
    static const std::vector<SubscriptionHandler> handlers = {
        enterUserHandler,   connectionTicketHandler, leaveUserHandler,
        forceLeavedHandler, chatMessageHandler,      clientMessageHandler,
        recordingHandler,   updateRoomInfoHandler,   linkInvitationHandler,
    };
    return handlers;
}

// Fills in the parts the caller left out and finishes what the constructor does not do: the
// journal and the handlers. The room has to be owned by a shared_ptr, since requests and callbacks
// use shared_from_this.
std::shared_ptr<VTRoom> VTRoom::create(VTRoomParts parts) {
    if (!parts.wsClient) {
        parts.wsClient = IVTAppSyncWSClient::createInstance(IVTWebSocketClient::createWSClientInstance());
    }
    if (!parts.httpClient) {
        parts.httpClient = IVTAppSyncHttpClient::createInstance();
    }
    if (!parts.journal) {
        parts.journal = IVTMemberJournal::getInstance();
    }
    // Copied out first, because the parts are moved into the constructor on the next line and the
    // journal is set only afterwards.
    auto journal = parts.journal;
    auto room = std::make_shared<VTRoom>(std::move(parts));
    room->setMemberJournal(journal);
    for (SubscriptionHandler handler : defaultHandlers()) {
        room->addSubscriptionHandler(handler);
    }
    return room;
}

// State shared between the room client and its keeper thread. It is held by shared_ptr on both
// sides because the thread can outlive the room client: when the keeper lets go of the last owner,
// the destructor runs on that very thread, which still reads stop afterwards.
struct VTRoom::Keeper {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;
    // Counts the wakes. The keeper notes the number before it looks at the slots and waits only
    // while it is unchanged, so a wake that comes during the look is not lost.
    uint64_t changes = 0;
};

VTRoom::VTRoom(VTRoomParts parts)
    : m_keeper(std::make_shared<Keeper>()),
      m_p2pClient(parts.p2pClient ? parts.p2pClient : IVTRoomP2PClient::getInstance()),
      m_httpClient(std::move(parts.httpClient)),
      m_wsClient(std::move(parts.wsClient)),
      m_timings(parts.timings) {}

// The destructor sends nothing: no owner is left for the requests. It stops the keep-alives and the
// subscriptions and ends the connection.
VTRoom::~VTRoom() {
    try {
        std::thread keeper;
        {
            // The stop flag is set and the thread taken out in one locked step, so owePair can no
            // longer start a new keeper after this.
            std::lock_guard<std::mutex> lock(m_keeper->mutex);
            m_keeper->stop = true;
            keeper = std::move(m_keeper->thread);
        }
        m_keeper->wake.notify_all();
        if (keeper.joinable()) {
            // The keeper's own let-go of the last owner ends here: it looks at nothing but its state after.
            if (keeper.get_id() == std::this_thread::get_id()) {
                keeper.detach();
            } else {
                keeper.join();
            }
        }
        // The keep-alive threads use a plain pointer to this object, so they have to be joined
        // before its members are destroyed.
        stopKeepAlive(true);
        stopKeepAlive(false);
        if (m_wsClient) {
            for (RoomInfoSet* slot : {&m_linkRoom, &m_mainRoom}) {
                const std::string sid = slot->getSubscriptionId();
                if (!sid.empty()) {
                    (void)m_wsClient->endSubscription(sid);
                }
            }
            std::string active;
            {
                std::lock_guard<std::recursive_mutex> lock(m_stateLock);
                active = m_activeClientSubscriptionId;
            }
            if (!active.empty()) {
                (void)m_wsClient->endSubscription(active);
            }
            // Marks the end of the connection as our own, so that it is not delivered as a lost
            // connection.
            m_disconnectRequested = true;
            (void)m_wsClient->disconnect();
        }
    } catch (...) {
        // Nothing may escape a destructor.
    }
}

std::shared_ptr<IVTRoom> createIVTRoomInstance() {
    VTRoomParts parts;
    parts.wsClient = IVTAppSyncWSClient::createInstance(IVTWebSocketClient::createWSClientInstance());
    parts.httpClient = IVTAppSyncHttpClient::createInstance();
    auto room = VTRoom::create(std::move(parts));
    // A fresh manager under the peer-to-peer client; port mapping only outside local-network runs.
    (void)IVTRoomP2PClient::finalize();
    (void)IVTRoomP2PClient::initialize();
    return room;
}

void finalizeIVTRoomInstance() {
    // Pending requests are given up before the manager goes.
    VTRoomP2PClientNSGM::endP2PClinetNSGMInstance();
    (void)IVTRoomP2PClient::finalize();
}

// Handlers are tried in the order they were added. The list is walked without a lock while
// messages are handled, so additions belong before the connection is opened.
bool VTRoom::addSubscriptionHandler(SubscriptionHandler handler) {
    m_subscriptionHandlers.push_back(handler);
    return true;
}

// ---- parameters

std::string VTRoom::clientId() {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return m_clientParam.clientId;
}

void VTRoom::setAccountDataSource(std::shared_ptr<AccountDataSource> account) {
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_accountDataSource = std::move(account);
    }
    updateClientParam();
}

// The peer-to-peer client keeps the source only weakly; the strong reference stored here is what
// keeps it alive for later requests.
void VTRoom::setURIDataSource(std::shared_ptr<UriDataSource> uris) {
    P2PClientParam param;
    param.uriDataSource = uris;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        m_uriDataSource = std::move(uris);
    }
    m_p2pClient->setParam(param);
}

void VTRoom::setMemberJournal(std::shared_ptr<IVTMemberJournal> journal) {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    m_memberJournal = std::move(journal);
}

std::shared_ptr<IVTMemberJournal> VTRoom::getRoomMemberJournal() {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    return m_memberJournal;
}

IVTRoom::ClientState VTRoom::getState(ClientState& out) {
    out = m_state.load();
    return out;
}

// Takes a snapshot of the account's ids, which clientId() returns from then on. A change in the
// account is seen only when this runs again, as it does before a main room is entered. Without an
// account the snapshot is emptied and the real-time client is not told.
void VTRoom::updateClientParam() {
    ClientParam param;
    bool hasAccount = false;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        if (m_accountDataSource) {
            hasAccount = true;
            param.clientId = m_accountDataSource->getClientId();
            param.userId = m_accountDataSource->getUserId();
        }
        m_clientParam = param;
    }
    if (hasAccount && m_wsClient) {
        // Called after m_paramMutex is released, so that the real-time client is not entered with
        // our lock held.
        m_wsClient->setClientParam(param, 0);
    }
}

void VTRoom::createHttpRequestParam(RequestParam& param) {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    // Both sources are needed: with either one missing the parameters stay as they came in, and
    // the request goes out without token and address.
    if (m_accountDataSource && m_uriDataSource) {
        param.token = m_accountDataSource->getAccessToken();
        param.url = m_uriDataSource->getAppSyncEndpoint();
    }
}

void VTRoom::createWSRequestParam(RequestParam& param) {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    if (m_accountDataSource && m_uriDataSource) {
        param.token = m_accountDataSource->getAccessToken();
        param.url = m_uriDataSource->getAppSyncRealTimeEndpoint();
        param.host = m_uriDataSource->getAppSyncHostName();
    }
}

// Called back by the HTTP client when it wants fresh parameters. Whatever the reason, the token
// and address are read again and the answer is yes.
bool VTRoom::needHttpRequestParamUpdate(REASON, RequestParam& param) {
    createHttpRequestParam(param);
    return true;
}

template <typename T>
T VTRoom::createRequestObj() {
    // The strong reference lasts only for this call. The request itself gets a weak one to refresh
    // its parameters through, so an unfinished request does not keep the room client alive. The
    // threads rely on the exception thrown here to notice that the client is going away.
    std::shared_ptr<VTRoom> self = shared_from_this();  // throws when no owner is left
    RequestParam param;
    createHttpRequestParam(param);
    VTAppSyncConfig config;
    config.paramUpdater = std::weak_ptr<IVTAppSyncRequestParamUpdater>(
        std::static_pointer_cast<IVTAppSyncRequestParamUpdater>(self));
    return T(m_httpClient, param, config);
}

// Returns to the state before any connection, with both slots empty. It sends nothing, so rooms
// must have been left and subscriptions ended before. The state lock is recursive, which lets
// prepare call this while holding it.
void VTRoom::resetRoomParams() {
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    setState(ClientState::idle);
    m_disconnectRequested = false;
    m_cleanupPending = false;
    m_pendingClientSubscriptionId.clear();
    m_activeClientSubscriptionId.clear();
    m_mainRoom.clear();
    m_linkRoom.clear();
}

// ---- connection

bool VTRoom::prepare() {
    if (!m_wsClient) {
        return false;
    }
    if (m_state.load() == ClientState::idle) {
        // After a connection was lost its thread may still be ending (connect would be refused) or still
        // delivering its end (which would end the new attempt): wait for that end first.
        (void)m_wsClient->disconnect();
    }
    {
        // The check and the move to connecting form one locked step, so of two threads calling at
        // once only one opens the connection. The other gets true without waiting for it to be
        // ready. An existing connection gives false, which is why enterRoom cleans up first.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        const ClientState state = m_state.load();
        if (state == ClientState::connecting) {
            return true;
        }
        if (state == ClientState::connected) {
            return false;
        }
        resetRoomParams();
        setState(ClientState::connecting);
    }
    m_wsClient->setPingInterval(m_timings.idlePingMs);
    const bool ok = startWSConnection();
    // A clean-up asked for while connecting only sets a flag. Even a connection that succeeded is
    // taken down again if the flag was set meanwhile.
    if (ok && !m_cleanupPending.load()) {
        return true;
    }
    roomLog("prepare failed to connect",
            IntFields{{"ret", ok ? 1 : 0}, {"needCleanup", m_cleanupPending ? 1 : 0}}, IVTInternalLog::INFO);
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // Must come before cleanUp, which would otherwise see the connecting state, set the flag
        // again and return without doing anything.
        setState(ClientState::idle);
    }
    cleanUp();
    return false;
}

// Opens the connection and waits until the client notification subscription is active, which is
// later than the connection's acknowledgement. The events arrive on another thread and reach this
// loop through the state, the subscription id and the change counter. Needs the connecting state
// to be set by the caller.
bool VTRoom::startWSConnection() {
    std::shared_ptr<IVTAppSyncWSCallback> self = shared_from_this();
    RequestParam param;
    createWSRequestParam(param);
    const bool ok = m_wsClient->connect(param, self);
    roomLog("start Websocket Connection", IntFields{{"ret", ok ? 1 : 0}}, IVTInternalLog::INFO);
    if (!ok) {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        setState(ClientState::idle);
        return false;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::milliseconds(m_timings.connectLimitMs);
    int64_t retries = 0;
    for (;;) {
        // Counted before the look, so that an event between the look and the wait ends the wait.
        const uint64_t seen = changesSeen();
        {
            std::lock_guard<std::recursive_mutex> lock(m_stateLock);
            // The success condition. onEvent sets this id when the service confirms the
            // subscription it started after the connected event.
            if (!m_activeClientSubscriptionId.empty()) {
                return true;
            }
        }
        const ClientState state = m_state.load();
        // Idle means the connection ended while we waited, and a pending clean-up means the result
        // is no longer wanted; both give up before the time limit.
        if (state == ClientState::idle || m_cleanupPending.load()) {
            break;
        }
        // Retries are spaced from the start, not from each other. With a step of 2000 ms the first
        // may run at once, the second from 2000 ms and the third from 4000 ms, which keeps a
        // refused token from causing a tight loop of connections.
        const Clock::time_point nextStep =
            start + std::chrono::milliseconds(retries * static_cast<int64_t>(m_timings.reconnectStepMs));
        if (state == ClientState::reconnectRequired && Clock::now() >= nextStep) {
            // The end of the old connection is this side's own; the state stays reconnectRequired until the
            // new one is acknowledged (see the disconnected event).
            (void)m_wsClient->disconnect();
            // Built anew, because the token was refreshed after the refusal and the first
            // parameters still carry the old one.
            RequestParam again;
            createWSRequestParam(again);
            const bool ok2 = m_wsClient->connect(again, self);
            roomLog("prepare Websocket Retry to Connect", IntFields{{"ret", ok2 ? 1 : 0}},
                    IVTInternalLog::INFO);
            if (!ok2) {
                break;
            }
            ++retries;
            continue;
        }
        if (Clock::now() >= limit) {
            break;
        }
        // While a reconnect is required the wait ends at the next permitted retry if that comes
        // before the limit; otherwise only a change or the limit ends it.
        waitForChange(seen, state == ClientState::reconnectRequired ? std::min(nextStep, limit) : limit);
    }
    const int64_t elapsed = msSince(start);
    const bool r = m_wsClient->disconnect();
    roomLog("startWSConnection failed.",
            IntFields{{"elapsed_time", static_cast<int32_t>(elapsed)},
                      {"state", static_cast<int32_t>(m_state.load())},
                      {"end_result", r ? 1 : 0}},
            IVTInternalLog::ERR);
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    setState(ClientState::idle);
    return false;
}

// Starts one of the three notification kinds under a fresh id. The id is stored before the
// subscription is sent, since the confirmation may arrive on the event thread at once and is
// matched by that id. An unknown kind gives false. The locks are released before the real-time
// client is called.
bool VTRoom::addSubscription(stype kind, const std::string& roomId) {
    IVTAppSyncWSClient::SubscribeParam param;
    std::string id;
    Util::makeUUID4String(id);
    if (kind == clientNotification) {
        param.payload = RequestPayload(clientNotificationQuery_GQ, clientNotificationVariables_JSON);
        param.payload.insertVariable("clientId", clientId());
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_pendingClientSubscriptionId = id;
    } else if (kind == mainRoomNotification || kind == linkRoomNotification) {
        RoomInfoSet& slot = kind == mainRoomNotification ? m_mainRoom : m_linkRoom;
        param.payload = RequestPayload(roomNotificationQuery_GQ, roomNotificationVariables_JSON);
        param.payload.insertVariable("clientId", clientId());
        // enterRoom passes the room's id because the slot has none until the service accepts the
        // entry. restoreRoom passes an empty one, and the slot's own id is used.
        param.payload.insertVariable("roomId", roomId.empty() ? slot.getRoomId() : roomId);
        slot.lock_and_op(id, [](RoomInfoSet& s, std::string& v) { s.subscriptionId = v; });
    } else {
        return false;
    }
    return m_wsClient->startSubscription(param, id);
}

bool VTRoom::cleanUp() {
    return cleanUp(true);
}

bool VTRoom::cleanUp(bool writeLog) {
    if (!m_wsClient) {
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        const ClientState state = m_state.load();
        if (state == ClientState::connecting || state == ClientState::reconnectRequired) {
            // The waiting prepare gives up now rather than at its limit, and cleans up itself.
            m_cleanupPending = true;
            noteChange();
            return true;
        }
        // Set before the rooms are left, so that the end of the connection is taken as our own and
        // receivers get no serviceDisconnected.
        m_disconnectRequested = true;
    }
    // The ids are copied first, because leaving clears the slots and the log below still names the
    // rooms. An empty slot gives an empty id, for which leaveRooom returns true without a request.
    const std::string linkId = m_linkRoom.getRoomId();
    const std::string mainId = m_mainRoom.getRoomId();
    const bool linkRet = leaveRooom(linkId, false);
    const bool mainRet = leaveRooom(mainId, false);
    if (writeLog) {
        roomLog("cleanup leave",
                TextFields{{"main ret:", mainRet ? "1" : "0"},
                           {"link ret:", linkRet ? "1" : "0"},
                           {"main roomId", mainId},
                           {"link roomId", linkId}},
                IVTInternalLog::INFO);
    }
    // The real-time client reports its acknowledgement to onEvent under its own state lock, and onEvent
    // takes ours: called while ours is held, the client's lock would be taken in the other order, and a
    // clean-up that met a connection's acknowledgement would deadlock.
    std::string active;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        active = m_activeClientSubscriptionId;
    }
    const bool ended = !active.empty() && m_wsClient->endSubscription(active);
    const bool disconnected = m_wsClient->disconnect();
    if (writeLog) {
        roomLog("cleanup",
                IntFields{{"state", static_cast<int32_t>(m_state.load())},
                          {"endSubscription", ended ? 1 : 0},
                          {"disconnect", disconnected ? 1 : 0}},
                IVTInternalLog::INFO);
    }
    // Comes last: it forgets the subscription ids and flags that the steps above and the
    // disconnected event still use.
    resetRoomParams();
    return true;
}

// ---- events

void VTRoom::deliverSimple(RoomEventKind kind, int32_t result) {
    RoomEventObject event;
    event.kind = kind;
    event.result = result;
    callbackReceivers(event);
}

void VTRoom::onEvent(const CallbackEvent& ev) {
    // Both ids are read before the switch, so that each case compares the event with the same
    // snapshot. Reading them takes the slot locks, so an event that arrives during an EnterRoom
    // request waits for that request to finish.
    const std::string mainSid = m_mainRoom.getSubscriptionId();
    const std::string linkSid = m_linkRoom.getSubscriptionId();
    const std::string& id = ev.event.id;
    switch (ev.kind) {
        case connected: {
            {
                std::lock_guard<std::recursive_mutex> lock(m_stateLock);
                // Also ends reconnectRequired once a retried connection is acknowledged. The state
                // is set before subscribing, and the lock is released before the real-time client
                // is called.
                setState(ClientState::connected);
            }
            (void)addSubscription(clientNotification, std::string());
            roomLog("WebSocket Connected", IVTInternalLog::INFO);
            deliverSimple(RoomEventKind::serviceConnected, 0);
            break;
        }
        case disconnected: {
            const bool fromUser = m_disconnectRequested.load();
            roomLog("WebSocket Disconnected", TextFields{{"fromUser", fromUser ? "1" : "0"}},
                    IVTInternalLog::INFO);
            {
                std::lock_guard<std::recursive_mutex> lock(m_stateLock);
                if (m_state.load() == ClientState::reconnectRequired) {
                    // The end of a connection refused for authorisation while prepare reconnects with the
                    // new token: not a loss, and the state waits for the new connection's acknowledgement.
                    break;
                }
            }
            // A loss is delivered before the state becomes idle, and without the state lock, since
            // receivers may call back into this object.
            if (!fromUser) {
                deliverSimple(RoomEventKind::serviceDisconnected, 0);
            }
            std::lock_guard<std::recursive_mutex> lock(m_stateLock);
            m_disconnectRequested = false;
            setState(ClientState::idle);
            break;
        }
        case subscriptionStarted: {
            if (!id.empty() && (id == mainSid || id == linkSid)) {
                roomLog("Room Notification Started", TextFields{{"mainRoomSid", mainSid}, {"sid", id}},
                        IVTInternalLog::INFO);
                RoomInfoSet& slot = id == mainSid ? m_mainRoom : m_linkRoom;
                bool value = false;
                // Ends the wait in enterRoom, which must not send its request before the room's
                // notifications flow, or a change just after the entry would be missed.
                slot.lock_and_op(value, [](RoomInfoSet& s, bool& v) { s.waitingSubscription = v; });
            }
            std::lock_guard<std::recursive_mutex> lock(m_stateLock);
            // Moving the id from pending to active is what lets startWSConnection succeed. A
            // confirmation for an older id matches neither field and changes nothing.
            if (!id.empty() && id == m_pendingClientSubscriptionId) {
                m_activeClientSubscriptionId = id;
                m_pendingClientSubscriptionId.clear();
                roomLog("Client Notification Started", TextFields{{"sid", id}}, IVTInternalLog::INFO);
            }
            break;
        }
        case subscriptionData:
            handleSubscriptionMessage(ev.event);
            break;
        case subscriptionCompleted: {
            if (!id.empty() && (id == mainSid || id == linkSid)) {
                roomLog("Room Notification Stopped", TextFields{{"mainRoom", mainSid}, {"sid", id}},
                        IVTInternalLog::INFO);
                RoomInfoSet& slot = id == mainSid ? m_mainRoom : m_linkRoom;
                std::string empty;
                // Only the id is dropped; the slot keeps its room. Messages that still come under
                // the old id are refused by handleSubscriptionMessage.
                slot.lock_and_op(empty, [](RoomInfoSet& s, std::string& v) { s.subscriptionId = v; });
            }
            std::lock_guard<std::recursive_mutex> lock(m_stateLock);
            if (!id.empty() && id == m_activeClientSubscriptionId) {
                m_activeClientSubscriptionId.clear();
                roomLog("Client Notification Stopped", TextFields{{"sid", id}}, IVTInternalLog::INFO);
            }
            break;
        }
        case authorizationError: {
            // Refreshes the token on the event thread and waits for the answer, or for the
            // updater's timeout.
            const bool refreshed =
                IVTRoomTokenUpdater::getSingletonInstance(m_timings.tokenTimeoutMs)->updateTokenSync();
            roomLog("WebSocket UpdateToken",
                    IntFields{{"ret", refreshed ? 1 : 0}, {"state", static_cast<int32_t>(m_state.load())}},
                    refreshed ? IVTInternalLog::INFO : IVTInternalLog::ERR);
            if (refreshed) {
                std::lock_guard<std::recursive_mutex> lock(m_stateLock);
                // Only a connection still being opened is retried, by the loop in
                // startWSConnection. With any other state, or when the refresh failed, the state
                // is left as it is.
                if (m_state.load() == ClientState::connecting) {
                    setState(ClientState::reconnectRequired);
                }
            }
            break;
        }
        case socketError:
            deliverSimple(RoomEventKind::serviceError, 0);
            break;
        case subscriptionStartError:
            roomLog("WebSocket Subscription Start Error",
                    TextFields{{"message", ev.event.payload}, {"id", id}}, IVTInternalLog::ERR);
            deliverSimple(RoomEventKind::serviceError, 0);
            break;
        case serverError:
            roomLog("WebSocket Server Error Received (treat as Disconnected)",
                    TextFields{{"message", ev.event.payload}, {"id", id}}, IVTInternalLog::ERR);
            (void)m_wsClient->disconnect();
            break;
        default:
            break;
    }
    // A started subscription or a changed state may end what prepare or an entry waits for.
    noteChange();
}

void VTRoom::handleSubscriptionMessage(const SubscribeEvent& ev) {
    std::string mainId;
    std::string linkId;
    std::string mainSid;
    std::string linkSid;
    {
        // enterRoom holds this lock from its request until the members have been delivered. A
        // message arriving in between waits here, so receivers learn of the entry first and the
        // ids read below are those of the room just entered.
        std::lock_guard<std::recursive_mutex> lock(m_enterLock);
        mainId = m_mainRoom.getRoomId();
        linkId = m_linkRoom.getRoomId();
        mainSid = m_mainRoom.getSubscriptionId();
        linkSid = m_linkRoom.getSubscriptionId();
    }
    std::string active;
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        active = m_activeClientSubscriptionId;
    }
    // Messages are taken only from subscriptions that are current. The test for an empty id
    // matters because an unused slot has an empty subscription id, which would match.
    const bool accepted = !ev.id.empty() && (ev.id == active || ev.id == mainSid || ev.id == linkSid);
    if (!accepted) {
        roomLog("handle Subscription failed(invalid state)", TextFields{{"id", ev.id}},
                IVTInternalLog::DEBUG);
        return;
    }
    const std::string own = clientId();
    const std::vector<std::string> roomIds = {mainId, linkId};
    std::shared_ptr<VTRoomDataSource> dataSource = shared_from_this();
    // The first handler that takes the message ends the search, even when it yields no results.
    // One that throws is logged and passed over, so it cannot stop the others.
    for (SubscriptionHandler handler : m_subscriptionHandlers) {
        std::vector<SubscriptionHandleResult> results;
        bool taken = false;
        try {
            taken = handler(ev.payload, dataSource, own, roomIds, results);
        } catch (...) {
            roomLog("handle Subscription handler exception", TextFields{{"id", ev.id}}, IVTInternalLog::ERR);
            continue;
        }
        if (!taken) {
            continue;
        }
        for (const SubscriptionHandleResult& result : results) {
            if (result.type == SubscriptionHandleResult::ROOM_EVENT) {
                if (result.event.kind == RoomEventKind::userMessageReceived &&
                    result.event.userMessage.label == kTicketGivenUpLabel) {
                    onTicketGivenUp(result.event.userMessage);  // the room client's own, not the engine's
                } else {
                    callbackReceivers(result.event);
                }
            } else if (result.type == SubscriptionHandleResult::P2P_REQUEST) {
                const P2PConnectionParam& p = result.p2pParam;
                // Stays false when the ticket's room is in neither slot, and then only the failure
                // is delivered. It becomes true when the slot was busy or the request was refused:
                // the service then still holds a ticket that has to be cancelled.
                bool cancelNeeded = false;
                const bool ok = sendP2PRequest(p, cancelNeeded);
                roomLog("handle Subscription sendP2PRequest", IntFields{{"ret", ok ? 1 : 0}},
                        IVTInternalLog::INFO);
                if (!ok) {
                    RoomEventObject event;
                    event.kind = RoomEventKind::peerConnectionResult;
                    event.result = RoomResult::kPeerConnectionFailed;
                    event.connectionInfo.remoteClientId = p.remoteClientId;
                    event.connectionInfo.ticketId = p.pairingTicket;
                    event.connectionInfo.roomId = p.roomId;
                    event.connectionInfo.requestType = p.connectionRequestType;
                    callbackReceivers(event);
                    if (cancelNeeded) {
                        CancelConnectionMutation::Response none;
                        const int32_t ret = createRequestObj<CancelConnectionMutation>().request(
                            {own, p.roomId, p.pairingTicket}, none);
                        roomLog("handle Subscription cancelConnection request (sendP2PRequest failed)",
                                TextFields{{"ret", std::to_string(ret)},
                                           {"clientId", own},
                                           {"remoteId", p.remoteClientId},
                                           {"roomId", p.roomId},
                                           {"ticketId", p.pairingTicket}},
                                IVTInternalLog::ERR);
                        if (RoomInfoSet* slot = slotOfRoom(p.roomId)) {
                            // Keeps the pair to be asked for again later and tells the partner,
                            // whose own request may already be waiting on this ticket.
                            giveUpTicket(*slot, p.roomId, p.remoteClientId, p.pairingTicket,
                                         p.connectionRequestType);
                        }
                    }
                }
            } else if (result.type == SubscriptionHandleResult::P2P_CANCEL) {
                const P2PConnectionParam& p = result.p2pParam;
                RoomInfoSet* slot = slotOfRoom(p.roomId);
                if (slot == nullptr) {
                    roomLog("handle Subscription invalid P2P_CANCEL request (roomId)",
                            TextFields{{"roomId", p.roomId}}, IVTInternalLog::ERR);
                    continue;
                }
                const P2PPending pending = pendingOf(*slot);
                // Only -1 means there is nothing to cancel. A request still being made has
                // kRequesting and goes on: the peer-to-peer client ignores the negative id, the
                // slot is reset, and sendP2PRequest then finds its ticket gone and cancels the
                // request itself.
                if (pending.requestId == -1) {
                    roomLog("handle Subscription invalid P2P_CANCEL request (state)", IVTInternalLog::DEBUG);
                    continue;
                }
                // The slot already works for another partner, so the cancel concerns an earlier
                // ticket and must not end the present one.
                if (p.remoteClientId != pending.remoteClientId) {
                    continue;
                }
                (void)m_p2pClient->cancelP2PConnection(pending.requestId);
                slot->resetP2PRequest();
                settlePair(*slot, pending.remoteClientId);  // the partner is gone
                CancelConnectionMutation::Response none;
                const int32_t ret = createRequestObj<CancelConnectionMutation>().request(
                    {own, p.roomId, pending.ticketId}, none);
                roomLog("handle Subscription cancelConnection request",
                        TextFields{{"ret", std::to_string(ret)},
                                   {"clientId", own},
                                   {"remoteId", pending.remoteClientId},
                                   {"roomId", p.roomId},
                                   {"ticketId", pending.ticketId}},
                        IVTInternalLog::ERR);
            }
        }
        return;
    }
    roomLog("handle Subscription failed(invalid type)", TextFields{{"id", ev.id}, {"result", ev.payload}},
            IVTInternalLog::DEBUG);
}

// ---- delivery

void VTRoom::callbackReceivers(const RoomEventObject& event) {
    // The single way out for room events. Log, journal and owed pairs are brought up to date first
    // and the receivers are told last, so that a receiver asking the journal sees the state after
    // the event.
    const std::string remote = event.kind == RoomEventKind::peerConnectionResult
                                   ? event.connectionInfo.remoteClientId
                                   : event.memberInfo.clientId;
    roomLog("callback Recceivers",
            TextFields{{"type", std::to_string(static_cast<int32_t>(event.kind))},
                       {"error", std::to_string(event.result)},
                       {"remoteClientId", remote}},
            IVTInternalLog::INFO);
    if (auto journal = getRoomMemberJournal()) {
        applyRoomEventToMemberJournal(*journal, event);
    }
    // A member who left needs no connection any more, and neither does anyone once we left the
    // room. When leaveRooom sends the event its slot is already cleared and nothing is found; this
    // serves the leaves noticed in other ways, such as failed keep-alives.
    if (event.kind == RoomEventKind::memberLeft) {
        if (RoomInfoSet* slot = slotOfRoom(event.memberInfo.roomId)) {
            settlePair(*slot, event.memberInfo.clientId);
        }
    } else if (event.kind == RoomEventKind::leftRoom) {
        settleRoom(event.leave.roomId);
    }
    if (event.kind == RoomEventKind::leftRoom) {
        roomLog("callback Recceivers leave",
                TextFields{{"reason", event.leave.message},
                           {"error", std::to_string(event.result)},
                           {"roomId", event.leave.roomId}},
                IVTInternalLog::INFO);
    }
    m_receivers.deliver(event);
}

bool VTRoom::addRoomEventReceiver(const RoomEventReceiver& receiver, void* owner) {
    return m_receivers.add(receiver, owner);
}

bool VTRoom::delRoomEventReceiver(const RoomEventReceiver& receiver) {
    return m_receivers.remove(receiver);
}

// ---- room commands

bool VTRoom::enterRoom(const roomEnterParam& param) {
    EnterRoomMutation::RequestArg arg{clientId(), param.roomId, param.password, param.optionalText,
                                      param.isTemporary};
    RoomEventObject event;
    event.kind = RoomEventKind::roomEntered;
    event.room.roomId = param.roomId;
    const bool isLink = param.isRoomConnection;
    // A main room starts over: both rooms are left, the account is read again and a new connection
    // is opened. A linked room uses the connection that is already there.
    if (!isLink) {
        cleanUp();
        updateClientParam();
        // Taken again, because updateClientParam may have changed the id since the argument was
        // built.
        arg.clientId = clientId();
        const bool ok = prepare();
        roomLog("enterRoom prepare", IntFields{{"ret", ok ? 1 : 0}}, IVTInternalLog::INFO);
        if (!ok) {
            event.result = RoomResult::kFailed;
            callbackReceivers(event);
            return false;
        }
    }
    RoomInfoSet& slot = isLink ? m_linkRoom : m_mainRoom;
    bool waiting = true;
    // Raised before subscribing. Set afterwards, it could overwrite the confirmation of a fast
    // answer, and the loop below would run into its limit.
    slot.lock_and_op(waiting, [](RoomInfoSet& s, bool& v) { s.waitingSubscription = v; });
    const bool subscribed =
        addSubscription(isLink ? linkRoomNotification : mainRoomNotification, param.roomId);
    roomLog("EnterRoom addSubscription",
            IntFields{{"ret", subscribed ? 1 : 0}, {"isRoomConnection", isLink ? 1 : 0}},
            IVTInternalLog::INFO);
    if (!subscribed) {
        slot.clear();
        event.result = RoomResult::kFailed;
        callbackReceivers(event);
        return false;
    }
    const Clock::time_point subscriptionLimit =
        Clock::now() + std::chrono::milliseconds(m_timings.subscriptionLimitMs);
    for (;;) {
        // The counter is read before the flag, so a confirmation that comes between the look and
        // the wait changes the count and ends the wait at once.
        const uint64_t seen = changesSeen();
        slot.lock_and_op(waiting, [](RoomInfoSet& s, bool& v) { v = s.waitingSubscription; });
        if (!waiting || Clock::now() >= subscriptionLimit) {
            break;
        }
        waitForChange(seen, subscriptionLimit);
    }
    roomLog("EnterRoom waitSubscription ned",
            IntFields{{"isWaitSubscription", waiting ? 1 : 0}, {"isRoomConnection", isLink ? 1 : 0}},
            IVTInternalLog::INFO);
    if (waiting) {
        (void)m_wsClient->endSubscription(slot.getSubscriptionId());
        slot.clear();
        event.result = RoomResult::kFailed;
        callbackReceivers(event);
        return false;
    }
    // Held to the end of the function, so notifications for this room are handled only after the
    // entry and the members already present have been delivered.
    std::unique_lock<std::recursive_mutex> enter(m_enterLock);
    EnterRoomMutation::Response response;
    int32_t result = 0;
    auto request = createRequestObj<EnterRoomMutation>();
    // The request runs inside the slot's lock. Other threads that ask for the room id wait for the
    // outcome instead of seeing a room whose entry is undecided.
    slot.lock_and_op(result, [&](RoomInfoSet& s, int32_t& r) {
        r = request.request(arg, response);
        if (r == 0) {
            // The id from the answer is stored, not the one asked for; from here on the slot
            // counts as being in the room.
            s.roomId = response.room.roomId;
        }
    });
    roomLog("enterRoom request", IntFields{{"ret", result}}, IVTInternalLog::INFO);
    if (result != 0) {
        event.result = enterResultOf(result);
        (void)m_wsClient->endSubscription(slot.getSubscriptionId());
        slot.clear();
        callbackReceivers(event);
        return false;
    }
    m_wsClient->setPingInterval(m_timings.roomPingMs);
    event.result = 0;
    event.room = response.room;
    callbackReceivers(event);
    const std::string own = arg.clientId;
    // Members who were there before us are reported as if they had just entered, so that receivers
    // and journal need no separate path for them. Our own entry in the list is skipped.
    for (const roomMemberInfo& member : response.members) {
        if (member.clientId == own) {
            continue;
        }
        roomLog(
            "Room Members",
            TextFields{{"roomId", member.roomId}, {"clientId", member.clientId}, {"userId", member.userId}},
            IVTInternalLog::INFO);
        RoomEventObject entered;
        entered.kind = RoomEventKind::memberEntered;
        entered.memberInfo = member;
        callbackReceivers(entered);
    }
    // Comes last, when the slot holds the room id that the thread sends.
    startKeepAlive(!isLink);
    return true;
}

// Leaves a room and reports it with leftRoom, even when the service refuses; the local side is
// cleared in any case. An empty id is a success without a request or an event.
bool VTRoom::leaveRooom(const std::string& roomId, bool forceRequest) {
    if (roomId.empty()) {
        return true;
    }
    RoomInfoSet* slot = nullptr;
    if (roomId == m_mainRoom.getRoomId()) {
        slot = &m_mainRoom;
    } else if (roomId == m_linkRoom.getRoomId()) {
        slot = &m_linkRoom;
    }
    // A room in neither slot can be left only by force and only while no main room is held. With
    // an empty main slot a forced leave of "R9" is sent; with "R1" in the main slot it gives
    // false.
    if (slot == nullptr && !(m_mainRoom.getRoomId().empty() && forceRequest)) {
        return false;
    }
    const std::string own = clientId();
    if (slot != nullptr) {
        (void)m_wsClient->endSubscription(slot->getSubscriptionId());
        stopKeepAlive(slot == &m_mainRoom);
        // Noted before the slot is cleared, which drops the request id and ticket. Clearing first
        // means that a result arriving from now on matches no slot and is not delivered for a room
        // being left.
        const P2PPending pending = pendingOf(*slot);
        slot->clear();
        if (pending.requestId >= 0) {  // a request still being made is cancelled when it returns
            (void)m_p2pClient->cancelP2PConnection(pending.requestId);
        }
        // Tested apart from the request id: a request still being made has no id yet, but its
        // ticket is known to the service and has to be cancelled.
        if (!pending.ticketId.empty()) {
            CancelConnectionMutation::Response none;
            const int32_t ret =
                createRequestObj<CancelConnectionMutation>().request({own, roomId, pending.ticketId}, none);
            roomLog("cancelConnection request",
                    TextFields{{"ret", std::to_string(ret)},
                               {"clientId", own},
                               {"roomId", roomId},
                               {"ticketId", pending.ticketId}},
                    ret != 0 ? IVTInternalLog::ERR : IVTInternalLog::INFO);
        }
    }
    roomInfo unused;
    const int32_t result = createRequestObj<LeaveRoomMutation>().request({own, roomId}, unused);
    roomLog("leaveRoom request", IntFields{{"ret", result}, {"forceRequest", forceRequest ? 1 : 0}},
            IVTInternalLog::INFO);
    RoomEventObject event;
    event.kind = RoomEventKind::leftRoom;
    event.result = result != 0 ? RoomResult::kFailed : 0;
    event.leave = leaveReason{roomId, leaveReason::kOwnRequest, "Leave room api is called."};
    callbackReceivers(event);
    // Without a main room the connection goes back to the idle ping interval that prepare set.
    if (slot == &m_mainRoom) {
        m_wsClient->setPingInterval(m_timings.idlePingMs);
    }
    return result == 0;
}

bool VTRoom::createRoom(const roomCreateParam& param) {
    RoomEventObject event;
    event.kind = RoomEventKind::roomCreated;
    int32_t r = 0;
    if (param.isLinkRoom) {
        // A link joins our own main room to exactly one other. A wrong count or a missing main
        // room gives false without any event, while a request that was sent is followed by
        // roomCreated, whatever its result.
        if (param.destinationRoomIds.size() != 1) {
            return false;
        }
        const std::string own = m_mainRoom.getRoomId();
        if (own.empty()) {
            roomLog("CreateRoom failed(invalid room state)", IVTInternalLog::DEBUG);
            return false;
        }
        r = createRequestObj<CreateLinkRoomMutation>().request({own, param.destinationRoomIds[0]},
                                                               event.room);
        event.result = r == 0 ? 0 : RoomResult::kFailed;
    } else {
        CreateRoomRequest::RequestArg arg;
        arg.name = param.name;
        arg.password = param.password;
        arg.autoOffline = param.autoOffline;
        // Zero stands for "not given" in both limits and selects 6 members and 21600 seconds,
        // which is six hours. setRoomAttribute uses the same defaults.
        arg.maxMemberCount = param.maxMemberCount == 0 ? 6 : static_cast<int32_t>(param.maxMemberCount);
        arg.onlineDurationSecs =
            param.onlineDurationSecs == 0 ? 21600 : static_cast<int32_t>(param.onlineDurationSecs);
        r = createRequestObj<CreateRoomRequest>().request(arg, event.room);
        roomLog("createRoom request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
        // Code -1986 is singled out so that receivers can tell a reached room limit from other
        // failures. It lies just outside the table of enterResultOf, which would call it a plain
        // failure.
        event.result = r == 0 ? 0 : (r == -1986 ? RoomResult::kOwnRoomLimit : RoomResult::kFailed);
    }
    if (r != 0) {
        // Drops whatever a failed request may have written, so that receivers do not take it for a
        // real room.
        event.room = roomInfo{};
    }
    callbackReceivers(event);
    return r == 0;
}

bool VTRoom::setRoomState(const roomStateParam& param) {
    UpdateRoomStateMutation::Response none;
    // Only status 1 is sent as true; every other value is sent as false. The result is delivered
    // as an event as well as returned.
    const int32_t r =
        createRequestObj<UpdateRoomStateMutation>().request({param.roomId, param.status == 1}, none);
    roomLog("setRoomState request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    deliverSimple(RoomEventKind::roomStateSet, r == 0 ? 0 : RoomResult::kFailed);
    return r == 0;
}

bool VTRoom::setRoomAttribute(const roomInfo& room) {
    // Sends the complete set of attributes, not just the changed ones, so the caller has to fill
    // in those that should stay as they are. The outcome is only returned; no event is delivered.
    UpdateRoomAttrMutation::RequestArg arg;
    arg.roomId = room.roomId;
    arg.password = room.password;
    arg.name = room.name;
    arg.roomPublishType = room.roomPublishType;
    arg.description = room.description;
    arg.tags = room.tags;
    arg.maxMemberCount = room.maxMemberCount == 0 ? 6 : static_cast<int32_t>(room.maxMemberCount);
    arg.onlineDurationSecs =
        room.onlineDurationSecs == 0 ? 21600 : static_cast<int32_t>(room.onlineDurationSecs);
    roomInfo answer;
    const int32_t r = createRequestObj<UpdateRoomAttrMutation>().request(arg, answer);
    roomLog("setRoomAttribute request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    return r == 0;
}

bool VTRoom::destroyRoom(const roomDestroyParam& param) {
    DeleteRoomMutation::Response none;
    const int32_t r = createRequestObj<DeleteRoomMutation>().request({param.roomId}, none);
    roomLog("destroyRoom request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    RoomEventObject event;
    event.kind = RoomEventKind::roomDestroyed;
    event.result = r == 0 ? 0 : RoomResult::kFailed;
    // Set on failure too, so that receivers can tell which room the result belongs to.
    event.destroyedRoomId = param.roomId;
    callbackReceivers(event);
    return r == 0;
}

bool VTRoom::sendChatMessage(const roomChatMessage& message) {
    ChatMessageMutation::Response none;
    const int32_t r =
        createRequestObj<ChatMessageMutation>().request({clientId(), message.roomId, message.message}, none);
    roomLog("sendChatMessage request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    return r == 0;
}

bool VTRoom::setRecState(const roomRecStateInfo& state) {
    RecStateMutation::Response none;
    const int32_t r =
        createRequestObj<RecStateMutation>().request({clientId(), state.roomId, state.state}, none);
    roomLog("setRecState request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    return r == 0;
}

bool VTRoom::ejectMember(const ejectParam& param) {
    EjectMemberMutation::Response none;
    const int32_t r = createRequestObj<EjectMemberMutation>().request({param.roomId, param.clientId}, none);
    roomLog("ejectMember request", IntFields{{"ret", r}}, IVTInternalLog::INFO);
    return r == 0;
}

bool VTRoom::sendUserMessage(const roomUserMessage& message) {
    UserMessageMutation::Response none;
    const int32_t r = createRequestObj<UserMessageMutation>().request(
        {clientId(), message.roomId, message.clientId, message.label, message.message}, none);
    roomLog("sendUserMessage request", TextFields{{"label", message.label}, {"ret", std::to_string(r)}},
            r != 0 ? IVTInternalLog::ERR : IVTInternalLog::DEBUG);
    return r == 0;
}

// Opens a lost connection again while keeping the rooms, unlike prepare, which empties both slots.
// It returns true once the connection is up, or when another thread is already opening it; what
// restoreRoom finds out is told through events alone.
bool VTRoom::restoreConnection() {
    roomLog("restoreConnection()", IntFields{{"state", static_cast<int32_t>(m_state.load())}},
            IVTInternalLog::INFO);
    const std::shared_ptr<IVTMemberJournal> journal = getRoomMemberJournal();
    if (!m_wsClient || !journal) {
        return false;
    }
    if (m_state.load() == ClientState::connected) {
        // Our own end of the connection: not a loss to report.
        m_disconnectRequested = true;
        (void)m_wsClient->disconnect();
    } else if (m_state.load() == ClientState::idle) {
        // A lost connection's thread may still be delivering its end: it is waited for before the new
        // attempt, so that its end cannot be taken for the new connection's.
        (void)m_wsClient->disconnect();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        const ClientState state = m_state.load();
        if (state == ClientState::connecting || state == ClientState::reconnectRequired) {
            return true;  // a connection is already being opened
        }
        setState(ClientState::connecting);
    }
    // The journal is copied before connecting, because events that arrive afterwards change it.
    // These copies are the members as last known, against which restoreRoom compares the present
    // list.
    const std::string mainId = m_mainRoom.getRoomId();
    VTMemberStateMap mainStates;
    journal->getMemberStateList(mainId, mainStates);
    const std::string linkId = m_linkRoom.getRoomId();
    VTMemberStateMap linkStates;
    journal->getMemberStateList(linkId, linkStates);
    resetSubscriptionParams();
    if (!startWSConnection()) {
        roomLog("restoreConnection failed to connect", IntFields{{"ret", 0}}, IVTInternalLog::INFO);
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        setState(ClientState::idle);
        return false;
    }
    restoreRoom(mainRoomNotification, mainId, mainStates);
    restoreRoom(linkRoomNotification, linkId, linkStates);
    return true;
}

// Forgets the ids of the old connection. The active id has to be empty before startWSConnection,
// which would otherwise take the old one for its success and return at once.
void VTRoom::resetSubscriptionParams() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        m_activeClientSubscriptionId.clear();
        m_pendingClientSubscriptionId.clear();
    }
    for (RoomInfoSet* slot : {&m_mainRoom, &m_linkRoom}) {
        std::string empty;
        slot->lock_and_op(empty, [](RoomInfoSet& s, std::string& v) { s.subscriptionId = v; });
    }
}

// Reports what the room's notifications would have said while nobody listened. The subscription comes
// first, so that what happens from now on is not missed either.
void VTRoom::restoreRoom(stype kind, const std::string& roomId, const VTMemberStateMap& savedStates) {
    if (roomId.empty()) {
        return;
    }
    (void)addSubscription(kind, std::string());
    std::vector<roomMemberInfo> members;
    // Without the member list nothing can be compared, so no changes are reported; the
    // subscription made above remains.
    if (!getCurrentRoomAllMembersInfo(roomId, members)) {
        return;
    }
    const std::string own = clientId();
    // If we are missing from the list ourselves, the service ended our membership during the
    // outage. That is told once as leftRoom, and the differences among the others no longer
    // matter.
    const bool stillMember = std::any_of(members.begin(), members.end(),
                                         [&](const roomMemberInfo& m) { return m.clientId == own; });
    if (!stillMember) {
        RoomEventObject event;
        event.kind = RoomEventKind::leftRoom;
        event.leave =
            leaveReason{roomId, leaveReason::kConnectionLost, "Detect leaving room after restoring"};
        callbackReceivers(event);
        return;
    }
    // The order is deliberate: entries and departures are reported before recording states and
    // entry types, so that a receiver already knows a member when a detail about it arrives.
    for (const auto& [member, change] : VTMemberRestoreHelper::getMemberDiff(members, savedStates, own)) {
        RoomEventObject event;
        event.kind = change == VTMemberRestoreHelper::entered ? RoomEventKind::memberEntered
                                                              : RoomEventKind::memberLeft;
        event.memberInfo = member;
        roomLog("callback MemberChange",
                TextFields{{"clientId", member.clientId},
                           {"roomId", member.roomId},
                           {"type", std::to_string(static_cast<int32_t>(event.kind))}},
                IVTInternalLog::INFO);
        callbackReceivers(event);
    }
    for (const auto& [member, state] : VTMemberRestoreHelper::getRecStateDiff(members, savedStates, own)) {
        RoomEventObject event;
        event.kind = RoomEventKind::recStateChanged;
        event.recState = roomRecStateInfo{roomId, state, member.clientId};
        roomLog("callback RecStateChange",
                TextFields{{"clientId", member.clientId},
                           {"roomId", roomId},
                           {"state", std::to_string(static_cast<int32_t>(state))},
                           {"type", "7"}},
                IVTInternalLog::INFO);
        callbackReceivers(event);
    }
    for (const auto& [member, change] :
         VTMemberRestoreHelper::getMemberInfoDiff(members, savedStates, own, true)) {
        // Other differences in a member's details are passed over; only a changed entry type is
        // reported, as a leave and a new entry.
        if (change != VTMemberRestoreHelper::entryTypeChanged) {
            continue;
        }
        roomLog("callback MemberInfoChange (isTrial)",
                TextFields{{"clientId", member.clientId}, {"roomId", member.roomId}}, IVTInternalLog::INFO);
        // Seen as a new entry: the member leaves and enters again, and needs a new connection.
        for (RoomEventKind again : {RoomEventKind::memberLeft, RoomEventKind::memberEntered}) {
            RoomEventObject event;
            event.kind = again;
            event.memberInfo = member;
            callbackReceivers(event);
        }
        (void)requestConnection(member.clientId, roomId, "sound");
    }
}

// ---- room reads

bool VTRoom::getCurrentRoomInfo(const std::string& roomId, roomInfo& out) {
    return createRequestObj<RoomInfoQuery>().request({roomId}, out) == 0;
}

bool VTRoom::getCurrentRoomMemberInfo(const std::string& roomId, const std::string& memberId,
                                      roomMemberInfo& out) {
    const int32_t ret = createRequestObj<RoomMemberInfoQuery>().request({roomId, memberId}, out);
    roomLog("getCurrentRoomMemberInfo request", IntFields{{"ret", ret}}, IVTInternalLog::INFO);
    return ret == 0;
}

bool VTRoom::getCurrentRoomAllMembersInfo(const std::string& roomId, std::vector<roomMemberInfo>& out) {
    // An empty member id goes with the request for all members. On failure the caller gets false
    // and should not use the list.
    const int32_t ret =
        createRequestObj<RoomMemberInfoQuery>().requestAllMembers({roomId, std::string()}, out);
    roomLog("getCurrentRoomAllMembersInfo request", IntFields{{"ret", ret}}, IVTInternalLog::INFO);
    return ret == 0;
}

// ---- keep-alive

void VTRoom::startKeepAlive(bool isMain) {
    RoomInfoSet& slot = isMain ? m_mainRoom : m_linkRoom;
    std::lock_guard<std::mutex> lock(m_keepAliveMutex);
    std::thread& handle = m_keepAliveThreads[isMain ? 0 : 1];
    if (handle.joinable()) {
        // The previous thread of this slot has given up (or is told to now): it is joined first.
        switchKeepAlive(slot, false);
        handle.join();
    }
    switchKeepAlive(slot, true);
    // The thread holds a plain pointer and no reference, so it does not keep the room client
    // alive; the destructor joins it.
    handle = std::thread([this, &slot] { keepAliveLoop(slot); });
}

void VTRoom::stopKeepAlive(bool isMain) {
    RoomInfoSet& slot = isMain ? m_mainRoom : m_linkRoom;
    // Switched off before the join, so a waiting thread ends at once. One in the middle of a
    // request is waited for until the request returns. The handle is moved out first, so the mutex
    // is not held during the join.
    switchKeepAlive(slot, false);
    std::thread handle;
    {
        std::lock_guard<std::mutex> lock(m_keepAliveMutex);
        handle = std::move(m_keepAliveThreads[isMain ? 0 : 1]);
    }
    if (handle.joinable()) {
        handle.join();
    }
}

// Every change of state goes through here, so that threads in waitForChange look again. The
// callers hold the state lock; the change mutex is taken inside it and held only to count.
void VTRoom::setState(ClientState state) {
    m_state = state;
    noteChange();
}

// First half of a pair: take the number, look at the condition, then wait with that number. Taken
// after the look, a change in between would already be counted and the wait would sleep through
// it.
uint64_t VTRoom::changesSeen() {
    std::lock_guard<std::mutex> lock(m_changeMutex);
    return m_changes;
}

void VTRoom::noteChange() {
    {
        std::lock_guard<std::mutex> lock(m_changeMutex);
        ++m_changes;
    }
    m_changed.notify_all();
}

// Returns when anything has changed since the number was taken, or at the given time. It does not
// say which, nor what changed, so callers check their own condition again.
void VTRoom::waitForChange(uint64_t seen, Clock::time_point until) {
    std::unique_lock<std::mutex> lock(m_changeMutex);
    m_changed.wait_until(lock, until, [&] { return m_changes != seen; });
}

void VTRoom::switchKeepAlive(RoomInfoSet& slot, bool on) {
    // The slot's lock is released before the wait mutex is taken. waitForKeepAliveDue takes them
    // the other way round, wait mutex first and slot inside it, so holding both here could
    // deadlock.
    slot.lock_and_op(on, [](RoomInfoSet& s, bool& v) { s.keepAliveActive = v; });
    // Taken once so that a thread between its look at the flag and its wait cannot miss the wake.
    { std::lock_guard<std::mutex> lock(m_keepAliveWaitMutex); }
    m_keepAliveWake.notify_all();
}

bool VTRoom::waitForKeepAliveDue(RoomInfoSet& slot, Clock::time_point due) {
    auto switchedOff = [&slot] {
        bool active = false;
        slot.lock_and_op(active, [](RoomInfoSet& s, bool& v) { v = s.keepAliveActive; });
        return !active;
    };
    std::unique_lock<std::mutex> lock(m_keepAliveWaitMutex);
    // wait_until returns what the predicate says at the end: true when switched off, false when
    // the time came first. The result is therefore turned round, and true means that a keep-alive
    // is due.
    return !m_keepAliveWake.wait_until(lock, due, switchedOff);
}

void VTRoom::keepAliveLoop(RoomInfoSet& slot) {
    Clock::time_point last = Clock::now();
    uint32_t failures = 0;
    const auto interval = std::chrono::milliseconds(m_timings.keepAliveIntervalMs);
    for (;;) {
        // The interval counts from the end of the previous request, so a slow request delays the
        // next one instead of letting them pile up. Being switched off ends the thread without an
        // event.
        if (!waitForKeepAliveDue(slot, last + interval)) {
            return;
        }
        const std::string roomId = slot.getRoomId();
        KeepAliveMutation::Response none;
        int32_t r = -1;
        try {
            r = createRequestObj<KeepAliveMutation>().request({clientId(), roomId}, none);
        } catch (const std::bad_weak_ptr&) {
            return;  // the room client is going away
        }
        last = Clock::now();
        if (r == 0) {
            failures = 0;
            continue;
        }
        // Only failures in a row count, since a success sets the counter back to zero. With
        // keepAliveFailures at 3, two failures, a success and two more failures go on, while three
        // in a row report the room as left.
        if (++failures < m_timings.keepAliveFailures) {
            continue;
        }
        RoomEventObject event;
        event.kind = RoomEventKind::leftRoom;
        event.leave =
            leaveReason{roomId, leaveReason::kConnectionLost, "Server returned error for keepalive."};
        callbackReceivers(event);
        bool off = false;
        // Only the flag and the thread end here; the slot keeps the room's id until it is left or
        // cleared.
        slot.lock_and_op(off, [](RoomInfoSet& s, bool& v) { s.keepAliveActive = v; });
        return;
    }
}

// ---- peer connection requests

bool VTRoom::sendP2PRequest(const P2PConnectionParam& param, bool& cancelNeeded) {
    cancelNeeded = false;
    RoomInfoSet* slot = slotOfRoom(param.roomId);
    if (slot == nullptr) {
        roomLog("sendP2PRequest failed(invalid room state)", IVTInternalLog::ERR);
        return false;
    }
    // The slot holds the ticket before the request is made: its result may come on the client's thread
    // before the request's id is back here.
    int32_t currentId = -1;
    // Looking at the slot and claiming it are one locked step, so two tickets arriving together
    // cannot both take it. The claim sets kRequesting, which is neither free nor a real id.
    slot->lock_and_op(currentId, [&param](RoomInfoSet& s, int32_t& current) {
        current = s.p2pRequestId;
        if (s.askedPartner == param.remoteClientId) {
            s.askedPartner.clear();  // the service answered the ask, whatever becomes of its ticket
        }
        if (current == -1) {
            s.p2pRequestId = kRequesting;
            s.p2pRemoteClientId = param.remoteClientId;
            s.p2pRequestType = param.connectionRequestType;
            s.p2pTicketId = param.pairingTicket;
        }
    });
    // One peer request per room at a time: the running one is left alone and the new ticket is
    // turned down. The caller then cancels it and owes the pair, so it is asked for again once the
    // slot is free.
    if (currentId != -1) {
        roomLog("sendP2PRequest failed(invalid request state)",
                TextFields{{"currentId", std::to_string(currentId)}, {"pairingTicket", param.pairingTicket}},
                IVTInternalLog::ERR);
        cancelNeeded = true;
        return false;
    }
    std::shared_ptr<IVTRoomP2PResultCallback> self = shared_from_this();
    const int32_t requestId = m_p2pClient->requestP2PConnection(param, self);
    roomLog("sendP2PRequest request",
            TextFields{{"ret", std::to_string(requestId)},
                       {"remoteClientId", param.remoteClientId},
                       {"pairingTicket", param.pairingTicket}},
            requestId >= 0 ? IVTInternalLog::INFO : IVTInternalLog::ERR);
    if (requestId < 0) {
        // The claim is undone, or the slot would stay busy for a request that does not exist.
        slot->resetP2PRequest();
        cancelNeeded = true;
        return false;
    }
    bool recorded = false;
    std::optional<P2PResult> early;
    // The slot was unlocked while the request was made, so it is ours only if it is still
    // requesting and still holds this ticket. The ticket has to be compared too, because the slot
    // may have been reset and claimed by another one meanwhile.
    slot->lock_and_op(early, [&](RoomInfoSet& s, std::optional<P2PResult>& e) {
        if (s.p2pRequestId != kRequesting || s.p2pTicketId != param.pairingTicket) {
            return;
        }
        s.p2pRequestId = requestId;
        recorded = true;
        if (s.p2pEarlyResult && s.p2pEarlyResult->requestId == requestId) {
            e = std::move(s.p2pEarlyResult);
        }
        s.p2pEarlyResult.reset();
    });
    if (!recorded) {
        // The room was left or the ticket cancelled meanwhile, and the service told so: the request
        // would otherwise run on for a ticket nobody waits for.
        (void)m_p2pClient->cancelP2PConnection(requestId);
        roomLog("sendP2PRequest cancelled while being made",
                TextFields{{"pairingTicket", param.pairingTicket}}, IVTInternalLog::INFO);
        return true;
    }
    // Set before an early result is replayed, so that the journal does not fall back to settingUp
    // after the result was applied.
    if (auto journal = getRoomMemberJournal()) {
        (void)journal->updateState(VTMemberIdentity(param.roomId, param.remoteClientId),
                                   CONNECTION_STATE::settingUp);
    }
    if (early) {
        // Called outside the slot's lock, which the callback takes again itself. The slot now has
        // its real id, so the result matches like any later one.
        onP2PResultCallback(nullptr, *early);
    }
    return true;
}

// Keeps a result that overtook its own request id. If a slot is at kRequesting with ticket "T1"
// and a result with id 5 and ticket "T1" arrives, it is stored; sendP2PRequest then records id 5
// and replays it. Results with a negative id or another ticket are not held.
bool VTRoom::holdEarlyResult(RoomInfoSet& slot, const P2PResult& result) {
    bool held = false;
    slot.lock_and_op(held, [&result](RoomInfoSet& s, bool& h) {
        h = s.p2pRequestId == kRequesting && result.requestId >= 0 && !s.p2pTicketId.empty() &&
            result.ticketId == s.p2pTicketId;
        if (h) {
            s.p2pEarlyResult = result;
        }
    });
    return held;
}

void VTRoom::onP2PResultCallback(void*, const P2PResult& result) {
    roomLog("P2PResult Callback",
            IntFields{{"requestId", result.requestId}, {"resultCode", result.resultCode}},
            IVTInternalLog::INFO);
    RoomInfoSet* slot = &m_mainRoom;
    P2PPending pending = pendingOf(m_mainRoom);
    // The main slot is tried first, then the linked one. Negative ids are refused outright,
    // because a free slot has -1 and would match such a result.
    if (result.requestId < 0 || result.requestId != pending.requestId) {
        slot = &m_linkRoom;
        pending = pendingOf(m_linkRoom);
        if (result.requestId < 0 || result.requestId != pending.requestId) {
            if (holdEarlyResult(m_mainRoom, result) || holdEarlyResult(m_linkRoom, result)) {
                return;
            }
            roomLog("P2PResult Callback requestId is not matched.",
                    IntFields{{"expect", pending.requestId}, {"actual", result.requestId}},
                    IVTInternalLog::ERR);
            return;
        }
    }
    // Ids are manager handles and may be used again for a later request, so the ticket has to
    // agree as well before the result is accepted.
    if (result.ticketId != pending.ticketId) {
        roomLog("P2PResult Callback ticketId is not matched.",
                TextFields{{"expect", pending.ticketId}, {"actual", result.ticketId}}, IVTInternalLog::ERR);
        return;
    }
    RoomEventObject event;
    event.kind = RoomEventKind::peerConnectionResult;
    // Receivers see success or one failure code; whether the request timed out, lost its server or
    // failed to export is visible only in the log line above.
    event.result = result.resultCode == 0 ? 0 : RoomResult::kPeerConnectionFailed;
    if (result.resultCode == 0) {
        event.connectionInfo.endpoints = result.endpointPairs;
    }
    event.connectionInfo.remoteClientId = result.remoteClientId;
    event.connectionInfo.ticketId = pending.ticketId;
    event.connectionInfo.roomId = result.roomId;
    event.connectionInfo.requestType = pending.requestType;
    callbackReceivers(event);
    if (result.resultCode == 0) {
        settlePair(*slot, result.remoteClientId);  // before the slot is free, so that nobody asks for it
    }
    // The fields are needed until here: pending is a copy, but the slot itself stays busy while
    // the event is delivered, so no new ticket takes it before receivers have heard of this one.
    slot->resetP2PRequest();
    const std::string own = clientId();
    const ConnectionTicketArg arg{own, result.roomId, result.ticketId};
    if (result.resultCode == 0) {
        ConnectionCompletedMutation::Response none;
        const int32_t ret = createRequestObj<ConnectionCompletedMutation>().request(arg, none);
        roomLog("connectionComplete request",
                TextFields{{"ret", std::to_string(ret)},
                           {"clientId", own},
                           {"remoteId", result.remoteClientId},
                           {"connectionId", pending.ticketId},
                           {"roomId", result.roomId},
                           {"ticketId", result.ticketId}},
                ret == 0 ? IVTInternalLog::INFO : IVTInternalLog::ERR);
    } else {
        CancelConnectionMutation::Response none;
        const int32_t ret = createRequestObj<CancelConnectionMutation>().request(arg, none);
        roomLog("cancelConnection request",
                TextFields{{"ret", std::to_string(ret)},
                           {"clientId", own},
                           {"remoteId", result.remoteClientId},
                           {"roomId", result.roomId},
                           {"ticketId", result.ticketId}},
                ret == 0 ? IVTInternalLog::INFO : IVTInternalLog::ERR);
        // Comes after the service was told to cancel and after the slot was freed; it uses the
        // copied request type, as the slot no longer has it.
        giveUpTicket(*slot, result.roomId, result.remoteClientId, result.ticketId, pending.requestType);
    }
    wakeKeeper();  // the slot is free
}

// Asks the service to arrange a connection; its ticket comes later as a notification and leads to
// sendP2PRequest. An empty room id means the main room, and without one nothing is sent. True says
// only that the service took the request.
bool VTRoom::requestConnection(const std::string& partnerClientId, const std::string& roomId,
                               const std::string& connectionRequestType) {
    auto request = createRequestObj<RequestConnectionMutation>();
    const std::string room = roomId.empty() ? m_mainRoom.getRoomId() : roomId;
    if (room.empty()) {
        return false;
    }
    roomInfo unused;
    const int32_t r = request.request({clientId(), room, partnerClientId, connectionRequestType}, unused);
    roomLog("requestConnection request",
            TextFields{{"ret", std::to_string(r)}, {"clientId", partnerClientId}, {"roomId", room}},
            IVTInternalLog::INFO);
    return r == 0;
}

// ---- pairs given up

VTRoom::RoomInfoSet* VTRoom::slotOfRoom(const std::string& roomId) {
    // An unused slot has an empty id, so without this test an empty id would match a slot that
    // holds no room.
    if (roomId.empty()) {
        return nullptr;
    }
    if (roomId == m_mainRoom.getRoomId()) {
        return &m_mainRoom;
    }
    if (roomId == m_linkRoom.getRoomId()) {
        return &m_linkRoom;
    }
    return nullptr;
}

// The service need not tell the partner of a cancelled ticket, nor send it again: the partner would wait
// for a rendezvous that never comes until its request times out, its slot busy all along. A member
// message tells it at once, and this client keeps the pair to ask for again.
void VTRoom::giveUpTicket(RoomInfoSet& slot, const std::string& roomId, const std::string& partner,
                          const std::string& ticketId, const std::string& requestType) {
    // The pair is recorded before the message goes out, so it is asked for again even if telling
    // the partner fails. The message carries the ticket's id as its text, which onTicketGivenUp on
    // the other side compares with its own.
    owePair(slot, partner, requestType);
    UserMessageMutation::Response none;
    const int32_t ret = createRequestObj<UserMessageMutation>().request(
        {clientId(), roomId, partner, kTicketGivenUpLabel, ticketId}, none);
    roomLog("ticket given up, partner told",
            TextFields{{"ret", std::to_string(ret)}, {"remoteId", partner}, {"ticketId", ticketId}},
            ret == 0 ? IVTInternalLog::INFO : IVTInternalLog::ERR);
}

// The partner gave up the ticket this slot waits on: the request ends now as a failed one. The pair is the
// partner's to ask for again, since its slot is the one that was busy.
void VTRoom::onTicketGivenUp(const roomUserMessage& message) {
    RoomInfoSet* slot = slotOfRoom(message.roomId);
    P2PPending pending;
    if (slot != nullptr) {
        // Ticket and partner must both match, so an old message cannot end a newer request.
        // Checking and freeing happen under one lock, and p stays untouched when there is no
        // match, which the test of its id below relies on.
        slot->lock_and_op(pending, [&message](RoomInfoSet& s, P2PPending& p) {
            if (s.p2pRequestId < 0 || s.p2pTicketId != message.message ||
                s.p2pRemoteClientId != message.clientId) {
                return;
            }
            p = P2PPending{s.p2pRequestId, s.p2pRemoteClientId, s.p2pRequestType, s.p2pTicketId};
            s.p2pRequestId = -1;
            s.p2pRemoteClientId.clear();
            s.p2pRequestType.clear();
            s.p2pTicketId.clear();
            s.p2pEarlyResult.reset();
        });
    }
    if (pending.requestId < 0) {
        roomLog("ticket given up by partner: not pending here",
                TextFields{{"remoteId", message.clientId}, {"ticketId", message.message}},
                IVTInternalLog::DEBUG);
        return;
    }
    (void)m_p2pClient->cancelP2PConnection(pending.requestId);
    RoomEventObject event;
    event.kind = RoomEventKind::peerConnectionResult;
    event.result = RoomResult::kPeerConnectionFailed;
    event.connectionInfo.remoteClientId = pending.remoteClientId;
    event.connectionInfo.ticketId = pending.ticketId;
    event.connectionInfo.roomId = message.roomId;
    event.connectionInfo.requestType = pending.requestType;
    // The slot was already freed above, so the result is delivered here by hand; a result of the
    // cancelled request would find no slot to match.
    callbackReceivers(event);
    const std::string own = clientId();
    CancelConnectionMutation::Response none;
    const int32_t ret =
        createRequestObj<CancelConnectionMutation>().request({own, message.roomId, pending.ticketId}, none);
    roomLog("cancelConnection request (ticket given up by partner)",
            TextFields{{"ret", std::to_string(ret)},
                       {"clientId", own},
                       {"remoteId", pending.remoteClientId},
                       {"roomId", message.roomId},
                       {"ticketId", pending.ticketId}},
            ret == 0 ? IVTInternalLog::INFO : IVTInternalLog::ERR);
    wakeKeeper();
}

// Notes that a pair still lacks its connection and makes sure a keeper runs. A first pause of 0
// switches asking again off. Nothing is owed once the slot's room is gone, so a room that was left
// meanwhile starts no keeper.
void VTRoom::owePair(RoomInfoSet& slot, const std::string& partner, const std::string& requestType) {
    if (m_timings.reaskFirstMs == 0 || partner.empty()) {
        return;
    }
    const uint32_t first = m_timings.reaskFirstMs;
    bool owed = false;
    slot.lock_and_op(owed, [&](RoomInfoSet& s, bool& o) {
        if (s.roomId.empty()) {
            return;
        }
        o = true;
        // A pair owed already keeps its back-off: each ask doubles it.
        const auto [entry, added] = s.owedPairs.try_emplace(partner);
        if (added) {
            entry->second.pauseMs = first;
            entry->second.due = Clock::now() + std::chrono::milliseconds(first);
            // Falls back to "sound" when the ticket named no type, the same type that restoreRoom
            // asks for.
            entry->second.requestType = requestType.empty() ? "sound" : requestType;
        }
    });
    if (!owed) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_keeper->mutex);
        // The keeper starts with the first pair owed, so rooms without failures have no such
        // thread. It gets a weak reference and does not keep the room client alive. The stop flag
        // is checked under the same mutex the destructor sets it under.
        if (!m_keeper->thread.joinable() && !m_keeper->stop) {
            m_keeper->thread = std::thread(keeperLoop, m_keeper, weak_from_this());
        }
    }
    wakeKeeper();
}

// The pair is connected or the partner has left: it is no longer asked for. An outstanding ask for
// the same partner is forgotten too, so that other pairs need not wait for its answer.
void VTRoom::settlePair(RoomInfoSet& slot, const std::string& partner) {
    std::string who = partner;
    slot.lock_and_op(who, [](RoomInfoSet& s, std::string& p) {
        s.owedPairs.erase(p);
        if (s.askedPartner == p) {
            s.askedPartner.clear();
        }
    });
}

void VTRoom::settleRoom(const std::string& roomId) {
    if (RoomInfoSet* slot = slotOfRoom(roomId)) {
        bool none = false;
        slot->lock_and_op(none, [](RoomInfoSet& s, bool&) {
            s.owedPairs.clear();
            s.askedPartner.clear();
        });
    }
}

void VTRoom::wakeKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_keeper->mutex);
        // Counted under the mutex and announced afterwards. A keeper that is busy asking misses
        // the notification but sees the changed number before it waits.
        ++m_keeper->changes;
    }
    m_keeper->wake.notify_all();
}

// Sends at most one ask for each room and returns whether it sent any. next is only ever moved
// earlier, to the time when a slot is worth another look; a slot that is empty or busy leaves it
// alone and depends on a wake.
bool VTRoom::askDuePairs(Clock::time_point& next) {
    bool askedAny = false;
    for (RoomInfoSet* slot : {&m_mainRoom, &m_linkRoom}) {
        struct Ask {
            std::string roomId;
            std::string partner;
            std::string requestType;
        } ask;
        slot->lock_and_op(ask, [&](RoomInfoSet& s, Ask& a) {
            // A busy slot is looked at again when it frees.
            if (s.roomId.empty() || s.owedPairs.empty() || s.p2pRequestId != -1) {
                return;
            }
            const Clock::time_point now = Clock::now();
            if (!s.askedPartner.empty()) {
                // One ask per room is outstanding at a time. Asked at 10 s with reaskAnswerMs at
                // 4000, the slot asks for nobody else until 14 s unless the ticket arrives first;
                // after that the ask counts as lost.
                const Clock::time_point lost = s.askedAt + std::chrono::milliseconds(m_timings.reaskAnswerMs);
                if (now < lost) {
                    next = std::min(next, lost);
                    return;
                }
                s.askedPartner.clear();
            }
            // Only the pair due first needs a look: if its time has not come, no other pair's has.
            // The map is known not to be empty here, so the result can be used directly.
            auto due =
                std::min_element(s.owedPairs.begin(), s.owedPairs.end(),
                                 [](const auto& l, const auto& r) { return l.second.due < r.second.due; });
            if (due->second.due > now) {
                next = std::min(next, due->second.due);
                return;
            }
            RoomInfoSet::OwedPair& pair = due->second;
            // Doubles the pause up to the limit. With reaskFirstMs 1000 and reaskLimitMs 5000 the
            // pauses are 1000, 2000, 4000 and then 5000 each time. The inner maximum keeps a limit
            // below the first pause from shortening it.
            pair.pauseMs =
                std::min(pair.pauseMs * 2, std::max(m_timings.reaskLimitMs, m_timings.reaskFirstMs));
            pair.due = now + std::chrono::milliseconds(pair.pauseMs);
            s.askedPartner = due->first;
            s.askedAt = now;
            // Everything the request needs is copied out, since it is sent after the slot's lock
            // is released. The pair stays owed until settlePair or the end of the room removes it.
            a = Ask{s.roomId, due->first, pair.requestType};
        });
        if (ask.partner.empty()) {
            continue;
        }
        // A refused ask is only logged. Its pause has been doubled already, so it is simply tried
        // again when that is over.
        const bool ok = requestConnection(ask.partner, ask.roomId, ask.requestType);
        roomLog("asked again for a pair given up",
                TextFields{{"ret", ok ? "1" : "0"}, {"remoteId", ask.partner}, {"roomId", ask.roomId}},
                IVTInternalLog::INFO);
        askedAny = true;
    }
    return askedAny;
}

void VTRoom::keeperLoop(const std::shared_ptr<Keeper>& keeper, const std::weak_ptr<VTRoom>& room) {
    for (;;) {
        // Noted before the slots are looked at, so that a pair added or a slot freed during the
        // look ends the wait below at once.
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(keeper->mutex);
            if (keeper->stop) {
                return;
            }
            seen = keeper->changes;
        }
        Clock::time_point next = Clock::time_point::max();
        bool asked = false;
        try {
            // When this is the last owner, the room client ends as it is let go here and stops the keeper.
            std::shared_ptr<VTRoom> self = room.lock();
            if (!self) {
                // The strong reference lives only inside the try block, so the keeper does not
                // hold the room client while it waits.
                return;
            }
            asked = self->askDuePairs(next);
        } catch (const std::exception&) {
            return;  // the room client is going away
        }
        // After an ask the slots are looked at again straight away, because next does not yet
        // include the time when that ask counts as lost.
        if (asked) {
            continue;
        }
        std::unique_lock<std::mutex> lock(keeper->mutex);
        const auto changed = [&] { return keeper->stop || keeper->changes != seen; };
        // No slot named a time, so there is nothing to wait for but a wake or the stop. Both waits
        // check the predicate under the mutex first, which covers a change made since the number
        // was noted.
        if (next == Clock::time_point::max()) {
            keeper->wake.wait(lock, changed);
        } else {
            keeper->wake.wait_until(lock, next, changed);
        }
    }
}

}  // namespace VELTRANO
