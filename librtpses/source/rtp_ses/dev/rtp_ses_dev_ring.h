#pragma once

// Single-producer single-consumer byte ring of the queue mode: the driver's I/O thread on one side,
// the worker on the other. Each side stores its own index only after copying, so no lock is needed.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

template <size_t N>
class U8Queue {
public:
    U8Queue() = default;
    virtual ~U8Queue() = default;
    U8Queue(const U8Queue&) = delete;
    U8Queue& operator=(const U8Queue&) = delete;
    U8Queue(U8Queue&&) = delete;
    U8Queue& operator=(U8Queue&&) = delete;

    static constexpr size_t capacity() { return N; }

    size_t used() const { return used_between(m_read.load(), m_write.load()); }
    size_t free_bytes() const { return N - used(); }

    /** Producer: copies min(n, free) bytes in; returns the count copied. */
    size_t write(const unsigned char* src, size_t n) {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        const size_t count = std::min(n, N - used_between(m_read.load(std::memory_order_acquire), w));
        const size_t first = std::min(count, kStore - static_cast<size_t>(w));
        std::memcpy(m_data.data() + w, src, first);
        std::memcpy(m_data.data(), src + first, count - first);
        m_write.store((w + count) % kStore, std::memory_order_release);
        return count;
    }

    /** Consumer: copies min(n, used) bytes out; returns the count copied. */
    size_t read(unsigned char* dst, size_t n) {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        const size_t count = std::min(n, used_between(r, m_write.load(std::memory_order_acquire)));
        const size_t first = std::min(count, kStore - static_cast<size_t>(r));
        std::memcpy(dst, m_data.data() + r, first);
        std::memcpy(dst + first, m_data.data(), count - first);
        m_read.store((r + count) % kStore, std::memory_order_release);
        return count;
    }

    /** Empties the ring; only while neither side runs. */
    void reset() {
        m_read.store(0);
        m_write.store(0);
    }

private:
    static constexpr size_t kStore = N + 1;  // one byte always stays free

    static size_t used_between(uint64_t r, uint64_t w) {
        return static_cast<size_t>(w >= r ? w - r : w + kStore - r);
    }

    std::atomic<uint64_t> m_read{0};
    std::atomic<uint64_t> m_write{0};
    // Left uninitialised: only written bytes are read, so untouched pages stay out of memory.
    std::array<unsigned char, kStore> m_data;
};
