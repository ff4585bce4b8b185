/*
 * Converts a block of audio to 32-bit float, passes it through a libsamplerate converter in one
 * call and writes the result back over the block. A successful initialize has to come before
 * do_process, and both scratch buffers are allocated once, in the constructor, and reused by each
 * call.
 */
#include "vt_audio_sampling_adjust.h"

#include <limits>

#include <samplerate.h>
#include <vt_audio_format.h>

namespace VTAudio {

VTAudioSamplingAdjust::VTAudioSamplingAdjust()
    : in(std::make_unique_for_overwrite<float[]>(kBufferFloats)),
      out(std::make_unique_for_overwrite<float[]>(kBufferFloats)) {}

VTAudioSamplingAdjust::~VTAudioSamplingAdjust() {
    release();
}

void VTAudioSamplingAdjust::release() {
    if (state != nullptr) {
        src_delete(state);
        state = nullptr;
    }
    m_channels = 0;
}

bool VTAudioSamplingAdjust::initialize(size_t ch) {
    release();
    if (ch == 0 || ch > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    int error = 0;
    state = src_new(SRC_SINC_FASTEST, static_cast<int>(ch), &error);
    if (error != 0 || state == nullptr) {
        release();
        return false;
    }
    m_channels = ch;
    return true;
}

bool VTAudioSamplingAdjust::do_process(double ratio, VTAudioDataEigen& data) {
    const size_t c = data.get_ch();
    const size_t n = data.get_sample();
    // The output buffer is offered room for twice the input frames, so the limit applies to the
    // doubled count: a stereo block may hold at most 131072 frames, as 2 * 131072 * 2 is 524288.
    if (state == nullptr || c != m_channels || n == 0 || 2 * n * c > kBufferFloats) {
        return false;
    }
    get_from_idata<FLOAT32>(data, in.get(), c, n);
    SRC_DATA job{};
    job.data_in = in.get();
    job.data_out = out.get();
    job.input_frames = static_cast<long>(n);
    job.output_frames = static_cast<long>(2 * n);
    job.end_of_input = 1;
    job.src_ratio = ratio;
    const int error = src_process(state, &job);
    if (error != 0 || job.output_frames_gen <= 0) {
        src_reset(state);
        return false;
    }
    data.set_sample(0);
    push_to_idata<FLOAT32>(data, out.get(), c, static_cast<size_t>(job.output_frames_gen));
    src_reset(state);
    return true;
}

}  // namespace VTAudio
