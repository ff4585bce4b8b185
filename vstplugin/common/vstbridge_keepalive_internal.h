#pragma once

// The keep-alive thread of one plug-in bundle, shared by every bridging instance the bundle holds in
// the process (reference counted: closing one instance leaves the others' alive flags kept). Every
// 500 ms it sets the alive flag of each instance that launched; it also starts the application for
// them, so that the host's audio thread never forks or waits for a child: the child is reaped here.

#include <cstdint>

namespace vstbridge_keepalive {

inline constexpr uint32_t kTickMs = 500;
inline constexpr uint32_t kMaxInstances = 16;

/** Registers a bridging instance's mapped block; the first registration starts the thread. Main thread.
 *  @return the instance's entry, or -1 when the table is full or the thread cannot start (the instance
 *  then works without keep-alive and launch). */
int32_t attach(unsigned char* block);

/** The instance's first block: from now on its alive flag is kept, and the application is started once.
 *  Host's audio thread: no lock, no allocation, never blocks. Ignores -1. */
void launch(int32_t entry);

/** Unregisters; once it returns the thread no longer touches the block. The last one stops and joins
 *  the thread. Main thread. Ignores -1. */
void detach(int32_t entry);

/** Instances registered now, and launches asked for and children started and reaped so far (tests and
 *  the benchmark). */
struct Stats {
    uint32_t attached;
    uint64_t spawned;
    uint64_t spawn_failures;
    uint64_t reaped;
};
Stats stats();

}  // namespace vstbridge_keepalive
