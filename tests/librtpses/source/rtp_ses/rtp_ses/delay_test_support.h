#pragma once
/* A member slot with a real audio session on loopback, as an opened member's slot looks to the delay
 * model, and a recorder of the callbacks the delay model makes. */

#include "engine_test_support.h"

#include <rtp_aud_buf_internal.h>
#include <rtp_ses_delay_internal.h>
#include <rtp_ses_member_internal.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace veltrano_test {

struct DelayCallbacks {
    struct RecvBuf {
        std::string client_id;
        RTP_SES_RECVBUFSETTING setting;
        uint8_t adaptive;
    };

    std::mutex mutex;
    std::vector<std::string> network_updates;
    std::vector<RecvBuf> recvbuf_updates;
    std::vector<std::string> deleted;

    static DelayCallbacks* self(void* user) { return static_cast<DelayCallbacks*>(user); }
    static void updatenetworkinfo(void* user, const rtp_ses::MemberID& member, int32_t) {
        std::lock_guard<std::mutex> lock(self(user)->mutex);
        self(user)->network_updates.push_back(member.clientId());
    }
    static void updaterecvbuf(void* user, const rtp_ses::MemberID& member,
                              const RTP_SES_RECVBUFSETTING* setting, uint8_t adaptive, int32_t) {
        std::lock_guard<std::mutex> lock(self(user)->mutex);
        self(user)->recvbuf_updates.push_back({member.clientId(), *setting, adaptive});
    }
    static void del_member(void* user, const rtp_ses::MemberID& member, int32_t) {
        std::lock_guard<std::mutex> lock(self(user)->mutex);
        self(user)->deleted.push_back(member.clientId());
    }

    void install(RTP_SES_NOTIFYFUNCS& funcs) {
        funcs.notify_updatenetworkinfo = updatenetworkinfo;
        funcs.notify_updaterecvbuf = updaterecvbuf;
        funcs.del_member = del_member;
    }
    std::vector<RecvBuf> recvbufs() {
        std::lock_guard<std::mutex> lock(mutex);
        return recvbuf_updates;
    }
    size_t networkCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return network_updates.size();
    }
    std::vector<std::string> deletedList() {
        std::lock_guard<std::mutex> lock(mutex);
        return deleted;
    }
};

/** Gives slot `slot` of `obj` to `client_id` with an audio session bound to a free loopback port, sending
 *  to the discard port (nothing answers, so neither round trips nor buffer events come by themselves),
 *  receiving at `rate` into a buffer of the setting's current size, the adaptive mode started as a newly
 *  opened member's. Engine thread. */
inline bool open_member_slot(RTP_SES_OBJ* obj, uint32_t slot, const std::string& client_id,
                             RTP_SES_RECVBUFSETTING recvbuf, uint32_t rate = 48000,
                             uint32_t room_kind = rtp_ses::MemberID::kRoomKindMember) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    const RTP_SES_ENDPOINT_PAIR pair = loopback_pair();
    RTP_AUD_SES_PRM prm{};
    prm.device = obj->dev.dev_id_base + slot;
    prm.send_fmt = RTP_AUD_FMT{rate, 2, 16};
    prm.recv_fmt = RTP_AUD_FMT{rate, 2, 16};
    prm.local_addr = pair.local.addr;
    prm.rtp_port = pair.local.port;
    prm.rtcp_port = pair.local.port;
    prm.payload_type = 96;
    prm.shared_lock = obj->dev.lock;
    prm.event_cb = callback_rtp_audio;
    prm.rtt_cb = callback_rtt;
    prm.rtt_user = &remote;
    const uint32_t created = rtp_aud_CreateSession(&remote.aud, &prm);
    if (created != RTP_AUD_OK) {
        ADD_FAILURE() << "rtp_aud_CreateSession: " << rtp_aud_ErrorName(created);
        return false;
    }
    RTP_MEMBER_PRM member{};
    member.family = NETC_AF_INET4;
    member.addr[0] = 127;
    member.addr[3] = 2; /* the core refuses its own address as the member */
    member.rtp_port = pair.remote.port;
    member.rtcp_port = pair.remote.port;
    const uint32_t set = rtp_aud_SetRemote(&remote.aud, &member, 0);
    const uint32_t started =
        set == RTP_AUD_OK ? rtp_aud_RecvStart(&remote.aud, recvbuf.maximum, recvbuf.current, 0) : set;
    if (started != RTP_AUD_OK) {
        ADD_FAILURE() << "member or receive start: " << rtp_aud_ErrorName(set) << " "
                      << rtp_aud_ErrorName(started);
        (void)rtp_aud_DeleteSession(&remote.aud);
        return false;
    }
    remote.member = rtp_ses::MemberID(NETC_AF_INET4, client_id, room_kind);
    remote.session_state = RTP_SES_SESSION_SRTP;
    remote.recvbuf = recvbuf;
    remote.recvbuf_default = recvbuf.current;
    start_adjbufsize_mode(&remote);
    return true;
}

/** Sets the read side's concealment counter of the slot's receive buffer, as concealment would. */
inline void set_concealed(RTP_SES_OBJ* obj, uint32_t slot, uint32_t samples) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    rtp_md_lock(obj->dev.lock);
    RTP_AUD_BUF* buffer = rtp_aud_buf_lookup(static_cast<uint32_t>(remote.aud.recv_buf));
    if (buffer != nullptr) {
        buffer->intpol_get = samples;
    }
    rtp_md_unlock(obj->dev.lock);
}

/** Closes every slot's audio session that is still open. Engine thread. */
inline void close_member_slots(RTP_SES_OBJ* obj) {
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        if (remote.aud.magic == RTP_AUD_MAGIC) {
            (void)rtp_aud_DeleteSession(&remote.aud);
        }
        rtp_ses_init_peer(&remote);
    }
}

}  // namespace veltrano_test
