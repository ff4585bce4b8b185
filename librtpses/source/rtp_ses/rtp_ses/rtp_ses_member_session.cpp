#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_signaling_internal.h"

#include <IVTUDPPortKeeper.h>
#include <VTRTPSESIOList.h>
#include <VTRTPSESUnknownData.h>
#include <rtp_aud_dev.h>
#include <vtinternallog.h>

#include <algorithm>
#include <map>
#include <vector>

using VELTRANO::IVTInternalLog;

namespace {

/* Row: own codec, column: the member's; both directions use the value. */
constexpr uint8_t kCodecSelectTable[5][5] = {
    {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}, {2, 1, 2, 3, 4}, {3, 1, 3, 3, 4}, {4, 1, 4, 4, 4},
};

uint32_t slot_index(const RTP_SES_REMOTE_INFO* remote) {
    return static_cast<uint32_t>(remote - remote->owner_obj->remote.data());
}

uint32_t read_delay(uint32_t (*reader)()) {
    return reader != nullptr ? reader() : 0;
}

/* A rate of one family in the other: 48000 -> 44100, 22050 -> 24000. */
uint32_t convert_family(uint32_t rate) {
    return rate % 12000u == 0 ? rate * 147u / 160u : rate * 160u / 147u;
}

/* Ends the member's handshake, unlists its session IOs and deletes its audio session; the slot's fields
 * stay. Nothing reaches the audio session through an IO afterwards. */
void drop_member_session(RTP_SES_REMOTE_INFO* remote) {
    if (remote->session_manager) {
        (void)remote->session_manager->endSession();
    }
    (void)VELTRANO::Session::VTRTPSESIOList::getSingletonInst().delFrom_RTP_AUD_OBJ(&remote->aud);
    if (remote->aud.magic == RTP_AUD_MAGIC) {
        (void)rtp_aud_DeleteSession(&remote->aud);
    }
    remote->session_manager.reset();
    remote->session_io.reset();
}

std::vector<int32_t> free_member_slots(const RTP_SES_OBJ* obj) {
    std::vector<int32_t> free;
    for (uint32_t k = 0; k < RTP_SES_LINKED_PEER_SLOT; ++k) {
        if (obj->remote[k].member.empty()) {
            free.push_back(static_cast<int32_t>(k));
        }
    }
    return free;
}

/* The payload coding of the chosen codec with the negotiated bits and channels. */
void select_coding(RTP_SES_REMOTE_INFO* remote, RTP_SES_CODEC codec, const RTP_AUD_FMT& fmt,
                   RTP_AUD_SES_PRM* prm) {
    prm->codec = RTP_AUD_CODEC_FUNCS{nullptr, nullptr};
    prm->codec_ctx = nullptr;
    RTP_AUD_ICF_CTX& icf = remote->icf_ctx;
    switch (codec) {
        case RTP_SES_CODEC_G711_ULAW:
            prm->codec = rtp_aud_g711_ulaw_funcs;
            break;
        case RTP_SES_CODEC_ICF:
        case RTP_SES_CODEC_ICF_LOW3:
            prm->codec = rtp_aud_icf_funcs;
            icf.shift = codec == RTP_SES_CODEC_ICF ? 0 : 3;
            icf.bytes = static_cast<uint8_t>(fmt.bits / 8);
            icf.channels = fmt.channels;
            prm->codec_ctx = &icf;
            break;
        case RTP_SES_CODEC_ULAW_ICF:
            prm->codec = rtp_aud_ulaw_icf_funcs;
            icf.shift = 0;
            icf.bytes = 1;
            icf.channels = fmt.channels;
            prm->codec_ctx = &icf;
            break;
        default:
            break;
    }
}

/* The own end's device delays, read once each. */
struct OwnDelays {
    uint32_t render = 0;
    uint32_t capture = 0;
    uint32_t internal = 0;
    uint32_t interval = 0;
};

/* Steps after the audio session exists; the slot is closed on any failure. */
uint32_t start_member_session(RTP_SES_OBJ* obj, uint32_t slot, const OPEN_SES_PARAM* prm,
                              const OwnDelays& own, const RTP_AUD_FMT& send_fmt, const RTP_AUD_FMT& recv_fmt,
                              RTP_SES_RECVBUFSETTING* setting) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    RTP_MEMBER_PRM member{};
    member.family = prm->remote_addr.family;
    std::copy(std::begin(prm->remote_addr.addr), std::end(prm->remote_addr.addr), member.addr);
    member.scope_id = prm->remote_addr.scope_id;
    member.rtp_port = prm->remote_rtp_port;
    member.rtcp_port = prm->remote_rtcp_port;
    if (rtp_aud_SetRemote(&remote.aud, &member, 0) != RTP_AUD_OK) {
        return RTP_SES_ERR_SESSION_OPEN;
    }
    RTP_SES_DEV_PEER& peer = obj->dev.peer[slot];
    rtp_md_lock(obj->dev.lock);
    peer.recv_fmt = recv_fmt;
    peer.send_fmt = send_fmt;
    peer.fade_gain = 0.0;
    peer.fade_start = rtp_md_get_tick();
    rtp_md_unlock(obj->dev.lock);
    if (rtp_ses_dev_prepare_session(&obj->dev, slot) != 0) {
        return RTP_SES_ERR_SESSION_OPEN;
    }
    const RTP_SES_DELAY_PRM member_delays{prm->render_delay, prm->capture_delay, prm->capture_interval,
                                          prm->render_interval};
    const RTP_SES_DELAY_PRM own_delays{own.render, own.capture, own.interval, own.interval};
    obj->notify.calc_initbufsize(obj->notify_user, &member_delays, &own_delays, setting, obj->join_id);
    auto account = obj->account_data_source.lock();
    if (!account) {
        return RTP_SES_ERR_FAILED;
    }
    remote.session_io = VELTRANO::Session::VTRTPSESSessionIO::getInstance();
    remote.session_io->setRtpAudObj(&remote.aud);
    remote.session_manager = VELTRANO::Session::IRTPSESSessionManager::createInstance();
    VELTRANO::Session::RTPRSESSessionStartParam start;
    start.ownCertificate =
        obj->certs[prm->member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer ? 1 : 0];
    start.remoteFingerprintAlgorithm = VELTRANO::DTLS::kRemoteFingerprintSha256;
    start.remoteFingerprint = remote.remote_fingerprint;
    start.notification = obj->dtls_notify;
    start.localId = account->getClientId();
    start.remoteId = remote.recv_params.clientId;
    start.signalingId = get_signaling_id(remote.recv_params);
    start.sessionIO = remote.session_io;
    const bool started = remote.session_manager->startSession(start);
    Botan::zap(start.ownCertificate.privateKeyDer);
    if (!started) {
        return RTP_SES_ERR_SECURE_SESSION;
    }
    VELTRANO::addILog("[process 3-0] start DTLS-SRTP session",
                      std::map<std::string, std::string>{{"remoteId", prm->member.clientId()}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    /* Reception runs from here so that the handshake's datagrams reach the endpoint. */
    if (rtp_aud_RecvStart(&remote.aud, setting->maximum, setting->current, 0) != RTP_AUD_OK) {
        return RTP_SES_ERR_SECURE_SESSION;
    }
    return RTP_SES_OK;
}

/* Records the member in its slot once its session is open. */
void record_member(RTP_SES_OBJ* obj, uint32_t slot, const OPEN_SES_PARAM* prm, const OwnDelays& own,
                   RTP_SES_CODEC codec, const RTP_SES_RECVBUFSETTING& setting) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    remote.session_state = RTP_SES_SESSION_HANDSHAKE;
    remote.member = prm->member;
    remote.remote_addr = prm->remote_addr;
    remote.codec = codec;
    remote.capture_delay = own.capture;
    remote.render_delay = own.render;
    remote.capture_internal_delay = own.internal;
    remote.render_internal_delay = own.internal;
    remote.capture_interval = own.interval;
    remote.render_interval = own.interval;
    remote.remote_recvbuf_size =
        static_cast<uint32_t>(static_cast<double>(std::max(own.capture, prm->render_delay)) * 1.4);
    remote.remote_capture_delay = prm->capture_delay;
    remote.remote_render_delay = prm->render_delay;
    remote.remote_capture_internal_delay = prm->capture_internal_delay;
    remote.remote_render_internal_delay = prm->render_internal_delay;
    remote.remote_capture_interval = prm->capture_interval;
    remote.remote_render_interval = prm->render_interval;
    remote.network_delay = -1;
    remote.total_delay = 0;
    remote.recvbuf_default = setting.current;
    remote.recvbuf = setting;
    start_adjbufsize_mode(&remote);
    /* The backing track reaches the member as late as the member hears the own input. */
    const uint32_t delay = remote.capture_delay + remote.capture_internal_delay + remote.remote_recvbuf_size +
                           remote.remote_render_delay + remote.remote_render_internal_delay;
    (void)rtp_ses_audfile_set_member_delay(obj, slot, delay != 0 ? delay : 1); /* nothing without a track */
    remote.srtp_info = prm->srtp_info;
}

}  // namespace

RTP_SES_CODEC rtp_ses_select_codec(RTP_SES_CODEC own, RTP_SES_CODEC member) {
    const auto row = static_cast<uint32_t>(own);
    const auto column = static_cast<uint32_t>(member);
    if (row >= 5 || column >= 5) {
        return RTP_SES_CODEC_LINEAR16;
    }
    return static_cast<RTP_SES_CODEC>(kCodecSelectTable[row][column]);
}

void rtp_ses_negotiate_formats(const RTP_AUD_FMT& own, const RTP_AUD_FMT& member, RTP_AUD_FMT* send,
                               RTP_AUD_FMT* recv) {
    *send = own;
    *recv = member;
    send->channels = recv->channels = std::min(own.channels, member.channels);
    send->bits = recv->bits = std::min(own.bits, member.bits);
    if (own.rate == member.rate || get_rate_grd(own.rate) == get_rate_grd(member.rate)) {
        return; /* each end sends at its own rate */
    }
    const uint32_t lower = std::min(own.rate, member.rate);
    if (get_rate_cat(own.rate) == get_rate_cat(member.rate)) {
        send->rate = recv->rate = lower;
        return;
    }
    /* The faster end comes down to the slower end's rate in its own family. */
    RTP_AUD_FMT* faster = own.rate > member.rate ? send : recv;
    faster->rate = convert_family(lower);
}

const std::string& get_signaling_id(const VELTRANO::Signaling::VTSignalingRecvParams& params) {
    static const std::string kNone;
    for (const auto& param : params.params) {
        if (param && !param->signalingId.empty()) {
            return param->signalingId;
        }
    }
    return kNone;
}

int32_t rtp_ses_choose_member_slot(RTP_SES_OBJ* obj, const rtp_ses::MemberID& member, bool roomcon) {
    if (roomcon) {
        return obj->remote[RTP_SES_LINKED_PEER_SLOT].member.empty()
                   ? static_cast<int32_t>(RTP_SES_LINKED_PEER_SLOT)
                   : -1;
    }
    obj->own_member.reset();
    int32_t first_free = -1;
    bool ask = true;
    for (uint32_t k = 0; k < RTP_SES_LINKED_PEER_SLOT; ++k) {
        RTP_SES_REMOTE_INFO& remote = obj->remote[k];
        if (remote.member.empty()) {
            first_free = first_free < 0 ? static_cast<int32_t>(k) : first_free;
            continue;
        }
        if (!(remote.member == member.clientId())) {
            continue;
        }
        if (remote.session_state == RTP_SES_SESSION_SRTP) {
            do_del_member(&remote); /* the application hears of the earlier session's end */
            return static_cast<int32_t>(k);
        }
        if (remote.session_state == RTP_SES_SESSION_HANDSHAKE) {
            /* The reconnecting member's earlier handshake is dropped without a word. */
            (void)rtp_aud_RecvStop(&remote.aud);
            drop_member_session(&remote);
            rtp_ses_init_peer(&remote);
            return static_cast<int32_t>(k);
        }
        ask = false;
    }
    if (first_free < 0 || !ask) {
        return first_free;
    }
    const std::vector<int32_t> free = free_member_slots(obj);
    const int32_t chosen = obj->notify.select_newuserindex(obj->notify_user, free, member);
    return std::find(free.begin(), free.end(), chosen) != free.end() ? chosen : first_free;
}

uint32_t open_session_phase_1(RTP_SES_OBJ* obj, uint32_t slot, OPEN_SES_PARAM* prm) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    /* The port keeper lets go of the local port that the audio session binds next. */
    const netc_endpoint local{prm->local_rtp_port, prm->local_addr};
    const netc_endpoint peer_end{prm->remote_rtp_port, prm->remote_addr};
    (void)VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->delUdpPortSet(local, peer_end);

    const RTP_SES_DEV_DELAYFUNCS& funcs = obj->dev.delay_funcs;
    OwnDelays own;
    own.render = read_delay(funcs.get_render_delay);
    own.capture = read_delay(funcs.get_capture_delay);
    own.internal = read_delay(funcs.get_internal_delay);
    own.interval = read_delay(funcs.get_interval);

    RTP_AUD_FMT send_fmt{};
    RTP_AUD_FMT recv_fmt{};
    rtp_ses_negotiate_formats(obj->own_fmt, prm->fmt, &send_fmt, &recv_fmt);
    const RTP_SES_CODEC codec = rtp_ses_select_codec(obj->own_codec, prm->codec);

    remote.srtp_info = prm->srtp_info;
    RTP_AUD_SES_PRM aud{};
    aud.device = obj->dev.dev_id_base + slot;
    aud.send_fmt = send_fmt;
    aud.recv_fmt = recv_fmt;
    aud.local_addr = prm->local_addr;
    aud.rtp_port = prm->local_rtp_port;
    aud.rtcp_port = prm->local_rtp_port;
    aud.transport = 0;
    aud.payload_type = 96;
    aud.dscp = obj->dscp;
    aud.srtp = &remote.srtp_info;
    aud.shared_lock = obj->dev.lock;
    aud.send_mode = 0;
    select_coding(&remote, codec, send_fmt, &aud);
    aud.event_cb = callback_rtp_audio;
    aud.rtt_cb = callback_rtt;
    aud.rtt_user = &remote;
    aud.has_probe_delays = 0;
    aud.probe_delays =
        RTP_RTT_DELAYS{{0, own.capture, own.render, own.internal, own.interval, own.internal, own.interval}};
    aud.unknown_cb = VELTRANO::Session::VTRTPSES_unknown_data_recvfunc;
    if (rtp_aud_CreateSession(&remote.aud, &aud) != RTP_AUD_OK) {
        rtp_ses_init_peer(&remote);
        return RTP_SES_ERR_SESSION_OPEN;
    }
    RTP_SES_RECVBUFSETTING setting{};
    const uint32_t code = start_member_session(obj, slot, prm, own, send_fmt, recv_fmt, &setting);
    if (code != RTP_SES_OK) {
        close_session(&remote);
        return code;
    }
    record_member(obj, slot, prm, own, codec, setting);
    return RTP_SES_OK;
}

uint32_t open_session_phase_2(RTP_SES_REMOTE_INFO* remote) {
    if (rtp_aud_RecvStart(&remote->aud, remote->recvbuf.maximum, remote->recvbuf.current, 0) != RTP_AUD_OK) {
        return RTP_SES_ERR_SESSION_OPEN;
    }
    if (rtp_aud_SendStart(&remote->aud, 0, 0, 0) != RTP_AUD_OK) {
        (void)rtp_aud_RecvStop(&remote->aud);
        return RTP_SES_ERR_SESSION_OPEN;
    }
    VELTRANO::addILog("[process 3-2] start SRTP session",
                      std::map<std::string, std::string>{{"remoteId", remote->member.clientId()}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    return RTP_SES_OK;
}

void close_session(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    drop_member_session(remote);
    const std::string& room = remote->member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer
                                  ? obj->linked_room_id
                                  : obj->room_id;
    if (!remote->member.empty()) {
        updateJournal(obj, room, remote->member.clientId(), VELTRANO::CONNECTION_STATE::closed);
    }
    rtp_ses_init_peer(remote);
}

void do_del_member(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    const rtp_ses::MemberID member = remote->member;
    close_session(remote);
    VELTRANO::addILog("callback del_member",
                      std::map<std::string, std::string>{{"remoteId", member.clientId()}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    obj->notify.del_member(obj->notify_user, member, obj->join_id);
    if (member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer) {
        clear_roomcon_sts(obj);
    }
}

void rtp_ses_idle_member_device_slot(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    if (obj == nullptr) {
        return;
    }
    const uint32_t k = slot_index(remote);
    RTP_SES_DEV_OBJ& dev = obj->dev;
    if (dev.lock != nullptr) {
        rtp_md_lock(dev.lock);
    }
    RTP_SES_DEV_PEER& peer = dev.peer[k];
    peer.render_cb = rtp_ses_dev_idle_render;
    peer.render_doubles_cb = nullptr;
    peer.capture_cb = rtp_ses_dev_idle_capture;
    peer.receive_cb = nullptr;
    peer.cb_arg = &remote->aud;
    peer.fade_gain = 1.0;
    dev.vol_member[k] = RTP_SES_DEV_LEVEL_UNITY;
    dev.pan_member[k] = RTP_SES_DEV_PAN_CENTRE;
    for (size_t c = 0; c < 2; ++c) {
        dev.peak_member_min[k][c] = RTP_SES_DEV_PEAK_MIN_NEUTRAL;
        dev.peak_member_max[k][c] = RTP_SES_DEV_PEAK_MAX_NEUTRAL;
    }
    if (dev.lock != nullptr) {
        rtp_md_unlock(dev.lock);
    }
    (void)rtp_ses_audfile_set_member_delay(obj, k, 0);
}

void rtp_ses_setup_member_sessions(RTP_SES_OBJ* obj) {
    obj->sig_notify = std::make_shared<VELTRANO::Session::RTPSESSignalingNotification>(
        obj, &callback_vtsignaling_notification);
    obj->dtls_notify = std::make_shared<VELTRANO::Session::RTPSESDtlsSrtpNotification>(
        obj, &callback_dtls_srtp_notification);
    /* The audio sessions reach the device object's peer slots through the adapter, addressed by device id. */
    RTP_AUD_DEV_PEER_REFS refs{};
    for (uint32_t k = 0; k < RTP_AUD_DEV_SLOTS; ++k) {
        refs.render_cb[k] = &obj->dev.peer[k].render_cb;
        refs.render_doubles_cb[k] = &obj->dev.peer[k].render_doubles_cb;
        refs.capture_cb[k] = &obj->dev.peer[k].capture_cb;
        refs.receive_cb[k] = &obj->dev.peer[k].receive_cb;
        refs.cb_arg[k] = &obj->dev.peer[k].cb_arg;
    }
    refs.idle_render = rtp_ses_dev_idle_render;
    refs.idle_capture = rtp_ses_dev_idle_capture;
    refs.get_interval = &obj->dev.delay_funcs.get_interval;
    (void)rtp_aud_dev_AttachInstance(obj->dev.dev_id_base >> 8, &refs);
}

void rtp_ses_release_member_sessions(RTP_SES_OBJ* obj) {
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        drop_member_session(&remote);
        rtp_ses_init_peer(&remote);
    }
    (void)rtp_aud_dev_AttachInstance(obj->dev.dev_id_base >> 8, nullptr);
    if (obj->sig_notify) {
        obj->sig_notify->detach();
    }
    if (obj->dtls_notify) {
        obj->dtls_notify->detach();
    }
    obj->sig_notify.reset();
    obj->dtls_notify.reset();
}
