// Datagrams arriving on a member's media socket, end to end through real loopback sockets: the RTP core's
// receive path (RTP header checks, member and SSRC checks, SRTP unprotect on the protected session,
// reception statistics), RTCP on the shared port taken from the stash and parsed, and everything else
// handed to the unknown-datagram callback, where the DTLS test and the DTLS receive filter take it.
// The first byte picks the plain or the SRTP session; the rest is one datagram from the member's address.
#include "VTRTPSESUnknownData.h"
#include "dtls_recv_filter_internal.h"
#include "rtp_loopback_support.h"
#include "rtp_srtp.h"

#include <netc.h>
#include <rtp.h>
#include <rtp_md.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace VELTRANO;

namespace {

constexpr uint8_t kSessionHost = 61;
constexpr uint8_t kMemberHost = 62;

DTLS::DtlsRecvFilter g_filter;

void unknownDatagram(void*, uint32_t, const uint8_t* datagram, uint32_t length, const netc_endpoint*) {
    if (!Session::VTRTPSES_is_dtls_datagram(datagram, length)) {
        return;
    }
    (void)g_filter.filter(false, std::vector<uint8_t>(datagram, datagram + length));
}

sockaddr_in loopback(uint8_t host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000000u | host);
    address.sin_port = htons(port);
    return address;
}

struct MediaSession {
    uint32_t session = RTP_MAX_SESSIONS;
    uint16_t port = 0;
};

struct World {
    RTP_MD_MAILBOX mailbox = nullptr;
    int member_fd = -1;
    MediaSession plain;
    MediaSession protected_;
};

MediaSession openSession(RTP_MD_MAILBOX mailbox, uint16_t member_port, const RTP_SRTP_INFO* srtp) {
    MediaSession media;
    RTP_SESSION_PRM prm{};
    prm.owner_mailbox = mailbox;
    prm.local_addr = rtp_loopback::loopbackAddr(kSessionHost);
    prm.rtp_port = prm.rtcp_port = rtp_loopback::freePort(kSessionHost);  // one socket, as the media socket
    prm.payload_type = 96;
    prm.send_rate_hz = prm.recv_rate_hz = 48000;
    prm.srtp = srtp;
    prm.unknown_rtp = unknownDatagram;
    prm.unknown_rtcp = unknownDatagram;
    media.session = rtp_CreateSession(&prm, nullptr);
    media.port = prm.rtp_port;
    const RTP_MEMBER_PRM member = rtp_loopback::loopbackMember(kMemberHost, member_port, member_port);
    if (media.session >= RTP_MAX_SESSIONS || rtp_AddMember(media.session, &member, 0) != 1) {
        std::abort();
    }
    return media;
}

World& world() {
    static World* const made = [] {
        auto* w = new World();
        if (netc_initModule() != 0 || rtp_InitModule() != 0 || rtp_md_create_mailbox(&w->mailbox) != 0) {
            std::abort();
        }
        w->member_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = loopback(kMemberHost, 0);
        socklen_t size = sizeof local;
        if (bind(w->member_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            getsockname(w->member_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
            std::abort();
        }
        static RTP_SRTP_INFO srtp{};
        srtp.cipher = RTP_SRTP_CIPHER_AES_CM_128;
        srtp.auth = RTP_SRTP_AUTH_NONE;
        srtp.rccm = RTP_SRTP_RCCM;
        for (uint8_t i = 0; i < 16; ++i) {
            srtp.send_master_key[i] = static_cast<uint8_t>(0x80 + i);
            srtp.recv_master_key[i] = static_cast<uint8_t>(0x10 + i);
        }
        for (uint8_t i = 0; i < 14; ++i) {
            srtp.send_master_salt[i] = static_cast<uint8_t>(0xC0 + i);
            srtp.recv_master_salt[i] = static_cast<uint8_t>(0x40 + i);
        }
        w->plain = openSession(w->mailbox, ntohs(local.sin_port), nullptr);
        w->protected_ = openSession(w->mailbox, ntohs(local.sin_port), &srtp);
        return w;
    }();
    return *made;
}

// Takes one message of the session (waiting up to `wait_ms`) and does what it asks; false when none came.
bool takeOne(World& w, uint32_t session, uint32_t wait_ms) {
    void* raw = nullptr;
    if (rtp_md_recv_mailbox_timed(w.mailbox, &raw, wait_ms) != RTP_MD_OK) {
        return false;
    }
    auto* message = static_cast<RTP_MESSAGE*>(raw);
    const uint32_t type = message->type;
    message->release(message);
    if (type == RTP_MESSAGE_RTP_READY) {
        RTP_RECV_DATA data{};
        while (rtp_RecvData(session, &data) != RTP_ERR_NO_DATAGRAM) {
            data = RTP_RECV_DATA{};
        }
    } else if (type == RTP_MESSAGE_RTCP_READY) {
        RTP_RTCP_ITEM items[8] = {};
        uint32_t member_id = 0;
        (void)rtp_RecvRTCP(session, items, 8, &member_id);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1401) {
        return 0;  // an empty datagram tells no one anything; larger ones exceed the path MTU
    }
    World& w = world();
    const MediaSession& media = (data[0] & 1) != 0 ? w.protected_ : w.plain;
    const sockaddr_in to = loopback(kSessionHost, media.port);
    if (sendto(w.member_fd, data + 1, size - 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(size - 1)) {
        std::abort();
    }
    // The arrival is announced first; taking it may announce RTCP found on the shared port.
    if (takeOne(w, media.session, 5000)) {
        while (takeOne(w, media.session, 0)) {
        }
    }
    return 0;
}
