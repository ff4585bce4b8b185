#pragma once
// A small base for an effect unit in the manner of the version-2 Audio Unit effect: one input and one
// output element with their stream formats, the unit's channel configurations, parameters kept per
// scope and element, initialisation and clean-up, and a render call that checks the slice against the
// maximum before the unit processes its buffer lists. The records are our own: a buffer list here
// holds a count and a pointer to its buffers.
//
// Threads: the host calls Render from its render thread and everything else from its other threads;
// the base takes no lock (as the platform's does not), so a host must not reconfigure while rendering.

#include <cstdint>
#include <map>
#include <tuple>

namespace au {

using OSStatus = int32_t;

inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kErrInvalidProperty = -10879;
inline constexpr OSStatus kErrInvalidParameter = -10878;
inline constexpr OSStatus kErrInvalidElement = -10877;
inline constexpr OSStatus kErrNoConnection = -10876;
inline constexpr OSStatus kErrFailedInitialization = -10875;
inline constexpr OSStatus kErrTooManyFramesToProcess = -10874;
inline constexpr OSStatus kErrFormatNotSupported = -10868;
inline constexpr OSStatus kErrUninitialized = -10867;
inline constexpr OSStatus kErrInvalidScope = -10866;

enum class Scope : uint32_t { global = 0, input = 1, output = 2 };

inline constexpr uint32_t kFormatLinearPcm = 0x6C70636D;  // 'lpcm'
inline constexpr uint32_t kFormatFlagIsFloat = 0x1;
inline constexpr uint32_t kFormatFlagIsNonInterleaved = 0x20;

/** One stream's format: the fields the platform's stream description carries, in its order. */
struct StreamFormat {
    double sample_rate = 0.0;
    uint32_t format_id = 0;
    uint32_t format_flags = 0;
    uint32_t bytes_per_packet = 0;
    uint32_t frames_per_packet = 0;
    uint32_t bytes_per_frame = 0;
    uint32_t channels_per_frame = 0;
    uint32_t bits_per_channel = 0;
};

/** Non-interleaved 32-bit float at `rate` with `channels` channels. */
StreamFormat floatFormat(double rate, uint32_t channels);

/** A channel configuration the unit supports: input and output channel counts. */
struct ChannelInfo {
    int16_t in_channels;
    int16_t out_channels;
};

/** One buffer of a list: for non-interleaved audio one channel of `byte_size` bytes at `data`. */
struct Buffer {
    uint32_t channels = 1;
    uint32_t byte_size = 0;
    void* data = nullptr;
};

/** A list of buffers: `count` of them at `buffers` (null when count is 0). The caller owns both. */
struct BufferList {
    uint32_t count = 0;
    Buffer* buffers = nullptr;
};

class EffectBase {
public:
    virtual ~EffectBase() = default;
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;
    EffectBase(EffectBase&&) = delete;
    EffectBase& operator=(EffectBase&&) = delete;

    /** The unit's version word (major, minor, bug-fix bytes). */
    virtual OSStatus Version() { return 0; }

    /** Prepares for rendering; the base checks the formats against the channel configurations.
     *  Returns kNoErr or kErrFormatNotSupported. */
    virtual OSStatus Initialize();
    /** Ends rendering; the unit may be initialised again. */
    virtual void Cleanup() {}

    /** A stream format change of the input or output element 0: the base stores the new format.
     *  Returns kNoErr, kErrInvalidScope or kErrInvalidElement. */
    virtual OSStatus ChangeStreamFormat(Scope scope, uint32_t element, const StreamFormat& old_format,
                                        const StreamFormat& new_format);

    /** The supported channel configurations: their count, and in *infos a table the unit keeps (null
     *  allowed). The base supports none (any count matching input to output). */
    virtual uint32_t SupportedNumChannels(const ChannelInfo** infos);

    /** Channel layouts: the count of layout tags or the layout's size; 0 for none. */
    virtual uint32_t GetChannelLayoutTags(Scope /*scope*/, uint32_t /*element*/) { return 0; }
    virtual uint32_t GetAudioChannelLayout(Scope /*scope*/, uint32_t /*element*/) { return 0; }

    /** Stores a parameter value; the base keeps every identifier. */
    virtual OSStatus SetParameter(uint32_t id, Scope scope, uint32_t element, float value,
                                  uint32_t offset_frames);
    /** A stored value; kErrInvalidParameter when none was set. */
    OSStatus GetParameter(uint32_t id, Scope scope, uint32_t element, float* value) const;

    /** The unit's work on one slice: the host's input list into its output list. */
    virtual OSStatus ProcessBufferLists(uint32_t& flags, const BufferList& input, BufferList& output,
                                        uint32_t frames) = 0;

    /** The host's render call: kErrUninitialized before Initialize, kErrTooManyFramesToProcess above
     *  the maximum slice, else the unit's ProcessBufferLists. Render thread. */
    OSStatus Render(uint32_t& flags, const BufferList& input, BufferList& output, uint32_t frames);

    /** A host's request for a new format: ChangeStreamFormat with the current one as the old. */
    OSStatus SetStreamFormat(Scope scope, uint32_t element, const StreamFormat& format);
    /** The format of input or output element 0 (a zeroed record for other elements). */
    StreamFormat GetStreamFormat(Scope scope, uint32_t element) const;

    uint32_t GetMaxFramesPerSlice() const { return m_max_frames; }
    void SetMaxFramesPerSlice(uint32_t frames) { m_max_frames = frames; }
    bool IsInitialized() const { return m_initialized; }

    /** Initialize as a host does it: the unit's Initialize, and on success the unit is live. */
    OSStatus DoInitialize();
    /** Cleanup as a host does it: only for a live unit, which is no longer live after. */
    void DoCleanup();

protected:
    EffectBase();

private:
    StreamFormat m_input_format;
    StreamFormat m_output_format;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, float> m_parameters;
    uint32_t m_max_frames = 1156;
    bool m_initialized = false;
};

}  // namespace au
