#pragma once

#include "IVTMemberJournal.h"
#include "RoomEventObject.h"

namespace VELTRANO {

/**
 * Brings the journal up to date from one room event before any receiver sees it: a member that
 * entered is added, one that left removed, a recording state written, and a room the own client left
 * or that was destroyed cleared. Other kinds change nothing. Any thread.
 */
void applyRoomEventToMemberJournal(IVTMemberJournal& journal, const RoomEventObject& event);

}  // namespace VELTRANO
