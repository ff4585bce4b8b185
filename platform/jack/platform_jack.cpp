/*
 * Wraps a JACK client behind plain functions that return result codes, and forwards JACK's C
 * callbacks to the function pointers given at open. Opening allocates the client object, connects
 * to a running server, installs the callbacks and registers the ports; activation is a separate
 * later step that starts processing, and closing undoes it all. The static callback functions
 * receive the client object as their argument, and through it they share the port arrays, the
 * shutdown flag and the xrun counter with the public functions. Once the server has shut down, the
 * teardown path checks that flag and skips deactivation.
 */
#include "platform_jack.h"

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

// The address of this object is the argument of every JACK callback, so it must stay put and alive
// until jack_client_close has returned.
struct PLATFORM_JACK_CLIENT {
    jack_client_t* client = nullptr;
    PLATFORM_JACK_CALLBACKS callbacks{};
    uint32_t input_count = 0;
    uint32_t output_count = 0;
    jack_port_t* inputs[PLATFORM_JACK_MAX_INPUTS] = {};
    jack_port_t* outputs[PLATFORM_JACK_MAX_OUTPUTS] = {};
    // Not atomic, unlike the two fields below: no callback touches it, only activate, deactivate
    // and close do, so those calls must not run concurrently on one client.
    bool is_active = false;
    // Atomic because the shutdown callback sets it on a thread of JACK's while callers read it
    // from their own.
    std::atomic<bool> has_shutdown{false};
    std::atomic<uint64_t> xruns{0};
};

namespace {

// Runs once per period on JACK's realtime thread, so nothing here allocates or locks, and the
// caller's process function must not block either. It is called without a null check because
// opening refuses a client that lacks it.
int onProcess(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    // Fixed-size arrays on the stack avoid an allocation per cycle; entries past the port count
    // stay null.
    const float* in[PLATFORM_JACK_MAX_INPUTS] = {};
    float* out[PLATFORM_JACK_MAX_OUTPUTS] = {};
    for (uint32_t i = 0; i < self->input_count; ++i) {
        // Buffers are fetched anew each cycle, since JACK does not promise the same address for
        // the next one.
        in[i] = static_cast<const float*>(jack_port_get_buffer(self->inputs[i], frames));
    }
    for (uint32_t i = 0; i < self->output_count; ++i) {
        out[i] = static_cast<float*>(jack_port_get_buffer(self->outputs[i], frames));
    }
    self->callbacks.process(self->callbacks.arg, in, self->input_count, out, self->output_count, frames);
    // A non-zero result would make JACK drop this client from the processing graph.
    return 0;
}

int onXrun(void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    // Relaxed order is enough: the number is a plain statistic and no other data is published
    // through it.
    self->xruns.fetch_add(1, std::memory_order_relaxed);
    if (self->callbacks.xrun != nullptr) {
        self->callbacks.xrun(self->callbacks.arg);
    }
    return 0;
}

int onBufferSize(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    if (self->callbacks.buffer_size != nullptr) {
        self->callbacks.buffer_size(self->callbacks.arg, frames);
    }
    return 0;
}

void onLatency(jack_latency_callback_mode_t /*mode*/, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    if (self->callbacks.latency != nullptr) {
        self->callbacks.latency(self->callbacks.arg);
    }
}

void onShutdown(jack_status_t /*code*/, const char* reason, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    // Set before the caller is told, so a shutdown handler that asks platform_jack_HasShutdown
    // already gets true.
    self->has_shutdown.store(true);
    if (self->callbacks.shutdown != nullptr) {
        self->callbacks.shutdown(self->callbacks.arg, reason != nullptr ? reason : "");
    }
}

void onClientRegistration(const char* /*name*/, int /*registered*/, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    if (self->callbacks.registration != nullptr) {
        self->callbacks.registration(self->callbacks.arg);
    }
}

void onPortRegistration(jack_port_id_t /*port*/, int /*registered*/, void* arg) {
    auto* self = static_cast<PLATFORM_JACK_CLIENT*>(arg);
    if (self->callbacks.registration != nullptr) {
        self->callbacks.registration(self->callbacks.arg);
    }
}

// Port numbers start at 1 while indexes start at 0: prefix "in_" with index 0 gives "in_1".
std::string portName(const char* prefix, uint32_t index) {
    return std::string(prefix) + std::to_string(index + 1);
}

}  // namespace

const char* platform_jack_ErrorName(uint32_t result) {
    switch (result) {
        case PLATFORM_JACK_OK:
            return "PLATFORM_JACK_OK";
        case PLATFORM_JACK_ERR_BADPARAM:
            return "PLATFORM_JACK_ERR_BADPARAM";
        case PLATFORM_JACK_ERR_NOSERVER:
            return "PLATFORM_JACK_ERR_NOSERVER";
        case PLATFORM_JACK_ERR_FAIL:
            return "PLATFORM_JACK_ERR_FAIL";
        default:
            return "unknown";
    }
}

// Finds out by opening a short-lived client and closing it again. JackNoStartServer matters here:
// without it the question itself could launch a server and the answer would be yes.
bool platform_jack_ServerAnswers(const char* server_name) {
    const bool is_named = server_name != nullptr && server_name[0] != '\0';
    jack_status_t status{};
    auto options = static_cast<jack_options_t>(JackNoStartServer | (is_named ? JackServerName : 0));
    // The server name is a variadic argument that JACK reads only when JackServerName is among the
    // options, so the flag and the argument have to go together.
    jack_client_t* probe = is_named ? jack_client_open("veltrano-probe", options, &status, server_name)
                                    : jack_client_open("veltrano-probe", options, &status);
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

// Writes to out only on success; after any error the caller's pointer keeps its former value. The
// client comes back inactive, and no audio flows until platform_jack_Activate.
uint32_t platform_jack_Open(const PLATFORM_JACK_PRM& prm, PLATFORM_JACK_CLIENT** out) {
    // The port limits guard the fixed arrays in the client object and in onProcess, which are
    // indexed without further checks.
    if (out == nullptr || prm.client_name == nullptr || prm.input_ports > PLATFORM_JACK_MAX_INPUTS ||
        prm.output_ports > PLATFORM_JACK_MAX_OUTPUTS || prm.callbacks.process == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    auto* self = new (std::nothrow) PLATFORM_JACK_CLIENT;
    if (self == nullptr) {
        return PLATFORM_JACK_ERR_FAIL;
    }
    self->callbacks = prm.callbacks;
    self->input_count = prm.input_ports;
    self->output_count = prm.output_ports;
    jack_status_t status{};
    // The program never starts a server: it uses one that runs, or none.
    auto options =
        static_cast<jack_options_t>(JackNoStartServer | (prm.server_name != nullptr ? JackServerName : 0));
    self->client = prm.server_name != nullptr
                       ? jack_client_open(prm.client_name, options, &status, prm.server_name)
                       : jack_client_open(prm.client_name, options, &status);
    if (self->client == nullptr) {
        delete self;
        // Separates "no server could be reached" from other refusals by the status bits JACK
        // filled in.
        return (status & JackServerFailed) != 0 ? PLATFORM_JACK_ERR_NOSERVER : PLATFORM_JACK_ERR_FAIL;
    }
    // Callbacks have to be installed before activation. The chain stops at the first one that JACK
    // refuses, and is_ready then skips the remaining setup below.
    bool is_ready = jack_set_process_callback(self->client, onProcess, self) == 0 &&
                    jack_set_xrun_callback(self->client, onXrun, self) == 0 &&
                    jack_set_buffer_size_callback(self->client, onBufferSize, self) == 0 &&
                    jack_set_latency_callback(self->client, onLatency, self) == 0;
    // Installed only on request, so a client without a registration handler is not notified of
    // every client and port that comes or goes.
    if (is_ready && prm.callbacks.registration != nullptr) {
        is_ready = jack_set_client_registration_callback(self->client, onClientRegistration, self) == 0 &&
                   jack_set_port_registration_callback(self->client, onPortRegistration, self) == 0;
    }
    jack_on_info_shutdown(self->client, onShutdown, self);
    for (uint32_t i = 0; is_ready && i < self->input_count; ++i) {
        self->inputs[i] = jack_port_register(self->client, portName("in_", i).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        is_ready = self->inputs[i] != nullptr;
    }
    for (uint32_t i = 0; is_ready && i < self->output_count; ++i) {
        self->outputs[i] = jack_port_register(self->client, portName("out_", i).c_str(),
                                              JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        is_ready = self->outputs[i] != nullptr;
    }
    if (!is_ready) {
        // The close comes before the delete, because JACK holds the object's address until then;
        // it also gives up any ports registered so far.
        jack_client_close(self->client);
        delete self;
        return PLATFORM_JACK_ERR_FAIL;
    }
    *out = self;
    return PLATFORM_JACK_OK;
}

void platform_jack_Close(PLATFORM_JACK_CLIENT* client) {
    if (client == nullptr) {
        return;
    }
    // After the server went away only the close is allowed: deactivating would talk to a dead server.
    if (client->is_active && !client->has_shutdown.load()) {
        jack_deactivate(client->client);
    }
    // Ends all callbacks, after which nothing refers to the object and it can be deleted.
    jack_client_close(client->client);
    delete client;
}

uint32_t platform_jack_Activate(PLATFORM_JACK_CLIENT* client) {
    if (client == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    if (jack_activate(client->client) != 0) {
        return PLATFORM_JACK_ERR_FAIL;
    }
    client->is_active = true;
    return PLATFORM_JACK_OK;
}

// Succeeds without calling JACK when the client was never activated or the server is gone. If JACK
// refuses, is_active stays true, so a later close tries again.
uint32_t platform_jack_Deactivate(PLATFORM_JACK_CLIENT* client) {
    if (client == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    if (client->is_active && !client->has_shutdown.load() && jack_deactivate(client->client) != 0) {
        return PLATFORM_JACK_ERR_FAIL;
    }
    client->is_active = false;
    return PLATFORM_JACK_OK;
}

// Asks JACK rather than remembering the requested name: opening does not insist on an exact name,
// so the server may have altered one that was already taken.
std::string platform_jack_Name(const PLATFORM_JACK_CLIENT* client) {
    if (client == nullptr) {
        return {};
    }
    const char* name = jack_get_client_name(client->client);
    return name != nullptr ? name : "";
}

// The index is checked against the count of the chosen direction: with 2 inputs, indexes 0 and 1
// give names and 2 gives an empty string.
std::string platform_jack_OwnPort(const PLATFORM_JACK_CLIENT* client, bool input, uint32_t index) {
    if (client == nullptr || index >= (input ? client->input_count : client->output_count)) {
        return {};
    }
    const char* name = jack_port_name(input ? client->inputs[index] : client->outputs[index]);
    return name != nullptr ? name : "";
}

uint32_t platform_jack_Rate(const PLATFORM_JACK_CLIENT* client) {
    return client != nullptr ? jack_get_sample_rate(client->client) : 0;
}

uint32_t platform_jack_Period(const PLATFORM_JACK_CLIENT* client) {
    return client != nullptr ? jack_get_buffer_size(client->client) : 0;
}

// The period belongs to the server, so a change affects all of its clients; this one hears of it
// through onBufferSize.
uint32_t platform_jack_SetPeriod(PLATFORM_JACK_CLIENT* client, uint32_t frames) {
    if (client == nullptr || frames == 0) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    return jack_set_buffer_size(client->client, frames) == 0 ? PLATFORM_JACK_OK : PLATFORM_JACK_ERR_FAIL;
}

std::vector<std::string> platform_jack_Ports(const PLATFORM_JACK_CLIENT* client, const char* pattern,
                                             bool inputs) {
    std::vector<std::string> found;
    if (client == nullptr) {
        return found;
    }
    const char** names = jack_get_ports(client->client, pattern, JACK_DEFAULT_AUDIO_TYPE,
                                        inputs ? JackPortIsInput : JackPortIsOutput);
    if (names == nullptr) {
        return found;
    }
    for (size_t i = 0; names[i] != nullptr; ++i) {
        found.emplace_back(names[i]);
    }
    // One call releases the whole list; the names were copied into strings first because they go
    // with it.
    jack_free(static_cast<void*>(names));
    return found;
}

uint32_t platform_jack_Connect(PLATFORM_JACK_CLIENT* client, const char* source, const char* destination) {
    if (client == nullptr || source == nullptr || destination == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    const int result = jack_connect(client->client, source, destination);
    // EEXIST means the two ports are connected already, which is the state asked for, so repeating
    // a connect is harmless.
    return result == 0 || result == EEXIST ? PLATFORM_JACK_OK : PLATFORM_JACK_ERR_FAIL;
}

uint32_t platform_jack_Disconnect(PLATFORM_JACK_CLIENT* client, const char* source, const char* destination) {
    if (client == nullptr || source == nullptr || destination == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    return jack_disconnect(client->client, source, destination) == 0 ? PLATFORM_JACK_OK
                                                                     : PLATFORM_JACK_ERR_FAIL;
}

// Both results are written only on success; a port name that JACK does not know counts as a bad
// parameter.
uint32_t platform_jack_Latency(const PLATFORM_JACK_CLIENT* client, const char* port, bool capture,
                               uint32_t* min_frames, uint32_t* max_frames) {
    if (client == nullptr || port == nullptr || min_frames == nullptr || max_frames == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    jack_port_t* handle = jack_port_by_name(client->client, port);
    if (handle == nullptr) {
        return PLATFORM_JACK_ERR_BADPARAM;
    }
    jack_latency_range_t range{};
    jack_port_get_latency_range(handle, capture ? JackCaptureLatency : JackPlaybackLatency, &range);
    *min_frames = range.min;
    *max_frames = range.max;
    return PLATFORM_JACK_OK;
}

std::vector<PLATFORM_JACK_PORT_INFO> platform_jack_AllPorts(const PLATFORM_JACK_CLIENT* client) {
    std::vector<PLATFORM_JACK_PORT_INFO> found;
    if (client == nullptr || client->has_shutdown.load()) {
        return found;
    }
    // Null patterns and zero flags filter nothing: ports of every client, type and direction are
    // listed, MIDI included, which is why each entry records whether it is audio.
    const char** names = jack_get_ports(client->client, nullptr, nullptr, 0);
    if (names == nullptr) {
        return found;
    }
    for (size_t i = 0; names[i] != nullptr; ++i) {
        jack_port_t* port = jack_port_by_name(client->client, names[i]);
        if (port == nullptr) {
            continue;  // gone since the list was made
        }
        const char* type = jack_port_type(port);
        found.push_back({names[i], (jack_port_flags(port) & JackPortIsInput) != 0,
                         type != nullptr && std::string(type) == JACK_DEFAULT_AUDIO_TYPE});
    }
    jack_free(static_cast<void*>(names));
    return found;
}

// Needs no client, as it inspects the version text of the loaded JACK library, where PipeWire's
// replacement names itself.
bool platform_jack_IsPipeWire() {
    const char* version = jack_get_version_string();
    return version != nullptr && std::strstr(version, "PipeWire") != nullptr;
}

bool platform_jack_HasShutdown(const PLATFORM_JACK_CLIENT* client) {
    return client != nullptr && client->has_shutdown.load();
}

// Counts from the opening of the client and is never reset; a null client reads as 0.
uint64_t platform_jack_Xruns(const PLATFORM_JACK_CLIENT* client) {
    return client != nullptr ? client->xruns.load(std::memory_order_relaxed) : 0;
}
