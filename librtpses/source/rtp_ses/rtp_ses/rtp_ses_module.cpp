#include "rtp_ses.h"
#include "rtp_ses_engine_internal.h"

#include <log_if.h>
#include <netc.h>
#include <rtp.h>
#include <rtp_aud.h>
#include <rtp_aud_codec.h>
#include <rtp_ses_dev.h>
#include <vtinternallog.h>

#include <mutex>

namespace {

std::atomic<uint32_t> g_mod_state{RTP_SES_MOD_NONE};
/* Taken and given around start, stop, set-up and the slot search; also the start and stop hand-shake with
 * the engine thread, which gives it from its own side (so it is a semaphore, not a mutex). Never deleted. */
RTP_MD_SEMAPHORE g_rtp_ses_lock = nullptr;
std::mutex g_lock_creation; /* serialises the one creation of g_rtp_ses_lock */
RTP_MD_MAILBOX g_mailbox = nullptr;
RTP_MD_TASK g_task = nullptr;
RTP_MD_TASK g_timer_task = nullptr;
RTP_SES_OBJ g_instances[RTP_SES_INSTANCES];
std::atomic<uint32_t (*)()> g_clock{nullptr};
std::atomic<const RTP_SES_MODULE_ENTRY*> g_test_module_list{nullptr};

bool netc_start() {
    return netc_initModule() == NETC_OK;
}

bool rtp_start() {
    return rtp_InitModule() == 0;
}

void rtp_end() {
    (void)rtp_EndModule();
}

bool rtp_aud_start() {
    return rtp_aud_InitModule() == 0;
}

void rtp_aud_end() {
    (void)rtp_aud_EndModule();
}

bool log_if_start() {
    log_if_init();
    return true;
}

/* Started in order, ended in reverse. */
const RTP_SES_MODULE_ENTRY kModuleList[] = {
    {"netc", netc_start, netc_endModule},
    {"rtp", rtp_start, rtp_end},
    {"rtp_aud", rtp_aud_start, rtp_aud_end},
    {"log_if", log_if_start, nullptr},
    {nullptr, nullptr, nullptr},
};

uint32_t ensure_lock() {
    std::lock_guard<std::mutex> guard(g_lock_creation);
    if (g_rtp_ses_lock != nullptr) {
        return RTP_SES_OK;
    }
    /* One-time initialisers of the codec tables and the audio device engine (level and pan tables). */
    (void)rtp_aud_g711_init();
    (void)rtp_aud_icf_init();
    (void)rtp_ses_dev_init();
    return rtp_ses_map_rtp_md(rtp_md_create_semaphore(&g_rtp_ses_lock));
}

void take_lock() {
    (void)rtp_md_wait_semaphore(g_rtp_ses_lock);
}
void give_lock() {
    (void)rtp_md_signal_semaphore(g_rtp_ses_lock);
}

void reset_instances() {
    for (RTP_SES_OBJ& obj : g_instances) {
        rtp_ses_reset_obj(&obj);
    }
}

/* Every change the timer thread waits on wakes it: the start it waits for and the end of its run. */
void set_mod_state(RTP_SES_MOD_STATE state) {
    g_mod_state.store(state);
    rtp_ses_timer_wake();
}

/* Undoes a start that did not reach the running state. Called with the module lock held. */
uint32_t abandon_start(uint32_t code) {
    set_mod_state(RTP_SES_MOD_STOPPING);
    rtp_ses_set_mailbox(nullptr);
    if (g_task != nullptr) {
        (void)rtp_md_delete_task(g_task);
        g_task = nullptr;
    }
    if (g_timer_task != nullptr) {
        (void)rtp_md_delete_task(g_timer_task);
        g_timer_task = nullptr;
    }
    if (g_mailbox != nullptr) {
        (void)rtp_md_delete_mailbox(g_mailbox);
        g_mailbox = nullptr;
    }
    rtp_ses_api_delete_slots();
    set_mod_state(RTP_SES_MOD_NONE);
    give_lock();
    return code;
}

}  // namespace

RTP_SES_MOD_STATE rtp_ses_mod_state() {
    return static_cast<RTP_SES_MOD_STATE>(g_mod_state.load());
}

RTP_SES_OBJ* rtp_ses_instance(uint32_t index) {
    return index < RTP_SES_INSTANCES ? &g_instances[index] : nullptr;
}

uint32_t rtp_ses_now() {
    uint32_t (*clock)() = g_clock.load();
    return clock != nullptr ? clock() : rtp_md_get_tick();
}

const RTP_SES_MODULE_ENTRY* rtp_ses_module_list() {
    const RTP_SES_MODULE_ENTRY* list = g_test_module_list.load();
    return list != nullptr ? list : kModuleList;
}

void rtp_ses_test_SetClock(uint32_t (*clock)()) {
    g_clock.store(clock);
}

void rtp_ses_test_SetModuleList(const RTP_SES_MODULE_ENTRY* list) {
    g_test_module_list.store(list);
}

/* Called by the engine thread once its start-up list is done (running is true) or has failed. */
void rtp_ses_engine_started(bool running) {
    if (running) {
        set_mod_state(RTP_SES_MOD_RUNNING);
        rtp_ses_tick_start();
        give_lock();
    } else {
        set_mod_state(RTP_SES_MOD_STOPPING);
    }
}

/* Called by the engine thread as its last step: releases the stop (or failed start) waiting on the lock. */
void rtp_ses_engine_finished() {
    give_lock();
}

uint32_t rtp_ses_InitModule(void) {
    if (g_mod_state.load() != RTP_SES_MOD_NONE || rtp_ses_on_engine_thread()) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    const uint32_t lock_code = ensure_lock();
    if (lock_code != RTP_SES_OK) {
        return lock_code;
    }
    take_lock();
    uint32_t expected = RTP_SES_MOD_NONE;
    if (!g_mod_state.compare_exchange_strong(expected, RTP_SES_MOD_STARTING)) {
        give_lock();
        return RTP_SES_ERR_NOT_RUNNING;
    }
    reset_instances();
    uint32_t code = RTP_SES_OK;
    if (!rtp_ses_api_create_slots(&code)) {
        return abandon_start(code);
    }
    rtp_ses_pools_reset();
    code = rtp_ses_map_rtp_md(rtp_md_create_mailbox(&g_mailbox));
    if (code != RTP_SES_OK) {
        g_mailbox = nullptr;
        return abandon_start(code);
    }
    rtp_ses_set_mailbox(g_mailbox);
    code = rtp_ses_map_rtp_md(rtp_md_create_task(&g_timer_task, rtp_ses_timer_main, 0, 0));
    if (code != RTP_SES_OK) {
        g_timer_task = nullptr;
        return abandon_start(code);
    }
    code = rtp_ses_map_rtp_md(rtp_md_create_task(&g_task, rtp_ses_main, 0, 0));
    if (code != RTP_SES_OK) {
        g_task = nullptr;
        return abandon_start(code);
    }
    take_lock(); /* given by the engine thread once its start-up list has run */
    if (g_mod_state.load() != RTP_SES_MOD_RUNNING) {
        return abandon_start(RTP_SES_ERR_NOT_RUNNING);
    }
    give_lock();
    VELTRANO::addILog("RTP-SES module started", VELTRANO::IVTInternalLog::OTHER,
                      VELTRANO::IVTInternalLog::INFO);
    return RTP_SES_OK;
}

uint32_t rtp_ses_EndModule(void) {
    if (g_mod_state.load() != RTP_SES_MOD_RUNNING || rtp_ses_on_engine_thread()) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    take_lock();
    if (g_mod_state.load() != RTP_SES_MOD_RUNNING) {
        give_lock();
        return RTP_SES_ERR_NOT_RUNNING;
    }
    set_mod_state(RTP_SES_MOD_STOPPING);
    RTP_SES_MESSAGE quit;
    quit.type.store(RTP_SES_MSG_QUIT);
    /* The engine thread gives the lock back when it has finished. A closed mailbox means it has finished
     * already (its receive failed) and has given the lock that this call took above. */
    if (rtp_ses_send_message(&quit)) {
        take_lock();
    }
    (void)rtp_md_delete_task(g_task);
    g_task = nullptr;
    (void)rtp_md_delete_task(g_timer_task);
    g_timer_task = nullptr;
    (void)rtp_md_delete_mailbox(g_mailbox);
    g_mailbox = nullptr;
    rtp_ses_api_delete_slots();
    set_mod_state(RTP_SES_MOD_NONE);
    give_lock();
    VELTRANO::addILog("RTP-SES module ended", VELTRANO::IVTInternalLog::OTHER,
                      VELTRANO::IVTInternalLog::INFO);
    return RTP_SES_OK;
}

uint32_t rtp_ses_SetupInstance(RTP_SES_CTX* handle, const RTP_SES_SETUP_PRM& prm) {
    if (g_mod_state.load() != RTP_SES_MOD_RUNNING) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    if (handle == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    if (rtp_ses_on_engine_thread()) {
        /* A stop holds the module lock while it waits for the engine thread: taking it here could hang. */
        return RTP_SES_ERR_STATE;
    }
    take_lock();
    uint32_t result = RTP_SES_OK;
    RTP_SES_OBJ* obj = nullptr;
    if (g_mod_state.load() != RTP_SES_MOD_RUNNING) {
        result = RTP_SES_ERR_NOT_RUNNING;
    } else if (handle->self == handle || handle->instance != nullptr) {
        result = RTP_SES_ERR_STATE;
    } else {
        for (RTP_SES_OBJ& candidate : g_instances) {
            if (candidate.ctx.load() == nullptr) {
                obj = &candidate;
                break;
            }
        }
        if (obj == nullptr) {
            result = RTP_SES_ERR_NORESOURCE;
        }
    }
    if (obj != nullptr && !rtp_ses_setup_obj(obj, static_cast<uint32_t>(obj - g_instances), prm)) {
        obj = nullptr;
        result = RTP_SES_ERR_NORESOURCE;
    }
    if (obj != nullptr) {
        handle->self = handle;
        handle->instance = obj;
        obj->ctx.store(handle);
    }
    give_lock();
    return result;
}

uint32_t rtp_ses_CleanInstance(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_CLEAN_INSTANCE, nullptr);
}

RTP_MD_SEMAPHORE rtp_ses_lock_handle() {
    return g_rtp_ses_lock;
}
