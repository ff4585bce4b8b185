/*
 * Turns the monotonic clock into a wrapping millisecond tick and a seconds-and-microseconds time,
 * and sleeps for the full duration despite signals.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <cerrno>
#include <ctime>

uint32_t rtp_md_tick_from_clock(uint64_t sec, uint64_t nsec) {
    // The cast keeps the low 32 bits, so the tick wraps after about 49.7 days: 4294967 s and
    // 296000000 ns give 0.
    return static_cast<uint32_t>(sec * 1000u + nsec / 1000000u);
}

uint32_t rtp_md_get_tick(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return rtp_md_tick_from_clock(static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(now.tv_nsec));
}

uint32_t rtp_md_get_systime(RTP_MD_TIME* time) {
    if (time == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    time->sec = static_cast<uint32_t>(now.tv_sec);
    time->usec = static_cast<uint32_t>(now.tv_nsec / 1000);
    return RTP_MD_OK;
}

uint32_t rtp_md_sleep(uint32_t ms) {
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(ms / 1000u);
    // The remainder stays below one second, as nanosleep requires: 1500 ms becomes 1 s and
    // 500000000 ns.
    remaining.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // nanosleep leaves the time still to sleep in `remaining` when a signal interrupts it.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    return RTP_MD_OK;
}
