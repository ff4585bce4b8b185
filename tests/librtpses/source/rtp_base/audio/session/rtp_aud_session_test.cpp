// Creation, API checks, the send path and the render notice of one audio session whose member is a
// plain socket pair of the test on 127.0.0.3.

#include "rtp_aud_internal.h"
#include "rtp_aud_test_support.h"

#include <rtp_aud_buf.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace rtp_aud_test {
namespace {

// Tests may end without deleting their session. TearDown then ends the audio module while the
// object still exists, because gtest destroys the fixture, and m_obj with it, only after TearDown
// has returned.
class AudioSessionTest : public AudioModuleTest {
protected:
    void SetUp() override {
        AudioModuleTest::SetUp();
        m_obj = std::make_unique<rtp_aud_obj>();
        m_prm = sessionPrm(2, 1);
    }

    /** Creates the session and makes the peer sockets its member. */
    void createWithPeer() {
        create(*m_obj, m_prm);
        const RTP_MEMBER_PRM member = memberPrm(3, m_peer_rtp.port(), m_peer_rtcp.port());
        ASSERT_EQ(rtp_aud_SetRemote(m_obj.get(), &member, 0), 0u);
    }

    std::unique_ptr<rtp_aud_obj> m_obj;
    RTP_AUD_SES_PRM m_prm{};
    PeerSocket m_peer_rtp{3};
    PeerSocket m_peer_rtcp{3};
};

TEST_F(AudioSessionTest, CreationChecksArgumentsAndState) {
    EXPECT_EQ(rtp_aud_CreateSession(nullptr, &m_prm), RTP_AUD_ERR_PARAM);
    EXPECT_EQ(rtp_aud_CreateSession(m_obj.get(), nullptr), RTP_AUD_ERR_PARAM);
    // Faults go into copies, so m_prm stays valid for the creation that has to succeed further
    // down.
    RTP_AUD_SES_PRM bad = m_prm;
    bad.recv_fmt.bits = 0;
    EXPECT_EQ(rtp_aud_CreateSession(m_obj.get(), &bad), RTP_AUD_ERR_PARAM);
    bad = m_prm;
    bad.send_mode = 2;
    EXPECT_EQ(rtp_aud_CreateSession(m_obj.get(), &bad), RTP_AUD_ERR_PARAM);
    // The two calls refuse an object without a session by different codes: deletion reports a
    // wrong state, the receive call a general error.
    EXPECT_EQ(rtp_aud_DeleteSession(m_obj.get()), RTP_AUD_ERR_STATE) << "never created";
    EXPECT_EQ(rtp_aud_RecvStop(m_obj.get()), RTP_AUD_ERR_GENERAL) << "not valid";

    RTP_AUD_SES_PRM prm = m_prm;
    prm.rtp_port = 0;
    prm.rtcp_port = 0;
    EXPECT_EQ(rtp_aud_CreateSession(m_obj.get(), &prm), RTP_AUD_ERR_PARAM) << "the core needs both ports";
    EXPECT_EQ(m_obj->magic, 0u) << "a failed creation leaves no valid object";

    // The same object is used again after the refused attempts, which shows that they left nothing
    // behind that blocks a later creation. Success sets the magic, deletion clears it, and a
    // second creation or deletion is told apart by that state.
    ASSERT_EQ(rtp_aud_CreateSession(m_obj.get(), &m_prm), 0u);
    EXPECT_EQ(m_obj->magic, RTP_AUD_MAGIC);
    EXPECT_NE(m_prm.rtp_port, 0);
    EXPECT_EQ(m_prm.local_addr.addr[3], 2);
    EXPECT_EQ(rtp_aud_CreateSession(m_obj.get(), &m_prm), RTP_AUD_ERR_STATE);
    EXPECT_EQ(rtp_aud_DeleteSession(m_obj.get()), 0u);
    EXPECT_EQ(m_obj->magic, 0u);
    EXPECT_EQ(rtp_aud_DeleteSession(m_obj.get()), RTP_AUD_ERR_STATE);
    EXPECT_EQ(rtp_aud_DeleteSession(nullptr), RTP_AUD_ERR_PARAM);
}

TEST_F(AudioSessionTest, DirectionsNeedAMemberAndStartOnce) {
    create(*m_obj, m_prm);
    EXPECT_EQ(rtp_aud_RecvStart(m_obj.get(), 200, 40, 0), RTP_AUD_ERR_STATE) << "no member";
    EXPECT_EQ(rtp_aud_SendStart(m_obj.get(), 0, 0, 0), RTP_AUD_ERR_STATE) << "no member";
    const RTP_MEMBER_PRM member = memberPrm(3, m_peer_rtp.port(), m_peer_rtcp.port());
    ASSERT_EQ(rtp_aud_SetRemote(m_obj.get(), &member, 0), 0u);
    EXPECT_EQ(m_obj->member, 1);

    struct RecvCase {
        uint32_t capacity, delay;
        uint32_t expected;
    };
    // Zero capacity, zero delay and a delay one above the capacity are refused. The limit itself
    // is allowed: 200 of 200 ms starts further down.
    const RecvCase cases[] = {
        {0, 40, RTP_AUD_ERR_PARAM}, {200, 0, RTP_AUD_ERR_PARAM}, {200, 201, RTP_AUD_ERR_PARAM}};
    for (const RecvCase& c : cases) {
        EXPECT_EQ(rtp_aud_RecvStart(m_obj.get(), c.capacity, c.delay, 0), c.expected)
            << c.capacity << "/" << c.delay;
    }
    // The refused starts must not leave the session half started, so stopping, changing the delay
    // and reading the counters all still report a wrong state.
    EXPECT_EQ(rtp_aud_RecvStop(m_obj.get()), RTP_AUD_ERR_STATE);
    EXPECT_EQ(rtp_aud_SetRecvDelay(m_obj.get(), 40), RTP_AUD_ERR_STATE) << "no receive buffer";
    uint32_t added = 0;
    uint32_t got = 0;
    EXPECT_EQ(rtp_aud_GetIntpolCount(m_obj.get(), &added, &got), RTP_AUD_ERR_STATE);

    ASSERT_EQ(rtp_aud_RecvStart(m_obj.get(), 200, 200, 0), 0u) << "delay equal to the capacity";
    EXPECT_EQ(rtp_aud_RecvStart(m_obj.get(), 200, 40, 0), RTP_AUD_ERR_STATE);
    // The threshold is held in frames: 200 ms at 48 frames per ms gives 9600.
    EXPECT_EQ(m_obj->late_threshold, 200u * 48);
    EXPECT_EQ(rtp_aud_SetRecvDelay(m_obj.get(), 50), 0u);
    EXPECT_EQ(m_obj->recv_delay_ms, 50u);
    EXPECT_EQ(rtp_aud_SetRecvDelay(m_obj.get(), 201), RTP_AUD_BUF_ERR_PARAM) << "buffer codes pass unchanged";
    EXPECT_EQ(rtp_aud_GetIntpolCount(m_obj.get(), &added, &got), 0u);
    EXPECT_EQ(rtp_aud_ClearIntpolCount(m_obj.get()), 0u);
    EXPECT_EQ(rtp_aud_SetRemote(m_obj.get(), &member, 0), RTP_AUD_ERR_STATE) << "while receiving";

    ASSERT_EQ(rtp_aud_SendStart(m_obj.get(), 0, 0, 0), 0u);
    EXPECT_TRUE(rtp_aud_dev_IsCapturing(1));
    EXPECT_EQ(rtp_aud_SendStart(m_obj.get(), 0, 0, 0), RTP_AUD_ERR_STATE);
    RTP_SRTP_INFO keys{1, 0, 4, {}, {}, {}, {}};
    // Both directions run here, so the keys and the payload format are locked. The same key update
    // is accepted once SendStop and RecvStop have both succeeded.
    EXPECT_EQ(rtp_aud_UpdateSrtpInfo(m_obj.get(), &keys), RTP_AUD_ERR_STATE) << "while sending";
    const RTP_AUD_FMT fmt{48000, 2, 16};
    EXPECT_EQ(rtp_aud_SetPayloadFormat(m_obj.get(), 96, &fmt, &fmt, nullptr, nullptr), RTP_AUD_ERR_STATE);
    EXPECT_EQ(rtp_aud_SendStop(m_obj.get()), 0u);
    EXPECT_FALSE(rtp_aud_dev_IsCapturing(1));
    EXPECT_EQ(rtp_aud_SendStop(m_obj.get()), RTP_AUD_ERR_STATE);
    EXPECT_EQ(rtp_aud_RecvStop(m_obj.get()), 0u);
    EXPECT_EQ(m_obj->recv_buf, -1);

    EXPECT_EQ(rtp_aud_UpdateSrtpInfo(m_obj.get(), &keys), 0u);
    const RTP_AUD_FMT zero{0, 2, 16};
    EXPECT_EQ(rtp_aud_SetPayloadFormat(m_obj.get(), 96, &zero, &fmt, nullptr, nullptr), RTP_AUD_ERR_PARAM);
    const RTP_AUD_FMT mono{32000, 1, 16};
    // With both directions stopped, the format and the codec functions are taken over into the
    // session's own parameters, where the next two checks read them. Type 128 is refused
    // afterwards because RTP has seven bits for the payload type, so 127 is the highest.
    EXPECT_EQ(rtp_aud_SetPayloadFormat(m_obj.get(), 97, &mono, &mono, &rtp_aud_g711_ulaw_funcs, nullptr), 0u);
    EXPECT_EQ(m_obj->prm.recv_fmt.rate, 32000u);
    EXPECT_EQ(m_obj->prm.codec.decode, rtp_aud_g711_ulaw_funcs.decode);
    EXPECT_EQ(rtp_aud_SetPayloadFormat(m_obj.get(), 128, &mono, &mono, nullptr, nullptr), RTP_AUD_ERR_PARAM);
}

TEST_F(AudioSessionTest, SendPathSplitsAtThePayloadCapacityAndKeepsTimestampsContinuous) {
    rtp_aud_SetTickFunc(manualTick);
    // The clock stands still unless the test moves it, so each expected timestamp can be worked
    // out exactly: 100000 ms times 48 gives 4800000 for the first packet.
    g_manual_ms.store(100000);
    RTP_SRTP_INFO keys{1, 0, 4, {}, {}, {}, {}};
    m_prm.srtp = &keys;
    createWithPeer();
    ASSERT_EQ(rtp_aud_SendStart(m_obj.get(), 0, 0, 0), 0u);

    // 1000 stereo frames: 4000 bytes, so 1200 + 1200 + 1200 + 400 bytes of payload.
    std::vector<unsigned char> block(4000, 0x11);
    ASSERT_EQ(rtp_aud_dev_Capture(1, block.data(), static_cast<unsigned int>(block.size())), 0);
    const uint32_t start = 100000u * 48;
    // A full packet is 12 + 1200 + 4 = 1216 bytes and carries 300 frames of 4 bytes. The last one
    // holds the remaining 100 frames: 12 + 400 + 4 = 416.
    const uint32_t expected_sizes[4] = {1216, 1216, 1216, 416};  // header, payload, SRTP trailer
    for (uint32_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t> packet = m_peer_rtp.receive();
        ASSERT_EQ(packet.size(), expected_sizes[i]) << "packet " << i;
        // The mask removes the marker bit, which shares this byte with the payload type.
        EXPECT_EQ(packet[1] & 0x7F, 96);
        // The timestamp counts frames, not bytes, so the four packets carry start, start + 300,
        // start + 600 and start + 900, and the next block begins at start + 1000.
        EXPECT_EQ(load32(packet.data() + 4), start + 300 * i) << "packet " << i;
    }

    // The next block at the same time follows on; one 600 ms later restarts from the clock.
    std::vector<unsigned char> small(960, 0x22);
    ASSERT_EQ(rtp_aud_dev_Capture(1, small.data(), static_cast<unsigned int>(small.size())), 0);
    std::vector<uint8_t> packet = m_peer_rtp.receive();
    ASSERT_EQ(packet.size(), 12u + 960 + 4);
    EXPECT_EQ(load32(packet.data() + 4), start + 1000);
    // The last packet was stamped start + 1000, and the clock now reads start + 28800. That is
    // 27800 frames ahead, more than the 24240 allowed for a block of 240 frames, so the timestamp
    // is taken from the clock again.
    g_manual_ms.store(100000 + 600);
    ASSERT_EQ(rtp_aud_dev_Capture(1, small.data(), static_cast<unsigned int>(small.size())), 0);
    packet = m_peer_rtp.receive();
    ASSERT_EQ(packet.size(), 12u + 960 + 4);
    EXPECT_EQ(load32(packet.data() + 4), (100000u + 600) * 48);
    // The clock is now 505 * 48 = 24240 frames past the last timestamp, exactly the tolerance of
    // 240 + 24000. The limit still counts as continuous, so the stamp grows by just the 240 frames
    // of the previous block.
    g_manual_ms.store(100000 + 600 + 505);  // 24240 units: 240 frames + half a second
    ASSERT_EQ(rtp_aud_dev_Capture(1, small.data(), static_cast<unsigned int>(small.size())), 0);
    packet = m_peer_rtp.receive();
    EXPECT_EQ(load32(packet.data() + 4), (100000u + 600) * 48 + 240) << "within frames + half a second";

    ASSERT_EQ(rtp_aud_SendStop(m_obj.get()), 0u);
    // The device still accepts the block and returns 0. Only the silence on the peer's socket
    // shows that sending has stopped, hence the short wait for nothing.
    ASSERT_EQ(rtp_aud_dev_Capture(1, small.data(), static_cast<unsigned int>(small.size())), 0);
    EXPECT_TRUE(m_peer_rtp.receive(std::chrono::milliseconds(50)).empty()) << "nothing sent once stopped";
}

/** Blocks the session thread inside the unknown-datagram callback until released. */
struct ThreadGate {
    // The mutex guards the fields below. The session thread sets entered and first_length, the
    // test sets open, and both sides signal through the one condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    uint32_t first_length = 0;
};
// The callback receives no user argument, so it finds the gate through this pointer. Set it before
// the session is created and clear it only after DeleteSession, since the gate lives on the stack
// of the test.
ThreadGate* g_gate = nullptr;

void holdSessionThread(rtp_aud_obj* /*obj*/, const uint8_t* /*datagram*/, uint32_t length) {
    std::unique_lock<std::mutex> lock(g_gate->mutex);
    // Only the first call stores its length, so a later datagram cannot hide which one arrived
    // first.
    if (!g_gate->entered) {
        g_gate->first_length = length;
    }
    g_gate->entered = true;
    g_gate->changed.notify_all();
    // Waiting releases the mutex, which lets the test see entered and set open. The deadline keeps
    // a failed test from blocking the session thread for good, and a gate that is already open
    // returns at once.
    g_gate->changed.wait_for(lock, kDeadline, [] { return g_gate->open; });
}

TEST_F(AudioSessionTest, RenderWhileBufferingGivesSilenceAndOneNoticeUntilHandled) {
    ThreadGate gate;
    g_gate = &gate;
    m_prm.unknown_cb = holdSessionThread;
    createWithPeer();
    ASSERT_EQ(rtp_aud_RecvStart(m_obj.get(), 200, 40, 0), 0u);

    // Park the session thread so that the notice cannot be handled yet.
    m_peer_rtp.sendTo(2, m_prm.rtp_port, {'D', 'M', 'Y'});
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, kDeadline, [&] { return gate.entered; }));
    }
    std::vector<unsigned char> out(960, 0xEE);
    for (int i = 0; i < 5; ++i) {
        // The block is filled with a non-zero pattern before each call, so the zeros found
        // afterwards must have been written by the render callback.
        std::fill(out.begin(), out.end(), 0xEE);
        ASSERT_EQ(rtp_aud_cb_render(1, m_obj.get(), out.data(), static_cast<unsigned int>(out.size())), 0);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unsigned char b) { return b == 0; })) << i;
        // With the session thread parked nobody takes the notice, so its type stays set through
        // all five renders. It returns to 0 only after the gate opens and the thread has handled
        // it.
        EXPECT_EQ(m_obj->render_notice_type.load(), RTP_AUD_MSG_RENDER_EMPTY) << "one notice stays posted";
    }
    EXPECT_EQ(g_events[RTP_AUD_EVT_RECV_BUFFER_EMPTY].load(), 0);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(waitUntil([&] { return m_obj->render_notice_type.load() == 0; })) << "handled and freed";
    ASSERT_EQ(rtp_aud_cb_render(1, m_obj.get(), out.data(), static_cast<unsigned int>(out.size())), 0);
    ASSERT_TRUE(waitUntil([&] { return m_obj->render_notice_type.load() == 0; }))
        << "posted again and handled";
    // Deletion comes before the end of the test body because the callback may still use the gate
    // until the session is gone.
    ASSERT_EQ(rtp_aud_DeleteSession(m_obj.get()), 0u);
    g_gate = nullptr;
}

constexpr uint32_t kToneFrames = 240;
constexpr double kTonePeriod = 48.7;  // samples: no whole number, so a drop of any length would jump
constexpr double kToneLevel = 12000.0;

/** Sample k of the tone on channel c (the right one inverted and softer). */
int16_t toneSample(uint32_t k, uint32_t c) {
    constexpr double kPi = 3.14159265358979323846;
    // Channels that differ in sign and level make a swap or a shift between left and right visible
    // in the comparison.
    const double level = c == 0 ? kToneLevel : -0.6 * kToneLevel;
    return static_cast<int16_t>(std::lround(level * std::sin(2.0 * kPi * k / kTonePeriod)));
}

/** The peer's datagram `sequence`: 240 stereo frames of the tone, big-endian L16. */
std::vector<uint8_t> toneRtp(uint16_t sequence) {
    std::vector<uint8_t> packet(12 + kToneFrames * 4, 0);
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    // Timestamps follow from the sequence number, so the datagrams join without a gap: sequence 9
    // starts at frame 2160, and its samples continue the tone from there.
    store32(packet.data() + 4, uint32_t{sequence} * kToneFrames);
    store32(packet.data() + 8, 0x5EED0003);
    for (uint32_t f = 0; f < kToneFrames; ++f) {
        for (uint32_t c = 0; c < 2; ++c) {
            // The cast keeps the two's complement bits for the byte split: -7200 becomes 0xE3E0
            // and is sent as 0xE3, 0xE0.
            const auto v = static_cast<uint16_t>(toneSample(sequence * kToneFrames + f, c));
            packet[12 + f * 4 + c * 2] = static_cast<uint8_t>(v >> 8);
            packet[12 + f * 4 + c * 2 + 1] = static_cast<uint8_t>(v);
        }
    }
    return packet;
}

// The device plays the first datagram, then a burst that it has not read yet overflows the receive
// buffer: the datagram that finds it full is played whole at the end, the oldest audio gave way with a
// cross-fade from where the device stopped, so the tone runs on without a jump, the drop is counted and
// the delay logic hears of it once.
TEST_F(AudioSessionTest, ABurstThatOverflowsTheBufferKeepsTheNewestDatagramAndCountsTheDrop) {
    createWithPeer();
    // 4 ms: a target of 192 frames and a limit of 1920; playing starts from 352 frames buffered.
    ASSERT_EQ(rtp_aud_RecvStart(m_obj.get(), 40, 4, 0), 0u);
    std::vector<int16_t> heard;
    std::vector<int16_t> block(kToneFrames * 2);
    // Renders one block of 240 frames and tells whether it holds sound. Each call takes audio once
    // playing has begun, so a caller must keep the block of every successful call or the tone in
    // heard gets a gap.
    const auto render = [&] {
        std::fill(block.begin(), block.end(), int16_t{0});
        EXPECT_EQ(rtp_aud_cb_render(1, m_obj.get(), reinterpret_cast<unsigned char*>(block.data()),
                                    static_cast<unsigned int>(block.size() * 2)),
                  0);
        return std::any_of(block.begin(), block.end(), [](int16_t v) { return v != 0; });
    };
    // One datagram of 240 frames stays below the 352 needed to start, two give 480. The polling
    // below may render silence several times, and the first block with sound is datagram 0.
    m_peer_rtp.sendTo(2, m_prm.rtp_port, toneRtp(0));
    m_peer_rtp.sendTo(2, m_prm.rtp_port, toneRtp(1));
    ASSERT_TRUE(waitUntil(render)) << "the first datagram plays once both are in";
    heard.insert(heard.end(), block.begin(), block.end());

    // With the second datagram buffered, the ninth of the burst fills the buffer to its limit and the
    // tenth finds no room.
    constexpr uint16_t kDatagrams = 10;
    // Sequence 1 leaves 240 frames waiting, and sequences 2 to 8 add 1680, which makes 1920, the
    // limit. Sequence 9 then forces the cut. Nothing may be rendered during the burst, or room
    // would appear and no overflow would happen.
    for (uint16_t sequence = 2; sequence < kDatagrams; ++sequence) {
        m_peer_rtp.sendTo(2, m_prm.rtp_port, toneRtp(sequence));
    }
    uint32_t cuts = 0;
    uint32_t dropped = 0;
    ASSERT_TRUE(waitUntil([&] {
        return rtp_aud_GetOverflowCount(m_obj.get(), &cuts, &dropped) == 0 && cuts > 0;
    })) << "the last datagram overflows the buffer";
    EXPECT_EQ(cuts, 1u);
    EXPECT_EQ(g_events[RTP_AUD_EVT_RECV_BUFFER_FULL].load(), 1);
    // Two blocks empty what the cut left: 240 frames of cross-fade, then the 240 of the newest
    // datagram.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_TRUE(render());
        heard.insert(heard.end(), block.begin(), block.end());
    }

    // Ten datagrams hold 2400 frames and three rendered blocks hold 720, so 1680 must be counted
    // as dropped.
    EXPECT_EQ(dropped, kDatagrams * kToneFrames - heard.size() / 2) << "all that was not played";
    const uint32_t newest = (kDatagrams - 1) * kToneFrames;
    const size_t frames = heard.size() / 2;
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t f = 0; f < kToneFrames; ++f) {
            ASSERT_NEAR(heard[(frames - kToneFrames + f) * 2 + c], toneSample(newest + f, c), 1)
                << "frame " << f << " of the newest datagram, channel " << c;
        }
        // The sine's own steepest step, and what a 5 ms cross-fade between two stretches of it adds.
        constexpr double kPi = 3.14159265358979323846;
        const double level = c == 0 ? kToneLevel : 0.6 * kToneLevel;
        // For the left channel this gives 12000 * (0.1290 + 0.0083) + 2, about 1650. The fade
        // moves its weight by 1/240 per frame between samples at most two levels apart, and the
        // final 2 covers rounding. A hard cut could jump by up to 24000.
        const double allowed = level * (2.0 * kPi / kTonePeriod + 2.0 / kToneFrames) + 2.0;
        for (size_t f = 1; f < frames; ++f) {
            ASSERT_LE(std::abs(heard[f * 2 + c] - heard[(f - 1) * 2 + c]), allowed)
                << "channel " << c << " jumps at frame " << f;
        }
    }
    ASSERT_EQ(rtp_aud_DeleteSession(m_obj.get()), 0u);
}

TEST_F(AudioSessionTest, UnknownDatagramsFromOtherAddressesAreDropped) {
    ThreadGate gate;
    g_gate = &gate;
    // An open gate makes the callback record and return without parking the thread. No lock is
    // needed yet, as the session that calls it does not exist.
    gate.open = true;
    m_prm.unknown_cb = holdSessionThread;
    createWithPeer();
    PeerSocket stranger(4);
    // The stranger sends first and with another length. Had its 3 bytes been handed on,
    // first_length would be 3 and not the 4 of the member's datagram.
    stranger.sendTo(2, m_prm.rtp_port, {'D', 'M', 'Y'});
    m_peer_rtcp.sendTo(2, m_prm.rtp_port, {'D', 'T', 'L', 'S'});  // member's address, another port
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, kDeadline, [&] { return gate.entered; }));
        EXPECT_EQ(gate.first_length, 4u) << "only the member's datagram is handed on";
    }
    ASSERT_EQ(rtp_aud_DeleteSession(m_obj.get()), 0u);
    g_gate = nullptr;
}

TEST_F(AudioSessionTest, NonRtpDataReachesTheMemberBothWays) {
    createWithPeer();
    const uint8_t record[5] = {22, 254, 253, 0, 1};
    // Success returns the number of bytes sent, here 5, and not 0 as in the other calls. Both
    // values of the last argument deliver to the peer's RTP socket.
    EXPECT_EQ(rtp_aud_SendNonRtpData(m_obj.get(), record, sizeof(record), 0), sizeof(record));
    EXPECT_EQ(m_peer_rtp.receive().size(), sizeof(record));
    EXPECT_EQ(rtp_aud_SendNonRtpData(m_obj.get(), record, sizeof(record), 1), sizeof(record));
    EXPECT_EQ(m_peer_rtp.receive().size(), sizeof(record));
    EXPECT_EQ(rtp_aud_SendNonRtpData(m_obj.get(), nullptr, 4, 1), RTP_AUD_ERR_PARAM);
}

}  // namespace
}  // namespace rtp_aud_test
