#pragma once

// Operating-system layer of the real-time modules: threads, locks, semaphores, mailboxes, time and the
// hardware address. Every function may be called from any thread, returns a result code of the 0xFADE....
// family (0 = success) and never throws.

#include <cstddef>
#include <cstdint>

/* Result codes. The 0xFADE.... family is shared with the RTP core. */
#define RTP_MD_RESULT_MAP(X)                                  \
    X(RTP_MD_OK, 0x00000000u, "success")                      \
    X(RTP_MD_ERR_BADPARAM, 0xFADE0001u, "bad argument")       \
    X(RTP_MD_ERR_NOTAVAIL, 0xFADE0002u, "not available")      \
    X(RTP_MD_ERR_NORESOURCE, 0xFADE0004u, "out of resources") \
    X(RTP_MD_ERR_FAIL, 0xFFFFFFFFu, "system call failed")

#define RTP_MD_RESULT_CONSTANT(name, value, text) inline constexpr uint32_t name = value;
RTP_MD_RESULT_MAP(RTP_MD_RESULT_CONSTANT)
#undef RTP_MD_RESULT_CONSTANT

/** Name of a result code ("RTP_MD_ERR_BADPARAM"), or "RTP_MD_UNKNOWN" for a code of another family.
 *  The text is static. Any thread, never blocks. */
const char* rtp_md_error_name(uint32_t code);

/** Short message of a result code ("bad argument"); static text. Any thread, never blocks. */
const char* rtp_md_error_message(uint32_t code);

/* Opaque handles; the layer allocates and frees the records behind them. */
typedef struct RTP_MD_TASK_REC* RTP_MD_TASK;
typedef struct RTP_MD_LOCK_REC* RTP_MD_LOCK;
typedef struct RTP_MD_SEMAPHORE_REC* RTP_MD_SEMAPHORE;
typedef struct RTP_MD_MAILBOX_REC* RTP_MD_MAILBOX;

/** Entry functions of a task, without and with the caller's argument. */
typedef void (*RTP_MD_TASK_FUNC)(void);
typedef void (*RTP_MD_TASK_FUNC_EX)(void* arg);

/** Monotonic time as seconds and microseconds. */
typedef struct RTP_MD_TIME {
    uint32_t sec;
    uint32_t usec;
} RTP_MD_TIME;

/* ---- Module life and the periodic timer (kept for the RTP core) ---- */

/** Ignores its argument. Returns RTP_MD_OK. */
uint32_t rtp_md_initialize(void* arg);

/** Does nothing. */
void rtp_md_finalize(void);

/** The periodic timer is not supported here. Always returns RTP_MD_ERR_NOTAVAIL; the handler never runs. */
uint32_t rtp_md_start_periodic_timer(uint32_t interval_ms, RTP_MD_TASK_FUNC handler);

/** Does nothing. */
void rtp_md_stop_periodic_timer(void);

/* ---- Tasks ---- */

/** Starts a joinable thread running `entry` (no argument).
 *  priority > 0 asks for first-in-first-out real-time scheduling at that priority; when the system refuses
 *  it the thread still runs with the default policy. priority <= 0 keeps the default policy.
 *  stack_size_bytes 0 keeps the default stack; otherwise the stack is the larger of the request and the
 *  system minimum. The handle stays valid until rtp_md_delete_task, also after the thread has ended.
 *  Returns RTP_MD_OK (*task written), RTP_MD_ERR_BADPARAM (null task or entry, or the system rejected a
 *  parameter), RTP_MD_ERR_NORESOURCE (no memory), RTP_MD_ERR_FAIL (other system failure). On failure no
 *  thread runs and *task is untouched. Does not block. */
uint32_t rtp_md_create_task(RTP_MD_TASK* task, RTP_MD_TASK_FUNC entry, int32_t priority,
                            size_t stack_size_bytes);

/** As rtp_md_create_task, with an entry function that receives `arg` (owned by the caller; it must stay
 *  valid for as long as the thread uses it). */
uint32_t rtp_md_create_task_ex(RTP_MD_TASK* task, RTP_MD_TASK_FUNC_EX entry, int32_t priority,
                               size_t stack_size_bytes, void* arg);

/** Joins the thread (blocks until it has ended) and frees the handle.
 *  Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null handle), RTP_MD_ERR_FAIL (join failed; the handle is then
 *  not freed). A task must not delete itself. */
uint32_t rtp_md_delete_task(RTP_MD_TASK task);

/** Ends the calling thread; does not return. Its task is still joined by rtp_md_delete_task. */
[[noreturn]] void rtp_md_exit_task(void);

/* ---- Locks: plain, non-recursive mutexes ---- */

/** Returns RTP_MD_OK (*lock written), RTP_MD_ERR_BADPARAM (null lock) or RTP_MD_ERR_NORESOURCE (no
 *  memory). */
uint32_t rtp_md_create_lock(RTP_MD_LOCK* lock);

/** Destroys the mutex and frees the handle; no thread may hold or use it any more.
 *  Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null handle). */
uint32_t rtp_md_delete_lock(RTP_MD_LOCK lock);

/** Blocks until the calling thread holds the lock. Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null handle). */
uint32_t rtp_md_lock(RTP_MD_LOCK lock);

/** Releases a lock held by the calling thread. Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null handle). */
uint32_t rtp_md_unlock(RTP_MD_LOCK lock);

/* ---- Semaphores: counting, private to the process ---- */

/** Creates a semaphore with initial count 1: the first wait returns at once (use it as a binary lock, or
 *  wait once and then use it as a completion signal).
 *  Returns RTP_MD_OK (*semaphore written), RTP_MD_ERR_BADPARAM (null place), RTP_MD_ERR_NORESOURCE (no
 *  semaphore could be made). */
uint32_t rtp_md_create_semaphore(RTP_MD_SEMAPHORE* semaphore);

/** Releases the semaphore; no thread may wait on it any more.
 *  Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null handle). */
uint32_t rtp_md_delete_semaphore(RTP_MD_SEMAPHORE semaphore);

/** Blocks until the count is positive and decrements it; resumes after interruption by a signal.
 *  Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null handle), RTP_MD_ERR_FAIL (the wait failed). */
uint32_t rtp_md_wait_semaphore(RTP_MD_SEMAPHORE semaphore);

/** Increments the count, waking one waiter. Does not block; safe on a real-time thread.
 *  Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null handle), RTP_MD_ERR_FAIL (the count would overflow). */
uint32_t rtp_md_signal_semaphore(RTP_MD_SEMAPHORE semaphore);

/* ---- Mailboxes: first-in-first-out lists of caller-owned messages ----
 * A message is any caller-owned record whose first word is a pointer-sized link field that the mailbox
 * overwrites while the message is queued. The mailbox never allocates, copies or frees messages. */

/** Returns RTP_MD_OK (*mailbox written), RTP_MD_ERR_BADPARAM (null place), RTP_MD_ERR_NORESOURCE (no
 *  memory, semaphore or mutex could be made; nothing is left allocated). */
uint32_t rtp_md_create_mailbox(RTP_MD_MAILBOX* mailbox);

/** Destroys the mailbox. Queued messages are forgotten (not released); blocked receivers are not woken, so
 *  the owner stops its reader first. Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null handle). */
uint32_t rtp_md_delete_mailbox(RTP_MD_MAILBOX mailbox);

/** Appends the message and wakes one receiver. Takes only the short mailbox mutex: safe on the audio
 *  thread. The message belongs to the mailbox until it is received.
 *  Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null mailbox or message), RTP_MD_ERR_FAIL (lock failed; the
 *  message is then not queued). */
uint32_t rtp_md_send_mailbox(RTP_MD_MAILBOX mailbox, void* message);

/** Blocks until a message is queued, then removes the oldest and writes it to *message; the caller owns it
 *  again. Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null mailbox or place), RTP_MD_ERR_FAIL (wait or lock
 *  failed; nothing removed). */
uint32_t rtp_md_recv_mailbox(RTP_MD_MAILBOX mailbox, void** message);

/** As rtp_md_recv_mailbox, but waits at most `timeout_ms` (0: does not wait) on the monotonic clock, so
 *  a thread can wait for its messages and its own timers together. Resumes after a signal.
 *  Returns RTP_MD_OK (*message written), RTP_MD_ERR_NOTAVAIL (nothing arrived in time; nothing written),
 *  RTP_MD_ERR_BADPARAM (null mailbox or place), RTP_MD_ERR_FAIL (wait or lock failed; nothing removed). */
uint32_t rtp_md_recv_mailbox_timed(RTP_MD_MAILBOX mailbox, void** message, uint32_t timeout_ms);

/** Does not block or remove anything. Returns RTP_MD_OK when at least one message is queued,
 *  RTP_MD_ERR_NOTAVAIL when the mailbox is empty, RTP_MD_ERR_BADPARAM (null handle), RTP_MD_ERR_FAIL (lock
 *  failed). */
uint32_t rtp_md_peek_mailbox(RTP_MD_MAILBOX mailbox);

/** A descriptor that turns readable whenever a message is sent from now on, so that a thread can wait for
 *  its messages together with a socket in one poll. Made on the first call and kept until the mailbox is
 *  deleted; later calls return the same. The mailbox's own count is not changed by it: after a wake the
 *  reader clears it with rtp_md_clear_mailbox_wake and takes what is queued as usual.
 *  Returns the descriptor, or -1 (null handle, no descriptor could be made). */
int rtp_md_mailbox_wake_fd(RTP_MD_MAILBOX mailbox);

/** Makes the wake descriptor unreadable again. Clear before looking at the mailbox, then wait: a message
 *  sent after the look makes it readable, so none is slept through. */
void rtp_md_clear_mailbox_wake(RTP_MD_MAILBOX mailbox);

/* ---- Time and host ---- */

/** Milliseconds of the monotonic clock, truncated to 32 bits: it wraps after about 49.7 days, so take
 *  intervals as 32-bit differences (uint32_t)(later - earlier). */
uint32_t rtp_md_get_tick(void);

/** Seconds and microseconds of the same monotonic clock.
 *  Returns RTP_MD_OK or RTP_MD_ERR_BADPARAM (null place). */
uint32_t rtp_md_get_systime(RTP_MD_TIME* time);

/** Sleeps at least `ms` milliseconds, continuing after interruption by a signal. Always RTP_MD_OK. */
uint32_t rtp_md_sleep(uint32_t ms);

/** Writes the 6-byte hardware address of the first interface that supports broadcast and multicast, is not
 *  loopback or point-to-point, and has a non-zero link-layer address.
 *  Returns RTP_MD_OK, RTP_MD_ERR_BADPARAM (null buffer), RTP_MD_ERR_FAIL (interface list unreadable or no
 *  interface qualifies; the buffer is then untouched). */
uint32_t rtp_md_get_macaddr(uint8_t mac[6]);
