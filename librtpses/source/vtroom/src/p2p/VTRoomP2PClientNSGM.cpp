/*
 * Turns requests for a peer connection into handles of the NAT-traversal manager and reports how
 * each one ended. requestP2PConnection resolves the server, joins the group and records a deadline
 * under the handle, which doubles as the request id. The manager's static callbacks copy their
 * events into a queue; the maintenance turn takes them out, exports a connected member's ports or
 * notes the failure, and calls the requester back. Pending and closing entries share m_mutex,
 * while the host table, the process-wide instance and the parameters have locks of their own. A
 * client with a thread lives until endMaintenanceThread, because the thread holds a reference to
 * it.
 */
#include "VTRoomP2PClientNSGM.h"

#include <vtinternallog.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>

namespace VELTRANO {

namespace {

constexpr uint16_t kDefaultServerPort = 7274;
constexpr uint32_t kMemberClass = 2;
constexpr uint32_t kPortCount = 1;
constexpr uint32_t kCancelJoinAndList = 2;
constexpr uint32_t kConnected = NSGM_EVCD_MEMBER_CONNECTED;

// callbackEvent copies kEventDataBytes from an untyped pointer without knowing which structure is
// behind it. Both structures must be at least that long, or the copy would read past the end of
// the shorter one.
static_assert(sizeof(nsgm_member_info) >= VTRoomP2PClientNSGM::kEventDataBytes);
static_assert(sizeof(nsgm_recv_data) >= VTRoomP2PClientNSGM::kEventDataBytes);

using IntFields = std::map<std::string, int32_t>;
using TextFields = std::map<std::string, std::string>;

void p2pLog(const std::string& message, const IntFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::P2PCLIENT, level);
}
void p2pLog(const std::string& message, const TextFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::P2PCLIENT, level);
}

// Keeps the bits and changes only how they are read, so a code with its top bit set shows as
// negative in the log: 0x80000001 becomes -2147483647. Handles pass through here on their way into
// the event queue too, and runOnce ignores negative ones.
int32_t asInt(uint32_t value) {
    return static_cast<int32_t>(value);
}

std::string addrText(const netc_addr& addr) {
    char text[NETC_ADDR_TEXT_BYTES] = {};
    return netc_ntop(&addr, text, sizeof(text)) == NETC_OK ? std::string(text) : std::string();
}

/** A whole decimal number that fits, or false (an absent key is no number either). */
bool decimalOption(const std::map<std::string, std::string>& options, const char* key, uint32_t& out) {
    const auto found = options.find(key);
    if (found == options.end() || found->second.empty()) {
        return false;
    }
    const std::string& text = found->second;
    uint32_t value = 0;
    // from_chars stops at the first character that is no digit, so the end has to be checked as
    // well: "12" gives 12, "12x" stops early and fails, "-1" is no unsigned number and
    // "4294967296" is out of range. The output is written only on success, which lets a caller
    // preset a default.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

// Cuts the text to the field and ends it with a zero: "abcdef" in a field of 4 bytes becomes
// "abc". The field needs at least one byte, since fieldBytes - 1 would wrap round for zero.
void copyText(char* field, size_t fieldBytes, const std::string& text) {
    const size_t count = std::min(text.size(), fieldBytes - 1);
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

std::mutex g_instanceMutex;
std::shared_ptr<VTRoomP2PClientNSGM> g_instance;  // under g_instanceMutex

std::mutex g_hostMutex;
std::map<std::string, netc_addr> g_hostAddresses;  // under g_hostMutex

std::atomic<bool> g_localNetworkOnly{false};

}  // namespace

VTRoomP2PNsgmCalls VTRoomP2PNsgmCalls::manager() {
    VTRoomP2PNsgmCalls calls;
    calls.createHandle = nsgm_CreateHandle;
    calls.join = nsgm_Join;
    calls.closeHandle = nsgm_CloseHandle;
    calls.cancel = nsgm_Cancel;
    calls.bye = nsgm_Bye;
    calls.exportMember = nsgm_Export;
    calls.deleteSock = netc_deleteSock;
    return calls;
}

// ---- the interface's module-level operations

uint32_t IVTRoomP2PClient::initialize() {
    (void)nsgm_InitModule();
    // The flag is read here and nowhere else in the set-up, so setLocalNetworkOnly has to be
    // called before initialize to keep port mapping off; a later change counts from the next
    // initialize.
    if (g_localNetworkOnly.load()) {
        return NSGM_OK;
    }
    return nsgm_EnableUPnP(1);
}

uint32_t IVTRoomP2PClient::finalize() {
    return nsgm_EndModule();
}

void IVTRoomP2PClient::setLocalNetworkOnly(bool enabled) {
    g_localNetworkOnly.store(enabled);
}

bool IVTRoomP2PClient::isLocalNetworkOnly() {
    return g_localNetworkOnly.load();
}

// ---- instances

std::shared_ptr<VTRoomP2PClientNSGM> VTRoomP2PClientNSGM::getP2PClinetNSGMInstance() {
    // The lock stays held while the client is made, so two threads asking at the same time get the
    // same client and only one maintenance thread starts.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = create(VTRoomP2PClientOptions{});
    }
    return g_instance;
}

void VTRoomP2PClientNSGM::endP2PClinetNSGMInstance() {
    // The instance is taken out under the lock but stopped after it is released. Stopping joins
    // the maintenance thread, whose result callbacks may ask for the process-wide client and so
    // need g_instanceMutex; joining with the mutex held could then wait for ever.
    std::shared_ptr<VTRoomP2PClientNSGM> instance;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = std::move(g_instance);
    }
    if (instance) {
        instance->endMaintenanceThread();
    }
}

std::shared_ptr<VTRoomP2PClientNSGM> VTRoomP2PClientNSGM::create(VTRoomP2PClientOptions options) {
    // Read before the options are moved into the client, after which this copy can no longer be
    // relied on.
    const bool startThread = options.startThread;
    auto client = std::make_shared<VTRoomP2PClientNSGM>(std::move(options));
    if (startThread) {
        // The thread keeps the client alive for as long as it runs.
        client->m_thread = std::thread([self = client] { self->maintenanceLoop(); });
    }
    return client;
}

VTRoomP2PClientNSGM::VTRoomP2PClientNSGM(VTRoomP2PClientOptions options) : m_options(std::move(options)) {}

VTRoomP2PClientNSGM::~VTRoomP2PClientNSGM() {
    // The thread holds a reference: it has ended (or never ran) by now.
    if (m_thread.joinable()) {
        // Reached when the thread itself drops the last reference as it ends: the thread object
        // still counts as joinable then, a thread cannot join itself, and destroying a joinable
        // std::thread would terminate the process.
        m_thread.detach();
    }
}

void VTRoomP2PClientNSGM::setHostAddress(const std::string& name, const netc_addr& addr) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_hostAddresses[name] = addr;
}

void VTRoomP2PClientNSGM::clearHostAddresses() {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_hostAddresses.clear();
}

int64_t VTRoomP2PClientNSGM::nowMs() const {
    if (m_options.nowMs) {
        return m_options.nowMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool VTRoomP2PClientNSGM::resolve(const std::string& host, netc_addr& out) {
    // A resolver from the options replaces both other sources. Without one, the process-wide host
    // table is looked at first and the system resolver is asked only for names it lacks, after the
    // table's lock has been released.
    if (m_options.resolve) {
        return m_options.resolve(host, out);
    }
    {
        std::lock_guard<std::mutex> lock(g_hostMutex);
        const auto found = g_hostAddresses.find(host);
        if (found != g_hostAddresses.end()) {
            out = found->second;
            return true;
        }
    }
    netc_addr addr{};
    const uint32_t count = netc_rslvHostAddr(NETC_AF_ANY, host.c_str(), &addr, 1);
    // Zero means no address was found, and a number above NETC_SLOT_COUNT is not accepted as a
    // count either. The caller's address is left untouched in both cases.
    if (count == 0 || count > NETC_SLOT_COUNT) {
        return false;
    }
    out = addr;
    return true;
}

void VTRoomP2PClientNSGM::setParam(const P2PClientParam& param) {
    std::lock_guard<std::mutex> lock(m_paramMutex);
    m_param = param;
}

// ---- requests

int32_t VTRoomP2PClientNSGM::requestP2PConnection(const P2PConnectionParam& param,
                                                  const std::shared_ptr<IVTRoomP2PResultCallback>& callback) {
    nsgm_group_param group{};
    // Port 0 in the request stands for "not given" and selects the default port.
    const uint16_t port = param.serverPort == 0 ? kDefaultServerPort : param.serverPort;
    copyText(group.member_text, sizeof(group.member_text), param.clientId);

    netc_addr server{};
    // Names are resolved before a handle exists and before m_mutex is taken: a failure here has
    // nothing to undo, and a slow lookup does not hold up the maintenance thread, which needs that
    // mutex in every turn.
    if (!resolve(param.serverHost, server)) {
        p2pLog("requestP2PConnection failed resolve addr", TextFields{{"host", param.serverHost}},
               IVTInternalLog::ERR);
        return -1;
    }
    p2pLog("requestP2PConnection:Resolved NSGM server address",
           TextFields{{"host", param.serverHost}, {"addr", addrText(server)}, {"port", std::to_string(port)}},
           IVTInternalLog::INFO);
    group.server.addr = server;
    group.server.port = port;

    copyText(group.group_name, sizeof(group.group_name), param.pairingTicket);
    group.member_class = kMemberClass;
    group.port_count = kPortCount;

    uint32_t realm = 0;
    group.realm_id = decimalOption(param.options, "realm", realm) ? realm : 0;
    uint32_t v6fallback = 1;  // kept when the option is absent or no number
    (void)decimalOption(param.options, "v6fallback", v6fallback);
    // Any number but zero switches the extension on: "0" gives 0, "7" gives 1, and "abc" or a
    // missing option keeps the preset 1. The realm above works the other way round, with 0 as its
    // fallback.
    group.use_ipv6_ext = v6fallback != 0 ? 1 : 0;

    // Port-check servers: handed over only when both names resolve, else the manager's defaults apply.
    std::array<netc_endpoint, 2> portcheck{};
    std::shared_ptr<UriDataSource> uris;
    {
        std::lock_guard<std::mutex> lock(m_paramMutex);
        // The parameters hold the source weakly, so it may be gone by now, in which case no
        // port-check servers are set. The strong reference taken here keeps it alive while it is
        // used outside the lock.
        uris = m_param.uriDataSource.lock();
    }
    if (uris) {
        const std::string names[2] = {uris->getPcs1Address(), uris->getPcs2Address()};
        const auto pcsPort = static_cast<uint16_t>(uris->getPcsPort());
        if (!names[0].empty() && !names[1].empty()) {
            bool both = true;
            for (size_t i = 0; i < 2; ++i) {
                netc_addr addr{};
                if (!resolve(names[i], addr)) {
                    both = false;
                    continue;
                }
                portcheck[i].addr = addr;
                portcheck[i].port = pcsPort;
                p2pLog(i == 0 ? "requestP2PConnection:resolved portcheck server 1"
                              : "requestP2PConnection:resolved portcheck server 2",
                       TextFields{
                           {"host", names[i]}, {"addr", addrText(addr)}, {"port", std::to_string(pcsPort)}},
                       IVTInternalLog::INFO);
            }
            if (both) {
                // Points into the local array, which is declared at function level so that it is
                // still there when the handle is created and joined below.
                group.portcheck_servers = portcheck.data();
            }
        }
    }

    // Held from here until the entry is stored. The manager may report on the new handle while
    // join is still running; runOnce needs the same mutex to look the handle up, so it waits and
    // finds the entry instead of dropping the event as unknown.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Handles of connected requests that are waiting out their close delay are closed early, ahead
    // of the new join, whatever time they have left.
    for (const auto& [hndl, entry] : m_closingEntries) {
        (void)m_options.calls.closeHandle(static_cast<uint32_t>(hndl));
        p2pLog("nsgm CloseHandle before join",
               TextFields{{"hndl", std::to_string(hndl)},
                          {"roomId", entry.param.roomId},
                          {"pairingTicket", entry.param.pairingTicket}},
               IVTInternalLog::DEBUG);
    }
    m_closingEntries.clear();

    group.result_cb = cbfunc;
    group.event_cb = cbevent;
    copyText(group.server_name, sizeof(group.server_name), param.serverHost);
    // A failed creation passes its code on as the handle, so that the join fails with it.
    const uint32_t handle = m_options.calls.createHandle(&group);
    const uint32_t joined = m_options.calls.join(handle);
    p2pLog("nsgm join", IntFields{{"hndl", asInt(handle)}, {"err", asInt(joined)}},
           joined == NSGM_OK ? IVTInternalLog::INFO : IVTInternalLog::ERR);
    if (joined != NSGM_OK) {
        // A refused join would otherwise hold its handle: 13 refusals would use every one.
        if (handle < NSGM_HANDLE_COUNT) {
            (void)m_options.calls.closeHandle(handle);
        }
        return -1;
    }
    RequestingEntry entry;
    entry.param = param;
    entry.callback = callback;
    // The deadline is a point on the monotonic clock, not a duration. With the clock at 5000, a
    // timeout of 0 and the default of 20000, the request is given up from 25000 on.
    entry.deadlineMs = nowMs() + (param.timeout == 0 ? m_options.defaultTimeoutMs : param.timeout);
    m_requestingEntries[static_cast<int32_t>(handle)] = std::move(entry);
    return static_cast<int32_t>(handle);
}

// Ends a request without reporting a result: the entry is erased, so later events for the handle
// find nothing. A negative id is answered with 0 and touches nothing; any other id gives 1,
// whether or not it was still pending.
int32_t VTRoomP2PClientNSGM::cancelP2PConnection(int32_t requestId) {
    if (requestId < 0) {
        return 0;
    }
    const auto hndl = static_cast<uint32_t>(requestId);
    (void)m_options.calls.cancel(hndl, kCancelJoinAndList);
    (void)m_options.calls.bye(hndl);
    (void)m_options.calls.closeHandle(hndl);
    p2pLog("cancelP2PConnection", IntFields{{"id", requestId}}, IVTInternalLog::INFO);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_requestingEntries.erase(requestId);
    return 1;
}

// ---- the manager's callbacks

namespace {

/** The process-wide client when it exists. The manager's callbacks use it: one that arrives after the
 *  client was ended (the cancels of its stop answer late) must not start a new client whose thread
 *  nobody ends. */
std::shared_ptr<VTRoomP2PClientNSGM> runningInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    return g_instance;
}

}  // namespace

void VTRoomP2PClientNSGM::cbfunc(uint32_t hndl, NSGM_FNCD fncd, uint32_t retval) {
    // Without a running client the callback is only logged. resultFunction writes the same log
    // line itself, so each callback is logged once on either path.
    if (auto client = runningInstance()) {
        client->resultFunction(hndl, fncd, retval);
    } else {
        p2pLog("NSGM cbfunc",
               IntFields{{"hndl", asInt(hndl)}, {"fncd", asInt(fncd)}, {"retval", asInt(retval)}},
               IVTInternalLog::INFO);
    }
}

void VTRoomP2PClientNSGM::cbevent(uint32_t hndl, NSGM_EVCD evcd, void* data) {
    p2pLog("NSGM cbevent", IntFields{{"hndl", asInt(hndl)}, {"evcd", asInt(evcd)}}, IVTInternalLog::INFO);
    if (auto client = runningInstance()) {
        client->callbackEvent(asInt(hndl), evcd, data);
    }
}

void VTRoomP2PClientNSGM::resultFunction(uint32_t hndl, NSGM_FNCD fncd, uint32_t retval) {
    p2pLog("NSGM cbfunc", IntFields{{"hndl", asInt(hndl)}, {"fncd", asInt(fncd)}, {"retval", asInt(retval)}},
           IVTInternalLog::INFO);
    // A join that went well says nothing yet, since the outcome comes as an event. A cancelled one
    // is left out because giving up and cancelling both cause it, and those requests have already
    // been dealt with.
    if (fncd == NSGM_FNCD_JOIN && retval != NSGM_OK && retval != NSGM_ERR_CANCELLED) {
        // A join that fails later ends the request as a failed connection.
        callbackEvent(asInt(hndl), NSGM_EVCD_MEMBER_FAILED, nullptr);
    }
}

void VTRoomP2PClientNSGM::callbackEvent(int32_t hndl, uint32_t evcd, const void* data) {
    NsgmCbEvent event;
    event.hndl = hndl;
    event.evcd = evcd;
    // The bytes are copied because the event is handled later, on another thread, when the
    // manager's callback has long returned. The pointer must lead to at least kEventDataBytes
    // readable bytes.
    if (data != nullptr) {
        event.hasData = true;
        std::memcpy(event.data.data(), data, kEventDataBytes);
    }
    m_eventQueue.post(event);
}

// ---- maintenance

void VTRoomP2PClientNSGM::maintenanceLoop() {
    // Runs turns until a stop is asked for, then gives up what is still pending on this same
    // thread, so that those requesters get a result as well.
    while (runOnce(m_options.tickMs)) {
    }
    giveUpAll();
}

bool VTRoomP2PClientNSGM::runOnce(int64_t waitMs) {
    NsgmCbEvent event;
    // The wait ends with an event or after waitMs. The stop flag is looked at only afterwards, so
    // that the marker posted by endMaintenanceThread wakes the thread and ends it at once; an
    // event taken out in that turn is dropped, and giveUpAll answers for its request.
    const bool hasEvent = m_eventQueue.get(event, waitMs);
    if (m_stopRequested.load()) {
        return false;
    }
    if (hasEvent && event.hndl >= 0) {
        RequestingEntry entry;
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            const auto it = m_requestingEntries.find(event.hndl);
            // Member data, a member that left and group data say nothing about this request's outcome:
            // it keeps waiting (dropping it would leave the room's ticket pending for ever).
            const bool decides = event.evcd != NSGM_EVCD_DATA && event.evcd != NSGM_EVCD_MEMBER_LEFT &&
                                 event.evcd != NSGM_EVCD_GROUP_DATA;
            if (it != m_requestingEntries.end() && decides) {
                // Taken out of the map before it is processed, which is what limits a request to
                // one result: a second deciding event for the same handle finds no entry.
                entry = std::move(it->second);
                m_requestingEntries.erase(it);
                found = true;
            }
        }
        if (found) {
            // Runs without m_mutex, since the export and the requester's callback may take time
            // and other threads must be able to make or cancel requests meanwhile.
            processPostRecvEvent(event, std::move(entry));
        }
    }
    // Deadlines are checked every turn: steady events must not postpone a time-out.
    expireDue();
    return true;
}

void VTRoomP2PClientNSGM::processPostRecvEvent(const NsgmCbEvent& event, RequestingEntry entry) {
    P2PResult result;
    result.requestId = event.hndl;
    // Result codes sent from here: 0 for connected and exported, 2 when the group was left, the
    // server fell silent or the event lies beyond the known ones, and 3 for the rest, including an
    // export that failed. Code 1 comes from giveUp.
    result.resultCode = 3;
    result.remoteClientId = entry.param.remoteClientId;
    result.ticketId = entry.param.pairingTicket;
    result.roomId = entry.param.roomId;
    const auto hndl = static_cast<uint32_t>(event.hndl);

    bool failed = true;
    if (event.evcd == kConnected) {
        uint32_t memberId = 0;
        // The member's id is read from the first four bytes of the event data; without data it
        // stays 0.
        if (event.hasData) {
            std::memcpy(&memberId, event.data.data(), sizeof(memberId));
        }
        nsgm_export_info info{};
        const uint32_t err = m_options.calls.exportMember(hndl, memberId, &info);
        p2pLog("processPostRecvEvent Export",
               TextFields{{"err", std::to_string(err)},
                          {"hndl", std::to_string(event.hndl)},
                          {"memberId", std::to_string(memberId)},
                          {"roomId", entry.param.roomId},
                          {"pairingTicket", entry.param.pairingTicket}},
               err == NSGM_OK ? IVTInternalLog::INFO : IVTInternalLog::ERR);
        if (err == NSGM_OK) {
            // The manager's count is capped at the size of the array it describes, so that the
            // loop cannot run past info.ports.
            const uint32_t ports = std::min<uint32_t>(info.port_count, NSGM_MAX_PORTS);
            for (uint32_t i = 0; i < ports; ++i) {
                const nsgm_export_port& port = info.ports[i];
                endpointPair pair{};
                pair.src.addr = info.local_addr;
                pair.src.port = port.local_port;
                pair.dst.addr = info.member_addr;
                pair.dst.port = port.member_port;
                result.endpointPairs.push_back(pair);
                // The session engine binds this port next.
                (void)m_options.calls.deleteSock(port.socket_slot);
                p2pLog("processPostRecvEvent Export Pairs",
                       TextFields{{"src port", std::to_string(pair.src.port)},
                                  {"src addr", addrText(pair.src.addr)},
                                  {"dst port", std::to_string(pair.dst.port)},
                                  {"dst addr", addrText(pair.dst.addr)}},
                       IVTInternalLog::DEBUG);
            }
            result.resultCode = 0;
            failed = false;
            RequestingEntry closing = entry;
            // The entry is reused with a new meaning for its deadline: the time to close the
            // handle. Connected at 30000 with a delay of 8000, it is closed from 38000 on, or
            // earlier when another request is made.
            closing.deadlineMs = nowMs() + m_options.closeDelayMs;
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_closingEntries[event.hndl] = std::move(closing);
        }
    } else if (event.evcd == NSGM_EVCD_LEFT_GROUP || event.evcd == NSGM_EVCD_SERVER_SILENT ||
               event.evcd > NSGM_EVCD_GROUP_DATA) {
        result.resultCode = 2;
    }
    if (failed) {
        p2pLog("processPostRecvEvent error",
               TextFields{{"resultCode", std::to_string(result.resultCode)},
                          {"hndl", std::to_string(event.hndl)},
                          {"evcd", std::to_string(event.evcd)},
                          {"roomId", entry.param.roomId},
                          {"pairingTicket", entry.param.pairingTicket}},
               IVTInternalLog::ERR);
        (void)m_options.calls.closeHandle(hndl);
    }
    report(entry, result);
}

void VTRoomP2PClientNSGM::report(const RequestingEntry& entry, const P2PResult& result) {
    // The requester is held weakly and may be gone, in which case the result is dropped.
    if (auto callback = entry.callback.lock()) {
        callback->onP2PResultCallback(entry.param.context, result);
    }
}

// Cancels the join, says goodbye to the group and closes the handle last, as the two calls before
// it still need it. The requester then gets result 1. The caller must already have taken the entry
// out of the pending map.
void VTRoomP2PClientNSGM::giveUp(int32_t hndl, const RequestingEntry& entry) {
    p2pLog("maintain timeout",
           TextFields{{"id", std::to_string(hndl)},
                      {"remoteClientId", entry.param.remoteClientId},
                      {"roomId", entry.param.roomId},
                      {"ticket", entry.param.pairingTicket}},
           IVTInternalLog::INFO);
    const auto handle = static_cast<uint32_t>(hndl);
    (void)m_options.calls.cancel(handle, kCancelJoinAndList);
    (void)m_options.calls.bye(handle);
    (void)m_options.calls.closeHandle(handle);
    P2PResult result;
    result.requestId = hndl;
    result.resultCode = 1;
    result.remoteClientId = entry.param.remoteClientId;
    result.ticketId = entry.param.pairingTicket;
    result.roomId = entry.param.roomId;
    report(entry, result);
}

void VTRoomP2PClientNSGM::expireDue() {
    const int64_t now = nowMs();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_requestingEntries.begin(); it != m_requestingEntries.end();) {
        if (now >= it->second.deadlineMs) {
            const int32_t hndl = it->first;
            const RequestingEntry entry = std::move(it->second);
            // Erased before giveUp, so that a callback which calls back into this client finds the
            // request already gone and cannot have it reported twice.
            it = m_requestingEntries.erase(it);
            giveUp(hndl, entry);  // the lock is recursive: the callback may call this client again
        } else {
            ++it;
        }
    }
    // Connected requests have had their result already, so their handles are closed without a
    // further report.
    for (auto it = m_closingEntries.begin(); it != m_closingEntries.end();) {
        if (now >= it->second.deadlineMs) {
            (void)m_options.calls.closeHandle(static_cast<uint32_t>(it->first));
            p2pLog("nsgm CloseHandle by closeTimeout",
                   TextFields{{"hndl", std::to_string(it->first)},
                              {"roomId", it->second.param.roomId},
                              {"pairingTicket", it->second.param.pairingTicket}},
                   IVTInternalLog::DEBUG);
            it = m_closingEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void VTRoomP2PClientNSGM::giveUpAll() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::map<int32_t, RequestingEntry> entries;
    // The pending map is emptied in one step and the copy is walked, so requests made or cancelled
    // from inside a callback do not disturb the loop.
    entries.swap(m_requestingEntries);
    for (const auto& [hndl, entry] : entries) {
        giveUp(hndl, entry);
    }
    // Lets a client without a thread take turns through runOnce again after it was stopped.
    m_stopRequested = false;
}

void VTRoomP2PClientNSGM::endMaintenanceThread() {
    // The flag is set before the empty event is posted: the event wakes a waiting thread, which
    // must then find the flag or it would go back to waiting for a whole tick.
    m_stopRequested = true;
    m_eventQueue.post(NsgmCbEvent{});
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // The client's own thread cannot join itself. With the flag set, its loop ends after
            // the current turn and gives up the pending requests on its own.
            return;
        }
        m_thread.join();
    } else {
        // No thread is there to do it, because none was started or it has been joined already, so
        // the pending requests are given up on the caller's thread.
        giveUpAll();
    }
}

size_t VTRoomP2PClientNSGM::pendingCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_requestingEntries.size();
}

size_t VTRoomP2PClientNSGM::closingCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_closingEntries.size();
}

}  // namespace VELTRANO
