#pragma once
/*
 * Result codes of the session engine (0xFADC.... family, 0 = success). Lower families are mapped into this
 * one at the boundary: rtp_md codes through rtp_ses_map_rtp_md.
 */

#include <cstdint>

#define RTP_SES_RESULT_TABLE(X)                                                                     \
    X(RTP_SES_OK, 0x00000000u, "success")                                                           \
    X(RTP_SES_ERR_FAILED, 0xFADC0000u, "a step failed")                                             \
    X(RTP_SES_ERR_STATE, 0xFADC0001u, "wrong state")                                                \
    X(RTP_SES_ERR_BADPARAM, 0xFADC0002u, "bad argument")                                            \
    X(RTP_SES_ERR_NORESOURCE, 0xFADC0003u, "no resources")                                          \
    X(RTP_SES_ERR_ROOM_REFUSED, 0xFADC0004u, "room refused the entry, or unusable member format")   \
    X(RTP_SES_ERR_ROOM_2999, 0xFADC0005u, "room result -2999")                                      \
    X(RTP_SES_ERR_ROOM_PASSWORD, 0xFADC0006u, "room passwords do not match")                        \
    X(RTP_SES_ERR_ROOM_2995, 0xFADC0007u, "room result -2995")                                      \
    X(RTP_SES_ERR_ROOM_NOT_FOUND, 0xFADC0008u, "room does not exist")                               \
    X(RTP_SES_ERR_ROOM_2993, 0xFADC0009u, "room result -2993")                                      \
    X(RTP_SES_ERR_ROOM_FULL, 0xFADC000Au, "room full")                                              \
    X(RTP_SES_ERR_AUDFILE_OPEN, 0xFADC000Bu, "backing-track file could not be opened")              \
    X(RTP_SES_ERR_SESSION_OPEN, 0xFADC0014u, "member session could not be opened; room left")       \
    X(RTP_SES_ERR_COOLDOWN, 0xFADC0016u, "time-limited join refused during the cool-down")          \
    X(RTP_SES_ERR_NO_ABORTED_MEMBER, 0xFADC0019u, "no member session aborted yet")                  \
    X(RTP_SES_ERR_SIGNALING_TIMEOUT, 0xFADC001Au, "signalling with a member timed out")             \
    X(RTP_SES_ERR_SIGNALING_INCOMPLETE, 0xFADC001Bu, "member's signalling parameters incomplete")   \
    X(RTP_SES_ERR_SECURE_SESSION, 0xFADC001Cu, "secure session with a member could not be started") \
    X(RTP_SES_ERR_NOT_RUNNING, 0xFFFFFFFFu, "module not running, or another failure")

enum : uint32_t {
#define RTP_SES_RESULT_ENUM(name, value, text) name = value,
    RTP_SES_RESULT_TABLE(RTP_SES_RESULT_ENUM)
#undef RTP_SES_RESULT_ENUM
};

/** Name of a code ("RTP_SES_ERR_STATE"), or "RTP_SES_UNKNOWN"; static text. Any thread. */
const char* rtp_ses_ErrorName(uint32_t code);

/** Message of a code ("wrong state"), or "unknown result"; static text. Any thread. */
const char* rtp_ses_ErrorMessage(uint32_t code);

/** Maps an rtp_md code into this family: 0xFADE0001 -> RTP_SES_ERR_BADPARAM, 0xFADE0002 and 0xFADE0003 ->
 *  RTP_SES_ERR_STATE, 0xFADE0004 -> RTP_SES_ERR_NORESOURCE, any other code unchanged. */
uint32_t rtp_ses_map_rtp_md(uint32_t code);
