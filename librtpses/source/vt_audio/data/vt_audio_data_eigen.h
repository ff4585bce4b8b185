#pragma once

#include "vt_audio_data.h"

#include <Eigen/Dense>

namespace VTAudio {

using AudioMatrix = Eigen::Matrix<double, -1, -1, 0, -1, -1>;

/**
 * The block of the audio graph: column-major doubles, so the samples of one frame are adjacent.
 * A new block is 2 channels x 0 frames. Runs on the calling thread; allocates only when a shape
 * changes. Frames are counted from the front (oldest) to the back (newest).
 */
class VTAudioDataEigen : public IVTAudioData<AudioMatrix> {
public:
    using Base = IVTAudioData<AudioMatrix>;

    VTAudioDataEigen() : m_matrix(2, 0) {}
    VTAudioDataEigen(size_t ch, size_t sample);
    VTAudioDataEigen(const VTAudioDataEigen&) = default;
    VTAudioDataEigen& operator=(const VTAudioDataEigen&) = default;
    VTAudioDataEigen(VTAudioDataEigen&&) noexcept = default;
    VTAudioDataEigen& operator=(VTAudioDataEigen&&) noexcept = default;
    ~VTAudioDataEigen() override = default;

    void clear(size_t ch, size_t sample) override;
    bool set_ch(size_t ch) override;
    size_t get_ch() const override { return static_cast<size_t>(m_matrix.rows()); }
    void set_sample(size_t sample) override;
    size_t get_sample() const override { return static_cast<size_t>(m_matrix.cols()); }
    double& at(size_t ch, size_t sample) override { return m_matrix(index(ch), index(sample)); }
    const double& at(size_t ch, size_t sample) const override { return m_matrix(index(ch), index(sample)); }
    void copy(const Base& src) override;
    void set_data(const Base& src) override;
    void push_data(const Base& src) override;
    size_t pop_data(Base& dst) override;
    void insert_data(size_t sample, double value) override;
    void erase_data(size_t sample) override;
    void mix(const Base& src) override;

    const AudioMatrix& matrix() const override { return m_matrix; }
    AudioMatrix& mutable_matrix() override { return m_matrix; }

protected:
    static Eigen::Index index(size_t v) { return static_cast<Eigen::Index>(v); }

private:
    // Unlocked forms, run by the public operations inside the other block's lock.
    void set_data_from(const AudioMatrix& src);
    void push_data_from(const AudioMatrix& src);
    void pop_data_into(Base& dst);
    void mix_from(const AudioMatrix& src);
    void drop_front(Eigen::Index frames);

    AudioMatrix m_matrix;
};

}  // namespace VTAudio
