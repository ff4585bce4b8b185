#pragma once
/* The lifecycle tests' room: the engine joined to the in-process room with every room-client command
 * recorded, members placed in slots with real audio sessions on loopback, a plain second client of the
 * room, and a second engine instance. Peer connection tickets are dropped so that no member set-up runs
 * beside what a test places itself. */

#include "engine_room_fixture.h"

#include <RoomDelegateSpy.h>

#include <RTPSESUserMessage.h>
#include <RoomEventRecorder.h>
#include <rtp_aud.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano_test {

/** change_audfmt reports of both engines, each with the engine thread it ran on. */
struct AudfmtReports {
    struct Report {
        void* user;
        rtp_ses::MemberID member;
        int32_t result;
        int32_t join_id;
    };
    std::mutex mutex;
    std::vector<Report> reports;

    std::vector<Report> of(void* user) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Report> out;
        for (const Report& report : reports) {
            if (report.user == user) {
                out.push_back(report);
            }
        }
        return out;
    }
};

inline AudfmtReports* g_audfmt_reports = nullptr;

inline void record_change_audfmt(void* user, const rtp_ses::MemberID& member, int32_t result,
                                 int32_t join_id) {
    RoomCallbacks::self(user);
    std::lock_guard<std::mutex> lock(g_audfmt_reports->mutex);
    g_audfmt_reports->reports.push_back({user, member, result, join_id});
}

/** Sockets of the socket layer in use (24 slots). */
inline uint32_t socket_slots_in_use() {
    uint32_t used = 0;
    for (uint32_t slot = 0; slot < 24; ++slot) {
        netc_sock_stats stats{};
        used += netc_getSockStats(slot, &stats) == NETC_OK ? 1 : 0;
    }
    return used;
}

/** Threads of this process. */
inline size_t thread_count() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

inline constexpr RTP_AUD_FMT kSlotFmt{44100, 2, 16};
inline constexpr RTP_SES_RECVBUFSETTING kSlotRecvBuf{20, 100, 10};

/**
 * Puts a member into `slot` as a finished member set-up leaves it: an audio session on 127.0.0.1 aimed at
 * the discard port of 127.0.0.2, receiving and sending, its secure audio counted as running, 44100 Hz stereo
 * linear. Engine thread (called inside on_engine).
 */
inline void place_audio_member(RTP_SES_OBJ* obj, uint32_t slot, const std::string& client_id,
                               uint32_t room_kind) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    RTP_AUD_SES_PRM prm{};
    prm.device = obj->dev.dev_id_base + slot;
    prm.send_fmt = kSlotFmt;
    prm.recv_fmt = kSlotFmt;
    ASSERT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &prm.local_addr), NETC_OK);
    prm.rtp_port = loopback_pair().local.port;
    prm.rtcp_port = loopback_pair().local.port;
    prm.payload_type = 96;
    ASSERT_EQ(rtp_aud_CreateSession(&remote.aud, &prm), RTP_AUD_OK);
    RTP_MEMBER_PRM member{};
    member.family = NETC_AF_INET4;
    member.addr[0] = 127;
    member.addr[3] = 2; /* the RTP core refuses this machine's own addresses, 127.0.0.1 among them */
    member.rtp_port = 9;
    member.rtcp_port = 9;
    ASSERT_EQ(rtp_aud_SetRemote(&remote.aud, &member, 0), RTP_AUD_OK);
    obj->dev.peer[slot].recv_fmt = kSlotFmt;
    obj->dev.peer[slot].send_fmt = kSlotFmt;
    remote.member = rtp_ses::MemberID(NETC_AF_INET4, client_id, room_kind);
    remote.session_state = RTP_SES_SESSION_SRTP;
    remote.codec = RTP_SES_CODEC_LINEAR16;
    remote.recvbuf = kSlotRecvBuf;
    remote.recvbuf_default = kSlotRecvBuf.current;
    ASSERT_EQ(rtp_aud_RecvStart(&remote.aud, kSlotRecvBuf.maximum, kSlotRecvBuf.current, 0), RTP_AUD_OK);
    ASSERT_EQ(rtp_aud_SendStart(&remote.aud, 0, 0, 0), RTP_AUD_OK);
}

/** The engine joined as owner of room-1, its commands recorded, its format-change reports kept. */
class LifecycleFixture : public EngineRoomFixture {
protected:
    static constexpr const char* kPeerClient = "client-peer";

    void SetUp() override {
        g_audfmt_reports = &m_audfmt;
        EngineRoomFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        /* Members appear only where a test places them. */
        VELTRANO::TestRoom::DeliveryRule no_tickets;
        no_tickets.kind = VELTRANO::RoomEventKind::peerConnectionResult;
        no_tickets.action = VELTRANO::TestRoom::DeliveryAction::drop;
        m_service->addDeliveryRule(no_tickets);
        m_spy = std::make_shared<RoomDelegateSpy>(m_room);
        ASSERT_EQ(rtp_ses_SetVTRoomParams(&m_handle, {m_account, m_room, m_spy}), RTP_SES_OK);
        RTP_SES_NOTIFYFUNCS table = m_callbacks.table();
        table.change_audfmt = record_change_audfmt;
        ASSERT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, &table, &m_callbacks), RTP_SES_OK);
    }

    void TearDown() override {
        if (m_peer_recorder && m_peer) {
            m_peer_recorder->detach(*m_peer);
        }
        EngineRoomFixture::TearDown();
        m_peer.reset();
        g_audfmt_reports = nullptr;
    }

    /** A plain room client "client-peer" in room-1 whose events are recorded. */
    void peerEnters() {
        m_peer_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kPeerClient, "user-peer");
        m_peer = m_service->createClient();
        m_peer->setAccountDataSource(m_peer_account);
        ASSERT_TRUE(m_peer->prepare());
        m_peer_recorder = std::make_unique<VELTRANO::TestRoom::RoomEventRecorder>();
        ASSERT_TRUE(m_peer_recorder->attach(*m_peer));
        VELTRANO::VTRoomDelegate::roomEnterParam enter;
        enter.roomId = kRoom;
        enter.password = kPassword;
        ASSERT_TRUE(m_peer->enterRoom(enter));
        settle();
    }

    void placeAudioMember(uint32_t slot, const std::string& client_id, uint32_t room_kind = 0) {
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) { place_audio_member(obj, slot, client_id, room_kind); }),
                  RTP_SES_OK);
    }

    /** Lets the manual clock run `ms`, has one tick handled and what it sent delivered. */
    void tickAfter(uint32_t ms) {
        g_manual_now.fetch_add(ms);
        ASSERT_TRUE(tick_and_wait());
        settle();
    }

    AudfmtReports m_audfmt;
    std::shared_ptr<RoomDelegateSpy> m_spy;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_peer_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_peer;
    std::unique_ptr<VELTRANO::TestRoom::RoomEventRecorder> m_peer_recorder;
};

}  // namespace veltrano_test
