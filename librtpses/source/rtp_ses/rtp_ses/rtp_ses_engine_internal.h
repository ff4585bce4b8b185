#pragma once
/*
 * The engine thread's machinery: its messages, the API slots, the event pools and the hooks that other
 * parts of the engine use to add handlers. Everything here is private to the session engine and its tests.
 */

#include "rtp_ses.h"
#include "rtp_ses_obj_internal.h"

#include <rtp_md.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

inline constexpr uint32_t RTP_SES_INSTANCES = 2;
inline constexpr uint32_t RTP_SES_API_SLOTS = 128;
/* A restricted call gives up at the first busy slot from this index on, so it can take slots 0..64 and
 * leaves the others to ordinary calls. */
inline constexpr uint32_t RTP_SES_API_RESTRICTED_LIMIT = 64;
inline constexpr uint32_t RTP_SES_TICK_MS = 100;

enum RTP_SES_MOD_STATE : uint32_t {
    RTP_SES_MOD_NONE = 0,
    RTP_SES_MOD_STARTING = 1,
    RTP_SES_MOD_RUNNING = 2,
    RTP_SES_MOD_STOPPING = 3,
};

enum RTP_SES_MSG_TYPE : uint32_t {
    RTP_SES_MSG_FREE = 0, /* a pool entry or the tick message that may be handed out */
    RTP_SES_MSG_EVENT = 4,
    RTP_SES_MSG_API = 5,
    RTP_SES_MSG_TICK = 6,
    RTP_SES_MSG_QUIT = 7,
};

/** The engine mailbox's element. `link` must stay first: the mailbox owns it while the message is queued. */
struct RTP_SES_MESSAGE {
    void* link = nullptr;
    void (*free_fn)(RTP_SES_MESSAGE* message) = nullptr; /* after handling; null for stack messages */
    std::atomic<uint32_t> type{RTP_SES_MSG_FREE};
    void* payload = nullptr;
};

/* ---- Module state ---- */

RTP_SES_MOD_STATE rtp_ses_mod_state();

/** The module lock (rtp_ses_lock): a semaphore used as a lock around start, stop, set-up and the slot
 *  search. Exists from the first start on. */
RTP_MD_SEMAPHORE rtp_ses_lock_handle();

/** The engine thread reports the end of its start-up list (running: every lower module started). */
void rtp_ses_engine_started(bool running);

/** The engine thread's last step: hands the module lock back to the waiting start or stop. */
void rtp_ses_engine_finished();

/** The instance of index 0 or 1 (static storage; free while its ctx is null). */
RTP_SES_OBJ* rtp_ses_instance(uint32_t index);

/** True on the engine thread (also inside callbacks, which run there). */
bool rtp_ses_on_engine_thread();

/** The engine's clock in ms (rtp_md_get_tick unless a test installed another). Any thread. */
uint32_t rtp_ses_now();

/** Appends a message to the engine mailbox unless the mailbox is closed (module stopping). Any thread;
 *  never blocks beyond a short lock. Returns false when closed. */
bool rtp_ses_send_message(RTP_SES_MESSAGE* message);

/* ---- API calls ---- */

/** A marshalled operation: runs on the engine thread with the bound instance and the caller's record. */
typedef uint32_t (*RTP_SES_API_HANDLER)(RTP_SES_OBJ* obj, void* prm);

/**
 * Carries `handler` with the caller's record `prm` to the engine thread and waits for its result. Restricted
 * calls (meter reads that are polled) may only use the lower slots. `name` names the call in log lines.
 * Returns the handler's result, or RTP_SES_ERR_NOT_RUNNING (module not running), RTP_SES_ERR_BADPARAM
 * (handle null, unbound or without instance; checked here), RTP_SES_ERR_STATE (called from the engine
 * thread, where it would wait on itself; or, from the engine, the handle's instance is gone),
 * RTP_SES_ERR_NORESOURCE (no free slot), RTP_SES_ERR_FAILED (the handler threw).
 */
uint32_t rtp_ses_do_api(RTP_SES_CTX* handle, RTP_SES_API_HANDLER handler, void* prm, bool restricted,
                        const char* name = "api call");

/* The operations carried to the engine thread. A new operation adds one row and its handler. */
/* Each area's rows live in its own header so the areas grow apart. */
#include "rtp_ses_api_delay_ops.h"
#include "rtp_ses_api_lifecycle_ops.h"
#include "rtp_ses_api_media_ops.h"

#define RTP_SES_API_TABLE(X)                                                                     \
    RTP_SES_API_MEDIA_OPS(X)                                                                     \
    RTP_SES_API_DELAY_OPS(X)                                                                     \
    RTP_SES_API_LIFECYCLE_OPS(X)                                                                 \
    X(RTP_SES_API_CLEAN_INSTANCE, rtp_ses_api_clean_instance, false)                             \
    X(RTP_SES_API_SET_VTROOM_PARAMS, rtp_ses_api_set_vtroom_params, false)                       \
    X(RTP_SES_API_SET_NOTIFY_FUNCS, rtp_ses_api_set_notify_funcs, false)                         \
    X(RTP_SES_API_JOIN, rtp_ses_api_join, false)                                                 \
    X(RTP_SES_API_LEAVE, rtp_ses_api_leave, false)                                               \
    X(RTP_SES_API_START_ROOM_CONNECT, rtp_ses_api_start_room_connect, false)                     \
    X(RTP_SES_API_END_ROOM_CONNECT, rtp_ses_api_end_room_connect, false)                         \
    X(RTP_SES_API_GET_MEMBER_INFO, rtp_ses_api_get_member_info, false)                           \
    X(RTP_SES_API_GET_RECV_BUF_SIZE, rtp_ses_api_get_recv_buf_size, true)                        \
    X(RTP_SES_API_GET_LAST_ABORTED_MEMBER_INFO, rtp_ses_api_get_last_aborted_member_info, false) \
    X(RTP_SES_API_GET_AUDIO_INTERVAL_LOG, rtp_ses_api_get_audio_interval_log, false)             \
    X(RTP_SES_API_SET_INPUT_MODE, rtp_ses_api_set_input_mode, false)                             \
    X(RTP_SES_API_GET_INPUT_DELAY, rtp_ses_api_get_input_delay, false)

#define RTP_SES_API_DECLARE(id, handler, restricted) uint32_t handler(RTP_SES_OBJ* obj, void* prm);
RTP_SES_API_TABLE(RTP_SES_API_DECLARE)
#undef RTP_SES_API_DECLARE

enum RTP_SES_API_ID : uint32_t {
#define RTP_SES_API_ENUM(id, handler, restricted) id,
    RTP_SES_API_TABLE(RTP_SES_API_ENUM)
#undef RTP_SES_API_ENUM
        RTP_SES_API_COUNT
};

/** rtp_ses_do_api with the handler and restriction of the table row `id`. */
uint32_t rtp_ses_call(RTP_SES_CTX* handle, RTP_SES_API_ID id, void* prm);

/** Runs the API call of a received message and wakes its caller (engine thread). */
void rtp_ses_api_run(RTP_SES_MESSAGE* message);

/** Answers the API call of a message received after quit with RTP_SES_ERR_NOT_RUNNING. */
void rtp_ses_api_refuse(RTP_SES_MESSAGE* message);

/** Number of API slots in use right now. Any thread. */
uint32_t rtp_ses_api_busy_slots();

/** Clears the slots and makes their done semaphores; false on failure (mapped code in *code). */
bool rtp_ses_api_create_slots(uint32_t* code);
void rtp_ses_api_delete_slots();

/* ---- Event pools ---- */

enum RTP_SES_POOL_ID : uint32_t {
    RTP_SES_POOL_RTPAUD = 0, /* audio session events and round-trip results */
    RTP_SES_POOL_VTROOM,     /* room events */
    RTP_SES_POOL_P2PCONN,    /* received signalling parameters, DTLS-SRTP outcomes */
    RTP_SES_POOL_RENDER,     /* backing-track refill requests */
    RTP_SES_POOL_REC,        /* recording errors */
    RTP_SES_POOL_COUNT
};

struct RTP_SES_POOL_LAYOUT {
    const char* name;
    uint32_t count;
    size_t payload_bytes;
};

inline constexpr RTP_SES_POOL_LAYOUT rtp_ses_pool_layouts[RTP_SES_POOL_COUNT] = {
    /* A room event travels as a full copy of the room client's record, which is larger than 784 bytes; a
     * DTLS-SRTP outcome carries four key lists and two texts, more than 176 bytes. */
    {"rtpaud", 64, 48}, {"vtroom", 64, 1280}, {"p2pconn", 64, 256}, {"render", 64, 16}, {"rec", 32, 24},
};

/** How the engine calls a pooled event's first word: RUN handles it, DISCARD only destroys it (the module
 *  is stopping). Either way the payload is destroyed when the call returns or throws. */
enum class RTP_SES_EVENT_ACTION { RUN, DISCARD };
typedef void (*RTP_SES_EVENT_THUNK)(void* payload, RTP_SES_EVENT_ACTION action);

/** Resets every pool: cursor 0, all messages free, drop counters 0. Module start only. */
void rtp_ses_pools_reset();

/** Takes the pool's cursor message when it is free and the module runs; otherwise counts a drop and returns
 *  null. Any thread; takes the short pool lock. */
RTP_SES_MESSAGE* rtp_ses_pool_take(RTP_SES_POOL_ID pool);

/** Returns a taken message to its pool (the messages' free function). */
void rtp_ses_pool_free(RTP_SES_MESSAGE* message);

/** Counts one more dropped event of the pool. */
void rtp_ses_pool_count_drop(RTP_SES_POOL_ID pool);

/** Events of the pool dropped since module start. Any thread. */
uint32_t rtp_ses_pool_dropped(RTP_SES_POOL_ID pool);

/** Logs the drops not reported yet, one line per pool with the new and the total count. Engine thread. */
void rtp_ses_pool_report_drops();

/** Opens or closes the mailbox for every sender (closed: rtp_ses_send_message refuses). */
void rtp_ses_set_mailbox(RTP_MD_MAILBOX mailbox);

template <typename T>
struct RTP_SES_EVENT_PAYLOAD {
    RTP_SES_EVENT_THUNK thunk; /* first word, as every pooled payload */
    T data;
};

template <typename T, void (*Handler)(T&)>
void rtp_ses_event_thunk(void* payload, RTP_SES_EVENT_ACTION action) {
    auto* event = static_cast<RTP_SES_EVENT_PAYLOAD<T>*>(payload);
    struct Destroy {
        RTP_SES_EVENT_PAYLOAD<T>* event;
        ~Destroy() { std::destroy_at(event); }
    } destroy{event};
    if (action == RTP_SES_EVENT_ACTION::RUN) {
        Handler(event->data);
    }
}

template <typename F>
struct rtp_ses_event_arg;
template <typename T>
struct rtp_ses_event_arg<void (*)(T&)> {
    using type = T;
};

/**
 * Posts one event to the engine thread through the pool `Pool`: `Handler` runs there with the event's data.
 * Never waits for the engine thread; allocates only what copying `data` allocates. Returns false when the
 * event was dropped (pool's next message still in use, module not running, or stopping); a drop is counted
 * and logged by the engine. A poster whose event must not be lost keeps it and posts it again later.
 */
template <RTP_SES_POOL_ID Pool, auto Handler,
          typename T = typename rtp_ses_event_arg<decltype(Handler)>::type>
bool rtp_ses_post_event(T data) noexcept {
    using Payload = RTP_SES_EVENT_PAYLOAD<T>;
    static_assert(sizeof(Payload) <= rtp_ses_pool_layouts[Pool].payload_bytes,
                  "event too large for its pool");
    static_assert(alignof(Payload) <= alignof(std::max_align_t), "event over-aligned for its pool");
    RTP_SES_MESSAGE* message = rtp_ses_pool_take(Pool);
    if (message == nullptr) {
        return false;
    }
    try {
        ::new (message->payload) Payload{&rtp_ses_event_thunk<T, Handler>, std::move(data)};
    } catch (...) {
        rtp_ses_pool_free(message);
        rtp_ses_pool_count_drop(Pool);
        return false;
    }
    if (!rtp_ses_send_message(message)) {
        rtp_ses_event_thunk<T, Handler>(message->payload, RTP_SES_EVENT_ACTION::DISCARD);
        rtp_ses_pool_free(message);
        rtp_ses_pool_count_drop(Pool);
        return false;
    }
    return true;
}

/* ---- Timer and tick ---- */

/** The timer thread's body: posts a tick every 100 ms while the module runs and a duty of a bound
 *  instance waits for one. It sleeps until the module runs, then until its next tick, a duty or the end
 *  of the run. */
void rtp_ses_timer_main();

/** Looks whether any duty waits for a tick and wakes the timer when that changed (engine thread, after
 *  every message: only the engine thread changes what the duties look at). */
void rtp_ses_timer_note_duties();

/** Wakes the timer thread to look at the module state again; whoever changes the state calls it. */
void rtp_ses_timer_wake();

/** Posts the one tick message unless it is still queued. Any thread. Returns true when posted. */
bool rtp_ses_post_tick();

/** Runs the tick duties of every bound instance (engine thread). */
void rtp_ses_handle_tick();

/** Sets last_tick to now (engine thread, when the module starts running). */
void rtp_ses_tick_start();

/** Ticks handled since the process started. Any thread. */
uint32_t rtp_ses_ticks_handled();

/* ---- Engine thread and start-up list ---- */

/** One lower module: start reports success as true; end may be null. */
struct RTP_SES_MODULE_ENTRY {
    const char* name;
    bool (*start)();
    void (*end)();
};

/** The engine thread's body. */
void rtp_ses_main();

/** The active start-up list, closed by an entry with a null start. */
const RTP_SES_MODULE_ENTRY* rtp_ses_module_list();

/** Messages sent to the engine mailbox and not yet taken by the engine thread. Any thread. */
uint32_t rtp_ses_queued_messages();

/** Runs one received message; false when it was the quit message. Engine thread. */
bool rtp_ses_dispatch(RTP_SES_MESSAGE* message);

/** Disposes of a message received after quit without running it. Engine thread. */
void rtp_ses_dispose(RTP_SES_MESSAGE* message);

/* ---- Test seams (tests only; set them while the module is stopped) ---- */

/** Replaces the engine clock (null: rtp_md_get_tick). */
void rtp_ses_test_SetClock(uint32_t (*clock)());

/** false stops the timer thread from posting ticks, so that a test posts them with rtp_ses_post_tick. */
void rtp_ses_test_SetTimerEnabled(bool enabled);

/** The timer's period in ms (0: RTP_SES_TICK_MS). */
void rtp_ses_test_SetTickMs(uint32_t ms);

/** Replaces the start-up list (null: the product list). The list must outlive the module's run. */
void rtp_ses_test_SetModuleList(const RTP_SES_MODULE_ENTRY* list);
