/*
 * Runs the engine without sound hardware: a start turns the panel's choices into one
 * `platform_audio` thread that joins a generated or file source, the engine's port and an optional
 * WAV sink. Source and sink are handed over as raw pointers, so the members that own them must
 * outlive the thread. A stop drops the source but keeps the sink, which lets restarts at one rate
 * continue the same file until `finishOutput` closes it. A process-wide atomic decides which
 * instance feeds the recorder.
 */
#include "QLAppDrvStandin.h"

#include <QLAppEntry.h>

#include <engine_port.h>
#include <rtp_ses.h>

#include <atomic>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kCouldNotStart = 20;

/** The one driver that passes record blocks on: the recorder takes one stream per process. */
std::atomic<const QLAppDrvStandin*> g_recorder_feeder{nullptr};

std::vector<std::int32_t> bufferSizes() {
    return {std::begin(QLAppDrvStandin::kBufferSizes), std::end(QLAppDrvStandin::kBufferSizes)};
}

// A size that is not offered falls back to the default instead of failing: 256 gives index 2, 100
// gives index 1 (128 frames).
int bufferIndexOf(std::int32_t frames) {
    const std::vector<std::int32_t> sizes = bufferSizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == frames) {
            return static_cast<int>(i);
        }
    }
    return QLAppDrvStandin::kDefaultBufferIndex;
}

std::string inputLabel(const QLAppDrvStandin::Options& options) {
    switch (options.input) {
        case QLAppDrvStandin::Input::tone:
            return "tone " + std::to_string(static_cast<int>(options.tone_hz)) + " Hz";
        case QLAppDrvStandin::Input::wav:
            return options.input_wav;
        case QLAppDrvStandin::Input::silence:
            break;
    }
    return "silence";
}

// Makes the list a plain label: one entry, already selected, with -1 as its value.
void showOnly(QLWgtList& list, const std::string& text) {
    list.entries = {text};
    list.entry_values = {-1};
    list.selected_index = 0;
}

}  // namespace

QLAppDrvStandin::QLAppDrvStandin(Options options)
    : QLAppAudioDriver(options.name_id, options.name), m_options(std::move(options)) {
    // The first driver to swap null for itself wins. A later one is still built and works, but
    // without feeding the recorder. The claim lasts until the destructor, not just until a stop.
    if (m_options.hands_over_record) {
        const QLAppDrvStandin* none = nullptr;
        m_feeds_recorder = g_recorder_feeder.compare_exchange_strong(none, this);
    }
    showOnly(m_lst_input_device, inputLabel(m_options));
    showOnly(m_lst_output_device, m_options.output_wav.empty() ? std::string("none") : m_options.output_wav);
    assign_int_list_items(m_lst_buffer, bufferSizes(), "%d", kDefaultBufferIndex);
    // The buffer size is the one choice a stand-in offers: the list acts while the panel does.
    m_lst_buffer.view_state = &m_view_state;
    m_config.input_device_name = m_lst_input_device.entries[0];
    m_config.output_device_name = m_lst_output_device.entries[0];
    LoadDefaults();
}

// The audio ends before the claim is given up, so two drivers never feed the recorder at once.
// Only the holder clears it, otherwise it would cancel another driver's claim.
QLAppDrvStandin::~QLAppDrvStandin() {
    finishOutput();
    if (m_feeds_recorder) {
        g_recorder_feeder.store(nullptr);
    }
}

void QLAppDrvStandin::Finalize() {
    finishOutput();
}

// Refreshes only the fields the panel can change; device names and extra settings stay as last
// stored in `m_config`.
void QLAppDrvStandin::GetPreference(QLAudioDriverConfig& config) {
    m_config.sample_rate = selected_sample_rate();
    m_config.buffer_size = kBufferSizes[selected_channel(m_lst_buffer)];
    m_config.monitor_type = selected_monitor_type();
    m_config.input_as_stereo = m_btn_stereo.on_state;
    config = m_config;
}

// The device names in `config` are ignored, because they follow from the options given at
// construction.
void QLAppDrvStandin::SetPreference(const QLAudioDriverConfig& config) {
    select_sample_rate(config.sample_rate, kDefaultRate);
    select_channel(m_lst_buffer, bufferIndexOf(config.buffer_size));
    select_monitor_type(config.monitor_type);
    m_btn_stereo.on_state = config.input_as_stereo;
    m_config.extra_settings = config.extra_settings;
}

void QLAppDrvStandin::LoadDefaults() {
    select_sample_rate(kDefaultRate, kDefaultRate);
    select_channel(m_lst_buffer, kDefaultBufferIndex);
    select_monitor_type(QL_MONITOR_TYPE_0);
    m_btn_stereo.on_state = false;
    m_config.extra_settings.clear();
}

unsigned QLAppDrvStandin::selected_lst_delay_sample() {
    return static_cast<unsigned>(kBufferSizes[selected_channel(m_lst_buffer)]);
}

bool QLAppDrvStandin::openInput(std::uint32_t rate) {
    switch (m_options.input) {
        case Input::silence:
            m_source.reset();
            return true;
        case Input::tone:
            m_source = std::make_unique<VELTRANO::PlatformAudio::ToneSource>(m_options.tone_hz,
                                                                             m_options.tone_amplitude, rate);
            return true;
        // Opened into a local first, so `m_source` changes only once the file could be read at
        // this rate.
        case Input::wav: {
            std::unique_ptr<VELTRANO::PlatformAudio::WavFileSource> wav;
            std::string error;
            if (VELTRANO::PlatformAudio::WavFileSource::open(m_options.input_wav, rate, &wav, &error) !=
                PLATFORM_AUDIO_OK) {
                return false;
            }
            m_source = std::move(wav);
            return true;
        }
    }
    return false;
}

bool QLAppDrvStandin::openOutput(std::uint32_t rate) {
    // With 48000 Hz running before, a restart at 48000 keeps the open sink, while one at 44100
    // goes on to replace it.
    if (m_options.output_wav.empty() || (m_sink && m_sink_rate == rate)) {
        return true;
    }
    finishOutput();  // a new rate needs a new file
    std::string error;
    if (VELTRANO::PlatformAudio::WavFileSink::create(m_options.output_wav, rate,
                                                     m_options.output_limit_frames, &m_sink,
                                                     &error) != PLATFORM_AUDIO_OK) {
        return false;
    }
    m_sink->arm();
    m_sink_rate = rate;
    return true;
}

// Always gives false, so callers can return it directly. An already opened sink is kept for the
// next try.
bool QLAppDrvStandin::fail() {
    m_source.reset();
    QLAppDisplayMessage(m_app, kCouldNotStart);
    return false;
}

bool QLAppDrvStandin::Start_Phase2() {
    if (m_ctx == nullptr) {
        return false;
    }
    const auto rate = static_cast<std::uint32_t>(selected_sample_rate());
    // The order matters: the output file is not created when the engine or the input has already
    // failed.
    if (VELTRANO::MemberWiring::prepareEngineDevice(m_ctx, rate) != RTP_SES_OK || !openInput(rate) ||
        !openOutput(rate)) {
        return fail();
    }
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = rate;
    prm.frames = selected_lst_delay_sample();
    prm.stream_count = 1;
    // A null source stands for silence and a null sink for discarded output.
    prm.streams[0] = {VELTRANO::MemberWiring::makeEnginePort(m_ctx, m_feeds_recorder), m_source.get(),
                      m_sink.get()};
    if (platform_audio_Start(prm, &m_thread) != PLATFORM_AUDIO_OK) {
        m_thread = nullptr;
        return fail();
    }
    ++m_start_count;
    update_ind_delay();
    QLAppDisplayMessage(m_app, 0);
    return true;
}

void QLAppDrvStandin::Stop_Phase2() {
    // The thread goes first because it reads from the source through a raw pointer.
    platform_audio_Stop(m_thread);
    m_thread = nullptr;
    m_source.reset();
}

std::uint64_t QLAppDrvStandin::cycles() const {
    PLATFORM_AUDIO_STATS stats{};
    if (m_thread == nullptr || platform_audio_GetStats(m_thread, &stats) != PLATFORM_AUDIO_OK) {
        return 0;
    }
    return stats.cycles;
}

// Safe to repeat: without a sink it gives OK and leaves `error` untouched. Clearing the rate along
// with the sink makes the next start create a file again.
std::uint32_t QLAppDrvStandin::finishOutput(std::string* error) {
    Stop();
    if (!m_sink) {
        return PLATFORM_AUDIO_OK;
    }
    std::string text;
    const std::uint32_t result = m_sink->finish(&text);
    m_sink.reset();
    m_sink_rate = 0;
    if (error != nullptr) {
        *error = text;
    }
    return result;
}
