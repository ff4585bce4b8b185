#pragma once

// Readers of the room service's answers into the room records. Pure functions; any thread.

#include <VTRoomRecords.h>

#include <string>
#include <vector>

namespace VELTRANO::AppSync {

/**
 * Fills `room` from the answer object at `prefix` ("data.getRoom"): about.roomId, name, ownerUserId,
 * roomStatus, tags and customTags are required (the tags are appended to `room.tags` even when one of
 * them is missing); then description, publish type, purpose, onlineRemainingSecs (clamped to
 * -1..2147483647), maxMemberCount and onlineDurationSecs (kept only strictly between 0 and 4294967295).
 * False when a required member is missing; what was read stays in `room`.
 */
bool getRoomInfoFromJson(const std::string& prefix, const std::string& body, roomInfo& room);

/**
 * Replaces `members` with the joined clients at prefix + ".joinedUser". False when the room id or the
 * client list is missing, or a client lacks its id or has an entry type other than "normal" and
 * "temporary"; every client read stays in the list.
 */
bool getAllMembersInfoFromJson(const std::string& prefix, const std::string& body,
                               std::vector<roomMemberInfo>& members);

/** True when the value at `path`, or at path + ".void", is null: the answer of a mutation that returns
 *  nothing. */
bool checkVoidResponse(const std::string& path, const std::string& body);

}  // namespace VELTRANO::AppSync
