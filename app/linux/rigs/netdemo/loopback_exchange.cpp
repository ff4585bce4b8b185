#include "loopback_exchange.h"

#include <netc.h>
#include <netc_loopback.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace VELTRANO {

namespace {

constexpr int32_t kReplyTimeoutMs = 5000;
constexpr auto kArrivalTimeout = std::chrono::seconds(5);

// The callback runs on the socket layer's receiver thread and only notes the arrival.
std::mutex g_arrival_mutex;
std::condition_variable g_arrival_changed;
int32_t g_arrival_value = 0;
bool g_has_arrival = false;

void onDatagram(uint32_t /*slot*/, const netc_sock_cb_prm* prm) {
    std::lock_guard<std::mutex> lock(g_arrival_mutex);
    g_arrival_value = prm->value;
    g_has_arrival = true;
    g_arrival_changed.notify_all();
}

bool waitForArrival(int32_t* value) {
    std::unique_lock<std::mutex> lock(g_arrival_mutex);
    if (!g_arrival_changed.wait_for(lock, kArrivalTimeout, [] { return g_has_arrival; })) {
        return false;
    }
    *value = g_arrival_value;
    g_has_arrival = false;
    return true;
}

std::string endpointText(const netc_endpoint& endpoint) {
    char text[NETC_ADDR_TEXT_BYTES];
    if (netc_ntop(&endpoint.addr, text, sizeof text) != 0) {
        return "?";
    }
    return std::string(text) + ":" + std::to_string(endpoint.port);
}

std::string failure(const char* step, uint32_t code) {
    return std::string(step) + " failed: " + netc_ErrorName(code);
}

bool exchange(uint32_t ring_slot, const netc_endpoint& ring_local, uint32_t direct_slot,
              const std::function<void(const std::string&)>& report) {
    const char request[] = "hello from veltrano-netdemo";
    uint32_t result = netc_sendUdp(direct_slot, request, sizeof request - 1, &ring_local, 0);
    if (result != sizeof request - 1) {
        report(failure("send", result));
        return false;
    }
    report("sent " + std::to_string(result) + " bytes from socket " + std::to_string(direct_slot) + " to " +
           endpointText(ring_local));
    int32_t notice = 0;
    if (!waitForArrival(&notice)) {
        report("no arrival notice within 5 s");
        return false;
    }
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    netc_endpoint sender{};
    result = netc_recvUdpWithBuf(ring_slot, &data, &length, &sender);
    if (result != sizeof request - 1 || std::memcmp(data, request, length) != 0) {
        report(failure("receive from the ring", result));
        return false;
    }
    report("socket " + std::to_string(ring_slot) + " was notified of " + std::to_string(notice) +
           " bytes and took \"" + std::string(reinterpret_cast<const char*>(data), length) + "\" from " +
           endpointText(sender));

    const char reply[] = "reply";
    result = netc_sendUdp(ring_slot, reply, sizeof reply - 1, &sender, 0);
    if (result != sizeof reply - 1) {
        report(failure("reply", result));
        return false;
    }
    char buffer[NETC_MAX_DATAGRAM_BYTES];
    netc_endpoint replier{};
    result = netc_recvUdp(direct_slot, buffer, sizeof buffer, &replier, kReplyTimeoutMs);
    if (result != sizeof reply - 1 || std::memcmp(buffer, reply, result) != 0) {
        report(failure("receive the reply", result));
        return false;
    }
    report("socket " + std::to_string(direct_slot) + " received \"" + std::string(buffer, result) +
           "\" from " + endpointText(replier));
    return true;
}

}  // namespace

bool runLoopbackExchange(const std::function<void(const std::string&)>& report) {
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    opt.callback = onDatagram;
    netc_endpoint ring_local{};
    uint32_t ring_slot =
        netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), &opt, &ring_local);
    if (ring_slot >= NETC_SLOT_COUNT) {
        report(failure("create the callback socket", ring_slot));
        return false;
    }
    report("socket " + std::to_string(ring_slot) + " (callback, receive ring) bound to " +
           endpointText(ring_local));
    netc_endpoint direct_local{};
    uint32_t direct_slot =
        netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, &direct_local);
    bool is_ok = direct_slot < NETC_SLOT_COUNT;
    if (!is_ok) {
        report(failure("create the direct socket", direct_slot));
    } else {
        report("socket " + std::to_string(direct_slot) + " (direct) bound to " + endpointText(direct_local));
        is_ok = exchange(ring_slot, ring_local, direct_slot, report);
        netc_deleteSock(direct_slot);
    }
    netc_deleteSock(ring_slot);
    return is_ok;
}

}  // namespace VELTRANO
