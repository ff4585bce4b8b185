// Callback sockets: notices, the zero-copy receive ring, its overflow and the oversize mend.
#include "netc_test_support.h"

#include <deque>
#include <random>
#include <string>

namespace {

using netc_test::CallbackRecorder;
using netc_test::loopback4;

// Datagram of the given size whose bytes all derive from its sequence number.
std::vector<uint8_t> patterned(uint32_t sequence, size_t size) {
    // Arithmetic wraps at 256: sequence 7 starts at 7 * 31 = 217, reaches 255 at index 38 and
    // continues with 0. Sequences less than 256 apart differ in every byte, so a swapped or
    // overwritten datagram shows.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(sequence * 31 + i);
    }
    return bytes;
}

// The receiver has a callback and is read through its ring; the sender has none. It is created
// second, which LendingChecksItsArguments relies on for an unused next slot.
class NetcRing : public netc_test::NetcFixture {
protected:
    void SetUp() override {
        NetcFixture::SetUp();
        m_options = netc_test::callbackOptions();
        m_receiver = makeSocket(&m_options, &m_receiver_port);
        m_sender = makeSocket(nullptr, &m_sender_port);
    }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void send(const std::vector<uint8_t>& bytes) {
        netc_endpoint to = loopback4(m_receiver_port);
        ASSERT_EQ(netc_sendUdp(m_sender, bytes.data(), static_cast<uint32_t>(bytes.size()), &to, 0),
                  bytes.size());
    }

    // The next lent datagram, or the error code as its only content marker.
    uint32_t take(std::vector<uint8_t>* bytes, netc_endpoint* from = nullptr) {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        netc_endpoint sender{};
        uint32_t result = netc_recvUdpWithBuf(m_receiver, &data, &length, &sender);
        // On success the result equals the length. Otherwise the caller's vector keeps its old
        // content, so tests check the result before the bytes. The copy spares them from depending
        // on how long the ring keeps the bytes lent.
        if (result == length && data != nullptr) {
            bytes->assign(data, data + length);
            if (from != nullptr) {
                *from = sender;
            }
        }
        return result;
    }

    netc_sock_opt m_options{};
    uint32_t m_receiver = 0;
    uint32_t m_sender = 0;
    uint16_t m_receiver_port = 0;
    uint16_t m_sender_port = 0;
};

TEST_F(NetcRing, QueuedDatagramsAreNotifiedAndLentInOrder) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(take(&bytes), NETC_ERR_RING_EMPTY);
    const size_t sizes[] = {1, 172, NETC_MAX_DATAGRAM_BYTES};
    for (uint32_t i = 0; i < 3; ++i) {
        send(patterned(i, sizes[i]));
    }
    // Waiting for all three notices first means that the datagrams really queue up in the ring
    // together.
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, 3));
    std::vector<CallbackRecorder::Notice> notices = CallbackRecorder::instance().notices(m_receiver);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].event, NETC_EVENT_DATAGRAM);
        EXPECT_EQ(notices[i].value, static_cast<int32_t>(sizes[i]));
        netc_endpoint from{};
        ASSERT_EQ(take(&bytes, &from), sizes[i]);
        EXPECT_EQ(bytes, patterned(i, sizes[i]));
        EXPECT_EQ(from.port, m_sender_port);
        EXPECT_EQ(from.addr.family, NETC_AF_INET4);
    }
    EXPECT_EQ(take(&bytes), NETC_ERR_RING_EMPTY);
}

TEST_F(NetcRing, LendingChecksItsArguments) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    netc_endpoint from{};
    EXPECT_EQ(netc_recvUdpWithBuf(m_receiver, nullptr, &length, &from), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdpWithBuf(m_receiver, &data, nullptr, &from), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdpWithBuf(m_receiver, &data, &length, nullptr), NETC_ERR_BAD_ARGUMENT);
    // A number past the last slot is a bad argument, while an unused slot within the range, as two
    // lines below, is a missing socket.
    EXPECT_EQ(netc_recvUdpWithBuf(NETC_SLOT_COUNT, &data, &length, &from), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdpWithBuf(m_sender, &data, &length, &from), NETC_ERR_WRONG_STATE);
    EXPECT_EQ(netc_recvUdpWithBuf(m_sender + 1, &data, &length, &from), NETC_ERR_NO_SUCH_SOCKET);
}

// A flood of full-size datagrams fills the ring; later ones are dropped with a notice, the queued ones
// come out intact and in order, and the datagram lent meanwhile is never overwritten.
TEST_F(NetcRing, FloodFillsTheRingDropsWithNoticesAndKeepsTheLentDatagram) {
    // Sequence 1000 gives a pattern starting at 24, which none of the flood's sequences 0 to 19
    // share, so an overwrite by any of them would be seen.
    send(patterned(1000, NETC_MAX_DATAGRAM_BYTES));
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, 1));
    const uint8_t* lent = nullptr;
    uint32_t lent_length = 0;
    netc_endpoint from{};
    ASSERT_EQ(netc_recvUdpWithBuf(m_receiver, &lent, &lent_length, &from), NETC_MAX_DATAGRAM_BYTES);

    constexpr uint32_t kFlood = 20;
    for (uint32_t i = 0; i < kFlood; ++i) {
        send(patterned(i, NETC_MAX_DATAGRAM_BYTES));
    }
    // Dropped datagrams are notified too, so 21 notices are due however the flood splits into
    // queued and dropped.
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, 1 + kFlood));
    std::vector<uint8_t> still_lent(lent, lent + lent_length);
    EXPECT_EQ(still_lent, patterned(1000, NETC_MAX_DATAGRAM_BYTES));

    std::vector<CallbackRecorder::Notice> notices = CallbackRecorder::instance().notices(m_receiver);
    uint32_t queued = 0;
    uint32_t dropped = 0;
    // Notice 0 belongs to the datagram lent before the flood.
    for (size_t i = 1; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].event, NETC_EVENT_DATAGRAM);
        // A notice's value is signed and carries either a size or an error code, so the unsigned
        // code is cast before comparing.
        if (notices[i].value == static_cast<int32_t>(NETC_ERR_RESOURCES)) {
            ++dropped;
        } else {
            EXPECT_EQ(notices[i].value, static_cast<int32_t>(NETC_MAX_DATAGRAM_BYTES));
            // Holds because the datagrams are all the same size and nothing is taken meanwhile:
            // once one does not fit, no later one can.
            EXPECT_EQ(dropped, 0u) << "a datagram was queued after a drop although nothing was taken";
            ++queued;
        }
    }
    // With one entry lent, a 16384-byte ring holds nine more full-size datagrams.
    EXPECT_EQ(queued, 9u);
    // Nine of twenty are queued, so eleven must be reported dropped. As drops come last, the
    // queued ones are sequences 0 to 8, which the loop below expects in order.
    EXPECT_EQ(dropped, kFlood - queued);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < queued; ++i) {
        ASSERT_EQ(take(&bytes), NETC_MAX_DATAGRAM_BYTES);
        EXPECT_EQ(bytes, patterned(i, NETC_MAX_DATAGRAM_BYTES)) << "datagram " << i;
    }
    EXPECT_EQ(take(&bytes), NETC_ERR_RING_EMPTY);
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(m_receiver, &stats), NETC_OK);
    EXPECT_EQ(stats.ring_full_drops, dropped);
}

// Random bursts and takes drive the ring through many wrap-arounds; every datagram that was not
// reported dropped comes out intact and in sending order.
TEST_F(NetcRing, BurstsAndTakesAcrossWrapAroundsKeepEveryQueuedDatagram) {
    const unsigned seed = std::random_device{}();
    // The seed appears with any failure, so that the same run can be repeated by fixing it.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::deque<std::vector<uint8_t>> expected;
    // Notices pile up over the whole test; this marks where those of the current burst begin.
    size_t notices_seen = 0;
    uint32_t sequence = 0;
    for (int round = 0; round < 60; ++round) {
        int burst = static_cast<int>(random() % 8);
        std::vector<std::vector<uint8_t>> sent;
        for (int i = 0; i < burst; ++i) {
            // The size runs from 1 to NETC_MAX_DATAGRAM_BYTES, never 0.
            sent.push_back(patterned(sequence++, 1 + random() % NETC_MAX_DATAGRAM_BYTES));
            send(sent.back());
        }
        // The whole burst must be notified before it is sorted into queued and dropped, because
        // notice notices_seen + i is matched to sent[i].
        ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, notices_seen + sent.size()));
        std::vector<CallbackRecorder::Notice> notices = CallbackRecorder::instance().notices(m_receiver);
        for (size_t i = 0; i < sent.size(); ++i) {
            if (notices[notices_seen + i].value != static_cast<int32_t>(NETC_ERR_RESOURCES)) {
                ASSERT_EQ(notices[notices_seen + i].value, static_cast<int32_t>(sent[i].size()));
                expected.push_back(sent[i]);
            }
        }
        notices_seen += sent.size();
        // Bursts and takes both range from 0 to 7, so the fill level wanders and the ring is at
        // times full and at times drained.
        int takes = static_cast<int>(random() % 8);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < takes && !expected.empty(); ++i) {
            ASSERT_EQ(take(&bytes), expected.front().size());
            ASSERT_EQ(bytes, expected.front());
            expected.pop_front();
        }
    }
    std::vector<uint8_t> bytes;
    while (!expected.empty()) {
        ASSERT_EQ(take(&bytes), expected.front().size());
        ASSERT_EQ(bytes, expected.front());
        expected.pop_front();
    }
    EXPECT_EQ(take(&bytes), NETC_ERR_RING_EMPTY);
}

// A datagram longer than 1500 bytes is dropped and counted, not queued cut short.
TEST_F(NetcRing, OversizeDatagramsAreDroppedAndCounted) {
    send(std::vector<uint8_t>(NETC_MAX_DATAGRAM_BYTES + 1, 0x11));
    send(std::vector<uint8_t>(4000, 0x22));
    // The valid datagram goes last as a marker: once it is notified, the two oversize ones have
    // already been handled. They must cause no notice, which the count of 1 below confirms.
    send(patterned(7, 100));
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, 1));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(take(&bytes), 100u);
    EXPECT_EQ(bytes, patterned(7, 100));
    EXPECT_EQ(take(&bytes), NETC_ERR_RING_EMPTY);
    EXPECT_EQ(CallbackRecorder::instance().notices(m_receiver).size(), 1u);
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(m_receiver, &stats), NETC_OK);
    EXPECT_EQ(stats.oversize_drops, 2u);
    EXPECT_EQ(stats.ring_full_drops, 0u);
}

// Deleting a socket with queued and lent datagrams frees everything (the sanitizer checks the rest).
TEST_F(NetcRing, DeletionWithQueuedDatagramsFreesTheRing) {
    for (uint32_t i = 0; i < 4; ++i) {
        send(patterned(i, 500));
    }
    ASSERT_TRUE(CallbackRecorder::instance().waitFor(m_receiver, 4));
    std::vector<uint8_t> bytes;
    // One of the four is now lent and three are still queued when the socket is deleted.
    ASSERT_EQ(take(&bytes), 500u);
    ASSERT_EQ(netc_deleteSock(m_receiver), NETC_OK);
    EXPECT_EQ(take(&bytes), NETC_ERR_NO_SUCH_SOCKET);
    netc_sock_stats stats{};
    EXPECT_EQ(netc_getSockStats(m_receiver, &stats), NETC_ERR_NO_SUCH_SOCKET);
}

}  // namespace
