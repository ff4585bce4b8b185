#pragma once
/*
 * Records and functions shared by the manager's source files. Everything here runs on the manager thread
 * unless it says otherwise.
 */

#include "nsgm.h"

#include <atomic>
#include <cstdint>
#include <deque>

enum : uint32_t {
    NSGM_MODULE_STOPPED = 0,
    NSGM_MODULE_RUNNING = 1,
    NSGM_MODULE_ENDING = 2,

    NSGM_STATE_FREE = 0,
    NSGM_STATE_CREATED = 1,
    NSGM_STATE_ENTERING = 2,
    NSGM_STATE_REGISTERING = 3,
    NSGM_STATE_JOINED = 4,

    NSGM_NO_DTLS = 0xFFFFFFFFu,
    NSGM_CONNINFO_ENTRIES = 5,
    NSGM_FIRST_PORT = 15004,
    NSGM_LAST_PORT = 15044,
    NSGM_PORT_ATTEMPTS = 17,

    NSGM_HEADER_BYTES = 200,
};

/* Message types of the rendezvous protocol. */
enum : uint8_t {
    NSGM_MSG_ALIVE = 0,
    NSGM_MSG_LIST_REQUEST = 1,
    NSGM_MSG_LIST_ANSWER = 2,
    NSGM_MSG_ENTER = 3,
    NSGM_MSG_LEAVE = 4,
    NSGM_MSG_ENTER_ANSWER = 5,
    NSGM_MSG_PORT = 6,
    NSGM_MSG_NOTIFY = 12,
};

/* Timers, in milliseconds. */
enum : uint32_t {
    NSGM_ALIVE_INTERVAL_MS = 12000,
    NSGM_ALIVE_FAST_MS = 2000,
    NSGM_SERVER_SILENCE_MS = 40000,
    NSGM_JOIN_FIRST_ACTION_MS = 50,
    NSGM_JOIN_PHASE_MS = 8050,
    NSGM_REGISTER_PHASE_MS = 8000,
    NSGM_RESEND_MS = 500,
    NSGM_RECONNECT_STEP_MS = 20,
    NSGM_RECONNECT_WINDOW_MS = 4000,
    NSGM_LIST_DEADLINE_MS = 4000,
    NSGM_LEAVE_REPEAT_MS = 50,
    NSGM_SEND_RETRY_MS = 10,
};

struct nsgm_member_rec {
    uint32_t state; /* 0 free, else in use (member connections fill the rest) */
    nsgm_member_info info;
};

struct nsgm_handle_rec {
    uint32_t state;
    nsgm_group_param param;
    uint32_t join_flags;
    uint32_t alive_hint;

    nsgm_member_list* list_out; /* non-null while a member list is pending */
    uint32_t list_resend;
    uint32_t list_deadline;

    netc_addr source_v4; /* family 0 when none */
    netc_addr source_v6;

    uint32_t session_id;
    uint32_t previous_session_ids[2];

    bool is_silent;
    uint32_t next_alive;
    uint32_t server_deadline;
    uint32_t next_action;
    uint32_t phase_deadline;
    bool uses_main_connection;

    uint32_t join_dtls; /* per-trial join connection, NSGM_NO_DTLS when none */
    uint16_t join_port;
    std::atomic<uint32_t> join_arrivals;

    netc_endpoint portcheck[2];
    netc_addr nat64_prefix;
    uint32_t nat64_prefix_bytes;

    nsgm_member_rec members[NSGM_MEMBER_COUNT];
};

struct nsgm_conninfo_entry {
    bool used;
    uint32_t session_id;
    uint32_t member_id;
    netc_endpoint server;
    uint32_t realm_id;
    char group_name[NSGM_GROUP_NAME_BYTES];
    uint8_t group_key[NSGM_GROUP_KEY_BYTES];
    uint8_t group_data[NSGM_GROUP_DATA_BYTES];
    uint32_t group_key_len;
    uint32_t group_data_len;
    uint32_t sequence;
};

struct nsgm_request;
typedef uint32_t (*nsgm_worker)(void* args);

/* One queued call; lives on the caller's stack until its wait object is signalled. */
struct nsgm_request {
    nsgm_worker worker;
    void* args;
    uint32_t wobj;
    uint32_t result;
};

struct nsgm_module_rec {
    std::atomic<uint32_t> state;
    std::deque<nsgm_request*> queue; /* guarded by nsgm_md_lock */

    uint32_t main_dtls;
    std::atomic<uint32_t> main_arrivals;
    uint16_t main_port;
    bool main_was_established;
    netc_endpoint main_server; /* where the main connection was last connected to */
    bool main_connect_started;

    uint16_t port_counter;
    bool dual_stack;
    bool upnp_available;
    bool upnp_enabled;

    nsgm_handle_rec handles[NSGM_HANDLE_COUNT];
    nsgm_conninfo_entry conninfo[NSGM_CONNINFO_ENTRIES];
    uint32_t conninfo_sequence;

    uint32_t main_users; /* guarded by nsgm_md_lock */
    bool reconnect_allowed;

    uint32_t crc_table[256];
    uint32_t now; /* tick read at the start of the current loop turn */
};

extern nsgm_module_rec g_nsgm;

/* nsgm_module.cpp */
uint32_t nsgm_request_api(nsgm_worker worker, void* args);
/** Opens a socket on the next free port of the counter: a DTLS socket or a plain one. The handle or slot,
 *  or NSGM_ERR_FAILED; *port receives the port used. */
uint32_t nsgm_create_socket(bool is_dtls, uint16_t* port);
void nsgm_build_crc_table(uint32_t table[256]);
uint32_t nsgm_crc32(const uint32_t table[256], const void* data, uint32_t length);
/** The next port of the counter (15004..15044), advancing it. */
uint16_t nsgm_next_port(void);
/** The start value of the port counter for a tick. */
uint16_t nsgm_first_port_for_tick(uint32_t tick);
/** Replaces the main connection (handle and port) after a reconnect. */
void nsgm_set_main_connection(uint32_t dtls, uint16_t port);
void nsgm_debug_print(uint32_t level, const char* message, int32_t a, int32_t b, int32_t c);
inline bool nsgm_time_reached(uint32_t now, uint32_t when) {
    return static_cast<int32_t>(now - when) >= 0;
}

/* nsgm_group.cpp */
uint32_t nsgm_start_join(nsgm_handle_rec& h);
void nsgm_process_main_connection(void);
void nsgm_run_handle_timers(uint32_t index);
void nsgm_leave_group(nsgm_handle_rec& h);
void nsgm_do_send_leave(nsgm_handle_rec& h, uint32_t target);
void nsgm_send_list_request(nsgm_handle_rec& h);
uint32_t nsgm_send_notify(nsgm_handle_rec& h, uint8_t kind, uint32_t target, const uint8_t* payload,
                          uint32_t length);
void nsgm_close_join_connection(nsgm_handle_rec& h);
void nsgm_close_handle(uint32_t index);
void nsgm_drop_member(nsgm_handle_rec& h, nsgm_member_rec& m);
int32_t nsgm_sleep_limit(void);
void nsgm_join_failure_event(const nsgm_handle_rec& h, uint32_t code);

/* Test access (manager thread through nsgm_test_run, or any thread where noted). */
/** Runs `fn(arg)` on the manager thread like a public call and returns its result. */
uint32_t nsgm_test_run(uint32_t (*fn)(void* arg), void* arg);
/** Returns after the manager thread has finished a whole loop turn that began after this call. */
void nsgm_test_barrier(void);
/** Number of requests queued and not yet taken (any thread). */
uint32_t nsgm_test_queue_length(void);
/** The local port of the main server connection (any thread, after start). */
uint16_t nsgm_test_main_port(void);
