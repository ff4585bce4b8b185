#pragma once

#include <cstdint>

/*
 * A counting allocation hook for benchmarks: linking this library interposes malloc and realloc
 * (operator new and Eigen both end there; glibc lets a program reach its own through the __libc_
 * names), so a benchmark can report how many allocations its measured path makes.
 */

/** Allocations made by the process so far. */
uint64_t bench_AllocationCount();
