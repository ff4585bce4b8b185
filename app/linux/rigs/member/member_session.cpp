/*
 * Joins a room through the engine, plays a tone into it and writes the sound the engine delivers
 * to a WAV file, judging the partners' tones on the way. runMemberSession builds a Session, whose
 * run() takes the set-up steps in a fixed order, stops at the first that fails, and turns the
 * outcome into an exit code. Three sides meet here: the program's thread runs the steps and
 * prints, the audio driver's thread feeds the sinks, and the engine's reports collect in
 * MemberReports under its mutex. The doorbell wakes the program's thread when there is something
 * to look at. tearDown undoes whatever had been started, in an order that keeps each part alive
 * while another still uses it.
 */
#include "member_session.h"

#include "FileTokenAccount.h"
#include "tone_peaks.h"

#include <engine_port.h>
#include <impaired_sender.h>
#include <member_reports.h>
#include <output_bell.h>
#include <session_media.h>
#include <wiring_util.h>

#include <BroadcasterRoomTokenBus.h>
#include <DeploymentParams.h>
#include <MixedToneBreaks.h>
#include <picojson.h>
#include <IVTRoom.h>
#include <IVTRoomP2PClient.h>
#include <VTFixedUriDataSource.h>
#include <VTRoomP2PClientNSGM.h>
#include <nsgm_md.h>
#include <platform_audio.h>
#include <platform_audio_sources.h>
#include <platform_audio_wav_sink.h>
#include <rtp_ses.h>
#include <rtp_ses_room_internal.h>
#include <vtinternallog.h>

#include <netc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace VELTRANO::Member {

using MemberWiring::describe;
using MemberWiring::describePartner;
using MemberWiring::MemberReports;

namespace {

// The program's thread looks at the socket slots this often while members join. Otherwise it sleeps
// until the engine reports, the output is full, a signal comes or a timed step of its own is due.
constexpr auto kJoinPollPeriod = std::chrono::milliseconds(20);
// Stands for no timed wake-up. waitUntil cuts it down to the time left before its deadline; hold
// passes it on unchanged when no periodic report is asked for.
constexpr auto kNoPeriod = std::chrono::steady_clock::duration::max();
// The failure text in leave() spells out the 10 s, so the two have to change together.
constexpr auto kLeaveWait = std::chrono::seconds(10);
// At 48000 Hz this is about 1.37 s of sound (65536 / 48000), so a tone that stopped earlier than
// that is no longer found.
constexpr size_t kTailFrames = 65536;  // the stretch of output the tone search looks at
// The partners' tones are judged from here on: each newly added partner fades in over 4 s.
constexpr double kTonesJudgedFromS = 5.0;

using Clock = std::chrono::steady_clock;

// Set by requestToneReport and taken by reportNews. It is a flag and not a count: several requests
// before the next look give one report.
std::atomic<bool> g_tone_report_requested{false};

// Cuts off fractions of a millisecond: 2.5 s gives 2500 ms, 0.0004 s gives 0 ms.
std::chrono::milliseconds toMs(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

// %g drops trailing zeros, so 60.0 reads "60 s" and 0.5 reads "0.5 s".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g s", seconds);
    return text;
}

/** The output file, and a copy of the left channel of the last frames it took, kept for the tone search
 *  while the driver still runs; the partners' tones are judged from the arming on. write() runs on the
 *  driver thread and does not allocate. */
class TailSink final : public IPlatformAudioSink {
public:
    // Both pointers are borrowed and have to outlive the sink; breaks may be null, which turns the
    // judging off. The ring gets its full size here so that write() needs no memory later.
    TailSink(PlatformAudio::WavFileSink* file, AudioAnalysis::MixedToneBreaks* breaks)
        : m_file(file), m_breaks(breaks), m_tail(kTailFrames) {}
    // The release store pairs with the acquire load in write(). The tail and the file are armed
    // one after the other, not in one step, so they need not start with the same block.
    void arm() {
        m_armed.store(true, std::memory_order_release);
        m_file->arm();
    }
    void write(const double* interleaved, uint32_t frames) override {
        // The file gets the blocks before the arming too, as it has an arming of its own.
        m_file->write(interleaved, frames);
        if (!m_armed.load(std::memory_order_acquire)) {
            return;
        }
        if (m_breaks != nullptr) {
            m_breaks->push(interleaved, frames, 2);
        }
        // Kept after the file is full too, for tone reports while the room is held; only a reader's copy
        // contends.
        std::lock_guard<std::mutex> lock(m_mutex);
        // In runs up to the ring's end, so the driver's thread neither divides nor wraps a frame.
        for (uint32_t done = 0; done < frames;) {
            // A run ends at the block's end or the ring's end, whichever comes first. With m_next
            // at 65400 and a block of 256 frames, the first run takes 136 frames and the second
            // puts the other 120 at the ring's start.
            const auto run = static_cast<uint32_t>(std::min<size_t>(frames - done, m_tail.size() - m_next));
            double* to = m_tail.data() + m_next;
            // Two samples make a frame, so the frame offset is doubled; the steps of two below
            // then pick the left channel.
            const double* from = interleaved + 2 * size_t{done};
            for (uint32_t i = 0; i < run; ++i) {
                to[i] = from[2 * i];
            }
            done += run;
            m_next += run;
            // m_next has to stay below the ring's size between runs. Left at the size, the next
            // run would be 0 frames long and the loop would not end.
            if (m_next == m_tail.size()) {
                m_next = 0;
            }
        }
        // Grows until the ring is full and then stays at its size, from where each new frame
        // replaces the oldest.
        m_count = std::min(m_count + frames, m_tail.size());
    }
    /** The kept frames, oldest first. */
    std::vector<double> tail() const {
        // The frames are copied out under the lock and returned by value, so the tone search
        // itself runs without holding up the driver's thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> out;
        out.reserve(m_count);
        // Steps back from the next write position by the number of kept frames; the size is added
        // first so that the unsigned sum does not drop below zero. With 256 frames written the
        // start is 0; with a full ring and m_next at 120 it is 120, the oldest frame.
        const size_t start = (m_next + m_tail.size() - m_count) % m_tail.size();
        for (size_t i = 0; i < m_count; ++i) {
            out.push_back(m_tail[(start + i) % m_tail.size()]);
        }
        return out;
    }

private:
    PlatformAudio::WavFileSink* m_file;
    AudioAnalysis::MixedToneBreaks* m_breaks;
    std::atomic<bool> m_armed{false};
    // Guards m_tail, m_next and m_count, which the driver's thread writes and the program's thread
    // reads. Mutable because tail() is const.
    mutable std::mutex m_mutex;
    std::vector<double> m_tail;
    size_t m_next = 0;
    size_t m_count = 0;
};

/** Room events the program reports: its own leaving. */
struct LeaveLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<leaveReason> left;

    // Static because it is registered as a plain function; the log it belongs to comes back
    // through event.owner, as registered in startEngine. Events of other kinds pass without
    // effect.
    static bool receive(RoomEventObject& event) {
        if (event.kind == RoomEventKind::leftRoom) {
            auto* self = static_cast<LeaveLog*>(event.owner);
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->left.push_back(event.leave);
            }
            // Notified after the lock is released, so that the woken thread does not run straight
            // into it.
            self->changed.notify_all();
        }
        return true;
    }
    // Taken before a leave is requested, so that waitBeyond can tell the new entry from earlier
    // ones.
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return left.size();
    }
    /** Waits until more than `before` leaves are logged or `limit` passed. */
    void waitBeyond(size_t before, Clock::duration limit) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before sleeping, so a leave logged between count() and this call
        // ends the wait at once, and a spurious wake-up does not.
        changed.wait_for(lock, limit, [&] { return left.size() > before; });
    }
};

// Meant for a single run(). Its methods run on the program's thread; what other threads touch sits
// in m_reports, m_leave_log and the sinks, each with its own protection. It can be neither copied
// nor moved, because the engine, the driver and the room client hold addresses of its members.
class Session {
public:
    Session(const MemberOptions& options, std::FILE* out, std::FILE* err, const std::atomic<bool>& stop,
            MemberWiring::Doorbell& wake)
        : m_options(options), m_out(out), m_err(err), m_stop(stop), m_wake(wake) {}
    // run() has already torn down on each of its return paths. The flags and pointers cleared
    // there keep this second pass from ending the engine, the room or the log twice.
    ~Session() { tearDown(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    int run();

private:
    // Returns false in every case, so that a step can report its reason and end with one "return
    // fail(...)". The flush brings the line out at once, even into a pipe.
    bool fail(const std::string& text) {
        std::fprintf(m_err, "veltrano-member %s: %s\n", m_options.client_id.c_str(), text.c_str());
        std::fflush(m_err);
        addILog("member " + text, IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return false;
    }
    void say(const std::string& text) {
        std::fprintf(m_out, "%s\n", text.c_str());
        std::fflush(m_out);
        addILog("member " + text, IVTInternalLog::OTHER, IVTInternalLog::INFO);
    }

    // Each step of run() gives its reason through fail() before it returns false, so run() has no
    // text of its own to add.
    bool prepareFiles();
    bool setUpNetwork();
    bool startEngine();
    bool startDriver();
    bool join();
    bool waitForPartners();
    bool playSession();
    void reportPartners();
    void reportTones();
    /** The breaks found in `client_id`'s tone, empty when no --partner-tone names it. */
    std::string partnerBreaks(const std::string& client_id) const;
    /** The disturbed windows that no partner's tone explained. */
    void reportDisturbances();
    /** The figures of every partner added, the concealment its receive buffer made and the audio it dropped
     *  when full, the tones heard and what the impaired sends did: one report of a held room. */
    void reportHeld(double at_s);
    /** Loss and jitter on the sends to partners; the servers' addresses are spared. */
    bool startImpairment();
    // `since` is the phrase put into the printed line, not a time. m_impaired must be set.
    void impairSends(const char* since);
    void hold();
    /** Says what the engine reported since the last call: partners added and removed, its own leave. */
    void reportNews();
    bool engineLeft();
    void leave();
    void tearDown();
    void sampleSlots();
    /** Waits until `done` or the stop, looking again whenever the bell rings and every `period`; false
     *  when stopped or the deadline passed. A pair whose connection failed or was given up is asked for
     *  again by the room client itself. */
    template <typename Done>
    bool waitUntil(Done done, Clock::time_point deadline, Clock::duration period) {
        // The condition is tested before the stop and the deadline, so a condition already met
        // counts as success even when time is up. `done` and reportNews take the reports' mutex
        // themselves; the caller must not hold it.
        while (!done()) {
            sampleSlots();
            reportNews();
            const auto now = Clock::now();
            if (m_stop.load() || now >= deadline) {
                return false;
            }
            // The wait does not run past the deadline: with 5 ms left, a period of 20 ms becomes 5
            // ms.
            m_wake.wait(std::min(period, deadline - now));
        }
        return true;
    }

    // The options, the stop flag and the doorbell are references to the caller's objects and have
    // to outlive the session.
    const MemberOptions& m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    const std::atomic<bool>& m_stop;
    MemberWiring::Doorbell& m_wake;  // rung by the engine's reports, the output and the signals
    // Stays empty when the options name both an output and a log folder and no extra CA.
    std::string m_folder;
    std::string m_output;
    // This flag and the next three tell tearDown what was started. Each is set right after its
    // start and cleared just before the matching end.
    bool m_log_started = false;
    bool m_module_started = false;
    bool m_joined = false;
    bool m_room_started = false;
    // Until this is set, reportNews holds additions back, because waitForPartners prints the first
    // ones with their receive buffers.
    bool m_partners_listed = false;
    // The three counts say how far into the lists of m_reports the printing has come. They serve
    // as offsets into those lists, so nothing may be taken out of the lists during a session.
    size_t m_added_reported = 0;
    size_t m_removed_reported = 0;
    size_t m_leaves_reported = 0;
    // The highest number found at any sampling; a short peak between two samplings is missed.
    uint32_t m_peak_slots = 0;
    Clock::time_point m_join_called;
    double m_session_cpu_s = 0;
    double m_played_s = 0;
    std::unique_ptr<PlatformAudio::ToneSource> m_source;
    std::unique_ptr<PlatformAudio::WavFileSink> m_sink;
    std::unique_ptr<AudioAnalysis::MixedToneBreaks> m_breaks;  // the partners' tones and then our own
    std::unique_ptr<TailSink> m_tail;
    // The driver's sink: the tail, and a ring when the file is full.
    std::unique_ptr<MemberWiring::OutputBell> m_output_bell;
    std::shared_ptr<FileTokenAccount> m_account;
    std::shared_ptr<IVTRoom> m_room;
    LeaveLog m_leave_log;
    // Zeroed at first: tearDown compares its self pointer with its address to tell whether an
    // instance was set up.
    RTP_SES_CTX m_handle{};
    MemberReports m_reports;
    PLATFORM_AUDIO_DRIVER* m_driver = nullptr;
    bool m_recording = false;
    // Outlives the engine: ends the diversion of its sends only once nothing sends any more.
    std::unique_ptr<Impairment::ImpairedSender> m_impaired;
};

// Goes through the whole slot table and counts the slots that give a raw socket.
void Session::sampleSlots() {
    uint32_t active = 0;
    for (uint32_t slot = 0; slot < NETC_SLOT_COUNT; ++slot) {
        int fd = -1;
        if (netc_getRawSocketId(slot, &fd) == NETC_OK) {
            ++active;
        }
    }
    m_peak_slots = std::max(m_peak_slots, active);
}

bool Session::prepareFiles() {
    m_source = std::make_unique<PlatformAudio::ToneSource>(m_options.tone_hz, m_options.tone_amplitude,
                                                           m_options.rate_hz);
    // The folder is needed for a missing output path, for a missing log folder, or to hold the
    // deployment file that names the extra CA.
    if (m_options.output.empty() || m_options.log_folder.empty() || !m_options.ca_file.empty()) {
        m_folder = MemberWiring::makeTempFolder("veltrano-member");
        if (m_folder.empty()) {
            return fail("cannot make a temporary folder");
        }
    }
    m_output = m_options.output.empty() ? m_folder + "/" + m_options.client_id + ".wav" : m_options.output;
    // Without a log folder the log goes into the temporary folder, even when the output has a path
    // of its own.
    const std::string log_folder = m_options.log_folder.empty() ? m_folder : m_options.log_folder;
    // A folder that already exists is fine. mkdir makes a single level, so the parent has to be
    // there.
    if (mkdir(log_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("cannot make the log folder " + log_folder);
    }
    // 10 s at 48000 Hz are 480000 frames. Rounded, not cut, so that a product just under a whole
    // number does not lose a frame.
    const auto frames = static_cast<uint64_t>(std::llround(m_options.seconds * m_options.rate_hz));
    std::string error;
    if (PlatformAudio::WavFileSink::create(m_output, m_options.rate_hz, frames, &m_sink, &error) !=
        PLATFORM_AUDIO_OK) {
        return fail(error);
    }
    if (!m_options.partner_tones.empty()) {
        std::vector<double> tones;
        // The order matters: partnerBreaks asks for the counts by the index in partner_tones. Our
        // own tone therefore goes last, where it shifts no partner.
        for (const auto& [client_id, hz] : m_options.partner_tones) {
            tones.push_back(hz);
        }
        // Our own tone as well: where the output carries it, it is fitted and not read as a break.
        tones.push_back(m_options.tone_hz);
        // The last argument is the frame the judging starts from, 240000 at 48000 Hz. It counts
        // from the arming, since TailSink pushes nothing before that.
        m_breaks = std::make_unique<AudioAnalysis::MixedToneBreaks>(
            m_options.rate_hz, tones.data(), tones.size(),
            static_cast<uint64_t>(kTonesJudgedFromS * m_options.rate_hz));
    }
    // Built from the inside out, as each sink keeps a plain pointer to the one before: the driver
    // writes to the bell, the bell to the tail, the tail to the file.
    m_tail = std::make_unique<TailSink>(m_sink.get(), m_breaks.get());
    m_output_bell = std::make_unique<MemberWiring::OutputBell>(m_tail.get(), m_sink.get(), &m_wake);
    if (!m_options.ca_file.empty()) {
        // The service's and the rendezvous server's certificates are checked against this CA as well.
        const std::string deployment = m_folder + "/deployment.json";
        std::ofstream file(deployment);
        // picojson quotes and escapes the option's text, so a quote or backslash in it still gives
        // valid JSON.
        file << "{\"trusted_CAs\": " << picojson::value(m_options.ca_file).serialize() << "}\n";
        if (!file.good()) {
            return fail("cannot write " + deployment);
        }
        qlconstparam::setDeploymentFile(deployment);
    }
    auto log = IVTInternalLog::getSingletonInstance();
    // The log is given a folder that ends in a slash: "/tmp/a" becomes "/tmp/a/". back() is
    // allowed because log_folder cannot be empty here; without the option it is the temporary
    // folder, whose failure has already ended this step.
    log->start(log_folder.back() == '/' ? log_folder : log_folder + "/");
    m_log_started = true;
    say("internal log in " + log_folder);
    return true;
}

bool Session::setUpNetwork() {
    // Each NAME=ADDRESS pair has to hold an IPv4 address; the first that does not parse ends the
    // set-up. This runs before the engine starts, so the names are in place for its first
    // connection.
    for (const auto& [name, text] : m_options.host_addresses) {
        netc_addr addr{};
        if (netc_pton(NETC_AF_INET4, text.c_str(), &addr) != NETC_OK) {
            return fail("not an address: " + text);
        }
        VTRoomP2PClientNSGM::setHostAddress(name, addr);
    }
    if (!m_options.local_address.empty()) {
        netc_addr addr{};
        if (netc_pton(NETC_AF_INET4, m_options.local_address.c_str(), &addr) != NETC_OK) {
            return fail("not an address: " + m_options.local_address);
        }
        // Every manager socket and the media sockets on its paths bind to this address; a process with its
        // own loopback address never looks for a gateway.
        nsgm_md_set_local_addr(&addr);
        IVTRoomP2PClient::setLocalNetworkOnly(true);
    }
    // A room service on this machine means a room on this machine: nothing may look for a gateway either.
    const std::string service_host = m_options.service.substr(0, m_options.service.rfind(':'));
    // The host was cut at the last colon, so "[::1]:443" gives "[::1]" and not a piece of the
    // address. The rfind from position 0 is a prefix test and covers addresses such as 127.0.0.11.
    if (service_host == "localhost" || service_host.rfind("127.", 0) == 0 || service_host == "[::1]") {
        IVTRoomP2PClient::setLocalNetworkOnly(true);
    }
    return !m_options.impairs || startImpairment();
}

void Session::impairSends(const char* since) {
    m_impaired->impair(m_options.jitter_ms, m_options.drop_percent);
    say(std::string("sends to partners ") + since + ": jitter 0 to " + std::to_string(m_options.jitter_ms) +
        " ms, " + std::to_string(m_options.drop_percent) + " % lost");
}

bool Session::startImpairment() {
    std::vector<netc_addr> spared;
    std::vector<std::string> texts{m_options.service.substr(0, m_options.service.rfind(':'))};
    for (const auto& [name, text] : m_options.host_addresses) {
        texts.push_back(text);
    }
    // Texts that are not IPv4 addresses are passed over without an error. A service given by name
    // adds nothing itself; the address in its --resolve entry does.
    for (const std::string& text : texts) {
        netc_addr addr{};
        if (netc_pton(NETC_AF_INET4, text.c_str(), &addr) == NETC_OK) {
            spared.push_back(addr);
        }
    }
    std::string error;
    // Each member its own sequence of losses and delays.
    const auto seed = static_cast<uint32_t>(std::hash<std::string>{}(m_options.client_id));
    m_impaired = Impairment::ImpairedSender::start(seed, std::move(spared), &error);
    if (m_impaired == nullptr) {
        return fail(error);
    }
    if (m_options.impair_join) {
        impairSends("from the start");
    }
    return true;
}

bool Session::startEngine() {
    // Has to be set before the module starts. The setting belongs to no handle, so tearDown puts
    // it back to 0 for whatever runs later in the process.
    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(m_options.cert_key_bits, 2);
    }
    uint32_t result = rtp_ses_InitModule();
    if (result != RTP_SES_OK) {
        return fail("engine start failed: " + describe(result));
    }
    m_module_started = true;
    // Filled in before the instance gets the pointer to m_reports, since its callbacks may run
    // from then on.
    m_reports.recvbuf_floor_ms = m_options.recvbuf_floor_ms;
    m_reports.doorbell = &m_wake;
    const RTP_SES_NOTIFYFUNCS table = m_reports.table();
    result = rtp_ses_SetupInstance(&m_handle, {&table, &m_reports});
    if (result != RTP_SES_OK) {
        return fail("instance set-up failed: " + describe(result));
    }
    // The room client asks for token refreshes on the main bus, where the file-token account answers.
    BroadcasterRoomTokenBus::attachMainBroadcaster();
    m_room = createIVTRoomInstance();
    // Set before anything else can fail, so that tearDown finalizes the room instance even when
    // the token or the connection is refused.
    m_room_started = true;
    m_room->setURIDataSource(std::make_shared<VTFixedUriDataSource>(m_options.service));
    m_account = FileTokenAccount::create(
        m_options.user_id, m_options.client_id, m_options.token_file, [this](bool has_token) {
            say(has_token ? "access token read again from " + m_options.token_file
                          : "no access token: " + m_account->lastError());
        });
    // Looked at before prepare(), so that an unreadable token is reported with its own reason and
    // not as a refused connection.
    if (m_account->getAccessToken().empty()) {
        return fail("no access token: " + m_account->lastError());
    }
    m_room->setAccountDataSource(m_account);
    // Registered before the connection is made, so that no leave can slip by unlogged.
    m_room->addRoomEventReceiver(LeaveLog::receive, &m_leave_log);
    if (!m_room->prepare()) {
        return fail("the room service at " + m_options.service + " did not accept the connection");
    }
    result = rtp_ses_SetVTRoomParams(&m_handle, {m_account, m_room, m_room});
    if (result != RTP_SES_OK) {
        return fail("room parameters refused: " + describe(result));
    }
    result = MemberWiring::prepareEngineDevice(&m_handle, m_options.rate_hz);
    if (result != RTP_SES_OK) {
        return fail("device set-up failed: " + describe(result));
    }
    return true;
}

bool Session::startDriver() {
    PLATFORM_AUDIO_PRM prm = platform_audio_ParamDefault();
    prm.rate_hz = m_options.rate_hz;
    prm.frames = m_options.frames;
    prm.stream_count = 1;
    // The driver runs from here on, before the room is joined. Sound passes through the sinks
    // during the join, but the tail keeps none of it until playSession arms it.
    prm.streams[0] = {MemberWiring::makeEnginePort(&m_handle, !m_options.record.empty()), m_source.get(),
                      m_output_bell.get()};
    const uint32_t result = platform_audio_Start(prm, &m_driver);
    if (result != PLATFORM_AUDIO_OK) {
        return fail(std::string("audio driver did not start: ") + platform_audio_ErrorName(result));
    }
    char text[160];
    std::snprintf(text, sizeof(text), "audio: %u Hz, %u frames per cycle, codec %u, tone %.1f Hz",
                  m_options.rate_hz, m_options.frames, m_options.codec, m_options.tone_hz);
    say(text);
    return true;
}

bool Session::join() {
    RTP_SES_JOININFO info;
    info.room_id = m_options.room;
    info.password = m_options.password;
    info.own_fmt = {m_options.rate_hz, 2, 16};
    info.own_codec = static_cast<RTP_SES_CODEC>(m_options.codec);
    info.mode = m_options.owner ? RTP_SES_JOIN_OWNER : RTP_SES_JOIN_MEMBER;
    // Taken before the call so that the time the call itself needs counts as part of the join.
    m_join_called = Clock::now();
    const uint32_t result = rtp_ses_Join(&m_handle, &info);
    if (result != RTP_SES_OK) {
        return fail("join refused: " + describe(result));
    }
    // Set as soon as the request is accepted, before its result is known, so that tearDown also
    // leaves after a join that failed or timed out.
    m_joined = true;
    const bool has_result = waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m_reports.mutex);
            return !m_reports.join_results.empty();
        },
        Clock::now() + toMs(m_options.join_timeout_s), kJoinPollPeriod);
    int32_t outcome = 0;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        if (!has_result || m_reports.join_results.empty()) {
            return fail("no join result within " + secondsText(m_options.join_timeout_s));
        }
        outcome = m_reports.join_results.front();
    }
    if (outcome != 0) {
        return fail("join failed with result " + std::to_string(outcome));
    }
    say("joined " + m_options.room);
    return true;
}

bool Session::waitForPartners() {
    // This member counts in expect_members: 10 members mean 9 partners. With 0 or 1 nothing is
    // expected and the wait below ends at once.
    const size_t expected = m_options.expect_members > 0 ? m_options.expect_members - 1 : 0;
    // Counted from the call of the join and not from now: if the join took 20 s of a 60 s limit,
    // the partners have the other 40 s.
    const auto deadline = m_join_called + toMs(m_options.join_timeout_s);
    const auto addedWell = [this] {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        size_t good = 0;
        for (const auto& added : m_reports.added) {
            good += added.info.result == 0 ? 1 : 0;
        }
        return good;
    };
    const bool complete = waitUntil([&] { return addedWell() >= expected; }, deadline, kJoinPollPeriod);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_join_called);
    std::vector<MemberReports::Added> added;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        // Copied so that the printing below runs without the mutex, which the engine's callbacks
        // need to add their reports.
        added = m_reports.added;
    }
    for (const auto& entry : added) {
        say("added " + entry.member.clientId() + ": add_member " +
            std::to_string(static_cast<int32_t>(entry.info.result)) + " slot " +
            std::to_string(entry.info.slot) + ", receive buffer " +
            std::to_string(entry.info.recvbuf.current) + " ms");
    }
    // Counts what the copy held, so that an addition that arrived since is left for reportNews,
    // which may print additions from the next line on.
    m_added_reported = std::max(m_added_reported, added.size());
    m_partners_listed = true;
    // Only partners added with result 0 count: a failed addition is no partner heard.
    const size_t good = addedWell();
    // Tested after the list is printed, so that a failed wait still shows the result code of each
    // addition.
    if (!complete) {
        return fail("partners added: " + std::to_string(good) + " of " + std::to_string(expected) +
                    (m_stop.load() ? " when stopped" : " within " + secondsText(m_options.join_timeout_s)));
    }
    say("partners added: " + std::to_string(good) + " of " + std::to_string(expected) +
        ", join to last partner " + std::to_string(waited.count()) + " ms");
    if (m_impaired && !m_options.impair_join) {
        // Loss and jitter from the complete room on, unless the join is to be tried under them too.
        impairSends("from now on");
    }
    return true;
}

bool Session::playSession() {
    // Set before the arming, so that the file cannot fill up before the bell knows when to ring.
    // The wait below has no polling period and relies on that ring.
    m_output_bell->ringAt(m_sink->limitFrames());
    m_tail->arm();
    if (!m_options.record.empty()) {
        std::string step;
        const uint32_t result = MemberWiring::startRecording(&m_handle, m_options.record, &step);
        if (result != RTP_SES_OK) {
            return fail("the recording did not start (" + step + "): " + describe(result));
        }
        m_recording = true;
        say("recording to " + m_options.record);
    }
    // Read after the recording has started, so that its set-up does not count as the session's
    // processor time.
    const double cpu_at_start = MemberWiring::processCpuSeconds();
    const auto start = Clock::now();
    // Blocks are taken in real time; a stalled driver must not keep the program alive.
    const auto limit = start + toMs(m_options.seconds + 30.0);
    // The limit lies 30 s beyond the wanted length, so 10 s of output may take up to 40 s. Without
    // a period the thread sleeps between rings, and polling adds nothing to the processor time
    // measured here.
    const bool full = waitUntil([&] { return m_sink->isFull(); }, limit, kNoPeriod);
    // From the frames the file took, not from the option, so that an early stop gives the true
    // length.
    m_played_s = static_cast<double>(m_sink->framesTaken()) / m_options.rate_hz;
    m_session_cpu_s = MemberWiring::processCpuSeconds() - cpu_at_start;
    // A stop is no failure: the shorter output is still reported on and kept.
    if (!full && !m_stop.load()) {
        return fail("the audio driver took too long to deliver " + secondsText(m_options.seconds));
    }
    return true;
}

// Lists failed additions as well, with their result codes, whereas reportHeld leaves them out.
void Session::reportPartners() {
    std::vector<MemberReports::Added> added;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        added = m_reports.added;
    }
    for (const auto& entry : added) {
        rtp_ses::MemberID id = entry.member;
        say("partner " + entry.member.clientId() + ": add_member " +
            std::to_string(static_cast<int32_t>(entry.info.result)) + describePartner(&m_handle, id) +
            partnerBreaks(entry.member.clientId()));
    }
    reportDisturbances();
    char cpu[160];
    // Example: 0.5 s of processor time for 10 s of audio gives 50 ms per second. The test for 0
    // covers a stop before the first frame was taken.
    std::snprintf(cpu, sizeof(cpu), "session cpu: %.3f s for %.1f s of audio, %.1f ms per second of audio",
                  m_session_cpu_s, m_played_s, m_played_s > 0 ? 1000.0 * m_session_cpu_s / m_played_s : 0.0);
    say(cpu);
    if (const std::string driver = MemberWiring::describeDriverStats(m_driver); !driver.empty()) {
        say(driver);
    }
}

std::string Session::partnerBreaks(const std::string& client_id) const {
    if (!m_breaks) {
        return {};
    }
    for (size_t i = 0; i < m_options.partner_tones.size(); ++i) {
        if (m_options.partner_tones[i].first != client_id) {
            continue;
        }
        // The index in partner_tones is also the tone's index in m_breaks, because prepareFiles
        // pushed the tones in that order. For an id named twice the first entry counts.
        const AudioAnalysis::ToneBreakCounts counts = m_breaks->counts(i);
        char text[160];
        // Starts with a comma because the callers append it to a partner's line.
        std::snprintf(
            text, sizeof(text),
            ", breaks in its %.0f Hz tone after %.0f s: %llu in %llu windows of %.0f ms (%llu silent)",
            m_options.partner_tones[i].second, kTonesJudgedFromS,
            static_cast<unsigned long long>(counts.breaks), static_cast<unsigned long long>(counts.windows),
            1000.0 * m_breaks->windowSeconds(), static_cast<unsigned long long>(counts.silent));
        return text;
    }
    return {};
}

void Session::reportDisturbances() {
    if (!m_breaks) {
        return;
    }
    char text[160];
    std::snprintf(
        text, sizeof(text),
        "tone judgement after %.0f s: %llu disturbed windows, %llu breaks no partner's tone explains",
        kTonesJudgedFromS, static_cast<unsigned long long>(m_breaks->disturbedWindows()),
        static_cast<unsigned long long>(m_breaks->unattributedBreaks()));
    say(text);
}

void Session::reportTones() {
    // Room for every partner's tone and the side peaks that concealment around losses adds to each.
    const size_t partners = m_options.expect_members > 0 ? m_options.expect_members - 1 : 0;
    // Searches the kept tail and not the whole file, so it shows what sounded last. The number of
    // peaks is at least 12 and grows with the room: 3 partners give 12, 9 partners give 27.
    const std::vector<TonePeak> peaks = findTonePeaks(m_tail->tail(), m_options.rate_hz, 50.0, 5000.0, 30.0,
                                                      std::max<size_t>(12, 3 * partners));
    std::string line = "tones in output:";
    for (const TonePeak& peak : peaks) {
        char text[64];
        std::snprintf(text, sizeof(text), " %.1f Hz", peak.frequency_hz);
        line += text;
    }
    say(peaks.empty() ? line + " none" : line);
}

// at_s counts from the start of the hold, not from the join or the output.
void Session::reportHeld(double at_s) {
    std::vector<MemberReports::Added> added;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        added = m_reports.added;
    }
    char at[32];
    std::snprintf(at, sizeof(at), "report %.0f s:", at_s);
    for (const auto& entry : added) {
        // A failed addition left no partner to ask figures for.
        if (entry.info.result != 0) {
            continue;
        }
        rtp_ses::MemberID id = entry.member;
        uint32_t written = 0;
        uint32_t read = 0;
        const uint32_t result = rtp_ses_GetConcealCount(&m_handle, id, &written, &read);
        uint32_t cuts = 0;
        uint32_t dropped = 0;
        const uint32_t overflow_result = rtp_ses_GetOverflowCount(&m_handle, id, &cuts, &dropped);
        say(std::string(at) + " partner " + entry.member.clientId() + ":" + describePartner(&m_handle, id) +
            partnerBreaks(entry.member.clientId()) +
            MemberWiring::pairFigure(result, "concealed samples", written, " on losses, ", read,
                                     " on underruns") +
            MemberWiring::pairFigure(overflow_result, "full buffer", cuts, " times, ", dropped,
                                     " oldest samples dropped"));
    }
    // Present only when the options ask for loss or jitter.
    if (m_impaired) {
        const auto& figures = m_impaired->figures();
        say(std::string(at) + " impaired sends: " + std::to_string(figures.forwarded()) + " sent, " +
            std::to_string(figures.dropped()) + " lost, " + std::to_string(figures.lateForwards()) +
            " more than 1 ms late (largest " + std::to_string(figures.maxLatenessUs()) + " us), " +
            std::to_string(m_impaired->spared()) + " to the servers unimpaired");
    }
    if (const std::string driver = MemberWiring::describeDriverStats(m_driver); !driver.empty()) {
        say(std::string(at) + " " + driver);
    }
    reportTones();
}

// Copies the new entries under the mutex and prints them after releasing it. Both waitUntil and
// hold call it on every pass, which is how news gets printed during a wait.
void Session::reportNews() {
    std::vector<MemberReports::Added> added;
    std::vector<rtp_ses::MemberID> removed;
    std::vector<int32_t> leaves;
    {
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        // Additions only once waitForPartners has listed the first ones itself.
        if (m_partners_listed) {
            added.assign(m_reports.added.begin() +
                             static_cast<std::ptrdiff_t>(std::min(m_added_reported, m_reports.added.size())),
                         m_reports.added.end());
        }
        removed.assign(m_reports.removed.begin() + static_cast<std::ptrdiff_t>(m_removed_reported),
                       m_reports.removed.end());
        leaves.assign(m_reports.left_join_ids.begin() + static_cast<std::ptrdiff_t>(m_leaves_reported),
                      m_reports.left_join_ids.end());
    }
    for (const auto& entry : added) {
        say("added " + entry.member.clientId() + ": add_member " +
            std::to_string(static_cast<int32_t>(entry.info.result)) + " slot " +
            std::to_string(entry.info.slot));
    }
    // While additions are held back the copy is empty and the count stays where it is;
    // waitForPartners then moves it past the ones it printed.
    m_added_reported += added.size();
    for (const auto& member : removed) {
        say("removed " + member.clientId());
    }
    m_removed_reported += removed.size();
    for (int32_t join_id : leaves) {
        say("the engine left the room, join id " + std::to_string(join_id));
    }
    m_leaves_reported += leaves.size();
    // Reads and clears in one step, so a request that arrives while the tones are being searched
    // gets a report of its own.
    if (g_tone_report_requested.exchange(false)) {
        reportTones();
    }
}

// True from the first leave the engine reports. The cause is not told here; run() looks it up in
// m_leave_log.
bool Session::engineLeft() {
    std::lock_guard<std::mutex> lock(m_reports.mutex);
    return !m_reports.left_join_ids.empty();
}

// Returns at once without --hold or after a stop. Otherwise it ends with the stop flag or when the
// engine leaves the room by itself.
void Session::hold() {
    if (!m_options.hold || m_stop.load()) {
        return;
    }
    say("holding the room until SIGINT or SIGTERM");
    const auto start = Clock::now();
    auto next_report = start + toMs(m_options.report_every_s);
    while (!m_stop.load() && !engineLeft()) {
        sampleSlots();
        reportNews();
        const auto now = Clock::now();
        Clock::duration wait = kNoPeriod;
        if (m_options.report_every_s > 0) {
            if (now >= next_report) {
                // Moved on from the planned time and not from now, so that delays do not add up:
                // with a period of 5 s, a report made at 5.3 s is still followed by one due at 10
                // s.
                next_report += toMs(m_options.report_every_s);
                reportHeld(std::chrono::duration<double>(now - start).count());
            }
            // The clock is read again because the report itself took time. If the next one is
            // already due, the wait is zero, not negative.
            wait = std::min(wait,
                            std::max<Clock::duration>(next_report - Clock::now(), Clock::duration::zero()));
        }
        m_wake.wait(wait);
    }
    // The leave that ended the loop may have arrived after the last look, so the news is printed
    // once more.
    reportNews();
}

void Session::leave() {
    if (!m_joined) {
        return;
    }
    m_joined = false;
    // Counted before the request, so that a leave logged while the call still runs is taken for
    // the new one.
    const size_t before = m_leave_log.count();
    rtp_ses_Leave(&m_handle);
    m_leave_log.waitBeyond(before, kLeaveWait);
    std::lock_guard<std::mutex> lock(m_leave_log.mutex);
    if (m_leave_log.left.size() > before) {
        // The newest entry is the answer to this request. The reference stays valid because the
        // lock is held while it is printed.
        const leaveReason& reason = m_leave_log.left.back();
        say("left " + reason.roomId + ": code " + std::to_string(reason.code) + " (" + reason.message + ")");
    } else {
        fail("no leave reported within 10 s");
    }
}

// The order is the point. The recording closes while the instance still exists, and the leave is
// awaited while the room client can still report it. The driver stops before the instance its port
// uses is cleaned, and the log ends last so that it takes the messages of all the steps. A failed
// step is reported and the rest still run.
void Session::tearDown() {
    if (m_recording) {
        m_recording = false;
        if (MemberWiring::stopRecording(&m_handle) == RTP_SES_OK) {
            say("recording closed: " + m_options.record);
        } else {
            fail("the recording did not close cleanly");
        }
    }
    leave();
    platform_audio_Stop(m_driver);
    m_driver = nullptr;
    // The module may have started without an instance being set up; then there is nothing to clean
    // here, though the module still has to end.
    if (m_module_started && m_handle.self == &m_handle) {
        rtp_ses_CleanInstance(&m_handle);
    }
    if (m_room) {
        // Leave first, while the data sources are still there; then let them go.
        m_room->delRoomEventReceiver(LeaveLog::receive);
        m_room->cleanUp();
        m_room->setURIDataSource({});
        m_room->setAccountDataSource({});
        m_room.reset();
    }
    // A flag of its own, since m_room has already been let go above and can no longer tell.
    if (m_room_started) {
        m_room_started = false;
        finalizeIVTRoomInstance();
    }
    if (m_module_started) {
        m_module_started = false;
        rtp_ses_EndModule();
    }
    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(0, 0);
    }
    m_impaired.reset();
    if (m_log_started) {
        m_log_started = false;
        IVTInternalLog::getSingletonInstance()->end();
    }
}

// Returns 0 for a complete session, 1 when a step or the output failed, and 3 when the engine left
// the room by itself.
int Session::run() {
    if (!prepareFiles() || !setUpNetwork() || !startEngine() || !startDriver() || !join() ||
        !waitForPartners()) {
        sampleSlots();
        say("peak socket slots: " + std::to_string(m_peak_slots) + " of " + std::to_string(NETC_SLOT_COUNT));
        tearDown();
        // Null when prepareFiles failed before the file was made. Otherwise the file holds no
        // session and is removed, so the error of finish() does not matter.
        if (m_sink) {
            m_sink->finish(nullptr);
            std::remove(m_output.c_str());
        }
        return 1;
    }
    if (!playSession()) {
        // Torn down first, because the driver's thread writes to the sink until it is stopped.
        // Unlike after a failed set-up, the file stays with the frames it took.
        tearDown();
        m_sink->finish(nullptr);
        return 1;
    }
    // Printed before the hold and the tear-down, while the engine can still be asked about its
    // partners.
    reportPartners();
    reportTones();
    say("output written: " + m_output);
    hold();
    sampleSlots();
    say("peak socket slots: " + std::to_string(m_peak_slots) + " of " + std::to_string(NETC_SLOT_COUNT));
    // Asked before tearDown requests a leave, so an entry found here is not the answer to a
    // request of this program.
    if (engineLeft()) {
        // Nothing of ours is in the room any more: no leave to wait for.
        m_joined = false;
        std::string reason = "no reason reported";
        {
            std::lock_guard<std::mutex> lock(m_leave_log.mutex);
            // The service's or the restore's reason, not the engine's own leave request that followed it.
            for (const leaveReason& left : m_leave_log.left) {
                if (left.code != leaveReason::kOwnRequest) {
                    reason = "code " + std::to_string(left.code) + " (" + left.message + ")";
                    break;
                }
                // An own request is remembered but the search goes on: it stays the answer only if
                // no entry with another code follows.
                reason = "code " + std::to_string(left.code) + " (" + left.message + ")";
            }
        }
        fail("the engine left " + m_options.room + ": " + reason);
        tearDown();
        m_sink->finish(nullptr);
        return 3;
    }
    tearDown();
    std::string error;
    // Here the output is the result of the run, so unlike on the failure paths an error in closing
    // it decides the exit code.
    if (m_sink->finish(&error) != PLATFORM_AUDIO_OK) {
        fail(error);
        return 1;
    }
    if (m_sink->framesDropped() != 0) {
        fail("the output lost " + std::to_string(m_sink->framesDropped()) + " frames");
        return 1;
    }
    int32_t recording_error = 0;
    {
        // Read after tearDown has closed the recording, so that an error reported during the
        // closing counts too.
        std::lock_guard<std::mutex> lock(m_reports.mutex);
        recording_error = m_reports.recording_error;
    }
    if (recording_error != 0) {
        fail("the recording failed: " + describe(static_cast<uint32_t>(recording_error)));
        return 1;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "wrote %.1f s of output to ", m_played_s);
    say(text + m_output);
    return 0;
}

}  // namespace

// Just stores the flag and does not wake the program's thread; the report comes with that thread's
// next look at the news.
void requestToneReport() {
    g_tone_report_requested.store(true);
}

// Blocks until the session is over. The Session lives on this stack frame, so the engine and the
// driver have been shut down when the call returns.
int runMemberSession(const MemberOptions& options, std::FILE* out, std::FILE* err,
                     const std::atomic<bool>& stop, MemberWiring::Doorbell& wake) {
    Session session(options, out, err, stop, wake);
    return session.run();
}

}  // namespace VELTRANO::Member
