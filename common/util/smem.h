#pragma once

// smem: one named POSIX shared-memory block together with one named POSIX counting semaphore, created
// or opened the same way by the application and by every plug-in that bridges a workstation to it.
//
// Names are handed to the system as "/" + prefix + name, cut to SMEM_MAX_SYSTEM_NAME characters behind
// the "/" (SMEM_MAX_SEM_SYSTEM_NAME for semaphores). The prefix is empty unless smem_SetNamePrefix set one
// (tests give every process its own, so that tests using the same names can run side by side). A
// private IPC namespace does not separate these objects (they live in /dev/shm); a private /dev/shm
// does, but also cuts the process off from JACK.
//
// A handle belongs to one thread at a time; the module takes no lock. Results: 0 success, -1 failure;
// nothing is logged.

#include <semaphore.h>

#include <cstdint>

inline constexpr uint32_t SMEM_MAX_NAME = 255;         // characters kept in SMEM_OBJ::name
inline constexpr uint32_t SMEM_MAX_SYSTEM_NAME = 253;  // characters behind the "/" of a block's name
// Linux keeps a semaphore as the file "sem.<name>" under a 255-character file-name limit, so a
// semaphore's name is cut 4 characters shorter than a block's.
inline constexpr uint32_t SMEM_MAX_SEM_SYSTEM_NAME = 251;

/** The block part of a handle; owned by the handle. */
struct SMEM_BLOCK_REC {
    int32_t fd;
    char system_name[SMEM_MAX_SYSTEM_NAME + 2];
    uint32_t size;
};

/** The semaphore part of a handle; owned by the handle. */
struct SMEM_SEM_REC {
    sem_t* sem;
    char system_name[SMEM_MAX_SYSTEM_NAME + 2];
};

/** One opened block and its semaphore. Caller-owned (a static or a local); zero it before use. */
struct SMEM_OBJ {
    char name[SMEM_MAX_NAME + 1];
    SMEM_BLOCK_REC* block;
    void* address;  // SMEM_MAP_FAILED whenever nothing is mapped
    uint8_t opened_existing;
    SMEM_SEM_REC* semaphore;
    uint8_t owner;  // set: smem_Delete removes both names from the system
};

/** The mapped address of a handle that holds no mapping. */
inline void* const SMEM_MAP_FAILED = reinterpret_cast<void*>(~uintptr_t{0});

/** Do nothing; return 0. Any thread. */
int32_t smem_Init(void);
int32_t smem_End(void);

/**
 * Creates, or opens where they exist, the block `block_name` of `size` bytes and the semaphore
 * `sem_name`, and maps the block. `initial_count` is the semaphore's count when this call creates it; a
 * non-zero count also makes the call take one count without blocking (up to 50 tries 30 ms apart, so at
 * most about 1.5 s) and then post one, so that a semaphore left at 0 by a vanished process ends at 1 and
 * one that holds a count keeps it. A new block is zero-filled by the system. An existing block smaller
 * than `size` is grown (its contents kept); a larger one keeps its size. Caller's thread; may block for
 * the 1.5 s above.
 * @return 0 with the handle filled (opened_existing 1 when the block existed); -1 for a null handle or
 *         name, a size of 0, or any system failure. On failure the handle is left zero-filled with
 *         SMEM_MAP_FAILED as its address and nothing stays open.
 */
int32_t smem_Create(SMEM_OBJ* obj, uint32_t size, const char* block_name, const char* sem_name,
                    uint32_t initial_count);

/** Unmaps the block and closes the semaphore and the block; with `owner` set it removes both names
 *  instead. @return 0; -1 for a null handle or one that holds no block (never opened, failed or already
 *  deleted). */
int32_t smem_Delete(SMEM_OBJ* obj);

/** Takes one count, blocking until one is there; a signal does not end the wait.
 *  @return 0; -1 for a null handle, one without a semaphore, or a failed wait. */
int32_t smem_Wait(SMEM_OBJ* obj);

/** The call smem_Wait makes to take one count: sem_wait unless replaced. */
using SMEM_SEM_WAIT_FN = int (*)(sem_t* sem);

/** Replaces the semaphore wait of every handle (null restores sem_wait). The system's wait fails for a
 *  reason other than a signal only on broken state that cannot be made on demand, so tests put in one
 *  that does. Any thread; a wait already under way finishes with the call it started with. */
void smem_SetSemWaitFunction(SMEM_SEM_WAIT_FN wait);

/** Posts one count. Never blocks. @return 0; -1 for a null handle, one without a semaphore, or a failed
 *  post. */
int32_t smem_Notify(SMEM_OBJ* obj);

/** Writes the semaphore's current count into *count (a snapshot; others may change it at once). Never
 *  blocks. @return 0; -1 for a null argument, a handle without a semaphore, or a failed read. */
int32_t smem_Count(SMEM_OBJ* obj, int32_t* count);

/** Sleeps until the 32-bit word at `word` (inside a block mapped by any process) differs from `seen`,
 *  smem_WakeWord is called on it, or `timeout_ns` passed; the wait may also end early (a signal). The
 *  caller reads the word again. @return true when the word differed from `seen` on return. */
bool smem_WaitWordChange(const uint32_t* word, uint32_t seen, uint32_t timeout_ns);

/** Wakes every thread, in any process, that sleeps in smem_WaitWordChange on `word`. Call after
 *  changing the word; costs one system call when nobody waits. Never blocks. */
void smem_WakeWord(uint32_t* word);

/** Removes the system names that smem_Create would use for `block_name` and `sem_name` (with the
 *  current prefix). Names that do not exist are no error; a null name is skipped. Those who still hold
 *  the old objects keep them. Caller's thread. @return 0, or -1 when a name existed but could not be
 *  removed. */
int32_t smem_Unlink(const char* block_name, const char* sem_name);

/**
 * Sets the process-wide prefix put before every name (null or "" for none), at most 64 characters, for
 * tests that must not meet other processes' blocks. Call before any handle is opened; handles opened
 * before keep their names. @return 0, or -1 for a longer prefix (the old one stays).
 */
int32_t smem_SetNamePrefix(const char* prefix);

/** The prefix in force ("" for none). The text lives until the next smem_SetNamePrefix. */
const char* smem_NamePrefix(void);
