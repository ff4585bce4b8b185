// The member differences a restore reports, from a fresh member list and the journal of the room.

#include <VTMemberRestoreHelper.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace VELTRANO {
namespace {

using Helper = VTMemberRestoreHelper;
using Listed = std::vector<std::pair<std::string, int32_t>>;  // client id, change or state

roomMemberInfo rec(const std::string& clientId, REC_STATE state = REC_STATE::notRecording,
                   bool temporary = false, const std::string& text = "") {
    roomMemberInfo info;
    info.roomId = "R1";
    info.clientId = clientId;
    info.userId = "user-" + clientId;
    info.nickname = "nick-" + clientId;
    info.optionalText = text;
    info.isTemporary = temporary;
    info.recordingState = state;
    return info;
}

/** A journal entry; `key` may differ from the record's client id. */
struct Entry {
    std::string key;
    roomMemberInfo info;
};

struct DiffCase {
    const char* name;
    std::vector<roomMemberInfo> members;
    std::vector<Entry> journal;
    Listed memberDiff;
    Listed recStateDiff;
    Listed infoDiffIgnoringRec;  // ignoreRecState true, as the room client calls it
    Listed infoDiffWithRec;      // ignoreRecState false
};

template <typename Pairs>
Listed listed(const Pairs& pairs) {
    Listed out;
    for (const auto& [info, value] : pairs) {
        out.emplace_back(info.clientId, static_cast<int32_t>(value));
    }
    return out;
}

constexpr int32_t kEntered = Helper::entered;
constexpr int32_t kLeft = Helper::left;
constexpr int32_t kNotRec = static_cast<int32_t>(REC_STATE::notRecording);
constexpr int32_t kRec = static_cast<int32_t>(REC_STATE::recording);

const std::vector<DiffCase>& cases() {
    static const std::vector<DiffCase> table = {
        {"EmptyListAndEmptyJournal", {}, {}, {}, {}, {}, {}},
        {"OnlyTheOwnClientOnBothSides", {rec("own")}, {{"own", rec("own")}}, {}, {}, {}, {}},
        {"NoChange", {rec("own"), rec("b")}, {{"b", rec("b")}}, {}, {}, {}, {}},
        {"EnteredInServiceOrderThenLeftInClientIdOrder",
         {rec("own"), rec("z"), rec("b"), rec("m")},
         {{"m", rec("m")}, {"y", rec("y")}, {"c", rec("c")}},
         {{"z", kEntered}, {"b", kEntered}, {"c", kLeft}, {"y", kLeft}},
         {{"z", kNotRec}, {"b", kNotRec}},
         {},
         {}},
        // Step 2 decides by key: the fresh "b" matches the key "b" although its record says "own"; the
        // leaver under key "x" is the own client by its record and is skipped.
        {"KeyAndRecordIdDiffer",
         {rec("b"), rec("c")},
         {{"b", rec("own")}, {"x", rec("own")}, {"d", rec("d")}},
         {{"c", kEntered}, {"d", kLeft}},
         {{"c", kNotRec}},
         {{"b", 0}},
         {{"b", 0}}},
        {"RecordingStateOnly",
         {rec("b", REC_STATE::recording)},
         {{"b", rec("b", REC_STATE::notRecording)}},
         {},
         {{"b", kRec}},
         {},
         {{"b", 0}}},
        // A partner that entered while this client listened has an unknown state in the journal (its
        // entry notification carries none); the service lists it as not recording.
        {"EnteredWhileListeningAndStillNotRecording",
         {rec("own"), rec("b", REC_STATE::notRecording)},
         {{"b", rec("b", REC_STATE::unknown)}},
         {},
         {},
         {},
         {{"b", 0}}},
        {"EnteredWhileListeningAndNowRecording",
         {rec("own"), rec("b", REC_STATE::recording)},
         {{"b", rec("b", REC_STATE::unknown)}},
         {},
         {{"b", kRec}},
         {},
         {{"b", 0}}},
        {"OptionalTextOnly",
         {rec("b", REC_STATE::notRecording, false, "new")},
         {{"b", rec("b", REC_STATE::notRecording, false, "old")}},
         {},
         {},
         {},
         {}},
        {"TemporaryBecameNormal",
         {rec("b", REC_STATE::notRecording, false)},
         {{"b", rec("b", REC_STATE::notRecording, true)}},
         {},
         {},
         {{"b", 1}},
         {{"b", 1}}},
        {"EntryTypeAndRecordingStateBoth",
         {rec("b", REC_STATE::recording, true)},
         {{"b", rec("b", REC_STATE::notRecording, false)}},
         {},
         {{"b", kRec}},
         {{"b", 1}},
         {{"b", 1}}},
        {"OwnClientChangesNeverListed",
         {rec("own", REC_STATE::recording, true)},
         {{"own", rec("own", REC_STATE::notRecording, false)}},
         {},
         {},
         {},
         {}},
    };
    return table;
}

class MemberRestoreDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(MemberRestoreDiff, ListsWhatChanged) {
    const DiffCase& c = GetParam();
    VTMemberStateMap journal;
    for (const Entry& entry : c.journal) {
        journal[entry.key].memberInfo = entry.info;
    }
    const VTMemberStateMap before = journal;
    EXPECT_EQ(listed(Helper::getMemberDiff(c.members, journal, "own")), c.memberDiff);
    EXPECT_EQ(listed(Helper::getRecStateDiff(c.members, journal, "own")), c.recStateDiff);
    EXPECT_EQ(listed(Helper::getMemberInfoDiff(c.members, journal, "own", true)), c.infoDiffIgnoringRec);
    EXPECT_EQ(listed(Helper::getMemberInfoDiff(c.members, journal, "own", false)), c.infoDiffWithRec);
    EXPECT_EQ(journal.size(), before.size());  // inputs are read only
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemberRestoreDiff, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The pairs carry the right record: fresh for entered and changed members, the journal's for leavers.
TEST(MemberRestoreRecords, EnteredAndChangedCarryFreshLeftCarriesJournal) {
    VTMemberStateMap journal;
    roomMemberInfo gone = rec("gone");
    gone.nickname = "journal-nick";
    journal["gone"].memberInfo = gone;
    journal["t"].memberInfo = rec("t", REC_STATE::notRecording, true);
    roomMemberInfo fresh = rec("new");
    fresh.nickname = "fresh-nick";
    roomMemberInfo now = rec("t", REC_STATE::notRecording, false, "fresh-text");
    const auto diff = Helper::getMemberDiff({fresh, now}, journal, "own");
    ASSERT_EQ(diff.size(), 2u);
    EXPECT_EQ(diff[0].first.nickname, "fresh-nick");
    EXPECT_EQ(diff[1].first.nickname, "journal-nick");
    const auto info = Helper::getMemberInfoDiff({fresh, now}, journal, "own", true);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].first.optionalText, "fresh-text");
    EXPECT_FALSE(info[0].first.isTemporary);
}

}  // namespace
}  // namespace VELTRANO
