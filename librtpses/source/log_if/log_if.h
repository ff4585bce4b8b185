#pragma once
/*
 * log_if: the bridge that turns network failures of the real-time modules into usage events.
 *
 * One report (module, kind, remote address, code, the two member ids) becomes one event record of category
 * "debug" and name "internal_error" with a fixed layout. The record goes to the installed event sink; until
 * the usage-event logger installs its own, reports go nowhere.
 */

#include <netc.h>

#include <cstdint>

/* Module numbers of a report; their names go into the record's "target_module". */
typedef uint32_t LOG_MODULE_TYPE;
enum : LOG_MODULE_TYPE {
    LOG_MODULE_NSGM = 0,    /* "nsgm" */
    LOG_MODULE_RTP_AUD = 1, /* "rtp_aud" */
    LOG_MODULE_RTP_SES = 2, /* "rtp_ses" */
    LOG_MODULE_AUDFILE = 3, /* "audfile" */
};

enum : uint32_t {
    LOG_IF_STRING_FIELDS = 7,
    LOG_IF_INTEGER_FIELDS = 7,
};

struct log_if_string_field {
    const char* name; /* null ends the list */
    const char* value;
};

struct log_if_integer_field {
    const char* name; /* null ends the list */
    int64_t value;
};

/* A plain usage-event record. Each field list ends at the first entry whose name (or text value) is null. */
struct log_if_event_record {
    const char* category;
    const char* event_name;
    const char* account_system;
    int32_t value;
    log_if_string_field strings[LOG_IF_STRING_FIELDS];
    log_if_integer_field integers[LOG_IF_INTEGER_FIELDS];
};

/*
 * Receives one record on the reporting thread. The record and its texts belong to the caller and live only
 * for the call: a sink that keeps them copies them. Returns 0 when the event was taken, -1 when refused
 * (the bridge ignores the answer). Must not call back into log_if.
 */
typedef int32_t (*log_if_event_sink)(const log_if_event_record* record, void* user);

/** Fills the module-name table. Any thread; may be called again (it only refills the same names). */
void log_if_init(void);

/** Installs the sink that receives every record (null: records are dropped) and its user pointer. Any
 *  thread; takes effect for the next report. Blocks while a report is being handed to the previous sink. */
void log_if_set_event_sink(log_if_event_sink sink, void* user);

/**
 * Reports a network failure of `module`. `remote` may be null: then nothing is sent. The remote address is
 * masked before it leaves (IPv4 keeps its first two bytes, IPv6 its first eight). A module number outside
 * the table (or any report before log_if_init) carries an empty "target_module". Any thread; no result; the
 * sink's refusal is ignored.
 */
void log_send_neterror(LOG_MODULE_TYPE module, int32_t kind, const netc_addr* remote, uint32_t code,
                       uint32_t local_id, uint32_t remote_id);
