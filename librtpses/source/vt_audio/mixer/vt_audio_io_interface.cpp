/*
 * Moves audio in and out of a node's locked store, either as blocks or as interleaved PCM, and
 * keeps a delay in it as zeros. The delay is remembered in milliseconds and in samples, so a clear
 * or a mixer rate change can rebuild it through set_delay. The callback forms of push and pop go
 * through the node's scratch buffer, and the callbacks run outside the lock taken here.
 */
#include "vt_audio_io_interface.h"

#include <cstring>
#include <mutex>

namespace VTAudio {

using LockGuard = std::lock_guard<GraphLock>;

void IVTAudioIO::clear(size_t ch, size_t sample) {
    LockGuard guard(mutex());
    VTAudioDataMutex::clear(ch, sample);
    const uint64_t ms = delay_ms;
    // After the clear the old sample count no longer describes the store; left in place, it would
    // make set_delay find its target already met and insert nothing. set_delay may lock again
    // under this guard, so the lock has to be recursive.
    delay_ms = 0;
    delay_samples = 0;
    set_delay(static_cast<size_t>(ms));
}

void IVTAudioIO::set_samplerate(unsigned int rate) {
    if (rate != samplerate) {
        samplerate = rate;
        init_src();
    }
}

void IVTAudioIO::set_mixer_samplerate(unsigned int rate) {
    if (rate != mixer_samplerate) {
        mixer_samplerate = rate;
        init_src();
        // The delay is fixed in milliseconds: 20 ms is 960 samples at 48000 but 320 at 16000, so
        // that change erases 640.
        set_delay(static_cast<size_t>(delay_ms));
    }
}

void IVTAudioIO::set_delay(size_t ms) {
    // Rounds down: 15 ms at 44100 gives 661 samples. Only the difference from the current count is
    // inserted or erased.
    const uint64_t target = static_cast<uint64_t>(mixer_samplerate) * ms / 1000u;
    if (target != delay_samples) {
        LockGuard guard(mutex());
        if (target > delay_samples) {
            insert_data(static_cast<size_t>(target - delay_samples), 0.0);
        } else {
            erase_data(static_cast<size_t>(delay_samples - target));
        }
    }
    delay_ms = ms;
    delay_samples = target;
}

void IVTAudioIO::push_data(const VTAudioDataEigen& src) {
    VTAudioDataMutex::push_data(src);
}

size_t IVTAudioIO::pop_data(VTAudioDataEigen& dst) {
    return VTAudioDataMutex::pop_data(dst);
}

size_t IVTAudioIO::scratch_bytes(size_t ch, size_t frames, IntType type) {
    const size_t bytes = bytes_of(type);
    // Bounding both factors first keeps the 64-bit product below from wrapping.
    if (ch == 0 || frames == 0 || frames > kScratchBytes || ch > kScratchBytes) {
        return 0;
    }
    const size_t total = frames * ch * bytes;
    return total <= kScratchBytes ? total : 0;
}

void IVTAudioIO::append_pcm(const void* pcm, size_t ch, size_t frames, IntType type) {
    LockGuard guard(mutex());
    push_to_internal_data(*this, pcm, ch, frames, type);
}

void IVTAudioIO::remove_pcm(void* pcm, size_t ch, size_t frames, IntType type) {
    LockGuard guard(mutex());
    pop_from_internal_data(*this, pcm, ch, frames, type);
}

void IVTAudioIO::push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type) {
    if (sample == 0 || pcm == nullptr) {
        return;
    }
    append_pcm(pcm, ch, sample, type);
}

void IVTAudioIO::push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill) {
    const size_t bytes = scratch_bytes(ch, sample, type);
    std::span<unsigned char> buffer = scratch();
    if (bytes == 0 || buffer.size() < bytes || !fill) {
        return;
    }
    // Bytes that fill leaves unwritten are appended as zeros.
    std::memset(buffer.data(), 0, bytes);
    fill(buffer.data(), ch, sample, type);
    append_pcm(buffer.data(), ch, sample, type);
}

size_t IVTAudioIO::pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type) {
    if (sample == 0 || pcm == nullptr) {
        return 0;
    }
    remove_pcm(pcm, ch, sample, type);
    return sample;
}

size_t IVTAudioIO::pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count, SinkFn sink) {
    const size_t n = count ? count(sample) : sample;
    const size_t bytes = scratch_bytes(ch, n, type);
    std::span<unsigned char> buffer = scratch();
    if (bytes == 0 || buffer.size() < bytes) {
        return 0;
    }
    // The frames leave the store even when there is no sink to receive them.
    remove_pcm(buffer.data(), ch, n, type);
    if (sink) {
        sink(buffer.data(), ch, n, type);
    }
    return n;
}

}  // namespace VTAudio
