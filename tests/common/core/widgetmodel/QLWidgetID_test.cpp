/*
 * Checks which widget ids are valid on which panel: an id passes from -1 up to the panel's highest
 * id, both included, and a panel without an entry accepts none. Single pairs probe the edges, then
 * a second list of highest ids, kept by hand, is held against the range lookup, the range check
 * and the size of the table. The checks made for one kind of panel run through function pointers,
 * because they must also refuse an id that is in range on a panel that is not theirs. The tests
 * share only constant tables and can run in any order.
 */
#include <QLWidgetID.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct IdCase {
    std::int32_t widget;
    std::int32_t panel;
    bool valid;
};

class WidgetIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(WidgetIdTest, RangeCheck) {
    const IdCase& c = GetParam();
    EXPECT_EQ(QL2WidgetIDIsValid(c.widget, c.panel), c.valid)
        << "widget " << c.widget << " panel " << c.panel;
}

// Panel 0 ends at 76, so 76 passes and 77 fails; -1 passes and -2 fails. On panels 14, 29 and -1
// there is no range, so even -1 or 0 is refused.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetIdTest,
                         ::testing::Values(IdCase{77, 0, false}, IdCase{-1, 0, true}, IdCase{0, 0, true},
                                           IdCase{76, 0, true}, IdCase{-2, 0, false}, IdCase{1, 14, false},
                                           IdCase{-1, 14, false}, IdCase{0, 29, false}, IdCase{0, -1, false},
                                           IdCase{26, 13, true}, IdCase{27, 13, false}));

// Each panel's highest id, written out here independently of the table under test.
struct PanelHighest {
    std::int32_t panel;
    std::int32_t highest;
};

// Panel 14 is left out because it has no ids. A new panel or a higher last id must be entered here
// as well as in the table.
const PanelHighest kHighest[] = {
    {0, 76},  {1, 16},  {2, 26},  {3, 26},  {4, 26},  {5, 26}, {6, 26}, {7, 26},  {8, 26},  {9, 26},
    {10, 26}, {11, 26}, {12, 26}, {13, 26}, {15, 3},  {16, 9}, {17, 7}, {18, 26}, {19, 11}, {20, 22},
    {21, 14}, {22, 20}, {23, 32}, {24, 7},  {25, 27}, {26, 5}, {27, 5}, {28, 14},
};

TEST(WidgetIdTableTest, EveryPanelAcceptsMinusOneToItsHighestIdAndNothingBeyond) {
    for (const PanelHighest& p : kHighest) {
        SCOPED_TRACE("panel " + std::to_string(p.panel));
        EXPECT_TRUE(QL2PanelTypeIsValid(p.panel));
        // Both ends are inclusive: panel 15 gives the pair (-1, 3), so 3 is valid and 4 is not.
        EXPECT_EQ(QL2WidgetIDRangeFromQL2PanelID(p.panel), QL2WidgetIDRange(-1, p.highest));
        EXPECT_TRUE(QL2WidgetIDIsValid(-1, p.panel));
        EXPECT_TRUE(QL2WidgetIDIsValid(p.highest, p.panel));
        EXPECT_FALSE(QL2WidgetIDIsValid(p.highest + 1, p.panel));
        EXPECT_FALSE(QL2WidgetIDIsValid(-2, p.panel));
    }
    // The loop finds only entries missing from or wrong in the table; comparing the sizes also
    // finds a panel that the table has and this list lacks.
    EXPECT_EQ(VALIDATE_ID_MAP.size(), std::size(kHighest));
}

TEST(WidgetIdTableTest, PanelsWithoutAnEntry) {
    for (const std::int32_t panel : {14, 29, -1, 100}) {
        SCOPED_TRACE("panel " + std::to_string(panel));
        EXPECT_FALSE(QL2PanelTypeIsValid(panel));
        // The empty range: no widget id passes it.
        const QL2WidgetIDRange range = QL2WidgetIDRangeFromQL2PanelID(panel);
        // Lower bound above upper bound, so a caller that tests an id against both ends refuses it
        // without a special case for unknown panels.
        EXPECT_GT(range.first, range.second);
    }
    EXPECT_EQ(QL2PanelIDFromPanelType(QL2PanelTypeNews), 28);
    // The conversion does not test validity: it gives 14 although the loop above found no ids for
    // that panel.
    EXPECT_EQ(QL2PanelIDFromPanelType(QL2PanelTypeEnvironmentChecker), 14);
}

struct TypedCase {
    const char* name;
    // The typed checks take plain integers, widget first and panel second; swapped arguments would
    // still compile.
    bool (*check)(std::int32_t, std::int32_t);
    std::int32_t widget;
    std::int32_t panel;
    bool valid;
};

class TypedCheckTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCheckTest, OwnPanelAndRange) {
    const TypedCase& c = GetParam();
    EXPECT_EQ(c.check(c.widget, c.panel), c.valid);
}

// A typed check needs the right panel and an id in its range. Widget 7 would fit panel 18, which
// goes up to 26, but the account check refuses it there. The member console check accepts more
// than one panel: 26 passes on 2 and on 13, but fails on 14, which has no ids, and 5 fails on
// panel 1.
const TypedCase kTypedCases[] = {
    {"MemberConsoleOnTheLastConsole", &QL2MemberConsoleWidgetTypeIsValid, 26, 13, true},
    {"MemberConsoleOnTheCheckerPanel", &QL2MemberConsoleWidgetTypeIsValid, 26, 14, false},
    {"MemberConsoleOnTheMonitorConsole", &QL2MemberConsoleWidgetTypeIsValid, 26, 2, true},
    {"MemberConsolePastTheRange", &QL2MemberConsoleWidgetTypeIsValid, 27, 2, false},
    {"MemberConsoleOnTheDriverPanel", &QL2MemberConsoleWidgetTypeIsValid, 5, 1, false},
    {"MainOnMain", &QL2WidgetTypeIsValid, 76, 0, true},
    {"MainOnAnotherPanelInItsRange", &QL2WidgetTypeIsValid, 1, 1, false},
    {"AudioDeviceHighest", &QL2AudioDeviceWidgetTypeIsValid, 16, 1, true},
    {"AudioDeviceOnMain", &QL2AudioDeviceWidgetTypeIsValid, 16, 0, false},
    {"SettingsPastTheRange", &QL2SettingsWidgetTypeIsValid, 4, 15, false},
    {"PreferencesHighest", &QL2PreferencesWidgetTypeIsValid, 9, 16, true},
    {"AccountOnProfile", &QL2AccountWidgetTypeIsValid, 7, 18, false},
    {"ProfileHighest", &QL2ProfileWidgetTypeIsValid, 26, 18, true},
    {"ProfileEditorPastTheRange", &QL2ProfileEditorWidgetTypeIsValid, 12, 19, false},
    {"LobbyWholePanel", &QL2LobbyWidgetTypeIsValid, -1, 20, true},
    {"RoomEditorHighest", &QL2RoomEditorWidgetTypeIsValid, 14, 21, true},
    {"CommunityHighest", &QL2CommunityWidgetTypeIsValid, 20, 22, true},
    {"StudioHighest", &QL2StudioWidgetTypeIsValid, 32, 23, true},
    {"ToolboxPastTheRange", &QL2ToolboxWidgetTypeIsValid, 8, 24, false},
    {"NavigationHighest", &QL2NavigationWidgetTypeIsValid, 27, 25, true},
    {"LifecycleZero", &QL2LifecycleWidgetTypeIsValid, 0, 26, true},
    {"RecorderOnLifecycle", &QL2RecorderWidgetTypeIsValid, 5, 26, false},
    {"NewsHighest", &QL2NewsWidgetTypeIsValid, 14, 28, true},
    {"NewsPastTheRange", &QL2NewsWidgetTypeIsValid, 15, 28, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypedCheckTest, ::testing::ValuesIn(kTypedCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WidgetIdTableTest, TypedConvertersAreTheIdentity) {
    // The cast lets the test use a bare number; the converter must hand back the same 12.
    EXPECT_EQ(QL2WidgetIDFromNavigationWidgetType(static_cast<QL2NavigationWidgetType>(12)), 12);
    // The whole-panel value must stay -1, the lower end that the range checks accept.
    EXPECT_EQ(QL2WidgetIDFromMemberConsoleWidgetType(QL2MemberConsoleWidgetTypeWholePanel), -1);
    EXPECT_EQ(QL2WidgetIDFromWidgetType(QL2WidgetTypeHighest), 76);
}

}  // namespace
