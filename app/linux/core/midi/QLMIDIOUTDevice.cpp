#include <QLMIDIOUTDevice.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace {

// How long the sender rests while the JACK ring is full: the process callback empties it once per
// period, and it may not wake us.
constexpr long kFullRestNs = 1000000;

}  // namespace

// Lives while a real destination is open. The queue and its wake-up are private to this record.
struct QLMIDIOUTDevice::QLMIDIOUTDepInfo {
    std::thread sender;
    PLATFORM_MIDI_OUTPUT* output = nullptr;
    std::atomic<bool> is_running{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QLMIDI_EVENT> queue;

    void run();
    void send(const QLMIDI_EVENT& event);
};

void QLMIDIOUTDevice::QLMIDIOUTDepInfo::run() {
    // The queue is new, and events queued between the open and this thread's start are kept.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return !is_running.load(std::memory_order_acquire) || !queue.empty(); });
        if (!is_running.load(std::memory_order_acquire)) {
            return;
        }
        // What is queued now goes out; whatever comes meanwhile waits for the next round.
        size_t count = queue.size();
        while (count-- > 0 && !queue.empty()) {
            const QLMIDI_EVENT event = queue.front();
            queue.pop_front();
            lock.unlock();
            send(event);
            lock.lock();
            if (!is_running.load(std::memory_order_acquire)) {
                return;
            }
        }
    }
}

void QLMIDIOUTDevice::QLMIDIOUTDepInfo::send(const QLMIDI_EVENT& event) {
    if (event.kind != 0) {
        return;
    }
    while (platform_midi_Send(output, event.data, event.length) == PLATFORM_MIDI_ERR_FULL &&
           is_running.load(std::memory_order_acquire)) {
        const timespec pause{0, kFullRestNs};
        nanosleep(&pause, nullptr);
    }
}

QLMIDIOUTDevice::QLMIDIOUTDevice() : QLMIDIOUTDevice(platform_midi_ChooseBackend()) {}

QLMIDIOUTDevice::QLMIDIOUTDevice(PLATFORM_MIDI_BACKEND backend) : QLMIDIPortWithEPList(false, backend) {}

QLMIDIOUTDevice::~QLMIDIOUTDevice() {
    Close();
}

bool QLMIDIOUTDevice::Open(const QLMIDIEndPoint& endpoint) {
    ensurePlaceholderClient();
    if (m_is_open) {
        return false;
    }
    if (IsDummyEndpoint(endpoint)) {
        m_is_open = true;
        return true;
    }
    PLATFORM_MIDI_ENDPOINT destination;
    if (!resolve(endpoint, &destination)) {
        return false;
    }
    auto record = std::make_unique<QLMIDIOUTDepInfo>();
    PLATFORM_MIDI_OUTPUT_PRM prm = platform_midi_OutputParamDefault();
    prm.backend = Backend();
    prm.client_name = "VELTRANO MIDI Output Client";
    prm.port_name = "VELTRANO MIDI Output Port";
    prm.destination = destination;
    if (platform_midi_OpenOutput(prm, &record->output) != PLATFORM_MIDI_OK) {
        return false;
    }
    record->is_running.store(true, std::memory_order_release);
    QLMIDIOUTDepInfo* raw = record.get();
    record->sender = std::thread([raw] { raw->run(); });
    pthread_setname_np(record->sender.native_handle(), "vt-midi-send");
    m_sender = std::move(record);
    m_is_open = true;
    return true;
}

void QLMIDIOUTDevice::Close() {
    if (m_sender) {
        {
            const std::lock_guard<std::mutex> lock(m_sender->mutex);
            m_sender->is_running.store(false, std::memory_order_release);
        }
        m_sender->wake.notify_all();
        m_sender->sender.join();
        platform_midi_CloseOutput(m_sender->output);
        m_sender.reset();  // still queued events are dropped with it
    }
    m_is_open = false;
}

bool QLMIDIOUTDevice::OutputEvent(const QLMIDI_EVENT& event) {
    if (!m_is_open || !m_sender || event.length == 0 || event.length > 3) {
        return false;
    }
    bool was_empty = false;
    {
        const std::lock_guard<std::mutex> lock(m_sender->mutex);
        if (!m_sender->is_running.load(std::memory_order_acquire)) {
            return false;
        }
        was_empty = m_sender->queue.empty();
        m_sender->queue.push_back(event);
    }
    // The sender only waits on an empty queue, so only the first event of a burst needs to wake it;
    // waking it for each one costs the main thread a system call per message.
    if (was_empty) {
        m_sender->wake.notify_one();
    }
    return true;
}
