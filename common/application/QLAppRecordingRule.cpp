/*
 * Both decisions test in the same order: a running file recording silences everything, then the
 * own room's peer kind wins, and only then do other members' recordings count.
 */
#include "QLAppRecordingRule.h"

QLAppRecordingRoom QLAppRecordingRule::onStart(std::uint32_t peer_kind, bool other_recording,
                                               bool file_recording) {
    if (file_recording) {
        return QLAppRecordingRoom::none;
    }
    if (peer_kind == kOwnRoomPeerKind) {
        return QLAppRecordingRoom::own;
    }
    // For peer kind 0, a second member starting gives none, the first gives linked.
    return other_recording ? QLAppRecordingRoom::none : QLAppRecordingRoom::linked;
}

QLAppRecordingRoom QLAppRecordingRule::onStop(std::uint32_t peer_kind, bool any_still_recording,
                                              bool file_recording) {
    if (file_recording) {
        return QLAppRecordingRoom::none;
    }
    if (peer_kind == kOwnRoomPeerKind) {
        return QLAppRecordingRoom::own;
    }
    return any_still_recording ? QLAppRecordingRoom::none : QLAppRecordingRoom::linked;
}
