#pragma once

// Records behind the rtp_md handles and the pieces of the layer that tests reach directly.

#include "rtp_md.h"
#include "rtp_md_futex_lock.h"

#include <ifaddrs.h>
#include <pthread.h>
#include <semaphore.h>
#include <cstdint>

struct RTP_MD_TASK_REC {
    pthread_t thread;
    int32_t priority;
    RTP_MD_TASK_FUNC entry;
    void* arg;
    RTP_MD_TASK_FUNC_EX entry_ex;
};

struct RTP_MD_LOCK_REC {
    RtpMdFutexLock word;
};

struct RTP_MD_SEMAPHORE_REC {
    sem_t* sem;
};

/** Every queued message starts with this link word. */
struct RTP_MD_MSG_LINK {
    RTP_MD_MSG_LINK* next;
};

struct RTP_MD_MAILBOX_REC {
    sem_t* count;  // equals the number of queued messages
    pthread_mutex_t mutex;
    RTP_MD_MSG_LINK* head;
    RTP_MD_MSG_LINK* tail;  // meaningful only while head is not null
    int wake_fd;            // eventfd written on every send once asked for; -1 until then
};

/** Attempts at a fresh semaphore name before creation fails. */
inline constexpr int RTP_MD_SEM_NAME_ATTEMPTS = 5;

/** Opens an anonymous semaphore (named, created exclusively with mode 0700, unlinked at once).
 *  Null after RTP_MD_SEM_NAME_ATTEMPTS failed names. */
sem_t* rtp_md_open_anonymous_semaphore(unsigned int initial_count);

/** sem_wait that resumes after interruption by a signal. RTP_MD_OK or RTP_MD_ERR_FAIL. */
uint32_t rtp_md_sem_wait_restarting(sem_t* sem);

/** Seed of the semaphore naming sequence from a wall-clock reading and the process id. */
uint32_t rtp_md_sem_seed(uint32_t seconds, uint32_t microseconds, uint32_t pid);

/** Identifier that follows `id` in the naming sequence: id * 48828125 + 1 (mod 2^32). */
uint32_t rtp_md_sem_next_id(uint32_t id);

/** Writes "/RTPC.%08X" for `id` into `name` (32 bytes). */
void rtp_md_sem_format_name(uint32_t id, char name[32]);

/** Test access to the process-wide naming state: the next identifier (0 = seed on next use). */
uint32_t rtp_md_sem_get_next_id_for_test(void);
void rtp_md_sem_set_next_id_for_test(uint32_t id);

/** Test hook called with each semaphore name right after it was created and before it is unlinked
 *  (null: no hook). */
typedef void (*RTP_MD_SEM_CREATED_HOOK)(const char* name);
void rtp_md_sem_set_created_hook_for_test(RTP_MD_SEM_CREATED_HOOK hook);

/** Tick of a monotonic reading: sec * 1000 + nsec / 1000000, truncated to 32 bits. */
uint32_t rtp_md_tick_from_clock(uint64_t sec, uint64_t nsec);

/** Picks the hardware address from an interface list (see rtp_md_get_macaddr).
 *  RTP_MD_OK with `mac` written, or RTP_MD_ERR_FAIL when no entry qualifies. */
uint32_t rtp_md_pick_macaddr(const struct ifaddrs* list, uint8_t mac[6]);
