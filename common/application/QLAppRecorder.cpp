/*
 * Runs the user's file recording as an open, start, stop, close sequence on the session engine and
 * reports recording states to rooms. One flag, set only after both open and start succeed, gates
 * stopping, the elapsed time and the error messages. The announcing methods do not read that flag;
 * the caller passes in what they need.
 */
#include "QLAppRecorder.h"

#include <QLMsecTime.h>
#include <VTRoomDelegate.h>

namespace {

constexpr std::uint32_t kRecFileNameError = 0xFADC0019u;
// The cast gives the signed form, -86245373, so that it compares equal to the signed code
// messageOfError receives.
constexpr std::int32_t kRecordingDiskFull = static_cast<std::int32_t>(0xFADC0003U);
constexpr std::int32_t kRecordingFailed = -1;
constexpr int kMessageDiskFull = 41;
constexpr int kMessageRecordingFailed = 42;

}  // namespace

QLAppFileRecordingStart QLAppRecorder::startFile(const std::string& path, RTP_SES_OPEN_MODE mode,
                                                 std::uint32_t now_ms) {
    // A repeated start ignores the new path, mode and time, so the elapsed time keeps counting
    // from the first start.
    if (m_file_recording) {
        return QLAppFileRecordingStart::started;
    }
    const std::uint32_t opened = rtp_ses_OpenRecFile(m_session, path.c_str(), mode);
    if (opened != RTP_SES_OK) {
        return opened == kRecFileNameError ? QLAppFileRecordingStart::name_refused
                                           : QLAppFileRecordingStart::not_opened;
    }
    if (rtp_ses_StartRecFile(m_session) != RTP_SES_OK) {
        rtp_ses_CloseRecFile(m_session);
        return QLAppFileRecordingStart::not_started;
    }
    m_file_recording = true;
    m_file_start_ms = now_ms;
    return QLAppFileRecordingStart::started;
}

void QLAppRecorder::stopFile() {
    if (!m_file_recording) {
        return;
    }
    rtp_ses_StopRecFile(m_session);
    rtp_ses_CloseRecFile(m_session);
    m_file_recording = false;
}

std::uint32_t QLAppRecorder::fileElapsedMsec(std::uint32_t now_ms) const {
    // Stopping leaves the old start time in place, so the flag must decide whether it still means
    // anything.
    return m_file_recording ? QLMsecTime::elapsed(m_file_start_ms, now_ms) : 0;
}

int QLAppRecorder::messageOfError(std::int32_t code) const {
    if (!m_file_recording) {
        return 0;
    }
    if (code == kRecordingDiskFull) {
        return kMessageDiskFull;
    }
    return code == kRecordingFailed ? kMessageRecordingFailed : 0;
}

void QLAppRecorder::announce(const std::string& room_id, bool recording) const {
    // The client is fetched anew for each call, and the shared pointer keeps it alive until
    // setRecState returns.
    const std::shared_ptr<VELTRANO::VTRoomDelegate> room = m_rooms ? m_rooms() : nullptr;
    if (room_id.empty() || !room) {
        return;
    }
    VELTRANO::roomRecStateInfo state;
    state.roomId = room_id;
    state.state = recording ? VELTRANO::REC_STATE::recording : VELTRANO::REC_STATE::notRecording;
    room->setRecState(state);
}

void QLAppRecorder::announceFileStart(const QLAppRecordingRooms& rooms) const {
    announce(rooms.own_room_id, true);
    announce(rooms.linked_room_id, true);
}

void QLAppRecorder::announceFileStop(const QLAppRecordingRooms& rooms, bool members_recording,
                                     bool room_connection_recording) const {
    // Each room is decided alone: with members still recording and the room connection idle, only
    // the own room hears of the stop.
    if (!members_recording) {
        announce(rooms.linked_room_id, false);
    }
    if (!room_connection_recording) {
        announce(rooms.own_room_id, false);
    }
}
