#pragma once
/*
 * Removing members and changing a member's audio format. Both operations are carried to the engine thread
 * and block their caller; besides the codes listed, each returns the common codes of the session operations
 * (rtp_ses_session.h).
 */

#include "rtp_ses_member_id.h"
#include "rtp_ses_types.h"

#include <cstdint>

struct RTP_SES_CTX;

/**
 * With a member: asks the room client to remove the member from the own room and closes its session at
 * once; no del_member is reported. Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (no such member, or the peer
 * of the linked room); RTP_SES_ERR_STATE (no room client); RTP_SES_ERR_NOT_RUNNING (the room client
 * refused; the member stays).
 * With an empty client id: asks the room client to remove every member of the own room, then leaves the
 * room; returns what rtp_ses_Leave would (RTP_SES_OK when the leave was confirmed, else
 * RTP_SES_ERR_NOT_RUNNING), the instance is out of the room either way.
 */
uint32_t rtp_ses_Eject(RTP_SES_CTX* handle, const rtp_ses::MemberID& member);

/**
 * Asks the member to exchange audio in `fmt` and `codec`. The outcome arrives through change_audfmt: 0
 * (changed, or nothing to change), -1 (the member refused or did not answer; the old format goes on) or
 * RTP_SES_ERR_SESSION_OPEN (the change could not be applied and the engine left the room). `fmt` is read
 * during the call only.
 * Returns RTP_SES_OK when the change was started or found nothing to change; RTP_SES_ERR_STATE (not in a
 * room, a time-limited join, the rate not of the host rate's family, a change with the member already
 * running, or the member's secure audio not running yet); RTP_SES_ERR_BADPARAM (null format, empty client
 * id, unusable format or codec); RTP_SES_ERR_NOT_RUNNING (no such member).
 */
uint32_t rtp_ses_SetAudioFormat(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, const RTP_AUD_FMT* fmt,
                                RTP_SES_CODEC codec);
