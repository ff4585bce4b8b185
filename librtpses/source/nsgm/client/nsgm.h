#pragma once
/*
 * nsgm: the NAT-traversal group manager. A caller opens a handle with the parameters of one group on a
 * rendezvous server, joins it over the main DTLS connection and from then on is told about the group's
 * members. One manager thread owns every handle, socket and timer: each public call except
 * nsgm_InitModule and nsgm_EndModule is queued to it and waits for its result (at most four callers wait
 * at once).
 *
 * Results are unsigned 32-bit: 0 (or a handle number) on success, a code of the 0xFAEE.... family or
 * NSGM_ERR_FAILED otherwise.
 *
 * Callbacks (result_cb, event_cb) run on the manager thread. A public call made from a callback fails at
 * once with NSGM_ERR_WRONG_STATE (it would wait on the thread that runs it).
 */

#include "nsgm_result.h"

#include <netc.h>

#include <cstdint>

enum : uint32_t {
    NSGM_HANDLE_COUNT = 13,
    NSGM_MEMBER_COUNT = 7,
    NSGM_MAX_PORTS = 8,
    NSGM_MAX_LIST_MEMBERS = 8,
    NSGM_SERVER_NAME_BYTES = 256,
    NSGM_GROUP_NAME_BYTES = 128,
    NSGM_GROUP_KEY_BYTES = 128,
    NSGM_GROUP_DATA_BYTES = 255,
    NSGM_MEMBER_TEXT_BYTES = 64,
    NSGM_MEMBER_ATTR_BYTES = 64,
    NSGM_MAX_MEMBER_CLASS = 8,
    NSGM_MAX_NOTIFY_BYTES = 1024,
    NSGM_MAX_GROUP_DATA_NOTIFY_BYTES = 960,
    NSGM_MAX_OTHER_GROUP_NOTIFY_BYTES = 824,
    NSGM_PORTCHECK_DEFAULT_PORT = 7275,
};

/* Which request completed (result_cb). */
typedef uint32_t NSGM_FNCD;
enum : NSGM_FNCD {
    NSGM_FNCD_MEMBER_LIST = 1,
    NSGM_FNCD_JOIN = 2,
};

/* Events of a handle (event_cb) and the data passed with them. */
typedef uint32_t NSGM_EVCD;
enum : NSGM_EVCD {
    NSGM_EVCD_DATA = 0,             /* nsgm_recv_data */
    NSGM_EVCD_MEMBER_CONNECTED = 1, /* nsgm_member_info */
    NSGM_EVCD_MEMBER_LEFT = 2,      /* nsgm_member_info */
    NSGM_EVCD_MEMBER_FAILED = 3,    /* nsgm_member_info */
    NSGM_EVCD_LEFT_GROUP = 4,       /* none */
    NSGM_EVCD_SERVER_SILENT = 5,    /* none */
    NSGM_EVCD_GROUP_DATA = 6,       /* nsgm_recv_data */
};

typedef void (*nsgm_result_cb)(uint32_t handle, NSGM_FNCD what, uint32_t result);
typedef void (*nsgm_event_cb)(uint32_t handle, NSGM_EVCD event, void* data);

/* Parameters of one group (nsgm_CreateHandle). Texts are NUL-terminated within their field. */
struct nsgm_group_param {
    netc_endpoint server;
    char server_name[NSGM_SERVER_NAME_BYTES]; /* 1..255 characters: the name the certificate carries */
    uint32_t realm_id;
    char group_name[NSGM_GROUP_NAME_BYTES]; /* 1..127 characters */
    uint8_t group_key[NSGM_GROUP_KEY_BYTES];
    uint8_t group_data[NSGM_GROUP_DATA_BYTES];
    uint32_t group_key_len;  /* 0..128 */
    uint32_t group_data_len; /* 0..255 */
    uint32_t member_class;   /* 0..8 */
    uint32_t port_count;     /* 1..8 */
    uint32_t join_mode;      /* 0, 1 (never reuse the connection-info log) or 2 */
    uint32_t join_flag;
    uint32_t member_id; /* the handle's copy holds the id the server assigned */
    char member_text[NSGM_MEMBER_TEXT_BYTES];
    uint8_t member_attr[NSGM_MEMBER_ATTR_BYTES];
    uint32_t member_attr_len; /* 0..64 */
    nsgm_result_cb result_cb;
    nsgm_event_cb event_cb;
    uint8_t use_ipv6_ext;
    const netc_endpoint* portcheck_servers; /* two services, or null for the configured defaults */
};

/* A member as introduced by the server. */
struct nsgm_member_info {
    uint32_t member_id;
    char member_text[NSGM_MEMBER_TEXT_BYTES];
    uint8_t member_attr[NSGM_MEMBER_ATTR_BYTES];
    uint32_t member_attr_len;
    netc_addr addr;
};

struct nsgm_join_status {
    uint32_t member_id;
    uint32_t alive_hint;
    uint32_t join_flags_low; /* the low four bits of the join flags */
    uint8_t flag_0x40;
    uint8_t flag_0x20;
    uint8_t flag_0x10;
    netc_endpoint server;
    char server_name[NSGM_SERVER_NAME_BYTES];
    char member_text[NSGM_MEMBER_TEXT_BYTES];
    char group_name[NSGM_GROUP_NAME_BYTES];
    uint32_t realm_id;
    uint8_t group_key[NSGM_GROUP_KEY_BYTES];
    uint32_t group_key_len;
    uint8_t group_data[NSGM_GROUP_DATA_BYTES]; /* only with join flag 0x40, else zeros */
    uint32_t group_data_len;
    uint8_t use_ipv6_ext;
};

struct nsgm_member_list_entry {
    uint32_t member_id;
    char member_text[NSGM_MEMBER_TEXT_BYTES];
    uint8_t member_attr[NSGM_MEMBER_ATTR_BYTES]; /* left zero */
    uint32_t member_attr_len;                    /* left zero */
};

struct nsgm_member_list {
    uint32_t count;    /* 0..8 */
    int32_t own_index; /* -1 when the own member is not listed */
    nsgm_member_list_entry entries[NSGM_MAX_LIST_MEMBERS];
};

struct nsgm_notify_data {
    uint32_t target_member_id; /* 0: every member */
    uint32_t length;
    const void* data;
    uint8_t to_other_group;
    char other_group_name[NSGM_GROUP_NAME_BYTES];
};

struct nsgm_recv_data {
    uint32_t sender_member_id;
    uint32_t length;
    const uint8_t* data; /* valid only during the callback */
    uint8_t from_other_group;
    char other_group_name[NSGM_GROUP_NAME_BYTES]; /* only with from_other_group */
    char sender_member_text[NSGM_MEMBER_TEXT_BYTES];
};

struct nsgm_export_port {
    uint32_t socket_slot; /* -1 for entries not filled */
    uint16_t local_port;
    uint16_t member_port;
    uint8_t media_key[16];
    uint8_t key_params[3];
};

struct nsgm_export_info {
    uint32_t member_id;
    netc_addr member_addr;
    netc_addr local_addr;
    uint32_t port_count;
    nsgm_export_port ports[NSGM_MAX_PORTS];
};

/** Name of a result code ("NSGM_ERR_TIMEOUT"), "NSGM_ERR_REFUSED_n" for the refusals, "unknown" otherwise. */
const char* nsgm_ErrorName(uint32_t code);

/**
 * Starts the module: the DTLS client, the main server socket, the wait objects, the wake pipe and the
 * manager thread. Any thread but the manager's; not concurrently with nsgm_EndModule. Returns 0,
 * NSGM_ERR_WRONG_STATE (already running), NSGM_ERR_FAILED (no main server socket), or the operating-system
 * layer's error (NSGM_ERR_RESOURCES, NSGM_ERR_BAD_ARGUMENT, NSGM_ERR_FAILED); nothing is left running then.
 */
uint32_t nsgm_InitModule(void);

/**
 * Ends the module: every request still queued gets NSGM_ERR_WRONG_STATE, every handle is closed, the thread
 * is joined and the wait objects, the pipe and the main socket are released. Blocks until done. Returns 0,
 * or NSGM_ERR_WRONG_STATE when the module is not running.
 */
uint32_t nsgm_EndModule(void);

/** Copies the group parameters into a free slot. Returns the handle (0..12), NSGM_ERR_BAD_ARGUMENT,
 *  NSGM_ERR_WRONG_STATE (same server, port, group and realm already open), NSGM_ERR_RESOURCES (13 in use). */
uint32_t nsgm_CreateHandle(const nsgm_group_param* param);

/** Closes a handle: pending requests complete with NSGM_ERR_FAILED, a joined handle leaves its group.
 *  Returns 0, NSGM_ERR_BAD_ARGUMENT (above 12), NSGM_ERR_NOT_AVAILABLE (free slot). */
uint32_t nsgm_CloseHandle(uint32_t handle);

/** Starts joining (the handle must be in state 1). The outcome comes through result_cb(handle, 2, code). */
uint32_t nsgm_Join(uint32_t handle);

/** Leaves the group (joined handles only); the handle may join again. */
uint32_t nsgm_Bye(uint32_t handle);

/** Asks the server to remove a member (0: the whole group; the own id: as nsgm_Bye). */
uint32_t nsgm_Eject(uint32_t handle, uint32_t member_id);

/** Cancels a pending member list (what 1), a join (what 2) or both (what 0); the cancelled requests
 *  complete with NSGM_ERR_CANCELLED before the call returns. 0, or NSGM_ERR_WRONG_STATE when nothing was
 *  pending, NSGM_ERR_BAD_ARGUMENT for what above 2. */
uint32_t nsgm_Cancel(uint32_t handle, uint32_t what);

/** Fills `status` (caller-owned) with the handle's membership. */
uint32_t nsgm_GetJoinStatus(uint32_t handle, nsgm_join_status* status);

/** Asks the server for the member list. `list` (caller-owned) must stay valid until result_cb(handle, 1,
 *  code) has run; it is filled before that call. */
uint32_t nsgm_GetMemberList(uint32_t handle, nsgm_member_list* list);

/** Sends data to one member, to all (target 0) or to a member of another group, through the server. */
uint32_t nsgm_Notify(uint32_t handle, const nsgm_notify_data* data);

/** Sends group data (at most 960 bytes) to every member. */
uint32_t nsgm_SetGroupData(uint32_t handle, const void* data, uint32_t length);

/** Hands a connected member's sockets over to the caller. */
uint32_t nsgm_Export(uint32_t handle, uint32_t member_id, nsgm_export_info* info);

/** Allows port mappings for members introduced from now on. NSGM_ERR_NOT_AVAILABLE without a UPnP worker. */
uint32_t nsgm_EnableUPnP(uint32_t flag);

/** Outcome of a mapping request, from the UPnP worker. */
uint32_t nsgm_upnp_set_mapping(void* upnp_client, uint16_t local_port, uint16_t mapped_port, uint32_t result,
                               uint32_t flag);
