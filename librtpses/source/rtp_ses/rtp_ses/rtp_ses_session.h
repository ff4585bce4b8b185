#pragma once
/*
 * Session operations of the engine: handing it the room client, installing callbacks, joining and leaving
 * a room, linking a second room, per-member reads and the input mode. Every operation here is carried to
 * the engine thread and blocks its caller until the engine has run it. Besides the codes listed with each
 * operation, all of them return RTP_SES_ERR_NOT_RUNNING (module not running), RTP_SES_ERR_BADPARAM (null or
 * unbound handle), RTP_SES_ERR_NORESOURCE (no free API slot) and RTP_SES_ERR_STATE (the handle's instance
 * has gone, or the call came from the engine thread, for example from a callback).
 */

#include "rtp_ses_member_id.h"
#include "rtp_ses_notify.h"
#include "rtp_ses_types.h"

#include <AccountDataSource.h>
#include <VTRoomDataSource.h>
#include <VTRoomDelegate.h>

#include <netc.h>

#include <cstdint>
#include <memory>
#include <string>

struct RTP_SES_CTX;

/** How a join enters its room. */
enum RTP_SES_JOIN_MODE : uint32_t {
    RTP_SES_JOIN_OWNER = 0,
    RTP_SES_JOIN_MEMBER = 1,
    RTP_SES_JOIN_TIME_LIMITED = 2, /* 30 s, mono low-rate audio, then a 5 s cool-down */
    RTP_SES_JOIN_LINKED_ROOM = 3,  /* the linked room of a room connection */
};

/** A join request. The engine writes `join_id` (never 0) for every mode but the linked room. */
struct RTP_SES_JOININFO {
    std::string room_id;
    std::string password;
    uint8_t dscp = 56;
    std::string optional_text; /* not read by the engine */
    RTP_AUD_FMT own_fmt{};
    RTP_SES_CODEC own_codec = RTP_SES_CODEC_LINEAR16;
    RTP_SES_JOIN_MODE mode = RTP_SES_JOIN_OWNER;
    int32_t join_id = 0;
};

/** The room client and the account, held by the engine only weakly. */
struct RTP_SES_VTROOM_SETUP_PRM {
    std::weak_ptr<VELTRANO::AccountDataSource> account_data_source;
    std::weak_ptr<VELTRANO::VTRoomDataSource> room_data_source;
    std::weak_ptr<VELTRANO::VTRoomDelegate> room_delegate;
};

/** An invitation to link a room: the room record, then the linked room's password. */
struct RTP_SES_ROOMINVITEPRM {
    std::string room_id;
    std::string room_name;
    std::string owner_user_id;
    std::string password;
};

/** A member and its remote address as recorded when its session opened. */
struct RTP_SES_MEMBERINFO {
    rtp_ses::MemberID member;
    netc_addr remote_addr{};
};

/** The nickname of the member whose session was last aborted. */
struct RTP_SES_LAST_ABORTED_MEMBER_INFO {
    std::string nickname;
};

/** Render-callback interval statistics in ms; `spread` is the root of the summed squared deviations
 *  (not divided by the count). */
struct RTP_SES_INTVAL_LOG {
    uint32_t minimum;
    uint32_t maximum;
    double mean;
    double spread;
};

/** The input mode bytes of the device object. */
struct RTP_SES_INPUTMODEINFO {
    uint8_t input_monitor;
    uint8_t input_delay_on;
    uint8_t input_mono;
};

/**
 * Hands the engine the account and the room client and registers the engine's room-event receiver.
 * Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM when a reference is unset or expired; RTP_SES_ERR_FAILED when
 * the room client went away meanwhile or refused the receiver (all three references are then dropped).
 */
uint32_t rtp_ses_SetVTRoomParams(RTP_SES_CTX* handle, const RTP_SES_VTROOM_SETUP_PRM& prm);

/** Replaces the callbacks (null entries keep the defaults) and the user pointer. The table is copied.
 *  Returns RTP_SES_OK or RTP_SES_ERR_BADPARAM for a null table. */
uint32_t rtp_ses_SetNotifyFuncs(RTP_SES_CTX* handle, const RTP_SES_NOTIFYFUNCS* table, void* user);

/**
 * Asks the room client to enter the room of `join`; the outcome arrives later through notify_joinresult.
 * Writes `join->join_id` (modes 0 to 2). The caller keeps `join` and may wipe its password afterwards.
 * Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (null request, unusable format or codec, unknown mode);
 * RTP_SES_ERR_STATE (already in a room, or linked; host format not 44100/48000 Hz stereo; no room
 * client); RTP_SES_ERR_COOLDOWN (a time-limited join within 5 s after the previous one ended).
 */
uint32_t rtp_ses_Join(RTP_SES_CTX* handle, RTP_SES_JOININFO* join);

/** Leaves the room. Returns RTP_SES_OK when the room client confirmed the leave, RTP_SES_ERR_NOT_RUNNING
 *  when it did not (the engine's state is reset either way), RTP_SES_ERR_STATE when not in a room. */
uint32_t rtp_ses_Leave(RTP_SES_CTX* handle);

/** Links the room of `invite` (joined as owner only). Returns the join's codes; RTP_SES_ERR_BADPARAM for a
 *  null invitation; RTP_SES_ERR_STATE when not joined, not owner or linked already; RTP_SES_ERR_NOT_RUNNING
 *  for the own room's id. */
uint32_t rtp_ses_StartRoomConnect(RTP_SES_CTX* handle, RTP_SES_ROOMINVITEPRM* invite);

/** Ends the room connection. `room` may be null; otherwise its id must be the linked room's. Returns
 *  RTP_SES_OK; RTP_SES_ERR_STATE when not joined, not owner or not linked; RTP_SES_ERR_BADPARAM. */
uint32_t rtp_ses_EndRoomConnect(RTP_SES_CTX* handle, const RTP_SES_ROOMINFO* room);

/** Copies the member's identifier (as the engine holds it) and remote address into `out`. Returns
 *  RTP_SES_OK; RTP_SES_ERR_BADPARAM for a null out; RTP_SES_ERR_NOT_RUNNING when the member has no slot. */
uint32_t rtp_ses_GetMemberInfo(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, RTP_SES_MEMBERINFO* out);

/** Restricted. Writes the member's current receive-buffer size (ms). Returns RTP_SES_OK;
 *  RTP_SES_ERR_BADPARAM (empty client id, null out); RTP_SES_ERR_NOT_RUNNING (no slot). */
uint32_t rtp_ses_GetRecvBufSize(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* out);

/** Copies and forgets the nickname of the member whose session was last aborted. Returns RTP_SES_OK;
 *  RTP_SES_ERR_BADPARAM (null out); RTP_SES_ERR_STATE (joined); RTP_SES_ERR_NO_ABORTED_MEMBER. */
uint32_t rtp_ses_GetLastAbortedMemberInfo(RTP_SES_CTX* handle, RTP_SES_LAST_ABORTED_MEMBER_INFO* out);

/** Statistics of the render-callback intervals logged since the previous read; the log is cleared by
 *  every call. Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (null out); RTP_SES_ERR_NOT_RUNNING when too few
 *  intervals were logged. */
uint32_t rtp_ses_GetAudioIntervalLog(RTP_SES_CTX* handle, RTP_SES_INTVAL_LOG* out);

/** Stores the input mode; the input delay becomes 20 ms when monitoring and delay are both on, else 0.
 *  Returns RTP_SES_OK or RTP_SES_ERR_BADPARAM (null). */
uint32_t rtp_ses_SetInputMode(RTP_SES_CTX* handle, const RTP_SES_INPUTMODEINFO* mode);

/** Writes the input delay (ms). Returns RTP_SES_OK or RTP_SES_ERR_BADPARAM (null). */
uint32_t rtp_ses_GetInputDelay(RTP_SES_CTX* handle, uint32_t* out);
