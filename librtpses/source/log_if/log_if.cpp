/*
 * Turns a reported network failure into one event record and passes it to the installed sink. The
 * address is masked first, then one mutex is held while the module name is looked up, the record
 * is filled and the sink runs. Replacing the sink takes the same mutex, so once that returns the
 * old sink and its user pointer are no longer in use here.
 */
#include "log_if.h"

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
std::map<LOG_MODULE_TYPE, std::string> g_module_names;
log_if_event_sink g_sink = nullptr;
void* g_sink_user = nullptr;

/* Only the upper half of an address leaves the machine: enough to tell networks apart, not hosts. */
std::string masked_address_text(const netc_addr& remote) {
    netc_addr masked = remote;
    masked.scope_id = 0;
    // IPv4 bytes 10, 20, 30, 40 become 10, 20, 0, 0; any other family is treated as IPv6 and keeps
    // eight bytes.
    const size_t kept_bytes = remote.family == NETC_AF_INET4 ? 2 : 8;
    for (size_t i = kept_bytes; i < sizeof(masked.addr); ++i) {
        masked.addr[i] = 0;
    }
    char text[NETC_ADDR_TEXT_BYTES] = {};
    if (netc_ntop(&masked, text, sizeof(text)) != NETC_OK) {
        return std::string();
    }
    return std::string(text);
}

}  // namespace

void log_if_init(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_module_names = {
        {LOG_MODULE_NSGM, "nsgm"},
        {LOG_MODULE_RTP_AUD, "rtp_aud"},
        {LOG_MODULE_RTP_SES, "rtp_ses"},
        {LOG_MODULE_AUDFILE, "audfile"},
    };
}

void log_if_set_event_sink(log_if_event_sink sink, void* user) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = sink;
    g_sink_user = user;
}

void log_send_neterror(LOG_MODULE_TYPE module, int32_t kind, const netc_addr* remote, uint32_t code,
                       uint32_t local_id, uint32_t remote_id) {
    if (remote == nullptr) {
        return;
    }
    try {
        const std::string address = masked_address_text(*remote);
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_sink == nullptr) {
            return;
        }
        // Uses find, since indexing would add an empty entry for an unknown module.
        const auto name = g_module_names.find(module);
        const std::string module_name = name == g_module_names.end() ? std::string() : name->second;
        // Zeroed, so the first unused entry of each list has the null name that ends it.
        log_if_event_record record{};
        record.category = "debug";
        record.event_name = "internal_error";
        record.account_system = "None";
        record.value = kind;
        record.strings[0] = {"target_module", module_name.c_str()};
        record.strings[1] = {"remote_ip_upper", address.c_str()};
        record.integers[0] = {"local_rtpsesid", static_cast<int64_t>(local_id)};
        record.integers[1] = {"remote_rtpsesid", static_cast<int64_t>(remote_id)};
        // Widened from unsigned, so 0xFFFFFFFF arrives as 4294967295, not -1.
        record.integers[2] = {"error_code", static_cast<int64_t>(code)};
        (void)g_sink(&record, g_sink_user);
    } catch (...) {
        /* A report must never take its caller down; losing one usage event is acceptable. */
    }
}
