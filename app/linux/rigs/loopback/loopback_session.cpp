/*
 * Runs two engine members against each other in one process: member 1 is fed a test tone, clicks
 * or a WAV file, and member 2's output goes into a WAV file of a set length. Session::run() takes
 * the steps in a fixed order: files and checks, engine and room, audio driver, the two joins, then
 * a timed loop until the file is full. The loop sleeps on one doorbell, which the output side
 * rings, and otherwise wakes by the clock. Figures are reported while the engine and driver still
 * run, because they are read from live objects. tearDown() then stops everything before the output
 * file is closed and judged.
 */
#include "loopback_session.h"

#include "loopback_jack.h"
#include "loopback_member.h"
#include "loopback_click_check.h"
#include "loopback_tone_check.h"
#include "udp_jitter_relay.h"

#include <doorbell.h>
#include <engine_port.h>
#include <output_bell.h>
#include <platform_audio.h>
#include <platform_audio_sources.h>
#include <platform_audio_wav_sink.h>
#include <rtp_ses.h>
#include <rtp_ses_room_internal.h>
#include <session_media.h>
#include <wiring_util.h>

#include <TestAccount.h>
#include <TestRoomService.h>
#include <vtinternallog.h>

#include <netc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VELTRANO::Loopback {

using MemberWiring::describe;
using MemberWiring::describePartner;
using MemberWiring::makeEnginePort;
using MemberWiring::makeTempFolder;
using MemberWiring::prepareEngineDevice;
using MemberWiring::processCpuSeconds;
using MemberWiring::startBackingTrack;
using MemberWiring::startRecording;
using MemberWiring::stopBackingTrack;
using MemberWiring::stopRecording;

namespace {

// startEngine() creates the room with this id and password and join() presents the same pair.
constexpr const char* kRoomId = "loopback-room";
constexpr const char* kRoomPassword = "loopback";
// Shared by the tone source and both checks: the tone analysis is built with the amplitude that
// the source plays, so the two have to agree.
constexpr double kToneAmplitude = 0.5;  // -6 dBFS
// reportMembers() prints "every 0.5 s" as fixed text, so a new period has to be changed there too.
constexpr auto kBufferSamplePeriod = std::chrono::milliseconds(500);
// The tone check judges member 2's output from here: after the newcomer's 4 s fade-in.
constexpr double kToneJudgedFromS = 5.0;
// How long the program waits after the output file for the switched-off tone to end in the output.
constexpr auto kToneEndWait = std::chrono::seconds(3);

using Clock = std::chrono::steady_clock;

// Cuts off any fraction of a millisecond: 2.5 gives 2500 ms, 0.0009 gives 0 ms.
std::chrono::milliseconds toMs(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

/** Everything one run holds; torn down in reverse order by the destructor. */
class Session {
public:
    // Keeps a reference to the options, not a copy, so they must outlive the session.
    Session(const LoopbackOptions& options, std::FILE* out, std::FILE* err)
        : m_options(options), m_out(out), m_err(err) {}
    // Covers a session that is destroyed without run() having cleaned up. After run() this is a
    // second call, which finds the flags cleared and the service, relay and driver pointers
    // already null.
    ~Session() { tearDown(); }
    // Neither copied nor moved, because other objects hold addresses inside this one: the engine
    // has the handles and reports, the checks and the output bell have m_wake.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    int run();

private:
    // Returns false so that a step can report and give up in one statement, `return fail(...)`.
    // tearDown() and run() also call it just to report, and drop the result.
    bool fail(const std::string& text) {
        std::fprintf(m_err, "veltrano-loopback: %s\n", text.c_str());
        addILog("loopback " + text, IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return false;
    }
    // Flushed after the line, so that progress shows at once even when the output is a pipe or a
    // file, which would otherwise be buffered.
    void say(const std::string& text) {
        std::fprintf(m_out, "%s\n", text.c_str());
        std::fflush(m_out);
        addILog("loopback " + text, IVTInternalLog::OTHER, IVTInternalLog::INFO);
    }

    bool prepareFiles();
    bool startEngine();
    bool startDriver();
    bool join(LoopbackMember& member, RTP_SES_JOIN_MODE mode);
    bool waitForMembers();
    bool playSession();
    void sampleBuffers();
    void updateImpairment(double at_s);
    Clock::time_point nextImpairmentChange(Clock::time_point start, double at_s) const;
    void reportMembers();
    void reportClicks();
    void tearDown();

    const LoopbackOptions& m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    // Rung by member 2's output at the frames the program waits for and by the tone check when it is done.
    MemberWiring::Doorbell m_wake;
    // Empty unless this run made its own temporary folder.
    std::string m_folder;
    std::string m_output;
    // These four flags record what has been started, so that tearDown() can undo a start that
    // stopped halfway. Each is set after its start succeeded and cleared when it is undone.
    bool m_log_started = false;
    bool m_module_started = false;
    bool m_recording = false;
    bool m_backing = false;
    // Null once the tone check has taken it over; startDriver() then asks the check for the
    // source.
    std::unique_ptr<IPlatformAudioSource> m_source;
    // The checks and the output bell below keep plain pointers to this sink. Members are destroyed
    // in reverse order of declaration, so it has to stay declared above them.
    std::unique_ptr<PlatformAudio::WavFileSink> m_sink;
    std::unique_ptr<ToneCheck> m_tone_check;                  // with the test tone: wraps m_source and m_sink
    std::unique_ptr<ClickCheck> m_click_check;                // with --clicks, in place of the tone
    std::unique_ptr<MemberWiring::OutputBell> m_output_bell;  // member 2's sink as the driver sees it
    double m_session_cpu_s = 0;                               // process CPU time while the output was written
    std::unique_ptr<UdpJitterRelay> m_relay;
    // The state last sent to the relay; updateImpairment() compares with it to act on changes
    // alone.
    bool m_is_impaired = false;
    // Indexed by the member whose receive buffer it is. A failed query adds nothing, so a series
    // can hold fewer values than there were periods.
    std::array<std::vector<uint32_t>, 2> m_buffer_series;  // ms, one value per sampling period
    std::shared_ptr<TestRoom::TestRoomService> m_service;
    std::array<LoopbackMember, 2> m_members;
    PLATFORM_AUDIO_DRIVER* m_driver = nullptr;
    LoopbackAudioPath m_audio_path;  // member 1 on JACK or the VST-mode block
};

// Opens the input before anything is created on disk, so that an unreadable input file ends the
// run without leaving a folder behind.
bool Session::prepareFiles() {
    if (!m_wake.ok()) {
        return fail("no descriptor for the program's wake-up");
    }
    std::string error;
    if (!m_options.input.empty()) {
        std::unique_ptr<PlatformAudio::WavFileSource> wav;
        if (PlatformAudio::WavFileSource::open(m_options.input, m_options.rate_hz, &wav, &error) !=
            PLATFORM_AUDIO_OK) {
            return fail(error);
        }
        m_source = std::move(wav);
    } else {
        m_source =
            std::make_unique<PlatformAudio::ToneSource>(m_options.tone_hz, kToneAmplitude, m_options.rate_hz);
    }
    // One missing path is enough to need the folder: with an output file but no log folder given,
    // just the log goes into it.
    if (m_options.output.empty() || m_options.log_folder.empty()) {
        m_folder = makeTempFolder("veltrano-loopback");
        if (m_folder.empty()) {
            return fail("cannot make a temporary folder");
        }
    }
    m_output = m_options.output.empty() ? m_folder + "/member2.wav" : m_options.output;
    // Rounded to the nearest frame instead of cut off, since the product can land just below a
    // whole number. 2.5 s at 48000 Hz makes 120000 frames, the length at which the file counts as
    // full.
    const auto frames = static_cast<uint64_t>(std::llround(m_options.seconds * m_options.rate_hz));
    const std::string log_folder = m_options.log_folder.empty() ? m_folder : m_options.log_folder;
    // A folder that is already there is accepted, which is also the normal case for the temporary
    // one made above. Parent folders are not created: if one is missing, mkdir fails with another
    // errno and the run ends.
    const bool has_log_folder = mkdir(log_folder.c_str(), 0700) == 0 || errno == EEXIST;
    if (!has_log_folder || PlatformAudio::WavFileSink::create(m_output, m_options.rate_hz, frames, &m_sink,
                                                              &error) != PLATFORM_AUDIO_OK) {
        // Nothing was written into the folder made for this run yet.
        if (!m_folder.empty()) {
            rmdir(m_folder.c_str());
        }
        return fail(has_log_folder ? error : "cannot make the log folder " + log_folder);
    }

    // The click option wins over an input file, as the click check brings its own source. An input
    // file without it gets no check at all, so the report then has neither tone nor click figures.
    if (m_options.clicks) {
        m_click_check =
            std::make_unique<ClickCheck>(m_sink.get(), m_options.rate_hz, kToneAmplitude, kToneJudgedFromS);
    } else if (m_options.input.empty()) {
        // The check takes ownership of the source but gets the sink as a plain pointer, because
        // run() still has to close the file after the driver has stopped.
        m_tone_check =
            std::make_unique<ToneCheck>(std::move(m_source), m_sink.get(), m_options.rate_hz,
                                        m_options.tone_hz, kToneAmplitude, kToneJudgedFromS, &m_wake);
    }

    auto log = IVTInternalLog::getSingletonInstance();
    // back() needs a non-empty string. That holds here: an empty option was replaced by the
    // temporary folder, and failing to make that folder returned earlier.
    log->start(log_folder.back() == '/' ? log_folder : log_folder + "/");
    m_log_started = true;
    say("internal log in " + log_folder);
    return true;
}

// Starts the engine module, then the room service, then both instances. A failure at any point
// just returns; tearDown() works out from the flags and handles how far it got.
bool Session::startEngine() {
    // Set before the module starts and put back to 0, 0 by tearDown() after it has ended. Zero
    // bits leaves the engine's setting untouched.
    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(m_options.cert_key_bits, 2);
    }
    uint32_t result = rtp_ses_InitModule();
    if (result != RTP_SES_OK) {
        return fail("engine start failed: " + describe(result));
    }
    m_module_started = true;

    TestRoom::TestRoomOptions room_options;
    room_options.distinctPeerAddresses = true;
    if (m_options.use_relay) {
        std::string error;
        m_relay = UdpJitterRelay::create(1, &error);
        if (!m_relay) {
            return fail(error);
        }
        // The callback holds a plain pointer to the relay, so the relay has to outlive the
        // service; tearDown() resets the service first for this reason.
        room_options.routePeers = [relay = m_relay.get()](const netc_endpoint& a, const netc_endpoint& b) {
            return relay->route(a, b);
        };
    }
    m_service = TestRoom::TestRoomService::create(room_options);
    roomInfo room;
    room.roomId = kRoomId;
    room.name = "Loopback room";
    // Must equal the user id built for member 1 in the loop below, the member that run() lets join
    // as owner.
    room.ownerUserId = "loopback-user-1";
    room.onlineRemainingSecs = 86400;
    if (!m_service->addRoom(room, kRoomPassword)) {
        return fail("cannot add the room");
    }
    for (size_t i = 0; i < m_members.size(); ++i) {
        LoopbackMember& member = m_members[i];
        member.name = "member " + std::to_string(i + 1);
        // The client id is also how the members are found later: the buffer and delay queries
        // build a MemberID from the other member's client id.
        member.client_id = "loopback-client-" + std::to_string(i + 1);
        member.user_id = "loopback-user-" + std::to_string(i + 1);
        member.reports.recvbuf_floor_ms = m_options.recvbuf_floor_ms;
        const RTP_SES_NOTIFYFUNCS table = member.reports.table();
        result = rtp_ses_SetupInstance(&member.handle, {&table, &member.reports});
        if (result != RTP_SES_OK) {
            return fail(member.name + ": instance set-up failed: " + describe(result));
        }
        member.account = std::make_shared<TestRoom::TestAccount>(member.client_id, member.user_id);
        member.room = m_service->createClient();
        member.room->setAccountDataSource(member.account);
        if (!member.room->prepare()) {
            return fail(member.name + ": room client did not start");
        }
        result = rtp_ses_SetVTRoomParams(&member.handle, {member.account, member.room, member.room});
        if (result != RTP_SES_OK) {
            return fail(member.name + ": room parameters refused: " + describe(result));
        }
        // The same rate goes to the driver in startDriver() and into the format given in join(),
        // so it has to be changed in the options and not in one of these places.
        result = prepareEngineDevice(&member.handle, m_options.rate_hz);
        if (result != RTP_SES_OK) {
            return fail(member.name + ": device set-up failed: " + describe(result));
        }
    }
    return true;
}

// Chooses what member 1 hears and where member 2's output goes, then starts the driver. The chosen
// source and sink are passed as plain pointers owned by the session, so they must exist until
// tearDown() has stopped the driver.
bool Session::startDriver() {
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = m_options.rate_hz;
    prm.frames = m_options.frames;
    prm.stream_count = 2;
    IPlatformAudioSource* source = m_tone_check ? m_tone_check->source() : m_source.get();
    IPlatformAudioSink* sink = m_tone_check ? m_tone_check->sink() : m_sink.get();
    if (m_click_check) {
        source = m_click_check->source();
        sink = m_click_check->sink();
    }
    // Wraps whichever sink was chosen, but is also given the file itself, since the frames
    // playSession() waits for are counted in the file and not in the check around it.
    m_output_bell = std::make_unique<MemberWiring::OutputBell>(sink, m_sink.get(), &m_wake);
    sink = m_output_bell.get();
    if (m_options.audio.mode == AudioMode::jack || m_options.audio.mode == AudioMode::vst) {
        // Member 1 on JACK or the VST-mode block; member 2 plays the source on the stand-in.
        std::string error;
        // On failure fail() prints the error and yields false, so the whole expression is true
        // only for a successful start.
        return m_audio_path.start(m_options, &m_members[0].handle, &m_members[1].handle, source, sink,
                                  !m_options.record.empty(), &m_driver, m_out, &error) ||
               fail(error);
    }
    // One direction only: member 1 has a source and no sink, member 2 a sink and no source. Member
    // 2's port is told whether a recording is wanted.
    prm.streams[0] = {makeEnginePort(&m_members[0].handle, false), source, nullptr};
    prm.streams[1] = {makeEnginePort(&m_members[1].handle, !m_options.record.empty()), nullptr, sink};
    const uint32_t result = platform_audio_Start(prm, &m_driver);
    if (result != PLATFORM_AUDIO_OK) {
        return fail(std::string("audio driver did not start: ") + platform_audio_ErrorName(result));
    }
    say("audio: " + std::to_string(m_options.rate_hz) + " Hz, " + std::to_string(m_options.frames) +
        " frames per cycle, codec " + std::to_string(m_options.codec));
    return true;
}

// Blocks until the engine has reported the outcome, so when it returns true the member is in the
// room. A refused call, a missing answer and a negative answer are told apart in the error text.
bool Session::join(LoopbackMember& member, RTP_SES_JOIN_MODE mode) {
    RTP_SES_JOININFO info;
    info.room_id = kRoomId;
    info.password = kRoomPassword;
    info.own_fmt = {m_options.rate_hz, 2, 16};
    info.own_codec = static_cast<RTP_SES_CODEC>(m_options.codec);
    info.mode = mode;
    const uint32_t result = rtp_ses_Join(&member.handle, &info);
    if (result != RTP_SES_OK) {
        return fail(member.name + ": join refused: " + describe(result));
    }
    int32_t outcome = 0;
    const bool has_result =
        member.reports.waitForFirst(&MemberReports::join_results, &outcome, toMs(m_options.join_timeout_s));
    if (!has_result) {
        return fail(member.name + ": no join result within " + std::to_string(m_options.join_timeout_s) +
                    " s");
    }
    if (outcome != 0) {
        return fail(member.name + ": join failed with result " + std::to_string(outcome));
    }
    say(member.name + " joined " + kRoomId);
    return true;
}

// Waits until each member has been told about the other. Both waits share one deadline: with a
// timeout of 10 s, if member 1 needs 4 s, member 2 has 6 s left, so the step does not take twice
// the timeout.
bool Session::waitForMembers() {
    const auto until = Clock::now() + toMs(m_options.join_timeout_s);
    for (size_t i = 0; i < m_members.size(); ++i) {
        LoopbackMember& member = m_members[i];
        // With two members, 1 - i is the other one: 0 gives 1 and 1 gives 0.
        const LoopbackMember& other = m_members[1 - i];
        MemberReports::Added added{};
        const bool has_added = member.reports.waitForFirst(
            &MemberReports::added, &added,
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        if (!has_added) {
            return fail(member.name + ": " + other.name + " was not added within " +
                        std::to_string(m_options.join_timeout_s) + " s");
        }
        if (added.info.result != 0) {
            return fail(member.name + ": adding " + other.name + " failed: " + describe(added.info.result));
        }
        say(member.name + ": added " + added.member.clientId() + " in slot " +
            std::to_string(added.info.slot) + ", receive buffer " +
            std::to_string(added.info.recvbuf.current) + " ms (" +
            std::to_string(added.info.recvbuf.minimum) + " to " + std::to_string(added.info.recvbuf.maximum) +
            " ms)");
    }
    return true;
}

// Runs until the file is full, then, in a tone run, until the tone has ended in the output.
// Returning false leaves recording and backing track to tearDown(), which stops those whose flag
// is set.
bool Session::playSession() {
    // Armed once both members have added each other, so that joining time is not part of the
    // session. Cycles the file does not take are left out of the tone check as well.
    m_sink->arm();
    const auto start = Clock::now();
    const double cpu_at_start = processCpuSeconds();
    std::string step;
    if (!m_options.record.empty()) {
        const uint32_t result = startRecording(&m_members[1].handle, m_options.record, &step);
        if (result != RTP_SES_OK) {
            return fail(m_members[1].name + ": recording did not start (" + step + "): " + describe(result));
        }
        m_recording = true;
        say(m_members[1].name + " records to " + m_options.record);
    }
    // Blocks are taken in real time; a stalled driver must not keep the program alive.
    const auto wall_limit = toMs(m_options.seconds + 30.0);
    // Counted in audio written, so that a late driver does not start the track early in the output.
    const auto backing_at_frames = uint64_t{m_options.backing_start_ms} * m_options.rate_hz / 1000;
    bool is_backing_due = !m_options.backing_track.empty();
    // Due at once, so the first buffer value belongs to the start of the session.
    auto next_sample = start;
    while (!m_sink->isFull()) {
        const auto now = Clock::now();
        const auto elapsed = now - start;
        const double at_s = std::chrono::duration<double>(elapsed).count();
        updateImpairment(at_s);
        if (now >= next_sample) {
            // Steps from the planned time, not from now, so late wake-ups do not add up: a sample
            // due at 1.0 s but taken at 1.3 s is followed by one due at 1.5 s, not 1.8 s.
            next_sample += kBufferSamplePeriod;
            sampleBuffers();
        }
        // A start of 2000 ms at 48000 Hz means 96000 frames in the file. If the start lies beyond
        // the end of the file, the loop ends first and the track is not played.
        if (is_backing_due && m_sink->framesTaken() >= backing_at_frames) {
            is_backing_due = false;
            const uint32_t result = startBackingTrack(&m_members[0].handle, m_options.backing_track, &step);
            if (result != RTP_SES_OK) {
                return fail(m_members[0].name + ": backing track did not start (" + step +
                            "): " + describe(result));
            }
            m_backing = true;
            say(m_members[0].name + " plays the backing track " + m_options.backing_track);
        }
        // Looked at on each pass; as the next buffer sample bounds the sleep, a problem is noticed
        // within about half a second.
        if (const std::string problem = m_audio_path.problem(); !problem.empty()) {
            return fail(problem);
        }
        if (elapsed >= wall_limit) {
            return fail("the audio driver took too long to deliver " + std::to_string(m_options.seconds) +
                        " s");
        }
        // Asleep until the output reaches the next frame looked for, or the next thing due in time.
        m_output_bell->ringAt(is_backing_due ? std::min(backing_at_frames, m_sink->limitFrames())
                                             : m_sink->limitFrames());
        // nextImpairmentChange() may answer with the largest time point, meaning none; the other
        // two keep the result finite.
        const auto due = std::min({next_sample, start + wall_limit, nextImpairmentChange(start, at_s)});
        // The doorbell does not say why it rang, and it may ring before anything is due. The next
        // pass therefore works everything out again from the clock and the file's frame count.
        m_wake.wait(due - Clock::now());
    }
    // Taken before the wait below, so that the CPU time covers the writing of the file alone.
    m_session_cpu_s = processCpuSeconds() - cpu_at_start;
    // The tone goes off once the file is full; its end in the output gives the delay.
    const auto end_wait = Clock::now() + kToneEndWait;
    // The check itself gives up 1.5 s after the tone went off, so this longer limit matters when
    // the driver no longer delivers cycles. Running out of time is not an error: the report then
    // shows the delay as n/a.
    while (m_tone_check && !m_tone_check->isDone() && Clock::now() < end_wait) {
        m_wake.wait(end_wait - Clock::now());
    }
    return true;
}

// Gives the time of the next switch of the impairment, for the sleep in playSession(). With a
// window from 10 to 20 s, at 4 s it returns start + 10 s, at 12 s start + 20 s, and from 20 s on
// no time. The comparison is strict because updateImpairment() has already handled a change due
// exactly now.
Clock::time_point Session::nextImpairmentChange(Clock::time_point start, double at_s) const {
    if (!m_relay) {
        return Clock::time_point::max();
    }
    for (const double change_s : {m_options.impair_from_s, m_options.impair_to_s}) {
        if (change_s > at_s) {
            // Rounded up, so that the wake-up finds the change due.
            return start + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(change_s));
        }
    }
    return Clock::time_point::max();
}

void Session::updateImpairment(double at_s) {
    if (!m_relay) {
        return;
    }
    // The start belongs to the window and the end does not: with 10 to 20 s, it is on at 10.0 and
    // off at 20.0.
    const bool should_impair = at_s >= m_options.impair_from_s && at_s < m_options.impair_to_s;
    if (should_impair != m_is_impaired) {
        m_is_impaired = should_impair;
        // Zero jitter and zero loss end the impairment; datagrams still pass through the relay.
        m_relay->setImpairment(should_impair ? m_options.jitter_ms : 0,
                               should_impair ? m_options.drop_percent : 0);
        char text[128];
        std::snprintf(text, sizeof(text), "relay at %.1f s: jitter %u ms, drop %u%%", at_s,
                      should_impair ? m_options.jitter_ms : 0, should_impair ? m_options.drop_percent : 0);
        say(text);
    }
}

// Asks each member's engine for the buffer it keeps for the other member.
void Session::sampleBuffers() {
    for (size_t i = 0; i < m_members.size(); ++i) {
        const rtp_ses::MemberID id(NETC_AF_INET4, m_members[1 - i].client_id, 0);
        uint32_t size_ms = 0;
        if (rtp_ses_GetRecvBufSize(&m_members[i].handle, id, &size_ms) == RTP_SES_OK) {
            m_buffer_series[i].push_back(size_ms);
        }
    }
}

// Puts the measured click latency beside the engine's own estimate, both for member 2 hearing
// member 1. It queries member 2's instance, so it has to run before tearDown(). A query that fails
// is printed as n/a and does not fail the run.
void Session::reportClicks() {
    const AudioAnalysis::ClickLatencyFigures clicks = m_click_check->figures();
    const rtp_ses::MemberID id(NETC_AF_INET4, m_members[0].client_id, 0);
    uint32_t to_us = 0;
    uint32_t to_them = 0;
    uint32_t recvbuf_ms = 0;
    const bool has_estimate = rtp_ses_GetTotalDelay(&m_members[1].handle, id, &to_us, &to_them) == RTP_SES_OK;
    const bool has_recvbuf = rtp_ses_GetRecvBufSize(&m_members[1].handle, id, &recvbuf_ms) == RTP_SES_OK;
    char text[256];
    // The strings made by to_string live until the end of this whole statement, so their c_str()
    // pointers are valid during the call. The cycle length comes from the options: 256 frames at
    // 48000 Hz print as 5.33 ms.
    std::snprintf(text, sizeof(text),
                  "click latency from %.1f s: %zu clicks, one-way median %.2f ms, p10 %.2f ms, p90 %.2f ms, "
                  "largest %.2f ms; engine estimate %s ms, receive buffer %s ms, cycle %.2f ms",
                  kToneJudgedFromS, clicks.clicks, clicks.median_ms, clicks.p10_ms, clicks.p90_ms,
                  clicks.largest_ms, has_estimate ? std::to_string(to_us).c_str() : "n/a",
                  has_recvbuf ? std::to_string(recvbuf_ms).c_str() : "n/a",
                  1000.0 * m_options.frames / m_options.rate_hz);
    say(text);
}

// Must be called before tearDown(), which cleans the instances and clears the relay and driver
// pointers that are read here.
void Session::reportMembers() {
    for (size_t i = 0; i < m_members.size(); ++i) {
        std::string series;
        for (uint32_t value : m_buffer_series[i]) {
            series += ' ';
            series += std::to_string(value);
        }
        say(m_members[i].name + " receive buffer every 0.5 s (ms):" + series);
    }
    if (m_relay) {
        say("relay: " + std::to_string(m_relay->forwarded()) + " datagrams forwarded, " +
            std::to_string(m_relay->dropped()) + " dropped, " + std::to_string(m_relay->lateForwards()) +
            " more than 1 ms late (largest " + std::to_string(m_relay->maxLatenessUs()) + " us)");
    }
    for (size_t i = 0; i < m_members.size(); ++i) {
        LoopbackMember& member = m_members[i];
        const LoopbackMember& other = m_members[1 - i];
        const rtp_ses::MemberID id(NETC_AF_INET4, other.client_id, 0);
        std::string line = member.name + " hears " + other.name + ":";
        line += describePartner(&member.handle, id);
        {
            // The engine is still running and can add to the reports meanwhile. The lock covers
            // just the reading of the list; the partner query before it and the printing after it
            // are done without it.
            std::lock_guard<std::mutex> lock(member.reports.mutex);
            line += ", " + std::to_string(member.reports.recvbuf_updates.size()) + " buffer updates";
            if (!member.reports.recvbuf_updates.empty()) {
                line += " (last " + std::to_string(member.reports.recvbuf_updates.back().current) + " ms)";
            }
        }
        say(line);
    }
    if (m_tone_check) {
        const ToneCheckFigures figures = m_tone_check->figures();
        // 6000 windows of 10 ms make a minute: 9000 windows are 1.5 minutes, so 3 breaks print as
        // 2.0 per minute. With no window judged the rate is printed as 0.0 instead of dividing by
        // zero.
        const double minutes = static_cast<double>(figures.windows) / 6000.0;
        char text[256];
        std::snprintf(text, sizeof(text),
                      "%s tone check from %.1f s: %llu breaks (%.1f per minute), %llu silent of %llu windows "
                      "of 10 ms",
                      m_members[1].name.c_str(), kToneJudgedFromS,
                      static_cast<unsigned long long>(figures.breaks),
                      minutes > 0 ? static_cast<double>(figures.breaks) / minutes : 0.0,
                      static_cast<unsigned long long>(figures.silent),
                      static_cast<unsigned long long>(figures.windows));
        // Copied out first, because the same buffer is used again for the delay.
        std::string line = text;
        if (figures.has_delay) {
            std::snprintf(text, sizeof(text), ", delay at the end %.1f ms", figures.delay_ms);
            line += text;
        } else {
            line += ", delay at the end n/a";
        }
        say(line);
    }
    if (m_click_check) {
        reportClicks();
    }
    char cpu[128];
    // 1.5 s of CPU time for 30 s of audio prints as 50.0 ms per second, which makes runs of
    // different lengths comparable.
    std::snprintf(cpu, sizeof(cpu), "session cpu: %.3f s for %.1f s of audio, %.1f ms per second of audio",
                  m_session_cpu_s, m_options.seconds, 1000.0 * m_session_cpu_s / m_options.seconds);
    say(cpu);
    if (const std::string driver = MemberWiring::describeDriverStats(m_driver); !driver.empty()) {
        say(driver);
    }
}

// Undoes the start in an order that matters: recording and backing track stop while their
// instances exist, the members leave, and the driver stops before the instances behind its ports
// are cleaned. The room clients, the service and the relay follow, and the log closes last so that
// it can take the messages of the earlier steps.
void Session::tearDown() {
    if (m_recording) {
        m_recording = false;
        if (stopRecording(&m_members[1].handle) != RTP_SES_OK) {
            // Only reported here; run() decides on the recording from recording_error.
            fail("the recording did not close cleanly");
        }
    }
    if (m_backing) {
        m_backing = false;
        stopBackingTrack(&m_members[0].handle);
    }
    if (m_module_started) {
        for (LoopbackMember& member : m_members) {
            // Taken as the mark of an instance that was set up. When startEngine() failed partway,
            // a member it did not reach is skipped here and in the cleaning below.
            if (member.handle.self == &member.handle) {
                rtp_ses_Leave(&member.handle);
            }
        }
    }
    m_audio_path.stop();
    platform_audio_Stop(m_driver);
    m_driver = nullptr;
    if (m_module_started) {
        for (LoopbackMember& member : m_members) {
            if (member.handle.self == &member.handle) {
                rtp_ses_CleanInstance(&member.handle);
            }
        }
        rtp_ses_EndModule();
        m_module_started = false;
    }
    if (m_service) {
        m_service->waitUntilIdle(std::chrono::seconds(10));
    }
    for (LoopbackMember& member : m_members) {
        member.room.reset();
    }
    // After the room clients it created and before the relay its routing callback points to.
    m_service.reset();
    m_relay.reset();
    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(0, 0);
    }
    if (m_log_started) {
        m_log_started = false;
        IVTInternalLog::getSingletonInstance()->end();
    }
}

// The chain stops at the first step that fails, and that step has already printed its reason.
// Member 2 starts to join after member 1's join has succeeded, so the owner is in the room first.
int Session::run() {
    if (!prepareFiles() || !startEngine() || !startDriver() || !join(m_members[0], RTP_SES_JOIN_OWNER) ||
        !join(m_members[1], RTP_SES_JOIN_MEMBER) || !waitForMembers() || !playSession()) {
        tearDown();
        // The sink is missing if prepareFiles() failed before creating it, and then there is no
        // file to remove. Otherwise the incomplete output is closed and deleted; a log already
        // written stays.
        if (m_sink) {
            m_sink->finish(nullptr);
            std::remove(m_output.c_str());
        }
        return 1;
    }
    reportMembers();
    // Before finish(), because the driver writes into the sink until it has been stopped.
    tearDown();
    std::string error;
    if (m_sink->finish(&error) != PLATFORM_AUDIO_OK) {
        fail(error);
        return 1;
    }
    // Read after tearDown() has stopped the recording, so that an error reported while it closes
    // counts too. In this case the output file is kept.
    int32_t recording_error = 0;
    {
        std::lock_guard<std::mutex> lock(m_members[1].reports.mutex);
        recording_error = m_members[1].reports.recording_error;
    }
    if (recording_error != 0) {
        fail("the recording failed: " + describe(static_cast<uint32_t>(recording_error)));
        return 1;
    }
    // Lost frames leave the output with gaps, so the file is deleted and the run counts as failed.
    if (m_sink->framesDropped() != 0) {
        fail("the output lost " + std::to_string(m_sink->framesDropped()) + " frames");
        std::remove(m_output.c_str());
        return 1;
    }
    say("wrote " + std::to_string(m_options.seconds) + " s of " + m_members[1].name + "'s output to " +
        m_output);
    return 0;
}

}  // namespace

// The session lives on this stack frame, so the destructor's tearDown() has finished before the
// exit status reaches the caller.
int runLoopbackSession(const LoopbackOptions& options, std::FILE* out, std::FILE* err) {
    Session session(options, out, err);
    return session.run();
}

}  // namespace VELTRANO::Loopback
