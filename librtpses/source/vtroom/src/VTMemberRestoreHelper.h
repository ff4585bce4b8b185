#pragma once

#include "IVTMemberJournal.h"
#include "VTRoomRecords.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO {

/**
 * What changed in a room while the room client was not listening: compares the member list the
 * service gives now with the room's journal entries. It only computes; the room client turns the lists
 * into room events. The own client is never listed.
 */
class VTMemberRestoreHelper {
public:
    enum MemberChange : int32_t {
        entered = 0,  // in the fresh list, not in the journal
        left = 1,     // in the journal, not in the fresh list
    };

    enum MemberInfoChange : int32_t {
        otherField = 0,        // a compared field other than the entry type changed
        entryTypeChanged = 1,  // `isTemporary` changed
    };

    using MemberDiff = std::vector<std::pair<roomMemberInfo, MemberChange>>;
    using RecStateDiff = std::vector<std::pair<roomMemberInfo, REC_STATE>>;
    using MemberInfoDiff = std::vector<std::pair<roomMemberInfo, MemberInfoChange>>;

    /** Entered members first, in the fresh list's order (fresh records), then the members that left, in
     *  client-id order (journal records). Presence is decided by journal key; the own client among the
     *  leavers is recognised by the record's client id. */
    static MemberDiff getMemberDiff(const std::vector<roomMemberInfo>& members,
                                    const VTMemberStateMap& journal, const std::string& ownClientId);

    /** Members whose recording state differs from the journal's, with the fresh state; members not in
     *  the journal always. */
    static RecStateDiff getRecStateDiff(const std::vector<roomMemberInfo>& members,
                                        const VTMemberStateMap& journal, const std::string& ownClientId);

    /** Members in both whose records differ (`optionalText` never counts; the recording state does not
     *  count when `ignoreRecState`), with the fresh record. */
    static MemberInfoDiff getMemberInfoDiff(const std::vector<roomMemberInfo>& members,
                                            const VTMemberStateMap& journal, const std::string& ownClientId,
                                            bool ignoreRecState);
};

}  // namespace VELTRANO
