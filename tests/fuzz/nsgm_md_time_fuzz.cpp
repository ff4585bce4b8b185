// The manager's clock for the fuzz targets of its handlers: a number that only the target moves, and
// delays (the pauses between send attempts) that pass at once, so that no input waits for anything.
#include "nsgm_md.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_tick{0};

}  // namespace

uint32_t nsgm_md_get_tick(void) {
    return g_tick.load();
}

void nsgm_md_delay(uint32_t milliseconds) {
    g_tick.fetch_add(milliseconds);
}

void nsgm_md_set_manual_clock(bool, uint32_t start_tick) {
    g_tick.store(start_tick);
}

void nsgm_md_advance_clock(uint32_t milliseconds) {
    g_tick.fetch_add(milliseconds);
}

bool nsgm_md_manual_clock_enabled(void) {
    return true;
}
