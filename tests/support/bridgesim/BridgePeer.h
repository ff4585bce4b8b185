#pragma once

// The plug-in side of the bridge block for tests: opens the block with semaphore count 0 (as a plug-in
// does), writes slot 0 and the header, posts, and watches the cycle counter. Used in-process by the
// cycle tests and from a second process by veltrano-bridgesim.

#include <smem.h>
#include <smem_bridge.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::TestBridge {

/** A process-wide smem name prefix unique to this process ("vtt<pid>_"), set once; returns it. */
std::string useUniqueNamePrefix();

/** Removes every /dev/shm entry whose name starts with `prefix` (blocks and "sem." semaphores). */
void removeNamesWithPrefix(const std::string& prefix);

class BridgePeer final {
public:
    BridgePeer() = default;
    ~BridgePeer();
    BridgePeer(const BridgePeer&) = delete;
    BridgePeer& operator=(const BridgePeer&) = delete;
    BridgePeer(BridgePeer&&) = delete;
    BridgePeer& operator=(BridgePeer&&) = delete;

    /** Opens the internal or VST-mode pair (with the current prefix and tag) with count 0. */
    bool open(bool internal);
    void close();

    BridgeBlockHeader* header() const { return smem_BridgeHeader(m_obj.address); }
    double* slot(uint32_t index) const { return smem_BridgeSlot(m_obj.address, index); }
    uint32_t counter() const;
    bool openedExisting() const { return m_obj.opened_existing != 0; }
    SMEM_OBJ* handle() { return &m_obj; }

    /** Writes `frames` of a sine (amplitude 0.5) into slot 0, continuing its phase. */
    void writeTone(double hz, uint32_t rate, uint32_t frames);
    /** Writes the header's bytes, rate and latencies. */
    void writeHeader(uint32_t bytes, uint32_t rate, uint32_t input_ms = 0, uint32_t output_ms = 0);
    /** Posts once; false when the post failed. */
    bool post();
    /** Waits until the counter differs from `before`; false when the deadline passed first. */
    bool waitCounterPast(uint32_t before, std::chrono::milliseconds deadline) const;
    /** The semaphore's count, -1 when it cannot be read. */
    int32_t pendingPosts();

private:
    SMEM_OBJ m_obj{};
    bool m_is_open = false;
    double m_phase = 0.0;
};

}  // namespace VELTRANO::TestBridge
