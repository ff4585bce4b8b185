#include "VTMemberJournalUpdate.h"

namespace VELTRANO {

void applyRoomEventToMemberJournal(IVTMemberJournal& journal, const RoomEventObject& event) {
    switch (event.kind) {
        case RoomEventKind::memberEntered:
            (void)journal.addMember(event.memberInfo);
            break;
        case RoomEventKind::memberLeft:
            (void)journal.delMember(VTMemberIdentity(event.memberInfo.roomId, event.memberInfo.clientId));
            break;
        case RoomEventKind::recStateChanged:
            (void)journal.updateState(VTMemberIdentity(event.recState.roomId, event.recState.clientId),
                                      VTMemberState(event.recState.state));
            break;
        case RoomEventKind::leftRoom:
            (void)journal.clear(event.leave.roomId);
            break;
        case RoomEventKind::roomDestroyed:
            (void)journal.clear(event.destroyedRoomId);
            break;
        default:
            break;
    }
}

}  // namespace VELTRANO
