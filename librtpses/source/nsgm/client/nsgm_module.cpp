#include "nsgm_internal.h"

#include "dtls_client.h"
#include "machdep/unix/nsgm_md.h"

#include <log_if.h>
#include <portcheck.h>
#include <vtinternallog.h>

#include <cstdio>

nsgm_module_rec g_nsgm;

namespace {

std::atomic<uint32_t> g_main_dtls{NSGM_NO_DTLS};
std::atomic<uint16_t> g_main_port{0};
uint32_t g_turns = 0; /* loop turns so far; manager thread only */

struct ErrorName {
    uint32_t code;
    const char* name;
};

constexpr ErrorName kErrorNames[] = {
#define NSGM_ERROR_NAME(name, value, text) {value, #name},
    NSGM_ERROR_TABLE(NSGM_ERROR_NAME)
#undef NSGM_ERROR_NAME
};

// Runs on the socket layer's receiver thread: it only notes that something arrived and wakes the loop,
// which then reads until the DTLS client reports nothing left.
void callback_udp(uint32_t slot, const netc_sock_cb_prm* prm) {
    if (prm == nullptr || prm->value < 0 || g_nsgm.state.load() != NSGM_MODULE_RUNNING) {
        return;
    }
    if (slot == g_main_dtls.load()) {
        g_nsgm.main_arrivals.fetch_add(1, std::memory_order_relaxed);
    }
    nsgm_md_main_wakeup();
}

void main_connection_turn() {
    const bool established = g_nsgm.main_dtls != NSGM_NO_DTLS && dtls_is_established(g_nsgm.main_dtls);
    if (established && !g_nsgm.main_was_established) {
        // The handshake just completed: handles waiting to enter need not wait for their next timer.
        for (auto& h : g_nsgm.handles) {
            if (h.state == NSGM_STATE_ENTERING) {
                h.next_action = g_nsgm.now;
            }
        }
    }
    g_nsgm.main_was_established = established;
}

void run_queued_requests() {
    for (;;) {
        nsgm_md_lock();
        if (g_nsgm.queue.empty()) {
            nsgm_md_unlock();
            return;
        }
        nsgm_request* request = g_nsgm.queue.front();
        g_nsgm.queue.pop_front();
        nsgm_md_unlock();
        request->result = request->worker(request->args);
        nsgm_md_wobj_signal(request->wobj);
    }
}

void nsgm_main() {
    while (g_nsgm.state.load() == NSGM_MODULE_RUNNING) {
        nsgm_md_lock();
        const bool has_requests = !g_nsgm.queue.empty();
        nsgm_md_unlock();
        int32_t limit = has_requests ? 0 : nsgm_sleep_limit();
        if (limit != 0 && nsgm_md_manual_clock_enabled()) {
            // Timers follow the manual clock; the real wait only keeps the DTLS retransmissions going.
            limit = limit < 0 ? 200 : (limit < 20 ? limit : 20);
        }
        nsgm_md_main_sleep(limit);
        g_nsgm.now = nsgm_md_get_tick();
        ++g_turns;
        main_connection_turn();
        nsgm_process_main_connection();
        for (uint32_t i = 0; i < NSGM_HANDLE_COUNT; ++i) {
            nsgm_handle_rec& h = g_nsgm.handles[i];
            if (h.state == NSGM_STATE_FREE) {
                continue;
            }
            if (h.join_dtls != NSGM_NO_DTLS) {
                const uint8_t* data = nullptr;
                uint32_t length = 0;
                for (int guard = 0; guard < 256; ++guard) {
                    if (dtls_recvDataWithBuf(h.join_dtls, &data, &length, nullptr) > DTLS_MAX_RECORD_BYTES) {
                        break;
                    }
                }
            }
            nsgm_receive_member_ports(h);
        }
        for (uint32_t i = 0; i < NSGM_HANDLE_COUNT; ++i) {
            if (g_nsgm.handles[i].state != NSGM_STATE_FREE) {
                nsgm_run_handle_timers(i);
            }
        }
        run_queued_requests();
    }
}

uint32_t api_end_module(void*) {
    nsgm_md_lock();
    g_nsgm.state.store(NSGM_MODULE_ENDING);
    while (!g_nsgm.queue.empty()) {
        nsgm_request* request = g_nsgm.queue.front();
        g_nsgm.queue.pop_front();
        request->result = NSGM_ERR_WRONG_STATE;
        nsgm_md_wobj_signal(request->wobj);
    }
    nsgm_md_unlock();
    for (uint32_t i = 0; i < NSGM_HANDLE_COUNT; ++i) {
        if (g_nsgm.handles[i].state != NSGM_STATE_FREE) {
            nsgm_close_handle(i);
        }
    }
    if (g_nsgm.main_dtls != NSGM_NO_DTLS) {
        dtls_delete_sock(g_nsgm.main_dtls);
        g_nsgm.main_dtls = NSGM_NO_DTLS;
        g_main_dtls.store(NSGM_NO_DTLS);
    }
    return 0;
}

uint32_t api_turn(void*) {
    return g_turns;
}

}  // namespace

void nsgm_reset_handle(nsgm_handle_rec& h) {
    h.state = NSGM_STATE_FREE;
    h.param = nsgm_group_param{};
    h.join_flags = 0;
    h.alive_hint = 0;
    h.list_out = nullptr;
    h.list_resend = h.list_deadline = 0;
    h.source_v4 = netc_addr{};
    h.source_v6 = netc_addr{};
    h.session_id = 0;
    h.previous_session_ids[0] = h.previous_session_ids[1] = 0;
    h.is_silent = false;
    h.next_alive = h.server_deadline = h.next_action = h.phase_deadline = 0;
    h.uses_main_connection = false;
    h.join_dtls = NSGM_NO_DTLS;
    h.join_port = 0;
    h.join_arrivals.store(0);
    h.portcheck[0] = h.portcheck[1] = netc_endpoint{};
    h.nat64_prefix = netc_addr{};
    h.nat64_prefix_bytes = 0;
    for (auto& m : h.members) {
        nsgm_reset_member(m);
    }
    nsgm_reset_trial(h);
}

const char* nsgm_ErrorName(uint32_t code) {
    static const char* const kRefused[] = {"NSGM_ERR_REFUSED_1", "NSGM_ERR_REFUSED_2", "NSGM_ERR_REFUSED_3",
                                           "NSGM_ERR_REFUSED_4", "NSGM_ERR_REFUSED_5", "NSGM_ERR_REFUSED_6",
                                           "NSGM_ERR_REFUSED_7", "NSGM_ERR_REFUSED_8", "NSGM_ERR_REFUSED_9"};
    if (code >= 0xFAEE0007u && code <= 0xFAEE000Fu) {
        return kRefused[code - 0xFAEE0007u];
    }
    for (const auto& entry : kErrorNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "unknown";
}

uint16_t nsgm_first_port_for_tick(uint32_t tick) {
    return static_cast<uint16_t>(NSGM_FIRST_PORT + tick % 40u);
}

uint16_t nsgm_next_port(void) {
    const uint16_t port = g_nsgm.port_counter;
    g_nsgm.port_counter =
        port >= NSGM_LAST_PORT ? static_cast<uint16_t>(NSGM_FIRST_PORT) : static_cast<uint16_t>(port + 1);
    return port;
}

uint32_t nsgm_create_socket(bool is_dtls, uint16_t* port) {
    netc_sock_create create{};
    netc_addr local{};
    if (nsgm_md_get_local_addr(&local)) {
        create.local.addr = local;
    } else {
        create.local.addr.family = g_nsgm.dual_stack ? NETC_AF_ANY : NETC_AF_INET4;
    }
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    opt.callback = callback_udp;
    const uint16_t start_port = g_nsgm.port_counter;
    uint32_t result = NSGM_ERR_FAILED;
    for (uint32_t attempt = 0; attempt < NSGM_PORT_ATTEMPTS; ++attempt) {
        create.local.port = nsgm_next_port();
        result = is_dtls ? dtls_create_sock(&create, &opt) : netc_createSock(&create, &opt);
        if (is_dtls ? result != DTLS_FAILED : result < NETC_SLOT_COUNT) {
            if (port != nullptr) {
                *port = create.local.port;
            }
            return result;
        }
        if (result == NETC_ERR_RESOURCES) {
            break;
        }
    }
    nsgm_debug_print(3, "create_socket failed sid start_port is_dtls", static_cast<int32_t>(result),
                     start_port, is_dtls ? 1 : 0);
    return NSGM_ERR_FAILED;
}

void nsgm_build_crc_table(uint32_t table[256]) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
}

uint32_t nsgm_crc32(const uint32_t table[256], const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i) {
        c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void nsgm_debug_print(uint32_t level, const char* message, int32_t a, int32_t b, int32_t c) {
    char line[1100];
    if (message == nullptr || snprintf(nullptr, 0, "%s", message) >= 1024) {
        return;
    }
    snprintf(line, sizeof line, "[%s]:%d %d %d", message, a, b, c);
    vtinternallog_addLine(VELTRANO::IVTInternalLog::NSGM, level, line);
}

uint32_t nsgm_request_api(nsgm_worker worker, void* args) {
    // The manager thread would wait on itself.
    if (nsgm_md_is_main_thread()) {
        return NSGM_ERR_WRONG_STATE;
    }
    nsgm_md_lock();
    if (g_nsgm.state.load() != NSGM_MODULE_RUNNING) {
        nsgm_md_unlock();
        return NSGM_ERR_WRONG_STATE;
    }
    const uint32_t wobj = nsgm_md_wobj_get();
    if (wobj == NSGM_MD_NO_WAIT_OBJECT) {
        nsgm_md_unlock();
        return NSGM_ERR_RESOURCES;
    }
    nsgm_request request{worker, args, wobj, 0xFAEE0000u};
    g_nsgm.queue.push_back(&request);
    nsgm_md_unlock();
    nsgm_md_main_wakeup();
    nsgm_md_wobj_wait(wobj);
    nsgm_md_wobj_free(wobj);
    return request.result;
}

uint32_t nsgm_InitModule(void) {
    if (g_nsgm.state.load() != NSGM_MODULE_STOPPED) {
        return NSGM_ERR_WRONG_STATE;
    }
    g_nsgm.queue.clear();
    g_nsgm.main_dtls = NSGM_NO_DTLS;
    g_main_dtls.store(NSGM_NO_DTLS);
    g_nsgm.main_arrivals.store(0);
    g_nsgm.main_port = 0;
    g_nsgm.main_was_established = false;
    g_nsgm.main_server = netc_endpoint{};
    g_nsgm.main_connect_started = false;
    g_nsgm.now = nsgm_md_get_tick();
    g_nsgm.port_counter = nsgm_first_port_for_tick(g_nsgm.now);
    g_nsgm.upnp_available = false;
    g_nsgm.upnp_enabled = false;
    for (auto& h : g_nsgm.handles) {
        nsgm_reset_handle(h);
    }
    for (auto& entry : g_nsgm.conninfo) {
        entry = nsgm_conninfo_entry{};
    }
    g_nsgm.conninfo_sequence = 0;

    netc_addr local{};
    if (nsgm_md_get_local_addr(&local)) {
        g_nsgm.dual_stack = false;
    } else {
        netc_local_addr found[4];
        const uint32_t count = netc_getLocalAddr(0, NETC_AF_INET6, found, 4);
        g_nsgm.dual_stack = count >= 1 && count <= 4;
    }
    log_if_init();
    if (dtls_init() != 0) {
        return NSGM_ERR_FAILED;
    }
    uint16_t port = 0;
    const uint32_t main_dtls = nsgm_create_socket(true, &port);
    if (main_dtls == NSGM_ERR_FAILED) {
        dtls_deinit();
        return NSGM_ERR_FAILED;
    }
    g_nsgm.main_dtls = main_dtls;
    g_main_dtls.store(main_dtls);
    g_nsgm.main_port = port;
    g_main_port.store(port);

    nsgm_build_crc_table(g_nsgm.crc_table);
    g_nsgm.main_users = 0;
    g_nsgm.reconnect_allowed = false;
    // Running before the thread starts, so that its loop does not end at once.
    g_nsgm.state.store(NSGM_MODULE_RUNNING);
    const uint32_t started = nsgm_md_init(nsgm_main);
    if (started != 0) {
        g_nsgm.state.store(NSGM_MODULE_STOPPED);
        dtls_delete_sock(main_dtls);
        g_nsgm.main_dtls = NSGM_NO_DTLS;
        g_main_dtls.store(NSGM_NO_DTLS);
        dtls_deinit();
        return started;
    }
    g_nsgm.upnp_available = nsgm_md_upnp_init() == 0;
    portchecker_init();
    return 0;
}

uint32_t nsgm_EndModule(void) {
    const uint32_t queued = nsgm_request_api(api_end_module, nullptr);
    if (queued != 0) {
        return queued;
    }
    if (g_nsgm.upnp_available) {
        nsgm_md_upnp_final();
        g_nsgm.upnp_available = false;
    }
    nsgm_md_final();
    g_nsgm.state.store(NSGM_MODULE_STOPPED);
    dtls_deinit();
    return 0;
}

uint32_t nsgm_test_run(uint32_t (*fn)(void* arg), void* arg) {
    return nsgm_request_api(fn, arg);
}

void nsgm_test_barrier(void) {
    // A request queued now may run at the end of the turn already under way, and so may one queued right
    // after it; a request that reports a later turn ran after that turn's timers, on a tick read since.
    const uint32_t first = nsgm_request_api(api_turn, nullptr);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t turn = nsgm_request_api(api_turn, nullptr);
        if (turn != first || turn >= 0xFAEE0000u) {
            return;
        }
    }
}

uint32_t nsgm_test_queue_length(void) {
    nsgm_md_lock();
    const auto length = static_cast<uint32_t>(g_nsgm.queue.size());
    nsgm_md_unlock();
    return length;
}

uint16_t nsgm_test_main_port(void) {
    return g_main_port.load();
}

void nsgm_set_main_connection(uint32_t dtls, uint16_t port) {
    g_nsgm.main_dtls = dtls;
    g_main_dtls.store(dtls);
    g_nsgm.main_port = port;
    g_main_port.store(port);
}
