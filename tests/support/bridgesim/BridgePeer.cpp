#include "BridgePeer.h"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace VELTRANO::TestBridge {

std::string useUniqueNamePrefix() {
    static const std::string prefix = [] {
        std::string made = "vtt" + std::to_string(getpid()) + "_";
        smem_SetNamePrefix(made.c_str());
        return made;
    }();
    return prefix;
}

void removeNamesWithPrefix(const std::string& prefix) {
    if (prefix.empty()) {
        return;
    }
    DIR* dir = opendir("/dev/shm");
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0 || name.rfind("sem." + prefix, 0) == 0) {
            found.push_back(name);
        }
    }
    closedir(dir);
    for (const std::string& name : found) {
        if (name.rfind("sem.", 0) == 0) {
            sem_unlink(("/" + name.substr(4)).c_str());
        } else {
            shm_unlink(("/" + name).c_str());
        }
    }
}

BridgePeer::~BridgePeer() {
    close();
}

bool BridgePeer::open(bool internal) {
    close();
    SMEM_BRIDGE_NAMES names{};
    smem_BridgeNames(internal, &names);
    m_is_open = smem_Create(&m_obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0) == 0;
    return m_is_open;
}

void BridgePeer::close() {
    if (m_is_open) {
        smem_Delete(&m_obj);
        m_is_open = false;
    }
}

uint32_t BridgePeer::counter() const {
    return __atomic_load_n(&header()->counter, __ATOMIC_ACQUIRE);
}

void BridgePeer::writeTone(double hz, uint32_t rate, uint32_t frames) {
    double* samples = slot(SMEM_BRIDGE_INPUT_SLOT);
    const double step = 2.0 * M_PI * hz / rate;
    for (uint32_t i = 0; i < frames && i < SMEM_BRIDGE_SLOT_FRAMES; ++i) {
        const double value = 0.5 * std::sin(m_phase);
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
        m_phase = std::fmod(m_phase + step, 2.0 * M_PI);
    }
}

void BridgePeer::writeHeader(uint32_t bytes, uint32_t rate, uint32_t input_ms, uint32_t output_ms) {
    BridgeBlockHeader* h = header();
    h->bytes = bytes;
    h->rate = rate;
    h->input_latency_ms = input_ms;
    h->output_latency_ms = output_ms;
}

bool BridgePeer::post() {
    return smem_Notify(&m_obj) == 0;
}

bool BridgePeer::waitCounterPast(uint32_t before, std::chrono::milliseconds deadline) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (counter() == before) {
        const int64_t left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            return false;
        }
        // At most 100 ms a time: a long deadline does not fit the wait's 32-bit nanoseconds.
        smem_WaitWordChange(&header()->counter, before,
                            static_cast<uint32_t>(std::min<int64_t>(left, 100000000)));
    }
    return true;
}

int32_t BridgePeer::pendingPosts() {
    int32_t count = -1;
    return smem_Count(&m_obj, &count) == 0 ? count : -1;
}

}  // namespace VELTRANO::TestBridge
