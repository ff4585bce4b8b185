#pragma once
/*
 * The twelve callbacks through which the session engine reports to the application. All run on the engine
 * thread, one at a time; the records passed by pointer or reference live only for the call. A callback must
 * not call a marshalled rtp_ses_ operation (it would be refused with RTP_SES_ERR_STATE): it copies what it
 * is given and re-posts it to the application's own thread.
 */

#include "rtp_ses_member_id.h"
#include "rtp_ses_types.h"

#include <cstdint>
#include <vector>

/** Receive-buffer size of a member and its bounds, in ms of audio. */
struct RTP_SES_RECVBUFSETTING {
    uint32_t current;
    uint32_t maximum;
    uint32_t minimum;
};

/** Outcome of adding a member: result 0 or an engine code; slot 0..10, or -1 when the result is not 0. */
struct RTP_SES_ADD_MEMBER_INFO {
    uint32_t result;
    int32_t slot;
    RTP_SES_RECVBUFSETTING recvbuf; /* all 0 when the result is not 0 */
};

/** Remaining online time of the entered room, in seconds. */
struct RTP_SES_JOINRESULT {
    uint32_t remaining_s;
};

/** Delays of one end, in ms. */
struct RTP_SES_DELAY_PRM {
    uint32_t render_delay;
    uint32_t capture_delay;
    uint32_t capture_interval;
    uint32_t render_interval;
};

/** A member's recording state: 1 while it records. */
struct RTP_SES_REC_STATE {
    rtp_ses::MemberID member;
    uint8_t recording;
};

typedef void (*RTP_SES_ADD_MEMBER_FN)(void* user, const rtp_ses::MemberID& member,
                                      const RTP_SES_ADD_MEMBER_INFO& info, int32_t join_id);
typedef void (*RTP_SES_DEL_MEMBER_FN)(void* user, const rtp_ses::MemberID& member, int32_t join_id);
typedef void (*RTP_SES_NOTIFY_LEAVE_FN)(void* user, int32_t join_id);
typedef void (*RTP_SES_NOTIFY_JOINRESULT_FN)(void* user, int32_t result, const RTP_SES_JOINRESULT* info,
                                             int32_t join_id);
typedef void (*RTP_SES_NOTIFY_UPDATENETWORKINFO_FN)(void* user, const rtp_ses::MemberID& member,
                                                    int32_t join_id);
typedef void (*RTP_SES_NOTIFY_UPDATERECVBUF_FN)(void* user, const rtp_ses::MemberID& member,
                                                const RTP_SES_RECVBUFSETTING* setting, uint8_t adaptive,
                                                int32_t join_id);
typedef void (*RTP_SES_CHANGE_AUDFMT_FN)(void* user, const rtp_ses::MemberID& member, int32_t result,
                                         int32_t join_id);
typedef void (*RTP_SES_RECV_ROOMCONNECT_FN)(void* user, const RTP_SES_ROOMINFO* info, int32_t join_id);
typedef void (*RTP_SES_CALC_INITBUFSIZE_FN)(void* user, const RTP_SES_DELAY_PRM* member,
                                            const RTP_SES_DELAY_PRM* own, RTP_SES_RECVBUFSETTING* result,
                                            int32_t join_id);
typedef void (*RTP_SES_NOTIFY_RECORDINGERROR_FN)(void* user, int32_t code);
typedef void (*RTP_SES_NOTIFY_UPDATERECSTATE_FN)(void* user, RTP_SES_REC_STATE& state, int32_t join_id);
/** Returns one of the offered slot indices, or -1 (or anything else) to leave the engine's choice. */
typedef int32_t (*RTP_SES_SELECT_NEWUSERINDEX_FN)(void* user, std::vector<int32_t> free_slots,
                                                  rtp_ses::MemberID member);

/** The callback table in its fixed order. A null entry keeps the engine's default for it. */
struct RTP_SES_NOTIFYFUNCS {
    RTP_SES_ADD_MEMBER_FN add_member;
    RTP_SES_DEL_MEMBER_FN del_member;
    RTP_SES_NOTIFY_LEAVE_FN notify_leave;
    RTP_SES_NOTIFY_JOINRESULT_FN notify_joinresult;
    RTP_SES_NOTIFY_UPDATENETWORKINFO_FN notify_updatenetworkinfo;
    RTP_SES_NOTIFY_UPDATERECVBUF_FN notify_updaterecvbuf;
    RTP_SES_CHANGE_AUDFMT_FN change_audfmt;
    RTP_SES_RECV_ROOMCONNECT_FN recv_roomconnect;
    RTP_SES_CALC_INITBUFSIZE_FN calc_initbufsize;
    RTP_SES_NOTIFY_RECORDINGERROR_FN notify_recordingerror;
    RTP_SES_NOTIFY_UPDATERECSTATE_FN notify_updaterecstate;
    RTP_SES_SELECT_NEWUSERINDEX_FN select_newuserindex;
};

/** The engine's own sizing of a new member's receive buffer, the default of calc_initbufsize. `user` and
 *  `join_id` are not read. Any thread; pure. */
void default_calc_initbufsize(void* user, const RTP_SES_DELAY_PRM* member, const RTP_SES_DELAY_PRM* own,
                              RTP_SES_RECVBUFSETTING* result, int32_t join_id);
