#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vt_audio_data_eigen.h>
#include <vt_audio_simd.h>

/*
 * Conversion between interleaved PCM (machine byte order, channel 0 first in every frame) and
 * blocks of doubles. The functions touch only their arguments; the caller holds the block's lock.
 */
namespace VTAudio {

enum IntType : uint32_t {
    INT16 = 0,
    INT24 = 1,  // packed in 3 bytes: bits 8-15, 16-23 and 24-31 of a 32-bit value
    INT32 = 2,
    FLOAT32 = 3,
    FLOAT64 = 4,
    NONE = 5,
};

inline constexpr size_t BYTES[6] = {2, 3, 4, 4, 8, 0};
inline constexpr size_t BITS[6] = {16, 24, 32, 32, 64, 0};

inline constexpr size_t bytes_of(IntType type) {
    return type <= NONE ? BYTES[type] : 0;
}

namespace format_detail {

template <typename Int>
Int load(const void* p) {
    Int v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename Int>
void store(void* p, Int v) {
    std::memcpy(p, &v, sizeof(v));
}

// Saturating conversion: above 1.0 gives full scale, below -1.0 gives minus full scale (never the
// most negative integer), everything else truncates toward zero.
inline int64_t to_integer(double v, double full_scale) {
    if (v > 1.0) {
        return static_cast<int64_t>(full_scale);
    }
    return static_cast<int64_t>(std::max(v, -1.0) * full_scale);
}

// Runs of samples in one type, for the layouts where the block and the PCM share the channel count, in
// vector registers; each returns how many samples it converted and the caller converts the rest one at a
// time, with the same values.
template <IntType T>
size_t store_run(const double* in, unsigned char* out, size_t count) {
    if constexpr (T == INT16) {
        return Simd::doubles_to_int16(in, out, count);
    } else if constexpr (T == FLOAT64) {
        return Simd::doubles_to_float64(in, out, count);
    }
    (void)in;
    (void)out;
    (void)count;
    return 0;
}

template <IntType T>
size_t load_run(const unsigned char* in, double* out, size_t count) {
    if constexpr (T == FLOAT64) {
        if (count > 0) {
            std::memcpy(out, in, count * sizeof(double));  // the same bits as one load at a time
        }
        return count;
    }
    if constexpr (T == INT16) {
        return Simd::int16_to_doubles(in, out, count);
    }
    (void)in;
    (void)out;
    (void)count;
    return 0;
}

}  // namespace format_detail

/** The sample at `p` as a double (full scale = 1.0). */
template <IntType T>
double get_data(const void* p) {
    using namespace format_detail;
    if constexpr (T == INT16) {
        return load<int16_t>(p) / 32767.0;
    } else if constexpr (T == INT24) {
        const auto* b = static_cast<const unsigned char*>(p);
        const uint32_t raw = (uint32_t{b[0]} << 8) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 24);
        return static_cast<int32_t>(raw) / 2147483647.0;
    } else if constexpr (T == INT32) {
        return load<int32_t>(p) / 2147483647.0;
    } else if constexpr (T == FLOAT32) {
        return static_cast<double>(load<float>(p));
    } else {
        static_assert(T == FLOAT64, "no conversion for this type");
        return load<double>(p);
    }
}

/** Stores `v` at `p` as a T sample, clamped to the type's range. */
template <IntType T>
void set_data(void* p, double v) {
    using namespace format_detail;
    if constexpr (T == INT16) {
        store(p, static_cast<int16_t>(to_integer(v, 32767.0)));
    } else if constexpr (T == INT24) {
        const auto raw = static_cast<uint32_t>(static_cast<int32_t>(to_integer(v, 2147483647.0)));
        auto* b = static_cast<unsigned char*>(p);
        b[0] = static_cast<unsigned char>(raw >> 8);
        b[1] = static_cast<unsigned char>(raw >> 16);
        b[2] = static_cast<unsigned char>(raw >> 24);
    } else if constexpr (T == INT32) {
        store(p, static_cast<int32_t>(to_integer(v, 2147483647.0)));
    } else if constexpr (T == FLOAT32) {
        store(p, static_cast<float>(std::clamp(v, -1.0, 1.0)));
    } else {
        static_assert(T == FLOAT64, "no conversion for this type");
        store(p, std::clamp(v, -1.0, 1.0));
    }
}

/**
 * Appends `sample` frames of `ch`-channel PCM to the end of `data`, adapting the channel count
 * (mono spreads to every channel, many into mono average, otherwise the common channels). False
 * (nothing changed) when `ch` is 0.
 */
template <IntType T>
bool push_to_idata(VTAudioDataEigen& data, const void* buf, size_t ch, size_t sample) {
    if (ch == 0) {
        return false;
    }
    const size_t start = data.get_sample();
    const size_t c = data.get_ch();
    // Same channel count: the front frames stay where they are, and every sample of the new frames is
    // written below, so they need no zeros first (and a node's lock, held by the caller, is not taken
    // again).
    AudioView m = data.reshape(c, start + sample);
    const auto* in = static_cast<const unsigned char*>(buf);
    constexpr size_t kBytes = BYTES[T];
    if (ch == c) {
        // Interleaved frames are laid out as the block's columns: one run of samples.
        double* out = m.data() + start * c;
        for (size_t i = format_detail::load_run<T>(in, out, sample * c); i < sample * c; ++i) {
            out[i] = get_data<T>(in + i * kBytes);
        }
        data.matrix_changed();
        return true;
    }
    for (size_t f = 0; f < sample; ++f) {
        const unsigned char* frame = in + f * ch * kBytes;
        double* out = m.col(static_cast<Eigen::Index>(start + f)).data();
        if (ch == 1) {
            std::fill(out, out + c, get_data<T>(frame));
        } else if (c == 1) {
            double sum = 0.0;
            for (size_t k = 0; k < ch; ++k) {
                sum += get_data<T>(frame + k * kBytes);
            }
            out[0] = sum / static_cast<double>(ch);
        } else {
            for (size_t k = 0; k < std::min(c, ch); ++k) {
                out[k] = get_data<T>(frame + k * kBytes);
            }
            std::fill(out + std::min(c, ch), out + c, 0.0);  // channels the PCM lacks are silent
        }
    }
    data.matrix_changed();
    return true;
}

/**
 * Writes `sample` frames of `ch`-channel PCM from the front of `data` into `buf` (which must hold
 * them); frames the block lacks are written as zeros. The block is unchanged. False when `ch` is 0.
 */
template <IntType T>
bool get_from_idata(const VTAudioDataEigen& data, void* buf, size_t ch, size_t sample) {
    if (ch == 0) {
        return false;
    }
    const ConstAudioView m = data.matrix();
    const size_t c = static_cast<size_t>(m.rows());
    const size_t frames = std::min(sample, static_cast<size_t>(m.cols()));
    auto* out = static_cast<unsigned char*>(buf);
    constexpr size_t kBytes = BYTES[T];
    if (c == ch) {
        // The block's columns are laid out as interleaved frames: one run of samples.
        const double* in = m.data();
        for (size_t i = format_detail::store_run<T>(in, out, frames * ch); i < frames * ch; ++i) {
            set_data<T>(out + i * kBytes, in[i]);
        }
    } else {
        for (size_t f = 0; f < frames; ++f) {
            unsigned char* frame = out + f * ch * kBytes;
            const double* in = m.col(static_cast<Eigen::Index>(f)).data();
            if (ch == 1) {
                double sum = 0.0;
                for (size_t k = 0; k < c; ++k) {
                    sum += in[k];
                }
                set_data<T>(frame, c > 0 ? sum / static_cast<double>(c) : 0.0);
            } else if (c == 1) {
                for (size_t k = 0; k < ch; ++k) {
                    set_data<T>(frame + k * kBytes, in[0]);
                }
            } else {
                for (size_t k = 0; k < ch; ++k) {
                    set_data<T>(frame + k * kBytes, k < c ? in[k] : 0.0);
                }
            }
        }
    }
    if (sample > frames) {
        std::memset(out + frames * ch * kBytes, 0, (sample - frames) * ch * kBytes);
    }
    return true;
}

/** push_to_idata for a run-time type; false (nothing changed) for a type above FLOAT64. */
bool push_to_internal_data(VTAudioDataEigen& data, const void* buf, size_t ch, size_t sample, IntType type);

/** Empties the block, then push_to_internal_data (the block stays empty on false). */
bool set_to_internal_data(VTAudioDataEigen& data, const void* buf, size_t ch, size_t sample, IntType type);

/** get_from_idata for a run-time type; false (buffer untouched) for a type above FLOAT64. */
bool get_from_internal_data(const VTAudioDataEigen& data, void* buf, size_t ch, size_t sample, IntType type);

/** get_from_internal_data, then `sample` frames are erased from the front in every case. */
bool pop_from_internal_data(VTAudioDataEigen& data, void* buf, size_t ch, size_t sample, IntType type);

}  // namespace VTAudio
