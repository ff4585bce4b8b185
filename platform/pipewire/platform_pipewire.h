#pragma once

// platform_pipewire: a short session with a PipeWire server over libpipewire, as the JACK path needs it
// on PipeWire's JACK: the entries of the server's "settings" metadata (subject 0, where the graph's
// forced quantum lives), read and written, and whether a process has a JACK client on the server.
//
// Threads: a session belongs to the thread that opened it; every call blocks on round trips with the
// server, each bounded by the session's timeout. Nothing runs in the background between calls.

#include <cstdint>
#include <string>

enum PLATFORM_PIPEWIRE_RESULT : uint32_t {
    PLATFORM_PIPEWIRE_OK = 0,
    PLATFORM_PIPEWIRE_ERR_BADPARAM = 0xFAC10001,
    PLATFORM_PIPEWIRE_ERR_NOSERVER = 0xFAC10002,  // no PipeWire server answered, or it went away
    PLATFORM_PIPEWIRE_ERR_NOTFOUND = 0xFAC10003,  // the server has no "settings" metadata
    PLATFORM_PIPEWIRE_ERR_TIMEOUT = 0xFAC10004,   // the server did not answer in time
    PLATFORM_PIPEWIRE_ERR_FAIL = 0xFAC10005,      // the server refused the request
};
/** "PLATFORM_PIPEWIRE_OK", ...; "unknown" for other values. Any thread. */
const char* platform_pipewire_ErrorName(uint32_t result);

struct PLATFORM_PIPEWIRE_SESSION;

/** Connects to the server `remote_name` (null or empty: PIPEWIRE_REMOTE or the default "pipewire-0" in
 *  XDG_RUNTIME_DIR) and reads its clients and its "settings" metadata. `timeout_ms` bounds every round
 *  trip of the session (0: 2000 ms).
 *  @return PLATFORM_PIPEWIRE_OK with *out set; ERR_BADPARAM (null out); ERR_NOSERVER; ERR_TIMEOUT. */
uint32_t platform_pipewire_Open(const char* remote_name, uint32_t timeout_ms,
                                PLATFORM_PIPEWIRE_SESSION** out);

/** Disconnects; null does nothing. */
void platform_pipewire_Close(PLATFORM_PIPEWIRE_SESSION* session);

/** Whether the server has a client of the process `pid` (as the server read it from the connection,
 *  "pipewire.sec.pid") whose "client.api" property is `api` (null: any), after fresh round trips. */
bool platform_pipewire_HasClientOf(PLATFORM_PIPEWIRE_SESSION* session, int64_t pid, const char* api);

/** The value of `key` in the settings metadata. *is_set false (and *value empty) when the key is absent.
 *  @return PLATFORM_PIPEWIRE_OK; ERR_BADPARAM (null argument); ERR_NOTFOUND (no settings metadata);
 *  ERR_NOSERVER; ERR_TIMEOUT. Outputs are written only on success. */
uint32_t platform_pipewire_GetSetting(PLATFORM_PIPEWIRE_SESSION* session, const char* key, std::string* value,
                                      bool* is_set);

/** Sets `key` to `value` in the settings metadata (`value` null: removes the key) and waits until the
 *  server has applied it.
 *  @return PLATFORM_PIPEWIRE_OK; ERR_BADPARAM (null session or key); ERR_NOTFOUND; ERR_NOSERVER;
 *  ERR_TIMEOUT; ERR_FAIL (the server answered with an error). */
uint32_t platform_pipewire_SetSetting(PLATFORM_PIPEWIRE_SESSION* session, const char* key, const char* value);
