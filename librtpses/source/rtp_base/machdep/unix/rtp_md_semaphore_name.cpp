/*
 * Creates semaphores through the named interface and removes each name straight away, so that only
 * the open pointer remains. Names come from a generator seeded on first use from the clock and
 * process id; take_next_id advances it under g_name_mutex, so concurrent creators draw successive
 * identifiers. When a name cannot be created, the next one is tried, up to a fixed number of
 * attempts.
 */
#include "rtp_md_internal.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {

// Process-wide naming state; identifiers stay unique within the process, O_EXCL guards against others.
std::mutex g_name_mutex;
uint32_t g_next_id = 0;
std::atomic<RTP_MD_SEM_CREATED_HOOK> g_created_hook{nullptr};

// Folds in the value from its lowest byte up and skips zero bytes: starting from hash 0, 0x0201
// gives 1, then 1 * 31 + 2 = 33.
uint32_t hash_bytes(uint32_t hash, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = (value >> (8 * i)) & 0xFFu;
        if (byte != 0) {
            hash = hash * 31u + byte;
        }
    }
    return hash;
}

uint32_t take_next_id() {
    std::lock_guard<std::mutex> lock(g_name_mutex);
    uint32_t id = g_next_id;
    // A sequence that steps onto 0 is seeded afresh here as well.
    if (id == 0) {
        timeval now{};
        gettimeofday(&now, nullptr);
        id = rtp_md_sem_seed(static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec),
                             static_cast<uint32_t>(getpid()));
    }
    g_next_id = rtp_md_sem_next_id(id);
    return id;
}

}  // namespace

uint32_t rtp_md_sem_seed(uint32_t seconds, uint32_t microseconds, uint32_t pid) {
    return hash_bytes(hash_bytes(hash_bytes(0, seconds), microseconds), pid);
}

// The odd increment and a multiplier one above a multiple of four take the sequence through all
// 2^32 values before it repeats; 1 is followed by 48828126.
uint32_t rtp_md_sem_next_id(uint32_t id) {
    return id * 48828125u + 1u;
}

void rtp_md_sem_format_name(uint32_t id, char name[32]) {
    // Identifier 1 gives /RTPC.00000001, 15 bytes with the terminator.
    snprintf(name, 32, "/RTPC.%08X", id);
}

sem_t* rtp_md_open_anonymous_semaphore(unsigned int initial_count) {
    for (int attempt = 0; attempt < RTP_MD_SEM_NAME_ATTEMPTS; ++attempt) {
        char name[32];
        rtp_md_sem_format_name(take_next_id(), name);
        sem_t* sem = sem_open(name, O_CREAT | O_EXCL, 0700, initial_count);
        if (sem == SEM_FAILED) {
            continue;
        }
        if (RTP_MD_SEM_CREATED_HOOK hook = g_created_hook.load()) {
            hook(name);
        }
        // Unlinked at once: the semaphore stays private to this process for the rest of its life.
        sem_unlink(name);
        return sem;
    }
    return nullptr;
}

uint32_t rtp_md_sem_wait_restarting(sem_t* sem) {
    while (sem_wait(sem) != 0) {
        if (errno != EINTR) {
            return RTP_MD_ERR_FAIL;
        }
    }
    return RTP_MD_OK;
}

uint32_t rtp_md_sem_get_next_id_for_test(void) {
    std::lock_guard<std::mutex> lock(g_name_mutex);
    return g_next_id;
}

void rtp_md_sem_set_next_id_for_test(uint32_t id) {
    std::lock_guard<std::mutex> lock(g_name_mutex);
    g_next_id = id;
}

void rtp_md_sem_set_created_hook_for_test(RTP_MD_SEM_CREATED_HOOK hook) {
    g_created_hook.store(hook);
}
