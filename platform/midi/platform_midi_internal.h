#pragma once

// Shared parts of the two backends: the lock-free message ring, the registry of this process's own
// clients (left out of every endpoint list) and the making of a handle.

#include "platform_midi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace platform_midi_detail {

struct RingMessage {
    uint32_t length;
    uint8_t bytes[PLATFORM_MIDI_MAX_MESSAGE_BYTES];
};

/**
 * A single-producer single-consumer ring of fixed records. Neither side allocates, locks or makes a
 * system call, so the JACK process thread may be either side. `front` and `pop` are the consumer's,
 * `push` the producer's; the consumer may look at the front and leave it for later.
 */
class MessageRing final {
public:
    static constexpr size_t kCapacity = PLATFORM_MIDI_RING_MESSAGES;

    bool push(const uint8_t* bytes, uint32_t length) {
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        if (tail - head >= kCapacity || length > PLATFORM_MIDI_MAX_MESSAGE_BYTES) {
            return false;
        }
        RingMessage& slot = m_slots[tail % kCapacity];
        slot.length = length;
        std::memcpy(slot.bytes, bytes, length);
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    /** The oldest message, or null when empty; valid until `pop`. */
    const RingMessage* front() const {
        const size_t head = m_head.load(std::memory_order_relaxed);
        if (m_tail.load(std::memory_order_acquire) == head) {
            return nullptr;
        }
        return &m_slots[head % kCapacity];
    }

    void pop() { m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::array<RingMessage, kCapacity> m_slots{};
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
};

// Names (JACK) or client numbers in decimal (sequencer) of the clients this process has open.
void registerOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id);
void unregisterOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id);
bool isOwnClient(PLATFORM_MIDI_BACKEND backend, const std::string& id);

// The backends.
bool jackAnswers();
uint32_t jackListEndpoints(bool sources, std::vector<PLATFORM_MIDI_ENDPOINT>* out);
uint32_t jackOpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out);
uint32_t jackOpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out);

bool seqOpens();
void seqEnsurePlaceholderClient();
uint32_t seqListEndpoints(bool sources, std::vector<PLATFORM_MIDI_ENDPOINT>* out);
uint32_t seqOpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out);
uint32_t seqOpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out);

}  // namespace platform_midi_detail

// Each backend's handle derives from these and closes itself in its destructor.
struct PLATFORM_MIDI_INPUT {
    PLATFORM_MIDI_INPUT() = default;
    PLATFORM_MIDI_INPUT(const PLATFORM_MIDI_INPUT&) = delete;
    PLATFORM_MIDI_INPUT& operator=(const PLATFORM_MIDI_INPUT&) = delete;
    PLATFORM_MIDI_INPUT(PLATFORM_MIDI_INPUT&&) = delete;
    PLATFORM_MIDI_INPUT& operator=(PLATFORM_MIDI_INPUT&&) = delete;
    virtual ~PLATFORM_MIDI_INPUT() = default;

    std::string client_name;
    std::atomic<uint64_t> dropped{0};
};

struct PLATFORM_MIDI_OUTPUT {
    PLATFORM_MIDI_OUTPUT() = default;
    PLATFORM_MIDI_OUTPUT(const PLATFORM_MIDI_OUTPUT&) = delete;
    PLATFORM_MIDI_OUTPUT& operator=(const PLATFORM_MIDI_OUTPUT&) = delete;
    PLATFORM_MIDI_OUTPUT(PLATFORM_MIDI_OUTPUT&&) = delete;
    PLATFORM_MIDI_OUTPUT& operator=(PLATFORM_MIDI_OUTPUT&&) = delete;
    virtual ~PLATFORM_MIDI_OUTPUT() = default;

    virtual uint32_t send(const uint8_t* bytes, uint32_t length) = 0;

    std::string client_name;
};

namespace platform_midi_detail {

// Makes a backend's handle and opens it; `*out` is set only when the open succeeds.
template <typename Handle, typename Base, typename Prm, typename... Args>
uint32_t openHandle(const Prm& prm, Base** out, Args&&... args) {
    auto handle = std::make_unique<Handle>(std::forward<Args>(args)...);
    const uint32_t result = handle->open(prm);
    if (result == PLATFORM_MIDI_OK) {
        *out = handle.release();
    }
    return result;
}

}  // namespace platform_midi_detail
