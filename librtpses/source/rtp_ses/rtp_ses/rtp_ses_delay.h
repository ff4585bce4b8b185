#pragma once
/*
 * Per-member delay and receive-buffer operations of the engine. Each is carried to the engine thread and
 * blocks its caller; besides the codes listed, each returns the common codes of the session operations
 * (rtp_ses_session.h).
 */

#include "rtp_ses_member_id.h"
#include "rtp_ses_types.h"

#include <netc.h>

#include <cstdint>
#include <string>

struct RTP_SES_CTX;

inline constexpr uint32_t RTP_SES_DELAYOFFSET_SLOTS = 11;
inline constexpr uint32_t RTP_SES_DELAYOFFSET_VALUES = 1000;

/** The receive-delay offsets logged for one member slot since the previous read. */
struct RTP_SES_DELAYOFFSET_ENTRY {
    int32_t values[RTP_SES_DELAYOFFSET_VALUES]; /* ms */
    uint32_t address_family;                    /* NETC_AF of the slot's member */
    std::string client_id;
    uint32_t room_kind;
    int32_t count; /* values filled */
};

/** One entry per member slot (0 to 9 members, 10 the linked room's peer). */
struct RTP_SES_DELAYOFFSET_LOG {
    RTP_SES_DELAYOFFSET_ENTRY entry[RTP_SES_DELAYOFFSET_SLOTS];
};

/**
 * Sets the receive-buffer size (ms) the engine applies to the member's stream and tells the member. Size 0
 * goes back to automatic sizing: the member's default size with the adaptive mode running; any other size
 * must lie within the member's bounds and switches the adaptive mode off. Returns RTP_SES_OK;
 * RTP_SES_ERR_BADPARAM (empty client id, size outside the bounds: nothing changes);
 * RTP_SES_ERR_NOT_RUNNING (no slot, or the audio session refused the size).
 */
uint32_t rtp_ses_ChangeRecvBufSize(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t size);

/**
 * Restricted. Writes the end-to-end delays (ms) of the member's audio to us (`to_us`) and of ours to the
 * member (`to_member`); either may be null. Returns RTP_SES_OK; RTP_SES_ERR_NOT_RUNNING (no slot);
 * RTP_SES_ERR_STATE (no round trip measured yet).
 */
uint32_t rtp_ses_GetTotalDelay(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* to_us,
                               uint32_t* to_member);

/**
 * Restricted. Moves up to 1000 logged receive-delay offsets of every member slot into `out`. An entry with
 * values also gets the slot's member identifier; one without has its values zeroed and count 0, its
 * identifier fields left as they were. Returns RTP_SES_OK or RTP_SES_ERR_BADPARAM (null out).
 */
uint32_t rtp_ses_GetDelayOffsetLog(RTP_SES_CTX* handle, RTP_SES_DELAYOFFSET_LOG* out);
