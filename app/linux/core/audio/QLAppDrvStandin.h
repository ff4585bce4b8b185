#pragma once

#include <QLAppAudioDriver.h>

#include <platform_audio.h>
#include <platform_audio_sources.h>
#include <platform_audio_wav_sink.h>

#include <cstdint>
#include <memory>
#include <string>

/**
 * An audio driver without sound hardware, for engines in tests and in the headless programs: its start
 * prepares the engine's device (delay readers, host format) and runs one `platform_audio` thread with
 * one stream into the engine's session context. The captured audio is a tone, a WAV file or silence;
 * the main output goes to a WAV file (or nowhere). Only a driver made with the record hand-over passes
 * the record blocks to the process-wide recorder, and only one such driver may exist at a time. The
 * output file stays open across restarts at one rate and is finished by `finishOutput`, `Finalize` or
 * the destructor. Main thread only.
 */
class QLAppDrvStandin final : public QLAppAudioDriver {
public:
    static constexpr std::int32_t kDefaultNameId = 23;
    static constexpr const char* kDefaultName = "Stand-in";
    /** Buffer sizes offered by list 6; 128 frames (index 1) by default. */
    static constexpr std::int32_t kBufferSizes[] = {64, 128, 256, 512};
    static constexpr int kDefaultBufferIndex = 1;
    static constexpr std::int32_t kDefaultRate = 48000;

    enum class Input { silence, tone, wav };

    struct Options {
        Input input = Input::silence;
        double tone_hz = 1000.0;
        double tone_amplitude = 0.25;
        std::string input_wav;
        /** The main output's WAV file; empty: the output is discarded. */
        std::string output_wav;
        /** The longest output kept (frames); later output is dropped. */
        std::uint64_t output_limit_frames = std::uint64_t{48000} * 600;
        /** Pass the record blocks to the recorder (refused while another driver does). */
        bool hands_over_record = false;
        std::int32_t name_id = kDefaultNameId;
        const char* name = kDefaultName;
    };

    explicit QLAppDrvStandin(Options options);
    ~QLAppDrvStandin() override;
    QLAppDrvStandin(const QLAppDrvStandin&) = delete;
    QLAppDrvStandin& operator=(const QLAppDrvStandin&) = delete;
    QLAppDrvStandin(QLAppDrvStandin&&) = delete;
    QLAppDrvStandin& operator=(QLAppDrvStandin&&) = delete;

    bool IsAvailable() override { return true; }
    bool Initialize() override { return true; }
    /** Stops the audio and finishes the output file. */
    void Finalize() override;
    void Detect() override {}
    void GetPreference(QLAudioDriverConfig& config) override;
    /** Selects the configuration's rate (else 48000) and buffer size (else 128). */
    void SetPreference(const QLAudioDriverConfig& config) override;
    void LoadDefaults() override;
    /** Shows message 20 and gives false when the device cannot be prepared or the input not read. */
    bool Start_Phase2() override;
    void Stop_Phase2() override;
    unsigned selected_lst_delay_sample() override;

    /** Whether this driver passes record blocks to the recorder. */
    bool feedsRecorder() const { return m_feeds_recorder; }
    /** Cycles the running thread has served; 0 while stopped. */
    std::uint64_t cycles() const;
    /** How often the audio was started. */
    int startCount() const { return m_start_count; }
    /** Stops the audio and writes out the output file. PLATFORM_AUDIO_OK, or the file's error (in
     *  *error when given); OK without an output. */
    std::uint32_t finishOutput(std::string* error = nullptr);

private:
    bool openInput(std::uint32_t rate);
    bool openOutput(std::uint32_t rate);
    bool fail();

    Options m_options;
    bool m_feeds_recorder = false;
    std::unique_ptr<IPlatformAudioSource> m_source;
    std::unique_ptr<VELTRANO::PlatformAudio::WavFileSink> m_sink;
    std::uint32_t m_sink_rate = 0;
    PLATFORM_AUDIO_DRIVER* m_thread = nullptr;
    int m_start_count = 0;
};
