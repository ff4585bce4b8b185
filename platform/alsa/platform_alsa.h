#pragma once

// platform_alsa: ALSA PCMs over alsa-lib, as the application's audio path on ALSA needs them: the hinted
// PCMs that open, and one PCM opened non-blocking and set up (interleaved, exact rate, the first sample
// format offered of float, 32, 24 and 16 bits) with its reads, writes, links and xrun recovery, and the
// conversion of its samples to and from float.
//
// Threads: list and open on the caller's (main) thread; an opened PCM is then used by one thread at a
// time (the device thread while it runs).

#include <cstdint>
#include <string>
#include <vector>

// alsa-lib's own handle type, declared alike so that users need not include alsa-lib.
typedef struct _snd_pcm snd_pcm_t;

namespace VELTRANO::Alsa {

inline constexpr uint32_t kMaxChannels = 64;

/** One hinted PCM that opened: its name (used to open it) and channel counts (0: that side is absent). */
struct PcmInfo {
    std::string name;
    std::string description;
    uint32_t capture_channels = 0;
    uint32_t playback_channels = 0;
};

/** The hinted PCMs ("pcm" hints of the configuration) that open non-blocking, in hint order; each
 *  direction's channel count is the hardware maximum, at most kMaxChannels. Never blocks on a device. */
std::vector<PcmInfo> listPcms();

/** The sample formats the path can run, in the order it prefers them. */
enum class SampleFormat { none, float32, s32, s24, s16 };
const char* sampleFormatName(SampleFormat format);

enum class AlsaStartError { none, open_failed, format_refused, rate_refused, period_refused, other };

enum class PcmDirection { capture, playback };

/** What one read or write did. */
enum class PcmResult {
    transferred,     // *frames frames moved (may be 0)
    not_ready,       // nothing could move: waited at most the given time for the PCM
    xrun_recovered,  // an overrun or underrun was recovered: the PCM is prepared again
    failed,          // the PCM cannot go on (recovery refused)
};

/** One PCM, opened non-blocking so that a thread waits in bounded steps and a stop never hangs on a dead
 *  device. Closed at destruction. */
class AlsaPcm final {
public:
    AlsaPcm() = default;
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;
    AlsaPcm(AlsaPcm&&) = delete;
    AlsaPcm& operator=(AlsaPcm&&) = delete;

    /**
     * Opens `name` and sets it up: interleaved access, exactly `rate` (no resampling), the first of float,
     * s32, s24, s16 it offers, at least `channels` channels, a period near `period_frames`, three periods
     * of buffer for playback and two for capture. Returns none, or the kind of failure with *error saying
     * why; the PCM is then closed again.
     */
    AlsaStartError open(const std::string& name, PcmDirection direction, uint32_t rate, uint32_t channels,
                        uint32_t period_frames, std::string* error);
    void close();

    SampleFormat format() const { return m_format; }
    uint32_t channels() const { return m_channels; }
    /** The period the PCM granted, in frames. */
    uint32_t periodFrames() const { return m_period_frames; }
    /** Bytes of one interleaved frame. */
    uint32_t frameBytes() const { return m_channels * (m_format == SampleFormat::s16 ? 2u : 4u); }

    /** Makes this PCM and `other` start and stop as one; false where they refuse (other cards). */
    bool link(AlsaPcm& other);
    void unlink();
    void prepare();
    void start();
    /** Stops at once, dropping what is buffered. */
    void drop();

    /** Reads or writes up to `count` interleaved frames (frameBytes() each); *frames tells how many moved.
     *  When none can move yet, waits at most `wait_ms` for the PCM and answers not_ready. */
    PcmResult read(unsigned char* buffer, uint32_t count, uint32_t* frames, int wait_ms);
    PcmResult write(const unsigned char* buffer, uint32_t count, uint32_t* frames, int wait_ms);

private:
    AlsaStartError configure(PcmDirection direction, const std::string& name, uint32_t rate,
                             uint32_t channels, uint32_t period_frames, std::string* error);
    PcmResult settle(long result, uint32_t* frames, int wait_ms);

    snd_pcm_t* m_pcm = nullptr;
    SampleFormat m_format = SampleFormat::none;
    uint32_t m_channels = 0;
    uint32_t m_period_frames = 0;
};

/** One sample of channel `channel` of an interleaved frame in `format`, as float in -1..1. */
float readSample(const unsigned char* frame, SampleFormat format, uint32_t channel);
/** Writes one sample, clamped to -1..1, into channel `channel` of an interleaved frame in `format`. */
void writeSample(unsigned char* frame, SampleFormat format, uint32_t channel, float sample);

}  // namespace VELTRANO::Alsa
