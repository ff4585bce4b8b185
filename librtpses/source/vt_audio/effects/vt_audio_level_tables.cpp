/*
 * Fills the two gain tables, each behind its own once_flag, so a caller arriving during the fill
 * waits until the table is complete.
 */
#include "vt_audio_level_tables.h"

#include <cmath>
#include <mutex>
#include <numbers>

double Volume::_voltable[Volume::kEntries] = {};
double Panpot::_panpottable[2 * Panpot::kPositions] = {};

namespace {
constexpr size_t kCentre = 127;
constexpr size_t kLastDistinctPosition = 254;
}  // namespace

void Volume::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kEntries; ++i) {
            _voltable[i] = static_cast<double>(i * i) / 16129.0;
        }
        _voltable[kCentre] = 1.0;
    });
}

void Panpot::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kPositions; ++i) {
            // Positions 254 and 255 share one angle just short of a quarter turn, so the left gain
            // there is about 0.009, not 0.
            const size_t p = i < kLastDistinctPosition ? i : kLastDistinctPosition;
            const double angle = (static_cast<double>(p) / 255.0) * std::numbers::pi * 0.5;
            _panpottable[i] = std::cos(angle) * kLeftFactor;
            _panpottable[kPositions + i] = std::sin(angle) * kRightFactor;
        }
        // The factors bring the centre to 1 only within rounding; this makes it exact.
        _panpottable[kCentre] = 1.0;
        _panpottable[kPositions + kCentre] = 1.0;
    });
}
