#include "rtp_aud_test_support.h"

#include <netc.h>
#include <rtp.h>
#include <rtp_rtt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace rtp_aud_test {

std::atomic<int> g_events[9];
std::atomic<uint32_t> g_manual_ms{0};

uint32_t manualTick() {
    return g_manual_ms.load();
}

void recordEvent(rtp_aud_obj* /*obj*/, RTP_AUD_CB_EVT_CODE code) {
    if (code < 9) {
        g_events[code].fetch_add(1);
    }
}

namespace {

sockaddr_in loopbackAddress(uint8_t last, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000000u | last);
    address.sin_port = htons(port);
    return address;
}

uint32_t interval5ms() {
    return 5;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (Clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

PeerSocket::PeerSocket(uint8_t last) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = loopbackAddress(last, 0);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    socklen_t size = sizeof(local);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
    m_port = ntohs(local.sin_port);
}

PeerSocket::~PeerSocket() {
    close(m_fd);
}

std::vector<uint8_t> PeerSocket::receive(std::chrono::milliseconds deadline) {
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(deadline.count())) != 1) {
        return {};
    }
    std::vector<uint8_t> datagram(2048);
    const ssize_t got = recv(m_fd, datagram.data(), datagram.size(), 0);
    datagram.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return datagram;
}

void PeerSocket::sendTo(uint8_t last, uint16_t port, const std::vector<uint8_t>& datagram) {
    const sockaddr_in to = loopbackAddress(last, port);
    sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void AudioModuleTest::SetUp() {
    for (auto& count : g_events) {
        count.store(0);
    }
    ASSERT_EQ(netc_initModule(), 0u);
    ASSERT_EQ(rtp_InitModule(), 0u);
    ASSERT_EQ(rtp_aud_InitModule(), 0u);
    ASSERT_EQ(rtp_aud_InitModule(), RTP_AUD_ERR_GENERAL) << "already running";
    ASSERT_EQ(rtp_aud_dev_BindInstance(0, 1, interval5ms), 0u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, interval5ms), 0u);
}

void AudioModuleTest::TearDown() {
    EXPECT_EQ(rtp_aud_EndModule(), 0u);
    EXPECT_EQ(rtp_aud_EndModule(), RTP_AUD_ERR_GENERAL);
    EXPECT_EQ(rtp_EndModule(), 0u);
    netc_endModule();
    rtp_aud_SetTickFunc(nullptr);
    rtp_rtt_SetTickFunc(nullptr);
}

RTP_AUD_SES_PRM AudioModuleTest::sessionPrm(uint8_t last, uint32_t device) {
    RTP_AUD_SES_PRM prm{};
    prm.device = device;
    prm.send_fmt = RTP_AUD_FMT{48000, 2, 16};
    prm.recv_fmt = RTP_AUD_FMT{48000, 2, 16};
    prm.local_addr = rtp_loopback::loopbackAddr(last);
    prm.rtp_port = freePort(last);
    prm.rtcp_port = freePort(last);
    prm.payload_type = 96;
    prm.dscp = 46;
    prm.event_cb = recordEvent;
    return prm;
}

RTP_MEMBER_PRM AudioModuleTest::memberPrm(uint8_t last, uint16_t rtp_port, uint16_t rtcp_port) {
    return rtp_loopback::loopbackMember(last, rtp_port, rtcp_port);
}

void AudioModuleTest::create(rtp_aud_obj& obj, RTP_AUD_SES_PRM& prm) {
    ASSERT_EQ(rtp_aud_CreateSession(&obj, &prm), 0u);
    ASSERT_EQ(rtp_aud_dev_SetCallbackArg(prm.device, &obj), 0u);
}

}  // namespace rtp_aud_test
