#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>

#include <Eigen/Core>

namespace VTAudio {

/**
 * A block of audio: a matrix with one row per channel and one column per sample frame.
 *
 * Operations that read or fill another block run under that other block's lock (`Guard`).
 * Implementations may add their own lock (VTAudioDataMutex); a plain block has none. The storage is
 * reached through views (`matrix`, `mutable_matrix`) so a block can keep more room than it shows.
 */
template <typename Matrix>
class IVTAudioData {
public:
    static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
    using View = Eigen::Map<Matrix>;
    using ConstView = Eigen::Map<const Matrix>;

    /** Holds a block's lock for a scope; no indirection for a block without one. */
    class Guard {
    public:
        explicit Guard(const IVTAudioData& data) : m_data(data) { m_data.acquire(); }
        ~Guard() { m_data.release(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard(Guard&&) = delete;
        Guard& operator=(Guard&&) = delete;

    private:
        const IVTAudioData& m_data;
    };

    IVTAudioData() = default;
    IVTAudioData(const IVTAudioData&) = default;
    IVTAudioData& operator=(const IVTAudioData&) = default;
    IVTAudioData(IVTAudioData&&) noexcept = default;
    IVTAudioData& operator=(IVTAudioData&&) noexcept = default;
    virtual ~IVTAudioData() = default;

    virtual void clear(size_t ch, size_t sample) = 0;
    virtual bool set_ch(size_t ch) = 0;
    virtual size_t get_ch() const = 0;
    virtual void set_sample(size_t sample) = 0;
    virtual size_t get_sample() const = 0;
    virtual double& at(size_t ch, size_t sample) = 0;
    virtual const double& at(size_t ch, size_t sample) const = 0;
    virtual void copy(const IVTAudioData& src) = 0;
    virtual void set_data(const IVTAudioData& src) = 0;
    virtual void push_data(const IVTAudioData& src) = 0;
    virtual size_t pop_data(IVTAudioData& dst) = 0;
    virtual void insert_data(size_t sample, double value) = 0;
    virtual void erase_data(size_t sample) = 0;
    virtual void mix(const IVTAudioData& src) = 0;

    virtual void foreach (std::function<void(size_t ch, size_t sample, double&)> f, size_t max_ch,
                          size_t max_sample) {
        visit(*this, f, max_ch, max_sample);
    }
    virtual void foreach (std::function<void(size_t ch, size_t sample, const double&)> f, size_t max_ch,
                          size_t max_sample) const {
        visit(*this, f, max_ch, max_sample);
    }
    virtual void foreach (std::function<void(double&)> f, size_t max_ch, size_t max_sample) {
        if (!f) {
            return;
        }
        foreach ([&f](size_t, size_t, double& v) { f(v); }, max_ch, max_sample)
            ;
    }
    virtual void foreach (std::function<void(const double&)> f, size_t max_ch, size_t max_sample) const {
        if (!f) {
            return;
        }
        foreach ([&f](size_t, size_t, const double& v) { f(v); }, max_ch, max_sample)
            ;
    }

    /** Runs `fn` while holding the block's lock (a plain block has none). An empty `fn` does nothing. */
    void lock(const std::function<void()>& fn) const {
        Guard guard(*this);
        if (fn) {
            fn();
        }
    }

    /** The block's lock (nothing for a plain block); `Guard` pairs them. */
    virtual void acquire() const {}
    virtual void release() const {}

    /** The storage itself, without locking: callers hold the lock around its use. */
    virtual ConstView matrix() const = 0;
    /** Mutable storage for code that holds the lock. */
    virtual View mutable_matrix() = 0;
    /**
     * Makes the block ch x sample for code that holds the lock and then writes every sample (what
     * the storage held is not kept in order); it calls `matrix_changed` afterwards.
     */
    virtual View reshape(size_t ch, size_t sample) = 0;
    virtual void matrix_changed() {}

private:
    // Channel by channel, frame by frame, within the limits; shared by the const and mutable forms.
    template <typename Self, typename Fn>
    static void visit(Self& self, const Fn& f, size_t max_ch, size_t max_sample) {
        if (!f) {
            return;
        }
        const size_t chs = std::min(self.get_ch(), max_ch);
        const size_t samples = std::min(self.get_sample(), max_sample);
        for (size_t c = 0; c < chs; ++c) {
            for (size_t s = 0; s < samples; ++s) {
                f(c, s, self.at(c, s));
            }
        }
    }
};

}  // namespace VTAudio
