// A member that only opens a handle of the NAT-traversal manager, for the NAT64 detection in a namespace
// without IPv4: prints every usage event as "usage KIND MODULE ADDRESS CODE" and ends with "done" once a
// kind-5 event came (or after 20 s).
#include <log_if.h>
#include <netc.h>
#include <nsgm.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_detected = false;

int32_t printUsage(const log_if_event_record* record, void* /*user*/) {
    std::string module = "-";
    std::string address = "-";
    long long code = -1;
    for (const auto& field : record->strings) {
        if (field.name != nullptr && field.value != nullptr) {
            if (std::strcmp(field.name, "target_module") == 0) {
                module = field.value[0] != '\0' ? field.value : "-";
            } else if (std::strcmp(field.name, "remote_ip_upper") == 0) {
                address = field.value;
            }
        }
    }
    for (const auto& field : record->integers) {
        if (field.name != nullptr && std::strcmp(field.name, "error_code") == 0) {
            code = static_cast<long long>(field.value);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        std::printf("usage %d %s %s %lld\n", static_cast<int>(record->value), module.c_str(), address.c_str(),
                    code);
        std::fflush(stdout);
        if (record->value == 5) {
            g_detected = true;
        }
    }
    g_changed.notify_all();
    return 0;
}

void ignoreResult(uint32_t, NSGM_FNCD, uint32_t) {}
void ignoreEvent(uint32_t, NSGM_EVCD, void*) {}

}  // namespace

int main() {
    log_if_init();
    log_if_set_event_sink(printUsage, nullptr);
    if (netc_initModule() != 0 || nsgm_InitModule() != NSGM_OK) {
        std::printf("error start\n");
        return 1;
    }
    nsgm_group_param p{};
    p.server.port = 7274;
    netc_pton(NETC_AF_INET6, "2001:db8:64::1", &p.server.addr);
    std::snprintf(p.server_name, sizeof p.server_name, "rendezvous.test");
    p.realm_id = 7;
    std::snprintf(p.group_name, sizeof p.group_name, "nat64-room");
    p.port_count = 1;
    std::snprintf(p.member_text, sizeof p.member_text, "member-64");
    p.result_cb = ignoreResult;
    p.event_cb = ignoreEvent;
    const uint32_t handle = nsgm_CreateHandle(&p);
    std::printf("handle %u\n", handle);
    std::fflush(stdout);
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        g_changed.wait_for(lock, std::chrono::seconds(20), [] { return g_detected; });
    }
    if (handle < NSGM_HANDLE_COUNT) {
        nsgm_CloseHandle(handle);
    }
    nsgm_EndModule();
    netc_endModule();
    log_if_set_event_sink(nullptr, nullptr);
    std::printf("done\n");
    return 0;
}
