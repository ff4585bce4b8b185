#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>

namespace VTAudio {

/**
 * A block of audio: a matrix with one row per channel and one column per sample frame.
 *
 * Operations that read or fill another block run under that other block's `lock`. Implementations
 * may add their own lock (VTAudioDataMutex); a plain block runs the callable directly.
 */
template <typename Matrix>
class IVTAudioData {
public:
    static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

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
    virtual void lock(std::function<void()> fn) const {
        if (fn) {
            fn();
        }
    }

    /** The storage itself, without locking: callers hold `lock` around its use. */
    virtual const Matrix& matrix() const = 0;
    /** Mutable storage for code that holds `lock`; it calls `matrix_changed` after reshaping it. */
    virtual Matrix& mutable_matrix() = 0;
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
