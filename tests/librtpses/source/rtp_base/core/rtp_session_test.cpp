// The RTP core end to end on loopback sockets: the core binds 127.0.0.1 (or 127.0.0.3), its peers are
// plain POSIX sockets on 127.0.0.2, which the core does not count as one of this machine's addresses.

#include "rtp.h"
#include "rtp_internal.h"

#include "rtp_loopback_support.h"

#include <PeerSocket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for the polling loops below. They end as soon as their condition holds, so a passing
// run does not spend this time.
constexpr auto kDeadline = std::chrono::seconds(5);
constexpr uint32_t kPeerSsrc = 0x5EED0001;

using rtp_loopback::load32;
using rtp_loopback::loopbackAddr;
using rtp_loopback::store32;

// The shared loopback peer as these tests speak to it: it sits on 127.0.0.2 and sends to the core on
// 127.0.0.1 unless told otherwise, and a short send fails the test.
class PeerSocket : public VELTRANO::TestLoopback::PeerSocket {
public:
    // The argument is the last byte of the 127.0.0.x address that the socket sits on.
    explicit PeerSocket(uint8_t last = 2) : VELTRANO::TestLoopback::PeerSocket(last) {}

    // Returns void because the ASSERT macros need it. A failed assertion leaves this method but
    // not the test that called it, so the test runs on with a failure recorded.
    void sendTo(uint16_t port, const std::vector<uint8_t>& data, uint8_t last = 1) const {
        ASSERT_EQ(VELTRANO::TestLoopback::PeerSocket::sendTo(last, port, data),
                  static_cast<ssize_t>(data.size()));
    }
};

// A port that was free a moment ago (the socket layer refuses port 0).
uint16_t freePort(uint8_t last) {
    // The probe has to be gone before the session binds the same port, so just the number leaves
    // this function.
    PeerSocket probe(last);
    return probe.port();
}

// Builds a 12-byte header without CSRCs or extension, followed by 0xAB filler that receivers look
// for at offset 12. The payload type fills the whole second byte, so the marker is clear unless a
// test sets 0x80 itself. The default payload gives 32 bytes in total.
std::vector<uint8_t> rtpPacket(uint16_t sequence, uint32_t timestamp, uint32_t ssrc, size_t payload = 20,
                               uint8_t payload_type = 96) {
    std::vector<uint8_t> packet(12 + payload, 0xAB);
    packet[0] = 0x80;
    packet[1] = payload_type;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    store32(packet.data() + 4, timestamp);
    store32(packet.data() + 8, ssrc);
    return packet;
}

// Peer RTCP built by hand: an SR (or RR) header, then SDES with one CNAME, then optional BYE.
std::vector<uint8_t> peerCompound(bool sender_report, bool with_bye, uint8_t claimed_blocks = 0,
                                  uint32_t ssrc = kPeerSsrc, const std::string& cname = "peer@127.0.0.2") {
    std::vector<uint8_t> out;
    if (sender_report) {
        out.assign(28, 0);
        // The block count goes into the header without a block being appended. A value above 0
        // therefore produces a report that promises more than it holds, which the malformed-SR
        // test relies on.
        out[0] = static_cast<uint8_t>(0x80 | claimed_blocks);
        out[1] = 200;
        // RTCP lengths count 32-bit words minus one: 28 / 4 - 1 = 6 here, and 8 / 4 - 1 = 1 for
        // the RR below.
        out[3] = 6;
        store32(out.data() + 4, ssrc);
        store32(out.data() + 8, 0x83AA7E80u + 1000);  // NTP seconds
        store32(out.data() + 12, 0x40000000u);        // NTP fraction
        store32(out.data() + 16, 4800);
        // Packet count 77 and octet count 7700 are recognisable values that a test later finds
        // again in the member's last SR.
        store32(out.data() + 20, 77);
        store32(out.data() + 24, 7700);
    } else {
        out = {0x80, 201, 0, 1, 0, 0, 0, 0};
        store32(out.data() + 4, ssrc);
    }
    // Header, SSRC, item type and length, the text and the 0 that ends the list, padded to 4 bytes.
    const size_t sdes_size = (8 + 2 + cname.size() + 1 + 3) / 4 * 4;
    // For the 14 characters of the default CNAME, 8 + 2 + 14 + 1 = 25 bytes round up to 28.
    // Starting from zeros supplies both the list terminator and the padding.
    std::vector<uint8_t> sdes(sdes_size, 0);
    sdes[0] = 0x81;
    sdes[1] = 202;
    // Writing the low length byte is enough: the longest CNAME that fits the one-byte item length
    // gives 268 bytes, or 66 in this field.
    sdes[3] = static_cast<uint8_t>(sdes_size / 4 - 1);
    store32(sdes.data() + 4, ssrc);
    sdes[8] = 1;
    sdes[9] = static_cast<uint8_t>(cname.size());
    std::memcpy(sdes.data() + 10, cname.data(), cname.size());
    out.insert(out.end(), sdes.begin(), sdes.end());
    if (with_bye) {
        // An offset is kept rather than a pointer, because the insert may move the vector's
        // storage.
        const size_t at = out.size();
        out.insert(out.end(), {0x81, 203, 0, 1, 0, 0, 0, 0});
        store32(out.data() + at + 4, ssrc);
    }
    return out;
}

// Walks the compound packet by packet through the length fields and looks for one with the given
// type whose first SSRC matches.
bool containsPacketType(const std::vector<uint8_t>& compound, uint8_t type, uint32_t ssrc) {
    size_t at = 0;
    // Eight bytes must remain so that the SSRC can be read. The computed size is at least 4, so
    // the walk advances even on a zero length field, and a length past the end stops it.
    while (at + 8 <= compound.size()) {
        const size_t size = (size_t{compound[at + 2]} << 8 | compound[at + 3]) * 4 + 4;
        if (compound[at + 1] == type && load32(compound.data() + at + 4) == ssrc) {
            return true;
        }
        at += size;
    }
    return false;
}

// Brings both modules up and down around each test and keeps two mailboxes and a pair of peer
// sockets. The helpers follow the usual exchange: the peer sends a datagram, the session posts a
// notice to its owner's mailbox, and the test takes the notice and then reads the datagram.
class RtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(netc_initModule(), 0u);
        ASSERT_EQ(rtp_InitModule(), 0u);
        // A repeated initialisation is refused and does not need an end call of its own: TearDown
        // ends the module once.
        ASSERT_EQ(rtp_InitModule(), RTP_ERR_ALREADY);
        ASSERT_EQ(rtp_md_create_mailbox(&m_mailbox), 0u);
        ASSERT_EQ(rtp_md_create_mailbox(&m_second_mailbox), 0u);
    }

    void TearDown() override {
        // Several tests leave their session open, so ending the module has to work with sessions
        // still present. It comes before the network layer is shut down and before the mailboxes
        // that those sessions name as owner are deleted.
        EXPECT_EQ(rtp_EndModule(), 0u);
        netc_endModule();
        rtp_md_delete_mailbox(m_mailbox);
        rtp_md_delete_mailbox(m_second_mailbox);
    }

    // A valid parameter set that tests alter field by field. Fields not named here stay zero, so
    // there is no SRTP and no blocking receive, and arrivals are announced through m_mailbox. With
    // shared set, RTP and RTCP use one port number.
    RTP_SESSION_PRM sessionPrm(uint8_t last = 1, bool shared = false) {
        RTP_SESSION_PRM prm{};
        prm.owner_mailbox = m_mailbox;
        prm.local_addr = loopbackAddr(last);
        prm.rtp_port = freePort(last);
        prm.rtcp_port = shared ? prm.rtp_port : freePort(last);
        prm.payload_type = 96;
        prm.send_rate_hz = 48000;
        prm.recv_rate_hz = 48000;
        prm.dscp = 46;
        return prm;
    }

    static RTP_MEMBER_PRM memberPrm(uint8_t last, uint16_t rtp_port, uint16_t rtcp_port) {
        return rtp_loopback::loopbackMember(last, rtp_port, rtcp_port);
    }

    /** Creates a session whose member 1 is the peer's pair of sockets; RTP_MAX_SESSIONS on failure. */
    uint32_t openWithPeer(const RTP_SESSION_PRM& prm) {
        const uint32_t session = rtp_CreateSession(&prm, nullptr);
        // The result is either a session index below RTP_MAX_SESSIONS or an error code above that
        // range, so one comparison tells them apart. ASSERT cannot be used in a function that
        // returns a value, hence ADD_FAILURE and the invalid index for the caller to check.
        if (session >= RTP_MAX_SESSIONS) {
            ADD_FAILURE() << "create: " << rtp_ErrorName(session);
            return RTP_MAX_SESSIONS;
        }
        const RTP_MEMBER_PRM member = memberPrm(2, m_peer_rtp.port(), m_peer_rtcp.port());
        EXPECT_EQ(rtp_AddMember(session, &member, 0), 1u);
        return session;
    }

    /** Waits for the next message of the mailbox, releases it and returns its type (0 on time-out). */
    static uint32_t nextMessage(RTP_MD_MAILBOX mailbox) {
        const auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            // Peeking first keeps the wait bounded: a notice that does not come ends in the
            // time-out and a return of 0, not in a blocked receive.
            if (rtp_md_peek_mailbox(mailbox) == RTP_MD_OK) {
                void* raw = nullptr;
                EXPECT_EQ(rtp_md_recv_mailbox(mailbox, &raw), 0u);
                auto* message = static_cast<RTP_MESSAGE*>(raw);
                // The type is copied out before the release, since the message belongs to the pool
                // again afterwards and may be reused.
                const uint32_t type = message->type;
                EXPECT_EQ(message->member, -2);
                message->release(message);
                return type;
            }
            std::this_thread::yield();
        }
        return 0;
    }

    // Takes exactly one notice and then makes one read. The record is cleared first, so no caller
    // buffer is passed and the data afterwards points into a buffer supplied by the receive call.
    // A test that needs a reader or its own buffer has to call rtp_RecvData itself.
    uint32_t receiveRtp(uint32_t session, RTP_RECV_DATA& data) {
        EXPECT_EQ(nextMessage(m_mailbox), RTP_MESSAGE_RTP_READY);
        data = RTP_RECV_DATA{};
        return rtp_RecvData(session, &data);
    }

    // On success the result is the number of items written, otherwise an error code, so callers
    // compare it with an exact value.
    uint32_t receiveRtcp(uint32_t session, RTP_RTCP_ITEM* items, uint32_t capacity, uint32_t* member_id) {
        EXPECT_EQ(nextMessage(m_mailbox), RTP_MESSAGE_RTCP_READY);
        return rtp_RecvRTCP(session, items, capacity, member_id);
    }

    // Gives direct access to the live record inside the module, without the copy that
    // rtp_GetMemberInfo hands out. Member ids start at 1, hence the subtraction; 0 must not be
    // passed. The reference follows later changes, so use it while no other thread is updating the
    // member.
    RTP_MEMBER& memberRecord(uint32_t session, uint32_t member_id) {
        return rtp_module().sessions[session].members[member_id - 1];
    }

    // Id 0 addresses the session itself rather than one of its members.
    static uint32_t ownSsrc(uint32_t session) {
        RTP_MEMBER_INFO** info = nullptr;
        EXPECT_EQ(rtp_GetMemberInfo(session, 0, &info), 1u);
        return info[0]->ssrc;
    }

    RTP_MD_MAILBOX m_mailbox = nullptr;
    RTP_MD_MAILBOX m_second_mailbox = nullptr;
    PeerSocket m_peer_rtp;
    PeerSocket m_peer_rtcp;
};

}  // namespace

TEST(RtpTimestamp, ConvertsInHundredMicrosecondSteps) {
    // 10.25 s at 48000 Hz is 492000. The next line adds 99 us, which is less than one step and
    // changes nothing. 100000 s gives 4800000000, which wraps to 505032704 in 32 bits.
    EXPECT_EQ(tv2ts_int64(RTP_MD_TIME{10, 250000}, 48000), 492000u);
    EXPECT_EQ(tv2ts_int64(RTP_MD_TIME{10, 250099}, 48000), 492000u) << "below 100 us is dropped";
    EXPECT_EQ(tv2ts_int64(RTP_MD_TIME{100000, 0}, 48000), static_cast<uint32_t>(4800000000ULL));
    EXPECT_EQ(tv2ts_int64(RTP_MD_TIME{3, 5000}, 8000), 24040u);
}

// Each bad session case starts from valid parameters and spoils what its name says, so a refusal
// can be traced to that change. The member part builds up one session step by step, and its
// expected ids and counts depend on the calls before.
TEST_F(RtpSessionTest, RefusesBadSessionAndMemberArguments) {
    struct Case {
        const char* name;
        void (*change)(RTP_SESSION_PRM&);
    };
    const Case cases[] = {
        {"both ports 0", [](RTP_SESSION_PRM& p) { p.rtp_port = p.rtcp_port = 0; }},
        {"RTP port 0", [](RTP_SESSION_PRM& p) { p.rtp_port = 0; }},
        {"RTCP port 0", [](RTP_SESSION_PRM& p) { p.rtcp_port = 0; }},
        {"transport 1", [](RTP_SESSION_PRM& p) { p.transport = 1; }},
        {"payload type 128", [](RTP_SESSION_PRM& p) { p.payload_type = 128; }},
        {"send rate 0", [](RTP_SESSION_PRM& p) { p.send_rate_hz = 0; }},
        {"receive rate 0", [](RTP_SESSION_PRM& p) { p.recv_rate_hz = 0; }},
        {"DSCP 64", [](RTP_SESSION_PRM& p) { p.dscp = 64; }},
    };
    for (const Case& c : cases) {
        RTP_SESSION_PRM prm = sessionPrm();
        c.change(prm);
        EXPECT_EQ(rtp_CreateSession(&prm, nullptr), RTP_ERR_BAD_ARGUMENT) << c.name;
    }
    RTP_SESSION_PRM prm = sessionPrm();
    // A zeroed SRTP description is reported with its own error code, which tells it apart from a
    // bad plain parameter.
    RTP_SRTP_INFO bad_srtp{};
    prm.srtp = &bad_srtp;
    EXPECT_EQ(rtp_CreateSession(&prm, nullptr), RTP_ERR_SRTP_CONTEXT);

    prm.srtp = nullptr;
    RTP_MEMBER_PRM local{};
    const uint32_t session = rtp_CreateSession(&prm, &local);
    ASSERT_LT(session, RTP_MAX_SESSIONS);
    EXPECT_EQ(local.rtp_port, prm.rtp_port);
    EXPECT_EQ(local.addr[0], 127);

    RTP_MEMBER_PRM member = memberPrm(1, 5000, 5001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), RTP_ERR_BAD_ARGUMENT) << "one of our own addresses";
    member = memberPrm(0, 5000, 5001);
    member.addr[0] = 0;
    EXPECT_EQ(rtp_AddMember(session, &member, 0), RTP_ERR_BAD_ARGUMENT) << "zero address";
    member = memberPrm(2, 0, 5001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), RTP_ERR_BAD_ARGUMENT) << "port 0";
    member = memberPrm(2, 5000, 5001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), 1u);
    // The clash is across kinds: RTP port 5001 here is already member 1's RTCP port.
    member = memberPrm(2, 5001, 6000);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), RTP_ERR_ALREADY) << "port clash on the same address";
    member = memberPrm(2, 6000, 6001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), 2u);
    member = memberPrm(4, 5000, 5001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), 3u) << "same ports on another address";
    // Address and ports are unused so far, so the refusal can come just from the three member
    // slots being taken.
    member = memberPrm(5, 5000, 5001);
    EXPECT_EQ(rtp_AddMember(session, &member, 0), RTP_ERR_NO_SLOT);

    RTP_MEMBER_INFO** info = nullptr;
    // The count includes the session's own record: one plus three members. After member 2 is
    // deleted it is 3, while the other members keep their ids.
    EXPECT_EQ(rtp_GetMemberInfo(session, RTP_ALL_MEMBERS, &info), 4u);
    EXPECT_EQ(rtp_DeleteMember(session, 2), 0u);
    EXPECT_EQ(rtp_DeleteMember(session, 2), RTP_ERR_BAD_STATE);
    EXPECT_EQ(rtp_GetMemberInfo(session, 2, &info), RTP_ERR_BAD_STATE);
    EXPECT_EQ(rtp_GetMemberInfo(session, RTP_ALL_MEMBERS, &info), 3u);
    // Id 4 lies outside the range of members and is a bad argument, whereas the empty slot 2 is a
    // bad state. Deleting all members right after accepts that slot 2 is already empty.
    EXPECT_EQ(rtp_DeleteMember(session, 4), RTP_ERR_BAD_ARGUMENT);
    EXPECT_EQ(rtp_DeleteMember(session, RTP_ALL_MEMBERS), 0u);

    EXPECT_EQ(rtp_DeleteSession(RTP_MAX_SESSIONS), RTP_ERR_BAD_ARGUMENT);
    EXPECT_EQ(rtp_DeleteSession(session), 0u);
    EXPECT_EQ(rtp_DeleteSession(session), RTP_ERR_BAD_STATE);
}

TEST_F(RtpSessionTest, SendsRtpHeaderAndTimestamps) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    // The first 12 bytes are room for the header that the send writes, so the length passed
    // includes them: 12 + 160 = 172.
    std::vector<uint8_t> buffer(12 + 160, 0x11);
    RTP_SEND_DATA data{0, 1, buffer.data(), static_cast<uint32_t>(buffer.size()), 2048, 0x12345678, 0};
    ASSERT_EQ(rtp_SendData(session, &data), 0u);
    const auto first = m_peer_rtp.receive();
    ASSERT_EQ(first.size(), 172u);
    EXPECT_EQ(first[0], 0x80);
    EXPECT_EQ(first[1], 0x80 | 96) << "marker with payload type 96";
    // The call reports the sequence number it used through data.sequence; the packet carries its
    // low 16 bits.
    EXPECT_EQ((first[2] << 8) | first[3], static_cast<int>(data.sequence & 0xFFFF));
    EXPECT_EQ(load32(first.data() + 4), 0x12345678u);
    EXPECT_EQ(load32(first.data() + 8), ownSsrc(session));
    EXPECT_EQ(first[12], 0x11);

    const uint32_t first_sequence = data.sequence;
    data.marker = 0;
    data.timestamp = 0x12345678 + 960;
    ASSERT_EQ(rtp_SendData(session, &data), 0u);
    const auto second = m_peer_rtp.receive();
    ASSERT_EQ(second.size(), 172u);
    EXPECT_EQ(second[1], 96);
    EXPECT_EQ(data.sequence, first_sequence + 1);
    EXPECT_EQ((second[2] << 8) | second[3], static_cast<int>((first_sequence + 1) & 0xFFFF));

    RTP_MD_TIME before{};
    RTP_MD_TIME after{};
    uint32_t now = 0;
    rtp_md_get_systime(&before);
    ASSERT_EQ(rtp_GetCurrentTimestamp(session, &now, 1), 0u);
    const uint32_t without_session = rtp_TimestampNow(48000);
    rtp_md_get_systime(&after);
    // Both sides are measured from the earlier reading with unsigned subtraction. At 48000 Hz the
    // timestamp wraps after about 89478 seconds of clock time, and a direct comparison could fail
    // around that point.
    EXPECT_LE(now - tv2ts_int64(before, 48000), tv2ts_int64(after, 48000) - tv2ts_int64(before, 48000));
    EXPECT_LE(without_session - now, tv2ts_int64(after, 48000) - now) << "the same clock, read later";
    EXPECT_EQ(rtp_DeleteSession(session), 0u);
}

TEST_F(RtpSessionTest, ReceivesRtpFromMembersOnly) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    RTP_RECV_DATA data{};
    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(1000, 48000, kPeerSsrc));
    // NOT_VALID still delivers the packet: sequence and member id are filled in although the
    // source is on probation.
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_NOT_VALID) << "first packet of the SSRC";
    EXPECT_EQ(data.sequence, 1000);
    EXPECT_EQ(data.member_id, 1u);
    auto marked = rtpPacket(1001, 48960, kPeerSsrc);
    // The top bit of the second byte is the marker. It must be separated from the payload type
    // before the type is compared with 96.
    marked[1] |= 0x80;
    m_peer_rtp.sendTo(prm.rtp_port, marked);
    EXPECT_EQ(receiveRtp(session, data), RTP_OK);
    EXPECT_EQ(data.marker, 1);
    EXPECT_EQ(data.timestamp, 48960u);
    // The length covers the header: 12 + 20. The payload therefore starts at offset 12 of the
    // buffer.
    EXPECT_EQ(data.length, 32u);
    EXPECT_EQ(data.buffer[12], 0xAB);
    EXPECT_EQ(memberRecord(session, 1).state, RTP_MEMBER_VALID);
    EXPECT_EQ(memberRecord(session, 1).received, 1u);

    RTP_MEMBER_INFO** info = nullptr;
    ASSERT_EQ(rtp_GetMemberInfo(session, 1, &info), 1u);
    EXPECT_EQ(info[0]->ssrc, kPeerSsrc);
    EXPECT_EQ(info[0]->active, 1);

    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(1002, 0, kPeerSsrc, 20, 97));
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_MALFORMED) << "other payload type";
    // A member is recognised by address and port together. The sequence number and payload type
    // are right here, so the source port alone causes the refusal.
    m_peer_rtcp.sendTo(prm.rtp_port, rtpPacket(1002, 0, kPeerSsrc));
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_UNKNOWN_SOURCE) << "right address, wrong source port";
    EXPECT_EQ(memberRecord(session, 1).received, 1u);
    // Called without waiting for a notice, as the earlier reads have taken what was sent and the
    // queue is empty.
    EXPECT_EQ(rtp_RecvData(session, &data), RTP_ERR_NO_DATAGRAM);
}

TEST_F(RtpSessionTest, OwnSsrcFromAMemberIsACollision) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    // Must be read before the packet is sent, because handling the collision replaces it.
    const uint32_t old_ssrc = ownSsrc(session);
    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(5, 0, old_ssrc));
    RTP_RECV_DATA data{};
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_OWN_SSRC);
    EXPECT_NE(ownSsrc(session), old_ssrc) << "a new own SSRC was drawn";
    // The BYE goes to the peer's RTCP socket and carries the old SSRC, so the other side can drop
    // the source that is no longer used.
    const auto bye = m_peer_rtcp.receive();
    EXPECT_TRUE(containsPacketType(bye, 203, old_ssrc)) << "BYE for the old SSRC";
    EXPECT_EQ(memberRecord(session, 1).state, RTP_MEMBER_ADDED) << "statistics untouched";
}

TEST_F(RtpSessionTest, SendsRrThenSrWithCnameAndReportBlock) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);
    const uint32_t ssrc = ownSsrc(session);

    // Nothing has been sent yet, so the report is an RR. After one RTP packet further down the
    // same call produces an SR.
    ASSERT_EQ(rtp_SendRTCP(session, nullptr, 0), 0u);
    const auto rr = m_peer_rtcp.receive();
    // The empty RR takes 8 bytes, so the SDES begins there: its type is at 9, the item at 16, the
    // item length at 17 and the text at 18.
    ASSERT_GE(rr.size(), 8u + 12u);
    EXPECT_EQ(rr[0], 0x80) << "RR without blocks";
    EXPECT_EQ(rr[1], 201);
    EXPECT_EQ(load32(rr.data() + 4), ssrc);
    EXPECT_EQ(rr[9], 202);
    EXPECT_EQ(rr[16], 1) << "CNAME item";
    const std::string cname(reinterpret_cast<const char*>(rr.data() + 18), rr[17]);
    // Twelve hex digits and the '@' make 13 characters, which also makes the indexing and substr
    // calls below valid.
    ASSERT_GE(cname.size(), 13u) << cname;
    EXPECT_TRUE(std::all_of(cname.begin(), cname.begin() + 12, [](char c) {
        return std::isxdigit(c) && !std::isupper(c);
    })) << cname;
    EXPECT_EQ(cname[12], '@') << cname;
    uint8_t mac[6] = {};
    // The digits are compared with the hardware address, and the part after '@' with the first
    // local address, just where the machine reports one. Otherwise the form check above has to do.
    if (rtp_md_get_macaddr(mac) == RTP_MD_OK) {
        char hex[13];
        std::snprintf(hex, sizeof(hex), "%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
        EXPECT_EQ(cname.substr(0, 12), hex);
    }
    netc_local_addr first{};
    char text[NETC_ADDR_TEXT_BYTES] = {};
    if (netc_getLocalAddr(1, NETC_AF_ANY, &first, 1) == 1 &&
        netc_ntop(&first.addr, text, sizeof(text)) == 0) {
        EXPECT_EQ(cname.substr(13), text);
    }

    // Two packets from the peer make it valid; our report then carries one block about it.
    RTP_RECV_DATA data{};
    // The first packet starts probation and the second completes it. Before that, the reports have
    // no block about this peer.
    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(10, 0, kPeerSsrc));
    receiveRtp(session, data);
    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(11, 960, kPeerSsrc));
    ASSERT_EQ(receiveRtp(session, data), RTP_OK);

    std::vector<uint8_t> buffer(12 + 100, 0);
    RTP_SEND_DATA send{0, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), 2048, 0, 0};
    ASSERT_EQ(rtp_SendData(session, &send), 0u);
    ASSERT_EQ(m_peer_rtp.receive().size(), 112u);

    RTP_MD_TIME now{};
    // Read before the report is made, so the NTP seconds may be equal or one later. An earlier
    // value would wrap to a huge difference and fail.
    rtp_md_get_systime(&now);
    ASSERT_EQ(rtp_SendRTCP(session, nullptr, 0), 0u);
    const auto sr = m_peer_rtcp.receive();
    // An SR of 28 bytes and one block of 24 give 52, so the length field is 52 / 4 - 1 = 12. The
    // block starts at offset 28.
    ASSERT_GE(sr.size(), 52u);
    EXPECT_EQ(sr[0], 0x81) << "SR with one block";
    EXPECT_EQ(sr[1], 200);
    EXPECT_EQ((sr[2] << 8) | sr[3], (28 + 24) / 4 - 1);
    const uint32_t ntp_seconds = load32(sr.data() + 8);
    EXPECT_LE(ntp_seconds - (now.sec + 2208988800u), 1u) << "monotonic seconds + 2208988800";
    EXPECT_EQ(load32(sr.data() + 20), 1u) << "packet count";
    EXPECT_EQ(load32(sr.data() + 24), 112u) << "octet count";
    EXPECT_EQ(load32(sr.data() + 28), kPeerSsrc);
    EXPECT_EQ(load32(sr.data() + 32) >> 24, 0u) << "no loss";
    EXPECT_EQ(load32(sr.data() + 36), 11u) << "extended highest sequence";

    RTP_MEMBER_INFO** info = nullptr;
    ASSERT_EQ(rtp_GetMemberInfo(session, 1, &info), 1u);
    // Building the report also stores its figures in the member's record, where the application
    // can read them.
    EXPECT_EQ(info[0]->own_report.valid, 1);
    EXPECT_EQ(info[0]->own_report.loss_percent, 0u);
}

TEST_F(RtpSessionTest, MalformedSrChangesNothingAndByeReturnsMemberToAdded) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    RTP_RTCP_ITEM items[4] = {};
    uint32_t member_id = 0;
    m_peer_rtcp.sendTo(prm.rtcp_port, peerCompound(true, false, 1));  // one block claimed, none there
    EXPECT_EQ(receiveRtcp(session, items, 4, &member_id), RTP_ERR_MALFORMED);
    // The SR header itself was readable, yet nothing from it was kept: the compound has to be
    // checked before the member is changed.
    EXPECT_EQ(memberRecord(session, 1).state, RTP_MEMBER_ADDED);
    EXPECT_EQ(memberRecord(session, 1).info.last_sr.valid, 0);
    EXPECT_EQ(memberRecord(session, 1).info.ssrc, 0u);
    EXPECT_EQ(memberRecord(session, 1).sr_arrival_ms, 0u);

    m_peer_rtcp.sendTo(prm.rtcp_port, peerCompound(true, false));
    ASSERT_EQ(receiveRtcp(session, items, 4, &member_id), 1u) << "the SDES item";
    EXPECT_EQ(member_id, 1u);
    EXPECT_EQ(items[0].packet_type, 202);
    RTP_MEMBER& record = memberRecord(session, 1);
    // RTCP alone moves a member to this state but not to VALID, which takes consecutive RTP
    // packets.
    EXPECT_EQ(record.state, RTP_MEMBER_RTCP_SEEN);
    EXPECT_EQ(record.info.ssrc, kPeerSsrc);
    EXPECT_EQ(record.info.last_sr.valid, 1);
    EXPECT_EQ(record.info.last_sr.packet_count, 77u);
    EXPECT_EQ(record.info.last_sr.octet_count, 7700u);
    EXPECT_STREQ(record.info.cname, "peer@127.0.0.2");
    EXPECT_NE(record.sr_arrival_ms, 0u);

    // The compound's SDES still counts as one returned item, although the BYE after it resets the
    // member.
    m_peer_rtcp.sendTo(prm.rtcp_port, peerCompound(false, true));
    EXPECT_EQ(receiveRtcp(session, items, 4, &member_id), 1u);
    EXPECT_EQ(record.state, RTP_MEMBER_ADDED) << "BYE for the member's SSRC";
    // The SSRC and the last SR are cleared together with the state. Nothing of the departed source
    // is left to end up in a later report.
    EXPECT_EQ(record.info.ssrc, 0u);
    EXPECT_EQ(record.info.last_sr.valid, 0);

    // The address belongs to the member, but RTCP is expected from its RTCP port, so the source is
    // not recognised.
    m_peer_rtp.sendTo(prm.rtcp_port, peerCompound(false, false));
    EXPECT_EQ(receiveRtcp(session, items, 4, &member_id), RTP_ERR_UNKNOWN_SOURCE) << "from the RTP port";
}

namespace {
// The callback is a plain function pointer and cannot capture, so it leaves its findings in these
// globals. The counter is not reset, and the expected total of 1 holds because a single test
// installs the callback.
std::atomic<int> g_unknown_rtp_calls{0};
std::atomic<void*> g_unknown_rtp_reader{nullptr};
void countUnknownRtp(void* reader, uint32_t, const uint8_t*, uint32_t, const netc_endpoint*) {
    ++g_unknown_rtp_calls;
    g_unknown_rtp_reader.store(reader);
}
}  // namespace

TEST_F(RtpSessionTest, SharedPortStashesRtcpForTheRtcpReader) {
    RTP_SESSION_PRM prm = sessionPrm(1, true);
    prm.unknown_rtp = countUnknownRtp;
    const uint32_t session = rtp_CreateSession(&prm, nullptr);
    ASSERT_LT(session, RTP_MAX_SESSIONS);
    uint64_t sockets = 0;
    ASSERT_EQ(rtp_GetSocket(session, &sockets), 0u);
    EXPECT_EQ(sockets & 0xFFFFFFFF, sockets >> 32) << "one socket serves both";
    // The peer uses one socket too, so both of the member's ports are the same.
    RTP_MEMBER_PRM member = memberPrm(2, m_peer_rtp.port(), m_peer_rtp.port());
    ASSERT_EQ(rtp_AddMember(session, &member, 0), 1u);

    m_peer_rtp.sendTo(prm.rtp_port, peerCompound(false, false));
    RTP_RECV_DATA data{};
    // With a single socket the arrival is first announced as RTP. The read recognises RTCP, puts
    // it aside and returns no datagram, and a separate RTCP notice follows. The RTCP reader then
    // gets its data from the stash.
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_NO_DATAGRAM) << "RTCP taken over from the RTP socket";
    RTP_RTCP_ITEM items[2] = {};
    uint32_t member_id = 0;
    EXPECT_EQ(receiveRtcp(session, items, 2, &member_id), 1u);
    EXPECT_EQ(memberRecord(session, 1).state, RTP_MEMBER_RTCP_SEEN);
    EXPECT_EQ(rtp_RecvRTCP(session, items, 2, &member_id), RTP_ERR_SOCKET) << "the stash is empty again";

    // The callback learns who read the datagram from the read itself.
    m_peer_rtp.sendTo(prm.rtp_port, {0x16, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // DTLS-like
    int reader = 0;
    EXPECT_EQ(nextMessage(m_mailbox), RTP_MESSAGE_RTP_READY);
    data = RTP_RECV_DATA{};
    // The reader is set after the clearing, which is why this part does not use receiveRtp. Only
    // its address matters: the callback must get the same pointer back.
    data.reader = &reader;
    EXPECT_EQ(rtp_RecvData(session, &data), RTP_ERR_MALFORMED);
    EXPECT_EQ(g_unknown_rtp_calls.load(), 1);
    EXPECT_EQ(g_unknown_rtp_reader.load(), &reader);
}

// A hold keeps the packets, made as they would be sent, until it is let go; past its room they go at once.
TEST_F(RtpSessionTest, HeldSendsLeaveInOrderOnReleaseAndAFullHoldSendsAtOnce) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);
    // Allocated on the heap because it has room for RTP_HELD_SENDS whole packets. It has to stay
    // alive until the release.
    auto hold = std::make_unique<RTP_SEND_HOLD>();
    std::vector<uint8_t> buffer(12 + 40, 0x22);
    RTP_SEND_DATA data{0, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), 1024, 0, 0};

    rtp_HoldSends(hold.get());
    std::vector<uint32_t> sequences;
    // One more send than the hold has room for. The buffer is reused with a different first
    // payload byte and timestamp, so a hold that kept pointers instead of packets would show the
    // last values throughout.
    for (uint32_t i = 0; i < RTP_HELD_SENDS + 1; ++i) {
        data.timestamp = 128 * i;
        buffer[12] = static_cast<uint8_t>(i);
        ASSERT_EQ(rtp_SendData(session, &data), 0u);
        sequences.push_back(data.sequence);
    }
    EXPECT_EQ(hold->count, RTP_HELD_SENDS);
    // The one beyond the hold's room went out at once; what is held has not.
    const auto overflow = m_peer_rtp.receive();
    ASSERT_EQ(overflow.size(), buffer.size());
    // The byte was cut to 8 bits when written, so this comparison needs RTP_HELD_SENDS to stay
    // below 256.
    EXPECT_EQ(overflow[12], RTP_HELD_SENDS);
    // A zero wait is enough to see a packet that has already arrived, so this shows that the held
    // ones are still held.
    EXPECT_TRUE(m_peer_rtp.receive(std::chrono::milliseconds(0)).empty());

    // Takes no argument and acts on the hold set by rtp_HoldSends, emptying it from the oldest
    // packet on.
    rtp_ReleaseSends();
    EXPECT_EQ(hold->count, 0u);
    for (uint32_t i = 0; i < RTP_HELD_SENDS; ++i) {
        const auto got = m_peer_rtp.receive();
        ASSERT_EQ(got.size(), buffer.size()) << i;
        EXPECT_EQ(got[12], i) << "the held packet's own payload, not the caller's later one";
        EXPECT_EQ((got[2] << 8) | got[3], static_cast<int>(sequences[i] & 0xFFFF));
        EXPECT_EQ(load32(got.data() + 4), 128 * i);
    }
    // Released: sends go at once again, and a second release does nothing.
    rtp_ReleaseSends();
    ASSERT_EQ(rtp_SendData(session, &data), 0u);
    EXPECT_EQ(m_peer_rtp.receive().size(), buffer.size());
    EXPECT_EQ(rtp_DeleteSession(session), 0u);
}

TEST_F(RtpSessionTest, SrtpBetweenTwoSessionsAndKeysWipedOnDelete) {
    RTP_SRTP_INFO a_info{};
    a_info.cipher = 1;
    a_info.rccm = 4;
    for (uint8_t i = 0; i < 16; ++i) {
        // Bytes differ by position and by direction, so a swapped or shifted key cannot match by
        // accident.
        a_info.send_master_key[i] = static_cast<uint8_t>(i + 1);
        a_info.recv_master_key[i] = static_cast<uint8_t>(0xF0 - i);
    }
    for (uint8_t i = 0; i < 14; ++i) {
        a_info.send_master_salt[i] = static_cast<uint8_t>(0x30 + i);
        a_info.recv_master_salt[i] = static_cast<uint8_t>(0x90 + i);
    }
    RTP_SRTP_INFO b_info = a_info;
    // One side's send key and salt are the other side's receive pair. Both have to be crossed, or
    // the packets cannot be verified and decrypted.
    std::memcpy(b_info.send_master_key, a_info.recv_master_key, 16);
    std::memcpy(b_info.recv_master_key, a_info.send_master_key, 16);
    std::memcpy(b_info.send_master_salt, a_info.recv_master_salt, 14);
    std::memcpy(b_info.recv_master_salt, a_info.send_master_salt, 14);

    RTP_SESSION_PRM a_prm = sessionPrm(3);
    a_prm.srtp = &a_info;
    // Session a gets its own mailbox so that its notices do not mix with those of b, which
    // receiveRtp waits for on m_mailbox.
    a_prm.owner_mailbox = m_second_mailbox;
    RTP_SESSION_PRM b_prm = sessionPrm(2);
    b_prm.srtp = &b_info;
    const uint32_t a = rtp_CreateSession(&a_prm, nullptr);
    const uint32_t b = rtp_CreateSession(&b_prm, nullptr);
    ASSERT_LT(a, RTP_MAX_SESSIONS);
    ASSERT_LT(b, RTP_MAX_SESSIONS);
    RTP_MEMBER_PRM to_b = memberPrm(2, b_prm.rtp_port, b_prm.rtcp_port);
    RTP_MEMBER_PRM to_a = memberPrm(3, a_prm.rtp_port, a_prm.rtcp_port);
    ASSERT_EQ(rtp_AddMember(a, &to_b, 0), 1u);
    ASSERT_EQ(rtp_AddMember(b, &to_a, 0), 1u);

    for (uint32_t i = 0; i < 2; ++i) {
        // Header, payload and four spare bytes for the trailer that protection appends. The send
        // is told 76 as the length and 80 as the room.
        std::vector<uint8_t> buffer(12 + 64 + 4);
        for (size_t j = 12; j < 76; ++j) {
            buffer[j] = static_cast<uint8_t>(j + i);
        }
        const auto plain = buffer;
        RTP_SEND_DATA send{0, 0, buffer.data(), 76, static_cast<uint32_t>(buffer.size()), 960 * i, 0};
        // The second goes through a hold: protected when made, not when let go.
        auto hold = std::make_unique<RTP_SEND_HOLD>();
        if (i == 1) {
            rtp_HoldSends(hold.get());
        }
        ASSERT_EQ(rtp_SendData(a, &send), 0u);
        if (i == 1) {
            ASSERT_EQ(hold->count, 1u);
            // The held bytes already differ from the plain text, so a key change between hold and
            // release would not affect them.
            EXPECT_NE(std::memcmp(hold->sends[0].bytes + 12, plain.data() + 12, 64), 0) << "held protected";
            rtp_ReleaseSends();
        }
        EXPECT_EQ(std::memcmp(buffer.data() + 12, plain.data() + 12, 64), 0) << "caller's buffer stays plain";
        RTP_RECV_DATA data{};
        const uint32_t result = receiveRtp(b, data);
        // The first packet of the source is still on probation, with SRTP as without. Its payload
        // has been decrypted all the same, as the checks below show for both rounds.
        EXPECT_EQ(result, i == 0 ? RTP_ERR_NOT_VALID : RTP_OK);
        ASSERT_EQ(data.length, 76u) << "trailer removed";
        EXPECT_EQ(std::memcmp(data.buffer + 12, plain.data() + 12, 64), 0) << "decrypted payload";
    }

    ASSERT_EQ(rtp_SendRTCP(a, nullptr, 0), 0u);
    RTP_RTCP_ITEM items[2] = {};
    uint32_t member_id = 0;
    EXPECT_EQ(receiveRtcp(b, items, 2, &member_id), 1u) << "SRTCP checked and decrypted";
    // The two RTP packets above are what makes this an SR, and their count arrives intact after
    // decryption.
    EXPECT_EQ(memberRecord(b, 1).info.last_sr.packet_count, 2u);

    // This gives b the receive key that a uses for receiving, while a keeps sending with its send
    // key. The failed check is reported with the same code as an unknown sender.
    ASSERT_EQ(rtp_UpdateSrtpInfo(b, &a_info), 0u) << "b now expects the wrong keys";
    ASSERT_EQ(rtp_SendRTCP(a, nullptr, 0), 0u);
    EXPECT_EQ(receiveRtcp(b, items, 2, &member_id), RTP_ERR_UNKNOWN_SOURCE) << "tag check fails";

    ASSERT_EQ(rtp_DeleteSession(a), 0u);
    ASSERT_EQ(rtp_DeleteSession(b), 0u);
    for (const uint32_t index : {a, b}) {
        // The slot in the module's table can still be read after the delete. The check covers the
        // raw bytes of the structure, so padding has to be cleared as well as the fields.
        const RTP_SESSION& deleted = rtp_module().sessions[index];
        const auto* bytes = reinterpret_cast<const uint8_t*>(&deleted.srtp_info);
        EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(RTP_SRTP_INFO), [](uint8_t v) { return v == 0; }))
            << "session " << index;
        EXPECT_EQ(deleted.members[0].srtp, nullptr);
    }
}

TEST_F(RtpSessionTest, BlockingReceiveWaitsWithTimeOutIntoTheCallersBuffer) {
    RTP_SESSION_PRM prm = sessionPrm();
    // In this mode the calling thread waits inside the read, for up to the time-out, and fills the
    // buffer it brought along.
    prm.blocking_receive = 1;
    prm.recv_timeout_ms = 20;
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    uint8_t buffer[256] = {};
    RTP_RECV_DATA data{0, 0, buffer, sizeof(buffer), 0, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(rtp_RecvData(session, &data), RTP_ERR_NO_DATAGRAM) << "time-out";

    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(40, 0, kPeerSsrc));
    uint32_t result = RTP_ERR_NO_DATAGRAM;
    // 250 attempts of 20 ms make the same five seconds as kDeadline. The record is rebuilt for
    // each attempt, since a read may have changed its fields.
    for (int attempt = 0; attempt < 250 && result == RTP_ERR_NO_DATAGRAM; ++attempt) {
        data = RTP_RECV_DATA{0, 0, buffer, sizeof(buffer), 0, 0, 0, 0, 0, nullptr};
        result = rtp_RecvData(session, &data);
    }
    EXPECT_EQ(result, RTP_ERR_NOT_VALID);
    // The pointer must come back unchanged, which shows that the data went into the caller's
    // buffer and not into one of the session's.
    EXPECT_EQ(data.buffer, buffer);
    EXPECT_EQ(data.length, 32u);
    EXPECT_EQ(data.sequence, 40);
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL) << "no notices without a queue";
}

TEST_F(RtpSessionTest, FullMessagePoolCountsDropsAndKeepsTheDatagrams) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    // Nothing takes notices from the mailbox here, so no message returns to the pool. After
    // RTP_MESSAGE_POOL_SIZE arrivals it is empty, and the remaining eight must be counted as
    // dropped.
    constexpr uint16_t kSent = RTP_MESSAGE_POOL_SIZE + 8;
    for (uint16_t i = 0; i < kSent; ++i) {
        m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(static_cast<uint16_t>(100 + i), 0, kPeerSsrc, 8));
    }
    // The field is a plain integer that another thread increments, so it is read through an atomic
    // reference.
    std::atomic_ref<uint32_t> dropped(rtp_module().sessions[session].dropped_messages);
    const auto until = Clock::now() + kDeadline;
    while (dropped.load() < kSent - RTP_MESSAGE_POOL_SIZE && Clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_EQ(dropped.load(), uint32_t{kSent - RTP_MESSAGE_POOL_SIZE});

    uint32_t counted = 0;
    RTP_RECV_DATA data{};
    // Reads without waiting for notices, since eight datagrams have none. A lost notice must not
    // lose the data behind it.
    while (rtp_RecvData(session, &data) != RTP_ERR_NO_DATAGRAM) {
        ++counted;
        data = RTP_RECV_DATA{};
    }
    EXPECT_EQ(counted, uint32_t{kSent}) << "every datagram is still there";
    // The sequence numbers are consecutive, so just the first packet, spent on probation, is
    // missing from the count.
    EXPECT_EQ(memberRecord(session, 1).received, uint32_t{kSent - 1});
}

TEST_F(RtpSessionTest, SrtpSessionDropsReplayedPacketsAndClearText) {
    RTP_SRTP_INFO ours{};
    ours.cipher = 1;
    ours.rccm = 4;
    std::memset(ours.recv_master_key, 0x5A, 16);
    std::memset(ours.recv_master_salt, 0xA5, 14);
    RTP_SRTP_INFO peers = ours;  // the peer sends with our receive keys
    std::memcpy(peers.send_master_key, ours.recv_master_key, 16);
    std::memcpy(peers.send_master_salt, ours.recv_master_salt, 14);
    rtp_srtp::SRTP_OBJ* peer_context = nullptr;
    // A context outside any session plays the sending side. The test owns it and deletes it at the
    // end.
    ASSERT_EQ(rtp_srtp::srtp_create(&peer_context, &peers), 0u);

    RTP_SESSION_PRM prm = sessionPrm();
    prm.srtp = &ours;
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    RTP_RECV_DATA data{};
    std::vector<uint8_t> protected_packets[2];
    for (uint16_t i = 0; i < 2; ++i) {
        auto packet = rtpPacket(static_cast<uint16_t>(300 + i), 0, kPeerSsrc);
        packet.resize(packet.size() + 4);
        // Protection works in place and turns 32 bytes into 36, so the packet is enlarged
        // beforehand.
        ASSERT_EQ(rtp_srtp::srtp_encrypt(peer_context, packet.data(), 32, 36), 36u);
        // Kept in protected form, because a replay has to repeat the very same bytes.
        protected_packets[i] = packet;
        m_peer_rtp.sendTo(prm.rtp_port, packet);
        EXPECT_EQ(receiveRtp(session, data), i == 0 ? RTP_ERR_NOT_VALID : RTP_OK);
        EXPECT_EQ(data.length, 32u);
        EXPECT_EQ(data.buffer[12], 0xAB) << "decrypted";
    }
    m_peer_rtp.sendTo(prm.rtp_port, protected_packets[1]);
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_UNKNOWN_SOURCE) << "replayed";
    // Sequence 300 is older than the highest one seen. It must be refused from memory of what was
    // received, not just because it equals the latest packet.
    m_peer_rtp.sendTo(prm.rtp_port, protected_packets[0]);
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_UNKNOWN_SOURCE) << "replayed, older";
    EXPECT_EQ(memberRecord(session, 1).received, 1u) << "statistics untouched by replays";

    m_peer_rtp.sendTo(prm.rtp_port, rtpPacket(302, 0, kPeerSsrc));
    EXPECT_EQ(receiveRtp(session, data), RTP_ERR_UNKNOWN_SOURCE) << "clear text: its last bytes are no ROC";
    // Skips 302, which the peer context never protected. Coming after 301 it is an ordinary gap of
    // one, so acceptance depends on the window still standing at 301.
    auto next = rtpPacket(303, 0, kPeerSsrc);
    next.resize(next.size() + 4);
    ASSERT_EQ(rtp_srtp::srtp_encrypt(peer_context, next.data(), 32, 36), 36u);
    m_peer_rtp.sendTo(prm.rtp_port, next);
    EXPECT_EQ(receiveRtp(session, data), RTP_OK) << "the stray packet did not move the replay window";
    rtp_srtp::srtp_delete(peer_context);
}

// Members come and go on another thread while SRTP packets are received: a removed member's context
// must never be used (the sanitizers see it if it were).
TEST_F(RtpSessionTest, MemberRemovalDuringReceiveIsSafe) {
    RTP_SRTP_INFO info{};
    info.cipher = 1;
    info.rccm = 4;
    rtp_srtp::SRTP_OBJ* peer_context = nullptr;
    ASSERT_EQ(rtp_srtp::srtp_create(&peer_context, &info), 0u);
    RTP_SESSION_PRM prm = sessionPrm();
    prm.srtp = &info;
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        const RTP_MEMBER_PRM member = memberPrm(2, m_peer_rtp.port(), m_peer_rtcp.port());
        for (int i = 0; i < 200 && !stop.load(); ++i) {
            // Between the delete and the add the peer is unknown, and the new member begins again
            // without a history. The outcome of a receive therefore depends on timing.
            rtp_DeleteMember(session, RTP_ALL_MEMBERS);
            rtp_AddMember(session, &member, 0);
        }
    });
    const auto until = Clock::now() + kDeadline;
    for (uint16_t sequence = 0; sequence < 200 && Clock::now() < until; ++sequence) {
        auto packet = rtpPacket(sequence, 0, kPeerSsrc);
        packet.resize(packet.size() + 4);
        ASSERT_EQ(rtp_srtp::srtp_encrypt(peer_context, packet.data(), 32, 36), 36u);
        m_peer_rtp.sendTo(prm.rtp_port, packet);
        RTP_RECV_DATA data{};
        // The result is ignored on purpose: each read may find a member, no member or no datagram.
        // What matters is that it does not touch a freed context.
        rtp_RecvData(session, &data);
    }
    stop.store(true);
    // The thread uses local variables and the session by reference, so it has to finish before the
    // session is deleted and the locals go away.
    churn.join();
    rtp_srtp::srtp_delete(peer_context);
    EXPECT_EQ(rtp_DeleteSession(session), 0u);
}

// The RTCP manager's thread updates a member while another thread reads its information: every record
// handed out must be one consistent state (SSRC and CNAME from the same compound), never a mix.
TEST_F(RtpSessionTest, MemberInfoIsAConsistentCopyWhileRtcpUpdatesTheMember) {
    RTP_SESSION_PRM prm = sessionPrm();
    const uint32_t session = openWithPeer(prm);
    ASSERT_LT(session, RTP_MAX_SESSIONS);
    const uint32_t own_ssrc = ownSsrc(session);
    struct Sender {
        uint32_t ssrc;
        std::string cname;
    };
    // The names differ in length as well as content, so a copy that mixes the two cannot equal
    // either of them.
    const Sender senders[] = {{0x5EED00A1, "alpha@127.0.0.2"}, {0x5EED00B2, "bravo-longer@127.0.0.2"}};
    constexpr int kCompounds = 200;

    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread rtcp_manager([&] {
        const auto until = Clock::now() + kDeadline;
        for (int i = 0; i < kCompounds && Clock::now() < until; ++i) {
            const Sender& sender = senders[i % 2];
            m_peer_rtcp.sendTo(prm.rtcp_port, peerCompound(true, false, 0, sender.ssrc, sender.cname));
            RTP_RTCP_ITEM items[4] = {};
            uint32_t member_id = 0;
            // A result of 1 is the SDES item of an accepted compound. The total must reach
            // kCompounds, which shows that the concurrent reader did not cause a compound to be
            // refused.
            if (receiveRtcp(session, items, 4, &member_id) == 1u) {
                accepted.fetch_add(1);
            }
        }
        done.store(true);
    });

    int reads = 0;
    int torn = 0;
    // Twice the other thread's limit, so that reading normally continues until that thread reports
    // that it is done.
    const auto until = Clock::now() + 2 * kDeadline;
    while (!done.load() && Clock::now() < until) {
        RTP_MEMBER_INFO** info = nullptr;
        ASSERT_EQ(rtp_GetMemberInfo(session, RTP_ALL_MEMBERS, &info), 2u);
        // Both records are copied before any check, so the comparisons below work on one set of
        // values.
        const RTP_MEMBER_INFO own = *info[0];
        const RTP_MEMBER_INFO member = *info[1];
        EXPECT_EQ(own.ssrc, own_ssrc);
        const std::string cname(member.cname, strnlen(member.cname, sizeof(member.cname)));
        // A record is also consistent while it is blank, before the first compound is processed.
        // SSRC, name and active flag must then agree that there is no source.
        const bool consistent = (member.ssrc == 0 && cname.empty() && member.active == 0) ||
                                std::any_of(std::begin(senders), std::end(senders), [&](const Sender& s) {
                                    return member.ssrc == s.ssrc && cname == s.cname && member.active == 1 &&
                                           member.last_sr.valid == 1;
                                });
        // Torn reads are counted and reported once at the end, with the number of reads for
        // comparison.
        torn += consistent ? 0 : 1;
        ++reads;
    }
    rtcp_manager.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Guards against a pass without evidence, where the writer finished before a single read was
    // made.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(accepted.load(), kCompounds);
    RTP_MEMBER_INFO** info = nullptr;
    ASSERT_EQ(rtp_GetMemberInfo(session, 1, &info), 1u);
    // Index 199 is odd, so the last compound came from the second sender. This depends on
    // kCompounds and on the alternation above.
    EXPECT_EQ(info[0]->ssrc, senders[(kCompounds - 1) % 2].ssrc) << "the last compound's sender";
    EXPECT_EQ(rtp_DeleteSession(session), 0u);
}

// The RTCP manager keeps sending reports (and reading member information) while the owner deletes the
// session, and two deleters race: every late call gets RTP_ERR_BAD_STATE, exactly one delete succeeds.
TEST_F(RtpSessionTest, CallsRacingTheDeleteOfASessionGetBadState) {
    constexpr int kCycles = 10;
    constexpr int kCallsAfterDelete = 20;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Adds the cycle number to failure messages, since a race may show up in just one of the
        // rounds.
        SCOPED_TRACE(cycle);
        const RTP_SESSION_PRM prm = sessionPrm();
        const uint32_t session = openWithPeer(prm);
        ASSERT_LT(session, RTP_MAX_SESSIONS);

        std::atomic<int> served{0};
        std::atomic<int> unexpected{0};
        std::thread rtcp_manager([&] {
            int late_calls = 0;
            const auto until = Clock::now() + kDeadline;
            // Runs on past the delete until 20 rounds have been refused, so late calls are certain
            // to be exercised. The deadline ends the loop if that does not happen.
            while (late_calls < kCallsAfterDelete && Clock::now() < until) {
                const uint32_t sent = rtp_SendRTCP(session, nullptr, 0);
                RTP_MEMBER_INFO** info = nullptr;
                const uint32_t read = rtp_GetMemberInfo(session, RTP_ALL_MEMBERS, &info);
                // A round makes two calls, and the delete may fall between them. A mix of success
                // and BAD_STATE is therefore allowed and counted as neither; a round in which
                // neither call was refused as deleted, yet not both were served, is unexpected.
                if (sent == 0u && read == 2u) {
                    served.fetch_add(1);
                } else if (sent == RTP_ERR_BAD_STATE && read == RTP_ERR_BAD_STATE) {
                    ++late_calls;
                } else if (sent != RTP_ERR_BAD_STATE && read != RTP_ERR_BAD_STATE) {
                    unexpected.fetch_add(1);  // neither served nor refused as deleted
                }
            }
        });
        const auto until = Clock::now() + kDeadline;
        // Waits for five served rounds, so the delete meets a reporter that is really running.
        while (served.load() < 5 && Clock::now() < until) {
            std::this_thread::yield();
        }
        ASSERT_GE(served.load(), 5) << "the reporter ran before the delete";

        std::atomic<bool> go{false};
        uint32_t other_result = 0;
        std::thread other_deleter([&] {
            // Spinning on the flag lets the two deletes start as close together as possible.
            while (!go.load()) {
                std::this_thread::yield();
            }
            other_result = rtp_DeleteSession(session);
        });
        go.store(true);
        const uint32_t result = rtp_DeleteSession(session);
        // The plain other_result may be read after this join. The reporter is joined next, so the
        // checks that follow run without concurrent calls.
        other_deleter.join();
        rtcp_manager.join();
        EXPECT_EQ(unexpected.load(), 0);
        EXPECT_TRUE((result == 0u && other_result == RTP_ERR_BAD_STATE) ||
                    (result == RTP_ERR_BAD_STATE && other_result == 0u))
            << rtp_ErrorName(result) << " " << rtp_ErrorName(other_result);

        // With both threads gone, each of these entry points must recognise the deleted session by
        // its index. This has to happen before the next cycle creates a session, which may take
        // the same slot.
        RTP_MEMBER_INFO** info = nullptr;
        uint32_t timestamp = 0;
        uint64_t sockets = 0;
        RTP_RTCP_ITEM items[2] = {};
        uint32_t member_id = 0;
        const uint8_t raw[4] = {1, 2, 3, 4};
        EXPECT_EQ(rtp_SendRTCP(session, nullptr, 0), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_GetMemberInfo(session, RTP_ALL_MEMBERS, &info), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_RecvRTCP(session, items, 2, &member_id), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_GetCurrentTimestamp(session, &timestamp, 1), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_GetSocket(session, &sockets), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_SendRawData(session, 1, raw, sizeof(raw)), RTP_ERR_BAD_STATE);
        EXPECT_EQ(rtp_DeleteSession(session), RTP_ERR_BAD_STATE);
    }
}
