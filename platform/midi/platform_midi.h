#pragma once

// platform_midi: MIDI clients and ports of the machine, over JACK MIDI (libjack) or the ALSA sequencer
// (alsa-lib). A backend is chosen once by whoever makes a device: JACK when a server answers (none is
// ever started), else the sequencer when it opens, else none.
//
// Endpoints are other clients' MIDI ports: sources give MIDI (JACK output ports; sequencer ports that
// are readable and subscribable), destinations take it. The clients this process opened through this
// module are never listed, so a device can never be connected to itself.
//
// Threads: every function on the caller's thread except where said. Input messages arrive on a reader
// thread of this module; on JACK the process callback only copies events into a lock-free ring (no
// allocation, no lock, no post), and the reader thread takes them from there. Output on JACK goes
// through a second ring that the output client's process callback empties at the start of its next
// cycle; on the sequencer it is sent directly.

#include <cstdint>
#include <string>
#include <vector>

enum PLATFORM_MIDI_BACKEND : uint32_t {
    PLATFORM_MIDI_BACKEND_NONE = 0,
    PLATFORM_MIDI_BACKEND_JACK = 1,
    PLATFORM_MIDI_BACKEND_SEQ = 2,  // the ALSA sequencer
};

#define PLATFORM_MIDI_RESULT_MAP(X)                                                    \
    X(PLATFORM_MIDI_OK, 0x00000000u, "success")                                        \
    X(PLATFORM_MIDI_ERR_BADPARAM, 0xFAC10001u, "bad parameter")                        \
    X(PLATFORM_MIDI_ERR_NOBACKEND, 0xFAC10002u, "no MIDI backend")                     \
    X(PLATFORM_MIDI_ERR_NOSERVER, 0xFAC10003u, "the JACK server or sequencer is gone") \
    X(PLATFORM_MIDI_ERR_NOENDPOINT, 0xFAC10004u, "no such endpoint")                   \
    X(PLATFORM_MIDI_ERR_FAIL, 0xFAC10005u, "the backend refused the request")          \
    X(PLATFORM_MIDI_ERR_FULL, 0xFAC10006u, "the output ring is full; try again")

enum PLATFORM_MIDI_RESULT : uint32_t {
#define PLATFORM_MIDI_RESULT_ENUM(name, value, text) name = value,
    PLATFORM_MIDI_RESULT_MAP(PLATFORM_MIDI_RESULT_ENUM)
#undef PLATFORM_MIDI_RESULT_ENUM
};

/** "PLATFORM_MIDI_OK", ...; "unknown" for other values. Any thread. */
const char* platform_midi_ErrorName(uint32_t result);
/** The message text of a result; "unknown result" for other values. Any thread. */
const char* platform_midi_ErrorText(uint32_t result);
/** "none", "JACK", "ALSA sequencer"; "unknown" for other values. Any thread. */
const char* platform_midi_BackendName(PLATFORM_MIDI_BACKEND backend);

/** The longest message the input delivers; longer ones (system exclusive) are counted and dropped. */
inline constexpr uint32_t PLATFORM_MIDI_MAX_MESSAGE_BYTES = 16;
/** Messages held by each JACK ring (input and output). */
inline constexpr uint32_t PLATFORM_MIDI_RING_MESSAGES = 1024;

/**
 * JACK when a server answers (JACK_DEFAULT_SERVER or the default server; never started), else the
 * sequencer when it opens, else none. Blocks for as long as JACK takes to answer or refuse.
 */
PLATFORM_MIDI_BACKEND platform_midi_ChooseBackend();

/**
 * Makes the process-wide placeholder client "VELTRANO MIDI Dummy Client" once and keeps it until the
 * process ends. JACK needs none (nothing is made); on the sequencer it is a client without ports.
 * Any thread; a failure is not reported (the next call tries again).
 */
void platform_midi_EnsurePlaceholderClient(PLATFORM_MIDI_BACKEND backend);

struct PLATFORM_MIDI_ENDPOINT {
    std::string name;     // "client:port", as shown to the user
    std::string address;  // JACK: the full port name; sequencer: "client-number:port-number"
};

/**
 * The endpoints of other clients in the backend's order: sources (`sources` true) or destinations.
 * Rebuilt by every call. @return PLATFORM_MIDI_OK with *out replaced; ERR_BADPARAM (null out or backend
 * none); ERR_NOSERVER (JACK gone, sequencer not openable). *out is untouched on failure.
 */
uint32_t platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND backend, bool sources,
                                     std::vector<PLATFORM_MIDI_ENDPOINT>* out);

struct PLATFORM_MIDI_INPUT;
struct PLATFORM_MIDI_OUTPUT;

/** One message of at most PLATFORM_MIDI_MAX_MESSAGE_BYTES; `bytes` lives only for the call. Reader
 *  thread; it must not call back into this module for the same input. */
using PLATFORM_MIDI_MESSAGE_FUNC = void (*)(void* arg, const uint8_t* bytes, uint32_t length);

struct PLATFORM_MIDI_INPUT_PRM {
    PLATFORM_MIDI_BACKEND backend;
    const char* client_name;  // asked for; the server may change it
    const char* port_name;
    PLATFORM_MIDI_ENDPOINT source;  // connected to the input port
    PLATFORM_MIDI_MESSAGE_FUNC on_message;
    void* arg;
};
/** Zeroed fields, backend none. */
PLATFORM_MIDI_INPUT_PRM platform_midi_InputParamDefault();

/**
 * Makes the client and the input port, connects the source to it and starts the reader thread. On JACK
 * it returns once the connection has taken effect (at most about 2 s for a stalled server), so nothing
 * the source sends afterwards is lost to the connection's start.
 * @return PLATFORM_MIDI_OK with *out set; ERR_BADPARAM (null out, names or function, backend none);
 * ERR_NOSERVER; ERR_NOENDPOINT (the source does not exist); ERR_FAIL. On failure nothing is held and
 * `on_message` never runs.
 */
uint32_t platform_midi_OpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out);
/** Stops the reader thread (when this returns, `on_message` does not run any more) and closes the
 *  client; null does nothing. Not from the reader thread. */
void platform_midi_CloseInput(PLATFORM_MIDI_INPUT* input);
/** The client's name as the backend has it. */
std::string platform_midi_InputClientName(const PLATFORM_MIDI_INPUT* input);
/** Messages dropped since the open: longer than PLATFORM_MIDI_MAX_MESSAGE_BYTES or the ring was full.
 *  Any thread. */
uint64_t platform_midi_InputDropped(const PLATFORM_MIDI_INPUT* input);

struct PLATFORM_MIDI_OUTPUT_PRM {
    PLATFORM_MIDI_BACKEND backend;
    const char* client_name;
    const char* port_name;
    PLATFORM_MIDI_ENDPOINT destination;  // the output port is connected to it
};
PLATFORM_MIDI_OUTPUT_PRM platform_midi_OutputParamDefault();

/** Makes the client and the output port and connects it to the destination; on JACK, as for the input,
 *  returns once the connection has taken effect. @return as platform_midi_OpenInput. */
uint32_t platform_midi_OpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out);
/** Closes the client; null does nothing. Not while another thread is in platform_midi_Send. */
void platform_midi_CloseOutput(PLATFORM_MIDI_OUTPUT* output);
std::string platform_midi_OutputClientName(const PLATFORM_MIDI_OUTPUT* output);

/**
 * Sends one message (1 to PLATFORM_MIDI_MAX_MESSAGE_BYTES bytes, copied) without a time stamp: on JACK it
 * leaves at the start of the next cycle. One thread at a time (the device's sender thread); never
 * blocks on the server. @return PLATFORM_MIDI_OK; ERR_BADPARAM (null output or bytes, length);
 * ERR_FULL (JACK: the ring is full, nothing queued); ERR_NOSERVER (the server went away); ERR_FAIL
 * (the sequencer refused it or the bytes are no MIDI message).
 */
uint32_t platform_midi_Send(PLATFORM_MIDI_OUTPUT* output, const uint8_t* bytes, uint32_t length);
