#include <QLMIDIINDevice.h>

#include <mutex>

namespace {

void doNothing(void* /*user*/, const QLMIDI_EVENT& /*event*/) {}

}  // namespace

// Lives while a real source is open. The reader thread calls the callback under the mutex, so a new
// callback from the main thread takes over whole (function and user pointer together) and the old one
// is not running any more once `SetCallbackFunc` returns. The reader thread is ours: it may wait.
struct QLMIDIINDevice::InputRecord {
    std::mutex callback_mutex;
    QLMIDIINCallbackFunc callback = doNothing;
    void* user = nullptr;
    bool skip_realtime = true;
    PLATFORM_MIDI_INPUT* input = nullptr;

    static void onMessage(void* arg, const uint8_t* bytes, uint32_t length);
};

void QLMIDIINDevice::InputRecord::onMessage(void* arg, const uint8_t* bytes, uint32_t length) {
    auto* record = static_cast<InputRecord*>(arg);
    // Four or more bytes carry several messages or system exclusive: dropped whole.
    if (length == 0 || length >= 4 || (record->skip_realtime && bytes[0] >= 0xF8)) {
        return;
    }
    QLMIDI_EVENT event;
    event.kind = 0;
    event.length = length;
    for (uint32_t i = 0; i < length; ++i) {
        event.data[i] = bytes[i];
    }
    const std::lock_guard<std::mutex> lock(record->callback_mutex);
    record->callback(record->user, event);
}

QLMIDIINDevice::QLMIDIINDevice() : QLMIDIINDevice(platform_midi_ChooseBackend()) {}

QLMIDIINDevice::QLMIDIINDevice(PLATFORM_MIDI_BACKEND backend)
    : QLMIDIPortWithEPList(true, backend), m_callback(doNothing) {}

QLMIDIINDevice::~QLMIDIINDevice() {
    Close();
}

bool QLMIDIINDevice::Open(const QLMIDIEndPoint& endpoint) {
    return Open(endpoint, true);
}

bool QLMIDIINDevice::Open(const QLMIDIEndPoint& endpoint, bool skip_realtime) {
    ensurePlaceholderClient();
    if (m_is_open) {
        return false;
    }
    if (IsDummyEndpoint(endpoint)) {
        m_is_open = true;
        return true;
    }
    PLATFORM_MIDI_ENDPOINT source;
    if (!resolve(endpoint, &source)) {
        return false;
    }
    auto record = std::make_unique<InputRecord>();
    record->callback = m_callback;
    record->user = m_user;
    record->skip_realtime = skip_realtime;
    PLATFORM_MIDI_INPUT_PRM prm = platform_midi_InputParamDefault();
    prm.backend = Backend();
    prm.client_name = "VELTRANO MIDI Input Client";
    prm.port_name = "VELTRANO MIDI Input Port";
    prm.source = source;
    prm.on_message = InputRecord::onMessage;
    prm.arg = record.get();
    if (platform_midi_OpenInput(prm, &record->input) != PLATFORM_MIDI_OK) {
        return false;
    }
    m_input = std::move(record);
    m_is_open = true;
    return true;
}

void QLMIDIINDevice::Close() {
    if (m_input) {
        platform_midi_CloseInput(m_input->input);  // the reader thread has ended when this returns
        m_input.reset();
    }
    m_is_open = false;
}

void QLMIDIINDevice::SetCallbackFunc(void* user, QLMIDIINCallbackFunc func) {
    if (func == nullptr) {
        return;
    }
    install(user, func);
}

void QLMIDIINDevice::ReleaseCallbackUser(const void* user) {
    if (m_user == user) {
        install(nullptr, doNothing);
    }
}

void QLMIDIINDevice::install(void* user, QLMIDIINCallbackFunc func) {
    m_callback = func;
    m_user = user;
    if (m_input) {
        const std::lock_guard<std::mutex> lock(m_input->callback_mutex);
        m_input->callback = func;
        m_input->user = user;
    }
}
