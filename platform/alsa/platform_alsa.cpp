#include "platform_alsa.h"

#include <bridge_exchange.h>
#include <smem.h>
#include <smem_bridge.h>

#include <alsa/asoundlib.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace VELTRANO::Alsa {

namespace {

constexpr uint32_t kDevicePriority = 47;

snd_pcm_format_t alsaFormat(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32:
            return SND_PCM_FORMAT_FLOAT_LE;
        case SampleFormat::s32:
            return SND_PCM_FORMAT_S32_LE;
        case SampleFormat::s24:
            return SND_PCM_FORMAT_S24_LE;
        case SampleFormat::s16:
            return SND_PCM_FORMAT_S16_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

uint32_t maxChannels(const char* name, snd_pcm_stream_t stream) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name, stream, SND_PCM_NONBLOCK) < 0) {
        return 0;
    }
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    unsigned int channels = 0;
    if (snd_pcm_hw_params_any(pcm, params) < 0 || snd_pcm_hw_params_get_channels_max(params, &channels) < 0) {
        channels = 0;
    }
    snd_pcm_close(pcm);
    return std::min<uint32_t>(channels, kMaxChannels);
}

/** One PCM set up for the path: interleaved, exact rate, the first offered format. */
struct Stream {
    snd_pcm_t* pcm = nullptr;
    SampleFormat format = SampleFormat::none;
    uint32_t channels = 0;
    snd_pcm_uframes_t period = 0;
    std::vector<unsigned char> buffer;

    ~Stream() {
        if (pcm != nullptr) {
            snd_pcm_close(pcm);
        }
    }
};

AlsaStartError configure(Stream& stream, const std::string& name, snd_pcm_stream_t direction, uint32_t rate,
                         uint32_t channels, uint32_t period_frames, std::string* error) {
    // Non-blocking, so the device thread waits in bounded steps and a stop never hangs on a dead device.
    int result = snd_pcm_open(&stream.pcm, name.c_str(), direction, SND_PCM_NONBLOCK);
    if (result < 0) {
        stream.pcm = nullptr;
        *error = "cannot open the ALSA PCM " + name + ": " + snd_strerror(result);
        return AlsaStartError::open_failed;
    }
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(stream.pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(stream.pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        *error = "the ALSA PCM " + name + " offers no interleaved access";
        return AlsaStartError::format_refused;
    }
    snd_pcm_hw_params_set_rate_resample(stream.pcm, params, 0);
    for (SampleFormat format :
         {SampleFormat::float32, SampleFormat::s32, SampleFormat::s24, SampleFormat::s16}) {
        if (snd_pcm_hw_params_test_format(stream.pcm, params, alsaFormat(format)) == 0) {
            stream.format = format;
            break;
        }
    }
    if (stream.format == SampleFormat::none ||
        snd_pcm_hw_params_set_format(stream.pcm, params, alsaFormat(stream.format)) < 0) {
        *error = "the ALSA PCM " + name + " offers none of float, 32, 24 or 16-bit samples";
        return AlsaStartError::format_refused;
    }
    unsigned int wanted_channels = channels;
    if (snd_pcm_hw_params_set_channels_near(stream.pcm, params, &wanted_channels) < 0 ||
        wanted_channels < channels) {
        *error = "the ALSA PCM " + name + " has fewer than " + std::to_string(channels) + " channels";
        return AlsaStartError::other;
    }
    stream.channels = wanted_channels;
    if (snd_pcm_hw_params_set_rate(stream.pcm, params, rate, 0) < 0) {
        *error = "the ALSA PCM " + name + " does not run at " + std::to_string(rate) + " Hz";
        return AlsaStartError::rate_refused;
    }
    snd_pcm_uframes_t period = period_frames;
    int dir = 0;
    if (snd_pcm_hw_params_set_period_size_near(stream.pcm, params, &period, &dir) < 0) {
        *error = "the ALSA PCM " + name + " refused a period of " + std::to_string(period_frames) + " frames";
        return AlsaStartError::period_refused;
    }
    unsigned int periods = direction == SND_PCM_STREAM_PLAYBACK ? 3 : 2;
    snd_pcm_hw_params_set_periods_near(stream.pcm, params, &periods, &dir);
    result = snd_pcm_hw_params(stream.pcm, params);
    if (result < 0) {
        *error = "the ALSA PCM " + name + " refused its parameters: " + snd_strerror(result);
        return AlsaStartError::other;
    }
    snd_pcm_hw_params_get_period_size(params, &stream.period, &dir);
    stream.buffer.assign(stream.period * stream.channels * 4, 0);
    return AlsaStartError::none;
}

float readSample(const unsigned char* frame, SampleFormat format, uint32_t channel) {
    switch (format) {
        case SampleFormat::float32: {
            float value = 0;
            std::memcpy(&value, frame + 4 * channel, 4);
            return value;
        }
        case SampleFormat::s32: {
            int32_t value = 0;
            std::memcpy(&value, frame + 4 * channel, 4);
            return static_cast<float>(static_cast<double>(value) / 2147483648.0);
        }
        case SampleFormat::s24: {
            int32_t value = 0;
            std::memcpy(&value, frame + 4 * channel, 4);
            value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8) >> 8;  // sign of bit 23
            return static_cast<float>(static_cast<double>(value) / 8388608.0);
        }
        case SampleFormat::s16: {
            int16_t value = 0;
            std::memcpy(&value, frame + 2 * channel, 2);
            return static_cast<float>(value) / 32768.0f;
        }
        default:
            return 0.0f;
    }
}

void writeSample(unsigned char* frame, SampleFormat format, uint32_t channel, float sample) {
    const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    switch (format) {
        case SampleFormat::float32: {
            const auto value = static_cast<float>(clamped);
            std::memcpy(frame + 4 * channel, &value, 4);
            break;
        }
        case SampleFormat::s32: {
            const auto value = static_cast<int32_t>(
                std::lround(std::clamp(clamped * 2147483648.0, -2147483648.0, 2147483647.0)));
            std::memcpy(frame + 4 * channel, &value, 4);
            break;
        }
        case SampleFormat::s24: {
            const auto value =
                static_cast<int32_t>(std::lround(std::clamp(clamped * 8388608.0, -8388608.0, 8388607.0)));
            std::memcpy(frame + 4 * channel, &value, 4);
            break;
        }
        case SampleFormat::s16: {
            const auto value =
                static_cast<int16_t>(std::lround(std::clamp(clamped * 32768.0, -32768.0, 32767.0)));
            std::memcpy(frame + 2 * channel, &value, 2);
            break;
        }
        default:
            break;
    }
}

uint32_t frameBytes(const Stream& stream) {
    return stream.channels * (stream.format == SampleFormat::s16 ? 2u : 4u);
}

}  // namespace

const char* sampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32:
            return "float";
        case SampleFormat::s32:
            return "s32";
        case SampleFormat::s24:
            return "s24";
        case SampleFormat::s16:
            return "s16";
        default:
            return "none";
    }
}

std::vector<PcmInfo> listPcms() {
    std::vector<PcmInfo> found;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) {
        return found;
    }
    for (void** hint = hints; *hint != nullptr; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        if (name != nullptr && std::strcmp(name, "null") != 0) {
            PcmInfo info;
            info.name = name;
            info.description = description != nullptr ? description : "";
            const bool input_only = io != nullptr && std::strcmp(io, "Input") == 0;
            const bool output_only = io != nullptr && std::strcmp(io, "Output") == 0;
            if (!output_only) {
                info.capture_channels = maxChannels(name, SND_PCM_STREAM_CAPTURE);
            }
            if (!input_only) {
                info.playback_channels = maxChannels(name, SND_PCM_STREAM_PLAYBACK);
            }
            if (info.capture_channels != 0 || info.playback_channels != 0) {
                found.push_back(std::move(info));
            }
        }
        std::free(name);
        std::free(description);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return found;
}

struct AlsaAudioPath::Device {
    Stream capture;
    Stream playback;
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
    auto failWith = [&](AlsaStartError kind) {
        stop();
        m_last_error = kind;
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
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
        capture_channels = std::max(capture_channels, static_cast<uint32_t>(std::max(channel, 0)) + 1);
    }
    AlsaStartError failure = configure(m_device->capture, options.capture_pcm, SND_PCM_STREAM_CAPTURE,
                                       options.rate, capture_channels, options.period_frames, &text);
    if (failure != AlsaStartError::none) {
        return failWith(failure);
    }
    failure = configure(m_device->playback, options.playback_pcm, SND_PCM_STREAM_PLAYBACK, options.rate,
                        static_cast<uint32_t>(options.output_map.size()), options.period_frames, &text);
    if (failure != AlsaStartError::none) {
        return failWith(failure);
    }
    m_rate = options.rate;
    m_capture_format = m_device->capture.format;
    m_playback_format = m_device->playback.format;
    // Capture and playback move as one where the PCMs allow it (same card); otherwise each runs alone.
    m_is_linked = snd_pcm_link(m_device->capture.pcm, m_device->playback.pcm) == 0;
    const auto period = static_cast<uint32_t>(m_device->capture.period);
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
    smem_Unlink(names.block, names.semaphore);
    if (smem_Create(&m_device->obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0) != 0) {
        text = std::string("cannot create the bridge block ") + names.block;
        return failWith(AlsaStartError::other);
    }
    m_device->has_block = true;
    m_device->obj.owner = 1;  // internal names are ours alone: removed again at stop
    std::memset(m_device->obj.address, 0, SMEM_BRIDGE_BLOCK_SIZE);
    bridge_SideInit(&m_device->side, &m_device->obj, bridge_WaitParamDefault());
    bridge_SetLatencies(&m_device->side, period, period * 2, m_rate);

    rtp_ses_dev_SetPeriod(ctx, period);  // the graph sized for it before the first cycle
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    SMEM_IO_STARTRESULT started{};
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
            snd_pcm_unlink(m_device->capture.pcm);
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

void AlsaAudioPath::run() {
    sched_param param{};
    param.sched_priority = static_cast<int>(kDevicePriority);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // kept at the normal policy if refused

    Device& device = *m_device;
    Stream& capture = device.capture;
    Stream& playback = device.playback;
    const auto frames = static_cast<uint32_t>(capture.period);
    const uint32_t in_count = static_cast<uint32_t>(device.options.input_map.size());
    const float* inputs[3] = {device.in_channels[0].data(), device.in_channels[1].data(),
                              device.in_channels[2].data()};
    float* outputs[2] = {device.out_channels[0].data(), device.out_channels[1].data()};
    const uint32_t capture_frame = frameBytes(capture);
    const uint32_t playback_frame = frameBytes(playback);
    std::vector<unsigned char> out_buffer(size_t{frames} * playback_frame, 0);

    snd_pcm_prepare(capture.pcm);
    snd_pcm_prepare(playback.pcm);
    // Two periods of silence ahead, so playback does not run dry before the first cycle answers.
    for (int i = 0; i < 2; ++i) {
        snd_pcm_writei(playback.pcm, out_buffer.data(), frames);
    }
    if (!m_is_linked) {
        snd_pcm_start(capture.pcm);
    }
    while (!m_stop.load(std::memory_order_relaxed)) {
        snd_pcm_sframes_t got = snd_pcm_readi(capture.pcm, capture.buffer.data(), frames);
        if (got == -EAGAIN) {
            snd_pcm_wait(capture.pcm, 100);
            continue;
        }
        if (got < 0) {
            if (snd_pcm_recover(capture.pcm, static_cast<int>(got), 1) < 0) {
                break;
            }
            m_xruns.fetch_add(1, std::memory_order_relaxed);
            if (!m_is_linked) {
                snd_pcm_start(capture.pcm);
            }
            continue;
        }
        const auto count = static_cast<uint32_t>(got);
        if (count == 0) {
            continue;
        }
        for (uint32_t f = 0; f < count; ++f) {
            const unsigned char* frame = capture.buffer.data() + size_t{f} * capture_frame;
            for (uint32_t c = 0; c < in_count; ++c) {
                device.in_channels[c][f] =
                    readSample(frame, capture.format, static_cast<uint32_t>(device.options.input_map[c]));
            }
        }
        bridge_ExchangeSameCycle(&device.side, inputs, in_count, outputs, count, m_rate);
        std::fill(out_buffer.begin(), out_buffer.end(), 0);
        for (uint32_t f = 0; f < count; ++f) {
            unsigned char* frame = out_buffer.data() + size_t{f} * playback_frame;
            for (uint32_t slot = 0; slot < device.options.output_map.size() && slot < playback.channels;
                 ++slot) {
                const int32_t unit = device.options.output_map[slot];
                if (unit == 0 || unit == 1) {
                    writeSample(frame, playback.format, slot, device.out_channels[unit][f]);
                }
            }
        }
        uint32_t written = 0;
        while (written < count && !m_stop.load(std::memory_order_relaxed)) {
            snd_pcm_sframes_t put = snd_pcm_writei(
                playback.pcm, out_buffer.data() + size_t{written} * playback_frame, count - written);
            if (put == -EAGAIN) {
                snd_pcm_wait(playback.pcm, 100);
                continue;
            }
            if (put < 0) {
                if (snd_pcm_recover(playback.pcm, static_cast<int>(put), 1) < 0) {
                    break;
                }
                m_xruns.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            written += static_cast<uint32_t>(put);
        }
        m_periods.fetch_add(1, std::memory_order_relaxed);
    }
    snd_pcm_drop(capture.pcm);
    snd_pcm_drop(playback.pcm);
}

}  // namespace VELTRANO::Alsa
