#pragma once

#include <cstddef>

/**
 * Process-wide level table: entry i = i^2 / 16129, so level 127 is unity and 0 silence; entries
 * above 127 rise above unity. Filled once by `initialize` (any thread, idempotent) before any
 * cycle runs, read only afterwards.
 */
class Volume {
public:
    static constexpr size_t kEntries = 256;
    static double _voltable[kEntries];

    static void initialize();
};

/**
 * Process-wide pan table: 256 left gains followed by 256 right gains, position 127 the centre with
 * both gains 1. Filled once by `initialize`, read only afterwards.
 */
class Panpot {
public:
    static constexpr size_t kPositions = 256;
    static constexpr double kLeftFactor = 1.409877842932946;   // 1 / cos(127 pi / 510)
    static constexpr double kRightFactor = 1.418589529616152;  // 1 / sin(127 pi / 510)
    static double _panpottable[2 * kPositions];

    static void initialize();
    static double left(size_t position) { return _panpottable[position]; }
    static double right(size_t position) { return _panpottable[kPositions + position]; }
};
