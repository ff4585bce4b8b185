#include "nsgm_md.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manual_tick{0};

}  // namespace

uint32_t nsgm_md_get_tick(void) {
    if (g_manual.load()) {
        return g_manual_tick.load();
    }
    // Monotonic: a step of the wall clock must neither fire nor freeze the manager's timers.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void nsgm_md_delay(uint32_t milliseconds) {
    timespec rest{static_cast<time_t>(milliseconds / 1000u),
                  static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void nsgm_md_set_manual_clock(bool enabled, uint32_t start_tick) {
    g_manual_tick.store(start_tick);
    g_manual.store(enabled);
}

void nsgm_md_advance_clock(uint32_t milliseconds) {
    g_manual_tick.fetch_add(milliseconds);
    nsgm_md_main_wakeup();
}

bool nsgm_md_manual_clock_enabled(void) {
    return g_manual.load();
}
