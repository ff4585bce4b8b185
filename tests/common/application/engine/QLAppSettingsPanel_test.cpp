// The engine's settings-panel part on its own: which member changes while the panel is open count, and
// what a close does with the driver and the room (its rejoin rule over stored settings is tested with
// the settings rules).

#include <QLAppSettingsPanel.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SettingsPanel, OnlyAnArrivalBelowTheMemberLimitSinceTheOpeningCounts) {
    QLAppSettingsPanel panel;
    QLAppMemberSlots members;
    members[0] = rtp_ses::MemberID("first");
    panel.opened(members);
    EXPECT_FALSE(panel.memberArrivedSinceOpened(2, members));

    QLAppMemberSlots now = members;
    now[2] = rtp_ses::MemberID("beyond-limit");
    EXPECT_FALSE(panel.memberArrivedSinceOpened(2, now)) << "slots 2 to 9 are ignored at limit 2";
    EXPECT_TRUE(panel.memberArrivedSinceOpened(3, now));
    EXPECT_TRUE(panel.memberArrivedSinceOpened(40, now)) << "a limit above ten reads the ten slots";
    EXPECT_FALSE(panel.memberArrivedSinceOpened(-1, now));

    now = members;
    now[0] = rtp_ses::MemberID();
    EXPECT_FALSE(panel.memberArrivedSinceOpened(2, now)) << "a member who left alone does not count";
    now[0] = rtp_ses::MemberID("replaced");
    EXPECT_TRUE(panel.memberArrivedSinceOpened(2, now)) << "another member in the slot";

    panel.opened(now);  // the panel opened again: the members then are the new measure
    EXPECT_FALSE(panel.memberArrivedSinceOpened(2, now));
}

TEST(SettingsPanel, TheCloseStartsTheDriverAndReEntersByTheSessionState) {
    struct Case {
        std::int32_t session_state;
        std::int32_t driver_auto_start;
        bool rejoin_needed;
        bool has_joined_button;
        bool starts_driver;
        bool rejoins;
    };
    for (const Case& c : {
             Case{0, 0, false, false, false, false},
             Case{0, 1, false, false, true, false},
             Case{0, 1, true, true, true, false},  // outside a session nothing is re-entered
             Case{1, 0, true, true, true, true},   // joining counts as within a session
             Case{2, 0, true, true, true, true},
             Case{2, 0, true, false, true, false},  // no join button is held
             Case{2, 1, false, true, true, false},
         }) {
        SCOPED_TRACE(testing::Message() << c.session_state << " " << c.driver_auto_start << " "
                                        << c.rejoin_needed << " " << c.has_joined_button);
        EXPECT_EQ(QLAppSettingsPanel::startsDriverOnClose(c.session_state, c.driver_auto_start),
                  c.starts_driver);
        EXPECT_EQ(QLAppSettingsPanel::rejoinsOnClose(c.session_state, c.rejoin_needed, c.has_joined_button),
                  c.rejoins);
    }
}

}  // namespace
