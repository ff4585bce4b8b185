/*
 * Runs the session engine's single thread: it starts the lower modules, handles mailbox messages
 * one at a time until the quit message, then shuts down in reverse. Senders on any thread go
 * through rtp_ses_send_message, which shares g_send_mutex with the opening and closing of the
 * mailbox. Each received message is routed by type through kDispatch, and those left over after
 * quit go to rtp_ses_dispose instead. Instances are released before the modules end, and reporting
 * the finish is the last step.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_guard_internal.h"

#include <vtinternallog.h>

#include <exception>
#include <mutex>
#include <string>

namespace {

// One flag per thread; rtp_ses_main sets only its own, so every other thread reads false.
thread_local bool t_on_engine_thread = false;

/* Guards the mailbox handle for every sender, so that nothing is sent once the engine thread has stopped
 * reading (the mailbox is deleted after the engine thread has ended). */
std::mutex g_send_mutex;
RTP_MD_MAILBOX g_open_mailbox = nullptr;
std::atomic<uint32_t> g_queued{0};

using VELTRANO::IVTInternalLog;

bool dispatch_event(RTP_SES_MESSAGE* message) {
    // The payload's first word is the thunk. It is copied out because the call destroys the
    // payload it was read from.
    auto thunk = *static_cast<RTP_SES_EVENT_THUNK*>(message->payload);
    (void)rtp_ses_guarded("event", [&] { thunk(message->payload, RTP_SES_EVENT_ACTION::RUN); });
    message->free_fn(message);
    return true;
}

bool dispatch_api(RTP_SES_MESSAGE* message) {
    // The message is not touched after this: the run wakes the waiting caller, who owns it from
    // then on.
    rtp_ses_api_run(message);
    return true;
}

bool dispatch_tick(RTP_SES_MESSAGE* message) {
    rtp_ses_handle_tick();
    message->free_fn(message);
    return true;
}

bool dispatch_quit(RTP_SES_MESSAGE*) {
    // False is what ends the loop in rtp_ses_main; the other handlers return true.
    return false;
}

bool dispatch_unknown(RTP_SES_MESSAGE* message) {
    VELTRANO::addILog("RTP-SES unknown message", {{"type", static_cast<int32_t>(message->type.load())}},
                      IVTInternalLog::OTHER, IVTInternalLog::ERR);
    return true;
}

/* The engine thread's handlers by message type. */
struct RTP_SES_DISPATCH_ENTRY {
    uint32_t type;
    bool (*handle)(RTP_SES_MESSAGE* message);
};

const RTP_SES_DISPATCH_ENTRY kDispatch[] = {
    {RTP_SES_MSG_EVENT, dispatch_event},
    {RTP_SES_MSG_API, dispatch_api},
    {RTP_SES_MSG_TICK, dispatch_tick},
    {RTP_SES_MSG_QUIT, dispatch_quit},
};

bool run_start_list(size_t* started) {
    const RTP_SES_MODULE_ENTRY* list = rtp_ses_module_list();
    // *started counts only modules that came up. If the third one fails it stays 2, and
    // run_end_list then ends index 1 and index 0 but not the failed one.
    for (*started = 0; list[*started].start != nullptr; ++*started) {
        bool ok = false;
        if (!rtp_ses_guarded("start", [&] { ok = list[*started].start(); }) || !ok) {
            VELTRANO::addILog("RTP-SES module start failed", {{"module", list[*started].name}},
                              IVTInternalLog::OTHER, IVTInternalLog::ERR);
            return false;
        }
    }
    return true;
}

// Ends in reverse order, so a module ends before those started ahead of it.
void run_end_list(size_t started) {
    const RTP_SES_MODULE_ENTRY* list = rtp_ses_module_list();
    while (started > 0) {
        --started;
        if (list[started].end != nullptr) {
            (void)rtp_ses_guarded("end", [&] { list[started].end(); });
        }
    }
}

RTP_SES_MESSAGE* receive(RTP_MD_MAILBOX mailbox) {
    void* received = nullptr;
    if (rtp_md_recv_mailbox(mailbox, &received) != RTP_MD_OK) {
        return nullptr;
    }
    // Balances the increment made by the sender of this message.
    g_queued.fetch_sub(1);
    return static_cast<RTP_SES_MESSAGE*>(received);
}

void release_bound_instances() {
    for (uint32_t i = 0; i < RTP_SES_INSTANCES; ++i) {
        RTP_SES_OBJ* obj = rtp_ses_instance(i);
        if (obj->ctx.load() != nullptr) {
            (void)rtp_ses_guarded("release", [&] { rtp_ses_release_instance(obj); });
        }
    }
}

}  // namespace

void rtp_ses_log_handler_failure(const char* what, const char* kind) {
    try {
        VELTRANO::addILog("RTP-SES handler failed", {{"what", what}, {"kind", kind}}, IVTInternalLog::OTHER,
                          IVTInternalLog::ERR);
    } catch (...) {
        /* Nothing is left to report with when even the log line cannot be made. */
    }
}

bool rtp_ses_on_engine_thread() {
    return t_on_engine_thread;
}

uint32_t rtp_ses_queued_messages() {
    return g_queued.load();
}

void rtp_ses_set_mailbox(RTP_MD_MAILBOX mailbox) {
    // Taking the mutex waits for a send in progress; once null is stored and the lock released, no
    // further message can enter the mailbox.
    std::lock_guard<std::mutex> lock(g_send_mutex);
    g_open_mailbox = mailbox;
}

bool rtp_ses_send_message(RTP_SES_MESSAGE* message) {
    std::lock_guard<std::mutex> lock(g_send_mutex);
    if (g_open_mailbox == nullptr) {
        return false;
    }
    // Counted before sending: the engine thread could otherwise receive the message first and take
    // the counter from 0 to 0xFFFFFFFF.
    g_queued.fetch_add(1);
    if (rtp_md_send_mailbox(g_open_mailbox, message) != RTP_MD_OK) {
        g_queued.fetch_sub(1);
        return false;
    }
    return true;
}

bool rtp_ses_dispatch(RTP_SES_MESSAGE* message) {
    const uint32_t type = message->type.load();
    for (const RTP_SES_DISPATCH_ENTRY& entry : kDispatch) {
        if (entry.type == type) {
            return entry.handle(message);
        }
    }
    return dispatch_unknown(message);
}

void rtp_ses_main() {
    t_on_engine_thread = true;
    RTP_MD_MAILBOX mailbox = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_send_mutex);
        // A local copy, because the thread still has to empty the mailbox after the shared handle
        // is set to null.
        mailbox = g_open_mailbox;
    }
    size_t started = 0;
    const bool running = run_start_list(&started);
    // Reported on failure too, as the thread that started the module waits for the outcome.
    rtp_ses_engine_started(running);
    if (running) {
        for (;;) {
            RTP_SES_MESSAGE* message = receive(mailbox);
            // A failed receive ends the loop just like the quit message.
            if (message == nullptr || !rtp_ses_dispatch(message)) {
                break;
            }
            rtp_ses_timer_note_duties();
            rtp_ses_pool_report_drops();
        }
        /* Nothing is sent any more; whatever came after the quit message is disposed of unhandled. */
        rtp_ses_set_mailbox(nullptr);
        // Peeking first keeps the thread from blocking in receive once the mailbox is empty.
        while (rtp_md_peek_mailbox(mailbox) == RTP_MD_OK) {
            RTP_SES_MESSAGE* message = receive(mailbox);
            if (message == nullptr) {
                break;
            }
            rtp_ses_dispose(message);
        }
        rtp_ses_pool_report_drops();
        // Comes after the leftovers are disposed of, since queued events may still point to an
        // instance.
        release_bound_instances();
    } else {
        rtp_ses_set_mailbox(nullptr);
    }
    run_end_list(started);
    rtp_ses_engine_finished();
}

void rtp_ses_dispose(RTP_SES_MESSAGE* message) {
    switch (message->type.load()) {
        case RTP_SES_MSG_EVENT: {
            auto thunk = *static_cast<RTP_SES_EVENT_THUNK*>(message->payload);
            (void)rtp_ses_guarded("event", [&] { thunk(message->payload, RTP_SES_EVENT_ACTION::DISCARD); });
            message->free_fn(message);
            break;
        }
        case RTP_SES_MSG_TICK:
            message->free_fn(message);
            break;
        case RTP_SES_MSG_API:
            // The caller is still waiting for an answer, so dropping the message silently would
            // leave it blocked.
            rtp_ses_api_refuse(message);
            break;
        default:
            // The quit message and unknown types have nothing to run or hand back.
            break;
    }
}
