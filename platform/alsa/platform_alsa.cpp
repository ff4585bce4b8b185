/*
 * Opens ALSA PCMs for interleaved audio, moves frames to and from them, converts single samples to
 * and from float, and lists the PCMs that can be opened. A stream is set up by open, which runs
 * configure and undoes everything on failure; the format, channel count and period granted there
 * can differ from the request and determine the buffer layout. Streams are non-blocking, so read
 * and write pass each ALSA result to settle, which does the waiting and the recovery. The sample
 * functions work on one frame in the granted format.
 */
#include "platform_alsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace VELTRANO::Alsa {

namespace {

// s24 is the ALSA format with 24 bits in a four-byte slot, not the packed three-byte one, which is
// why the sample functions step four bytes per channel for it.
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
    // Non-blocking, so that a PCM in use fails at once instead of holding up the listing; one that
    // cannot be opened counts as 0 channels.
    if (snd_pcm_open(&pcm, name, stream, SND_PCM_NONBLOCK) < 0) {
        return 0;
    }
    snd_pcm_hw_params_t* params = nullptr;
    // The parameter block is on the stack and goes when the function returns, so it needs no free
    // call.
    snd_pcm_hw_params_alloca(&params);
    unsigned int channels = 0;
    if (snd_pcm_hw_params_any(pcm, params) < 0 || snd_pcm_hw_params_get_channels_max(params, &channels) < 0) {
        channels = 0;
    }
    snd_pcm_close(pcm);
    return std::min<uint32_t>(channels, kMaxChannels);
}

}  // namespace

// `frame` points to the first byte of one interleaved frame, and `channel` must be below the
// stream's channel count. The bytes are copied out with memcpy because the buffer need not be
// aligned for the sample type. Integer formats are divided by their negative full scale, so an s16
// of -32768 gives -1.0 and 16384 gives 0.5.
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
            // Shifting up drops the unused top byte and puts bit 23 in the sign position; shifting
            // back spreads it. 0x00FFFFFF becomes 0xFFFFFF00 and then -1; 0x00800000 becomes
            // -8388608, which reads as -1.0.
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
    // Computed in double because a float cannot hold 2147483647 exactly, which the s32 limit below
    // needs.
    const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    switch (format) {
        case SampleFormat::float32: {
            const auto value = static_cast<float>(clamped);
            std::memcpy(frame + 4 * channel, &value, 4);
            break;
        }
        case SampleFormat::s32: {
            // The second clamp matters only at the top: 1.0 scales to 2147483648, one more than
            // int32_t holds, and is cut to 2147483647. The s24 and s16 cases do the same, so 1.0
            // becomes 32767 in s16 while -1.0 becomes -32768.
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

// Goes through ALSA's name hints for all cards and opens each PCM briefly to learn its channel
// counts. A PCM that yields no channels in either direction is left out. An empty list is also the
// answer when the hints cannot be read.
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
            // ALSA gives no IOID for a PCM that works in both directions, so a null `io` leaves
            // both flags false and both directions are probed.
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
        // The hint strings are allocated for the caller and freed here on every pass, also for
        // skipped entries; free accepts the null of a missing hint. The hint array itself is
        // released separately after the loop.
        std::free(name);
        std::free(description);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return found;
}

AlsaPcm::~AlsaPcm() {
    close();
}

AlsaStartError AlsaPcm::open(const std::string& name, PcmDirection direction, uint32_t rate,
                             uint32_t channels, uint32_t period_frames, std::string* error) {
    // Lets an object be opened again, and gives configure the cleared state it relies on: m_format
    // has to be none for its format search.
    close();
    std::string text;
    const AlsaStartError failure = configure(direction, name, rate, channels, period_frames, &text);
    if (failure != AlsaStartError::none) {
        // configure may fail with the PCM already open and some fields set, so the handle and the
        // fields are dropped together here.
        close();
        if (error != nullptr) {
            *error = text;
        }
    }
    return failure;
}

// Can be called repeatedly and on a PCM that was never opened; clearing m_pcm prevents a second
// snd_pcm_close on the same handle.
void AlsaPcm::close() {
    if (m_pcm != nullptr) {
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
    m_format = SampleFormat::none;
    m_channels = 0;
    m_period_frames = 0;
}

// Once linked, the two streams start and stop together, so start or drop on one acts on both.
// False when either is not open or ALSA refuses the pair.
bool AlsaPcm::link(AlsaPcm& other) {
    return m_pcm != nullptr && other.m_pcm != nullptr && snd_pcm_link(m_pcm, other.m_pcm) == 0;
}

void AlsaPcm::unlink() {
    if (m_pcm != nullptr) {
        snd_pcm_unlink(m_pcm);
    }
}

// Needs an open PCM, as do start, drop, read and write: they hand m_pcm straight to ALSA.
void AlsaPcm::prepare() {
    snd_pcm_prepare(m_pcm);
}

void AlsaPcm::start() {
    snd_pcm_start(m_pcm);
}

void AlsaPcm::drop() {
    snd_pcm_drop(m_pcm);
}

// `count` is in frames, not bytes, so `buffer` must have room for `count` times the granted
// channels times the sample size. Fewer frames may arrive than asked for; `frames` tells how many.
PcmResult AlsaPcm::read(unsigned char* buffer, uint32_t count, uint32_t* frames, int wait_ms) {
    return settle(snd_pcm_readi(m_pcm, buffer, count), frames, wait_ms);
}

PcmResult AlsaPcm::write(const unsigned char* buffer, uint32_t count, uint32_t* frames, int wait_ms) {
    return settle(snd_pcm_writei(m_pcm, buffer, count), frames, wait_ms);
}

// Each call narrows the set of configurations left in `params`, so the order sets the priority:
// access, format, channels, rate, then period. Expects a closed object, and writes `error` only on
// failure; open does the cleaning up.
AlsaStartError AlsaPcm::configure(PcmDirection direction, const std::string& name, uint32_t rate,
                                  uint32_t channels, uint32_t period_frames, std::string* error) {
    const snd_pcm_stream_t stream =
        direction == PcmDirection::capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    int result = snd_pcm_open(&m_pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
    if (result < 0) {
        m_pcm = nullptr;
        *error = "cannot open the ALSA PCM " + name + ": " + snd_strerror(result);
        return AlsaStartError::open_failed;
    }
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(m_pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(m_pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        *error = "the ALSA PCM " + name + " offers no interleaved access";
        return AlsaStartError::format_refused;
    }
    // Turns off ALSA's own rate conversion, so that the exact rate request below fails on a PCM
    // that would have to resample.
    snd_pcm_hw_params_set_rate_resample(m_pcm, params, 0);
    // Tried in order of preference; the first format the PCM offers wins, so one with both s32 and
    // s16 runs in s32.
    for (SampleFormat format :
         {SampleFormat::float32, SampleFormat::s32, SampleFormat::s24, SampleFormat::s16}) {
        if (snd_pcm_hw_params_test_format(m_pcm, params, alsaFormat(format)) == 0) {
            m_format = format;
            break;
        }
    }
    if (m_format == SampleFormat::none ||
        snd_pcm_hw_params_set_format(m_pcm, params, alsaFormat(m_format)) < 0) {
        *error = "the ALSA PCM " + name + " offers none of float, 32, 24 or 16-bit samples";
        return AlsaStartError::format_refused;
    }
    unsigned int wanted_channels = channels;
    // The nearest count may be higher than asked: a request for 2 on a PCM with exactly 8 channels
    // gives 8, which is accepted and kept in m_channels as the frame width. Only a lower count is
    // refused.
    if (snd_pcm_hw_params_set_channels_near(m_pcm, params, &wanted_channels) < 0 ||
        wanted_channels < channels) {
        *error = "the ALSA PCM " + name + " has fewer than " + std::to_string(channels) + " channels";
        return AlsaStartError::other;
    }
    m_channels = wanted_channels;
    if (snd_pcm_hw_params_set_rate(m_pcm, params, rate, 0) < 0) {
        *error = "the ALSA PCM " + name + " does not run at " + std::to_string(rate) + " Hz";
        return AlsaStartError::rate_refused;
    }
    snd_pcm_uframes_t period = period_frames;
    int dir = 0;
    if (snd_pcm_hw_params_set_period_size_near(m_pcm, params, &period, &dir) < 0) {
        *error = "the ALSA PCM " + name + " refused a period of " + std::to_string(period_frames) + " frames";
        return AlsaStartError::period_refused;
    }
    // Playback asks for three periods of buffer and capture for two. This is only a wish: the
    // result is not examined, and the PCM keeps the count it can do.
    unsigned int periods = direction == PcmDirection::playback ? 3 : 2;
    snd_pcm_hw_params_set_periods_near(m_pcm, params, &periods, &dir);
    result = snd_pcm_hw_params(m_pcm, params);
    if (result < 0) {
        *error = "the ALSA PCM " + name + " refused its parameters: " + snd_strerror(result);
        return AlsaStartError::other;
    }
    // The period is read back after the parameters are installed, because the request was only for
    // the nearest size; callers have to work with m_period_frames.
    snd_pcm_uframes_t granted = 0;
    snd_pcm_hw_params_get_period_size(params, &granted, &dir);
    m_period_frames = static_cast<uint32_t>(granted);
    return AlsaStartError::none;
}

// Turns the return value of a transfer, a frame count or a negative error code, into a PcmResult.
// `frames` is 0 unless the result is transferred.
PcmResult AlsaPcm::settle(long result, uint32_t* frames, int wait_ms) {
    *frames = 0;
    if (result == -EAGAIN) {
        // Nothing could be moved yet. This waits up to wait_ms for the PCM but does not repeat the
        // transfer, so the caller calls read or write again.
        snd_pcm_wait(m_pcm, wait_ms);
        return PcmResult::not_ready;
    }
    if (result < 0) {
        // snd_pcm_recover handles an overrun or underrun, a suspend and an interrupted call, and
        // all three count as xrun_recovered; it hands other errors back, which gives failed. After
        // an xrun the stream is prepared again but not yet running. The 1 keeps ALSA from printing
        // a message.
        return snd_pcm_recover(m_pcm, static_cast<int>(result), 1) < 0 ? PcmResult::failed
                                                                       : PcmResult::xrun_recovered;
    }
    *frames = static_cast<uint32_t>(result);
    return PcmResult::transferred;
}

}  // namespace VELTRANO::Alsa
