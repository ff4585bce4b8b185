#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <vt_audio_converter_plan.h>
#include <vt_audio_io_interface.h>
#include <vt_audio_sampling_adjust.h>
#include <vt_audio_src.h>

namespace VTAudio {

/**
 * The 2.5 MiB scratch buffer of a node, allocated with it so no block allocates it later. It is
 * left uninitialised (every user writes what it reads), so only the pages the formats in use touch
 * become resident.
 */
class NodeScratch {
public:
    NodeScratch() : m_bytes(std::make_unique_for_overwrite<unsigned char[]>(IVTAudioIO::kScratchBytes)) {}
    std::span<unsigned char> span() { return {m_bytes.get(), IVTAudioIO::kScratchBytes}; }

private:
    std::unique_ptr<unsigned char[]> m_bytes;
};

/** The rate converter of a converting node and the PCM format it was built for. */
struct NodeConverter {
    std::shared_ptr<VTAudioSRC> src;  // null while both rates are equal
    size_t ch = 2;
    IntType type = INT32;
    ConverterKey built;     // what `src` was built for
    bool deferred = false;  // marked by an adopting converter plan, not rebuilt yet

    /** The type the converter itself runs on: it takes integer PCM only, so float PCM crosses it as
     *  32-bit integers. */
    static IntType src_type(IntType pcm) { return pcm == FLOAT32 || pcm == FLOAT64 ? INT32 : pcm; }
    IntType src_type() const { return src_type(type); }

    /** Remembers a new format; true when it differs from the one the converter was built for. */
    bool format_changed(size_t channels, IntType sample_type);
    /** Null when the rates are equal; otherwise a fresh converter (which may refuse the pair). Under an
     *  adopting converter plan it is built once the plan's change is done. */
    void rebuild(unsigned int from_rate, unsigned int to_rate);
    /** Builds the converter for the rates last asked for and the format held now. */
    void rebuild_now();
    /** True when the converter in place is the one `key` asks for (none, for equal rates). */
    bool built_for(const ConverterKey& key) const {
        return key.from_rate == key.to_rate ? !src : src && built == key;
    }

private:
    unsigned int m_from_rate = 0;
    unsigned int m_to_rate = 0;
};

/** A node without conversion (`out.through_rtp`, `out.through_monitor`). */
class VTAudioIO : public IVTAudioIO {
public:
    explicit VTAudioIO(std::string name = {}) : IVTAudioIO(std::move(name)) {}

    void take_data(VTAudioDataEigen& src) override { VTAudioDataMutex::take_data(src); }
    size_t give_data(VTAudioDataEigen& dst) override { return VTAudioDataMutex::give_data(dst); }

protected:
    std::span<unsigned char> scratch() override { return m_scratch.span(); }

private:
    NodeScratch m_scratch;
};

/** What the converting nodes share: the scratch buffer and a converter rebuilt on format changes. */
class VTAudioConvertingIO : public IVTAudioIO {
public:
    explicit VTAudioConvertingIO(std::string name) : IVTAudioIO(std::move(name)) {}

    bool has_converter() const { return static_cast<bool>(m_converter.src); }
    /** The converter set_device_format(rate, ch, type) leaves the node with (equal rates: none). */
    virtual ConverterKey converter_for(unsigned int rate, size_t ch, IntType type) const = 0;
    /** True when set_device_format(rate, ch, type) would keep the converter in place. */
    bool keeps_converter(unsigned int rate, size_t ch, IntType type) const {
        return m_converter.built_for(converter_for(rate, ch, type));
    }
    /**
     * The device rate and the PCM the node will be given or asked for: builds the converter for them
     * now, once, on the caller's thread, so the first block in that format finds it ready instead of
     * building it on the cycle.
     */
    void set_device_format(unsigned int rate, size_t ch, IntType type) {
        const bool changed = m_converter.format_changed(ch, type);
        if (rate != samplerate) {
            samplerate = rate;
            init_src();
        } else if (changed) {
            init_src();
        }
    }

protected:
    std::span<unsigned char> scratch() override { return m_scratch.span(); }
    /** Rebuilds the converter when the PCM's channel count or type differs from what it was built for. */
    void check_format(size_t ch, IntType type) {
        if (m_converter.format_changed(ch, type)) {
            init_src();
        }
    }

    NodeScratch m_scratch;
    NodeConverter m_converter;
};

/**
 * Input node: PCM pushed at the device rate is converted to the mixer rate on the way in. The mixer
 * only pops from it: block pushes and PCM pops do nothing.
 */
class VTAudioInput : public VTAudioConvertingIO {
public:
    explicit VTAudioInput(std::string name = {}) : VTAudioConvertingIO(std::move(name)) {}

    using IVTAudioIO::pop_data;
    using IVTAudioIO::push_data;

    void init_src() override;
    ConverterKey converter_for(unsigned int rate, size_t ch, IntType type) const override {
        return {rate, mixer_samplerate, NodeConverter::src_type(type), ch};
    }
    void push_data(const VTAudioDataEigen& src) override;
    size_t give_data(VTAudioDataEigen& dst) override { return VTAudioDataMutex::give_data(dst); }
    void push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type) override;
    /** Pulls device frames from `fill` until the node holds `sample` mixer-rate frames. */
    void push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill) override;
    size_t pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type) override;
    size_t pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count, SinkFn sink) override;

private:
    void take_converted(size_t ch, IntType type);
};

/** Output node: the mixer pushes blocks, consumers pop PCM converted to the device rate. */
class VTAudioOutput : public VTAudioConvertingIO {
public:
    explicit VTAudioOutput(std::string name = {}) : VTAudioConvertingIO(std::move(name)) {}

    using IVTAudioIO::pop_data;
    using IVTAudioIO::push_data;

    void init_src() override;
    ConverterKey converter_for(unsigned int rate, size_t ch, IntType type) const override {
        return {mixer_samplerate, rate, NodeConverter::src_type(type), ch};
    }
    size_t pop_data(VTAudioDataEigen& dst) override;
    void take_data(VTAudioDataEigen& src) override { VTAudioDataMutex::take_data(src); }
    void push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type) override;
    void push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill) override;
    /** Never writes more than `sample` frames; returns the frames written. */
    size_t pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type) override;
    size_t pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count, SinkFn sink) override;
};

/** Connector between the two mixers: both rates always equal, at most 8192 frames held. */
class VTAudioMonitorIO : public IVTAudioIO {
public:
    static constexpr size_t kMaxHeldSamples = 8192;

    explicit VTAudioMonitorIO(std::string name = {});

    /** As the common operation; a new channel count also re-initialises the block resampler. */
    bool set_ch(size_t ch) override;

    using IVTAudioIO::pop_data;
    using IVTAudioIO::push_data;

    void set_samplerate(unsigned int rate) override;
    void set_mixer_samplerate(unsigned int rate) override;
    /** Dropped whole while the node holds kMaxHeldSamples frames or more. */
    void push_data(const VTAudioDataEigen& src) override;
    void push_interleaved_data(const void* pcm, size_t ch, size_t sample, IntType type) override;
    void push_interleaved_data(size_t ch, size_t sample, IntType type, FillFn fill) override;
    size_t pop_interleaved_data(void* pcm, size_t ch, size_t sample, IntType type) override;
    size_t pop_interleaved_data(size_t ch, size_t sample, IntType type, CountFn count, SinkFn sink) override;

protected:
    std::span<unsigned char> scratch() override { return m_scratch.span(); }

private:
    NodeScratch m_scratch;
    // Kept ready for the channel count; no processing path runs it.
    std::unique_ptr<VTAudioSamplingAdjust> m_adjust;
};

}  // namespace VTAudio

/**
 * The capture input: keeps the first two channels of the device's frames and, with `mono` set,
 * replaces every buffered stereo pair by its average.
 */
class CaptureInput : public VTAudio::VTAudioInput {
public:
    explicit CaptureInput(std::string name = {}) : VTAudio::VTAudioInput(std::move(name)) {}

    using VTAudio::VTAudioInput::push_interleaved_data;

    void push_interleaved_data(const void* pcm, size_t ch, size_t sample, VTAudio::IntType type) override;
    void push_interleaved_data(size_t ch, size_t sample, VTAudio::IntType type, FillFn fill) override;

    /** Makes room for `frames` device frames of `ch` channels, so a device of more than two channels
     *  never grows the buffer on the cycle. */
    void reserve_device_frames(size_t ch, size_t frames, VTAudio::IntType type) {
        if (ch > 2) {
            m_first_two.reserve(frames * 2 * VTAudio::bytes_of(type));
        }
    }

    void set_mono(bool on) { mono = on; }
    bool get_mono() const { return mono; }

private:
    bool mono = false;
    std::vector<unsigned char> m_first_two;
};
