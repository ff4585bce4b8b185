#include "rtp_ses_delay_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"
#include "rtp_ses_member_internal.h"

#include <RTPSESUserMessage.h>
#include <rtp_aud_buf.h>
#include <vtinternallog.h>

#include <algorithm>
#include <map>
#include <string>

using VELTRANO::IVTInternalLog;

namespace {

using LogFields = std::map<std::string, std::string>;

/* A quiet interval this long ends the adaptive mode. */
constexpr uint32_t kQuietIntervalMs = 7000;
/* Buffer-full or ran-empty events in one interval that grow the buffer. */
constexpr uint32_t kLimitBreaks = 3;
/* The arrival spread must have needed less than the current size this long before the size shrinks to
 * what that time needed. */
constexpr uint32_t kSpreadCalmMs = 10000;
/* How often the final size is re-sent after the mode ended. */
constexpr uint32_t kFinalSizeResends = 4;
/* Every n-th round-trip update is logged at the default level. */
constexpr uint32_t kRttLogEvery = 60;
/* The input delay never exceeds this, and follows the members only by more than the tolerance. */
constexpr uint32_t kInputDelayMaxMs = 20;
constexpr uint32_t kInputDelayToleranceMs = 3;

struct AudEvent {
    rtp_aud_obj* aud;
};

struct RttEvent {
    rtp_aud_obj* aud;
    uint32_t rtt_ms;
    RTP_RTT_DELAYS delays;
};

std::string text(uint32_t value) {
    return std::to_string(value);
}

std::string text(int32_t value) {
    return std::to_string(value);
}

void log_other(const char* message, const LogFields& fields, IVTInternalLog::LEVEL level) {
    VELTRANO::addILog(message, fields, IVTInternalLog::OTHER, level);
}

/* The application is told of every size change and of the end of the mode. */
void report_recvbuf(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    obj->notify.notify_updaterecvbuf(obj->notify_user, remote->member, &remote->recvbuf,
                                     remote->adjbufsize_mode, obj->join_id);
}

uint32_t total_delay_to_member(const RTP_SES_REMOTE_INFO& remote) {
    return remote.capture_delay + remote.capture_internal_delay +
           static_cast<uint32_t>(remote.network_delay) + remote.remote_recvbuf_size +
           remote.remote_render_delay + remote.remote_render_internal_delay;
}

/* The input delay follows the largest member delay, capped, and ignores small changes. */
void update_input_delay(RTP_SES_OBJ* obj) {
    uint32_t delay = 0;
    if (obj->dev.input_monitor != 0 && obj->dev.input_delay_on != 0) {
        uint32_t largest = 0;
        for (const RTP_SES_REMOTE_INFO& slot : obj->remote) {
            largest = std::max(largest, slot.total_delay);
        }
        const uint32_t wanted = std::min(largest, kInputDelayMaxMs);
        const uint32_t current = obj->dev.input_delay;
        const uint32_t difference = current > wanted ? current - wanted : wanted - current;
        delay = current == 0 || difference > kInputDelayToleranceMs ? wanted : current;
    }
    if (delay != obj->dev.input_delay) {
        /* The audio cycle reads it under the device lock. */
        rtp_md_lock(obj->dev.lock);
        obj->dev.input_delay = delay;
        rtp_md_unlock(obj->dev.lock);
    }
}

void log_rtt_update(const RTP_SES_REMOTE_INFO& r, IVTInternalLog::LEVEL level) {
    const std::string& id = r.member.clientId();
    log_other("do_update_rtt",
              {{"captureInternalDelay", text(r.capture_internal_delay)},
               {"captureDelay", text(r.capture_delay)},
               {"captureInterval", text(r.capture_interval)},
               {"renderInternalDelay", text(r.render_internal_delay)},
               {"renderDelay", text(r.render_delay)},
               {"renderInterval", text(r.render_interval)},
               {"currentRecvbufSize", text(r.recvbuf.current)},
               {"networkDelay", text(r.network_delay)},
               {"remoteId", id},
               {"adjustBufSizeMode", text(uint32_t{r.adjbufsize_mode})},
               {"updateRttCount", text(r.update_rtt_count)}},
              level);
    log_other("do_update_rtt",
              {{"remoteCaptureInternalDelay", text(r.remote_capture_internal_delay)},
               {"remoteCaptureDelay", text(r.remote_capture_delay)},
               {"remoteCaptureInterval", text(r.remote_capture_interval)},
               {"remoteRecvbufSize", text(r.remote_recvbuf_size)},
               {"remoteRenderInternalDelay", text(r.remote_render_internal_delay)},
               {"remoteRenderDelay", text(r.remote_render_delay)},
               {"remoteRenderInterval", text(r.remote_render_interval)},
               {"networkDelay", text(r.network_delay)},
               {"remoteId", id}},
              level);
}

/* The size the arrival spread needs: every packet in before its slot is read, with one audio cycle for
 * the granularity of the reads, also while the buffer's fill rests at the lower edge of its band, within
 * the bounds. */
uint32_t size_for_spread(const RTP_SES_REMOTE_INFO& remote, uint32_t spread_ms) {
    const RTP_SES_RECVBUFSETTING& size = remote.recvbuf;
    const uint32_t margin = spread_ms + std::max<uint32_t>(remote.render_interval, 1);
    const uint32_t need = rtp_aud_buf_delay_for_margin(margin);
    return std::clamp(need == 0 ? size.maximum : need, size.minimum, std::max(size.minimum, size.maximum));
}

/* Automatic sizing follows the spread of the member's arrivals: up at once to what it needs, and down,
 * never below the size the session opened with, once it has needed less for kSpreadCalmMs. */
void follow_arrival_spread(RTP_SES_REMOTE_INFO* remote) {
    uint32_t spread_ms = 0;
    uint32_t packets = 0;
    if (remote->is_recvbuf_manual != 0 ||
        rtp_aud_GetArrivalSpread(&remote->aud, &spread_ms, &packets) != RTP_AUD_OK || packets < 2) {
        return;
    }
    const uint32_t now = rtp_ses_now();
    RTP_SES_RECVBUFSETTING& size = remote->recvbuf;
    const uint32_t need = size_for_spread(*remote, spread_ms);
    remote->spread_need_ms = need;
    uint32_t wanted = size.current;
    if (need >= size.current) {
        wanted = need;
        remote->spread_calm_since = now;
        remote->spread_calm_need_ms = 0;
    } else {
        remote->spread_calm_need_ms = std::max(remote->spread_calm_need_ms, need);
        if (now - remote->spread_calm_since >= kSpreadCalmMs) {
            const uint32_t floor = std::min(std::max(remote->recvbuf_default, size.minimum), size.maximum);
            wanted = std::max(remote->spread_calm_need_ms, floor);
            remote->spread_calm_since = now;
            remote->spread_calm_need_ms = 0;
        }
    }
    if (wanted == size.current || rtp_aud_SetRecvDelay(&remote->aud, wanted) != RTP_AUD_OK) {
        return;
    }
    log_other("adjust RecvDelay to the arrival spread",
              {{"spread", text(spread_ms)},
               {"packets", text(packets)},
               {"curBufSize", text(size.current)},
               {"newBufSize", text(wanted)},
               {"remoteId", remote->member.clientId()}},
              IVTInternalLog::INFO);
    size.current = wanted;
    report_recvbuf(remote);
    notify_recvbufsize(remote);
}

void do_update_rtt(RttEvent& event) {
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_rtpaudobj(event.aud);
    if (remote == nullptr) {
        return;
    }
    RTP_SES_OBJ* obj = remote->owner_obj;
    remote->network_delay = static_cast<int32_t>(event.rtt_ms / 2);
    obj->notify.notify_updatenetworkinfo(obj->notify_user, remote->member, obj->join_id);

    /* The spread first, so that the adaptive step knows whether the arrivals ask for more. */
    follow_arrival_spread(remote);
    if (remote->adjbufsize_mode != 0) {
        (void)adjust_recvbufsize(remote);
        notify_recvbufsize(remote);
    } else if (remote->notify_recvbuf_count != 0) {
        notify_recvbufsize(remote);
        --remote->notify_recvbuf_count;
    }

    const uint32_t count = remote->update_rtt_count++;
    const IVTInternalLog::LEVEL level =
        count % kRttLogEvery == 0 ? IVTInternalLog::INFO : IVTInternalLog::DEBUG;
    log_rtt_update(*remote, level);

    uint32_t total = total_delay_to_member(*remote);
    if (total == 0) {
        total = 1;
    }
    /* While the track plays, its member delay only takes the first total; a jump would be heard. */
    uint32_t audio_file_delay = 0;
    if (rtp_ses_audfile_is_open(obj) && (remote->total_delay == 0 || !rtp_ses_audfile_is_playing(obj))) {
        const auto slot = static_cast<uint32_t>(remote - obj->remote.data());
        (void)rtp_ses_audfile_set_member_delay(obj, slot, total);
        audio_file_delay = total;
    }
    remote->total_delay = total;

    update_input_delay(obj);
    log_other("do_update_rtt",
              {{"audioFileDelay", text(audio_file_delay)}, {"inputDelay", text(obj->dev.input_delay)}},
              level);
}

void do_adjust_delay(AudEvent& event) {
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_rtpaudobj(event.aud);
    if (remote == nullptr || remote->adjbufsize_mode == 0) {
        return;
    }
    ++remote->limit_break_count;
    if (adjust_recvbufsize(remote)) {
        notify_recvbufsize(remote);
    }
}

void rtp_aud_event_rtcp_recv_timeout(AudEvent& event) {
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_rtpaudobj(event.aud);
    if (remote == nullptr) {
        return;
    }
    log_other("RTP-SES recv RTCP timeout",
              {{"remoteId", remote->member.clientId()},
               {"audioSessionStarted", text(uint32_t{remote->audio_session_started})}},
              IVTInternalLog::ERR);
    /* While DTLS still runs the member may yet come; only a running member has gone silent. */
    if (remote->audio_session_started != 0) {
        do_del_member(remote);
    }
}

}  // namespace

uint32_t rtp_ses_intpol_threshold(uint32_t recv_rate) {
    if (recv_rate <= 12000) {
        return 200;
    }
    return recv_rate <= 24000 ? 400 : 800;
}

RTP_SES_REMOTE_INFO* find_remoteinfo_from_rtpaudobj(const rtp_aud_obj* aud) {
    if (aud == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < RTP_SES_INSTANCES; ++i) {
        RTP_SES_OBJ* obj = rtp_ses_instance(i);
        if (obj->ctx.load() == nullptr) {
            continue;
        }
        for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
            /* While a format change switches, the member's old-format figures would mislead the model. */
            if (&remote.aud == aud && !remote.member.empty() && remote.aud.magic == RTP_AUD_MAGIC &&
                remote.saf.state != SETAUDFMT_SWITCHING) {
                return &remote;
            }
        }
    }
    return nullptr;
}

void callback_rtp_audio(rtp_aud_obj* aud, RTP_AUD_CB_EVT_CODE code) {
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING) {
        return;
    }
    switch (code) {
        case RTP_AUD_EVT_RECV_BUFFER_FULL:
        case RTP_AUD_EVT_RECV_BUFFER_EMPTY:
            (void)rtp_ses_post_event<RTP_SES_POOL_RTPAUD, &do_adjust_delay>(AudEvent{aud});
            break;
        case RTP_AUD_EVT_RTCP_LOST:
            (void)rtp_ses_post_event<RTP_SES_POOL_RTPAUD, &rtp_aud_event_rtcp_recv_timeout>(AudEvent{aud});
            break;
        default:
            break;
    }
}

void callback_rtt(rtp_aud_obj* aud, void*, uint32_t rtt_ms, const RTP_RTT_DELAYS* delays) {
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING) {
        return;
    }
    RttEvent event{aud, rtt_ms, {}};
    if (delays != nullptr) {
        event.delays = *delays;
    }
    (void)rtp_ses_post_event<RTP_SES_POOL_RTPAUD, &do_update_rtt>(event);
}

void start_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote) {
    remote->adjbufsize_mode = 1;
    remote->adjbufsize_start = rtp_ses_now();
    remote->limit_break_count = 0;
    remote->notify_recvbuf_count = 0;
    remote->is_recvbuf_manual = 0;
    remote->spread_calm_since = remote->adjbufsize_start;
    remote->spread_calm_need_ms = 0;
    remote->spread_need_ms = 0;
    log_other("start adjustBufSizeMode", {{"startTime", text(remote->adjbufsize_start)}},
              IVTInternalLog::INFO);
    (void)rtp_aud_ClearIntpolCount(&remote->aud);
}

void stop_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote) {
    remote->adjbufsize_mode = 0;
    remote->adjbufsize_start = 0;
    remote->notify_recvbuf_count = kFinalSizeResends;
    (void)rtp_aud_ClearIntpolCount(&remote->aud);
}

bool adjust_recvbufsize(RTP_SES_REMOTE_INFO* remote) {
    const uint32_t now = rtp_ses_now();
    uint32_t added = 0;
    uint32_t concealed = 0;
    if (rtp_aud_GetIntpolCount(&remote->aud, &added, &concealed) != RTP_AUD_OK) {
        concealed = 0;
    }
    const uint32_t elapsed_ms = now - remote->adjbufsize_start;
    const double elapsed_s = elapsed_ms / 1000.0;
    const double threshold = rtp_ses_intpol_threshold(remote->aud.prm.recv_fmt.rate) * elapsed_s;
    const bool limit_break = remote->limit_break_count >= kLimitBreaks;
    /* Nothing concealed is no concealment, also right at the start of an interval (threshold 0). */
    const bool intpol_break = concealed > 0 && concealed >= threshold;
    RTP_SES_RECVBUFSETTING& size = remote->recvbuf;
    log_other("adjust RecvDelay",
              {{"isLimitBreak", text(uint32_t{limit_break})},
               {"limitBreakCount", text(remote->limit_break_count)},
               {"isIntpolThhd", text(uint32_t{intpol_break})},
               {"intpolCount", text(concealed)},
               {"interval", text(static_cast<uint32_t>(elapsed_s))},
               {"actual intpol Threshold", text(static_cast<uint32_t>(threshold))},
               {"curBufSize", text(size.current)},
               {"time elapsed", text(elapsed_ms)}},
              IVTInternalLog::DEBUG);

    const char* end_reason = nullptr;
    if (limit_break || intpol_break) {
        /* Where the measured spread says the size is enough, the concealment came from losses, which a
         * larger buffer does not hide: the size stays. */
        const bool is_spread_covered = remote->spread_need_ms != 0 && remote->spread_need_ms <= size.current;
        if (size.current < size.maximum && !is_spread_covered) {
            ++size.current;
            /* A size the session refuses is kept; the next step tries the next one. */
            (void)rtp_aud_SetRecvDelay(&remote->aud, size.current);
        }
        if (size.current >= size.maximum) {
            end_reason = "end adjustBufSizeMode (max bufsize reached)";
        }
    } else if (elapsed_ms < kQuietIntervalMs) {
        return false;
    } else {
        end_reason = "end adjustBufSizeMode (time limit reached)";
    }

    if (end_reason != nullptr) {
        remote->adjbufsize_mode = 0;
        log_other(end_reason,
                  {{"limitBreakCount", text(remote->limit_break_count)},
                   {"intpolCount", text(concealed)},
                   {"endTime", text(now)},
                   {"minBufSize", text(size.minimum)},
                   {"curBufSize", text(size.current)},
                   {"maxBufSize", text(size.maximum)}},
                  IVTInternalLog::INFO);
    }
    report_recvbuf(remote);
    remote->adjbufsize_start = now;
    remote->limit_break_count = 0;
    (void)rtp_aud_ClearIntpolCount(&remote->aud);
    if (end_reason != nullptr) {
        remote->notify_recvbuf_count = kFinalSizeResends;
    }
    return end_reason != nullptr;
}

void notify_recvbufsize(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    VELTRANO::RTPSESUserMessage::RecvBufSizeParams params;
    params.currentRecvBufSize = remote->recvbuf.current;
    VELTRANO::roomUserMessage message;
    if (!params.getUserMessage(message.message)) {
        return;
    }
    const bool linked = remote->member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer;
    message.roomId = linked ? obj->linked_room_id : obj->room_id;
    message.clientId = remote->member.clientId();
    message.label = VELTRANO::RTPSESUserMessage::kRecvBufSizeLabel;
    if (std::shared_ptr<VELTRANO::VTRoomDelegate> room = obj->room_delegate.lock()) {
        (void)room->sendUserMessage(message);
    }
}
