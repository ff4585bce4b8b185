#pragma once

// What the bridge object tests share: the process's own name prefix, a recording "xdg-open" first on the
// PATH (so that no launch reaches the desktop), the application's real I/O cycle (smem_io) on a fake
// engine that answers every cycle with a marked copy of its input, and direct views of the blocks.

#include <QlVstBridge.h>
#include <QlVstBridgeMultiout.h>

#include <smem.h>
#include <smem_bridge.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vstbridge_test {

inline constexpr auto kDeadline = std::chrono::seconds(10);

/** What the fake engine renders for output slot `slot` from input sample `in`: the input plus a mark of
 *  the slot on the left, the negated input minus it on the right. */
inline double renderedLeft(double in, uint32_t slot) {
    return in + 100.0 * slot;
}
inline double renderedRight(double in, uint32_t slot) {
    return -in - 100.0 * slot;
}

/** The recording opener: one line per launch, its arguments, into launchLog(). */
std::string launchLog();
std::vector<std::string> launches();

/** The system name of `name` under this process's prefix ("/vtt<pid>_<name>"). */
std::string systemName(const std::string& name);
/** Whether a block or (with is_semaphore) a semaphore of that name exists. */
bool nameExists(const std::string& name, bool is_semaphore);
/** The semaphore's value, -1 when it cannot be opened. */
int semaphoreValue(const std::string& name);
/** The block's size, -1 when it cannot be opened. */
long blockSize(const std::string& name);

/** A view of the bridge and sync blocks of this prefix, opened as another plug-in would. */
class BlockView final {
public:
    BlockView();
    ~BlockView();
    BlockView(const BlockView&) = delete;
    BlockView& operator=(const BlockView&) = delete;
    BlockView(BlockView&&) = delete;
    BlockView& operator=(BlockView&&) = delete;

    bool isOpen() const { return m_bridge_ok && m_sync_ok; }
    unsigned char* block() const { return static_cast<unsigned char*>(m_bridge.address); }
    BridgeBlockHeader* header() const { return smem_BridgeHeader(m_bridge.address); }
    BridgeSyncBlock* sync() const { return static_cast<BridgeSyncBlock*>(m_sync.address); }
    double* slot(uint32_t index) const { return smem_BridgeSlot(m_bridge.address, index); }
    uint32_t counter() const { return __atomic_load_n(&header()->counter, __ATOMIC_ACQUIRE); }

private:
    SMEM_OBJ m_bridge{};
    SMEM_OBJ m_sync{};
    bool m_bridge_ok = false;
    bool m_sync_ok = false;
};

/** The internal mode's bridge and sync blocks under instance tag `tag` (which the process must have set
 *  with smem_SetInstanceTag), opened or made as another unit would. */
class InternalBlocks final {
public:
    explicit InternalBlocks(const std::string& tag);
    ~InternalBlocks();
    InternalBlocks(const InternalBlocks&) = delete;
    InternalBlocks& operator=(const InternalBlocks&) = delete;
    InternalBlocks(InternalBlocks&&) = delete;
    InternalBlocks& operator=(InternalBlocks&&) = delete;

    bool isOpen() const { return m_bridge_ok && m_sync_ok; }
    BridgeBlockHeader* header() const { return smem_BridgeHeader(m_bridge.address); }
    BridgeSyncBlock* sync() const { return static_cast<BridgeSyncBlock*>(m_sync.address); }
    double* slot(uint32_t index) const { return smem_BridgeSlot(m_bridge.address, index); }

private:
    SMEM_OBJ m_bridge{};
    SMEM_OBJ m_sync{};
    bool m_bridge_ok = false;
    bool m_sync_ok = false;
};

/** The fixture: the prefix, the opener and, on request, the application's I/O cycle. */
class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /** Starts the I/O cycle on the fake engine (VST-mode names). */
    void startApplication();
    void stopApplication();
    /** Cycles the application has finished since its start. */
    static uint64_t cycles();
    /** Waits until the application has finished `count` cycles. */
    static bool waitForCycles(uint64_t count);

    bool m_app_running = false;
};

/** Host buffers of `channels` x `frames` samples with a guard zone after each channel. */
template <typename Sample>
class HostBuffers final {
public:
    static constexpr uint32_t kGuard = 16;
    static constexpr Sample kGuardValue = Sample{12345};

    HostBuffers(uint32_t channels, uint32_t frames, Sample fill)
        : m_frames(frames), m_data(channels, std::vector<Sample>(frames + kGuard, fill)) {
        for (auto& channel : m_data) {
            std::fill(channel.begin() + frames, channel.end(), kGuardValue);
            m_pointers.push_back(channel.data());
        }
    }
    Sample** table() { return m_pointers.data(); }
    Sample* channel(uint32_t c) { return m_data[c].data(); }
    bool guardsIntact() const {
        for (const auto& channel : m_data) {
            for (uint32_t i = m_frames; i < m_frames + kGuard; ++i) {
                if (channel[i] != kGuardValue) {
                    return false;
                }
            }
        }
        return true;
    }
    bool isSilent(uint32_t c) const {
        for (uint32_t i = 0; i < m_frames; ++i) {
            if (m_data[c][i] != Sample{0}) {
                return false;
            }
        }
        return true;
    }

private:
    uint32_t m_frames;
    std::vector<std::vector<Sample>> m_data;
    std::vector<Sample*> m_pointers;
};

}  // namespace vstbridge_test
