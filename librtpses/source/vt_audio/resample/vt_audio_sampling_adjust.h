#pragma once

#include <cstddef>
#include <memory>

#include <vt_audio_data_eigen.h>

struct SRC_STATE_tag;

namespace VTAudio {

/**
 * Resamples one block at a time by a ratio (output rate over input rate) with libsamplerate's
 * fastest sinc converter. Each call is a stream of its own: nothing carries into the next call.
 * One thread at a time, its owner's.
 */
class VTAudioSamplingAdjust final {
public:
    static constexpr size_t kBufferFloats = 524288;

    VTAudioSamplingAdjust();
    VTAudioSamplingAdjust(const VTAudioSamplingAdjust&) = delete;
    VTAudioSamplingAdjust& operator=(const VTAudioSamplingAdjust&) = delete;
    VTAudioSamplingAdjust(VTAudioSamplingAdjust&&) = delete;
    VTAudioSamplingAdjust& operator=(VTAudioSamplingAdjust&&) = delete;
    ~VTAudioSamplingAdjust();

    /** (Re)creates the converter for `ch` channels; false (no converter) when libsamplerate refuses. */
    bool initialize(size_t ch);

    /**
     * Resamples `data` in place. False (block unchanged) without a converter, for a channel count
     * other than the converter's, a block too large for the buffers, or a conversion error.
     */
    bool do_process(double ratio, VTAudioDataEigen& data);

private:
    void release();

    SRC_STATE_tag* state = nullptr;
    size_t m_channels = 0;
    std::unique_ptr<float[]> in;
    std::unique_ptr<float[]> out;
};

}  // namespace VTAudio
