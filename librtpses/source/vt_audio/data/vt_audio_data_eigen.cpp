#include "vt_audio_data_eigen.h"

#include <algorithm>
#include <cstring>

namespace VTAudio {

namespace {

// Mono from stereo: the average of both channels of every frame.
auto stereo_average(const AudioMatrix& src, Eigen::Index first, Eigen::Index count) {
    return ((src.row(0).segment(first, count) + src.row(1).segment(first, count)) * 0.5).eval();
}

// Makes `m` rows x cols of zeros, allocating only when the size changes.
void zero_shape(AudioMatrix& m, Eigen::Index rows, Eigen::Index cols) {
    if (m.rows() != rows || m.cols() != cols) {
        m.resize(rows, cols);
    }
    m.setZero();
}

}  // namespace

VTAudioDataEigen::VTAudioDataEigen(size_t ch, size_t sample)
    : m_matrix(AudioMatrix::Zero(index(ch), index(sample))) {}

void VTAudioDataEigen::clear(size_t ch, size_t sample) {
    zero_shape(m_matrix, index(ch), index(sample));
}

bool VTAudioDataEigen::set_ch(size_t ch) {
    if (ch == 0) {
        return false;
    }
    const Eigen::Index rows = index(ch);
    if (rows == m_matrix.rows()) {
        return true;
    }
    AudioMatrix next = AudioMatrix::Zero(rows, m_matrix.cols());
    const Eigen::Index kept = std::min(rows, m_matrix.rows());
    next.topRows(kept) = m_matrix.topRows(kept);
    m_matrix.swap(next);
    return true;
}

void VTAudioDataEigen::set_sample(size_t sample) {
    const Eigen::Index n = m_matrix.cols();
    const Eigen::Index wanted = index(sample);
    if (wanted == n) {
        return;
    }
    if (wanted > n) {
        // Growth keeps the frames at the front and appends silence.
        m_matrix.conservativeResize(Eigen::NoChange, wanted);
        m_matrix.rightCols(wanted - n).setZero();
        return;
    }
    drop_front(n - wanted);  // shrinking keeps the newest frames
}

void VTAudioDataEigen::copy(const Base& src) {
    src.lock([this, &src] { m_matrix = src.matrix(); });
}

void VTAudioDataEigen::set_data(const Base& src) {
    src.lock([this, &src] { set_data_from(src.matrix()); });
}

void VTAudioDataEigen::set_data_from(const AudioMatrix& src) {
    const Eigen::Index c = m_matrix.rows();
    const Eigen::Index cs = src.rows();
    if (cs == c) {
        m_matrix = src;
    } else if (c == 1 && cs == 2) {
        set_sample(static_cast<size_t>(src.cols()));
        m_matrix.row(0) = stereo_average(src, 0, src.cols());
    } else if (c == 2 && cs == 1) {
        m_matrix.resize(2, src.cols());
        m_matrix.row(0) = src.row(0);
        m_matrix.row(1) = src.row(0);
    }
}

void VTAudioDataEigen::push_data(const Base& src) {
    src.lock([this, &src] { push_data_from(src.matrix()); });
}

void VTAudioDataEigen::push_data_from(const AudioMatrix& src) {
    const Eigen::Index c = m_matrix.rows();
    const Eigen::Index cs = src.rows();
    const Eigen::Index n = m_matrix.cols();
    const Eigen::Index s = src.cols();
    if (cs == c && n == 0) {
        m_matrix = src;
        return;
    }
    if (!(cs == c || (c == 1 && cs == 2) || (c == 2 && cs == 1))) {
        return;
    }
    m_matrix.conservativeResize(Eigen::NoChange, n + s);
    auto tail = m_matrix.rightCols(s);
    if (cs == c) {
        tail = src;
    } else if (c == 1) {
        tail.row(0) = stereo_average(src, 0, s);
    } else {
        tail.row(0) = src.row(0);
        tail.row(1) = src.row(0);
    }
}

size_t VTAudioDataEigen::pop_data(Base& dst) {
    dst.lock([this, &dst] { pop_data_into(dst); });
    return dst.get_sample();
}

void VTAudioDataEigen::pop_data_into(Base& dst) {
    AudioMatrix& out = dst.mutable_matrix();
    const Eigen::Index n = m_matrix.cols();
    const Eigen::Index c = m_matrix.rows();
    const Eigen::Index cd = out.rows();
    Eigen::Index m = out.cols();
    if (n == 0) {
        out.resize(cd, 0);
    } else if (n == m && c == cd) {
        out = m_matrix;
        m_matrix.resize(c, 0);
    } else {
        if (m > n) {
            out.conservativeResize(Eigen::NoChange, n);
            m = n;
        }
        if (c == cd) {
            out.leftCols(m) = m_matrix.leftCols(m);
        } else if (c == 1 && cd == 2) {
            out.row(0).head(m) = m_matrix.row(0).head(m);
            out.row(1).head(m) = m_matrix.row(0).head(m);
        } else if (c == 2 && cd == 1 && m > 0) {
            out.row(0).head(m) = stereo_average(m_matrix, 0, m);
        }
        drop_front(m);
    }
    dst.matrix_changed();
}

void VTAudioDataEigen::insert_data(size_t sample, double value) {
    const Eigen::Index k = index(sample);
    const Eigen::Index n = m_matrix.cols();
    AudioMatrix next(m_matrix.rows(), k + n);
    next.leftCols(k).setConstant(value);
    next.rightCols(n) = m_matrix;
    m_matrix.swap(next);
}

void VTAudioDataEigen::erase_data(size_t sample) {
    const Eigen::Index k = index(sample);
    if (k > m_matrix.cols()) {
        clear(get_ch(), 0);
        return;
    }
    drop_front(k);
}

void VTAudioDataEigen::mix(const Base& src) {
    src.lock([this, &src] { mix_from(src.matrix()); });
}

void VTAudioDataEigen::mix_from(const AudioMatrix& src) {
    const Eigen::Index s = src.cols();
    if (s == 0) {
        return;
    }
    if (m_matrix.cols() <= s) {
        set_sample(static_cast<size_t>(s));
    }
    const Eigen::Index rows = std::min(m_matrix.rows(), src.rows());
    if (rows == m_matrix.rows() && rows == src.rows()) {
        // Same channels: the first s frames of both are one contiguous run (column-major).
        Eigen::Map<Eigen::VectorXd>(m_matrix.data(), rows * s) +=
            Eigen::Map<const Eigen::VectorXd>(src.data(), rows * s);
        return;
    }
    m_matrix.topLeftCorner(rows, s) += src.topRows(rows);
}

void VTAudioDataEigen::drop_front(Eigen::Index frames) {
    const Eigen::Index n = m_matrix.cols();
    const Eigen::Index c = m_matrix.rows();
    if (frames <= 0) {
        return;
    }
    if (frames >= n) {
        m_matrix.resize(c, 0);
        return;
    }
    // Column-major: the kept frames are one contiguous run that moves to the front.
    const Eigen::Index kept = n - frames;
    std::memmove(m_matrix.data(), m_matrix.data() + frames * c,
                 static_cast<size_t>(kept * c) * sizeof(double));
    m_matrix.conservativeResize(Eigen::NoChange, kept);
}

}  // namespace VTAudio
