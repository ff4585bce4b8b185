#include "loopback_jack.h"

#include "loopback_jack_member.h"

#include <engine_port.h>

#include <jack_audio_path.h>
#include <smem_bridge.h>
#include <smem_io.h>
#include <VstWarningWatch.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace VELTRANO::Loopback {

using MemberWiring::makeEnginePort;

namespace {

/** Member 2's --echo: what its main output rendered in one cycle is its input in the next. The sink and
 *  the source run on the stand-in's one driver thread. */
class EchoLoop final : public IPlatformAudioSource, public IPlatformAudioSink {
public:
    // Holds one cycle of interleaved stereo, so a cycle may have at most PLATFORM_AUDIO_MAX_FRAMES
    // frames. It starts as zeros: a read before the first write gives silence.
    explicit EchoLoop(IPlatformAudioSink* output)
        : m_output(output), m_last(PLATFORM_AUDIO_MAX_FRAMES * 2, 0.0) {}

    void read(double* interleaved, uint32_t frames) override {
        std::copy(m_last.begin(), m_last.begin() + frames * 2, interleaved);
    }
    void write(const double* interleaved, uint32_t frames) override {
        std::copy(interleaved, interleaved + frames * 2, m_last.begin());
        // The output is optional; without one the block is still kept for the next read.
        if (m_output != nullptr) {
            m_output->write(interleaved, frames);
        }
    }

private:
    IPlatformAudioSink* m_output;
    std::vector<double> m_last;
};

// Member 2 hands its record blocks to the recorder on the stand-in; member 1's cycle must not add its own.
int dropRecord(const void*, uint32_t) {
    return 0;
}

// Maps a server rate to one of the two session rates. 96000 is a multiple of 12000 and gives
// 48000; 88200 leaves a remainder of 4200 and gives 44100.
uint32_t sessionRateOf(uint32_t rate) {
    if (rate == 44100 || rate == 48000) {
        return rate;
    }
    return rate % 12000 == 0 ? 48000 : 44100;
}

}  // namespace

// Each flag is set only once its part has started, so stop() leaves alone what never ran.
struct LoopbackAudioPath::State {
    Jack::JackAudioPath jack;
    bool is_jack = false;
    bool is_vst = false;
    std::unique_ptr<EchoLoop> echo;
    JackMember member2;  // with --member2 jack, in place of the stand-in
    bool is_member2_jack = false;
    // Set once member 1's JACK client runs; while it is null, stop() prints no closing figures.
    std::FILE* out = nullptr;
    // VST mode: a second plug-in instance on the block is shown on the main thread, never the I/O thread.
    std::unique_ptr<VstWarningWatch> vstwarn;
};

bool resolveAudioPath(LoopbackOptions* options, std::FILE* out, std::string* error) {
    LoopbackAudioOptions& audio = options->audio;
    if (audio.mode != AudioMode::automatic && audio.mode != AudioMode::jack) {
        return true;
    }
    const bool answers = Jack::JackAudioPath::serverAnswers("");
    if (audio.mode == AudioMode::automatic) {
        audio.mode = answers ? AudioMode::jack : AudioMode::standin;
        std::fprintf(out, "audio: auto chose %s\n",
                     answers ? "JACK (a server answers)" : "the stand-in (no JACK server answers)");
        std::fflush(out);
        if (!answers) {
            audio.jack_in.clear();
            audio.jack_out.clear();
            audio.echo = false;
            return true;
        }
    }
    if (!answers) {
        *error = "no JACK server answers (none is started; set JACK_DEFAULT_SERVER or start jackd)";
        return false;
    }
    // Member 2 runs at the session rate that the I/O thread will derive from the server's rate.
    PLATFORM_JACK_PRM prm{};
    // This client exists just to ask for the rate: its callback does nothing, and it is closed
    // before start() opens the lasting ones.
    prm.client_name = "veltrano-rate";
    prm.callbacks.process = [](void*, const float* const*, uint32_t, float* const*, uint32_t, uint32_t) {};
    PLATFORM_JACK_CLIENT* client = nullptr;
    if (platform_jack_Open(prm, &client) != PLATFORM_JACK_OK) {
        *error = "the JACK server refused a client";
        return false;
    }
    const uint32_t server_rate = platform_jack_Rate(client);
    platform_jack_Close(client);
    const uint32_t rate = sessionRateOf(server_rate);
    // Compares session rates, not the server's own: with 48000 asked, a server at 96000 changes
    // nothing, while one at 44100 moves the session to 44100.
    if (rate != options->rate_hz) {
        std::fprintf(out, "audio: the JACK server runs at %u Hz: the session runs at %u Hz\n", server_rate,
                     rate);
        std::fflush(out);
        options->rate_hz = rate;
    }
    return true;
}

LoopbackAudioPath::LoopbackAudioPath() : m_state(std::make_unique<State>()) {}

LoopbackAudioPath::~LoopbackAudioPath() {
    stop();
}

bool LoopbackAudioPath::start(const LoopbackOptions& options, RTP_SES_CTX* member1, RTP_SES_CTX* member2,
                              IPlatformAudioSource* source, IPlatformAudioSink* sink, bool member2_records,
                              PLATFORM_AUDIO_DRIVER** standin, std::FILE* out, std::string* error) {
    const LoopbackAudioOptions& audio = options.audio;
    if (audio.mode != AudioMode::jack && audio.mode != AudioMode::vst) {
        *error = "the audio path is neither JACK nor VST mode";
        return false;
    }
    // The tag goes into the bridge names, so it is set before the I/O thread is started.
    if (smem_SetInstanceTag(audio.instance.c_str()) != 0) {
        *error = "bad instance tag " + audio.instance;
        return false;
    }
    // Starts from the default port so that the record call is the one entry that changes, and
    // installs it before either member runs.
    SMEM_IO_ENGINE_PORT port = smem_io_DefaultEnginePort();
    port.write_record = dropRecord;
    smem_io_SetEnginePort(&port);
    smem_io_init();

    IPlatformAudioSource* member2_source = source;
    IPlatformAudioSink* member2_sink = sink;
    if (audio.member2_jack) {
        if (!m_state->member2.start(member2, member2_records, source, sink, audio.echo, error)) {
            return false;
        }
        m_state->is_member2_jack = true;
    } else if (audio.echo) {
        m_state->echo = std::make_unique<EchoLoop>(sink);
        member2_source = m_state->echo.get();
        member2_sink = m_state->echo.get();
    }
    if (!m_state->is_member2_jack) {
        PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
        prm.rate_hz = options.rate_hz;
        prm.frames = options.frames;
        prm.stream_count = 1;
        prm.streams[0] = {makeEnginePort(member2, member2_records), member2_source, member2_sink};
        const uint32_t started = platform_audio_Start(prm, standin);
        if (started != PLATFORM_AUDIO_OK) {
            *error = std::string("audio driver did not start: ") + platform_audio_ErrorName(started);
            return false;
        }
    }

    SMEM_IO_STARTRESULT result{};
    if (audio.mode == AudioMode::vst) {
        // Member 2 is already running, so a failure here has to stop its driver. Its JACK form
        // needs no undoing, as checkAudioOptions does not allow it in VST mode.
        if (smem_io_start(member1, &result, false) != 0) {
            platform_audio_Stop(*standin);
            *standin = nullptr;
            *error = "the audio I/O thread did not start";
            return false;
        }
        m_state->is_vst = true;
        // The callback keeps the pointer out, so that stream must stay open until stop() has
        // dropped the watch.
        m_state->vstwarn = std::make_unique<VstWarningWatch>([out](const std::string& url) {
            std::fprintf(out, "audio: warning: a second plug-in instance feeds the VST-mode block (%s)\n",
                         url.c_str());
            std::fflush(out);
        });
        std::fprintf(out,
                     "audio: member 1 in VST mode on %s (session rate %u Hz); member 2 on the stand-in at %u "
                     "Hz, %u frames per cycle\n",
                     SMEM_VST_BRIDGE_NAME, result.rate, options.rate_hz, options.frames);
        std::fflush(out);
        return true;
    }
    Jack::JackAudioOptions jack;
    jack.frames = options.frames;
    // A third input is opened only when three ports are named; with none, one or two the client
    // has two inputs.
    jack.input_channels = audio.jack_in.size() == 3 ? 3 : 2;
    jack.connect_inputs = audio.jack_in;
    jack.connect_outputs = audio.jack_out;
    // Member 2 was started first and would go on without a partner, so it is ended here in
    // whichever form it runs.
    if (!m_state->jack.start(member1, jack, &result, error)) {
        platform_audio_Stop(*standin);
        *standin = nullptr;
        m_state->member2.stop();
        m_state->is_member2_jack = false;
        return false;
    }
    m_state->is_jack = true;
    m_state->out = out;
    if (m_state->jack.isOnPipeWire()) {
        // A note from the path comes first; without one, the text tells whether the asked period
        // is being held.
        const std::string& note = m_state->jack.periodNote();
        std::fprintf(out, "audio: the JACK server is PipeWire; %s\n",
                     !note.empty() ? note.c_str()
                     : m_state->jack.holdsPipeWireQuantum()
                         ? "the graph's quantum is held at the asked period while the session runs"
                         : "the period is the graph's own");
    }
    if (m_state->is_member2_jack) {
        // Without ports of its own to play, member 1 sends back what it hears: the tone crosses twice.
        const bool loops = !audio.echo && audio.jack_in.empty() && audio.jack_out.empty();
        // This is a warning only: the connections below are still made and the run goes on.
        if (loops && m_state->jack.isOnPipeWire()) {
            std::fprintf(
                out,
                "audio: PipeWire carries nothing from a client's outputs to its own inputs: member 1's "
                "loop stays silent; name another client's ports with --jack-in and --jack-out\n");
        }
        // Joins out_1 to in_1 and out_2 to in_2 of member 1's client. When loops is false the body
        // never runs.
        for (uint32_t i = 0; loops && i < 2; ++i) {
            const std::string from = m_state->jack.ownPort(false, i);
            const std::string to = m_state->jack.ownPort(true, i);
            if (platform_jack_Connect(m_state->jack.client(), from.c_str(), to.c_str()) != PLATFORM_JACK_OK) {
                *error = "cannot connect " + from + " to " + to;
                return false;  // stop() ends both clients
            }
        }
        std::fprintf(
            out,
            "audio: member 1 is the JACK client %s at %u Hz, period %u frames (asked %u), session rate "
            "%u Hz; member 2 is the JACK client %s, period %u frames%s\n",
            m_state->jack.clientName().c_str(), m_state->jack.rate(), m_state->jack.period(), options.frames,
            result.rate, m_state->member2.clientName().c_str(), m_state->member2.period(),
            audio.echo ? ", echoing what it hears"
                       : (loops ? ", playing the tone; member 1's outputs are looped to its inputs" : ""));
        std::fflush(out);
        return true;
    }
    std::fprintf(
        out,
        "audio: member 1 is the JACK client %s at %u Hz, period %u frames (asked %u), session rate %u Hz; "
        "member 2 on the stand-in at %u Hz, %u frames per cycle%s\n",
        m_state->jack.clientName().c_str(), m_state->jack.rate(), m_state->jack.period(), options.frames,
        result.rate, options.rate_hz, options.frames, audio.echo ? ", echoing what it hears" : "");
    std::fflush(out);
    return true;
}

// May be called repeatedly, and the destructor calls it too: each part clears its flag once
// stopped, so a second call finds nothing to do. The figures of each JACK client are printed
// before that client is stopped.
void LoopbackAudioPath::stop() {
    if (m_state->is_member2_jack) {
        JackMember& member2 = m_state->member2;
        if (m_state->out != nullptr) {
            std::fprintf(
                m_state->out,
                "audio: member 2's JACK client: %llu periods, %llu too long, %llu engine call failures\n",
                static_cast<unsigned long long>(member2.periods()),
                static_cast<unsigned long long>(member2.skippedPeriods()),
                static_cast<unsigned long long>(member2.engineFailures()));
            std::fflush(m_state->out);
        }
        member2.stop();
        m_state->is_member2_jack = false;
    }
    if (m_state->is_jack) {
        Jack::JackAudioPath& jack = m_state->jack;
        if (m_state->out != nullptr) {
            // The server's timekeeping: a server that falls behind real time starves member 2's receive
            // buffer, which times arrivals on the monotonic clock, and the buffer grows.
            const Jack::JackClockFigures clock = jack.clockFigures();
            std::fprintf(m_state->out,
                         "audio: JACK path: %llu pieces, %llu without the cycle's mix in time, %llu xruns; "
                         "server clock %+.0f ppm against the monotonic clock over %.1f s, largest gap "
                         "between cycles %u us, longest callback %u us, %llu callbacks over half a period\n",
                         static_cast<unsigned long long>(jack.pieces()),
                         static_cast<unsigned long long>(jack.stalledPieces()),
                         static_cast<unsigned long long>(jack.xruns()), clock.drift_ppm, clock.seconds,
                         clock.largest_gap_us, clock.longest_callback_us,
                         static_cast<unsigned long long>(clock.late_callbacks));
            std::fflush(m_state->out);
        }
        jack.stop();
        m_state->is_jack = false;
    }
    // The I/O thread is stopped directly here because the VST branch of start() started it
    // directly, without the JACK path.
    if (m_state->is_vst) {
        smem_io_stop();
        m_state->vstwarn.reset();
        m_state->is_vst = false;
    }
}

// An empty result means that the path is working. The caller has to poll this from the main thread
// even when it expects no trouble, because the call also hands out the plug-in warnings.
std::string LoopbackAudioPath::problem() const {
    // The program's main thread does not iterate GLib: its poll delivers the pending warnings here.
    if (m_state->vstwarn) {
        m_state->vstwarn->takePending();
    }
    // Both clients use the same server, so both may report its end. This text is for the moment
    // when only member 2's client has noticed; once member 1's has too, the branch below answers,
    // as it can add the reason.
    if (m_state->is_member2_jack && m_state->member2.hasShutdown() && !m_state->jack.hasShutdown()) {
        return "the JACK server went away (member 2's client)";
    }
    if (m_state->is_jack && m_state->jack.hasShutdown()) {
        const std::string reason = m_state->jack.shutdownReason();
        return "the JACK server went away" + (reason.empty() ? std::string() : " (" + reason + ")");
    }
    return {};
}

}  // namespace VELTRANO::Loopback
