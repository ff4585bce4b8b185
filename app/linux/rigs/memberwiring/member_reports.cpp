/*
 * Turns the engine's C-style callbacks into entries of a MemberReports record, found through the
 * user pointer. The reporting callbacks go through one helper that changes the record under its
 * mutex and then wakes the waiters. The buffer sizing callback instead answers the engine directly
 * and records nothing.
 */
#include "member_reports.h"

namespace VELTRANO::MemberWiring {

namespace {

MemberReports& reportsOf(void* user) {
    return *static_cast<MemberReports*>(user);
}

// The change is complete and the mutex released before anyone is woken, so a woken thread finds
// the report and need not wait for the lock. Both wake-ups are needed: the condition variable
// serves waitForFirst(), the doorbell a thread asleep on its descriptor.
template <typename F>
void record(void* user, F&& change) {
    MemberReports& reports = reportsOf(user);
    {
        std::lock_guard<std::mutex> lock(reports.mutex);
        change(reports);
    }
    reports.changed.notify_all();
    if (reports.doorbell != nullptr) {
        reports.doorbell->ring();
    }
}

void onAddMember(void* user, const rtp_ses::MemberID& member, const RTP_SES_ADD_MEMBER_INFO& info, int32_t) {
    record(user, [&](MemberReports& r) { r.added.push_back({member, info}); });
}

void onDelMember(void* user, const rtp_ses::MemberID& member, int32_t) {
    record(user, [&](MemberReports& r) { r.removed.push_back(member); });
}

void onNotifyLeave(void* user, int32_t join_id) {
    record(user, [&](MemberReports& r) { r.left_join_ids.push_back(join_id); });
}

void onJoinResult(void* user, int32_t result, const RTP_SES_JOINRESULT*, int32_t) {
    record(user, [&](MemberReports& r) { r.join_results.push_back(result); });
}

void onUpdateRecvBuf(void* user, const rtp_ses::MemberID&, const RTP_SES_RECVBUFSETTING* setting, uint8_t,
                     int32_t) {
    if (setting != nullptr) {
        record(user, [&](MemberReports& r) { r.recvbuf_updates.push_back(*setting); });
    }
}

void onRecordingError(void* user, int32_t code) {
    record(user, [&](MemberReports& r) { r.recording_error = code; });
}

/* The engine's own sizing, with the current size raised to the program's floor (within the bounds). */
void onCalcInitBufSize(void* user, const RTP_SES_DELAY_PRM* member, const RTP_SES_DELAY_PRM* own,
                       RTP_SES_RECVBUFSETTING* result, int32_t join_id) {
    default_calc_initbufsize(user, member, own, result, join_id);
    const uint32_t floor_ms = reportsOf(user).recvbuf_floor_ms;
    // With a floor of 200 ms, a current size of 120 and a maximum of 150 both become 200, which
    // keeps current within maximum. The floor is read without the mutex because it is set before
    // callbacks begin.
    if (result != nullptr && result->current < floor_ms) {
        result->current = floor_ms;
        if (result->maximum < floor_ms) {
            result->maximum = floor_ms;
        }
    }
}

}  // namespace

// The callbacks cast the user pointer without checking it, so the engine must be given this very
// record, and it must outlive the last callback.
RTP_SES_NOTIFYFUNCS MemberReports::table() const {
    RTP_SES_NOTIFYFUNCS funcs{};
    funcs.add_member = onAddMember;
    funcs.del_member = onDelMember;
    funcs.notify_leave = onNotifyLeave;
    funcs.notify_joinresult = onJoinResult;
    funcs.notify_updaterecvbuf = onUpdateRecvBuf;
    funcs.notify_recordingerror = onRecordingError;
    funcs.calc_initbufsize = onCalcInitBufSize;
    return funcs;
}

}  // namespace VELTRANO::MemberWiring
