#pragma once
/*
 * rtp_ses: the session engine module. One engine thread runs every session operation, room event, timer
 * duty and callback in turn; calls from other threads are carried to it through 128 API slots and wait for
 * its answer. Up to two engine instances are bound to caller-owned handles.
 *
 * Result codes: rtp_ses_result.h. Callbacks: rtp_ses_notify.h. Session operations: rtp_ses_session.h.
 */

#include "rtp_ses_delay.h"
#include "rtp_ses_lifecycle.h"
#include "rtp_ses_media.h"
#include "rtp_ses_member_id.h"
#include "rtp_ses_notify.h"
#include "rtp_ses_result.h"
#include "rtp_ses_session.h"
#include "rtp_ses_types.h"

#include <cstdint>

struct RTP_SES_OBJ;

/** Caller-owned handle of one engine instance; zero-initialise it before the first set-up. While bound,
 *  `self` points to the handle itself; anything else means unbound. */
struct RTP_SES_CTX {
    RTP_SES_CTX* self;
    RTP_SES_OBJ* instance;
};

/** Argument of rtp_ses_SetupInstance: the callback table (may be null: all defaults) and the user pointer
 *  handed back to every callback. The table is copied. */
struct RTP_SES_SETUP_PRM {
    const RTP_SES_NOTIFYFUNCS* notify;
    void* notify_user;
};

/**
 * Starts the module: API slots, event pools, mailbox, the 100 ms timer thread and the engine thread, which
 * starts the lower modules (socket layer, network-error bridge). Blocks until the engine thread has run its
 * start-up list. Any thread but the engine thread; not concurrently with rtp_ses_EndModule.
 * Returns RTP_SES_OK; RTP_SES_ERR_NOT_RUNNING when the module is not stopped or a lower module failed to
 * start (the ones that started are ended again); a code mapped from rtp_md when a semaphore, mailbox or
 * thread cannot be made. After a failure the module is stopped and may be started again.
 */
uint32_t rtp_ses_InitModule(void);

/**
 * Stops the module: calls already queued still get their results, bound instances are released, then the
 * lower modules end. Blocks until the engine and timer threads have ended. Any thread but the engine thread.
 * Returns RTP_SES_OK, or RTP_SES_ERR_NOT_RUNNING when the module is not running or the caller is the
 * engine thread.
 */
uint32_t rtp_ses_EndModule(void);

/**
 * Binds `handle` to a free instance with the callbacks of `prm`. Runs on the caller's thread under the
 * module lock; blocks only for that lock. Returns RTP_SES_OK; RTP_SES_ERR_NOT_RUNNING (module not
 * running); RTP_SES_ERR_BADPARAM (null handle); RTP_SES_ERR_STATE (handle already bound or holding an
 * instance); RTP_SES_ERR_NORESOURCE (both instances bound).
 */
uint32_t rtp_ses_SetupInstance(RTP_SES_CTX* handle, const RTP_SES_SETUP_PRM& prm);

/**
 * Releases the instance of `handle` on the engine thread: it leaves its room and frees what it holds; the
 * handle's fields become null and it may be set up again. Blocks until done. Any thread but the engine
 * thread. Returns RTP_SES_OK or the marshalling codes (RTP_SES_ERR_NOT_RUNNING, RTP_SES_ERR_BADPARAM for
 * an unbound handle, RTP_SES_ERR_STATE for a handle whose instance is gone or a call from the engine
 * thread, RTP_SES_ERR_NORESOURCE when no API slot is free).
 */
uint32_t rtp_ses_CleanInstance(RTP_SES_CTX* handle);
