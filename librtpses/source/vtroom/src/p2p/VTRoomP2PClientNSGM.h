#pragma once

// The peer-to-peer client over the NAT-traversal manager: one manager handle per request, joined to the
// rendezvous group the ticket names; the manager's callbacks are queued to a maintenance thread of the
// client's own, which exports a connected member's sockets, gives a request up when its time has run
// out and reports one result per request.

#include "IVTRoomP2PClient.h"

#include <mqueue.h>
#include <netc.h>
#include <nsgm.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO {

/** The manager and socket-layer calls the client makes; the defaults are the real ones. Tests script
 *  them to drive the client through outcomes a live manager cannot be made to produce on demand. */
struct VTRoomP2PNsgmCalls {
    std::function<uint32_t(const nsgm_group_param*)> createHandle;
    std::function<uint32_t(uint32_t)> join;
    std::function<uint32_t(uint32_t)> closeHandle;
    std::function<uint32_t(uint32_t, uint32_t)> cancel;
    std::function<uint32_t(uint32_t)> bye;
    std::function<uint32_t(uint32_t, uint32_t, nsgm_export_info*)> exportMember;
    std::function<uint32_t(uint32_t)> deleteSock;

    static VTRoomP2PNsgmCalls manager();
};

struct VTRoomP2PClientOptions {
    VTRoomP2PNsgmCalls calls = VTRoomP2PNsgmCalls::manager();
    // Host name to one address; empty: the host addresses set for the process, then the system resolver.
    std::function<bool(const std::string& host, netc_addr& out)> resolve;
    // Milliseconds of a monotonic clock; empty: the steady clock.
    std::function<int64_t()> nowMs;
    uint32_t tickMs = 500;  // longest wait of the maintenance thread for an event
    uint32_t defaultTimeoutMs = 20000;
    uint32_t closeDelayMs = 8000;  // a connected request's handle stays open this long
    bool startThread = true;       // false: the owner drives the turns with runOnce (tests)
};

class VTRoomP2PClientNSGM final : public IVTRoomP2PClient,
                                  public std::enable_shared_from_this<VTRoomP2PClientNSGM> {
public:
    static constexpr size_t kEventDataBytes = 136;

    /** One manager callback on its way to the maintenance thread; `hndl` -1 is the stop marker. */
    struct NsgmCbEvent {
        int32_t hndl = -1;
        uint32_t evcd = 0;
        bool hasData = false;
        std::array<uint8_t, kEventDataBytes> data{};
    };

    /** The process-wide client, made on first use with the real manager calls. Any thread. */
    static std::shared_ptr<VTRoomP2PClientNSGM> getP2PClinetNSGMInstance();
    /** Stops the process-wide client's thread (pending requests are given up with result 1) and lets
     *  the next getP2PClinetNSGMInstance make a new one. Any thread but the client's own. */
    static void endP2PClinetNSGMInstance();

    /** A client of its own (tests); with `startThread` its maintenance thread runs until
     *  endMaintenanceThread. */
    static std::shared_ptr<VTRoomP2PClientNSGM> create(VTRoomP2PClientOptions options);

    /** Names that resolve to a fixed address in this process, ahead of the system resolver (a local
     *  rendezvous server under the name its certificate carries). Any thread. */
    static void setHostAddress(const std::string& name, const netc_addr& addr);
    static void clearHostAddresses();

    explicit VTRoomP2PClientNSGM(VTRoomP2PClientOptions options);
    ~VTRoomP2PClientNSGM() override;
    VTRoomP2PClientNSGM(const VTRoomP2PClientNSGM&) = delete;
    VTRoomP2PClientNSGM& operator=(const VTRoomP2PClientNSGM&) = delete;
    VTRoomP2PClientNSGM(VTRoomP2PClientNSGM&&) = delete;
    VTRoomP2PClientNSGM& operator=(VTRoomP2PClientNSGM&&) = delete;

    void setParam(const P2PClientParam& param) override;
    int32_t requestP2PConnection(const P2PConnectionParam& param,
                                 const std::shared_ptr<IVTRoomP2PResultCallback>& callback) override;
    int32_t cancelP2PConnection(int32_t requestId) override;

    /** The manager's callbacks (manager thread): they log and queue. */
    static void cbfunc(uint32_t hndl, NSGM_FNCD fncd, uint32_t retval);
    static void cbevent(uint32_t hndl, NSGM_EVCD evcd, void* data);
    /** What cbfunc and cbevent do, on this client. Any thread. */
    void resultFunction(uint32_t hndl, NSGM_FNCD fncd, uint32_t retval);
    void callbackEvent(int32_t hndl, uint32_t evcd, const void* data);

    /** One turn of the maintenance loop: waits at most `waitMs` for an event, handles it, then gives up
     *  or closes what is due. False once a stop was asked for. The thread's loop, or a test. */
    bool runOnce(int64_t waitMs);

    /** Stops the maintenance thread and gives every pending request up (result 1). Not from the
     *  client's own thread. */
    void endMaintenanceThread();

    /** Requests waiting for a result, and connected handles waiting to be closed (diagnostics). */
    size_t pendingCount() const;
    size_t closingCount() const;

private:
    struct RequestingEntry {
        P2PConnectionParam param;
        std::weak_ptr<IVTRoomP2PResultCallback> callback;
        int64_t deadlineMs = 0;  // monotonic: given up (or, when connected, closed) from here on
    };

    void maintenanceLoop();
    void processPostRecvEvent(const NsgmCbEvent& event, RequestingEntry entry);
    void giveUp(int32_t hndl, const RequestingEntry& entry);
    void expireDue();
    void giveUpAll();
    bool resolve(const std::string& host, netc_addr& out);
    int64_t nowMs() const;
    void report(const RequestingEntry& entry, const P2PResult& result);

    std::map<int32_t, RequestingEntry> m_requestingEntries;
    std::map<int32_t, RequestingEntry> m_closingEntries;
    mutable std::recursive_mutex m_mutex;
    std::thread m_thread;
    std::mutex m_paramMutex;
    P2PClientParam m_param;  // under m_paramMutex
    std::atomic<bool> m_stopRequested{false};
    mqueue::MessageQueue<NsgmCbEvent> m_eventQueue;
    const VTRoomP2PClientOptions m_options;
};

}  // namespace VELTRANO
