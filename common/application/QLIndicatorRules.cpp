/*
 * Turns delays, losses and clock readings into small indicator values by fixed limits.
 */
#include "QLIndicatorRules.h"

#include <QLMsecTime.h>

#include <algorithm>

// Each limit belongs to the higher state: exactly 30 gives 1.
int QLIndicatorRules::delayState(std::int64_t delay_ms) {
    if (delay_ms < 30) {
        return 0;
    }
    if (delay_ms < 50) {
        return 1;
    }
    return delay_ms < 70 ? 2 : 3;
}

// Here a limit belongs to the lower state: exactly 10 gives 2.
int QLIndicatorRules::lossState(std::int64_t loss_percent) {
    if (loss_percent > 10) {
        return 3;
    }
    if (loss_percent > 5) {
        return 2;
    }
    return loss_percent > 0 ? 1 : 0;
}

int QLIndicatorRules::lossState(std::int64_t loss_a, std::int64_t loss_b) {
    return std::max(lossState(loss_a), lossState(loss_b));
}

std::uint32_t QLIndicatorRules::alarmSlot(int kind, std::int32_t sample_rate_hz) {
    // Kind 2 gives slot 5 at 48000 and slot 2 at any other rate.
    return static_cast<std::uint32_t>(kind + (sample_rate_hz == 48000 ? 3 : 0));
}

int QLIndicatorRules::clampVolume(int value) {
    return std::clamp(value, 0, kMaxVolume);
}

std::int32_t QLIndicatorRules::remainingSeconds(std::uint32_t end_msec, std::uint32_t now_msec) {
    return std::max(QLMsecTime::until(end_msec, now_msec) / 1000, 0);
}
