/*
 * Exchanges audio with the application over two shared-memory objects: the bridge block with its
 * header and audio slots, and the sync block through which the two plug-in slots agree who posts a
 * cycle. Construction maps both and decides whether this instance is a second one of its slot.
 * Each host block then runs through runBlockOf, which takes the sync semaphore, waits for the
 * cycle, sends inputs, reads mixes, posts if it is this slot's turn and releases the semaphore.
 * After construction m_bridge_block and m_sync are either both set or both null.
 */
#include "QlVstBridgeBase.h"

#include <smem_bridge.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <semaphore.h>

namespace {

// The block is created with one constant and laid out by the library with the other, so they must
// agree.
static_assert(kBridgeBlockBytes == SMEM_BRIDGE_BLOCK_SIZE);

void sleepMs(uint32_t ms) {
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time left in `rest`, so a signal resumes the wait instead of starting
    // it over. 1500 ms is split into 1 s and 500000000 ns.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// Acquire here pairs with release in the store helpers: whoever sees a flag set also sees what the
// setter wrote before it.
uint8_t loadByte(const uint8_t* byte) {
    return __atomic_load_n(byte, __ATOMIC_ACQUIRE);
}

void storeByte(uint8_t* byte, uint8_t value) {
    __atomic_store_n(byte, value, __ATOMIC_RELEASE);
}

uint32_t loadWord(const uint32_t* word) {
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void storeWord(uint32_t* word, uint32_t value) {
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

/** The names of the sync pair: internal mode takes the internal block's instance tag. */
struct SyncNames {
    char block[96];
    char semaphore[96];
};

SyncNames syncNames(bool internal) {
    SyncNames names{};
    if (!internal) {
        std::snprintf(names.block, sizeof(names.block), "%s", kVstSyncName);
        std::snprintf(names.semaphore, sizeof(names.semaphore), "%s", kVstSyncSemName);
        return names;
    }
    const char* tag = smem_InstanceTag();
    // A tag "a" gives vt_vst_lsync2_a; without a tag the name gets no trailing underscore.
    const char* joint = tag[0] != '\0' ? "_" : "";
    std::snprintf(names.block, sizeof(names.block), "%s%s%s", kInternalSyncName, joint, tag);
    std::snprintf(names.semaphore, sizeof(names.semaphore), "%s%s%s", kInternalSyncSemName, joint, tag);
    return names;
}

bool isMappedObj(const SMEM_OBJ& obj) {
    return obj.block != nullptr && obj.address != nullptr && obj.address != SMEM_MAP_FAILED;
}

// The number stays a sample count, with negatives taken as 0; the rate travels beside it in
// bridge_SetLatencies.
uint32_t msOf(int32_t samples) {
    return static_cast<uint32_t>(std::max(samples, 0));
}

}  // namespace

// Any slot other than 0 counts as 1, which keeps both indexes inside the two-element arrays of the
// sync block. If the blocks cannot be opened the object still exists, and its blocks give silence.
QlVstBridgeBase::QlVstBridgeBase(audioMasterCallback /*master*/, uint32_t inputs, uint32_t outputs,
                                 bool /*unused*/, uint32_t slot, bool internal, const QlVstBridgeSeams& seams,
                                 const char* product_name)
    : m_inputs(inputs),
      m_outputs(outputs),
      m_slot(slot == 0 ? 0 : 1),
      m_partner(slot == 0 ? 1 : 0),
      m_seams(seams),
      m_product_name(product_name) {
    if (openBlocks(internal)) {
        decideDuplicate();
    }
    setProgramName("Default");
}

QlVstBridgeBase::~QlVstBridgeBase() {
    cleanUp();
}

// All or nothing: a failure at any step deletes what was opened before it and resets the pointers,
// so no caller meets a half-mapped bridge.
bool QlVstBridgeBase::openBlocks(bool internal) {
    SMEM_BRIDGE_NAMES names{};
    smem_BridgeNames(internal, &names);
    if (smem_Create(&m_bridge, kBridgeBlockBytes, names.block, names.semaphore, 0) != 0) {
        m_bridge = SMEM_OBJ{};
        return false;
    }
    // An existing block may have been made with another size; a smaller one would put header or
    // slot accesses outside the mapping.
    if (!isMappedObj(m_bridge) || m_bridge.block->size < kBridgeBlockBytes) {
        smem_Delete(&m_bridge);
        m_bridge = SMEM_OBJ{};
        return false;
    }
    m_bridge_block = static_cast<unsigned char*>(m_bridge.address);
    // Only a new block is cleared, since an existing one may hold the counter and audio of a
    // running application.
    if (m_bridge.opened_existing == 0) {
        std::memset(m_bridge_block, 0, kBridgeBlockBytes);
    }
    setLatencies();
    BridgeBlockHeader* header = smem_BridgeHeader(m_bridge_block);
    // The copy below writes 9 bytes, the text and its NUL; the clear removes what a longer earlier
    // text would leave behind them.
    std::memset(header->mode, 0, sizeof(header->mode));
    std::memcpy(header->mode, "VST mode", sizeof("VST mode"));

    const SyncNames sync_names = syncNames(internal);
    // The initial count of 1 makes this semaphore a free lock, whereas the bridge block's count of
    // 0 makes that one a signal somebody has to post.
    if (smem_Create(&m_sync_obj, kBridgeSyncBlockBytes, sync_names.block, sync_names.semaphore, 1) != 0 ||
        !isMappedObj(m_sync_obj)) {
        // Creation can succeed and still give no usable mapping; that object has to be deleted as
        // well.
        if (m_sync_obj.block != nullptr) {
            smem_Delete(&m_sync_obj);
        }
        m_sync_obj = SMEM_OBJ{};
        smem_Delete(&m_bridge);
        m_bridge = SMEM_OBJ{};
        m_bridge_block = nullptr;
        return false;
    }
    m_sync = static_cast<BridgeSyncBlock*>(m_sync_obj.address);
    if (m_sync_obj.opened_existing == 0) {
        std::memset(m_sync, 0, sizeof(*m_sync));
    } else if (internal && !remakeInternalBlocks()) {
        // remakeInternalBlocks has already released both objects and reset the pointers when it
        // fails.
        return false;
    }
    // Comes last because remakeInternalBlocks may have replaced m_bridge, and the side has to be
    // set up on the final mapping.
    if (bridge_SideInit(&m_side, &m_bridge, bridge_WaitParamDefault()) != 0) {
        smem_Delete(&m_sync_obj);
        smem_Delete(&m_bridge);
        m_sync_obj = SMEM_OBJ{};
        m_bridge = SMEM_OBJ{};
        m_sync = nullptr;
        m_bridge_block = nullptr;
        return false;
    }
    return true;
}

// The application's own bridge unit lives inside the application's audio graph, so what an earlier one
// left behind belongs to nobody: both pairs are made afresh.
bool QlVstBridgeBase::remakeInternalBlocks() {
    // Ownership is claimed before the deletes so that the creates below start new objects instead
    // of attaching to the old ones.
    m_bridge.owner = 1;
    m_sync_obj.owner = 1;
    smem_Delete(&m_sync_obj);
    smem_Delete(&m_bridge);
    m_sync_obj = SMEM_OBJ{};
    m_bridge = SMEM_OBJ{};
    m_sync = nullptr;
    m_bridge_block = nullptr;
    SMEM_BRIDGE_NAMES names{};
    smem_BridgeNames(true, &names);
    const SyncNames sync_names = syncNames(true);
    if (smem_Create(&m_bridge, kBridgeBlockBytes, names.block, names.semaphore, 0) != 0 ||
        !isMappedObj(m_bridge)) {
        m_bridge = SMEM_OBJ{};
        return false;
    }
    if (smem_Create(&m_sync_obj, kBridgeSyncBlockBytes, sync_names.block, sync_names.semaphore, 1) != 0 ||
        !isMappedObj(m_sync_obj)) {
        m_sync_obj = SMEM_OBJ{};
        smem_Delete(&m_bridge);
        m_bridge = SMEM_OBJ{};
        return false;
    }
    m_bridge_block = static_cast<unsigned char*>(m_bridge.address);
    m_sync = static_cast<BridgeSyncBlock*>(m_sync_obj.address);
    std::memset(m_sync, 0, sizeof(*m_sync));
    std::memset(m_bridge_block, 0, kBridgeBlockBytes);
    // Has to follow the clear, which would wipe the values, and the pointer assignment, without
    // which setLatencies returns at once.
    setLatencies();
    BridgeBlockHeader* header = smem_BridgeHeader(m_bridge_block);
    std::memcpy(header->mode, "VST mode", sizeof("VST mode"));
    return true;
}

// A second instance of a slot kind is known by the application having a cycle counter and either the
// slot's snapshot being within 2 of it or the slot's active flag being set. A flag set by an instance
// that has since crashed stays set for ever, so a set flag is cleared and believed only when someone
// sets it again within the re-check time.
void QlVstBridgeBase::decideDuplicate() {
    BridgeBlockHeader* header = smem_BridgeHeader(m_bridge_block);
    const uint32_t counter = loadWord(&header->counter);
    bool is_duplicate = false;
    if (counter != 0) {
        // Unsigned subtraction survives the counter's wrap: counter 1 and snapshot 4294967295
        // differ by 2. Counter 100 with snapshot 99 means a second instance at once; with snapshot
        // 90 the active flag decides.
        if (counter - loadWord(&m_sync->snapshot[m_slot]) <= 2) {
            is_duplicate = true;
        } else if (loadByte(&m_sync->active[m_slot]) != 0) {
            storeByte(&m_sync->active[m_slot], 0);
            // A living instance sets its flag again in preAudioProcess, so this wait has to span
            // at least one of its host blocks to notice it.
            sleepMs(m_seams.recheck_ms);
            is_duplicate = loadByte(&m_sync->active[m_slot]) != 0;
        }
    }
    m_is_duplicate = is_duplicate;
    if (is_duplicate) {
        storeByte(&header->duplicate, 1);
    }
    storeByte(&m_sync->active[m_slot], 1);
}

void QlVstBridgeBase::cleanUp() {
    // A second instance skips the farewell exchange and only unmaps: the slot's flag and snapshot
    // belong to the first one.
    if (m_sync != nullptr && !m_is_duplicate) {
        if (m_bridge_block != nullptr) {
            BridgeBlockHeader* header = smem_BridgeHeader(m_bridge_block);
            // Read before the notify, so that the cycle answering it shows as a change of the
            // counter.
            const uint32_t counter = loadWord(&header->counter);
            std::memset(smem_BridgeSlot(m_bridge_block, SMEM_BRIDGE_INPUT_SLOT), 0, SMEM_BRIDGE_SLOT_BYTES);
            // One more cycle, on silence: a running application answers it within the wait below.
            smem_Notify(&m_bridge);
            // Running instances set their flags again with their next block, and a running
            // application moves the counter. If neither happens during the wait, this is the last
            // user, and it claims both objects so that deleting them removes them.
            storeByte(&m_sync->active[0], 0);
            storeByte(&m_sync->active[1], 0);
            sleepMs(m_seams.cleanup_wait_ms);
            if (loadByte(&m_sync->active[0]) == 0 && loadByte(&m_sync->active[1]) == 0 &&
                loadWord(&header->counter) == counter) {
                m_bridge.owner = 1;
                m_sync_obj.owner = 1;
            }
        }
        // Clearing the flag and setting the snapshot back by 2 take away both signs
        // decideDuplicate looks for. With counter and snapshot at 50 the snapshot becomes 48;
        // after the next cycle 51 - 48 = 3 is past the limit, where 51 - 50 = 1 would not be.
        storeByte(&m_sync->active[m_slot], 0);
        // A successor of this slot, made after the application's next cycle, must not be taken for a
        // second instance by the snapshot rule.
        storeWord(&m_sync->snapshot[m_slot], loadWord(&m_sync->snapshot[m_slot]) - 2);
    }
    if (m_sync_obj.block != nullptr) {
        smem_Delete(&m_sync_obj);
    }
    if (m_bridge.block != nullptr) {
        smem_Delete(&m_bridge);
    }
    m_sync = nullptr;
    m_bridge_block = nullptr;
}

void QlVstBridgeBase::setProgramName(const char* name) {
    std::memset(m_program_name, 0, sizeof(m_program_name));
    if (name != nullptr) {
        // At most 63 characters are copied over the cleared array; the zero behind them is what
        // strlen in getProgramName stops at.
        std::strncpy(m_program_name, name, 63);
    }
}

void QlVstBridgeBase::getProgramName(char* text, size_t size) {
    if (text == nullptr || size == 0) {
        return;
    }
    // One byte is kept for the NUL: a size of 8 holds "Default" whole, a size of 5 gives "Defa".
    const size_t length = std::min(std::strlen(m_program_name), std::min<size_t>(size - 1, 64));
    std::memcpy(text, m_program_name, length);
    text[length] = '\0';
}

// Cuts the value so that the last byte stays zero: "Holzva" into 4 bytes gives "Hol". A size of 0
// writes nothing and still counts as success.
bool QlVstBridgeBase::fillText(char* text, size_t size, const char* value) {
    if (text == nullptr) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    std::memset(text, 0, size);
    std::memcpy(text, value, std::min(std::strlen(value), size - 1));
    return true;
}

bool QlVstBridgeBase::getVendorString(char* text, size_t size) {
    return fillText(text, size, "Holzva");
}

bool QlVstBridgeBase::fillPin(VstPinProperties* properties, const char* text) {
    if (properties == nullptr) {
        return false;
    }
    fillText(properties->label, sizeof(properties->label), text);
    properties->flags = kVstPinIsActive;
    return true;
}

bool QlVstBridgeBase::fillNumberedPin(VstPinProperties* properties, int32_t pin, uint32_t count,
                                      const char* direction) {
    if (properties == nullptr || pin < 0 || static_cast<uint32_t>(pin) >= count) {
        return false;
    }
    char text[kVstTextBytes];
    std::snprintf(text, sizeof(text), "Veltrano %1d/%1d %s", pin + 1, pin + 2, direction);
    return fillPin(properties, text);
}

bool QlVstBridgeBase::getOutputProperties(int32_t pin, VstPinProperties* properties) {
    return fillNumberedPin(properties, pin, m_outputs, "Out");
}

bool QlVstBridgeBase::getInputProperties(int32_t pin, VstPinProperties* properties) {
    return fillNumberedPin(properties, pin, m_inputs, "In");
}

bool QlVstBridgeBase::getEffectName(char* text, size_t size) {
    return fillText(text, size, m_product_name);
}

bool QlVstBridgeBase::getProductString(char* text, size_t size) {
    return fillText(text, size, m_product_name);
}

int32_t QlVstBridgeBase::getVendorVersion() {
    return 1120;
}

int32_t QlVstBridgeBase::processEvents(void* /*events*/) {
    return 0;
}

int32_t QlVstBridgeBase::canDo(const char* /*text*/) {
    return 0;
}

// The blocks stay mapped from construction to destruction, so starting only writes the latencies
// and rate to the header again.
int32_t QlVstBridgeBase::startProcess() {
    setLatencies();
    return 0;
}

int32_t QlVstBridgeBase::stopProcess() {
    return 0;
}

void QlVstBridgeBase::setSampleRate(double rate_hz) {
    // NaN, infinite, zero and negative rates are all stored as 0.
    m_rate = std::isfinite(rate_hz) && rate_hz > 0.0 ? rate_hz : 0.0;
    setLatencies();
}

void QlVstBridgeBase::setLatencySamples(int32_t input_samples, int32_t output_samples) {
    m_input_latency = std::max(input_samples, 0);
    m_output_latency = std::max(output_samples, 0);
    setLatencies();
}

uint32_t QlVstBridgeBase::rateForHeader() const {
    // Casting a double beyond the 32-bit range is undefined, so such a rate is written as 0.
    // Fractions are dropped: 48000.7 becomes 48000.
    return m_rate >= 4294967295.0 ? 0 : static_cast<uint32_t>(m_rate);
}

void QlVstBridgeBase::setLatencies() {
    if (m_bridge_block == nullptr) {
        return;
    }
    // A temporary side with just the block pointer is used because openBlocks calls this before
    // bridge_SideInit has filled m_side.
    BRIDGE_SIDE view{};
    view.block = m_bridge_block;
    bridge_SetLatencies(&view, msOf(m_input_latency), msOf(m_output_latency), rateForHeader());
}

void QlVstBridgeBase::updateLatencies() {
    setLatencies();
}

// The deadline is absolute and on the monotonic clock, so neither retries after signals nor
// changes of the wall clock lengthen the wait. False means the semaphore was not taken, and
// unlockSync must not follow.
bool QlVstBridgeBase::lockSync() {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    // The sum may pass one second and is carried over: 900000000 + 200000000 ns becomes one more
    // second and 100000000 ns.
    const long total = until.tv_nsec + static_cast<long>(m_seams.sync_wait_ns);
    until.tv_sec += total / 1000000000L;
    until.tv_nsec = total % 1000000000L;
    sem_t* sem = m_sync_obj.semaphore->sem;
    while (sem_clockwait(sem, CLOCK_MONOTONIC, &until) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void QlVstBridgeBase::unlockSync() {
    // Must match one successful lockSync; an extra post would raise the count above 1 and let two
    // instances in together.
    smem_Notify(&m_sync_obj);
}

void QlVstBridgeBase::markAlive() {
    storeByte(&smem_BridgeHeader(m_bridge_block)->alive, 1);
}

// The two results are separate: the return value says whether this instance takes part at all,
// `cycle_arrived` whether the application finished in time. A late cycle still sends input and
// goes through postAudioProcess.
bool QlVstBridgeBase::preAudioProcess(bool* cycle_arrived) {
    *cycle_arrived = false;
    if (m_is_duplicate) {
        return false;
    }
    // Set again on each block because the partner clears it after each of its own.
    storeByte(&m_sync->active[m_slot], 1);
    *cycle_arrived = bridge_WaitForCycle(&m_side);
    return true;
}

// The slot that consumes a cycle last posts it. With counter 7 and the partner's snapshot at 6,
// the partner has yet to take this cycle, so this slot holds back; the partner then finds this
// snapshot at 7, not below the counter, and posts. Runs with the sync semaphore held.
bool QlVstBridgeBase::postAudioProcess(uint32_t header_frames, bool always_header) {
    const uint32_t counter = loadWord(&smem_BridgeHeader(m_bridge_block)->counter);
    storeWord(&m_sync->snapshot[m_slot], counter);
    const uint32_t partner_snapshot = loadWord(&m_sync->snapshot[m_partner]);
    bool should_post = false;
    if (loadByte(&m_sync->active[m_partner]) != 0) {
        m_partner_idle = 0;
        should_post = !(partner_snapshot < counter);
    } else if (m_partner_idle >= kBridgePartnerIdleBlocks) {
        // The partner has been quiet for long enough; waiting for its snapshot any longer would
        // hold up the application.
        should_post = true;
    } else {
        // One missing flag does not prove the partner gone, since this slot may run twice between
        // two of its blocks. Until the limit is reached the snapshot rule still applies.
        ++m_partner_idle;
        should_post = !(partner_snapshot < counter);
    }
    // Cleared only after it was read, so at the next block a set flag means the partner has run in
    // between.
    storeByte(&m_sync->active[m_partner], 0);
    // Written before the post, so that the application finds the header of this cycle when it
    // wakes. Without `always_header` the slot writes it only once its partner is idle.
    if (header_frames > 0 && (always_header || m_partner_idle >= kBridgePartnerIdleBlocks)) {
        bridge_WriteHeader(&m_side, header_frames, rateForHeader());
    }
    if (should_post) {
        bridge_Post(&m_side);
        __atomic_fetch_add(&m_posted_blocks, 1, __ATOMIC_RELAXED);
    } else {
        // The partner consumes this cycle after us and posts it; the next wait is past this count.
        bridge_NoteCounter(&m_side);
    }
    return should_post;
}

namespace {

template <typename Sample>
void silence(Sample* const* outputs, uint32_t channels, uint32_t frames) {
    if (outputs == nullptr) {
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (outputs[c] != nullptr) {
            std::fill(outputs[c], outputs[c] + frames, Sample{0});
        }
    }
}

template <typename Table>
bool isFullTable(Table table, uint32_t given, uint32_t needed) {
    // A plan that uses no inputs accepts any input table, even a null one.
    if (needed == 0) {
        return true;
    }
    if (table == nullptr || given < needed) {
        return false;
    }
    for (uint32_t c = 0; c < needed; ++c) {
        if (table[c] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One body serves both sample types. Fewer than one frame touches nothing; each later early return
// leaves silence or the copied input in the outputs.
template <typename Sample>
void QlVstBridgeBase::runBlockOf(const Sample* const* inputs, uint32_t in_channels, Sample* const* outputs,
                                 uint32_t out_channels, int32_t frames, const BlockPlan& plan) {
    if (frames < 1) {
        return;
    }
    const auto count = static_cast<uint32_t>(frames);
    // Clearing must stay inside the table the host gave: with 8 entries for 20 outputs, 8 are
    // cleared and null ones among them skipped.
    const uint32_t reachable = std::min(out_channels, m_outputs);
    if (count > kBridgeMaxFrames || !isMapped() || !isFullTable(outputs, out_channels, m_outputs) ||
        !isFullTable(inputs, in_channels, plan.inputs_used)) {
        silence(outputs, reachable, count);
        return;
    }
    // Hosts may hand the same buffers as inputs and outputs (in-place processing): every input is
    // read before the first output is written.
    if (m_is_duplicate) {
        // A second instance passes its inputs through: with 2 inputs and 20 outputs, channels 0
        // and 1 are copied and 2 to 19 silenced.
        const uint32_t passed = std::min(plan.inputs_used, m_outputs);
        for (uint32_t c = 0; c < passed; ++c) {
            // With shared buffers the sound is already in place, and std::copy does not allow its
            // destination to lie inside the source range.
            if (outputs[c] != inputs[c]) {
                std::copy(inputs[c], inputs[c] + count, outputs[c]);
            }
        }
        silence(outputs + passed, m_outputs - passed, count);
        return;
    }
    // The hook runs before the semaphore is taken, so a launch does not keep the partner waiting.
    if (plan.before_exchange != nullptr) {
        plan.before_exchange(this);
    }
    if (plan.marks_alive) {
        markAlive();
    }
    if (!lockSync()) {
        // Another instance holds the sync block longer than any exchange takes (it may have crashed
        // holding it): this block neither reads nor writes what is shared.
        silence(outputs, m_outputs, count);
        countSilentBlock();
        return;
    }
    bool cycle_arrived = false;
    if (preAudioProcess(&cycle_arrived)) {
        if (plan.inputs_used > 0) {
            // Sent even when the cycle is late, as input for the next one. At most two channels go
            // out, whatever the plan uses.
            bridge_WriteInput(&m_side, inputs, std::min<uint32_t>(plan.inputs_used, 2), count, 0);
        }
        if (cycle_arrived) {
            for (uint32_t pair = 0; pair < plan.pairs; ++pair) {
                // Pair 2, for example, fills outputs 4 and 5 from the slot in pair_slots[2].
                bridge_ReadOutput(&m_side, plan.pair_slots[pair], outputs[2 * pair], outputs[2 * pair + 1],
                                  count, 0);
            }
        } else {
            // The application may still be writing the slots of a cycle that did not finish in time.
            silence(outputs, m_outputs, count);
            countSilentBlock();
        }
        // A late cycle is posted too when it is this slot's turn; otherwise the application could
        // be left without a new cycle to work on.
        postAudioProcess(count, plan.always_header);
    } else {
        silence(outputs, m_outputs, count);
    }
    // Both branches meet here, so each successful lockSync is released exactly once.
    unlockSync();
}

// These overloads instantiate the template for float and double here, so that its body can stay in
// this source file.
void QlVstBridgeBase::runBlock(const float* const* inputs, uint32_t in_channels, float* const* outputs,
                               uint32_t out_channels, int32_t frames, const BlockPlan& plan) {
    runBlockOf(inputs, in_channels, outputs, out_channels, frames, plan);
}

void QlVstBridgeBase::runBlock(const double* const* inputs, uint32_t in_channels, double* const* outputs,
                               uint32_t out_channels, int32_t frames, const BlockPlan& plan) {
    runBlockOf(inputs, in_channels, outputs, out_channels, frames, plan);
}
