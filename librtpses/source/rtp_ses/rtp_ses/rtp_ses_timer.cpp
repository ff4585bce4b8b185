#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_guard_internal.h"
#include "rtp_ses_tick_internal.h"

namespace {

/* The one tick message: at most one tick is ever queued, so a busy engine skips ticks instead of piling
 * them up, and the duties measure the real time that passed. */
RTP_SES_MESSAGE g_tick_message;
std::atomic<bool> g_timer_enabled{true};
std::atomic<uint32_t> g_ticks_handled{0};
uint32_t g_last_tick = 0; /* engine thread only */

void free_tick(RTP_SES_MESSAGE* message) {
    message->type.store(RTP_SES_MSG_FREE);
}

/* The duties of one instance, in order. New timer duties add a row. */
const RTP_SES_TICK_DUTY kTickDuties[] = {
    {"format change", rtp_ses_tick_audfmt}, {"time limit", rtp_ses_tick_time_limit},
    {"cool-down", rtp_ses_tick_cooldown},   {"signaling", rtp_ses_tick_signaling},
    {"restore", rtp_ses_tick_restore},
};

}  // namespace

void rtp_ses_test_SetTimerEnabled(bool enabled) {
    g_timer_enabled.store(enabled);
}

uint32_t rtp_ses_ticks_handled() {
    return g_ticks_handled.load();
}

void rtp_ses_timer_main() {
    g_tick_message.type.store(RTP_SES_MSG_FREE);
    while (rtp_ses_mod_state() == RTP_SES_MOD_STARTING) {
        (void)rtp_md_sleep(10);
    }
    while (rtp_ses_mod_state() == RTP_SES_MOD_RUNNING) {
        (void)rtp_md_sleep(RTP_SES_TICK_MS);
        if (g_timer_enabled.load()) {
            (void)rtp_ses_post_tick();
        }
    }
}

bool rtp_ses_post_tick() {
    uint32_t expected = RTP_SES_MSG_FREE;
    if (!g_tick_message.type.compare_exchange_strong(expected, RTP_SES_MSG_TICK)) {
        return false;
    }
    g_tick_message.free_fn = free_tick;
    g_tick_message.payload = nullptr;
    if (!rtp_ses_send_message(&g_tick_message)) {
        g_tick_message.type.store(RTP_SES_MSG_FREE);
        return false;
    }
    return true;
}

void rtp_ses_tick_start() {
    g_last_tick = rtp_ses_now();
}

void rtp_ses_handle_tick() {
    const uint32_t now = rtp_ses_now();
    const uint32_t elapsed = now - g_last_tick;
    g_last_tick = now;
    for (uint32_t i = 0; i < RTP_SES_INSTANCES; ++i) {
        RTP_SES_OBJ* obj = rtp_ses_instance(i);
        if (obj->ctx.load() == nullptr) {
            continue;
        }
        /* Guarded one by one: a duty whose callback throws must not hold up the others. */
        for (const RTP_SES_TICK_DUTY& duty : kTickDuties) {
            (void)rtp_ses_guarded(duty.name, [&] { duty.run(obj, elapsed); });
        }
    }
    g_ticks_handled.fetch_add(1);
}
