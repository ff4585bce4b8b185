#pragma once
/* The timer duties the engine thread runs on every tick for each bound instance. `elapsed_ms` is the real
 * time since the previous tick; signalling contexts count 100 ms per tick instead. */

#include "rtp_ses_obj_internal.h"

#include <cstdint>

struct RTP_SES_TICK_DUTY {
    const char* name;
    void (*run)(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
    /* True while the duty has something to do at a coming tick: with no duty waiting, nothing ticks. */
    bool (*waiting)(const RTP_SES_OBJ* obj);
};

inline constexpr uint32_t RTP_SES_SIGNALING_STEP_MS = 100; /* what one tick counts, however late it is */
inline constexpr uint32_t RTP_SES_SIGNALING_RESEND_MS = 800;
inline constexpr uint32_t RTP_SES_SIGNALING_TIMEOUT_MS = 16000;
inline constexpr int32_t RTP_SES_RESTORE_PERIOD_MS = 3000;

/** A time-limited join runs out: the instance leaves the room and reports notify_leave. */
void rtp_ses_tick_time_limit(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
bool rtp_ses_tick_time_limit_waiting(const RTP_SES_OBJ* obj);

/** The cool-down after a time-limited join counts down to -1. */
void rtp_ses_tick_cooldown(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
bool rtp_ses_tick_cooldown_waiting(const RTP_SES_OBJ* obj);

/** Resends every active signalling context each 800 ms and gives the member up at 16000 ms. */
void rtp_ses_tick_signaling(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
bool rtp_ses_tick_signaling_waiting(const RTP_SES_OBJ* obj);

/** The restore timer: retries every 3000 ms, then leaves and reports notify_leave. */
void rtp_ses_tick_restore(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
bool rtp_ses_tick_restore_waiting(const RTP_SES_OBJ* obj);
