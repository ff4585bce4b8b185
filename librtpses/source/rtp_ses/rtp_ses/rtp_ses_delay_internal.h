#pragma once
/*
 * The engine side of a member's delay model: what the round-trip updates and the receive-buffer events of
 * the member's audio session do on the engine thread. Private to the session engine and its tests.
 */

#include "rtp_ses_obj_internal.h"

#include <cstdint>

/** Concealed samples per second on the read side at which an observation interval grows the buffer. */
uint32_t rtp_ses_intpol_threshold(uint32_t recv_rate);

/** The member slot whose embedded audio session is `aud`, across both bound instances; null when no
 *  member holds it or its session is no longer valid (the member left or is being closed). Engine thread. */
RTP_SES_REMOTE_INFO* find_remoteinfo_from_rtpaudobj(const rtp_aud_obj* aud);

/** One step of the adaptive mode; true when the step ended the mode. Engine thread. */
bool adjust_recvbufsize(RTP_SES_REMOTE_INFO* remote);
