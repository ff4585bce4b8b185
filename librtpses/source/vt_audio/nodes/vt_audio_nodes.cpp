/*
 * Moves PCM between devices and a mixer, changing the sample rate on the way through a converter
 * that each converting node holds, or passing straight to the base node when there is none. An
 * input runs incoming frames through the converter and appends the result to its own buffer; an
 * output removes mixer frames from its buffer, converts them and hands them out. Both check the
 * PCM format before touching the converter, because a change of format replaces it. Float PCM
 * crosses the converter as 32-bit integers, and the node's one scratch buffer is reused for the
 * successive stages of a call.
 */
#include "vt_audio_nodes.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <vt_audio_simd.h>

namespace VTAudio {

using LockGuard = std::lock_guard<GraphLock>;

namespace {

bool is_float(IntType type) {
    return type == FLOAT32 || type == FLOAT64;
}

// Float PCM as the 32-bit integers the converter takes. Front to back, so `dst` may be `src`: an
// integer sample is never wider than a float one.
void float_to_int32(void* dst, const void* src, size_t samples, IntType type) {
    auto* out = static_cast<unsigned char*>(dst);
    const auto* in = static_cast<const unsigned char*>(src);
    const size_t step = BYTES[type];
    for (size_t i = 0; i < samples; ++i) {
        const double v =
            type == FLOAT32 ? get_data<FLOAT32>(in + i * step) : get_data<FLOAT64>(in + i * step);
        // With FLOAT64, sample 1 is read from bytes 8-15 and written to bytes 4-7, which belonged
        // to sample 0 and have already been read.
        set_data<INT32>(out + i * BYTES[INT32], v);
    }
}

// The converter's 32-bit integers back as float PCM. Back to front, so `dst` may be `src`.
void int32_to_float(void* dst, const void* src, size_t samples, IntType type) {
    auto* out = static_cast<unsigned char*>(dst);
    const auto* in = static_cast<const unsigned char*>(src);
    const size_t step = BYTES[type];
    // In place with FLOAT64, sample 1 moves from bytes 4-7 to 8-15 before sample 0 spreads over
    // 0-7; running forwards would overwrite sample 1 unread. Testing before the decrement also
    // ends the unsigned loop cleanly at zero samples.
    for (size_t i = samples; i-- > 0;) {
        const double v = get_data<INT32>(in + i * BYTES[INT32]);
        if (type == FLOAT32) {
            set_data<FLOAT32>(out + i * step, v);
        } else {
            set_data<FLOAT64>(out + i * step, v);
        }
    }
}

}  // namespace

// Compares and stores in one step, so true is reported once per change: the caller has to rebuild
// on it, since the next call with the same format returns false.
bool NodeConverter::format_changed(size_t channels, IntType sample_type) {
    if (channels == ch && sample_type == type) {
        return false;
    }
    ch = channels;
    type = sample_type;
    return true;
}

void NodeConverter::rebuild(unsigned int from_rate, unsigned int to_rate) {
    // The rates are stored before deferring because the plan later calls `rebuild_now`, which
    // reads them from here. When several changes arrive under one plan, the last rates win and one
    // converter is built.
    m_from_rate = from_rate;
    m_to_rate = to_rate;
    if (!VTAudioConverterPlan::defer(*this)) {
        rebuild_now();
    }
}

void NodeConverter::rebuild_now() {
    // The key uses the converter's own type, so FLOAT32 and INT32 PCM with equal rates and
    // channels ask for the same prepared converter.
    const ConverterKey key{m_from_rate, m_to_rate, src_type(), ch};
    std::shared_ptr<VTAudioSRC> next;
    if (key.from_rate != key.to_rate) {
        next = VTAudioConverterPlan::take(key);
        if (!next) {
            next = make_converter(key);
        }
    }
    // The old converter is handed over before `src` is overwritten, so an adopting plan can hold
    // it past the caller's lock. Frames still buffered inside it are not carried into the new one.
    VTAudioConverterPlan::retire(std::move(src));
    src = std::move(next);
    built = key;
}

// ---- VTAudioInput ----

void VTAudioInput::init_src() {
    m_converter.rebuild(samplerate, mixer_samplerate);
}

void VTAudioInput::push_data(const VTAudioDataEigen& /*src*/) {}

// Drains what the converter has ready into the node. It needs a non-null converter and must follow
// `do_process`, because it overwrites the scratch buffer that may have held the input. `type` is
// the converter's type, not the type of the pushed PCM.
void VTAudioInput::take_converted(size_t ch, IntType type) {
    VTAudioSRC& src = *m_converter.src;
    const size_t n = src.get_buff_sample_num();
    const size_t bytes = scratch_bytes(ch, n, type);
    if (bytes == 0) {
        return;
    }
    std::span<unsigned char> buffer = scratch();
    std::memset(buffer.data(), 0, bytes);
    const size_t taken = src.get_buff_sample(buffer.data(), n);
    append_pcm(buffer.data(), ch, taken, type);
}

void VTAudioInput::push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type) {
    if (sample == 0 || pcm == nullptr) {
        return;
    }
    if (!m_converter.src) {
        IVTAudioIO::push_interleaved_data(pcm, ch, sample, type);
        return;
    }
    check_format(ch, type);
    const auto* in = static_cast<const unsigned char*>(pcm);
    // The caller's PCM is const, so float samples are converted into the scratch buffer rather
    // than in place.
    if (is_float(type)) {
        if (scratch_bytes(ch, sample, INT32) == 0) {
            return;  // too large for the scratch buffer: dropped whole
        }
        float_to_int32(scratch().data(), pcm, sample * ch, type);
        in = scratch().data();
    }
    m_converter.src->do_process(in, sample);
    take_converted(ch, m_converter.src_type());
}

void VTAudioInput::push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill) {
    if (sample == 0) {
        return;
    }
    if (!m_converter.src) {
        IVTAudioIO::push_interleaved_data(ch, sample, type, fill);
        return;
    }
    check_format(ch, type);
    const size_t block = m_converter.src->get_block_sample();
    // Nothing is pulled when the node already holds enough frames. The zero checks protect the two
    // divisions below, and the block size is read after `check_format` because a rebuild may
    // change it.
    if (get_sample() >= sample || block == 0 || !fill || mixer_samplerate == 0) {
        return;
    }
    // Always one block more than the device frames the cycle needs, so a whole block is there.
    size_t wanted = static_cast<size_t>(static_cast<uint64_t>(samplerate) * sample / mixer_samplerate);
    // For 480 frames at 48000 Hz from a 44100 Hz device, `wanted` starts at 441; with a block of
    // 160 this gives (2 + 1) * 160 = 480 device frames. An exact multiple still gains a block: 320
    // becomes 480.
    wanted = (wanted / block + 1) * block;
    const size_t bytes = scratch_bytes(ch, wanted, type);
    if (bytes == 0) {
        return;
    }
    std::span<unsigned char> buffer = scratch();
    // All `wanted` frames are converted whatever `fill` wrote, so zeroing keeps leftovers of
    // earlier blocks out of the audio.
    std::memset(buffer.data(), 0, bytes);
    fill(buffer.data(), ch, wanted, type);
    if (is_float(type)) {
        float_to_int32(buffer.data(), buffer.data(), wanted * ch, type);
    }
    m_converter.src->do_process(buffer.data(), wanted);
    take_converted(ch, m_converter.src_type());
}

size_t VTAudioInput::pop_interleaved_data(void* /*pcm*/, size_t /*ch*/, size_t /*sample*/, IntType /*type*/) {
    return 0;
}

size_t VTAudioInput::pop_interleaved_data(size_t /*ch*/, size_t /*sample*/, IntType /*type*/,
                                          CountFn /*count*/, SinkFn /*sink*/) {
    return 0;
}

// ---- VTAudioOutput ----

void VTAudioOutput::init_src() {
    m_converter.rebuild(mixer_samplerate, samplerate);
}

size_t VTAudioOutput::pop_data(VTAudioDataEigen& /*dst*/) {
    return 0;
}

void VTAudioOutput::push_interleaved_data(const void* /*pcm*/, size_t /*ch*/, size_t /*sample*/,
                                          IntType /*type*/) {}

void VTAudioOutput::push_interleaved_data(size_t /*ch*/, size_t /*sample*/, IntType /*type*/,
                                          FillFn /*fill*/) {}

size_t VTAudioOutput::pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type) {
    if (sample == 0 || pcm == nullptr) {
        return 0;
    }
    if (!m_converter.src) {
        return IVTAudioIO::pop_interleaved_data(pcm, ch, sample, type);
    }
    check_format(ch, type);
    const IntType conv = m_converter.src_type();
    // Bound only after `check_format`, which may replace the converter and leave an earlier
    // reference dangling.
    VTAudioSRC& src = *m_converter.src;
    if (src.get_buff_sample_num() < sample) {
        if (samplerate == 0) {
            return 0;
        }
        // The mixer frames that yield `sample` device frames, rounded down: 441 frames at 44100 Hz
        // need 48000 * 441 / 44100 = 480. The product is formed in 64 bits so it does not overflow
        // 32.
        const size_t wanted =
            static_cast<size_t>(static_cast<uint64_t>(mixer_samplerate) * sample / samplerate);
        const size_t bytes = scratch_bytes(ch, wanted, conv);
        if (bytes == 0) {
            return 0;
        }
        std::span<unsigned char> buffer = scratch();
        remove_pcm(buffer.data(), ch, wanted, conv);
        if (src.do_process(buffer.data(), wanted) == 0) {
            return 0;
        }
    }
    if (!is_float(type)) {
        return src.get_buff_sample(static_cast<unsigned char*>(pcm), sample);
    }
    // Checked before frames are taken, so a request too large for the scratch buffer leaves them
    // in the converter.
    if (scratch_bytes(ch, sample, conv) == 0) {
        return 0;
    }
    const size_t taken = src.get_buff_sample(scratch().data(), sample);
    int32_to_float(pcm, scratch().data(), taken * ch, type);
    return taken;
}

size_t VTAudioOutput::pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count,
                                           SinkFn sink) {
    if (sample == 0) {
        return 0;
    }
    if (!m_converter.src) {
        return IVTAudioIO::pop_interleaved_data(ch, sample, type, count, sink);
    }
    check_format(ch, type);
    const IntType conv = m_converter.src_type();
    VTAudioSRC& src = *m_converter.src;
    std::span<unsigned char> buffer = scratch();
    // Here `sample` limits the mixer frames consumed, not the device frames returned, which depend
    // on the rates and on `count`.
    const size_t n = std::min(sample, get_sample());
    if (n == 0 || scratch_bytes(ch, n, type) == 0) {
        return 0;
    }
    remove_pcm(buffer.data(), ch, n, conv);
    size_t ready = src.do_process(buffer.data(), n);
    if (count) {
        ready = count(ready);
    }
    // Sized for `type` rather than `conv`, because the integers are widened in place and FLOAT64
    // needs twice the room of INT32.
    if (ready == 0 || scratch_bytes(ch, ready, type) == 0) {
        return 0;
    }
    // Frames that `count` leaves behind stay in the converter for the next call.
    const size_t taken = src.get_buff_sample(buffer.data(), ready);
    if (is_float(type)) {
        int32_to_float(buffer.data(), buffer.data(), taken * ch, type);
    }
    if (sink) {
        sink(buffer.data(), ch, taken, type);
    }
    return taken;
}

// ---- VTAudioMonitorIO ----

VTAudioMonitorIO::VTAudioMonitorIO(std::string name)
    : IVTAudioIO(std::move(name)), m_adjust(std::make_unique<VTAudioSamplingAdjust>()) {
    m_adjust->initialize(get_ch());
}

bool VTAudioMonitorIO::set_ch(size_t ch) {
    const bool ok = IVTAudioIO::set_ch(ch);
    // A refused channel count leaves the resampler set up for the previous one.
    if (ok) {
        m_adjust->initialize(ch);
    }
    return ok;
}

void VTAudioMonitorIO::set_samplerate(unsigned int /*rate*/) {}

void VTAudioMonitorIO::set_mixer_samplerate(unsigned int rate) {
    IVTAudioIO::set_mixer_samplerate(rate);
    // Together with the ignored `set_samplerate`, this keeps the device rate tied to the mixer
    // rate.
    samplerate = rate;
}

void VTAudioMonitorIO::push_data(const VTAudioDataEigen& src) {
    // The limit is tested before the push, so a block arriving at 8191 held frames is still
    // accepted whole and the total can pass the limit by less than one block.
    if (get_sample() >= kMaxHeldSamples) {
        return;  // the consumer stopped draining: bound the memory
    }
    IVTAudioIO::push_data(src);
}

void VTAudioMonitorIO::push_interleaved_data(const void* /*pcm*/, size_t /*ch*/, size_t /*sample*/,
                                             IntType /*type*/) {}

void VTAudioMonitorIO::push_interleaved_data(size_t /*ch*/, size_t /*sample*/, IntType /*type*/,
                                             FillFn /*fill*/) {}

size_t VTAudioMonitorIO::pop_interleaved_data(void* /*pcm*/, size_t /*ch*/, size_t /*sample*/,
                                              IntType /*type*/) {
    return 0;
}

size_t VTAudioMonitorIO::pop_interleaved_data(size_t /*ch*/, size_t /*sample*/, IntType /*type*/,
                                              CountFn /*count*/, SinkFn /*sink*/) {
    return 0;
}

}  // namespace VTAudio

// ---- CaptureInput ----

void CaptureInput::push_interleaved_data(const void* pcm, size_t ch, size_t sample, VTAudio::IntType type) {
    if (sample == 0 || pcm == nullptr) {
        return;
    }
    if (ch <= 2) {
        VTAudio::VTAudioInput::push_interleaved_data(pcm, ch, sample, type);
    } else {
        const size_t bytes = VTAudio::bytes_of(type);
        m_first_two.resize(sample * 2 * bytes);
        const auto* in = static_cast<const unsigned char*>(pcm);
        for (size_t f = 0; f < sample; ++f) {
            // With 4 channels of 2-byte samples, frame 3 is copied from byte 24 to byte 12, 4
            // bytes long, which drops channels 3 and 4.
            std::memcpy(&m_first_two[f * 2 * bytes], in + f * ch * bytes, 2 * bytes);
        }
        VTAudio::VTAudioInput::push_interleaved_data(m_first_two.data(), 2, sample, type);
    }
    if (!mono) {
        return;
    }
    // The lock covers both the view and the fold, so the buffer cannot be changed by another
    // holder of the mutex while its samples are rewritten.
    VTAudio::LockGuard guard(mutex());
    VTAudio::AudioView m = mutable_matrix();
    if (m.rows() == 2 && m.cols() > 0) {
        // This covers the whole buffer, including pairs folded by earlier calls; those already
        // hold equal values, so averaging them again changes nothing.
        VTAudio::Simd::fold_stereo_to_mono(m.data(), static_cast<size_t>(m.cols()));
    }
}

// The pulling form is disabled for this node: `fill` is not called and the buffer stays as it was.
void CaptureInput::push_interleaved_data(size_t /*ch*/, size_t /*sample*/, VTAudio::IntType /*type*/,
                                         FillFn /*fill*/) {}
