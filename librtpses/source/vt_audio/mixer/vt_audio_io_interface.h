#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "vt_audio_callback_ref.h"

#include <vt_audio_data_mutex.h>
#include <vt_audio_format.h>

namespace VTAudio {

/**
 * A graph node: a locked first-in first-out store of frames with a device-side rate, a mixer-side
 * rate and a delay kept as leading zeros. Producers push interleaved PCM, the mixer pops and pushes
 * blocks, consumers pop interleaved PCM. The operations below are the common behaviour; node
 * classes override what differs. Any thread; each call takes the node's lock where it touches data.
 */
class IVTAudioIO : public VTAudioDataMutex {
public:
    static constexpr size_t kScratchBytes = 2621440;

    // Run by the call they are given to, before it returns; never kept.
    using FillFn = CallbackRef<void(void*, size_t, size_t, IntType)>;
    using CountFn = CallbackRef<size_t(size_t)>;
    using SinkFn = CallbackRef<void(void*, size_t, size_t, IntType)>;

    explicit IVTAudioIO(std::string name = {}) : m_name(std::move(name)) {}
    ~IVTAudioIO() override = default;
    IVTAudioIO(const IVTAudioIO&) = delete;
    IVTAudioIO& operator=(const IVTAudioIO&) = delete;
    IVTAudioIO(IVTAudioIO&&) = delete;
    IVTAudioIO& operator=(IVTAudioIO&&) = delete;

    using VTAudioDataMutex::pop_data;
    using VTAudioDataMutex::push_data;

    /** Reshapes to ch x sample zeros, then re-applies the delay: the node holds exactly the delay's zeros. */
    void clear(size_t ch, size_t sample) override;

    virtual void init_src() {}
    virtual void set_samplerate(unsigned int rate);
    virtual unsigned int get_samplerate() const { return samplerate; }
    virtual void set_mixer_samplerate(unsigned int rate);
    virtual unsigned int get_mixer_samplerate() const { return mixer_samplerate; }
    /** Keeps `ms` of delay as zeros at the front of the store, in samples of the mixer rate. */
    virtual void set_delay(size_t ms);
    size_t get_delay() const { return static_cast<size_t>(delay_ms); }

    /** Appends a block to the store. */
    virtual void push_data(const VTAudioDataEigen& src);
    /** push_data of a plain block the caller no longer needs (left unspecified); a node that pushes
     *  as this class does may take the block's storage (VTAudioDataMutex::take_data) instead. */
    virtual void take_data(VTAudioDataEigen& src) { push_data(src); }
    /** Moves up to dst.get_sample() frames into dst; returns the frames now in dst. */
    virtual size_t pop_data(VTAudioDataEigen& dst);
    /** pop_data into a plain block whose storage the caller gives up; a node that pops as this class
     *  does may trade storage with it (VTAudioDataMutex::give_data) instead of copying. */
    virtual size_t give_data(VTAudioDataEigen& dst) { return pop_data(dst); }

    /** Appends `sample` frames of interleaved PCM (nothing for 0 frames). */
    virtual void push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type);
    /** Lets `fill` write `sample` frames into the scratch buffer, then appends them. */
    virtual void push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill);
    /** Removes `sample` frames (zeros where the store runs short) into `pcm`; returns `sample`. */
    virtual size_t pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type);
    /** Removes count(sample) frames into the scratch buffer and hands them to `sink`; returns them. */
    virtual size_t pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count, SinkFn sink);

    const std::string& name() const { return m_name; }

protected:
    /** The node's scratch buffer (kScratchBytes), or empty for a node without one. */
    virtual std::span<unsigned char> scratch() { return {}; }

    /** Bytes of `frames` interleaved frames, or 0 when that would not fit the scratch buffer. */
    static size_t scratch_bytes(size_t ch, size_t frames, IntType type);

    // Under the node's lock: append PCM, or remove frames as PCM.
    void append_pcm(const void* pcm, size_t ch, size_t frames, IntType type);
    void remove_pcm(void* pcm, size_t ch, size_t frames, IntType type);

    unsigned int samplerate = 48000;
    unsigned int mixer_samplerate = 48000;
    uint64_t delay_ms = 0;
    uint64_t delay_samples = 0;

private:
    std::string m_name;
};

}  // namespace VTAudio
