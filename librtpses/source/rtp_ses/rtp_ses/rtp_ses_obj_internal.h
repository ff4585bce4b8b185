#pragma once
/*
 * The state of one engine instance. Only the engine thread touches a bound instance; set-up fills a free
 * one under the module lock before it publishes the binding through `ctx`.
 */

#include "rtp_ses.h"

#include <AccountDataSource.h>
#include <ClientIdCommonNameProvider.h>
#include <RoomEventObject.h>
#include <VTCertificate.h>
#include <VTPeriodicCertCreator.h>
#include <VTRoomDataSource.h>
#include <VTRoomDelegate.h>
#include <VTRoomRecords.h>

#include <IRTPSESSessionManager.h>
#include <rtp.h>
#include <IRTPSESSignalingManager.h>
#include <VTRTPSESSessionIO.h>
#include <VTSignalingRecords.h>
#include <netc.h>
#include <rtp_aud.h>
#include <rtp_aud_codec.h>
#include <rtp_ses_dev.h>
#include <rtp_srtp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t RTP_SES_REMOTE_SLOTS = 11; /* 0..9 room members, 10 the linked room's peer */
inline constexpr uint32_t RTP_SES_LINKED_PEER_SLOT = 10;
inline constexpr uint32_t RTP_SES_SIGNALING_CTXS = 40;
inline constexpr uint32_t RTP_SES_INTVAL_LOG_ENTRIES = 50;

/** One peer-to-peer path: the local end to bind and the member's address and port. */
struct RTP_SES_ENDPOINT_PAIR {
    netc_endpoint local;
    netc_endpoint remote;
};

/** States of a member's audio-format change handshake. */
enum SETAUDFMT_STATE : uint32_t {
    SETAUDFMT_IDLE = 0,
    SETAUDFMT_NEGOTIATING = 1,
    SETAUDFMT_SWITCHING = 2,
    SETAUDFMT_APPLIED = 3,
    SETAUDFMT_CLOSING = 4,
};

/** One member's audio-format change handshake. */
struct SETAUDFMT_CTX {
    SETAUDFMT_STATE state = SETAUDFMT_IDLE;
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    RTP_AUD_FMT new_recv_fmt{}; /* what the member will send */
    RTP_AUD_FMT new_send_fmt{}; /* what this side will send */
    uint32_t deadline = 0;      /* tick in ms; due when (int32_t)(deadline - now) <= 0 */
    int32_t retries = 0;
    uint32_t transaction_id = 0;
    uint8_t initiator = 0;
};

/** Member session states. */
enum RTP_SES_SESSION_STATE : uint32_t {
    RTP_SES_SESSION_NONE = 0,
    RTP_SES_SESSION_HANDSHAKE = 1, /* audio session open, DTLS-SRTP handshake running */
    RTP_SES_SESSION_SRTP = 2,      /* keys set, SRTP running */
};

/** What a member slot resets; the slot's owner and its audio session object stay. */
struct RTP_SES_REMOTE_FIELDS {
    rtp_ses::MemberID member;
    netc_addr remote_addr{}; /* the member's address as its session opened */
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    RTP_AUD_ICF_CTX icf_ctx{};

    /* Own end's device delays in ms, read when the session opened. */
    uint32_t capture_delay = 0;
    uint32_t render_delay = 0;
    uint32_t capture_internal_delay = 0;
    uint32_t render_internal_delay = 0;
    uint32_t capture_interval = 0;
    uint32_t render_interval = 0;
    uint32_t remote_recvbuf_size = 0; /* ms; what the member last announced of its own buffer */
    /* The member's device delays in ms, from its AudioDevice parameter. */
    uint32_t remote_capture_delay = 0;
    uint32_t remote_render_delay = 0;
    uint32_t remote_capture_internal_delay = 0;
    uint32_t remote_render_internal_delay = 0;
    uint32_t remote_capture_interval = 0;
    uint32_t remote_render_interval = 0;
    int32_t network_delay = -1; /* ms; half the round trip, -1 until the first round trip */
    uint32_t total_delay = 0;
    uint32_t recvbuf_default = 0;
    RTP_SES_RECVBUFSETTING recvbuf{}; /* current size and bounds of the member's receive buffer */
    uint8_t adjbufsize_mode = 0;
    uint32_t adjbufsize_start = 0;
    uint32_t limit_break_count = 0;
    uint32_t notify_recvbuf_count = 0;
    uint8_t is_recvbuf_manual = 0;    /* the application set the size: it follows no spread */
    uint32_t spread_calm_since = 0;   /* tick since which no arrival spread needed the current size */
    uint32_t spread_calm_need_ms = 0; /* the largest size the spread needed since then */
    uint32_t spread_need_ms = 0;      /* the size the last measured spread needed; 0 while unknown */
    uint32_t update_rtt_count = 0;
    uint8_t audio_session_started = 0;

    SETAUDFMT_CTX saf;

    RTP_SES_SESSION_STATE session_state = RTP_SES_SESSION_NONE;
    std::shared_ptr<VELTRANO::Session::VTRTPSESSessionIO> session_io;
    std::shared_ptr<VELTRANO::Session::IRTPSESSessionManager> session_manager;
    VELTRANO::Signaling::VTSignalingRecvParams recv_params; /* the member's accepted parameter set */
    std::string remote_fingerprint;
    RTP_SRTP_INFO srtp_info{};
};

/** One member slot. A slot is free while its member's client id is empty. */
struct RTP_SES_REMOTE_INFO : RTP_SES_REMOTE_FIELDS {
    RTP_SES_OBJ* owner_obj = nullptr;
    rtp_aud_obj aud{}; /* the member's audio RTP session; rtp_aud_DeleteSession closes it */

    /** Empties the slot; keeps owner_obj and aud. Does not close an open audio session. */
    void reset();
};

/** One member's signalling exchange, active while the engine waits for the member's parameters. */
struct RTP_SES_SIGNALING_CTX {
    uint8_t active = 0;
    uint8_t temporary = 0; /* the member entered with a time-limited entry */
    uint8_t roomcon = 0;   /* the context belongs to the linked room's peer */
    uint32_t elapsed_ms = 0;
    std::vector<RTP_SES_ENDPOINT_PAIR> endpoint_pairs;
    std::string remote_client_id;
    std::string connection_id;
    std::string room_id;
    std::string connection_type;
    VELTRANO::Signaling::SignalingParamList params; /* the four own parameters, the same at every send */

    /** Deactivates the context; the connection id, room id and type stay until overwritten. */
    void reset();
};

/** Render-callback intervals in ms, a ring of fifty. The render callback writes it on the audio I/O
 *  thread, the engine thread reads and clears it: both only under the device lock. */
struct RTP_SES_INTVAL_LOG_STATE {
    std::array<uint32_t, RTP_SES_INTVAL_LOG_ENTRIES> interval_ms{};
    uint32_t pos = 0;
    uint32_t count = 0;
    uint32_t previous_tick = 0; /* ms; time of the previous render callback */
};

namespace VELTRANO::Session {
class RTPSESSignalingNotification;
class RTPSESDtlsSrtpNotification;
}  // namespace VELTRANO::Session

using RTP_SES_CN_PROVIDER = VELTRANO::Cert::ClientIdCommonNameProvider<VELTRANO::AccountDataSource>;

struct RTP_SES_OBJ {
    /** The bound handle; null while the instance is free. Published last by set-up, cleared first by
     *  release, so any thread may test it. */
    std::atomic<RTP_SES_CTX*> ctx{nullptr};
    /** Counts set-ups and is never reset, so an event posted for an earlier binding can tell that the
     *  instance has been released and taken again since. Starts at 1 with the first set-up. */
    std::atomic<uint32_t> generation{0};
    /** The generation that opened the current recording; 0 when this binding opened none. Read by the
     *  recorder's writer thread when it reports an error. */
    std::atomic<uint32_t> rec_generation{0};
    RTP_SES_NOTIFYFUNCS notify{};
    void* notify_user = nullptr;

    RTP_SES_DEV_OBJ dev{}; /* the instance's audio device object; set up with the instance */
    /** The capture cycle's packets, kept until the device lock is let go; audio I/O thread only. */
    RTP_SEND_HOLD capture_sends{};
    uint8_t audfile_opened = 0;
    uint8_t audfile_repeat = 0;
    RTP_SES_CODEC own_codec = RTP_SES_CODEC_LINEAR16;
    RTP_AUD_FMT own_fmt{};

    std::array<RTP_SES_REMOTE_INFO, RTP_SES_REMOTE_SLOTS> remote;

    uint8_t dscp = 0;
    RTP_SES_ROOMINFO roomcon;

    std::atomic<uint8_t> time_limited{0};  // the audio cycle reads it as the peers' mute
    int32_t time_limit_ms = -1;
    int32_t cooldown_ms = -1;
    int32_t join_id = 0;

    std::optional<VELTRANO::roomMemberInfo> own_member; /* the member whose session was last aborted */
    RTP_SES_INTVAL_LOG_STATE intval_log;

    uint8_t owner = 0;
    uint8_t linked = 0;
    std::string room_id;
    std::string linked_room_id;

    std::weak_ptr<VELTRANO::AccountDataSource> account_data_source;
    std::weak_ptr<VELTRANO::VTRoomDataSource> room_data_source;
    std::weak_ptr<VELTRANO::VTRoomDelegate> room_delegate;
    VELTRANO::RoomEventReceiver room_event_fn; /* registered with the room client; empty when not */

    uint32_t enter_retry_count = 0;
    std::string password; /* kept for entry retry and restore; always wiped, never just dropped */

    int32_t restore_timer_ms = 0;
    int32_t restore_retries = -1; /* -1: no restore running */
    uint32_t restore_since = 0;

    std::array<RTP_SES_SIGNALING_CTX, RTP_SES_SIGNALING_CTXS> sig;
    std::array<VELTRANO::Cert::VTCertificate, 2> certs; /* [0] the own room, [1] the linked room */
    /* The own room's signalling, made when the own room is entered; ended by rtp_ses_end_signaling. */
    std::shared_ptr<VELTRANO::Session::IRTPSESSignalingManager> signaling;
    /* The engine's receivers of members' parameters and of DTLS-SRTP outcomes, bound to this instance. */
    std::shared_ptr<VELTRANO::Session::RTPSESSignalingNotification> sig_notify;
    std::shared_ptr<VELTRANO::Session::RTPSESDtlsSrtpNotification> dtls_notify;

    std::unique_ptr<VELTRANO::Cert::VTPeriodicCertCreator> cert_creator;
    std::shared_ptr<RTP_SES_CN_PROVIDER> cn_provider;
};

/** Resets everything but the binding's publication order: ctx cleared, default callbacks, every field back
 *  to its start value, password wiped, restore timer stopped, every signalling context reset. */
void rtp_ses_reset_obj(RTP_SES_OBJ* obj);

/** Prepares free instance number `index` (0 or 1) for binding: reset, callbacks of `prm`, device object
 *  set up, member slots initialised. Returns false when the device object could not be made. */
bool rtp_ses_setup_obj(RTP_SES_OBJ* obj, uint32_t index, const RTP_SES_SETUP_PRM& prm);

/** Initialises a member slot at set-up and whenever a member's session closes. */
void rtp_ses_init_peer(RTP_SES_REMOTE_INFO* remote);

/** The slot's device peer: idle callbacks, its argument the slot's audio session, full gain, centred,
 *  neutral meters. Engine thread (set-up included); takes the device lock. */
void rtp_ses_idle_member_device_slot(RTP_SES_REMOTE_INFO* remote);

/** Installs the twelve defaults, stores `user`, then copies every non-null entry of `table` (may be null). */
void rtp_ses_set_notify_funcs(RTP_SES_OBJ* obj, const RTP_SES_NOTIFYFUNCS* table, void* user);

/** Restore timer cleared: no restore running. */
void rtp_ses_clear_restore_retry_timer_prm(RTP_SES_OBJ* obj);

/** Takes the instance out of its room and resets what a join set up. Engine thread. Returns RTP_SES_OK
 *  when the room client confirmed the leave, RTP_SES_ERR_NOT_RUNNING otherwise (also without room client). */
uint32_t rtp_ses_leave_group(RTP_SES_OBJ* obj);

/** Ends and releases the own room's signalling manager, if any. Engine thread. */
void rtp_ses_end_signaling(RTP_SES_OBJ* obj);

/** Makes the instance's two receivers (members' parameters, DTLS-SRTP outcomes) and attaches the member
 *  sessions' device adapter to the instance's device object (set up before). Instance set-up. */
void rtp_ses_setup_member_sessions(RTP_SES_OBJ* obj);

/** Detaches the device adapter and drops the two receivers. Release, once no member session is open. */
void rtp_ses_release_member_sessions(RTP_SES_OBJ* obj);

/** Unbinds the instance from its handle and frees what it holds. Engine thread. */
void rtp_ses_release_instance(RTP_SES_OBJ* obj);
