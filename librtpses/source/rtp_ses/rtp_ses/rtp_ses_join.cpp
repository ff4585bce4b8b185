/*
 * Takes an instance into a room, links a second room to it, ends that link and leaves, and
 * installs the room client and notify table. The public calls pack their arguments into a small
 * struct and pass it with an operation code to rtp_ses_call; the matching rtp_ses_api_ handler
 * unpacks it and works on the RTP_SES_OBJ. The room client has to be set before a join, which is
 * refused when room_delegate cannot be locked. An own join and a room link share rtp_ses_join_room
 * but keep separate room ids, so both rooms can be held at once.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_wipe_internal.h"

#include <vtinternallog.h>

#include <string>

namespace {

using VELTRANO::IVTInternalLog;
using VELTRANO::VTRoomDelegate;

// A quarter of the host rate: 48000 / 4 = 12000 and 44100 / 4 = 11025.
constexpr uint32_t kTimeLimitedRateHz = 12000;
constexpr uint32_t kTimeLimitedRateOn44100Hz = 11025;

// These blocks travel as void* and are cast back without a check, so the public call and the
// handler of one operation must use the same struct.
struct SetVTRoomPrm {
    const RTP_SES_VTROOM_SETUP_PRM* prm;
};

struct SetNotifyPrm {
    const RTP_SES_NOTIFYFUNCS* table;
    void* user;
};

struct JoinPrm {
    RTP_SES_JOININFO* join;
};

// Shared by start and end of a room link; each call fills its own pointer and leaves the other
// null.
struct RoomConnectPrm {
    RTP_SES_ROOMINVITEPRM* invite;
    const RTP_SES_ROOMINFO* room;
};

bool host_format_usable(const RTP_AUD_FMT& host) {
    return (host.rate == 44100 || host.rate == 48000) && host.channels == 2;
}

bool is_joined_owner(const RTP_SES_OBJ* obj) {
    return !obj->room_id.empty() && obj->owner != 0;
}

/* What a join changes, decided before anything is changed, so that a refused join leaves no trace. */
struct JoinPlan {
    uint8_t owner = 0;
    uint8_t time_limited = 0;
    RTP_AUD_FMT fmt{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
};

// Fills `plan` from the request without touching `obj`. A time-limited join is refused while the
// cooldown that rtp_ses_leave_group started (5000 ms) still runs, and a mode outside the four
// cases ends as a bad parameter.
uint32_t plan_join(const RTP_SES_OBJ* obj, const RTP_SES_JOININFO& join, JoinPlan* plan) {
    plan->fmt = join.own_fmt;
    plan->codec = join.own_codec;
    switch (join.mode) {
        case RTP_SES_JOIN_OWNER:
            plan->owner = 1;
            return RTP_SES_OK;
        case RTP_SES_JOIN_MEMBER:
            return RTP_SES_OK;
        case RTP_SES_JOIN_TIME_LIMITED:
            if (obj->cooldown_ms > 0) {
                return RTP_SES_ERR_COOLDOWN;
            }
            /* A time-limited listener always sends low-rate mono, whatever it asked for. */
            plan->time_limited = 1;
            plan->fmt = {obj->dev.host_fmt.rate == 44100 ? kTimeLimitedRateOn44100Hz : kTimeLimitedRateHz, 1,
                         16};
            plan->codec = RTP_SES_CODEC_ULAW_ICF;
            return RTP_SES_OK;
        case RTP_SES_JOIN_LINKED_ROOM:
            // The plan's owner is written back to obj, so a link has to carry over the present
            // value or the owner of the own room would lose that role.
            plan->owner = obj->owner;
            return RTP_SES_OK;
    }
    return RTP_SES_ERR_BADPARAM;
}

// Derives the id from the clock, modulo 2^32. Zero is replaced by 1 because rtp_ses_leave_group
// uses 0 for no join. Ids may be negative: a clock of 200000000 gives 3400000000, stored as
// -894967296.
int32_t new_join_id() {
    const uint32_t id = rtp_ses_now() * 17u;
    return id == 0 ? 1 : static_cast<int32_t>(id);
}

}  // namespace

// Accepts the two host rates with their halves and quarters, mono or stereo, 16 bits only.
bool validate_audio_format(const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec) {
    switch (fmt.rate) {
        case 11025:
        case 12000:
        case 22050:
        case 24000:
        case 44100:
        case 48000:
            break;
        default:
            return false;
    }
    return (fmt.channels == 1 || fmt.channels == 2) && fmt.bits == 16 && codec <= RTP_SES_CODEC_ULAW_ICF;
}

uint32_t rtp_ses_join_room(RTP_SES_OBJ* obj, RTP_SES_JOININFO* join) {
    if (join == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    VELTRANO::addILog(
        "RTP-SES call join",
        {{"roomId", join->room_id}, {"mode", std::to_string(static_cast<uint32_t>(join->mode))}},
        IVTInternalLog::OTHER, IVTInternalLog::INFO);
    const bool linked = join->mode == RTP_SES_JOIN_LINKED_ROOM;
    // Each kind of join tests only its own room id, so an own room does not block a link, while a
    // second join of the same kind is refused.
    if (!(linked ? obj->linked_room_id : obj->room_id).empty() || !host_format_usable(obj->dev.host_fmt)) {
        return RTP_SES_ERR_STATE;
    }
    if (!linked) {
        obj->own_member.reset();
    }
    // Checks the requested format even for a time-limited join, whose plan then replaces it; an
    // unusable request is refused there too.
    if (!validate_audio_format(join->own_fmt, join->own_codec)) {
        return RTP_SES_ERR_BADPARAM;
    }
    JoinPlan plan;
    const uint32_t planned = plan_join(obj, *join, &plan);
    if (planned != RTP_SES_OK) {
        return planned;
    }
    const std::shared_ptr<VTRoomDelegate> delegate = obj->room_delegate.lock();
    if (!delegate) {
        return RTP_SES_ERR_STATE;
    }
    // Nothing below this point refuses the join, so the plan can be written to obj.
    obj->owner = plan.owner;
    obj->own_fmt = plan.fmt;
    obj->own_codec = plan.codec;
    obj->time_limited = plan.time_limited;
    obj->time_limit_ms = -1; /* the entry sets the 30 s of a time-limited join */
    obj->dscp = join->dscp;

    VTRoomDelegate::roomEnterParam enter;
    enter.roomId = join->room_id;
    enter.password = join->password;
    enter.isRoomConnection = linked;
    enter.isTemporary = join->mode == RTP_SES_JOIN_TIME_LIMITED;
    /* The outcome arrives as room event 2. */
    (void)delegate->enterRoom(enter);
    rtp_ses_wipe_string(enter.password);

    if (linked) {
        obj->linked_room_id = join->room_id;
    } else {
        obj->room_id = join->room_id;
        // Only an own join gets a new id and reports it to the caller; a link goes on under the id
        // of the own room, which clear_roomcon_sts passes to del_member.
        obj->join_id = new_join_id();
        join->join_id = obj->join_id;
    }
    obj->linked = linked ? 1 : 0;
    obj->enter_retry_count = 0;
    // Wiped before the assignment, which could otherwise release the old buffer unwiped or leave
    // the tail of a longer password in it.
    rtp_ses_wipe_string(obj->password);
    obj->password = join->password;
    VELTRANO::addILog("RTP-SES join suceeded",
                      {{"roomId", join->room_id}, {"isowner", obj->owner ? "1" : "0"}}, IVTInternalLog::OTHER,
                      IVTInternalLog::INFO);
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_set_vtroom_params(RTP_SES_OBJ* obj, void* prm) {
    const RTP_SES_VTROOM_SETUP_PRM& p = *static_cast<SetVTRoomPrm*>(prm)->prm;
    // Checked before anything is replaced, so a call with an expired pointer leaves the current
    // room client in place.
    if (p.account_data_source.expired() || p.room_data_source.expired() || p.room_delegate.expired()) {
        return RTP_SES_ERR_BADPARAM;
    }
    // Has to run while obj still refers to the old room client, before the pointers are
    // overwritten.
    rtp_ses_unregister_room_events(obj);
    obj->account_data_source = p.account_data_source;
    obj->room_data_source = p.room_data_source;
    obj->room_delegate = p.room_delegate;
    if (!rtp_ses_register_room_events(obj)) {
        // Without room events no join outcome could arrive, so the new client is dropped and later
        // joins fail with RTP_SES_ERR_STATE.
        obj->account_data_source.reset();
        obj->room_data_source.reset();
        obj->room_delegate.reset();
        return RTP_SES_ERR_FAILED;
    }
    obj->cn_provider = std::make_shared<RTP_SES_CN_PROVIDER>(obj->account_data_source);
    /* The old creator's worker is stopped (and joined) before the new one starts. */
    obj->cert_creator.reset();
    obj->cert_creator = rtp_ses_make_cert_creator(obj->cn_provider);
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_set_notify_funcs(RTP_SES_OBJ* obj, void* prm) {
    const SetNotifyPrm& p = *static_cast<SetNotifyPrm*>(prm);
    if (p.table == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses_set_notify_funcs(obj, p.table, p.user);
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_join(RTP_SES_OBJ* obj, void* prm) {
    return rtp_ses_join_room(obj, static_cast<JoinPrm*>(prm)->join);
}

uint32_t rtp_ses_api_leave(RTP_SES_OBJ* obj, void*) {
    if (obj->room_id.empty()) {
        return RTP_SES_ERR_STATE;
    }
    // Copied for the log entry, because rtp_ses_leave_group clears the id in obj.
    const std::string room_id = obj->room_id;
    const uint32_t result = rtp_ses_leave_group(obj);
    VELTRANO::addILog(
        "RTP-SES leave", {{"ret", std::to_string(static_cast<int32_t>(result))}, {"roomid", room_id}},
        IVTInternalLog::OTHER, result == RTP_SES_OK ? IVTInternalLog::INFO : IVTInternalLog::ERR);
    return result;
}

// Links the invited room to the own room. Only the owner of a joined room may do so, with one link
// at a time and never to the own room itself.
uint32_t rtp_ses_api_start_room_connect(RTP_SES_OBJ* obj, void* prm) {
    RTP_SES_ROOMINVITEPRM* invite = static_cast<RoomConnectPrm*>(prm)->invite;
    if (invite == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    if (!is_joined_owner(obj) || !obj->linked_room_id.empty()) {
        return RTP_SES_ERR_STATE;
    }
    if (invite->room_id == obj->room_id) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    RTP_SES_JOININFO join;
    join.room_id = invite->room_id;
    join.password = invite->password;
    join.dscp = 0;
    // The join writes these back to obj, so passing the current format and codec keeps the own
    // room's audio unchanged.
    join.own_fmt = obj->own_fmt;
    join.own_codec = obj->own_codec;
    join.mode = RTP_SES_JOIN_LINKED_ROOM;
    const uint32_t result = rtp_ses_join_room(obj, &join);
    rtp_ses_wipe_string(join.password);
    if (result == RTP_SES_OK) {
        // Kept only after a successful start; rtp_ses_api_end_room_connect compares the caller's
        // room with it.
        obj->roomcon = {invite->room_id, invite->room_name, invite->owner_user_id};
    }
    return result;
}

uint32_t rtp_ses_api_end_room_connect(RTP_SES_OBJ* obj, void* prm) {
    const RTP_SES_ROOMINFO* room = static_cast<RoomConnectPrm*>(prm)->room;
    if (!is_joined_owner(obj) || obj->linked == 0) {
        return RTP_SES_ERR_STATE;
    }
    // A null room ends whatever link exists; a given one must name the linked room.
    if (room != nullptr && room->room_id != obj->roomcon.room_id) {
        return RTP_SES_ERR_BADPARAM;
    }
    clear_roomcon_sts(obj);
    return RTP_SES_OK;
}

uint32_t rtp_ses_SetVTRoomParams(RTP_SES_CTX* handle, const RTP_SES_VTROOM_SETUP_PRM& prm) {
    // Lives on this stack frame, so rtp_ses_call must be done with it when it returns; the same
    // holds for the calls below.
    SetVTRoomPrm p{&prm};
    return rtp_ses_call(handle, RTP_SES_API_SET_VTROOM_PARAMS, &p);
}

uint32_t rtp_ses_SetNotifyFuncs(RTP_SES_CTX* handle, const RTP_SES_NOTIFYFUNCS* table, void* user) {
    SetNotifyPrm p{table, user};
    return rtp_ses_call(handle, RTP_SES_API_SET_NOTIFY_FUNCS, &p);
}

uint32_t rtp_ses_Join(RTP_SES_CTX* handle, RTP_SES_JOININFO* join) {
    JoinPrm p{join};
    return rtp_ses_call(handle, RTP_SES_API_JOIN, &p);
}

uint32_t rtp_ses_Leave(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_LEAVE, nullptr);
}

uint32_t rtp_ses_StartRoomConnect(RTP_SES_CTX* handle, RTP_SES_ROOMINVITEPRM* invite) {
    RoomConnectPrm p{invite, nullptr};
    return rtp_ses_call(handle, RTP_SES_API_START_ROOM_CONNECT, &p);
}

uint32_t rtp_ses_EndRoomConnect(RTP_SES_CTX* handle, const RTP_SES_ROOMINFO* room) {
    RoomConnectPrm p{nullptr, room};
    return rtp_ses_call(handle, RTP_SES_API_END_ROOM_CONNECT, &p);
}
