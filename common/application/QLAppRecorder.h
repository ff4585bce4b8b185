#pragma once

#include <rtp_ses.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace VELTRANO {
class VTRoomDelegate;
}

/** How a start of the recording to a file ended. */
enum class QLAppFileRecordingStart : int {
    none,
    started,
    name_refused,  // the session engine refused the file name
    not_opened,    // the file could not be opened
    not_started,   // the file opened but the recording did not start (the file is closed again)
};

/** The rooms the user's recording state is told to: the own room and the room linked to it. */
struct QLAppRecordingRooms {
    std::string own_room_id;
    std::string linked_room_id;
};

/**
 * The engine's recording part: the user's recording to a file on the session engine (whether it runs
 * and since when) and what the rooms are told of recordings. The session context is the engine's and
 * outlives the recorder; the room source gives the room client while the core lives. Main thread.
 */
class QLAppRecorder final {
public:
    using RoomSource = std::function<std::shared_ptr<VELTRANO::VTRoomDelegate>()>;

    QLAppRecorder(RTP_SES_CTX* session, RoomSource rooms) : m_session(session), m_rooms(std::move(rooms)) {}

    /** Opens `path` with `mode` and starts recording into it at `now_ms` (SystemTimeMsec); a start that
     *  fails leaves nothing open and nothing recording. A recording that runs already is left alone. */
    QLAppFileRecordingStart startFile(const std::string& path, RTP_SES_OPEN_MODE mode, std::uint32_t now_ms);
    /** Stops the recording and closes its file; nothing when none runs. */
    void stopFile();
    bool isFileRecording() const { return m_file_recording; }
    /** How long the recording has run at `now_ms`, across the wrap of the millisecond clock; 0 when none
     *  runs. */
    std::uint32_t fileElapsedMsec(std::uint32_t now_ms) const;

    /** The message a recording error of the session engine shows while the user records to a file (41 a
     *  full disk, 42 a failed write); 0 for any other code or when no recording runs. */
    int messageOfError(std::int32_t code) const;

    /** Tells the room `room_id` whether this user records; nothing without a room id or a room client. */
    void announce(const std::string& room_id, bool recording) const;
    /** A file recording started: both rooms are told. */
    void announceFileStart(const QLAppRecordingRooms& rooms) const;
    /** A file recording stopped: the linked room is told unless members still record, the own room
     *  unless the room connection still records. */
    void announceFileStop(const QLAppRecordingRooms& rooms, bool members_recording,
                          bool room_connection_recording) const;

private:
    RTP_SES_CTX* m_session;
    RoomSource m_rooms;
    bool m_file_recording = false;
    std::uint32_t m_file_start_ms = 0;  // SystemTimeMsec
};
