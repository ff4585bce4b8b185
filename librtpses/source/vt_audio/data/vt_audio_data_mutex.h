#pragma once

#include "vt_audio_data_eigen.h"
#include "vt_audio_graph_lock.h"

#include <atomic>
#include <cstdint>

namespace VTAudio {

/**
 * A block with its own recursive lock, for blocks shared between threads (graph nodes). Every
 * operation takes the own lock first and then, where another block is involved, that block's `lock`,
 * so two locked blocks are always taken receiver first. `get_ch` and `get_sample` read atomic copies
 * of the shape without locking, so the audio cycle can look at an idle node without taking its lock.
 */
class VTAudioDataMutex : public VTAudioDataEigen {
public:
    VTAudioDataMutex() = default;
    VTAudioDataMutex(const VTAudioDataMutex&) = delete;
    VTAudioDataMutex& operator=(const VTAudioDataMutex&) = delete;
    VTAudioDataMutex(VTAudioDataMutex&&) = delete;
    VTAudioDataMutex& operator=(VTAudioDataMutex&&) = delete;
    ~VTAudioDataMutex() override = default;

    void clear(size_t ch, size_t sample) override;
    bool set_ch(size_t ch) override;
    size_t get_ch() const final { return m_channels.load(std::memory_order_relaxed); }
    void set_sample(size_t sample) override;
    size_t get_sample() const final { return m_frames.load(std::memory_order_relaxed); }
    void copy(const Base& src) override;
    void set_data(const Base& src) override;
    void push_data(const Base& src) override;
    size_t pop_data(Base& dst) override;
    void insert_data(size_t sample, double value) override;
    void erase_data(size_t sample) override;
    void mix(const Base& src) override;

    void foreach (std::function<void(size_t ch, size_t sample, double&)> f, size_t max_ch,
                  size_t max_sample) override;
    void foreach (std::function<void(size_t ch, size_t sample, const double&)> f, size_t max_ch,
                  size_t max_sample) const override;
    void foreach (std::function<void(double&)> f, size_t max_ch, size_t max_sample) override;
    void foreach (std::function<void(const double&)> f, size_t max_ch, size_t max_sample) const override;

    /** Makes room for ch x sample under the own lock, so growing up to it never allocates. */
    void reserve(size_t ch, size_t sample);
    /** The shape's copies would go stale: a locked block trades nothing. */
    void swap_contents(VTAudioDataEigen& other) = delete;
    /**
     * push_data of a plain block the caller no longer needs (left unspecified): an empty block with
     * the same channels and the same room takes its storage instead of a copy, so neither side ever
     * holds less room than it had.
     */
    void take_data(VTAudioDataEigen& src);
    /**
     * pop_data into a plain block whose storage the caller gives up: when the block asks for exactly
     * the frames held, with the same channels and the same room, the storages are traded instead of
     * copied. Returns the frames now in dst.
     */
    size_t give_data(VTAudioDataEigen& dst);

    void acquire() const override { m_mutex.lock(); }
    void release() const override { m_mutex.unlock(); }
    void matrix_changed() override { refresh_shape(); }

protected:
    GraphLock& mutex() const { return m_mutex; }

private:
    // After every change of shape, under the lock.
    void refresh_shape() {
        m_channels.store(static_cast<uint32_t>(VTAudioDataEigen::get_ch()), std::memory_order_relaxed);
        m_frames.store(VTAudioDataEigen::get_sample(), std::memory_order_relaxed);
    }

    mutable GraphLock m_mutex;
    std::atomic<uint32_t> m_channels{2};
    std::atomic<size_t> m_frames{0};
};

}  // namespace VTAudio
