#pragma once

// QlVstBridgeBase: what every bridge object shares, the plug-in side of the shared-memory link between a
// workstation and the application. Construction opens (or creates) the bridge block of the application's
// shared-memory driver and the plug-ins' sync block, writes the mode text "VST mode" and decides whether
// this instance is a second one of its slot kind (a duplicate, which never exchanges audio). Per host
// block a subclass takes the sync semaphore (bounded wait), calls preAudioProcess (bounded wait for the
// previous cycle), reads the previous cycle's outputs, writes the new input and calls postAudioProcess,
// which wakes the application once per cycle however many slots run. Destruction removes the names
// when nobody else uses them.
//
// Threads: construction, destruction and the setters run on the host's main thread while no block is
// being processed; the block calls run on the host's audio thread, never allocate and wait only for
// bounded times.

#include "AudioEffect.h"
#include "BridgeSyncBlock.h"

#include <bridge_exchange.h>
#include <smem.h>

#include <cstdint>

inline constexpr uint32_t kBridgeMaxFrames = 4096;
inline constexpr uint32_t kBridgeBlockBytes = 917656;
/** Blocks the other slot may stay away before this one posts every block by itself. */
inline constexpr uint32_t kBridgePartnerIdleBlocks = 5;
/** The bounded wait for the sync semaphore on the audio thread: longer than another instance holds it
 *  (its own wait for the application is at most 5 ms). */
inline constexpr uint32_t kBridgeSyncWaitNs = 8 * 1000 * 1000;
/** The wait before a set active flag of the own slot is looked at again at construction. */
inline constexpr uint32_t kBridgeRecheckMs = 100;

/** Test seams given at construction (production passes the default). */
struct QlVstBridgeSeams {
    uint32_t recheck_ms = kBridgeRecheckMs;
    uint32_t sync_wait_ns = kBridgeSyncWaitNs;
    uint32_t cleanup_wait_ms = 20;
};

class QlVstBridgeBase : public AudioEffectX {
public:
    void setProgramName(const char* name) override;
    void getProgramName(char* text, size_t size) override;
    bool getVendorString(char* text, size_t size) override;
    bool getOutputProperties(int32_t pin, VstPinProperties* properties) override;
    bool getInputProperties(int32_t pin, VstPinProperties* properties) override;
    int32_t startProcess() override;
    int32_t stopProcess() override;
    /** The effect's and the product's name: the subclass's. */
    bool getEffectName(char* text, size_t size) override;
    bool getProductString(char* text, size_t size) override;
    /** 1120. */
    int32_t getVendorVersion() override;
    /** 0: the bridges take no events and answer no capability. */
    int32_t processEvents(void* events) override;
    int32_t canDo(const char* text) override;

    /** The host's rate in Hz (0 until set); the header carries it truncated. Main thread. */
    void setSampleRate(double rate_hz);
    /** The plug-in's latencies in samples; negatives count as 0. Then setLatencies. Main thread. */
    void setLatencySamples(int32_t input_samples, int32_t output_samples);
    /** Writes the latencies into the header in whole ms (0 while the rate is 0). */
    void setLatencies();
    void updateLatencies();

    bool isDuplicate() const { return m_is_duplicate; }
    bool isMapped() const { return m_bridge_block != nullptr && m_sync != nullptr; }
    uint32_t slotIndex() const { return m_slot; }
    uint32_t inputCount() const { return m_inputs; }
    uint32_t outputCount() const { return m_outputs; }
    /** Blocks whose sync wait ran out or whose cycle did not come in time (silence). Any thread. */
    uint64_t silentBlocks() const { return __atomic_load_n(&m_silent_blocks, __ATOMIC_RELAXED); }
    /** Blocks after which this instance woke the application. Any thread. */
    uint64_t postedBlocks() const { return __atomic_load_n(&m_posted_blocks, __ATOMIC_RELAXED); }
    /** Consecutive waiting passes without the counter moving (100 or more: no waiting). Read between
     *  blocks. */
    uint32_t waitMisses() const { return m_side.miss_count; }

protected:
    /** `product_name` is a text that lives for the program's life. */
    QlVstBridgeBase(audioMasterCallback master, uint32_t inputs, uint32_t outputs, bool unused, uint32_t slot,
                    bool internal, const QlVstBridgeSeams& seams, const char* product_name);
    ~QlVstBridgeBase();

    /** How a subclass exchanges a block: which slot each output pair reads, how many host inputs it
     *  writes into slot 0, whether it keeps the alive flag and the header, and its launch step. */
    struct BlockPlan {
        const uint8_t* pair_slots;
        uint32_t pairs;
        uint32_t inputs_used;
        bool marks_alive;
        bool always_header;
        void (*before_exchange)(QlVstBridgeBase* bridge);  // null: none
    };
    /** One host block (Host's audio thread). Bad tables, frame counts outside 1..4096 and unmapped
     *  blocks give silent outputs (where the table reaches them) and touch nothing shared; a
     *  duplicate passes input 0/1 through (when it has inputs) with every other output silent. */
    void runBlock(const float* const* inputs, uint32_t in_channels, float* const* outputs,
                  uint32_t out_channels, int32_t frames, const BlockPlan& plan);
    void runBlock(const double* const* inputs, uint32_t in_channels, double* const* outputs,
                  uint32_t out_channels, int32_t frames, const BlockPlan& plan);

    /** The own half before the exchange: false for a duplicate. Otherwise sets the own active flag and
     *  waits (bounded) for the cycle posted last; *cycle_arrived tells whether it came. */
    bool preAudioProcess(bool* cycle_arrived);
    /** The own half after it: notes the counter as the own snapshot, applies the partner rule and posts
     *  the bridge semaphore when this slot consumed the cycle last. With `header_frames` > 0 and
     *  `always_header` or the partner away for 5 blocks, writes the header's byte count and rate first.
     *  @return true when it posted. */
    bool postAudioProcess(uint32_t header_frames, bool always_header);
    /** Takes the sync semaphore, waiting at most the seam's time; false on a timeout or failure. */
    bool lockSync();
    void unlockSync();
    /** Sets the header's alive flag. */
    void markAlive();
    void countSilentBlock() { __atomic_fetch_add(&m_silent_blocks, 1, __ATOMIC_RELAXED); }
    unsigned char* bridgeBlock() const { return m_bridge_block; }
    BRIDGE_SIDE* side() { return &m_side; }
    uint32_t rateForHeader() const;
    /** Writes the label of `text` into the record and marks it active; false for a null record. */
    static bool fillPin(VstPinProperties* properties, const char* text);
    static bool fillText(char* text, size_t size, const char* value);
    /** The base texts "Veltrano %1d/%1d <direction>" with pin + 1 and pin + 2, for pins below `count`. */
    static bool fillNumberedPin(VstPinProperties* properties, int32_t pin, uint32_t count,
                                const char* direction);

private:
    template <typename Sample>
    void runBlockOf(const Sample* const* inputs, uint32_t in_channels, Sample* const* outputs,
                    uint32_t out_channels, int32_t frames, const BlockPlan& plan);
    bool openBlocks(bool internal);
    bool remakeInternalBlocks();
    void decideDuplicate();
    void cleanUp();

    uint32_t m_inputs;
    uint32_t m_outputs;
    int32_t m_input_latency = 0;
    int32_t m_output_latency = 0;
    double m_rate = 0.0;
    bool m_is_duplicate = false;
    char m_program_name[65] = {};
    SMEM_OBJ m_bridge{};
    unsigned char* m_bridge_block = nullptr;
    SMEM_OBJ m_sync_obj{};
    BridgeSyncBlock* m_sync = nullptr;
    uint32_t m_partner_idle = 0;
    uint32_t m_slot;
    uint32_t m_partner;
    BRIDGE_SIDE m_side{};
    QlVstBridgeSeams m_seams;
    const char* m_product_name;
    uint64_t m_silent_blocks = 0;
    uint64_t m_posted_blocks = 0;
};
