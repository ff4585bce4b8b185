// The socket layer's sends diverted through the impairment: what leaves is unchanged, spared addresses
// and an impairment of nothing go straight out, the share lost follows the seeded sequence, and every
// datagram not lost arrives. Real sockets on loopback; waits only on arrivals, with generous deadlines.
#include <impaired_sender.h>
#include <netc.h>
#include <netc_diversion.h>
#include <netc_loopback.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using VELTRANO::Impairment::ImpairedSender;

netc_addr v4(uint8_t last) {
    netc_addr addr{};
    addr.family = NETC_AF_INET4;
    addr.addr[0] = 127;
    addr.addr[3] = last;
    return addr;
}

class ImpairedSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(netc_initModule(), NETC_OK);
        m_from = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, nullptr);
        m_to = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, &m_to_end);
        ASSERT_LT(m_from, NETC_SLOT_COUNT);
        ASSERT_LT(m_to, NETC_SLOT_COUNT);
    }
    void TearDown() override {
        m_sender.reset();
        netc_endModule();
    }

    void start(std::vector<netc_addr> spared) {
        std::string error;
        m_sender = ImpairedSender::start(7, std::move(spared), &error);
        ASSERT_NE(m_sender, nullptr) << error;
    }
    /** Sends `count` numbered datagrams of 200 bytes; each send reports the whole datagram sent. */
    void sendNumbered(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> data(200, static_cast<uint8_t>(i));
            std::memcpy(data.data(), &i, sizeof i);
            ASSERT_EQ(netc_sendUdp(m_from, data.data(), static_cast<uint32_t>(data.size()), &m_to_end, 0),
                      200u);
        }
    }
    /** The numbers of the datagrams that arrived, each checked whole, until `expected` came (or 10 s
     *  passed without one). */
    std::vector<uint32_t> receive(size_t expected) {
        std::vector<uint32_t> numbers;
        uint8_t buffer[NETC_MAX_DATAGRAM_BYTES];
        netc_endpoint from{};
        while (numbers.size() < expected) {
            const uint32_t got = netc_recvUdp(m_to, buffer, sizeof buffer, &from, 10000);
            if (got > NETC_MAX_DATAGRAM_BYTES) {
                break;
            }
            EXPECT_EQ(got, 200u);
            uint32_t number = 0;
            std::memcpy(&number, buffer, sizeof number);
            for (uint32_t i = sizeof number; i < got; ++i) {
                EXPECT_EQ(buffer[i], static_cast<uint8_t>(number)) << "byte " << i << " of " << number;
            }
            numbers.push_back(number);
        }
        return numbers;
    }

    uint32_t m_from = NETC_SLOT_COUNT;
    uint32_t m_to = NETC_SLOT_COUNT;
    netc_endpoint m_to_end{};
    std::unique_ptr<ImpairedSender> m_sender;
};

TEST_F(ImpairedSenderTest, NothingIsDivertedBeforeTheImpairmentIsSet) {
    start({});
    sendNumbered(5);
    EXPECT_EQ(receive(5).size(), 5u);
    EXPECT_EQ(m_sender->figures().forwarded(), 0u);
    EXPECT_EQ(m_sender->figures().dropped(), 0u);
}

TEST_F(ImpairedSenderTest, SparedAddressesGoStraightOut) {
    start({v4(1)});
    m_sender->impair(30, 50);
    sendNumbered(40);
    EXPECT_EQ(receive(40).size(), 40u);
    EXPECT_EQ(m_sender->spared(), 40u);
    EXPECT_EQ(m_sender->figures().forwarded() + m_sender->figures().dropped(), 0u);
}

TEST_F(ImpairedSenderTest, LossAndDelayLoseTheirShareAndDeliverTheRestUnchanged) {
    start({v4(9)});
    m_sender->impair(5, 20);
    // Few enough that all of them fit in the receiving socket's buffer before it is read.
    constexpr uint32_t kCount = 120;
    sendNumbered(kCount);
    const uint64_t dropped = m_sender->figures().dropped();
    // A fixed seed: the share lost is the sequence's, near a fifth but never all or none.
    EXPECT_GT(dropped, kCount / 10);
    EXPECT_LT(dropped, kCount * 3 / 10);
    const std::vector<uint32_t> numbers = receive(kCount - dropped);
    ASSERT_EQ(numbers.size(), kCount - dropped);
    EXPECT_EQ(m_sender->figures().forwarded(), kCount - dropped);
    std::vector<bool> seen(kCount, false);
    for (uint32_t number : numbers) {
        ASSERT_LT(number, kCount);
        EXPECT_FALSE(seen[number]) << number << " arrived twice";
        seen[number] = true;
    }
}

TEST_F(ImpairedSenderTest, UndivertedSendsPassAndTheEndOfTheSenderEndsTheDiversion) {
    start({});
    m_sender->impair(0, 50);
    uint32_t number = 12345;
    std::vector<uint8_t> data(200, static_cast<uint8_t>(number));
    std::memcpy(data.data(), &number, sizeof number);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(netc_sendUdpUndiverted(m_from, data.data(), 200, &m_to_end, 0), 200u);
    }
    EXPECT_EQ(receive(20).size(), 20u);
    EXPECT_EQ(m_sender->figures().dropped(), 0u);
    m_sender.reset();
    sendNumbered(20);
    EXPECT_EQ(receive(20).size(), 20u);
}

}  // namespace
