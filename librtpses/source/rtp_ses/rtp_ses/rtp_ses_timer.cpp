#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_guard_internal.h"
#include "rtp_ses_tick_internal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

/* The one tick message: at most one tick is ever queued, so a busy engine skips ticks instead of piling
 * them up, and the duties measure the real time that passed. */
RTP_SES_MESSAGE g_tick_message;
std::atomic<bool> g_timer_enabled{true};
std::atomic<uint32_t> g_tick_ms{0};
/* The timer thread waits here for the module to run, a duty, its next tick and the end of the run. */
std::mutex g_timer_mutex;
std::condition_variable g_timer_wake;
std::atomic<uint32_t> g_ticks_handled{0};
/* Set by the engine thread while a duty of a bound instance waits for a tick; the timer sleeps without
 * a period while it is clear. */
std::atomic<bool> g_duties_waiting{false};
uint32_t g_last_tick = 0; /* engine thread only */

void free_tick(RTP_SES_MESSAGE* message) {
    message->type.store(RTP_SES_MSG_FREE);
}

/* The duties of one instance, in order. New timer duties add a row. */
const RTP_SES_TICK_DUTY kTickDuties[] = {
    {"format change", rtp_ses_tick_audfmt, rtp_ses_tick_audfmt_waiting},
    {"time limit", rtp_ses_tick_time_limit, rtp_ses_tick_time_limit_waiting},
    {"cool-down", rtp_ses_tick_cooldown, rtp_ses_tick_cooldown_waiting},
    {"signaling", rtp_ses_tick_signaling, rtp_ses_tick_signaling_waiting},
    {"restore", rtp_ses_tick_restore, rtp_ses_tick_restore_waiting},
};

bool any_duty_waiting() {
    for (uint32_t i = 0; i < RTP_SES_INSTANCES; ++i) {
        const RTP_SES_OBJ* obj = rtp_ses_instance(i);
        if (obj->ctx.load() == nullptr) {
            continue;
        }
        for (const RTP_SES_TICK_DUTY& duty : kTickDuties) {
            if (duty.waiting(obj)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void rtp_ses_test_SetTimerEnabled(bool enabled) {
    g_timer_enabled.store(enabled);
}

uint32_t rtp_ses_ticks_handled() {
    return g_ticks_handled.load();
}

void rtp_ses_test_SetTickMs(uint32_t ms) {
    g_tick_ms.store(ms);
}

void rtp_ses_timer_wake() {
    /* Taken once so that the thread between its look at the state and its wait cannot miss the wake. */
    { std::lock_guard<std::mutex> lock(g_timer_mutex); }
    g_timer_wake.notify_all();
}

void rtp_ses_timer_main() {
    g_tick_message.type.store(RTP_SES_MSG_FREE);
    const uint32_t tick_ms = g_tick_ms.load();
    const auto period = std::chrono::milliseconds(tick_ms != 0 ? tick_ms : RTP_SES_TICK_MS);
    const auto not_running = [] { return rtp_ses_mod_state() != RTP_SES_MOD_RUNNING; };
    std::unique_lock<std::mutex> lock(g_timer_mutex);
    g_timer_wake.wait(lock, [] { return rtp_ses_mod_state() != RTP_SES_MOD_STARTING; });
    /* Ticks fall on one grid of periods from here: a duty that comes after a quiet spell has its first
     * tick within a period, as it would have had from a timer that never stopped. A late wake-up skips
     * the grid points it missed rather than posting them in a row. */
    const auto origin = std::chrono::steady_clock::now();
    const auto next_point = [&] {
        return origin + ((std::chrono::steady_clock::now() - origin) / period + 1) * period;
    };
    while (!not_running()) {
        if (!g_duties_waiting.load()) {
            g_timer_wake.wait(lock, [&] { return not_running() || g_duties_waiting.load(); });
            continue;
        }
        if (g_timer_wake.wait_until(lock, next_point(), not_running)) {
            break;
        }
        if (g_timer_enabled.load()) {
            lock.unlock();
            (void)rtp_ses_post_tick();
            lock.lock();
        }
    }
}

void rtp_ses_timer_note_duties() {
    const bool waiting = any_duty_waiting();
    if (waiting == g_duties_waiting.load()) {
        return;
    }
    if (waiting) {
        /* The quiet spell is no duty's time: the first tick counts from now. */
        g_last_tick = rtp_ses_now();
    }
    g_duties_waiting.store(waiting);
    rtp_ses_timer_wake();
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
    g_duties_waiting.store(false);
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
