#pragma once
/*
 * A member's audio session: opening it once the member's signalling parameters were accepted, closing
 * it, removing the member, and the delay model that runs while it is open. All engine thread unless
 * said otherwise.
 */

#include "rtp_ses_obj_internal.h"

#include <VTSignalingRecords.h>

#include <cstdint>
#include <string>

/** What phase 1 needs to open a member's session; filled from the member's accepted parameters. */
struct OPEN_SES_PARAM {
    rtp_ses::MemberID member;
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16; /* the member's codec */
    RTP_AUD_FMT fmt{};                            /* the member's format */
    /* The member's device delays in ms. */
    uint32_t render_delay = 0;
    uint32_t capture_delay = 0;
    uint32_t capture_internal_delay = 0;
    uint32_t render_internal_delay = 0;
    uint32_t capture_interval = 0;
    uint32_t render_interval = 0;
    netc_addr local_addr{};
    netc_addr remote_addr{};
    uint16_t local_rtp_port = 0;
    uint16_t local_rtcp_port = 0;
    uint16_t remote_rtp_port = 0;
    uint16_t remote_rtcp_port = 0;
    RTP_SRTP_INFO srtp_info{}; /* accepted selectors; keys and salts zero */
};

/* ---- Member sessions ---- */

/** True for 11025, 12000, 22050, 24000, 44100 or 48000 Hz, 1 or 2 channels, 16 bits and a codec below 5. */
bool validate_audio_format(const RTP_AUD_FMT* fmt, RTP_SES_CODEC codec);

/** The signalling id of the first parameter that has one; a static empty text when none has. Any thread. */
const std::string& get_signaling_id(const VELTRANO::Signaling::VTSignalingRecvParams& params);

/** The codec both directions use: own codec row, the member's codec column. Pure. */
RTP_SES_CODEC rtp_ses_select_codec(RTP_SES_CODEC own, RTP_SES_CODEC member);

/** The send (own end) and receive (the member's) formats from what both ends announced. Pure. */
void rtp_ses_negotiate_formats(const RTP_AUD_FMT& own, const RTP_AUD_FMT& member, RTP_AUD_FMT* send,
                               RTP_AUD_FMT* recv);

/** Chooses the member slot for `member` (slot 10 for the linked room's peer). -1 when there is none. */
int32_t rtp_ses_choose_member_slot(RTP_SES_OBJ* obj, const rtp_ses::MemberID& member, bool roomcon);

/** Opens the member's audio session in `slot` and starts its DTLS-SRTP handshake. 0, 0xFADC0014,
 *  0xFADC0000 or 0xFADC001C; on failure the slot is free again. */
uint32_t open_session_phase_1(RTP_SES_OBJ* obj, uint32_t slot, OPEN_SES_PARAM* prm);

/** Starts SRTP reception and sending once the keys are set. 0 on success. */
uint32_t open_session_phase_2(RTP_SES_REMOTE_INFO* remote);

/** Deletes the slot's audio session, writes connection state 1 into the journal and frees the slot. */
void close_session(RTP_SES_REMOTE_INFO* remote);

/** Closes the slot's session and reports `del_member`; ends the room connection for the linked peer. */
void do_del_member(RTP_SES_REMOTE_INFO* remote);

/* ---- Delay accounting and adaptive receive buffers ---- */

/** Rate grade: 11025/12000 -> 242, 22050/24000 -> 241, 44100/48000 -> 240, other -> 0xFFFFFFFF. Pure. */
uint32_t get_rate_grd(uint32_t rate);

/** Rate family: 11025/22050/44100 -> 0, 12000/24000/48000 -> 1, other -> 0xFFFFFFFF. Pure. */
uint32_t get_rate_cat(uint32_t rate);

/** Event and round-trip callbacks of every member audio session; they only post to the engine thread.
 *  The session's receive thread. */
void callback_rtp_audio(rtp_aud_obj* aud, RTP_AUD_CB_EVT_CODE code);
void callback_rtt(rtp_aud_obj* aud, void* user, uint32_t rtt_ms, const RTP_RTT_DELAYS* delays);

/** The adaptive receive-buffer mode of a member. */
void start_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote);
void stop_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote);

/** Sends the member the current receive-buffer size ("/rtpses/rcbf"). */
void notify_recvbufsize(RTP_SES_REMOTE_INFO* remote);
