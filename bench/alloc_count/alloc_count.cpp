/*
 * Adds one to a process-wide relaxed counter on every malloc and realloc call before forwarding it
 * to glibc, so failed requests count too, while calloc is not hooked.
 */
#include "alloc_count.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* realloc(void* p, std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

uint64_t bench_AllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}
