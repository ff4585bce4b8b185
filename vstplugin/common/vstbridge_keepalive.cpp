/*
 * Keeps one background thread for the registered instances: a fixed table holds their blocks, and
 * a semaphore wakes the thread early for launches and for shutdown. attach fills a slot and starts
 * the thread with the first instance; launch marks the slot and posts; detach empties it and joins
 * the thread after the last. The thread alone spawns and reaps children, so their slots need no
 * lock. Blocks are read and written under g_entries_mutex, while launch gets by with atomics.
 */
#include "vstbridge_keepalive_internal.h"

#include <smem_bridge.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace vstbridge_keepalive {
namespace {

// A null block marks a free slot. launched is atomic because launch() sets it without taking the
// mutex.
struct Entry {
    unsigned char* block = nullptr;  // guarded by g_entries_mutex
    std::atomic<bool> launched{false};
};

constexpr uint32_t kMaxChildren = 8;

// Start, stop and registration are serialised by g_lifecycle_mutex; the thread only takes
// g_entries_mutex, never held while the thread is joined.
std::mutex g_lifecycle_mutex;
std::mutex g_entries_mutex;
std::array<Entry, kMaxInstances> g_entries;
// Guarded by g_lifecycle_mutex; the step from 0 to 1 starts the thread and the step back to 0
// stops it.
uint32_t g_attached = 0;
std::thread g_thread;
std::atomic<bool> g_running{false};
std::atomic<uint32_t> g_launch_requests{0};
sem_t g_wake;
// The semaphore is initialised once and kept when the thread stops, so a later attach reuses it.
bool g_wake_ready = false;
std::array<pid_t, kMaxChildren> g_children{};  // thread only
std::atomic<uint64_t> g_spawned{0};
std::atomic<uint64_t> g_spawn_failures{0};
std::atomic<uint64_t> g_reaped{0};

// WNOHANG makes waitpid return 0 for a child still running, so its slot stays taken and the thread
// does not wait.
void reapChildren() {
    for (pid_t& child : g_children) {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == child) {
            child = 0;
            g_reaped.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

// Looks for a slot before spawning, so that a started child can be recorded for reaping. With all
// eight taken, nothing is started and the request counts as a failure.
void spawnApplication() {
    pid_t* free_slot = nullptr;
    for (pid_t& child : g_children) {
        if (child == 0) {
            free_slot = &child;
            break;
        }
    }
    if (free_slot == nullptr) {
        g_spawn_failures.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The desktop's opener hands the link to the application's scheme handler, which starts it or
    // brings the running one forward.
    char program[] = "xdg-open";
    char link[] = "veltrano2:";
    char* argv[] = {program, link, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
        g_spawn_failures.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    *free_slot = child;
    g_spawned.fetch_add(1, std::memory_order_relaxed);
}

void keepAlive() {
    for (;;) {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        // With a 500 ms tick this adds 0 s and 500,000,000 ns. From 700,000,000 ns the sum is
        // 1,200,000,000, which the carry below turns into one more second and 200,000,000 ns, as
        // tv_nsec must stay below one second.
        until.tv_sec += kTickMs / 1000;
        until.tv_nsec += static_cast<long>(kTickMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        const bool woken = sem_clockwait(&g_wake, CLOCK_MONOTONIC, &until) == 0;
        if (!g_running.load(std::memory_order_acquire)) {
            break;
        }
        // Takes all pending requests at once: three launches before this wake start the
        // application once.
        if (g_launch_requests.exchange(0, std::memory_order_acq_rel) != 0) {
            spawnApplication();
        }
        reapChildren();
        if (woken) {
            continue;  // a launch request, not the tick
        }
        std::lock_guard<std::mutex> lock(g_entries_mutex);
        for (Entry& entry : g_entries) {
            if (entry.block != nullptr && entry.launched.load(std::memory_order_acquire)) {
                // The lock is still held here, so detach() cannot clear the slot and return in the
                // middle of this write.
                __atomic_store_n(&smem_BridgeHeader(entry.block)->alive, uint8_t{1}, __ATOMIC_RELEASE);
            }
        }
    }
    // The usual opener ends at once; one still running after a second is left to the process.
    for (int round = 0; round < 20; ++round) {
        // Twenty rounds with 50 ms pauses; detach() waits in join for as long as this takes.
        reapChildren();
        bool any_left = false;
        for (const pid_t child : g_children) {
            any_left = any_left || child > 0;
        }
        if (!any_left) {
            break;
        }
        timespec pause{0, 50L * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int32_t attach(unsigned char* block) {
    if (block == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lifecycle(g_lifecycle_mutex);
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> lock(g_entries_mutex);
        for (uint32_t i = 0; i < kMaxInstances; ++i) {
            if (g_entries[i].block == nullptr) {
                index = static_cast<int32_t>(i);
                break;
            }
        }
        if (index < 0) {
            return -1;
        }
    }
    // The thread starts before the slot is filled, so a failure here leaves the table and the
    // count unchanged and a later attach can try again.
    if (g_attached == 0) {
        if (!g_wake_ready) {
            if (sem_init(&g_wake, 0, 0) != 0) {
                return -1;
            }
            g_wake_ready = true;
        }
        // Set before the thread exists, since keepAlive() leaves its loop as soon as it reads
        // false after a wait.
        g_running.store(true, std::memory_order_release);
        try {
            g_thread = std::thread(keepAlive);
        } catch (const std::system_error&) {
            g_running.store(false, std::memory_order_release);
            return -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_entries_mutex);
        // Clears the flag before the block appears, so a reused slot gets no alive writes until
        // its own launch.
        g_entries[static_cast<uint32_t>(index)].launched.store(false, std::memory_order_relaxed);
        g_entries[static_cast<uint32_t>(index)].block = block;
    }
    ++g_attached;
    return index;
}

void launch(int32_t entry) {
    if (entry < 0 || static_cast<uint32_t>(entry) >= kMaxInstances) {
        return;
    }
    g_entries[static_cast<uint32_t>(entry)].launched.store(true, std::memory_order_release);
    g_launch_requests.fetch_add(1, std::memory_order_acq_rel);
    sem_post(&g_wake);
}

void detach(int32_t entry) {
    if (entry < 0 || static_cast<uint32_t>(entry) >= kMaxInstances) {
        return;
    }
    std::lock_guard<std::mutex> lifecycle(g_lifecycle_mutex);
    {
        std::lock_guard<std::mutex> lock(g_entries_mutex);
        // A second detach of the same entry ends here and does not lower the count twice.
        if (g_entries[static_cast<uint32_t>(entry)].block == nullptr) {
            return;
        }
        g_entries[static_cast<uint32_t>(entry)].block = nullptr;
        g_entries[static_cast<uint32_t>(entry)].launched.store(false, std::memory_order_relaxed);
    }
    if (--g_attached == 0) {
        g_running.store(false, std::memory_order_release);
        // Wakes the thread at once instead of letting it sleep out its tick.
        sem_post(&g_wake);
        g_thread.join();
        // Posts that were not taken would cut the next thread's first tick short.
        while (sem_trywait(&g_wake) == 0) {
        }
    }
}

Stats stats() {
    uint32_t attached = 0;
    {
        std::lock_guard<std::mutex> lifecycle(g_lifecycle_mutex);
        attached = g_attached;
    }
    return {attached, g_spawned.load(std::memory_order_relaxed),
            g_spawn_failures.load(std::memory_order_relaxed), g_reaped.load(std::memory_order_relaxed)};
}

}  // namespace vstbridge_keepalive
