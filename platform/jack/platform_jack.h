#pragma once

// platform_jack: a JACK client over libjack, as the audio path needs it: open without ever starting a
// server, the name the server gave back, input ports in_1..in_N and output ports out_1..out_M, other
// clients' ports, connections, rate, period, latency ranges, and the process, xrun, buffer-size,
// latency and shutdown callbacks.
//
// Threads: open, activate, connect and close on the caller's (main) thread; `process` on JACK's process
// thread (must not block, allocate or lock); the other callbacks on JACK's notification thread.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t PLATFORM_JACK_MAX_INPUTS = 8;
inline constexpr uint32_t PLATFORM_JACK_MAX_OUTPUTS = 8;

enum PLATFORM_JACK_RESULT : uint32_t {
    PLATFORM_JACK_OK = 0,
    PLATFORM_JACK_ERR_BADPARAM = 0xFAC00001,
    PLATFORM_JACK_ERR_NOSERVER = 0xFAC00002,  // no server answered (none is started)
    PLATFORM_JACK_ERR_FAIL = 0xFAC00003,      // the server refused the request
};
/** "PLATFORM_JACK_OK", ...; "unknown" for other values. Any thread. */
const char* platform_jack_ErrorName(uint32_t result);

struct PLATFORM_JACK_CALLBACKS {
    void* arg;
    /** One period: `in` holds the input ports' buffers, `out` the output ports'. Process thread. */
    void (*process)(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                    uint32_t out_count, uint32_t frames);
    void (*xrun)(void* arg);                          // may be null
    void (*buffer_size)(void* arg, uint32_t frames);  // may be null
    void (*latency)(void* arg);                       // latencies may have changed; may be null
    void (*shutdown)(void* arg, const char* reason);  // the server went away; may be null
    /** A client or a port was registered or unregistered (the device list may differ); may be null. */
    void (*registration)(void* arg);
};

struct PLATFORM_JACK_PRM {
    const char* client_name;  // asked for; the server may change it
    const char* server_name;  // null: JACK_DEFAULT_SERVER or the default server
    uint32_t input_ports;     // 0..PLATFORM_JACK_MAX_INPUTS
    uint32_t output_ports;    // 0..PLATFORM_JACK_MAX_OUTPUTS
    PLATFORM_JACK_CALLBACKS callbacks;
};

struct PLATFORM_JACK_CLIENT;

/** Whether a JACK server answers under `server_name` (null or empty: JACK_DEFAULT_SERVER or the default
 *  server), probed by a client that opens and closes again; never starts a server. Main thread. */
bool platform_jack_ServerAnswers(const char* server_name);

/** Opens the client (never starting a server) and registers its ports; not yet active.
 *  @return PLATFORM_JACK_OK with *out set; ERR_BADPARAM (null out or name, port counts, no process
 *  callback); ERR_NOSERVER; ERR_FAIL (ports or callbacks refused). */
uint32_t platform_jack_Open(const PLATFORM_JACK_PRM& prm, PLATFORM_JACK_CLIENT** out);

/** Deactivates (when active) and closes the client; null does nothing. Also after a shutdown. */
void platform_jack_Close(PLATFORM_JACK_CLIENT* client);

/** Starts or stops the process callback. @return PLATFORM_JACK_OK or PLATFORM_JACK_ERR_FAIL. */
uint32_t platform_jack_Activate(PLATFORM_JACK_CLIENT* client);
uint32_t platform_jack_Deactivate(PLATFORM_JACK_CLIENT* client);

/** The client's name as the server has it. */
std::string platform_jack_Name(const PLATFORM_JACK_CLIENT* client);
/** Full name of an own port ("VELTRANO:in_1"); empty for a bad index. */
std::string platform_jack_OwnPort(const PLATFORM_JACK_CLIENT* client, bool input, uint32_t index);

uint32_t platform_jack_Rate(const PLATFORM_JACK_CLIENT* client);
uint32_t platform_jack_Period(const PLATFORM_JACK_CLIENT* client);
/** Asks the server for another period. @return PLATFORM_JACK_OK or ERR_FAIL. */
uint32_t platform_jack_SetPeriod(PLATFORM_JACK_CLIENT* client, uint32_t frames);

/** Audio ports of all clients whose full name matches the regular expression `pattern` (null: all);
 *  `inputs` selects ports that take signal (inputs) or give it (outputs). */
std::vector<std::string> platform_jack_Ports(const PLATFORM_JACK_CLIENT* client, const char* pattern,
                                             bool inputs);

/** Connects (or disconnects) a source port to a destination port by full names. An existing
 *  connection counts as success. @return PLATFORM_JACK_OK, ERR_BADPARAM (null name) or ERR_FAIL. */
uint32_t platform_jack_Connect(PLATFORM_JACK_CLIENT* client, const char* source, const char* destination);
uint32_t platform_jack_Disconnect(PLATFORM_JACK_CLIENT* client, const char* source, const char* destination);

/** The capture (`capture` true) or playback latency range of a port by full name, in frames.
 *  @return PLATFORM_JACK_OK, ERR_BADPARAM (null argument, unknown port). */
uint32_t platform_jack_Latency(const PLATFORM_JACK_CLIENT* client, const char* port, bool capture,
                               uint32_t* min_frames, uint32_t* max_frames);

/** Every port of every client, inputs and outputs, in the server's order (MIDI included). */
struct PLATFORM_JACK_PORT_INFO {
    std::string name;  // full name, "client:port"
    bool is_input;     // takes signal
    bool is_audio;
};
std::vector<PLATFORM_JACK_PORT_INFO> platform_jack_AllPorts(const PLATFORM_JACK_CLIENT* client);

/** Whether the JACK library in use is PipeWire's (pipewire-jack, as `pw-jack` or Debian's libjack switch
 *  makes it): its version text names PipeWire. A server behind it is then a PipeWire server, whose
 *  period follows PipeWire's quantum rules. Any thread. */
bool platform_jack_IsPipeWire();

/** True once the server has gone away (the client then only closes). Any thread. */
bool platform_jack_HasShutdown(const PLATFORM_JACK_CLIENT* client);

/** xruns reported since the client opened. Any thread. */
uint64_t platform_jack_Xruns(const PLATFORM_JACK_CLIENT* client);
