/*
 * Routes the module's public calls to the JACK or sequencer functions according to the backend
 * value the caller passes, and turns results and backends into text. Opening yields a handle whose
 * virtual methods lead back to the backend that made it, so sending and closing take no backend
 * argument. The registry at the top, shared by both backends under one mutex, records this
 * process's own clients; the JACK listing skips the ones found there. Argument checks come before
 * the dispatch, so a bad call never reaches a backend.
 */
#include "platform_midi.h"

#include "platform_midi_internal.h"

#include <mutex>
#include <set>
#include <utility>

namespace platform_midi_detail {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// The backend is part of the key, so a JACK client named "128" and sequencer client 128 stay
// separate entries. Hold registryMutex() for as long as the returned reference is used.
std::set<std::pair<PLATFORM_MIDI_BACKEND, std::string>>& registry() {
    static std::set<std::pair<PLATFORM_MIDI_BACKEND, std::string>> own;
    return own;
}

}  // namespace

// Entries are not counted: registering the same pair twice leaves one entry, and a single
// unregister removes it.
void registerOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    registry().emplace(backend, id);
}

void unregisterOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase({backend, id});
}

bool isOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    return registry().count({backend, id}) != 0;
}

}  // namespace platform_midi_detail

using namespace platform_midi_detail;

const char* platform_midi_ErrorName(uint32_t result) {
    switch (result) {
// Each row of the result map becomes one case, so 0xFAC10004 returns
// "PLATFORM_MIDI_ERR_NOENDPOINT". A new row is picked up here and in the text lookup without
// further edits; two rows with one value would not compile.
#define PLATFORM_MIDI_RESULT_NAME(name, value, text) \
    case value:                                      \
        return #name;
        PLATFORM_MIDI_RESULT_MAP(PLATFORM_MIDI_RESULT_NAME)
#undef PLATFORM_MIDI_RESULT_NAME
        default:
            return "unknown";
    }
}

const char* platform_midi_ErrorText(uint32_t result) {
    switch (result) {
#define PLATFORM_MIDI_RESULT_TEXT(name, value, text) \
    case value:                                      \
        return text;
        PLATFORM_MIDI_RESULT_MAP(PLATFORM_MIDI_RESULT_TEXT)
#undef PLATFORM_MIDI_RESULT_TEXT
        default:
            return "unknown result";
    }
}

const char* platform_midi_BackendName(PLATFORM_MIDI_BACKEND backend) {
    switch (backend) {
        case PLATFORM_MIDI_BACKEND_NONE:
            return "none";
        case PLATFORM_MIDI_BACKEND_JACK:
            return "JACK";
        case PLATFORM_MIDI_BACKEND_SEQ:
            return "ALSA sequencer";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "unknown";
}

PLATFORM_MIDI_BACKEND platform_midi_ChooseBackend() {
    // The order is the preference: the sequencer is not even tried when JACK answers.
    if (jackAnswers()) {
        return PLATFORM_MIDI_BACKEND_JACK;
    }
    if (seqOpens()) {
        return PLATFORM_MIDI_BACKEND_SEQ;
    }
    return PLATFORM_MIDI_BACKEND_NONE;
}

void platform_midi_EnsurePlaceholderClient(PLATFORM_MIDI_BACKEND backend) {
    if (backend == PLATFORM_MIDI_BACKEND_SEQ) {
        seqEnsurePlaceholderClient();
    }
}

uint32_t platform_midi_ListEndpoints(PLATFORM_MIDI_BACKEND backend, bool sources,
                                     std::vector<PLATFORM_MIDI_ENDPOINT>* out) {
    if (out == nullptr) {
        return PLATFORM_MIDI_ERR_BADPARAM;
    }
    switch (backend) {
        case PLATFORM_MIDI_BACKEND_JACK:
            return jackListEndpoints(sources, out);
        case PLATFORM_MIDI_BACKEND_SEQ:
            return seqListEndpoints(sources, out);
        case PLATFORM_MIDI_BACKEND_NONE:
            break;
    }
    return PLATFORM_MIDI_ERR_BADPARAM;
}

PLATFORM_MIDI_INPUT_PRM platform_midi_InputParamDefault() {
    // The values are positional and must follow the struct's field order. Passed on unchanged,
    // they are refused by platform_midi_OpenInput.
    return PLATFORM_MIDI_INPUT_PRM{PLATFORM_MIDI_BACKEND_NONE, nullptr, nullptr, {}, nullptr, nullptr};
}

PLATFORM_MIDI_OUTPUT_PRM platform_midi_OutputParamDefault() {
    return PLATFORM_MIDI_OUTPUT_PRM{PLATFORM_MIDI_BACKEND_NONE, nullptr, nullptr, {}};
}

uint32_t platform_midi_OpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out) {
    // `arg` may be null, as it is only handed back to on_message. The source is not checked here;
    // the JACK backend looks it up and returns ERR_NOENDPOINT.
    if (out == nullptr || prm.client_name == nullptr || prm.port_name == nullptr ||
        prm.on_message == nullptr) {
        return PLATFORM_MIDI_ERR_BADPARAM;
    }
    switch (prm.backend) {
        case PLATFORM_MIDI_BACKEND_JACK:
            return jackOpenInput(prm, out);
        case PLATFORM_MIDI_BACKEND_SEQ:
            return seqOpenInput(prm, out);
        case PLATFORM_MIDI_BACKEND_NONE:
            break;
    }
    return PLATFORM_MIDI_ERR_BADPARAM;
}

void platform_midi_CloseInput(PLATFORM_MIDI_INPUT* input) {
    // The virtual destructor does the closing. On JACK it joins the reader thread, which therefore
    // cannot make this call itself.
    delete input;
}

std::string platform_midi_InputClientName(const PLATFORM_MIDI_INPUT* input) {
    return input == nullptr ? std::string() : input->client_name;
}

uint64_t platform_midi_InputDropped(const PLATFORM_MIDI_INPUT* input) {
    // Relaxed is enough for a lone counter: no other data is read on the strength of it.
    return input == nullptr ? 0 : input->dropped.load(std::memory_order_relaxed);
}

uint32_t platform_midi_OpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out) {
    if (out == nullptr || prm.client_name == nullptr || prm.port_name == nullptr) {
        return PLATFORM_MIDI_ERR_BADPARAM;
    }
    switch (prm.backend) {
        case PLATFORM_MIDI_BACKEND_JACK:
            return jackOpenOutput(prm, out);
        case PLATFORM_MIDI_BACKEND_SEQ:
            return seqOpenOutput(prm, out);
        case PLATFORM_MIDI_BACKEND_NONE:
            break;
    }
    return PLATFORM_MIDI_ERR_BADPARAM;
}

void platform_midi_CloseOutput(PLATFORM_MIDI_OUTPUT* output) {
    delete output;
}

std::string platform_midi_OutputClientName(const PLATFORM_MIDI_OUTPUT* output) {
    return output == nullptr ? std::string() : output->client_name;
}

uint32_t platform_midi_Send(PLATFORM_MIDI_OUTPUT* output, const uint8_t* bytes, uint32_t length) {
    // With a limit of 16, a 17-byte message stops here. The JACK ring would also refuse it, but
    // that would come back as ERR_FULL and invite a retry that can never succeed.
    if (output == nullptr || bytes == nullptr || length == 0 || length > PLATFORM_MIDI_MAX_MESSAGE_BYTES) {
        return PLATFORM_MIDI_ERR_BADPARAM;
    }
    return output->send(bytes, length);
}
