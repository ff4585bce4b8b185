/*
 * Drives the internal bridge block from ALSA: `start` opens both PCMs, creates the block, and
 * launches the device thread and then the I/O thread; `run` moves one period at a time from
 * capture through the bridge to playback. `m_device` holds everything the device thread touches
 * without a lock, so it is complete before that thread starts and is deleted only after the join.
 * The stop flag and the counters are atomics shared across threads. Every failure after the checks
 * on a running path goes through `stop`, which copes with a half-finished start.
 */
#include "alsa_audio_path.h"

#include <bridge_exchange.h>
#include <smem.h>
#include <smem_bridge.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace VELTRANO::Alsa {

namespace {

constexpr uint32_t kDevicePriority = 47;
// The device thread's bounded wait for a PCM, so that a stop is seen within it.
constexpr int kWaitMs = 100;

}  // namespace

// Lives from `start` to `stop`. There are three input channels even when two are mapped, so the
// third then stays at zero, and two output channels for the left and right of the main mix.
struct AlsaAudioPath::Device {
    AlsaPcm capture;
    AlsaPcm playback;
    std::vector<unsigned char> capture_buffer;
    AlsaAudioOptions options;
    SMEM_OBJ obj{};
    BRIDGE_SIDE side{};
    bool has_block = false;
    std::vector<float> in_channels[3];
    std::vector<float> out_channels[2];
};

AlsaAudioPath::~AlsaAudioPath() {
    stop();
}

bool AlsaAudioPath::start(RTP_SES_CTX* ctx, const AlsaAudioOptions& options, SMEM_IO_STARTRESULT* result,
                          std::string* error) {
    std::string text;
    // `stop` comes first and releases whatever was opened so far; the error kind and text are
    // recorded afterwards.
    auto failWith = [&](AlsaStartError kind) {
        stop();
        m_last_error = kind;
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    // Does not use `failWith`, since that would stop the path that is already running.
    if (m_device != nullptr) {
        text = "the ALSA audio path runs already";
        m_last_error = AlsaStartError::other;
        if (error != nullptr) {
            *error = text;
        }
        return false;
    }
    if (options.input_map.size() < 2 || options.input_map.size() > 3 || options.output_map.empty()) {
        text = "the ALSA path needs 2 or 3 input channels and at least one output channel";
        return failWith(AlsaStartError::other);
    }
    m_last_error = AlsaStartError::none;
    m_xruns.store(0);
    m_periods.store(0);
    m_device = new Device;
    m_device->options = options;
    uint32_t capture_channels = 0;
    for (int32_t channel : options.input_map) {
        // The PCM must be wide enough for the highest mapped channel, not for the number of
        // entries: a map of 0, 1, 5 asks for 6 channels.
        capture_channels = std::max(capture_channels, static_cast<uint32_t>(std::max(channel, 0)) + 1);
    }
    AlsaStartError failure = m_device->capture.open(options.capture_pcm, PcmDirection::capture, options.rate,
                                                    capture_channels, options.period_frames, &text);
    if (failure != AlsaStartError::none) {
        return failWith(failure);
    }
    failure = m_device->playback.open(options.playback_pcm, PcmDirection::playback, options.rate,
                                      static_cast<uint32_t>(options.output_map.size()), options.period_frames,
                                      &text);
    if (failure != AlsaStartError::none) {
        return failWith(failure);
    }
    m_rate = options.rate;
    m_capture_format = m_device->capture.format();
    m_playback_format = m_device->playback.format();
    // Capture and playback move as one where the PCMs allow it (same card); otherwise each runs alone.
    m_is_linked = m_device->capture.link(m_device->playback);
    // The device may settle on another period than the asked one, and all buffers below follow the
    // real value. If 64 was asked and 128 came back, the listener is told 128, here and before the
    // device thread exists.
    const uint32_t period = m_device->capture.periodFrames();
    m_device->capture_buffer.assign(size_t{period} * m_device->capture.frameBytes(), 0);
    m_period.store(period);
    if (period != options.period_frames && options.period_listener != nullptr) {
        options.period_listener(options.period_listener_arg, period);
    }
    for (auto& channel : m_device->in_channels) {
        channel.assign(period, 0.0f);
    }
    for (auto& channel : m_device->out_channels) {
        channel.assign(period, 0.0f);
    }

    SMEM_BRIDGE_NAMES names{};
    smem_BridgeNames(true, &names);
    // Removes names left over from an earlier run, so that the block is created afresh.
    smem_Unlink(names.block, names.semaphore);
    if (smem_Create(&m_device->obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0) != 0) {
        text = std::string("cannot create the bridge block ") + names.block;
        return failWith(AlsaStartError::other);
    }
    m_device->has_block = true;
    m_device->obj.owner = 1;  // internal names are ours alone: removed again at stop
    std::memset(m_device->obj.address, 0, SMEM_BRIDGE_BLOCK_SIZE);
    bridge_SideInit(&m_device->side, &m_device->obj, bridge_WaitParamDefault());
    // The output figure matches the two periods of silence that `run` queues ahead: a period of 64
    // gives 64 in and 128 out.
    bridge_SetLatencies(&m_device->side, period, period * 2, m_rate);

    rtp_ses_dev_SetPeriod(ctx, period);  // the graph sized for it before the first cycle
    // Cleared before the thread starts, as an earlier `stop` leaves it set and the loop would end
    // at once.
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    SMEM_IO_STARTRESULT started{};
    // Comes after the device thread because this call waits for a first cycle, and only the device
    // thread's exchange sets one going.
    if (smem_io_start(ctx, &started, true) != 0) {
        text = "the audio I/O thread did not start";
        return failWith(AlsaStartError::other);
    }
    m_io_started = true;
    if (result != nullptr) {
        *result = started;
    }
    return true;
}

// Works on any partly started state and may be called repeatedly. Both threads have ended before
// the block and the PCMs go, since the threads use them.
void AlsaAudioPath::stop() {
    if (m_io_started) {
        smem_io_stop();
        m_io_started = false;
    }
    m_stop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_device != nullptr) {
        if (m_is_linked) {
            m_device->capture.unlink();
            m_is_linked = false;
        }
        if (m_device->has_block) {
            smem_Delete(&m_device->obj);
        }
        delete m_device;
        m_device = nullptr;
    }
    m_period.store(0);
}

// The capture PCM sets the pace: each read that delivers frames leads to one exchange and one
// write. All waits are bounded, so the stop flag is looked at regularly.
void AlsaAudioPath::run() {
    sched_param param{};
    param.sched_priority = static_cast<int>(kDevicePriority);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // kept at the normal policy if refused

    Device& device = *m_device;
    AlsaPcm& capture = device.capture;
    AlsaPcm& playback = device.playback;
    const uint32_t frames = capture.periodFrames();
    const uint32_t in_count = static_cast<uint32_t>(device.options.input_map.size());
    const float* inputs[3] = {device.in_channels[0].data(), device.in_channels[1].data(),
                              device.in_channels[2].data()};
    float* outputs[2] = {device.out_channels[0].data(), device.out_channels[1].data()};
    const uint32_t capture_frame = capture.frameBytes();
    const uint32_t playback_frame = playback.frameBytes();
    std::vector<unsigned char> out_buffer(size_t{frames} * playback_frame, 0);

    capture.prepare();
    playback.prepare();
    // Two periods of silence ahead, so playback does not run dry before the first cycle answers.
    for (int i = 0; i < 2; ++i) {
        uint32_t ignored = 0;
        playback.write(out_buffer.data(), frames, &ignored, 0);
    }
    // Linked PCMs start together; a capture PCM on its own has to be started here, and again after
    // an xrun.
    if (!m_is_linked) {
        capture.start();
    }
    while (!m_stop.load(std::memory_order_relaxed)) {
        uint32_t count = 0;
        const PcmResult got = capture.read(device.capture_buffer.data(), frames, &count, kWaitMs);
        if (got == PcmResult::not_ready) {
            continue;
        }
        if (got == PcmResult::failed) {
            break;
        }
        if (got == PcmResult::xrun_recovered) {
            m_xruns.fetch_add(1, std::memory_order_relaxed);
            if (!m_is_linked) {
                capture.start();
            }
            // The period lost to the xrun is skipped, so no cycle runs for it.
            continue;
        }
        if (count == 0) {
            continue;
        }
        for (uint32_t f = 0; f < count; ++f) {
            const unsigned char* frame = device.capture_buffer.data() + size_t{f} * capture_frame;
            for (uint32_t c = 0; c < in_count; ++c) {
                device.in_channels[c][f] =
                    readSample(frame, capture.format(), static_cast<uint32_t>(device.options.input_map[c]));
            }
        }
        bridge_ExchangeSameCycle(&device.side, inputs, in_count, outputs, count, m_rate);
        // Slots mapped to neither 0 nor 1 are not written below and keep this zero. A map of -1,
        // -1, 0, 1 puts the mix on the third and fourth playback channels only.
        std::fill(out_buffer.begin(), out_buffer.end(), 0);
        for (uint32_t f = 0; f < count; ++f) {
            unsigned char* frame = out_buffer.data() + size_t{f} * playback_frame;
            for (uint32_t slot = 0; slot < device.options.output_map.size() && slot < playback.channels();
                 ++slot) {
                const int32_t unit = device.options.output_map[slot];
                if (unit == 0 || unit == 1) {
                    writeSample(frame, playback.format(), slot, device.out_channels[unit][f]);
                }
            }
        }
        uint32_t written = 0;
        // A write may take only part of the period: with 64 frames and 40 taken, the next pass
        // offers the remaining 24 from frame 40 on. After a timeout or a recovered xrun `written`
        // is unchanged, so the same frames are offered again.
        while (written < count && !m_stop.load(std::memory_order_relaxed)) {
            uint32_t put = 0;
            const PcmResult wrote = playback.write(out_buffer.data() + size_t{written} * playback_frame,
                                                   count - written, &put, kWaitMs);
            if (wrote == PcmResult::not_ready) {
                continue;
            }
            if (wrote == PcmResult::failed) {
                break;
            }
            if (wrote == PcmResult::xrun_recovered) {
                m_xruns.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            written += put;
        }
        m_periods.fetch_add(1, std::memory_order_relaxed);
    }
    capture.drop();
    playback.drop();
}

}  // namespace VELTRANO::Alsa
