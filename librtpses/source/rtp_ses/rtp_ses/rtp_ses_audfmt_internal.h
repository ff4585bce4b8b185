#pragma once
/*
 * A member's audio-format change handshake: two engines agree on a new format and codec for the audio they
 * exchange, through "/rtpses/sauf" user messages, stop the member's audio while they switch and start it
 * again in the new format. Engine thread only; private to the session engine and its tests.
 */

#include "rtp_ses_obj_internal.h"

#include <RTPSESUserMessage.h>

#include <cstdint>
#include <string>

inline constexpr uint8_t RTP_SES_AUDFMT_PAYLOAD_TYPE = 96;
inline constexpr uint32_t RTP_SES_AUDFMT_RESEND_MS = 1500;
inline constexpr uint32_t RTP_SES_AUDFMT_SWITCH_MS = 1000;       /* from payload format to applying it */
inline constexpr uint32_t RTP_SES_AUDFMT_APPLIED_WAIT_MS = 4000; /* the requester waits for "applied" */
inline constexpr int32_t RTP_SES_AUDFMT_REQUEST_RESENDS = 2;
inline constexpr int32_t RTP_SES_AUDFMT_ANSWER_RESENDS = 3;
inline constexpr int32_t RTP_SES_AUDFMT_APPLIED_RESENDS = 2;

/** `rate` moved into the rate family of `reference` (x147/160 from a multiple of 12000, else x160/147);
 *  unchanged when both are of one family. Pure. */
uint32_t rtp_ses_audfmt_rate_in_family(uint32_t rate, uint32_t reference);

/** The slot index of a member slot of its instance. */
uint32_t rtp_ses_audfmt_slot_index(const RTP_SES_REMOTE_INFO* remote);

/** Sends one handshake step to the member, in the room the member is met in. Nothing reports whether
 *  the room client took it: the handshake relies on its resends. */
void send_setaudfmt(RTP_SES_REMOTE_INFO* remote, uint32_t transaction_id,
                    VELTRANO::RTPSESUserMessage::AUDFMTOPCODE opcode, RTP_SES_CODEC codec,
                    const RTP_AUD_FMT& fmt);

/** Moves the handshake to `state`: to 1 the member's audio stops both ways, back to 0 it starts again with
 *  the member's default receive buffer. False only when the audio could not be started again. */
bool change_saf_state(SETAUDFMT_CTX* ctx, RTP_SES_REMOTE_INFO* remote, SETAUDFMT_STATE state);

/** Sets the handshake's formats and codec as the member's payload format; the formats are applied to the
 *  device slot at the new deadline. False when the audio session refused them. */
bool rtp_ses_audfmt_set_payload(RTP_SES_REMOTE_INFO* remote, uint32_t now);

/** The change cannot be applied: leaves the room and reports change_audfmt 0xFADC0014 with the member
 *  and join id as they were. The slot is free afterwards. */
void rtp_ses_audfmt_fail(RTP_SES_REMOTE_INFO* remote);

/** Reports change_audfmt `result` for the slot's member with the current join id. */
void rtp_ses_audfmt_report(RTP_SES_REMOTE_INFO* remote, int32_t result);

/** Back to idle with the outcome `result` reported first (0 done, -1 given up); the room is left when the
 *  audio cannot be started again. */
void rtp_ses_audfmt_finish(RTP_SES_REMOTE_INFO* remote, int32_t result);

/** The requesting side's start: the member's audio stops and the request goes out. The caller has made
 *  sure the handshake is idle and that something changes. */
void rtp_ses_audfmt_request(RTP_SES_REMOTE_INFO* remote, const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec);

/** One "/rtpses/sauf" message from the member of `remote` (its room kind is not 2). Bodies that do not
 *  parse, transaction id 0 and steps that do not fit the state are ignored. */
void rtp_ses_audfmt_received(RTP_SES_REMOTE_INFO* remote, const std::string& body);

/** Tick duty: the timer step of every slot whose handshake deadline has come. */
void rtp_ses_tick_audfmt(RTP_SES_OBJ* obj, uint32_t elapsed_ms);
bool rtp_ses_tick_audfmt_waiting(const RTP_SES_OBJ* obj);
