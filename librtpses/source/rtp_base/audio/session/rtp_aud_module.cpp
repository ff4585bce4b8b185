/*
 * Sets up and tears down the audio session module and its sessions, and supplies the clock
 * readings the receive and send paths work with. Module start prepares device, buffers, lock and
 * RTCP manager before sessions are accepted. Each created session takes a table entry, a mailbox,
 * a core session and a thread running rtp_aud_main. Creation, deletion and module end change the
 * table under one module lock. Deletion posts a quit message, and the thread itself closes the
 * core session on its way out.
 */
#include "rtp_aud_dev.h"
#include "rtp_aud_internal.h"

#include <rtp_aud_buf.h>

#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr int32_t kManagerPriority = 45;
constexpr int32_t kThreadPriority = 46;
constexpr size_t kThreadStackBytes = 8388608;
// Bounds a blocking read on an unshared RTP socket, where the thread looks at its mailbox and
// timers only between reads.
constexpr uint32_t kRecvTimeoutMs = 50;
constexpr int64_t kLongestWaitNs = 1000000000;  // a datagram read a second after it came: the clock moved

// The state is 0 before start and after end, 1 while sessions may be created and 2 while the
// module is ending.
RTP_AUD_MODULE g_module{};
std::atomic<RTP_AUD_TICK_FUNC> g_tick_func{nullptr};

// Stands in for a missing event callback, so rtp_aud_raise can call without a null check.
void emptyEvent(rtp_aud_obj* /*obj*/, RTP_AUD_CB_EVT_CODE /*code*/) {}

// The quit message lives on the sender's stack, yet handleMessage calls its release function
// without a null check.
void releaseNothing(RTP_MESSAGE* /*message*/) {}

uint32_t lockModule() {
    return rtp_md_wait_semaphore(g_module.lock) == RTP_MD_OK ? RTP_AUD_OK : RTP_AUD_ERR_RESOURCE;
}

void unlockModule() {
    rtp_md_signal_semaphore(g_module.lock);
}

// A zero rate would later be a divisor, for instance when transit times are turned into ms.
bool formatValid(const RTP_AUD_FMT& fmt) {
    return fmt.rate != 0 && fmt.channels != 0 && fmt.bits != 0;
}

/** Resets the object to its created-but-not-running state with the given record. */
void prepareObject(rtp_aud_obj* obj, const RTP_AUD_SES_PRM& prm) {
    new (obj) rtp_aud_obj{};
    obj->prm = prm;
    if (obj->prm.event_cb == nullptr) {
        obj->prm.event_cb = emptyEvent;
    }
    // The codec is taken whole or not at all: if either function is missing, both defaults are
    // used and the context becomes the object itself.
    if (obj->prm.codec.decode == nullptr || obj->prm.codec.encode == nullptr) {
        obj->prm.codec = default_codec_funcs;
        obj->prm.codec_ctx = obj;
    }
    // Needs the parameters copied above, since it reads the RTT callback and the probe delays from
    // them.
    rtp_aud_init_rtt(*obj);
    obj->session = -1;
    obj->member = -2;
    obj->timer = -1;
    obj->recv_buf = -1;
    obj->send_buf = -1;
    obj->capture_id = -1;
    obj->render_id = -1;
    obj->offset_state = RTP_AUD_OFFSET_COLLECTING;
}

// Copes with a half-made object, because what was never created is still null. The wake descriptor
// goes with its mailbox.
void releaseHandles(rtp_aud_obj* obj) {
    if (obj->mailbox != nullptr) {
        rtp_md_delete_mailbox(obj->mailbox);
        obj->mailbox = nullptr;
        obj->wake_fd = -1;
    }
    if (obj->api_lock != nullptr) {
        rtp_md_delete_semaphore(obj->api_lock);
        obj->api_lock = nullptr;
    }
}

void releaseLocks(rtp_aud_obj* obj) {
    if (obj->api_done != nullptr) {
        rtp_md_delete_semaphore(obj->api_done);
        obj->api_done = nullptr;
    }
    // A lock the caller shared is only forgotten here; one made by rtp_aud_CreateSession is
    // deleted.
    if (obj->own_lock != 0 && obj->buffer_lock != nullptr) {
        rtp_md_delete_lock(obj->buffer_lock);
    }
    obj->buffer_lock = nullptr;
    obj->own_lock = 0;
}

int32_t findEntry(const rtp_aud_obj* obj) {
    for (uint32_t i = 0; i < RTP_AUD_MAX_SESSIONS; ++i) {
        if (g_module.table[i] == obj) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

/** Table entry, handles, RTP core session and thread; under the module lock. */
uint32_t rtp_aud_create_ses(rtp_aud_obj* obj, RTP_MEMBER_PRM* local) {
    if (findEntry(obj) >= 0) {
        return RTP_AUD_ERR_STATE;
    }
    // Searching for null finds the first free entry.
    const int32_t entry = findEntry(nullptr);
    if (entry < 0) {
        return RTP_AUD_ERR_NO_SESSION;
    }
    const bool made = rtp_md_create_semaphore(&obj->api_lock) == RTP_MD_OK &&
                      rtp_md_create_mailbox(&obj->mailbox) == RTP_MD_OK;
    obj->wake_fd = made ? rtp_md_mailbox_wake_fd(obj->mailbox) : -1;
    if (obj->wake_fd < 0) {
        releaseHandles(obj);
        return RTP_AUD_ERR_RESOURCE;
    }
    g_module.table[entry] = obj;

    RTP_SESSION_PRM core{};
    core.owner_mailbox = obj->mailbox;
    core.transport = obj->prm.transport;
    core.local_addr = obj->prm.local_addr;
    core.rtp_port = obj->prm.rtp_port;
    core.rtcp_port = obj->prm.rtcp_port;
    core.payload_type = obj->prm.payload_type;
    core.send_rate_hz = obj->prm.send_fmt.rate;
    core.recv_rate_hz = obj->prm.recv_fmt.rate;
    core.ssrc = 0;
    core.dscp = obj->prm.dscp;
    core.blocking_receive = 1;
    core.recv_timeout_ms = kRecvTimeoutMs;
    core.srtp = obj->prm.srtp;
    core.unknown_rtp = recv_unknown_rtp_func;
    core.unknown_rtcp = nullptr;
    const uint32_t session = rtp_CreateSession(&core, local);
    // One return value carries both outcomes: below RTP_MAX_SESSIONS it is the session's number,
    // otherwise an error code to translate.
    if (session >= RTP_MAX_SESSIONS) {
        g_module.table[entry] = nullptr;
        releaseHandles(obj);
        return rtp_aud_FromRtpCore(session);
    }
    obj->session = static_cast<int32_t>(session);
    // Judged from the ports asked for; the core's ports are copied into the object only after this
    // function returns.
    obj->shared_socket = obj->prm.rtp_port == obj->prm.rtcp_port ? 1 : 0;
    // Started last, because rtp_aud_main reads the session number once at its start and relies on
    // the mailbox. A failure undoes the steps above in reverse.
    if (rtp_md_create_task_ex(&obj->thread, rtp_aud_main, kThreadPriority, kThreadStackBytes, obj) !=
        RTP_MD_OK) {
        obj->thread = nullptr;
        rtp_DeleteSession(session);
        obj->session = -1;
        g_module.table[entry] = nullptr;
        releaseHandles(obj);
        return RTP_AUD_ERR_GENERAL;
    }
    return RTP_AUD_OK;
}

/** Stops the thread and frees what the session made; under the module lock. */
uint32_t rtp_aud_delete_ses(rtp_aud_obj* obj) {
    if (obj == nullptr) {
        return RTP_AUD_ERR_PARAM;
    }
    if (obj->magic != RTP_AUD_MAGIC || obj->thread == nullptr) {
        return RTP_AUD_ERR_STATE;
    }
    RTP_MESSAGE quit{};
    quit.release = releaseNothing;
    quit.type = RTP_AUD_MSG_QUIT;
    quit.member = -2;
    if (rtp_md_send_mailbox(obj->mailbox, &quit) != RTP_MD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    // On its way out the thread still drains the mailbox and may signal api_done, so both are
    // released only after this call. The core session is not deleted here because endSession does
    // that.
    rtp_md_delete_task(obj->thread);
    obj->thread = nullptr;
    releaseHandles(obj);
    releaseLocks(obj);
    const int32_t entry = findEntry(obj);
    if (entry >= 0) {
        g_module.table[entry] = nullptr;
    }
    obj->magic = 0;
    return RTP_AUD_OK;
}

}  // namespace

std::atomic<uint8_t> global_use_audintpol{1};

RTP_AUD_MODULE& rtp_aud_module() {
    return g_module;
}

void rtp_aud_SetTickFunc(RTP_AUD_TICK_FUNC func) {
    g_tick_func.store(func);
}

uint32_t rtp_aud_now(const rtp_aud_obj& obj, bool send) {
    const uint32_t rate = send ? obj.prm.send_fmt.rate : obj.prm.recv_fmt.rate;
    const RTP_AUD_TICK_FUNC func = g_tick_func.load();
    if (func != nullptr) {
        // The tick counts ms: 250 at 48000 Hz gives 12000 units. A 32-bit product would overflow
        // at that rate after about 89 seconds.
        return static_cast<uint32_t>(uint64_t{func()} * rate / 1000);
    }
    // The session's clock rates are the object's formats (set together, and not while it runs), so the
    // receive thread asks the time without the session lock that the audio thread takes to send.
    return obj.session < 0 ? 0 : rtp_TimestampNow(rate);
}

uint32_t rtp_aud_arrival(const rtp_aud_obj& obj, int64_t arrival_ns) {
    const uint32_t now = rtp_aud_now(obj, false);
    // Without an arrival time there is no wait to subtract, and a replaced tick cannot be compared
    // with the system clock.
    if (arrival_ns == 0 || g_tick_func.load() != nullptr) {
        return now;
    }
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    // A clock set while the datagram waited gives an age outside what a wait can be: it counts as none.
    const int64_t waited_ns = int64_t{clock.tv_sec} * 1000000000 + clock.tv_nsec - arrival_ns;
    if (waited_ns <= 0 || waited_ns > kLongestWaitNs) {
        return now;
    }
    // A wait of 20 ms at 48000 Hz takes 960 units off. The limit of one second keeps the product
    // within 64 bits, and the unsigned subtraction wraps as timestamps do.
    return now - static_cast<uint32_t>(waited_ns * obj.prm.recv_fmt.rate / 1000000000);
}

// Runs the callback on the calling thread, at times under a lock: decodeAndFeed reports a full
// buffer while the buffer lock is held.
void rtp_aud_raise(rtp_aud_obj& obj, RTP_AUD_CB_EVT_CODE code) {
    obj.prm.event_cb(&obj, code);
}

uint32_t rtp_aud_InitModule(void) {
    if (g_module.state.load() != 0) {
        return RTP_AUD_ERR_GENERAL;
    }
    if (rtp_aud_dev_Init() != 0) {
        return RTP_AUD_ERR_GENERAL;
    }
    for (rtp_aud_obj*& entry : g_module.table) {
        entry = nullptr;
    }
    const uint32_t buffers = rtp_aud_buf_init();
    if (buffers != 0) {
        return buffers;
    }
    if (rtp_md_create_semaphore(&g_module.lock) != RTP_MD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    if (initRtcpManager(kManagerPriority) != RTP_OK) {
        rtp_md_delete_semaphore(g_module.lock);
        g_module.lock = nullptr;
        return RTP_AUD_ERR_GENERAL;
    }
    // Set last, so rtp_aud_CreateSession refuses until everything it uses exists.
    g_module.state.store(1);
    return RTP_AUD_OK;
}

uint32_t rtp_aud_EndModule(void) {
    if (g_module.state.load() == 0) {
        return RTP_AUD_ERR_GENERAL;
    }
    if (lockModule() != RTP_AUD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    // Looked at again under the lock, since another caller may have begun ending the module in the
    // meantime.
    if (g_module.state.load() == 2) {
        unlockModule();
        return RTP_AUD_ERR_BUSY;
    }
    // From here no new session passes the state check, while the table is being emptied.
    g_module.state.store(2);
    for (rtp_aud_obj* entry : g_module.table) {
        if (entry != nullptr) {
            // The inner function is used because the module lock is already held.
            rtp_aud_delete_ses(entry);
        }
    }
    rtp_aud_buf_end();
    unlockModule();
    rtp_md_delete_semaphore(g_module.lock);
    g_module.lock = nullptr;
    rtp_aud_dev_End();
    endRtcpManager();
    g_module.state.store(0);
    return RTP_AUD_OK;
}

uint32_t rtp_aud_CreateSession(rtp_aud_obj* obj, RTP_AUD_SES_PRM* prm) {
    if (g_module.state.load() != 1) {
        return RTP_AUD_ERR_GENERAL;
    }
    if (obj == nullptr || prm == nullptr || !formatValid(prm->send_fmt) || !formatValid(prm->recv_fmt) ||
        prm->send_mode >= 2) {
        return RTP_AUD_ERR_PARAM;
    }
    if (lockModule() != RTP_AUD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    if (obj->magic == RTP_AUD_MAGIC) {
        unlockModule();
        return RTP_AUD_ERR_STATE;
    }
    prepareObject(obj, *prm);
    if (prm->shared_lock != nullptr) {
        obj->buffer_lock = prm->shared_lock;
    } else if (rtp_md_create_lock(&obj->buffer_lock) == RTP_MD_OK) {
        obj->own_lock = 1;
    } else {
        unlockModule();
        return RTP_AUD_ERR_RESOURCE;
    }
    // The semaphore is taken at once, so that a later wait for an API call blocks until the
    // session thread signals its result.
    if (rtp_md_create_semaphore(&obj->api_done) != RTP_MD_OK ||
        rtp_md_wait_semaphore(obj->api_done) != RTP_MD_OK) {
        releaseLocks(obj);
        unlockModule();
        return RTP_AUD_ERR_RESOURCE;
    }
    // Set before the thread starts and taken back on failure, so that the object can be used for
    // another attempt.
    obj->magic = RTP_AUD_MAGIC;
    RTP_MEMBER_PRM local{};
    const uint32_t result = rtp_aud_create_ses(obj, &local);
    if (result != RTP_AUD_OK) {
        obj->magic = 0;
        releaseLocks(obj);
        unlockModule();
        return result;
    }
    obj->prm.srtp = nullptr;  // the RTP core keeps its own copy; the caller's record may go
    attachRttObj(static_cast<uint32_t>(obj->session), &obj->probe);
    unlockModule();
    // The addresses and ports the core reports go into both the object and the caller's record.
    obj->prm.rtp_port = local.rtp_port;
    obj->prm.rtcp_port = local.rtcp_port;
    prm->rtp_port = local.rtp_port;
    prm->rtcp_port = local.rtcp_port;
    prm->local_addr.family = local.family;
    std::memcpy(prm->local_addr.addr, local.addr, sizeof(local.addr));
    prm->local_addr.scope_id = local.scope_id;
    obj->prm.local_addr = prm->local_addr;
    return RTP_AUD_OK;
}

uint32_t rtp_aud_DeleteSession(rtp_aud_obj* obj) {
    if (g_module.state.load() == 0) {
        return RTP_AUD_ERR_GENERAL;
    }
    if (lockModule() != RTP_AUD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    const uint32_t result = rtp_aud_delete_ses(obj);
    unlockModule();
    return result;
}
