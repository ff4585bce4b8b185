// One member of a NAT test, run in its own namespace: finds a path to the other member, then does with
// it what the room client and the session engine will do, and prints what happened as lines.
//
//   nat_member --text OWN --peer-text OTHER [--deployment FILE] [--log FOLDER] PATH
//   PATH is either the manager's member connection:
//       --server ADDR:PORT --server-name NAME --realm N --group NAME [--ipv6-ext 0|1]
//       [--portcheck ADDR:PORT,ADDR:PORT] [--wait-ms N]
//   or known addresses (no manager): --local ADDR:PORT --remote ADDR:PORT
//
// Lines out: "fingerprint FP", "joined ID", "event N ID", "sockets N" (socket slots in use),
// "still_joined 0|1", "export LOCAL_ADDR LOCAL_PORT MEMBER_ADDR MEMBER_PORT", "keeper_add 0|1",
// "dtls succeeded|failed", "media_ready", "srtp_sent N", "srtp_received N garbled G", "error TEXT",
// "done". Lines in (standard input): "peer_fingerprint FP", "send", "quit".
//
// The hand-over: the exported socket is deleted, the pair (the export's local source address and local
// port, the member's address and port) goes to the UDP port keeper while the fingerprints are exchanged,
// then the keeper lets go of the port and the member's audio RTP session binds it, carries the DTLS-SRTP
// handshake beside its RTP through the session IO list, and is keyed with the agreed keys. Each counted
// SRTP packet carries a marker and its index, so a packet counts only when it arrived and unprotected
// into exactly what was sent.
#include <DeploymentParams.h>
#include <DtlsSrtpAgreement.h>
#include <IRTPSESSessionManager.h>
#include <IVTUDPPortKeeper.h>
#include <VTRTPSESIOList.h>
#include <VTRTPSESSessionIO.h>
#include <VTRTPSESUnknownData.h>
#include <log_if.h>
#include <netc.h>
#include <nsgm.h>
#include <rtp.h>
#include <rtp_aud.h>
#include <rtp_aud_dev.h>
#include <vtinternallog.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCountedPackets = 500;
constexpr uint32_t kDevice = 1;
constexpr uint32_t kFramesPerBlock = 240;  // 5 ms at 48 kHz
constexpr uint32_t kBlockBytes = kFramesPerBlock * 2 * 2;
constexpr std::array<uint8_t, 8> kMarker = {'V', 'T', 'N', 'A', 'T', 'S', 'R', 'T'};

std::mutex g_out_mutex;

void say(const std::string& line) {
    const std::lock_guard<std::mutex> lock(g_out_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

/** Lines from standard input, read on a thread of their own so that waits can have deadlines. */
class Input {
public:
    Input() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(line);
                }
                m_changed.notify_all();
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_closed = true;
            }
            m_changed.notify_all();
        }).detach();
    }
    /** The next line starting with `word` (the rest after it), or empty at the deadline or at the end. */
    std::string waitFor(const std::string& word, std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto until = Clock::now() + deadline;
        for (;;) {
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                if (it->rfind(word, 0) == 0) {
                    std::string rest = it->substr(word.size());
                    m_lines.erase(it);
                    return rest.empty() ? " " : rest;
                }
            }
            if (m_closed || m_changed.wait_until(lock, until) == std::cv_status::timeout) {
                return {};
            }
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_lines;
    bool m_closed = false;
};

/** The payload coder of the counted packets: a marker and the packet's index (and its complement). */
struct CountingCodec {
    std::atomic<uint32_t> next_index{0};
    std::array<std::atomic<uint8_t>, kCountedPackets> seen{};
    std::atomic<uint32_t> valid{0};
    std::atomic<uint32_t> garbled{0};

    void reset() {
        next_index.store(0);
        for (auto& s : seen) {
            s.store(0);
        }
        valid.store(0);
        garbled.store(0);
    }
};

void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t countingEncode(RTP_AUD_CODEC_IO* io) {
    if (io == nullptr || io->ctx == nullptr || io->out_cap < 16 || io->in_len == 0) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    auto* codec = static_cast<CountingCodec*>(io->ctx);
    const uint32_t index = codec->next_index.fetch_add(1);
    std::memcpy(io->out, kMarker.data(), kMarker.size());
    put32(io->out + 8, index);
    put32(io->out + 12, ~index);
    io->consumed = io->in_len;
    io->produced = 16;
    return RTP_AUD_CODEC_OK;
}

uint32_t countingDecode(RTP_AUD_CODEC_IO* io) {
    if (io == nullptr || io->ctx == nullptr || io->in_len == 0 || io->out_cap < kBlockBytes) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    auto* codec = static_cast<CountingCodec*>(io->ctx);
    const bool marked = io->in_len >= 16 && std::memcmp(io->in, kMarker.data(), kMarker.size()) == 0 &&
                        get32(io->in + 8) == ~get32(io->in + 12);
    const uint32_t index = marked ? get32(io->in + 8) : kCountedPackets;
    if (index < kCountedPackets) {
        if (codec->seen[index].exchange(1) == 0) {
            codec->valid.fetch_add(1);
        }
    } else {
        codec->garbled.fetch_add(1);
    }
    std::memset(io->out, 0, kBlockBytes);
    io->consumed = io->in_len;
    io->produced = kBlockBytes;
    return RTP_AUD_CODEC_OK;
}

bool parseEndpoint(const std::string& text, netc_endpoint& out) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    out = {};
    out.port = static_cast<uint16_t>(std::stoul(text.substr(colon + 1)));
    return netc_pton(NETC_AF_INET4, address.c_str(), &out.addr) == 0 ||
           netc_pton(NETC_AF_INET6, address.c_str(), &out.addr) == 0;
}

std::string text(const netc_addr& addr) {
    char buffer[NETC_ADDR_TEXT_BYTES] = "?";
    netc_ntop(&addr, buffer, sizeof buffer);
    return buffer;
}

uint32_t socketsInUse() {
    uint32_t used = 0;
    for (uint32_t slot = 0; slot < NETC_SLOT_COUNT; ++slot) {
        netc_sock_stats stats{};
        if (netc_getSockStats(slot, &stats) == 0) {
            ++used;
        }
    }
    return used;
}

/** The manager's callbacks, handed to the main thread. */
struct ManagerEvents {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t join_result = 0xFFFFFFFFu;
    bool joined = false;
    std::vector<std::pair<uint32_t, uint32_t>> events;  // (event, member id)

    static ManagerEvents& instance() {
        static ManagerEvents events;
        return events;
    }
    static void onResult(uint32_t /*handle*/, NSGM_FNCD what, uint32_t result) {
        if (what != NSGM_FNCD_JOIN) {
            return;
        }
        ManagerEvents& e = instance();
        {
            const std::lock_guard<std::mutex> lock(e.mutex);
            e.join_result = result;
            e.joined = true;
        }
        e.changed.notify_all();
    }
    static void onEvent(uint32_t /*handle*/, NSGM_EVCD event, void* data) {
        uint32_t member = 0;
        if ((event == NSGM_EVCD_MEMBER_CONNECTED || event == NSGM_EVCD_MEMBER_LEFT ||
             event == NSGM_EVCD_MEMBER_FAILED) &&
            data != nullptr) {
            member = static_cast<const nsgm_member_info*>(data)->member_id;
        }
        if (event == NSGM_EVCD_DATA || event == NSGM_EVCD_GROUP_DATA) {
            return;
        }
        say("event " + std::to_string(event) + " " + std::to_string(member));
        ManagerEvents& e = instance();
        {
            const std::lock_guard<std::mutex> lock(e.mutex);
            e.events.emplace_back(event, member);
        }
        e.changed.notify_all();
    }
    /** The first event 1 or 3 (or 4), waiting at most `deadline`; {0, 0} when none came. */
    std::pair<uint32_t, uint32_t> waitOutcome(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex);
        std::pair<uint32_t, uint32_t> found{0, 0};
        changed.wait_for(lock, deadline, [&] {
            for (const auto& ev : events) {
                if (ev.first == NSGM_EVCD_MEMBER_CONNECTED || ev.first == NSGM_EVCD_MEMBER_FAILED ||
                    ev.first == NSGM_EVCD_LEFT_GROUP) {
                    found = ev;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
};

struct Options {
    std::map<std::string, std::string> values;
    std::string get(const std::string& name, const std::string& fallback = {}) const {
        const auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    bool has(const std::string& name) const { return values.count(name) != 0; }
};

/** The path the manager found (or the known one), after the exported socket is gone. */
struct Path {
    netc_endpoint local{};
    netc_endpoint remote{};
};

/** Joins, waits for the member's outcome and exports it. False when there is nothing to hand over. */
bool connectByManager(const Options& options, Path& path, uint32_t& handle) {
    nsgm_group_param p{};
    if (!parseEndpoint(options.get("--server"), p.server)) {
        say("error bad --server");
        return false;
    }
    std::snprintf(p.server_name, sizeof p.server_name, "%s", options.get("--server-name").c_str());
    p.realm_id = static_cast<uint32_t>(std::stoul(options.get("--realm", "7")));
    std::snprintf(p.group_name, sizeof p.group_name, "%s", options.get("--group").c_str());
    p.port_count = 1;
    std::snprintf(p.member_text, sizeof p.member_text, "%s", options.get("--text").c_str());
    p.result_cb = ManagerEvents::onResult;
    p.event_cb = ManagerEvents::onEvent;
    p.use_ipv6_ext = static_cast<uint8_t>(std::stoul(options.get("--ipv6-ext", "0")));
    std::array<netc_endpoint, 2> portcheck{};
    if (options.has("--portcheck")) {
        const std::string both = options.get("--portcheck");
        const size_t comma = both.find(',');
        if (comma == std::string::npos || !parseEndpoint(both.substr(0, comma), portcheck[0]) ||
            !parseEndpoint(both.substr(comma + 1), portcheck[1])) {
            say("error bad --portcheck");
            return false;
        }
        p.portcheck_servers = portcheck.data();
    }
    handle = nsgm_CreateHandle(&p);
    if (handle >= NSGM_HANDLE_COUNT) {
        say(std::string("error create handle ") + nsgm_ErrorName(handle));
        return false;
    }
    const uint32_t joining = nsgm_Join(handle);
    if (joining != NSGM_OK) {
        say(std::string("error join ") + nsgm_ErrorName(joining));
        return false;
    }
    ManagerEvents& events = ManagerEvents::instance();
    {
        std::unique_lock<std::mutex> lock(events.mutex);
        events.changed.wait_for(lock, std::chrono::seconds(30), [&] { return events.joined; });
        if (!events.joined || events.join_result != NSGM_OK) {
            say(std::string("error joined ") +
                (events.joined ? nsgm_ErrorName(events.join_result) : "never"));
            return false;
        }
    }
    nsgm_join_status status{};
    nsgm_GetJoinStatus(handle, &status);
    say("joined " + std::to_string(status.member_id));
    say("sockets " + std::to_string(socketsInUse()));

    const auto wait_ms = std::chrono::milliseconds(std::stoul(options.get("--wait-ms", "150000")));
    const auto outcome = events.waitOutcome(wait_ms);
    if (outcome.first != NSGM_EVCD_MEMBER_CONNECTED) {
        if (outcome.first == 0) {
            say("error no member outcome");
        }
        // A failed member leaves the handle in its group, with the member's sockets closed.
        nsgm_join_status after{};
        say(std::string("still_joined ") + (nsgm_GetJoinStatus(handle, &after) == NSGM_OK ? "1" : "0"));
        say("sockets " + std::to_string(socketsInUse()));
        return false;
    }
    nsgm_export_info info{};
    const uint32_t exported = nsgm_Export(handle, outcome.second, &info);
    if (exported != NSGM_OK || info.port_count < 1 || info.ports[0].socket_slot >= NETC_SLOT_COUNT) {
        say(std::string("error export ") + nsgm_ErrorName(exported));
        return false;
    }
    // The socket is the caller's now: it goes, and the media session binds its port instead.
    netc_deleteSock(info.ports[0].socket_slot);
    path.local = {info.ports[0].local_port, info.local_addr};
    path.remote = {info.ports[0].member_port, info.member_addr};
    return true;
}

/** One member's secure media path on `path` (the engine's own pieces), and the counted packets. */
class MediaPath {
public:
    explicit MediaPath(const Path& path) : m_path(path) {}
    ~MediaPath() { close(); }
    MediaPath(const MediaPath&) = delete;
    MediaPath& operator=(const MediaPath&) = delete;

    bool open() {
        if (rtp_InitModule() != 0 || rtp_aud_InitModule() != 0) {
            say("error rtp modules");
            return false;
        }
        m_modules = true;
        rtp_aud_dev_BindInstance(0, 1, [] { return uint32_t{5}; });
        m_prm.device = kDevice;
        m_prm.send_fmt = RTP_AUD_FMT{48000, 2, 16};
        m_prm.recv_fmt = RTP_AUD_FMT{48000, 2, 16};
        m_prm.local_addr = m_path.local.addr;
        m_prm.rtp_port = m_path.local.port;
        m_prm.rtcp_port = m_path.local.port;  // one socket for RTP, RTCP and DTLS
        m_prm.payload_type = 96;
        m_prm.srtp = &m_srtp;
        m_prm.codec = RTP_AUD_CODEC_FUNCS{countingDecode, countingEncode};
        m_prm.codec_ctx = &m_codec;
        m_prm.unknown_cb = VELTRANO::Session::VTRTPSES_unknown_data_recvfunc;
        const uint32_t created = rtp_aud_CreateSession(&m_aud, &m_prm);
        if (created != 0) {
            say(std::string("error media session ") + rtp_aud_ErrorName(created));
            return false;
        }
        rtp_aud_dev_SetCallbackArg(kDevice, &m_aud);
        m_io = VELTRANO::Session::VTRTPSESSessionIO::getInstance();
        m_io->setRtpAudObj(&m_aud);
        RTP_MEMBER_PRM member{};
        member.family = m_path.remote.addr.family;
        std::memcpy(member.addr, m_path.remote.addr.addr, sizeof member.addr);
        member.scope_id = m_path.remote.addr.scope_id;
        member.rtp_port = m_path.remote.port;
        member.rtcp_port = m_path.remote.port;
        if (rtp_aud_SetRemote(&m_aud, &member, 0) != 0) {
            say("error set remote");
            return false;
        }
        return rtp_aud_RecvStart(&m_aud, 400, 60, 0) == 0 && rtp_aud_SendStart(&m_aud, 0, 0, 0) == 0;
    }

    /** The handshake beside RTP (zero keys until agreed); then both directions keyed. */
    bool secure(const VELTRANO::Cert::VTCertificate& own, const std::string& peer_fingerprint,
                const std::string& local_id, const std::string& remote_id) {
        m_manager = VELTRANO::Session::IRTPSESSessionManager::createInstance();
        VELTRANO::Session::RTPRSESSessionStartParam start;
        start.ownCertificate = own;
        start.remoteFingerprint = peer_fingerprint;
        start.notification = m_outcome;
        start.localId = local_id;
        start.remoteId = remote_id;
        start.signalingId = "nat-" + remote_id;
        start.sessionIO = m_io;
        if (!m_manager->startSession(start)) {
            say("error start session");
            return false;
        }
        const auto until = Clock::now() + std::chrono::seconds(40);
        auto next = Clock::now();
        while (!m_outcome->done() && Clock::now() < until) {
            sendBlock();
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);  // the device clock, not a synchronisation
        }
        const bool agreed = m_outcome->succeeded();
        say(std::string("dtls ") + (agreed ? "succeeded" : "failed"));
        if (!agreed) {
            return false;
        }
        rtp_aud_SendStop(&m_aud);
        rtp_aud_RecvStop(&m_aud);
        if (!veltrano::test::applyAgreedKeys(m_outcome->param(), m_srtp) ||
            rtp_aud_UpdateSrtpInfo(&m_aud, &m_srtp) != 0) {
            say("error keys");
            return false;
        }
        m_codec.reset();
        return rtp_aud_RecvStart(&m_aud, 400, 60, 0) == 0 && rtp_aud_SendStart(&m_aud, 0, 0, 0) == 0;
    }

    void sendCounted() {
        m_codec.next_index.store(0);
        auto next = Clock::now();
        for (uint32_t i = 0; i < kCountedPackets; ++i) {
            sendBlock();
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);  // the device clock, not a synchronisation
        }
    }

    /** Waits until every counted packet of the peer arrived or the deadline passed. */
    void waitReceived(std::chrono::milliseconds deadline) {
        const auto until = Clock::now() + deadline;
        while (m_codec.valid.load() < kCountedPackets && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a counter
        }
    }
    uint32_t received() const { return m_codec.valid.load(); }
    uint32_t garbled() const { return m_codec.garbled.load(); }

    void close() {
        if (m_manager) {
            m_manager->endSession();
            m_manager.reset();
        }
        VELTRANO::Session::VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(&m_aud);
        if (m_aud.magic == RTP_AUD_MAGIC) {
            rtp_aud_DeleteSession(&m_aud);
        }
        m_io.reset();
        if (m_modules) {
            rtp_aud_EndModule();
            rtp_EndModule();
            m_modules = false;
        }
    }

private:
    void sendBlock() {
        std::array<uint8_t, kBlockBytes> pcm{};
        rtp_aud_dev_Capture(kDevice, pcm.data(), static_cast<unsigned int>(pcm.size()));
    }

    Path m_path;
    bool m_modules = false;
    rtp_aud_obj m_aud{};
    RTP_AUD_SES_PRM m_prm{};
    RTP_SRTP_INFO m_srtp{RTP_SRTP_CIPHER_AES_CM_128, RTP_SRTP_AUTH_NONE, RTP_SRTP_RCCM, {}, {}, {}, {}};
    CountingCodec m_codec;
    std::shared_ptr<VELTRANO::Session::VTRTPSESSessionIO> m_io;
    std::shared_ptr<veltrano::test::DtlsSrtpOutcome> m_outcome =
        std::make_shared<veltrano::test::DtlsSrtpOutcome>();
    std::shared_ptr<VELTRANO::Session::IRTPSESSessionManager> m_manager;
};

int run(const Options& options, Input& input) {
    const std::string own_text = options.get("--text");
    const std::string peer_text = options.get("--peer-text");
    if (own_text.empty() || peer_text.empty()) {
        say("error --text and --peer-text are needed");
        return 2;
    }
    const VELTRANO::Cert::VTCertificate cert = veltrano::test::makeMemberCertificate(own_text);
    if (cert.fingerprint.empty()) {
        say("error no certificate");
        return 1;
    }
    say("fingerprint " + cert.fingerprint);

    Path path;
    uint32_t handle = NSGM_HANDLE_COUNT;
    const bool by_manager = options.has("--server");
    if (by_manager) {
        if (nsgm_InitModule() != NSGM_OK) {
            say("error manager");
            return 1;
        }
        if (options.get("--upnp", "0") == "1") {
            say(std::string("upnp ") + nsgm_ErrorName(nsgm_EnableUPnP(1)));
        }
        if (!connectByManager(options, path, handle)) {
            nsgm_EndModule();
            say("done");
            return 0;
        }
    } else if (!parseEndpoint(options.get("--local"), path.local) ||
               !parseEndpoint(options.get("--remote"), path.remote)) {
        say("error bad --local or --remote");
        return 2;
    }
    say("export " + text(path.local.addr) + " " + std::to_string(path.local.port) + " " +
        text(path.remote.addr) + " " + std::to_string(path.remote.port));

    // The keeper holds the port and its NAT binding while the signalling goes on.
    auto keeper = VELTRANO::IVTUDPPortKeeper::getSingletonInstance();
    const bool kept = keeper->addUdpPortSet(path.local, path.remote);
    say(std::string("keeper_add ") + (kept ? "1" : "0"));
    std::string peer_fingerprint = input.waitFor("peer_fingerprint ", std::chrono::seconds(120));
    if (peer_fingerprint.empty()) {
        say("error no peer fingerprint");
    }
    keeper->delUdpPortSet(path.local, path.remote);

    bool ok = !peer_fingerprint.empty();
    {
        MediaPath media(path);
        ok = ok && media.open() && media.secure(cert, peer_fingerprint, own_text, peer_text);
        if (ok) {
            say("media_ready");
            ok = !input.waitFor("send", std::chrono::seconds(120)).empty();
        }
        if (ok) {
            media.sendCounted();
            say("srtp_sent " + std::to_string(kCountedPackets));
            media.waitReceived(std::chrono::seconds(20));
            say("srtp_received " + std::to_string(media.received()) + " garbled " +
                std::to_string(media.garbled()));
            input.waitFor("quit", std::chrono::seconds(60));
        }
    }
    if (by_manager) {
        nsgm_CloseHandle(handle);
        nsgm_EndModule();
    }
    say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        options.values[argv[i]] = argv[i + 1];
    }
    if (options.has("--deployment")) {
        qlconstparam::setDeploymentFile(options.get("--deployment"));
    }
    if (options.has("--log")) {
        // The internal log at its most detailed, in a folder of the test's: read when a case fails.
        VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        VELTRANO::IVTInternalLog::getSingletonInstance()->start(options.get("--log"));
    }
    log_if_init();
    if (netc_initModule() != 0) {
        say("error socket layer");
        return 1;
    }
    Input input;
    int status = 0;
    try {
        status = run(options, input);
    } catch (const std::exception& e) {
        say(std::string("error ") + e.what());
        status = 1;
    }
    VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->resetUdpPortSet();
    netc_endModule();
    return status;
}
