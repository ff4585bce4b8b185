#include "rtp_ses_notify.h"
#include "rtp_ses_obj_internal.h"

#include <cmath>

namespace {

void null_add_member(void*, const rtp_ses::MemberID&, const RTP_SES_ADD_MEMBER_INFO&, int32_t) {}
void null_del_member(void*, const rtp_ses::MemberID&, int32_t) {}
void null_notify_leave(void*, int32_t) {}
void null_notify_joinresult(void*, int32_t, const RTP_SES_JOINRESULT*, int32_t) {}
void null_notify_updatenetworkinfo(void*, const rtp_ses::MemberID&, int32_t) {}
void null_notify_updaterecvbuf(void*, const rtp_ses::MemberID&, const RTP_SES_RECVBUFSETTING*, uint8_t,
                               int32_t) {}
void null_change_audfmt(void*, const rtp_ses::MemberID&, int32_t, int32_t) {}
void null_recv_roomconnect(void*, const RTP_SES_ROOMINFO*, int32_t) {}
void null_notify_recordingerror(void*, int32_t) {}
void null_notify_updaterecstate(void*, RTP_SES_REC_STATE&, int32_t) {}
int32_t null_select_newuserindex(void*, std::vector<int32_t>, rtp_ses::MemberID) {
    return -1;
}

constexpr RTP_SES_NOTIFYFUNCS kDefaults = {
    null_add_member,
    null_del_member,
    null_notify_leave,
    null_notify_joinresult,
    null_notify_updatenetworkinfo,
    null_notify_updaterecvbuf,
    null_change_audfmt,
    null_recv_roomconnect,
    default_calc_initbufsize,
    null_notify_recordingerror,
    null_notify_updaterecstate,
    null_select_newuserindex,
};

template <typename F>
void take_if_set(F& slot, F given) {
    if (given != nullptr) {
        slot = given;
    }
}

uint32_t round_scaled(uint32_t value, double factor) {
    return static_cast<uint32_t>(std::trunc(static_cast<double>(value) * factor + 0.5));
}

}  // namespace

void rtp_ses_set_notify_funcs(RTP_SES_OBJ* obj, const RTP_SES_NOTIFYFUNCS* table, void* user) {
    obj->notify = kDefaults;
    obj->notify_user = user;
    if (table == nullptr) {
        return;
    }
    RTP_SES_NOTIFYFUNCS& n = obj->notify;
    take_if_set(n.add_member, table->add_member);
    take_if_set(n.del_member, table->del_member);
    take_if_set(n.notify_leave, table->notify_leave);
    take_if_set(n.notify_joinresult, table->notify_joinresult);
    take_if_set(n.notify_updatenetworkinfo, table->notify_updatenetworkinfo);
    take_if_set(n.notify_updaterecvbuf, table->notify_updaterecvbuf);
    take_if_set(n.change_audfmt, table->change_audfmt);
    take_if_set(n.recv_roomconnect, table->recv_roomconnect);
    take_if_set(n.calc_initbufsize, table->calc_initbufsize);
    take_if_set(n.notify_recordingerror, table->notify_recordingerror);
    take_if_set(n.notify_updaterecstate, table->notify_updaterecstate);
    take_if_set(n.select_newuserindex, table->select_newuserindex);
}

void default_calc_initbufsize(void*, const RTP_SES_DELAY_PRM* member, const RTP_SES_DELAY_PRM* own,
                              RTP_SES_RECVBUFSETTING* result, int32_t) {
    if (member == nullptr || own == nullptr || result == nullptr) {
        return;
    }
    uint32_t base = member->render_interval;
    if (base == 0) {
        base = member->capture_delay >= 31 ? member->capture_delay >> 1 : member->capture_delay;
    }
    if (base < own->capture_interval) {
        base = own->capture_interval;
    }
    uint32_t minimum = base >> 1;
    if (minimum < 3) {
        minimum = 2;
    }
    const uint32_t upper = round_scaled(minimum, 2.5);
    const uint32_t cap = upper >= 31 ? upper : 30;
    const uint32_t lower = round_scaled(minimum, 1.4);
    const uint32_t start = base < lower ? lower : base + 1;
    const uint32_t quarter = member->capture_delay >> 2;
    uint32_t current = start;
    if (member->capture_delay >= 30 && start < quarter) {
        current = quarter + 1;
    }
    const uint32_t maximum = current <= cap ? cap : current + 5;
    *result = {current, maximum, minimum};
}
