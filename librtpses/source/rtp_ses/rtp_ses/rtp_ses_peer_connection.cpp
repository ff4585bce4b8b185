/*
 * Turns the room client's report about a path to another member into either a failed add_member
 * callback or a running signalling exchange. An event is first matched to the own or the linked
 * room, then checked for its connection type, result and address family. What passes gets one of
 * the instance's signalling contexts, which is filled, marked active and used to send the own
 * parameters. The journal entry follows along: closed as soon as the event is accepted, settingUp
 * once the context is filled.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_signaling_internal.h"

#include <IVTUDPPortKeeper.h>
#include <vtinternallog.h>

#include <map>
#include <string>

namespace {

using VELTRANO::IVTInternalLog;
using VELTRANO::remoteConnectionInfo;
using VELTRANO::RoomEventObject;

constexpr const char* kSoundConnection = "sound";

void report_connection_failure(RTP_SES_OBJ* obj, const remoteConnectionInfo& info,
                               const rtp_ses::MemberID& member, uint32_t code, bool linked) {
    // The code is logged as signed, so one with the top bit set prints negative: 0x80000001
    // appears as -2147483647.
    VELTRANO::addILog("add_member failed (connection error)",
                      {{"err", std::to_string(static_cast<int32_t>(code))},
                       {"remoteId", info.remoteClientId},
                       {"connectionId", info.ticketId},
                       {"isRoomConnect", linked ? "1" : "0"}},
                      IVTInternalLog::OTHER, IVTInternalLog::ERR);
    const RTP_SES_ADD_MEMBER_INFO failed{code, -1, {0, 0, 0}};
    obj->notify.add_member(obj->notify_user, member, failed, obj->join_id);
}

std::map<std::string, std::string> ctx_log_fields(const remoteConnectionInfo& info) {
    return {{"roomid", info.roomId}, {"connectionId", info.ticketId}, {"remoteId", info.remoteClientId}};
}

/* The context for this member: its running exchange (which starts over) or the first free one. Null when
 * there is none, or when the event must be dropped (`*drop`). `*free_count` is the number of inactive
 * contexts. */
RTP_SES_SIGNALING_CTX* choose_signaling_ctx(RTP_SES_OBJ* obj, const remoteConnectionInfo& info, bool linked,
                                            bool* drop, uint32_t* free_count) {
    RTP_SES_SIGNALING_CTX* first_free = nullptr;
    RTP_SES_SIGNALING_CTX* chosen = nullptr;
    *drop = false;
    *free_count = 0;
    // The scan goes on after the first free context, because a running exchange with the same
    // member may sit further back and takes precedence. With context 0 free and context 1 active
    // for this member, context 1 is returned. Running to the end also makes the free count
    // complete, except when the event is dropped.
    for (RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        if (ctx.active == 0) {
            *free_count += 1;
            first_free = first_free != nullptr ? first_free : &ctx;
        } else if (chosen == nullptr && ctx.roomcon != 0) {
            if (linked) {
                /* One linked-room exchange at a time. */
                *drop = true;
                return nullptr;
            }
        } else if (chosen == nullptr && ctx.remote_client_id == info.remoteClientId) {
            VELTRANO::addILog("RTP-SES notify_connection_info duplicated signaling", ctx_log_fields(info),
                              IVTInternalLog::OTHER, IVTInternalLog::INFO);
            chosen = &ctx;
        }
    }
    return chosen != nullptr ? chosen : first_free;
}

}  // namespace

// Engine thread, as it changes the instance's contexts without a lock and calls add_member
// directly. Events for a foreign room or another connection type end in a log line without a
// callback; a failed connection or a lack of contexts is reported through add_member.
void rtp_ses_peer_connection_result(RTP_SES_OBJ* obj, const RoomEventObject& event) {
    const remoteConnectionInfo& info = event.connectionInfo;
    // Both room ids of the instance are empty after a reset, so an empty id must be stopped here
    // or it would match as the own room.
    if (info.roomId.empty()) {
        return;
    }
    const bool own = info.roomId == obj->room_id;
    // The own room wins if both ids are equal, so an event is never treated as both.
    const bool linked = !own && info.roomId == obj->linked_room_id;
    if (!own && !linked) {
        VELTRANO::addILog(
            "RTP-SES notify_connection_info invalid roomId",
            {{"roomId", info.roomId}, {"remoteId", info.remoteClientId}, {"connectionId", info.ticketId}},
            IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return;
    }
    if (info.requestType != kSoundConnection) {
        VELTRANO::addILog("RTP-SES notify_connection_info invalid connectionType",
                          {{"roomId", info.roomId},
                           {"remoteId", info.remoteClientId},
                           {"connectionId", info.ticketId},
                           {"connectionType", info.requestType},
                           {"isRoomConnect", linked ? "1" : "0"}},
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return;
    }
    // Done before the result is looked at, so every failure below leaves the member closed in the
    // journal.
    updateJournal(obj, info.roomId, info.remoteClientId, VELTRANO::CONNECTION_STATE::closed);
    rtp_ses::MemberID member(info.remoteClientId);
    member.setRoomKind(linked ? rtp_ses::MemberID::kRoomKindLinkedPeer : rtp_ses::MemberID::kRoomKindMember);
    uint32_t code = map_err_vtroom(event.result);
    if (!info.endpoints.empty()) {
        // The first path alone decides the family. An error code already present is kept; a
        // successful result with NETC_AF_ANY becomes RTP_SES_ERR_FAILED. Without any path the
        // member gets no family here and the result stands.
        const NETC_AF family = info.endpoints.front().src.addr.family;
        if (family == NETC_AF_ANY) {
            /* A path without a concrete family cannot carry media: the connection failed. */
            code = code != RTP_SES_OK ? code : RTP_SES_ERR_FAILED;
        } else {
            member.setAddressFamily(family);
        }
    }
    if (code != RTP_SES_OK) {
        report_connection_failure(obj, info, member, code, linked);
        return;
    }
    bool drop = false;
    uint32_t free_count = 0;
    RTP_SES_SIGNALING_CTX* ctx = choose_signaling_ctx(obj, info, linked, &drop, &free_count);
    if (drop) {
        return;
    }
    // Reached when all 40 contexts are active and none of them belongs to this member.
    if (ctx == nullptr) {
        VELTRANO::addILog("RTP-SES notify_connection_info failed to get signaling ctx", ctx_log_fields(info),
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        const RTP_SES_ADD_MEMBER_INFO failed{RTP_SES_ERR_NORESOURCE, -1, {0, 0, 0}};
        obj->notify.add_member(obj->notify_user, member, failed, obj->join_id);
        return;
    }
    auto fields = ctx_log_fields(info);
    // Counted before this exchange becomes active: with three other exchanges running, a new
    // member's event logs 37, including the context it is about to take.
    fields["restCtx"] = std::to_string(free_count);
    VELTRANO::addILog("RTP-SES notify_connection_info succeeded in getting signaling ctx", fields,
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // Also deactivates a running exchange with this member, so it starts over with the new paths.
    // The connection id, room id and type survive the reset and are overwritten below.
    ctx->reset();
    if (own) {
        auto source = obj->room_data_source.lock();
        VELTRANO::roomMemberInfo member_info;
        // Without the room data or an entry for this member the exchange ends here; the context
        // was just reset, so it counts as free for the next event.
        if (!source || !source->getCurrentRoomMemberInfo(info.roomId, info.remoteClientId, member_info)) {
            return;
        }
        ctx->temporary = member_info.isTemporary ? 1 : 0;
    }
    ctx->roomcon = linked ? 1 : 0;
    ctx->endpoint_pairs.clear();
    for (const VELTRANO::endpointPair& pair : info.endpoints) {
        ctx->endpoint_pairs.push_back({pair.src, pair.dst});
    }
    ctx->remote_client_id = info.remoteClientId;
    ctx->connection_id = info.ticketId;
    ctx->room_id = info.roomId;
    ctx->connection_type = info.requestType;
    if (!ctx->endpoint_pairs.empty()) {
        /* Holds the path's local port and NAT binding until the member's audio session takes it over. */
        const RTP_SES_ENDPOINT_PAIR& pair = ctx->endpoint_pairs.front();
        (void)VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->addUdpPortSet(pair.local, pair.remote);
    }
    updateJournal(obj, info.roomId, info.remoteClientId, VELTRANO::CONNECTION_STATE::settingUp);
    /* Made once per exchange; every (re)send carries the same objects. */
    rtp_ses_make_signaling_params(obj, ctx);
    VELTRANO::addILog("[process 2-1] create Send Signaling Params",
                      {{"remoteId", info.remoteClientId}, {"signalingId", info.ticketId}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // Set only after the context is complete, so the early return above cannot leave a half-filled
    // one active, and before sending, so the exchange already counts as running when the
    // parameters go out.
    ctx->active = 1;
    send_signaling_message(ctx, obj);
}
