#include "VTMemberRestoreHelper.h"

namespace VELTRANO {

namespace {

// A member who entered while this client listened comes with an unknown recording state (its entry
// notification carries none) and the service lists it as not recording until it records: unknown is
// therefore not recording, or every restore would report each such partner as changed.
REC_STATE knownRecState(const roomMemberInfo& journalRecord) {
    return journalRecord.recordingState == REC_STATE::unknown ? REC_STATE::notRecording
                                                              : journalRecord.recordingState;
}

}  // namespace

VTMemberRestoreHelper::MemberDiff VTMemberRestoreHelper::getMemberDiff(
    const std::vector<roomMemberInfo>& members, const VTMemberStateMap& journal,
    const std::string& ownClientId) {
    MemberDiff diff;
    VTMemberStateMap gone = journal;
    for (const roomMemberInfo& member : members) {
        if (member.clientId == ownClientId) {
            continue;
        }
        if (journal.find(member.clientId) == journal.end()) {
            diff.emplace_back(member, entered);
        } else {
            gone.erase(member.clientId);
        }
    }
    for (const auto& [key, entry] : gone) {
        if (entry.memberInfo.clientId != ownClientId) {
            diff.emplace_back(entry.memberInfo, left);
        }
    }
    return diff;
}

VTMemberRestoreHelper::RecStateDiff VTMemberRestoreHelper::getRecStateDiff(
    const std::vector<roomMemberInfo>& members, const VTMemberStateMap& journal,
    const std::string& ownClientId) {
    RecStateDiff diff;
    for (const roomMemberInfo& member : members) {
        if (member.clientId == ownClientId) {
            continue;
        }
        const auto known = journal.find(member.clientId);
        if (known == journal.end() || knownRecState(known->second.memberInfo) != member.recordingState) {
            diff.emplace_back(member, member.recordingState);
        }
    }
    return diff;
}

VTMemberRestoreHelper::MemberInfoDiff VTMemberRestoreHelper::getMemberInfoDiff(
    const std::vector<roomMemberInfo>& members, const VTMemberStateMap& journal,
    const std::string& ownClientId, bool ignoreRecState) {
    MemberInfoDiff diff;
    for (const roomMemberInfo& member : members) {
        if (member.clientId == ownClientId) {
            continue;
        }
        const auto known = journal.find(member.clientId);
        if (known == journal.end()) {
            continue;
        }
        const roomMemberInfo& before = known->second.memberInfo;
        if (before == member) {
            continue;
        }
        if (ignoreRecState) {
            roomMemberInfo sameState = before;
            sameState.recordingState = member.recordingState;
            if (sameState == member) {
                continue;
            }
        }
        diff.emplace_back(member, before.isTemporary != member.isTemporary ? entryTypeChanged : otherField);
    }
    return diff;
}

}  // namespace VELTRANO
