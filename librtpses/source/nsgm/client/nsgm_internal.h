#pragma once
/*
 * Records and functions shared by the manager's source files. Everything here runs on the manager thread
 * unless it says otherwise.
 */

#include "nsgm.h"

#include <portcheck.h>

#include <atomic>
#include <cstdint>
#include <cstring>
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
    NSGM_MSG_INTRODUCE = 7,
    NSGM_MSG_JOIN = 8,
    NSGM_MSG_START = 9,
    NSGM_MSG_TRY = 10,
    NSGM_MSG_TERMINATE = 11,
    NSGM_MSG_NOTIFY = 12,
    NSGM_MSG_JOIN_V6 = 136,
    NSGM_MSG_START_V6 = 137,
    NSGM_MSG_TRY_V6 = 138,
};

/* Member record states. */
enum : uint32_t {
    NSGM_MEMBER_FREE = 0,
    NSGM_MEMBER_WAIT_START = 1,
    NSGM_MEMBER_PUNCHING = 2,
    NSGM_MEMBER_CONFIRMING = 3,
    NSGM_MEMBER_RETRYING = 4,
    NSGM_MEMBER_WAIT_MAPPING = 5,
    NSGM_MEMBER_FAILED = 6,
    NSGM_MEMBER_CONNECTED = 7,

    NSGM_NO_SOCKET = 0xFFFFFFFFu,
    NSGM_NO_TRIAL = 0xFFFFFFFFu,
    NSGM_NOTIFY_DATAPORT = 16,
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

    NSGM_TRIAL_FIRST_ACTION_MS = 50,
    NSGM_START_WAIT_MS = 8050,
    NSGM_PUNCH_STEP_MS = 20,
    NSGM_PUNCH_PHASE_MS = 3000,
    NSGM_TERMINATE_STEP_MS = 500,
    NSGM_TERMINATE_PHASE_MS = 8000,
    NSGM_MAPPING_PHASE_MS = 6500,
    NSGM_MEMBER_ALIVE_MS = 12000,
    NSGM_MEMBER_LIVENESS_MS = 31000,
    NSGM_PORTCHECK_V6_DELAY_MS = 1200,
    NSGM_PORTCHECK_V6_WINDOW_MS = 200,
    NSGM_PORTCHECK_EVERY_TURNS = 40,
};

/* One UDP port pair towards a member. */
struct nsgm_port_rec {
    uint32_t slot; /* socket slot, NSGM_NO_SOCKET when none */
    uint16_t local_port;
    uint16_t learned_port; /* the member's port, 0 until learned */
    uint16_t mapped_port;  /* external port of a mapping, 0 without */
    netc_addr v6_target;   /* family 0 when none */
    uint16_t v6_start_port;
    bool answers_v6;
    bool has_key;
    uint8_t key[32]; /* 0..15 seal the tries, 16..31 are the media key */
    uint8_t key_params[3];
    portchecker_ctx portcheck;
    uint32_t received_tries;
    uint32_t mapping_flag;
    bool no_retry;
};

struct nsgm_member_rec {
    uint32_t state; /* NSGM_MEMBER_... */
    nsgm_member_info info;
    uint32_t next_alive;
    uint32_t live_deadline;
    bool upnp_enabled;
    void* upnp_client; /* port-mapping client for the member's address, null until needed */
    nsgm_port_rec ports[NSGM_MAX_PORTS];
    uint32_t portcheck_rerequest;
    bool portcheck_rerequest_pending;
    uint32_t own_check;
    uint32_t member_check;
};

/* The one member connection a handle works on at a time. */
struct nsgm_trial_rec {
    uint32_t member; /* index into members, NSGM_NO_TRIAL when none */
    uint32_t port_index;
    int32_t budget; /* retries left; -1: none */
    uint16_t base_port;
    int32_t offset;
    uint32_t round;
    bool second_chance;
    uint32_t punch_turns;
    uint32_t next_action;
    uint32_t phase_deadline;
    bool reconnect_allowed;
    bool join_was_established;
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
    nsgm_trial_rec trial;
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
/** A free handle record: no group, no members, no trial, no join connection. */
void nsgm_reset_handle(nsgm_handle_rec& h);
uint32_t nsgm_crc32(const uint32_t table[256], const void* data, uint32_t length);
/** The next port of the counter (15004..15044), advancing it. */
uint16_t nsgm_next_port(void);
/** The start value of the port counter for a tick. */
uint16_t nsgm_first_port_for_tick(uint32_t tick);
/** Replaces the main connection (handle and port) after a reconnect. */
void nsgm_set_main_connection(uint32_t dtls, uint16_t port);
void nsgm_debug_print(uint32_t level, const char* message, int32_t a, int32_t b, int32_t c);
/* Wire fields are big-endian. */
inline void nsgm_put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void nsgm_put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline uint32_t nsgm_get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline uint16_t nsgm_get16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

/** A text field holds a terminator and nothing but zeros after it. */
inline bool nsgm_text_is_clean(const uint8_t* text, size_t field) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, field));
    if (end == nullptr) {
        return false;
    }
    for (const uint8_t* p = end; p < text + field; ++p) {
        if (*p != 0) {
            return false;
        }
    }
    return true;
}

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
/** Writes a message header (own realm, group and text). */
void nsgm_write_header(uint8_t* buf, uint8_t type, uint8_t param, uint16_t value, const nsgm_handle_rec& h);
/** Sends a record over the main connection, retried twice 10 ms apart. */
uint32_t nsgm_send_main(const uint8_t* data, uint32_t length);
/** Hands one record that arrived on the main connection (or a join connection) from `from` to every handle
 *  of its group; each checks the ids it is addressed by. */
void nsgm_dispatch_main_record(const uint8_t* d, uint32_t length, const netc_endpoint& from);

/* nsgm_member.cpp */
void nsgm_reset_member(nsgm_member_rec& m);
void nsgm_reset_trial(nsgm_handle_rec& h);
void nsgm_on_introduction(nsgm_handle_rec& h, const uint8_t* d, uint32_t length);
void nsgm_on_start(nsgm_handle_rec& h, const uint8_t* d, uint32_t length);
void nsgm_on_terminate(nsgm_handle_rec& h, const uint8_t* d, uint32_t length);
void nsgm_on_dataport(nsgm_handle_rec& h, nsgm_member_rec& m, const uint8_t* d, uint32_t length);
/** Reads every datagram queued on the member port sockets of a handle. */
void nsgm_receive_member_ports(nsgm_handle_rec& h);
/** One datagram that arrived on port `index` of `owner`: a port-check answer or a sealed member message. */
void nsgm_on_member_datagram(nsgm_handle_rec& h, nsgm_member_rec& owner, uint32_t index, const uint8_t* data,
                             uint32_t length, netc_endpoint from);
/** The member timers of a joined handle: the current trial and every member's liveness. */
void nsgm_run_member_timers(nsgm_handle_rec& h);
/** 20 while a member of the handle waits for its start or punches, else -1. */
int32_t nsgm_member_sleep_limit(const nsgm_handle_rec& h);
/** Outcome of a mapping request for the member waiting in state 5 with that client and local port:
 *  stores the mapping (or turns UPnP off for 0xFAEE0002) and starts the trial again. 0xFAEE0003 when no
 *  member waits for it. */
uint32_t nsgm_take_mapping(void* upnp_client, uint16_t local_port, uint16_t mapped_port, uint32_t result,
                           uint32_t flag);

/** Closes the member's sockets and frees the record (release_upnp: also its port mapping). */
void nsgm_release_member(nsgm_handle_rec& h, nsgm_member_rec& m, bool release_upnp);
uint32_t nsgm_export_member(nsgm_handle_rec& h, uint32_t member_id, nsgm_export_info* info);
/** The destination port of the next predicted try, advancing the prediction; 0 when the predicted port is
 *  above 65535 (nothing is sent then, but the offset still moves on). */
uint16_t nsgm_predict_port(nsgm_trial_rec& trial);
/** The usage-event code of a member report (see nsgm_member.cpp). */
uint32_t nsgm_member_event_code(const nsgm_handle_rec& h, const nsgm_member_rec& m, uint32_t reason);
/** The prefix of the handle's NAT64 network (when it has one) applied to an IPv4 address; other addresses
 *  are returned as they are. */
netc_addr nsgm_nat64_apply(const nsgm_handle_rec& h, const netc_addr& addr);

/* Test access (manager thread through nsgm_test_run, or any thread where noted). */
/** Runs `fn(arg)` on the manager thread like a public call and returns its result. */
uint32_t nsgm_test_run(uint32_t (*fn)(void* arg), void* arg);
/** Returns after the manager thread has finished a whole loop turn that began after this call. */
void nsgm_test_barrier(void);
/** Number of requests queued and not yet taken (any thread). */
uint32_t nsgm_test_queue_length(void);
/** Lets two handles of this process join the same group (any thread), as two member processes would; only
 *  for tests of member connections, which need both ends in one process. */
void nsgm_test_allow_same_group(bool allow);
/** The local port of the main server connection (any thread, after start). */
uint16_t nsgm_test_main_port(void);
