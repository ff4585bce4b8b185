#pragma once

#include <cstdint>

struct rtp_aud_obj;

namespace VELTRANO::Session {

/**
 * Whether a datagram that arrived on a member's media socket is for the DTLS endpoint: a DTLS record
 * (first byte 20 to 63, RFC 7983 section 7) or the three-byte dummy "DMY" that the endpoint filters
 * itself. RTP and RTCP (first byte 128 to 191), STUN, TURN channel data and anything else are not.
 */
bool VTRTPSES_is_dtls_datagram(const uint8_t* data, uint32_t length);

/**
 * The unknown-datagram callback of every member audio session (RTP_AUD_UNKNOWN_FUNC): a datagram from
 * the member's address that the RTP core did not take as RTP or RTCP. DTLS datagrams go to every IO
 * bound to `aud`, in list order; everything else is dropped, so RTP that failed the core's checks never
 * reaches the DTLS endpoint. The member's receive thread; `data` belongs to the caller for the call.
 */
void VTRTPSES_unknown_data_recvfunc(rtp_aud_obj* aud, const uint8_t* data, uint32_t length);

}  // namespace VELTRANO::Session
