#pragma once

#include "vt_audio_data.h"

#include <utility>
#include <vector>

#include <Eigen/Dense>

namespace VTAudio {

using AudioMatrix = Eigen::Matrix<double, -1, -1, 0, -1, -1>;
using AudioView = IVTAudioData<AudioMatrix>::View;
using ConstAudioView = IVTAudioData<AudioMatrix>::ConstView;

/**
 * The block of the audio graph: column-major doubles, so the samples of one frame are adjacent.
 * A new block is 2 channels x 0 frames. Runs on the calling thread. The storage only grows (by
 * doubling) and is kept when the block shrinks, so once a block has held its largest shape it
 * never allocates again; `reserve` makes that room up front. Frames are counted from the front
 * (oldest) to the back (newest).
 */
class VTAudioDataEigen : public IVTAudioData<AudioMatrix> {
public:
    using Base = IVTAudioData<AudioMatrix>;

    VTAudioDataEigen() = default;
    VTAudioDataEigen(size_t ch, size_t sample);
    VTAudioDataEigen(const VTAudioDataEigen&) = default;
    VTAudioDataEigen& operator=(const VTAudioDataEigen&) = default;
    VTAudioDataEigen(VTAudioDataEigen&& other) noexcept;
    VTAudioDataEigen& operator=(VTAudioDataEigen&& other) noexcept;
    ~VTAudioDataEigen() override = default;

    void clear(size_t ch, size_t sample) override;
    bool set_ch(size_t ch) override;
    size_t get_ch() const override { return static_cast<size_t>(m_rows); }
    void set_sample(size_t sample) override;
    size_t get_sample() const override { return static_cast<size_t>(m_cols); }
    double& at(size_t ch, size_t sample) override { return m_store[offset(ch, sample)]; }
    const double& at(size_t ch, size_t sample) const override { return m_store[offset(ch, sample)]; }
    void copy(const Base& src) override;
    void set_data(const Base& src) override;
    void push_data(const Base& src) override;
    size_t pop_data(Base& dst) override;
    void insert_data(size_t sample, double value) override;
    void erase_data(size_t sample) override;
    void mix(const Base& src) override;

    ConstView matrix() const override { return ConstView(m_store.data(), m_rows, m_cols); }
    View mutable_matrix() override { return View(m_store.data(), m_rows, m_cols); }
    /** Keeps the front frames when the channel count stays; otherwise the contents are unspecified. */
    View reshape(size_t ch, size_t sample) override;

    /** Makes room for ch x sample without changing the block, so growing up to it never allocates.
     *  Under a VTAudioStoragePlan's dry run it only notes the room. */
    void reserve(size_t ch, size_t sample);
    /** Samples the storage holds without allocating. */
    size_t capacity() const { return m_store.size(); }
    /**
     * Trades shape and storage with `other`: a move of a block that is not needed any more, at no cost
     * and without allocating. For plain blocks only: a locked block keeps copies of its shape.
     */
    void swap_contents(VTAudioDataEigen& other) noexcept {
        m_store.swap(other.m_store);
        std::swap(m_rows, other.m_rows);
        std::swap(m_cols, other.m_cols);
    }

protected:
    static Eigen::Index index(size_t v) { return static_cast<Eigen::Index>(v); }

private:
    size_t offset(size_t ch, size_t sample) const { return sample * static_cast<size_t>(m_rows) + ch; }
    // What the storage grows to for `wanted` samples: doubling, so growth on the cycle stays rare.
    size_t grown_size(size_t wanted) const;
    // Grows the storage (never shrinks it) to hold `samples`, keeping the frames it holds.
    void ensure(Eigen::Index samples);
    void assign_from(const ConstView& src);

    // Unlocked forms, run by the public operations inside the other block's lock.
    void set_data_from(const ConstView& src);
    void push_data_from(const ConstView& src);
    void pop_data_into(Base& dst);
    void mix_from(const ConstView& src);
    void drop_front(Eigen::Index frames);

    std::vector<double> m_store;
    Eigen::Index m_rows = 2;
    Eigen::Index m_cols = 0;
};

}  // namespace VTAudio
