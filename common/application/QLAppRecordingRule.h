#pragma once

#include <cstdint>

/** Which room a member's recording state is reported to. */
enum class QLAppRecordingRoom : int {
    none,
    own,     // main widget 75's room
    linked,  // main widget 76's room
};

/**
 * Where a member's reported recording start or stop goes. A member of peer kind 1 belongs to the own
 * room and is reported there every time. Every other member belongs to the linked room, which is told
 * of one recording as a whole: a start only when no other member console recorded before it, a stop
 * only when none records any more. While the user records to a file nothing is reported.
 */
struct QLAppRecordingRule {
    static constexpr std::uint32_t kOwnRoomPeerKind = 1;

    /** `other_recording`: whether another member console already showed recording before this start. */
    static QLAppRecordingRoom onStart(std::uint32_t peer_kind, bool other_recording, bool file_recording);
    /** `any_still_recording`: whether a member console still shows recording after this stop. */
    static QLAppRecordingRoom onStop(std::uint32_t peer_kind, bool any_still_recording, bool file_recording);
};
