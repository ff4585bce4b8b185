/*
 * Puts one QlVstBridge behind the effect-unit callbacks. The constructor announces the bridge's
 * channel counts and sizes the scratch buffers, Initialize builds the bridge, and each render
 * slice is copied into scratch and handed to processReplacing. The launch flag and internal mode
 * are read by Initialize, so they have to be set before it; latencies are the reverse, taken only
 * while a bridge exists and reset to 0 by the next Initialize.
 */
#include "QlAuBridge.h"

#include <smem.h>

#include <algorithm>
#include <array>
#include <new>

namespace {

// Static storage matters here: SupportedNumChannels gives the host a pointer to this table, not a
// copy.
constexpr au::ChannelInfo kChannelInfos[] = {{2, 2}, {3, 2}, {3, 3}, {2, 20}, {3, 20}};
constexpr uint32_t kMaxChannels = 1024;

// The non-throwing new turns a refused allocation into null, which Initialize reports as an error
// code instead of letting an exception reach the host.
QlVstBridge* makeBridge(bool internal, const QlVstBridgeSeams& seams) {
    return new (std::nothrow) QlVstBridge(nullptr, internal, seams);
}

}  // namespace

// The input scratch holds one plane of kMaxFrames floats per input (2 x 8192 = 16384). The output
// scratch is a single plane, because its content is thrown away and several outputs may share it.
QlAuBridge::QlAuBridge(const QlAuBridgeSeams& seams)
    : au::EffectBase(),
      m_seams(seams),
      m_input_scratch(static_cast<size_t>(QlVstBridge::kInputs) * kMaxFrames, 0.0f),
      m_output_scratch(kMaxFrames, 0.0f) {
    smem_Init();
    int32_t inputs = 0;
    int32_t outputs = 0;
    QlVstBridge::getChannelNum(&inputs, &outputs);
    m_in_channels = static_cast<int16_t>(inputs);
    m_out_channels = static_cast<int16_t>(outputs);
    SetStreamFormat(au::Scope::input, 0, au::floatFormat(m_rate, static_cast<uint32_t>(inputs)));
    SetStreamFormat(au::Scope::output, 0, au::floatFormat(m_rate, static_cast<uint32_t>(outputs)));
    // The scratch planes are sized for this limit, and ProcessBufferLists turns away longer
    // slices.
    SetMaxFramesPerSlice(kMaxFrames);
}

QlAuBridge::~QlAuBridge() = default;

au::OSStatus QlAuBridge::Version() {
    return 0x10102;
}

au::OSStatus QlAuBridge::Initialize() {
    // The old bridge goes first, so that its destructor withdraws its marks from the sync block; a
    // new one made beside it could take itself for a second instance.
    m_bridge.reset();
    // The new bridge has been given no latencies, so the stored pair starts again too; otherwise
    // setting one of them later would bring back the other's old value.
    m_input_latency = 0;
    m_output_latency = 0;
    const auto make = m_seams.make_bridge != nullptr ? m_seams.make_bridge : &makeBridge;
    m_bridge.reset(make(m_internal, m_seams.bridge));
    if (!m_bridge) {
        return au::kErrFailedInitialization;
    }
    m_bridge->setSampleRate(m_rate);
    if (m_launch) {
        // An internal bridge does not register at construction, and execQL launches through that
        // registration, so this has to come first. It does nothing for a bridge already
        // registered.
        m_bridge->startKeepAlive();
        m_bridge->execQL();
    }
    // The unit launched (or was told not to) before any audio: no block may launch again.
    m_bridge->markLaunched();
    return au::EffectBase::Initialize();
}

void QlAuBridge::Cleanup() {
    if (m_bridge) {
        m_bridge->stopProcess();
    }
    au::EffectBase::Cleanup();
}

au::OSStatus QlAuBridge::ChangeStreamFormat(au::Scope scope, uint32_t element,
                                            const au::StreamFormat& old_format,
                                            const au::StreamFormat& new_format) {
    // Rates outside the 32-bit range are no rate a device runs at; they keep the one in use.
    if (new_format.sample_rate >= 0.0 && new_format.sample_rate < 4294967296.0) {
        // Fractions are dropped: 44100.5 counts as 44100 and is no change from it. Scope and
        // element are not looked at, so a format change on either side sets the one rate.
        const auto rate = static_cast<uint32_t>(new_format.sample_rate);
        if (rate != m_rate) {
            m_rate = rate;
            if (m_bridge) {
                m_bridge->setSampleRate(m_rate);
            }
        }
    }
    return au::EffectBase::ChangeStreamFormat(scope, element, old_format, new_format);
}

uint32_t QlAuBridge::SupportedNumChannels(const au::ChannelInfo** infos) {
    if (infos != nullptr) {
        *infos = kChannelInfos;
    }
    return static_cast<uint32_t>(std::size(kChannelInfos));
}

au::OSStatus QlAuBridge::SetParameter(uint32_t id, au::Scope scope, uint32_t element, float value,
                                      uint32_t offset_frames) {
    // The range is tested before the cast because converting an unrepresentable float is
    // undefined. NaN fails the test and gives 0; 128.7 gives 128.
    const auto samples = [value] {
        // Latencies are whole samples; what a float cannot say of them counts as none.
        return value >= 0.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : 0;
    };
    switch (id) {
        case kLaunchParameter:
            m_launch = value != 0.0f;
            // Even a value of 0 selects internal mode. An existing bridge keeps the block names it
            // was made with until Initialize replaces it.
            m_internal = true;
            return au::kNoErr;
        case kInputLatencyParameter:
            if (m_bridge) {
                m_input_latency = samples();
                m_bridge->setLatencySamples(m_input_latency, m_output_latency);
            }
            return au::kNoErr;
        case kOutputLatencyParameter:
            if (m_bridge) {
                m_output_latency = samples();
                m_bridge->setLatencySamples(m_input_latency, m_output_latency);
            }
            return au::kNoErr;
        default:
            return au::EffectBase::SetParameter(id, scope, element, value, offset_frames);
    }
}

au::OSStatus QlAuBridge::ProcessBufferLists(uint32_t& /*flags*/, const au::BufferList& input,
                                            au::BufferList& output, uint32_t frames) {
    const auto in_channels = static_cast<uint32_t>(m_in_channels);
    const auto out_channels = static_cast<uint32_t>(m_out_channels);
    if (!m_bridge || in_channels < 1 || in_channels > kMaxChannels || frames > kMaxFrames ||
        out_channels < 1 || out_channels > kMaxChannels) {
        return au::kNoErr;
    }
    // The bridge reads its inputs from the unit's own copy: the host's buffers stay as they came, and a
    // list without buffers (or with null ones) reads silence instead of memory past it.
    std::array<float*, QlVstBridge::kInputs> inputs{};
    const bool has_third = input.count == 3 && input.buffers != nullptr && input.buffers[2].data != nullptr;
    for (uint32_t c = 0; c < QlVstBridge::kInputs; ++c) {
        // Plane c starts at c * 8192 whatever the slice length.
        float* copy = m_input_scratch.data() + static_cast<size_t>(c) * kMaxFrames;
        const au::Buffer* source = nullptr;
        if (input.buffers != nullptr && input.count > 0) {
            // A list with one buffer feeds both sides from it: for c = 1 and count = 1 the source
            // is buffer 0.
            source = c < input.count ? &input.buffers[c] : &input.buffers[0];
        }
        const auto* data = source != nullptr ? static_cast<const float*>(source->data) : nullptr;
        if (data != nullptr) {
            std::copy_n(data, frames, copy);
        } else {
            std::fill_n(copy, frames, 0.0f);
        }
        if (has_third) {
            const auto* third = static_cast<const float*>(input.buffers[2].data);
            for (uint32_t k = 0; k < frames; ++k) {
                // A side at 0.2 and a third input at 0.4 give 0.2 + 0.5 * 0.4 = 0.4.
                copy[k] += 0.5f * third[k];
            }
        }
        inputs[c] = copy;
    }
    std::array<float*, QlVstBridge::kOutputs> outputs{};
    for (uint32_t c = 0; c < QlVstBridge::kOutputs; ++c) {
        float* data = nullptr;
        if (c < output.count && output.buffers != nullptr) {
            data = static_cast<float*>(output.buffers[c].data);
        }
        // One null output would make the bridge silence the whole block, so missing channels go to
        // scratch: with two host buffers, outputs 2 to 19 all write to the same plane.
        outputs[c] = data != nullptr ? data : m_output_scratch.data();
    }
    m_bridge->processReplacing(inputs.data(), outputs.data(), static_cast<int32_t>(frames));
    return au::kNoErr;
}
