/*
 * Keeps the state an effect unit needs between host calls and guards the way to its processing
 * code. The host sets formats through SetStreamFormat, then calls DoInitialize, which runs the
 * overridable Initialize and records the result in m_initialized. Render reads that flag and the
 * slice limit before it hands the buffer lists to the unit's ProcessBufferLists. Parameters sit in
 * a map beside this and play no part in the checks.
 */
#include "au_effect_base.h"

namespace au {

StreamFormat floatFormat(double rate, uint32_t channels) {
    StreamFormat format;
    format.sample_rate = rate;
    format.format_id = kFormatLinearPcm;
    format.format_flags = kFormatFlagIsFloat | kFormatFlagIsNonInterleaved;
    // Packet and frame sizes count one channel, because each channel of non-interleaved audio has
    // its own buffer: a stereo format still has 4 bytes per frame, not 8.
    format.bytes_per_packet = 4;
    format.frames_per_packet = 1;
    format.bytes_per_frame = 4;
    format.channels_per_frame = channels;
    format.bits_per_channel = 32;
    return format;
}

EffectBase::EffectBase()
    : m_input_format(floatFormat(44100.0, 2)), m_output_format(floatFormat(44100.0, 2)) {}

OSStatus EffectBase::Initialize() {
    const ChannelInfo* infos = nullptr;
    const uint32_t count = SupportedNumChannels(&infos);
    const auto in = static_cast<int32_t>(m_input_format.channels_per_frame);
    const auto out = static_cast<int32_t>(m_output_format.channels_per_frame);
    // Without a table the counts need only be equal: 2 in and 2 out pass, 1 in and 2 out are
    // refused.
    if (count == 0 || infos == nullptr) {
        return in == out ? kNoErr : kErrFormatNotSupported;
    }
    // With a table a pair must match an entry exactly: if {1, 2} is the sole entry, 2 in and 2 out
    // are refused although they are equal.
    for (uint32_t i = 0; i < count; ++i) {
        if (infos[i].in_channels == in && infos[i].out_channels == out) {
            return kNoErr;
        }
    }
    return kErrFormatNotSupported;
}

OSStatus EffectBase::ChangeStreamFormat(Scope scope, uint32_t element, const StreamFormat& /*old_format*/,
                                        const StreamFormat& new_format) {
    // The element is tested before the scope, so element 1 of the global scope gives
    // kErrInvalidElement, not kErrInvalidScope.
    if (element != 0) {
        return kErrInvalidElement;
    }
    switch (scope) {
        case Scope::input:
            m_input_format = new_format;
            return kNoErr;
        case Scope::output:
            m_output_format = new_format;
            return kNoErr;
        case Scope::global:
            break;
    }
    return kErrInvalidScope;
}

uint32_t EffectBase::SupportedNumChannels(const ChannelInfo** infos) {
    if (infos != nullptr) {
        *infos = nullptr;
    }
    return 0;
}

OSStatus EffectBase::SetParameter(uint32_t id, Scope scope, uint32_t element, float value,
                                  uint32_t /*offset_frames*/) {
    // A repeated set overwrites the earlier value and takes effect at once, whatever the frame
    // offset.
    m_parameters[{id, static_cast<uint32_t>(scope), element}] = value;
    return kNoErr;
}

OSStatus EffectBase::GetParameter(uint32_t id, Scope scope, uint32_t element, float* value) const {
    const auto found = m_parameters.find({id, static_cast<uint32_t>(scope), element});
    if (found == m_parameters.end()) {
        return kErrInvalidParameter;
    }
    // A null `value` is allowed and merely asks whether the parameter was set.
    if (value != nullptr) {
        *value = found->second;
    }
    return kNoErr;
}

OSStatus EffectBase::Render(uint32_t& flags, const BufferList& input, BufferList& output, uint32_t frames) {
    if (!m_initialized) {
        return kErrUninitialized;
    }
    // The limit itself is accepted: with the default of 1156, a slice of 1156 frames passes and
    // 1157 is refused.
    if (frames > m_max_frames) {
        return kErrTooManyFramesToProcess;
    }
    return ProcessBufferLists(flags, input, output, frames);
}

OSStatus EffectBase::SetStreamFormat(Scope scope, uint32_t element, const StreamFormat& format) {
    // GetStreamFormat returns a copy, so the old format stays intact while ChangeStreamFormat
    // overwrites the member.
    return ChangeStreamFormat(scope, element, GetStreamFormat(scope, element), format);
}

StreamFormat EffectBase::GetStreamFormat(Scope scope, uint32_t element) const {
    if (element == 0 && scope == Scope::input) {
        return m_input_format;
    }
    if (element == 0 && scope == Scope::output) {
        return m_output_format;
    }
    return StreamFormat{};
}

OSStatus EffectBase::DoInitialize() {
    const OSStatus result = Initialize();
    m_initialized = result == kNoErr;
    return result;
}

void EffectBase::DoCleanup() {
    // A second call does nothing. The flag falls after Cleanup, so the unit still counts as
    // initialised while its own Cleanup runs.
    if (m_initialized) {
        Cleanup();
        m_initialized = false;
    }
}

}  // namespace au
