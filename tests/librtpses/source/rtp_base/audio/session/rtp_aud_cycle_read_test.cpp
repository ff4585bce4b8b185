// Two audio sessions on one shared socket each, whose datagrams the simulated device cycle reads before
// it renders (rtp_aud_dev_Receive): the session threads then sleep through the traffic, take the reading
// back when the cycle stops, and hand the member's other datagrams on from their own thread; arrival
// times are when the datagrams came, not when the cycle read them.

#include "rtp_aud_test_support.h"

#include <ThreadStats.h>

#include <netc.h>
#include <rtp.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace rtp_aud_test {
namespace {

constexpr uint32_t kFramesPerCycle = 240;  // 5 ms at 48 kHz

using veltrano_test::newThread;
using veltrano_test::threadIds;
using veltrano_test::voluntarySwitches;

struct UnknownSeen {
    std::mutex lock;
    std::vector<std::string> datagrams;
    std::vector<std::thread::id> threads;
};
UnknownSeen g_unknown;

void recordUnknown(rtp_aud_obj* /*obj*/, const uint8_t* datagram, uint32_t length) {
    std::lock_guard hold(g_unknown.lock);
    g_unknown.datagrams.emplace_back(reinterpret_cast<const char*>(datagram), length);
    g_unknown.threads.push_back(std::this_thread::get_id());
}

class CycleReadTest : public AudioModuleTest {
protected:
    void SetUp() override {
        AudioModuleTest::SetUp();
        {
            std::lock_guard hold(g_unknown.lock);
            g_unknown.datagrams.clear();
            g_unknown.threads.clear();
        }
        a = std::make_unique<rtp_aud_obj>();
        b = std::make_unique<rtp_aud_obj>();
        prm_a = sessionPrm(2, 1);
        prm_b = sessionPrm(3, 2);
        prm_a.rtcp_port = prm_a.rtp_port;
        prm_b.rtcp_port = prm_b.rtp_port;
        prm_b.unknown_cb = recordUnknown;
        // The sessions' clock is the cycles' count, so that a cycle the loaded machine held back is no gap
        // in the timestamps and no late arrival: what B hears depends on the datagrams alone.
        g_manual_ms.store(100000);
        rtp_aud_SetTickFunc(manualTick);
        // Each session's thread is the one its creation adds.
        std::set<int> before = threadIds();
        create(*a, prm_a);
        thread_a = newThread(before);
        before = threadIds();
        create(*b, prm_b);
        thread_b = newThread(before);
        ASSERT_NO_FATAL_FAILURE(connectAndStart(*a, prm_a, *b, prm_b, 40));
        uint64_t sockets = 0;
        ASSERT_EQ(rtp_GetSocket(static_cast<uint32_t>(b->session), &sockets), 0u);
        ASSERT_EQ(netc_getRawSocketId(static_cast<uint32_t>(sockets & 0xFFFFFFFFu), &socket_b), 0u);
        next_cycle = Clock::now();
    }

    void TearDown() override {
        EXPECT_EQ(rtp_aud_DeleteSession(a.get()), 0u);
        EXPECT_EQ(rtp_aud_DeleteSession(b.get()), 0u);
        AudioModuleTest::TearDown();
    }

    /** Whether B's socket holds no datagram now. */
    bool socketOfBEmpty() const {
        int waiting = 0;
        return ioctl(socket_b, FIONREAD, &waiting) == 0 && waiting == 0;
    }

    /** One 5 ms cycle: both capture a constant block, the datagrams are read where `cycle_reads` says,
     *  and B's output is kept. A send on loopback puts the datagram in B's socket before it returns, so
     *  the cycle's read finds it. Where B's thread reads, the render waits until it has taken what the
     *  socket held, so that what B hears does not depend on when the thread gets a processor: at most
     *  the datagram it is working on and one the socket layer kept for its next read are then not yet
     *  in the buffer, far less than the 40 ms it holds. Nobody reads while the cycle still holds the
     *  socket it no longer reads, until its renders give it back. */
    void cycle(bool cycle_reads) {
        std::vector<int16_t> block(kFramesPerCycle * 2, 8000);
        std::vector<int16_t> out(kFramesPerCycle * 2, 0);
        for (uint32_t device : {1u, 2u}) {
            rtp_aud_dev_Capture(device, reinterpret_cast<unsigned char*>(block.data()),
                                static_cast<unsigned int>(block.size() * 2));
        }
        if (cycle_reads) {
            rtp_aud_dev_Receive(1);
            rtp_aud_dev_Receive(2);
        } else {
            EXPECT_TRUE(waitUntil([this] { return b->cycle_reads.load() != 0 || socketOfBEmpty(); }))
                << "B's thread read its socket";
        }
        rtp_aud_dev_Render(1, reinterpret_cast<unsigned char*>(out.data()),
                           static_cast<unsigned int>(out.size() * 2));
        rtp_aud_dev_Render(2, reinterpret_cast<unsigned char*>(out.data()),
                           static_cast<unsigned int>(out.size() * 2));
        heard_by_b.push_back(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; }));
        g_manual_ms.fetch_add(5);
        next_cycle += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next_cycle);  // the device clock, not a synchronisation
    }

    /** Whether B heard A in each of the last `cycles` cycles. */
    bool heardThroughout(size_t cycles) const {
        return heard_by_b.size() >= cycles &&
               std::all_of(heard_by_b.end() - static_cast<std::ptrdiff_t>(cycles), heard_by_b.end(),
                           [](bool heard) { return heard; });
    }

    std::unique_ptr<rtp_aud_obj> a;
    std::unique_ptr<rtp_aud_obj> b;
    RTP_AUD_SES_PRM prm_a{};
    RTP_AUD_SES_PRM prm_b{};
    int thread_a = -1;
    int thread_b = -1;
    int socket_b = -1;
    Clock::time_point next_cycle;
    std::vector<bool> heard_by_b;
};

TEST_F(CycleReadTest, WhileTheCycleReadsTheSessionThreadsSleepThroughTheTraffic) {
    ASSERT_GT(thread_a, 0);
    ASSERT_GT(thread_b, 0);
    // A table of two: the threads reading themselves wake for each datagram, which shows what the count
    // measures; with the cycle reading they wake only for their timers.
    for (const bool cycle_reads : {false, true}) {
        SCOPED_TRACE(cycle_reads ? "the cycle reads" : "the threads read");
        for (int i = 0; i < 40; ++i) {
            cycle(cycle_reads);
        }
        const long before_a = voluntarySwitches(thread_a);
        const long before_b = voluntarySwitches(thread_b);
        constexpr int kCycles = 200;  // one datagram each way per cycle
        for (int i = 0; i < kCycles; ++i) {
            cycle(cycle_reads);
        }
        const long woken_a = voluntarySwitches(thread_a) - before_a;
        const long woken_b = voluntarySwitches(thread_b) - before_b;
        std::printf("[ measured ] %s: thread A woke %ld, B %ld times for %d datagrams each\n",
                    cycle_reads ? "cycle reads" : "threads read", woken_a, woken_b, kCycles);
        EXPECT_TRUE(heardThroughout(kCycles)) << "B heard A in every cycle";
        if (cycle_reads) {
            EXPECT_LT(woken_a, kCycles / 4);
            EXPECT_LT(woken_b, kCycles / 4);
        } else {
            EXPECT_GE(woken_a, kCycles / 2);
            EXPECT_GE(woken_b, kCycles / 2);
        }
    }
}

TEST_F(CycleReadTest, WhenTheCycleStopsReadingTheThreadReadsAgain) {
    for (int i = 0; i < 60; ++i) {
        cycle(true);
    }
    ASSERT_TRUE(heardThroughout(20));
    ASSERT_NE(a->cycle_reads.load(), 0);
    ASSERT_NE(b->cycle_reads.load(), 0);
    // The device goes on rendering but no longer reads (its engine stopped reading, or a driver that
    // never did took over): its renders give the socket back within a few cycles, long before the
    // threads, asleep on their mailboxes, would wake to look; and B hears A again.
    for (int i = 0; i < 10; ++i) {
        cycle(false);
    }
    EXPECT_EQ(a->cycle_reads.load(), 0);
    EXPECT_EQ(b->cycle_reads.load(), 0);
    for (int i = 0; i < 150; ++i) {
        cycle(false);
    }
    EXPECT_TRUE(heardThroughout(60)) << "B heard A in the last 300 ms";
    // A device that reads again takes the socket back.
    for (int i = 0; i < 20; ++i) {
        cycle(true);
    }
    EXPECT_NE(a->cycle_reads.load(), 0);
    EXPECT_NE(b->cycle_reads.load(), 0);
    EXPECT_TRUE(heardThroughout(20));
}

using CycleReadArrivalTest = AudioModuleTest;

TEST_F(CycleReadArrivalTest, TransitTimesAreFromWhenTheDatagramsCameNotFromWhenTheCycleReadThem) {
    // The member is the test's socket, which stamps each packet with the session's clock as it sends it,
    // so every packet's transit is that of loopback. The cycle reads every other packet 20 ms late:
    // timed by the read, the transits would spread over 20 ms.
    PeerSocket member(2);
    auto b = std::make_unique<rtp_aud_obj>();
    RTP_AUD_SES_PRM prm = sessionPrm(3, 2);
    prm.rtcp_port = prm.rtp_port;
    create(*b, prm);
    const RTP_MEMBER_PRM remote = memberPrm(2, member.port(), member.port());
    ASSERT_EQ(rtp_aud_SetRemote(b.get(), &remote, 0), 0u);
    ASSERT_EQ(rtp_aud_RecvStart(b.get(), 400, 40, 0), 0u);
    std::vector<uint8_t> packet(12 + kFramesPerCycle * 4, 0);
    packet[0] = 0x80;
    packet[1] = 96;
    store32(&packet[8], 0x5EC0DE01u);
    constexpr uint16_t kPackets = 80;
    for (uint16_t seq = 0; seq < kPackets; ++seq) {
        packet[2] = static_cast<uint8_t>(seq >> 8);
        packet[3] = static_cast<uint8_t>(seq);
        store32(&packet[4], rtp_TimestampNow(48000));
        ASSERT_EQ(member.sendTo(3, prm.rtp_port, packet), static_cast<ssize_t>(packet.size()));
        if (seq % 2 == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rtp_aud_dev_Receive(2);
    }
    uint32_t spread_ms = 0;
    uint32_t packets = 0;
    ASSERT_EQ(rtp_aud_GetArrivalSpread(b.get(), &spread_ms, &packets), 0u);
    std::printf("[ measured ] spread %u ms over %u packets\n", spread_ms, packets);
    EXPECT_EQ(packets, kPackets);
    EXPECT_LE(spread_ms, 5u);
    EXPECT_EQ(rtp_aud_DeleteSession(b.get()), 0u);
}

TEST_F(CycleReadTest, TheMembersOtherDatagramsReachItsCallbackOnTheSessionThreadAllAndInOrder) {
    for (int i = 0; i < 20; ++i) {
        cycle(true);
    }
    // A handshake flight of DTLS records from another port of A's address, more than the cycle holds
    // for the thread at once, read by the cycle among A's RTP.
    PeerSocket dtls(2);
    constexpr size_t kFlight = 3 * RTP_AUD_HANDOFF_SLOTS;
    std::vector<std::string> sent;
    for (size_t i = 0; i < kFlight; ++i) {
        std::vector<uint8_t> record{0x16, 0xfe, 0xfd, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i)};
        record.resize(200 + i, static_cast<uint8_t>(i));
        ASSERT_EQ(dtls.sendTo(3, prm_b.rtp_port, record), static_cast<ssize_t>(record.size()));
        sent.emplace_back(record.begin(), record.end());
    }
    for (int i = 0; i < 40; ++i) {
        cycle(true);
    }
    EXPECT_TRUE(waitUntil([] {
        std::lock_guard hold(g_unknown.lock);
        return g_unknown.datagrams.size() >= kFlight;
    }));
    std::lock_guard hold(g_unknown.lock);
    EXPECT_EQ(g_unknown.datagrams, sent);
    for (const std::thread::id& thread : g_unknown.threads) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "handed on by the session thread";
    }
    EXPECT_TRUE(heardThroughout(20));
}

}  // namespace
}  // namespace rtp_aud_test
