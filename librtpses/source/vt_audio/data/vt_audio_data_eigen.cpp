#include "vt_audio_data_eigen.h"

#include <algorithm>
#include <cstring>

#include <vt_audio_simd.h>

#include "vt_audio_storage_plan.h"

namespace VTAudio {

namespace {

// Mono from stereo: the average of both channels of `count` frames from `first`, written into the
// first row of `dst` (another block's storage, so nothing is evaluated into a temporary).
template <typename Src>
void stereo_average_into(AudioView dst, const Src& src, Eigen::Index first, Eigen::Index count) {
    dst.row(0).head(count) = (src.row(0).segment(first, count) + src.row(1).segment(first, count)) * 0.5;
}

size_t to_size(Eigen::Index v) {
    return static_cast<size_t>(v);
}

}  // namespace

VTAudioDataEigen::VTAudioDataEigen(size_t ch, size_t sample) {
    clear(ch, sample);
}

VTAudioDataEigen::VTAudioDataEigen(VTAudioDataEigen&& other) noexcept
    : Base(std::move(other)), m_store(std::move(other.m_store)), m_rows(other.m_rows), m_cols(other.m_cols) {
    other.m_store.clear();
    other.m_rows = 2;
    other.m_cols = 0;
}

VTAudioDataEigen& VTAudioDataEigen::operator=(VTAudioDataEigen&& other) noexcept {
    if (this != &other) {
        m_store = std::move(other.m_store);
        m_rows = other.m_rows;
        m_cols = other.m_cols;
        other.m_store.clear();
        other.m_rows = 2;
        other.m_cols = 0;
    }
    return *this;
}

size_t VTAudioDataEigen::grown_size(size_t wanted) const {
    return std::max(wanted, 2 * m_store.size());
}

void VTAudioDataEigen::ensure(Eigen::Index samples) {
    const size_t wanted = to_size(samples);
    if (wanted <= m_store.size()) {
        return;
    }
    const size_t grown = grown_size(wanted);
    if (!VTAudioStoragePlan::serve(m_store, grown, to_size(m_rows * m_cols))) {
        m_store.resize(grown);
    }
}

void VTAudioDataEigen::reserve(size_t ch, size_t sample) {
    const size_t wanted = ch * sample;
    if (wanted > m_store.size() && VTAudioStoragePlan::note_reserve(grown_size(wanted))) {
        return;
    }
    ensure(index(wanted));
}

AudioView VTAudioDataEigen::reshape(size_t ch, size_t sample) {
    ensure(index(ch * sample));
    m_rows = index(ch);
    m_cols = index(sample);
    return mutable_matrix();
}

void VTAudioDataEigen::clear(size_t ch, size_t sample) {
    reshape(ch, sample);
    std::fill_n(m_store.data(), ch * sample, 0.0);
}

bool VTAudioDataEigen::set_ch(size_t ch) {
    if (ch == 0) {
        return false;
    }
    const Eigen::Index rows = index(ch);
    const Eigen::Index old = m_rows;
    if (rows == old) {
        return true;
    }
    // Relaid in place, frame by frame: more channels move frames back (so from the back), fewer
    // move them forward (so from the front). Kept channels keep their samples, new ones are zero.
    ensure(rows * m_cols);
    double* d = m_store.data();
    const Eigen::Index kept = std::min(rows, old);
    auto move_frame = [&](Eigen::Index f) {
        std::memmove(d + f * rows, d + f * old, to_size(kept) * sizeof(double));
        std::fill(d + f * rows + kept, d + (f + 1) * rows, 0.0);
    };
    if (rows > old) {
        for (Eigen::Index f = m_cols; f-- > 0;) {
            move_frame(f);
        }
    } else {
        for (Eigen::Index f = 0; f < m_cols; ++f) {
            move_frame(f);
        }
    }
    m_rows = rows;
    return true;
}

void VTAudioDataEigen::set_sample(size_t sample) {
    const Eigen::Index n = m_cols;
    const Eigen::Index wanted = index(sample);
    if (wanted == n) {
        return;
    }
    if (wanted > n) {
        // Growth keeps the frames at the front and appends silence.
        ensure(m_rows * wanted);
        std::fill(m_store.data() + m_rows * n, m_store.data() + m_rows * wanted, 0.0);
        m_cols = wanted;
        return;
    }
    drop_front(n - wanted);  // shrinking keeps the newest frames
}

void VTAudioDataEigen::assign_from(const ConstView& src) {
    if (src.data() == m_store.data()) {
        return;
    }
    reshape(to_size(src.rows()), to_size(src.cols()));
    std::copy_n(src.data(), to_size(src.size()), m_store.data());
}

void VTAudioDataEigen::copy(const Base& src) {
    Guard guard(src);
    assign_from(src.matrix());
}

void VTAudioDataEigen::set_data(const Base& src) {
    Guard guard(src);
    set_data_from(src.matrix());
}

void VTAudioDataEigen::set_data_from(const ConstView& src) {
    const Eigen::Index c = m_rows;
    const Eigen::Index cs = src.rows();
    const Eigen::Index s = src.cols();
    if (cs == c) {
        assign_from(src);
    } else if (c == 1 && cs == 2) {
        stereo_average_into(reshape(1, to_size(s)), src, 0, s);
    } else if (c == 2 && cs == 1) {
        AudioView out = reshape(2, to_size(s));
        out.row(0) = src.row(0);
        out.row(1) = src.row(0);
    }
}

void VTAudioDataEigen::push_data(const Base& src) {
    Guard guard(src);
    push_data_from(src.matrix());
}

void VTAudioDataEigen::push_data_from(const ConstView& src) {
    const Eigen::Index c = m_rows;
    const Eigen::Index cs = src.rows();
    const Eigen::Index n = m_cols;
    const Eigen::Index s = src.cols();
    if (cs == c && n == 0) {
        assign_from(src);
        return;
    }
    if (!(cs == c || (c == 1 && cs == 2) || (c == 2 && cs == 1))) {
        return;
    }
    ensure(c * (n + s));
    m_cols = n + s;
    auto tail = mutable_matrix().rightCols(s);
    if (cs == c) {
        tail = src;
    } else if (c == 1) {
        tail.row(0) = (src.row(0) + src.row(1)) * 0.5;
    } else {
        tail.row(0) = src.row(0);
        tail.row(1) = src.row(0);
    }
}

size_t VTAudioDataEigen::pop_data(Base& dst) {
    Guard guard(dst);
    pop_data_into(dst);
    return dst.get_sample();
}

void VTAudioDataEigen::pop_data_into(Base& dst) {
    const size_t cd = dst.get_ch();
    const Eigen::Index n = m_cols;
    const Eigen::Index c = m_rows;
    Eigen::Index m = index(dst.get_sample());
    if (n == 0) {
        dst.reshape(cd, 0);
    } else if (n == m && c == index(cd)) {
        std::copy_n(m_store.data(), to_size(c * n), dst.mutable_matrix().data());
        m_cols = 0;
    } else {
        m = std::min(m, n);
        AudioView out = dst.reshape(cd, to_size(m));  // same channels: the front frames stay
        const ConstView in = matrix();
        if (c == index(cd)) {
            out.leftCols(m) = in.leftCols(m);
        } else if (c == 1 && cd == 2) {
            out.row(0).head(m) = in.row(0).head(m);
            out.row(1).head(m) = in.row(0).head(m);
        } else if (c == 2 && cd == 1 && m > 0) {
            stereo_average_into(out, in, 0, m);
        }
        drop_front(m);
    }
    dst.matrix_changed();
}

void VTAudioDataEigen::insert_data(size_t sample, double value) {
    const Eigen::Index k = index(sample);
    const Eigen::Index n = m_cols;
    ensure(m_rows * (k + n));
    double* d = m_store.data();
    std::memmove(d + k * m_rows, d, to_size(n * m_rows) * sizeof(double));
    std::fill_n(d, to_size(k * m_rows), value);
    m_cols = k + n;
}

void VTAudioDataEigen::erase_data(size_t sample) {
    const Eigen::Index k = index(sample);
    if (k > m_cols) {
        clear(get_ch(), 0);
        return;
    }
    drop_front(k);
}

void VTAudioDataEigen::mix(const Base& src) {
    Guard guard(src);
    mix_from(src.matrix());
}

void VTAudioDataEigen::mix_from(const ConstView& src) {
    const Eigen::Index s = src.cols();
    if (s == 0) {
        return;
    }
    if (m_cols <= s) {
        set_sample(to_size(s));
    }
    const Eigen::Index rows = std::min(m_rows, src.rows());
    if (rows == m_rows && rows == src.rows()) {
        // Same channels: the first s frames of both are one contiguous run (column-major).
        Simd::add(m_store.data(), src.data(), static_cast<size_t>(rows * s));
        return;
    }
    mutable_matrix().topLeftCorner(rows, s) += src.topRows(rows);
}

void VTAudioDataEigen::drop_front(Eigen::Index frames) {
    const Eigen::Index n = m_cols;
    if (frames <= 0) {
        return;
    }
    if (frames >= n) {
        m_cols = 0;
        return;
    }
    // Column-major: the kept frames are one contiguous run that moves to the front.
    const Eigen::Index kept = n - frames;
    std::memmove(m_store.data(), m_store.data() + frames * m_rows, to_size(kept * m_rows) * sizeof(double));
    m_cols = kept;
}

}  // namespace VTAudio
