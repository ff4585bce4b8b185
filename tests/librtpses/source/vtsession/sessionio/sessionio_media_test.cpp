// DTLS-SRTP between two of our endpoints over the real media path: two audio RTP sessions on loopback
// (127.0.0.2 and 127.0.0.3, one port each for RTP and RTCP as the engine opens them), their DTLS records
// carried through the session IO list beside the RTP stream, then SRTP keyed with what both exported.

#include "rtp_loopback_support.h"
#include "sessionio_test_support.h"

#include <DtlsSrtpAgreement.h>

#include <PeerSocket.h>

#include <IRTPSESSessionManager.h>
#include <VTRTPSESIOList.h>
#include <VTRTPSESSessionIO.h>
#include <VTRTPSESUnknownData.h>
#include <netc.h>
#include <rtp.h>
#include <rtp_aud.h>
#include <rtp_aud_dev.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace sessionio_test {
namespace {

using VELTRANO::IVTSessionIO;
using VELTRANO::IVTSessionRecv;
using VELTRANO::Session::VTRTPSESIOList;
using VELTRANO::Session::VTRTPSESSessionIO;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFramesPerCycle = 240;  // 5 ms device cycle
constexpr auto kDeadline = std::chrono::seconds(20);

// Each member sends a ramp (A rising, B falling by one per frame). The linear codec carries it exactly,
// so a frame that is its predecessor plus the peer's step proves clean audio: SRTP with a wrong key would
// decrypt into noise, and a stray datagram in the RTP path would break it. Counting such frames instead
// of measuring a tone also holds when a loaded machine makes the receive buffer run empty now and then.
constexpr int kRampSpan = 16000;
constexpr int kCleanFramesWanted = 2400;  // 50 ms

using VELTRANO::TestLoopback::PeerSocket;

/** Whether `wanted` arrives within the deadline; the session's RTCP to the peer is skipped. */
bool receives(const PeerSocket& peer, const std::vector<uint8_t>& wanted,
              std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (peer.receive(std::max(left, std::chrono::milliseconds(1))) == wanted) {
            return true;
        }
    }
    return false;
}

bool isDtlsShaped(const std::vector<uint8_t>& d) {
    return VELTRANO::Session::VTRTPSES_is_dtls_datagram(d.data(), static_cast<uint32_t>(d.size()));
}

bool isRtpShaped(const uint8_t* d, uint32_t length) {
    return length > 0 && d[0] >= 128 && d[0] <= 191;
}

/** What reached each audio session's unknown-datagram path, counted before the IO list demultiplexes. */
struct UnknownPath {
    std::atomic<rtp_aud_obj*> aud{nullptr};
    std::atomic<int> dtls{0};
    std::atomic<int> rtpShaped{0};
};
std::array<UnknownPath, 2> g_unknown;

void countingUnknown(rtp_aud_obj* aud, const uint8_t* data, uint32_t length) {
    for (UnknownPath& path : g_unknown) {
        if (path.aud.load() == aud) {
            if (VELTRANO::Session::VTRTPSES_is_dtls_datagram(data, length)) {
                path.dtls.fetch_add(1);
            } else if (isRtpShaped(data, length)) {
                path.rtpShaped.fetch_add(1);
            }
        }
    }
    VELTRANO::Session::VTRTPSES_unknown_data_recvfunc(aud, data, length);
}

/**
 * Sits between the DTLS endpoint and the member's session IO and counts what passes both ways; the
 * datagrams themselves travel unchanged through the real IO.
 */
class TapIO final : public IVTSessionIO, public IVTSessionRecv, public std::enable_shared_from_this<TapIO> {
public:
    explicit TapIO(std::shared_ptr<VTRTPSESSessionIO> inner) : m_inner(std::move(inner)) {}
    /** Receives from the IO from now on, also before the endpoint has registered. */
    void attach() { m_inner->setRecvData(weak_from_this()); }
    uint32_t sendData(const std::vector<uint8_t>& data) override {
        const uint32_t result = m_inner->sendData(data);
        if (result == data.size()) {
            sent.fetch_add(1);
        }
        return result;
    }
    bool setRecvData(std::weak_ptr<IVTSessionRecv> receiver) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_target = std::move(receiver);
        }
        return true;
    }
    uint32_t onRecvData(const std::vector<uint8_t>& data) override {
        (isDtlsShaped(data) ? receivedDtls : receivedOther).fetch_add(1);
        std::shared_ptr<IVTSessionRecv> target;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            target = m_target.lock();
        }
        return target ? target->onRecvData(data) : 0;
    }
    std::atomic<int> sent{0};
    std::atomic<int> receivedDtls{0};
    std::atomic<int> receivedOther{0};

private:
    std::shared_ptr<VTRTPSESSessionIO> m_inner;
    std::mutex m_mutex;
    std::weak_ptr<IVTSessionRecv> m_target;
};

/** Datagrams dropped on the way in because a receive ring or the system's receive buffer was full, over
 *  every open socket. */
uint32_t receiveDrops() {
    uint32_t drops = 0;
    for (uint32_t slot = 0; slot < NETC_SLOT_COUNT; ++slot) {
        netc_sock_stats stats{};
        if (netc_getSockStats(slot, &stats) == 0) {
            drops += stats.ring_full_drops + stats.kernel_drops;
        }
    }
    return drops;
}

using Outcome = veltrano::test::DtlsSrtpOutcome;

uint32_t interval5ms() {
    return 5;
}

/** One member's media side as the engine opens it: audio session, session IO, handshake. */
struct Member {
    uint8_t last = 0;  // 127.0.0.<last>
    uint32_t device = 0;
    int rampStep = 0;  // what this member sends: +1 or -1 per frame
    std::unique_ptr<rtp_aud_obj> aud = std::make_unique<rtp_aud_obj>();
    RTP_AUD_SES_PRM prm{};
    RTP_SRTP_INFO srtp{RTP_SRTP_CIPHER_AES_CM_128, 0, 4, {}, {}, {}, {}};  // keys zero until agreed
    std::shared_ptr<VTRTPSESSessionIO> io;
    std::shared_ptr<TapIO> tap;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::shared_ptr<VELTRANO::Session::IRTPSESSessionManager> manager;
    int16_t lastRendered = 0;
    int cleanFrames = 0;  // rendered frames that continue the peer's ramp
};

class SessionIOMediaPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_certA = new VELTRANO::Cert::VTCertificate(veltrano::test::makeMemberCertificate("abc"));
        s_certB = new VELTRANO::Cert::VTCertificate(veltrano::test::makeMemberCertificate("abd"));
    }
    static void TearDownTestSuite() {
        delete s_certA;
        delete s_certB;
    }

    void SetUp() override {
        ASSERT_FALSE(s_certA->fingerprint.empty()) << "no member certificate";
        ASSERT_FALSE(s_certB->fingerprint.empty()) << "no member certificate";
        m_baseline = VTRTPSESIOList::getSingletonInst().size();
        ASSERT_EQ(netc_initModule(), 0u);
        ASSERT_EQ(rtp_InitModule(), 0u);
        ASSERT_EQ(rtp_aud_InitModule(), 0u);
        ASSERT_EQ(rtp_aud_dev_BindInstance(0, 1, interval5ms), 0u);
        m_a.last = 2;
        m_a.device = 1;
        m_a.rampStep = 1;
        m_b.last = 3;
        m_b.device = 2;
        m_b.rampStep = -1;
    }

    void TearDown() override {
        for (Member* m : {&m_a, &m_b}) {
            if (m->manager) {
                m->manager->endSession();
            }
            VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(m->aud.get());
            if (m->aud->magic == RTP_AUD_MAGIC) {
                rtp_aud_DeleteSession(m->aud.get());
            }
            m->manager.reset();
            m->tap.reset();
            m->io.reset();
        }
        for (UnknownPath& path : g_unknown) {
            path.aud.store(nullptr);
        }
        EXPECT_EQ(rtp_aud_EndModule(), 0u);
        EXPECT_EQ(rtp_EndModule(), 0u);
        netc_endModule();
        EXPECT_EQ(VTRTPSESIOList::getSingletonInst().size(), m_baseline);
    }

    /** Opens the member's audio session with the engine's parameters and its session IO. */
    void open(Member& m, size_t index) {
        m.prm.device = m.device;
        m.prm.send_fmt = RTP_AUD_FMT{kRate, 2, 16};
        m.prm.recv_fmt = RTP_AUD_FMT{kRate, 2, 16};
        m.prm.local_addr = rtp_loopback::loopbackAddr(m.last);
        m.prm.rtp_port = rtp_loopback::freePort(m.last);
        m.prm.rtcp_port = m.prm.rtp_port;  // one socket for RTP, RTCP and DTLS
        m.prm.payload_type = 96;
        m.prm.srtp = &m.srtp;
        m.prm.unknown_cb = countingUnknown;
        g_unknown[index].aud.store(m.aud.get());
        g_unknown[index].dtls.store(0);
        g_unknown[index].rtpShaped.store(0);
        ASSERT_EQ(rtp_aud_CreateSession(m.aud.get(), &m.prm), 0u);
        ASSERT_EQ(rtp_aud_dev_SetCallbackArg(m.device, m.aud.get()), 0u);
        m.io = VTRTPSESSessionIO::getInstance();
        m.io->setRtpAudObj(m.aud.get());
        m.tap = std::make_shared<TapIO>(m.io);
        m.tap->attach();
    }

    static void setRemote(Member& m, const Member& peer) {
        const RTP_MEMBER_PRM member =
            rtp_loopback::loopbackMember(peer.last, peer.prm.rtp_port, peer.prm.rtcp_port);
        ASSERT_EQ(rtp_aud_SetRemote(m.aud.get(), &member, 0), 0u);
    }

    static void startHandshake(Member& m, const std::string& localId, const std::string& remoteId,
                               const VELTRANO::Cert::VTCertificate& own,
                               const VELTRANO::Cert::VTCertificate& peer) {
        m.manager = VELTRANO::Session::IRTPSESSessionManager::createInstance();
        VELTRANO::Session::RTPRSESSessionStartParam param;
        param.ownCertificate = own;
        param.remoteFingerprint = peer.fingerprint;
        param.notification = m.outcome;
        param.localId = localId;
        param.remoteId = remoteId;
        param.signalingId = "sig-" + remoteId;
        param.sessionIO = m.tap;
        ASSERT_TRUE(m.manager->startSession(param));
    }

    /** One simulated device cycle: both capture their ramp, then both render the other's. */
    void cycle(uint64_t frame) {
        std::vector<int16_t> block(kFramesPerCycle * 2);
        for (Member* m : {&m_a, &m_b}) {
            for (uint32_t f = 0; f < kFramesPerCycle; ++f) {
                const auto position = static_cast<int>((frame + f) % kRampSpan);
                const auto value = static_cast<int16_t>(m->rampStep > 0 ? position : kRampSpan - position);
                block[2 * f] = value;
                block[2 * f + 1] = value;
            }
            rtp_aud_dev_Capture(m->device, reinterpret_cast<unsigned char*>(block.data()),
                                static_cast<unsigned int>(block.size() * 2));
        }
        for (Member* m : {&m_a, &m_b}) {
            const Member& peer = m == &m_a ? m_b : m_a;
            std::fill(block.begin(), block.end(), int16_t{0});
            rtp_aud_dev_Render(m->device, reinterpret_cast<unsigned char*>(block.data()),
                               static_cast<unsigned int>(block.size() * 2));
            for (uint32_t f = 0; f < kFramesPerCycle; ++f) {
                const int16_t value = block[2 * f];
                if (value != 0 && block[2 * f + 1] == value && value == m->lastRendered + peer.rampStep) {
                    ++m->cleanFrames;
                }
                m->lastRendered = value;
            }
        }
    }

    /** Runs the device cycle at its own pace until `done` holds (checked every cycle) or the limit. */
    bool runCycles(const std::function<bool(uint32_t)>& done, uint32_t maxCycles) {
        auto next = Clock::now();
        for (uint32_t c = 0; c < maxCycles; ++c) {
            cycle(m_frame);
            m_frame += kFramesPerCycle;
            if (done(c)) {
                return true;
            }
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);  // the device clock, not a synchronisation
        }
        return false;
    }

    static void keysFromAgreement(Member& m) {
        ASSERT_TRUE(veltrano::test::applyAgreedKeys(m.outcome->param(), m.srtp));
    }

    static VELTRANO::Cert::VTCertificate* s_certA;
    static VELTRANO::Cert::VTCertificate* s_certB;
    Member m_a;
    Member m_b;
    uint64_t m_frame = 0;
    size_t m_baseline = 0;
};

VELTRANO::Cert::VTCertificate* SessionIOMediaPathTest::s_certA = nullptr;
VELTRANO::Cert::VTCertificate* SessionIOMediaPathTest::s_certB = nullptr;

/** An RTP packet of payload type `pt` with a 4-byte payload. */
std::vector<uint8_t> rtpPacket(uint8_t pt, uint16_t seq) {
    return {0x80,
            pt,
            static_cast<uint8_t>(seq >> 8),
            static_cast<uint8_t>(seq),
            0,
            0,
            0,
            1,
            0x12,
            0x34,
            0x56,
            0x78,
            1,
            2,
            3,
            4};
}

TEST_F(SessionIOMediaPathTest, DtlsSrtpCompletesBesideRtpAndBothSidesExportTheSameKeys) {
    ASSERT_NO_FATAL_FAILURE(open(m_a, 0));
    ASSERT_NO_FATAL_FAILURE(open(m_b, 1));
    ASSERT_NO_FATAL_FAILURE(setRemote(m_a, m_b));
    ASSERT_NO_FATAL_FAILURE(setRemote(m_b, m_a));
    // RTP flows both ways during the whole handshake (keys zero until agreed).
    for (Member* m : {&m_a, &m_b}) {
        ASSERT_EQ(rtp_aud_RecvStart(m->aud.get(), 400, 60, 0), 0u);
        ASSERT_EQ(rtp_aud_SendStart(m->aud.get(), 0, 0, 0), 0u);
    }
    // The server first: the client's first flight leaves within its start.
    ASSERT_NO_FATAL_FAILURE(startHandshake(m_b, "abd", "abc", *s_certB, *s_certA));  // server
    ASSERT_NO_FATAL_FAILURE(startHandshake(m_a, "abc", "abd", *s_certA, *s_certB));  // client

    // Strays from each member's address that the RTP core hands to the unknown path: RTP from another
    // port of the member and RTP with a foreign payload type. The IO list must keep them from DTLS.
    const PeerSocket strayFromB(3);
    const PeerSocket strayFromA(2);
    uint16_t straySeq = 0;
    const bool agreed = runCycles(
        [&](uint32_t c) {
            if (c % 10 == 0) {
                strayFromB.sendTo(2, m_a.prm.rtp_port, rtpPacket(96, ++straySeq));
                strayFromA.sendTo(3, m_b.prm.rtp_port, rtpPacket(0, ++straySeq));
            }
            // On until RTP has been seen arriving beside the handshake, too.
            return m_a.outcome->done() && m_b.outcome->done() && m_a.cleanFrames >= kCleanFramesWanted &&
                   m_b.cleanFrames >= kCleanFramesWanted;
        },
        static_cast<uint32_t>(std::chrono::milliseconds(kDeadline).count() / 5));
    ASSERT_TRUE(agreed) << "outcomes " << m_a.outcome->done() << m_b.outcome->done() << ", clean frames A "
                        << m_a.cleanFrames << ", B " << m_b.cleanFrames;
    ASSERT_TRUE(m_a.outcome->succeeded());
    ASSERT_TRUE(m_b.outcome->succeeded());

    const auto a = m_a.outcome->param();
    const auto b = m_b.outcome->param();
    EXPECT_EQ(a.localMasterKey, b.remoteMasterKey);
    EXPECT_EQ(a.localMasterSalt, b.remoteMasterSalt);
    EXPECT_EQ(a.remoteMasterKey, b.localMasterKey);
    EXPECT_EQ(a.remoteMasterSalt, b.localMasterSalt);
    EXPECT_NE(a.localMasterKey, a.remoteMasterKey);

    // RTP arrived on the RTP receive path beside the handshake: each renders the other's ramp.
    EXPECT_GE(m_a.cleanFrames, kCleanFramesWanted);
    EXPECT_GE(m_b.cleanFrames, kCleanFramesWanted);

    // Every DTLS datagram that arrived went to the unknown path and from there through the IO list to
    // the endpoint's side of the IO. On a loaded machine a burst can find a socket's receive ring or
    // buffer full (the handshake resends): every datagram missing must then be one dropped there, never
    // one that the RTP path took.
    const bool accounted = waitUntil(
        [&] {
            const int missing = (m_a.tap->sent.load() - g_unknown[1].dtls.load()) +
                                (m_b.tap->sent.load() - g_unknown[0].dtls.load());
            return g_unknown[1].dtls.load() > 0 && g_unknown[0].dtls.load() > 0 &&
                   g_unknown[1].dtls.load() <= m_a.tap->sent.load() &&
                   g_unknown[0].dtls.load() <= m_b.tap->sent.load() &&
                   static_cast<uint32_t>(missing) <= receiveDrops() &&
                   m_a.tap->receivedDtls.load() == g_unknown[0].dtls.load() &&
                   m_b.tap->receivedDtls.load() == g_unknown[1].dtls.load();
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(accounted) << "A sent " << m_a.tap->sent.load() << ", B's unknown path saw "
                           << g_unknown[1].dtls.load() << ", B's endpoint got "
                           << m_b.tap->receivedDtls.load() << "; B sent " << m_b.tap->sent.load()
                           << ", A's unknown path saw " << g_unknown[0].dtls.load() << ", A's endpoint got "
                           << m_a.tap->receivedDtls.load() << "; receive rings and buffers dropped "
                           << receiveDrops();
    EXPECT_GT(m_a.tap->sent.load(), 0);
    EXPECT_GT(m_b.tap->sent.load(), 0);
    // RTP reached the unknown path too, but nothing but DTLS reached an endpoint.
    EXPECT_GT(g_unknown[0].rtpShaped.load(), 0);
    EXPECT_GT(g_unknown[1].rtpShaped.load(), 0);
    EXPECT_EQ(m_a.tap->receivedOther.load(), 0);
    EXPECT_EQ(m_b.tap->receivedOther.load(), 0);

    // Phase 2 as the engine runs it: stop, key both directions with the agreed keys, start again.
    for (Member* m : {&m_a, &m_b}) {
        ASSERT_EQ(rtp_aud_SendStop(m->aud.get()), 0u);
        ASSERT_EQ(rtp_aud_RecvStop(m->aud.get()), 0u);
    }
    for (Member* m : {&m_a, &m_b}) {
        ASSERT_NO_FATAL_FAILURE(keysFromAgreement(*m));
        ASSERT_EQ(rtp_aud_UpdateSrtpInfo(m->aud.get(), &m->srtp), 0u);
        m->cleanFrames = 0;
    }
    for (Member* m : {&m_a, &m_b}) {
        ASSERT_EQ(rtp_aud_RecvStart(m->aud.get(), 400, 60, 0), 0u);
        ASSERT_EQ(rtp_aud_SendStart(m->aud.get(), 0, 0, 0), 0u);
    }
    // Only matching keys on both ends give clean audio again.
    EXPECT_TRUE(runCycles(
        [&](uint32_t /*c*/) {
            return m_a.cleanFrames >= kCleanFramesWanted && m_b.cleanFrames >= kCleanFramesWanted;
        },
        static_cast<uint32_t>(std::chrono::milliseconds(kDeadline).count() / 5)))
        << "clean frames after keying: A " << m_a.cleanFrames << ", B " << m_b.cleanFrames;

    // Closing as the engine closes a member: end the handshake, unbind the IO, delete the session.
    const size_t listed = VTRTPSESIOList::getSingletonInst().size();
    for (Member* m : {&m_a, &m_b}) {
        EXPECT_TRUE(m->manager->endSession());
        EXPECT_EQ(VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(m->aud.get()), 1u);
        EXPECT_EQ(rtp_aud_DeleteSession(m->aud.get()), 0u);
        EXPECT_EQ(m->io->sendData({0x16, 0xFE, 0xFD}), 0u) << "nothing reaches a closed session";
    }
    EXPECT_EQ(VTRTPSESIOList::getSingletonInst().size(), listed - 2);
}

TEST_F(SessionIOMediaPathTest, ClosedSessionsLeaveNoEntryAndTheNextMemberInTheSlotGetsItsOwnDatagrams) {
    const PeerSocket peer(3);
    auto openTowardsPeer = [&](Member& m) {
        open(m, 0);
        const RTP_MEMBER_PRM member = rtp_loopback::loopbackMember(3, peer.port(), peer.port());
        ASSERT_EQ(rtp_aud_SetRemote(m.aud.get(), &member, 0), 0u);
    };
    const std::vector<uint8_t> record = {0x16, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

    // The earlier member: its IO stays alive after the close (as if a DTLS worker still held it).
    ASSERT_NO_FATAL_FAILURE(openTowardsPeer(m_a));
    auto earlierReceiver = std::make_shared<RecordingReceiver>("earlier");
    m_a.io->setRecvData(earlierReceiver);
    peer.sendTo(2, m_a.prm.rtp_port, record);
    ASSERT_TRUE(waitUntil([&] { return earlierReceiver->count() == 1; }, std::chrono::seconds(5)));
    ASSERT_EQ(m_a.io->sendData(record), record.size());
    EXPECT_TRUE(receives(peer, record, std::chrono::seconds(5)));
    EXPECT_EQ(VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(m_a.aud.get()), 1u);
    ASSERT_EQ(rtp_aud_DeleteSession(m_a.aud.get()), 0u);
    const std::shared_ptr<VTRTPSESSessionIO> earlierIO = m_a.io;
    EXPECT_EQ(VTRTPSESIOList::getSingletonInst().size(), m_baseline);

    // Members come and go in the same slot (the same audio object): the list never grows.
    for (int member = 0; member < 5; ++member) {
        ASSERT_NO_FATAL_FAILURE(openTowardsPeer(m_a));
        EXPECT_EQ(VTRTPSESIOList::getSingletonInst().size(), m_baseline + 1);
        EXPECT_EQ(VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(m_a.aud.get()), 1u);
        ASSERT_EQ(rtp_aud_DeleteSession(m_a.aud.get()), 0u);
        m_a.io.reset();
        EXPECT_EQ(VTRTPSESIOList::getSingletonInst().size(), m_baseline);
    }

    // The next member in the slot: its datagrams reach its own receiver only.
    ASSERT_NO_FATAL_FAILURE(openTowardsPeer(m_a));
    auto nextReceiver = std::make_shared<RecordingReceiver>("next");
    m_a.io->setRecvData(nextReceiver);
    peer.sendTo(2, m_a.prm.rtp_port, record);
    ASSERT_TRUE(waitUntil([&] { return nextReceiver->count() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(earlierReceiver->count(), 1u) << "the stale IO got the next member's datagram";
    EXPECT_EQ(earlierIO->sendData(record), 0u) << "the stale IO must not send into the reused slot";
    EXPECT_FALSE(receives(peer, record, std::chrono::milliseconds(100)));
    ASSERT_EQ(m_a.io->sendData(record), record.size());
    EXPECT_TRUE(receives(peer, record, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace sessionio_test
