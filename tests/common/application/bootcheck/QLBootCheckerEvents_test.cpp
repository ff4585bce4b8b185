// Boot events acting on a real engine: the event's tag and engine, leave, join with the room entry
// filled from the link, login through the placeholder login module, and the join buttons by mode. The
// bridge block is not involved (see QLBootCheckerBridge_test.cpp).

#include "BootCheckEngine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using bootcheck_test::BootCheckEngine;

// Sends events built from links, or filled in by hand, through QLBootCheckerProcessEvent and
// compares the presses in their order, the room entry texts and the values written back. Outputs
// start at values that differ from the expected ones, so a missing write shows up. The command
// reports the kind of link or the login result, the mode comes from the link, and the flag turns
// false when the driver counts as switched. An accepted event is used up by the call, so a new one
// is made for each call. The last test calls the join button choice directly, without an event.
class BootEventTest : public BootCheckEngine {};

TEST_F(BootEventTest, NoEngineMakesNoEvent) {
    // The callback does nothing with its argument, so the checker is never given an engine. It
    // then makes no event even for a valid text, and the duplicate check returns false and leaves
    // its text alone.
    QLBootChecker without_engine([](void*) {});
    EXPECT_EQ(without_engine.CheckBootParam("veltrano2:vstwarn"), nullptr);
    std::string text = "anything";
    EXPECT_FALSE(without_engine.CheckDuplicateProc(text));
    EXPECT_EQ(text, "anything");
}

TEST_F(BootEventTest, NullForeignOrEngineLessEventsOnlySetTheFlag) {
    // Events that are not accepted are not freed either: these live on the stack.
    QLBootEvent foreign;
    // Apart from the tag this event is complete: it has an engine, a leave command and VST mode
    // set. If the tag were not compared, a press or a driver change would show below.
    foreign.tag = 0x1BDE2CEE;
    foreign.app = &engine();
    foreign.vst_warning = 1;
    foreign.vst_mode = 1;
    foreign.uri_info.kind = QL_URI_KIND_LEAVEGROUP;
    // Tag and app stay as constructed, so this event differs from a usable one by its missing
    // engine.
    QLBootEvent engine_less;
    engine_less.vst_warning = 1;
    engine_less.uri_info.kind = QL_URI_KIND_LEAVEGROUP;
    for (void* event : std::vector<void*>{nullptr, &foreign, &engine_less}) {
        bool flag = false;
        QL_CMD command = 77;
        // 77 must survive: a rejected event resets the command to 0 but leaves the mode output as
        // the caller had it.
        uint32_t mode = 77;
        EXPECT_FALSE(
            QLBootCheckerProcessEvent(event, true, &flag, &command, &mode, qllogin::LoginUserCountryJP));
        EXPECT_TRUE(flag);
        EXPECT_EQ(command, 0u);
        EXPECT_EQ(mode, 77u) << "only the flag and the command are written";
    }
    EXPECT_TRUE(presses().empty());
    EXPECT_EQ(selectedDriver(), "ALSA");
    // Every output is optional.
    EXPECT_FALSE(
        QLBootCheckerProcessEvent(nullptr, true, nullptr, nullptr, nullptr, qllogin::LoginUserCountryJP));
}

TEST_F(BootEventTest, LeaveLinkPressesLeave) {
    bool flag = false;
    QL_CMD command = 0;
    uint32_t mode = 0;
    // "leavegroup"
    EXPECT_FALSE(QLBootCheckerProcessEvent(eventFor("veltrano2:bGVhdmVncm91cA=="), false, &flag, &command,
                                           &mode, qllogin::LoginUserCountryJP));
    EXPECT_EQ(presses(), std::vector<std::string>{"leave"});
    EXPECT_EQ(command, QL_URI_KIND_LEAVEGROUP);
    // The link carries no mode, which is -1 in the signed field and reads as 0xFFFFFFFF through
    // the unsigned output.
    EXPECT_EQ(mode, 0xFFFFFFFFu);
    EXPECT_TRUE(flag);
}

// The text decodes and even holds a valid mode pair, but without a keyword no command comes out of
// it and the command is reset from 9 to 0.
TEST_F(BootEventTest, LinkWithoutKeywordDoesNothing) {
    bool flag = false;
    QL_CMD command = 9;
    // "hello?mode=1"
    EXPECT_FALSE(QLBootCheckerProcessEvent(eventFor("aGVsbG8/bW9kZT0x"), false, &flag, &command, nullptr,
                                           qllogin::LoginUserCountryJP));
    EXPECT_TRUE(presses().empty());
    EXPECT_EQ(command, 0u);
    EXPECT_TRUE(flag);
}

struct JoinCase {
    const char* name;
    const char* uri;
    // Passed as the second argument of QLBootCheckerProcessEvent; true stands for the call at
    // start-up, which does not press the join button.
    bool event_flag;
    std::vector<std::string> presses;
    const char* nickname;  // what widget 2 shows afterwards ("kept" when the link has none)
    // The flag expected after the call; false means the driver counts as switched.
    bool flag;
};

// googletest finds this overload through the namespace of JoinCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

// BootCheckEngine is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class JoinLinkTest : public BootCheckEngine, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinLinkTest, FillsTheRoomEntry) {
    const JoinCase& c = GetParam();
    QLMainWidgets& main = engine().mainWidgets();
    // Preset so that a link without a nickname can be seen to leave the widget as it was, while
    // one with a nickname overwrites it.
    main.room_nick.text = "kept";
    bool flag = !c.flag;
    QL_CMD command = 0;
    uint32_t mode = 0;
    EXPECT_FALSE(QLBootCheckerProcessEvent(eventFor(c.uri), c.event_flag, &flag, &command, &mode,
                                           qllogin::LoginUserCountryJP));
    EXPECT_EQ(presses(), c.presses);
    EXPECT_EQ(main.room_group_name.text, "g h");
    EXPECT_EQ(main.room_password.text, "pw");
    EXPECT_EQ(main.room_nick.text, c.nickname);
    // Command and mode are reported even in the start-up case, where the join button is not
    // pressed.
    EXPECT_EQ(command, QL_URI_KIND_JOINGROUP);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(flag, c.flag) << "a join at start-up wakes the engine: the driver counts as switched";
}

// joingroup?mode=1&groupname=g%20h&password=pw&nickname=nick&appendage=room%00%02%01%02
constexpr const char* kPublishedJoin =
    "am9pbmdyb3VwP21vZGU9MSZncm91cG5hbWU9ZyUyMGgmcGFzc3dvcmQ9cHcmbmlja25hbWU9bmljayZhcHBlbmRhZ2U9cm9vbSUwMCUw"
    "MiUwMSUwMg==";
// joingroup?mode=1&groupname=g%20h&password=pw&appendage=room%00%02%01%01 (not published)
constexpr const char* kUnpublishedJoin =
    "am9pbmdyb3VwP21vZGU9MSZncm91cG5hbWU9ZyUyMGgmcGFzc3dvcmQ9cHcmYXBwZW5kYWdlPXJvb20lMDAlMDIlMDElMDE=";

// The two links differ in the last appendage byte, 02 or 01, which decides whether "publish" is
// pressed between leaving and joining, and in the nickname. The start-up case uses the published
// link again: it fills the entry and presses "publish", but stops before "join 24" and returns the
// flag as false.
INSTANTIATE_TEST_SUITE_P(
    Joins, JoinLinkTest,
    ::testing::Values(
        JoinCase{"Published", kPublishedJoin, false, {"leave", "publish", "join 24"}, "nick", true},
        JoinCase{"AtStartUpNoJoin", kPublishedJoin, true, {"leave", "publish"}, "nick", false},
        JoinCase{"NotPublishedNoNickname", kUnpublishedJoin, false, {"leave", "join 24"}, "kept", true}),
    [](const ::testing::TestParamInfo<JoinCase>& tested) { return std::string(tested.param.name); });

struct LoginCase {
    const char* name;
    int32_t login_state;  // widget 56: 0 logged out, 1 logged in, 2 in a session
    // Stays 0 when somebody is logged in already, because no login is tried then.
    QL_CMD command;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginLinkTest : public BootCheckEngine, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginLinkTest, LogsInOnlyWhenLoggedOut) {
    const LoginCase& c = GetParam();
    engine().mainWidgets().login_state.value = c.login_state;
    // The outcome must not depend on the country, not even for a bare number cast to the type.
    for (qllogin::LoginUserCountry country :
         {qllogin::LoginUserCountryJP, qllogin::LoginUserCountryKR, qllogin::LoginUserCountry{7}}) {
        bool flag = false;
        QL_CMD command = 99;
        // login?key=k1&code=c%2F2&xid=x3
        EXPECT_FALSE(QLBootCheckerProcessEvent(eventFor("bG9naW4/a2V5PWsxJmNvZGU9YyUyRjImeGlkPXgz"), false,
                                               &flag, &command, nullptr, country));
        EXPECT_EQ(command, c.command) << "country " << country;
        EXPECT_TRUE(flag);
    }
    EXPECT_TRUE(presses().empty());
}

INSTANTIATE_TEST_SUITE_P(States, LoginLinkTest,
                         ::testing::Values(LoginCase{"LoggedOutPlaceholderRefuses", 0, QL_CMD_LOGIN_REFUSED},
                                           LoginCase{"LoggedIn", 1, 0}, LoginCase{"InSession", 2, 0}),
                         [](const ::testing::TestParamInfo<LoginCase>& tested) {
                             return std::string(tested.param.name);
                         });

class TryJoinTest : public BootCheckEngine {};

// Modes 0 and 1 share button 24 and mode 3 has button 26. Mode 2 and the other values tried, such
// as 4, -2 and 1000, fall to button 25. Only -1, the value of a link without a mode, presses
// nothing and returns false.
TEST_F(TryJoinTest, ModePicksTheJoinButton) {
    const struct {
        int32_t mode;
        const char* pressed;  // null: nothing
    } cases[] = {{-1, nullptr},  {0, "join 24"}, {1, "join 24"},  {2, "join 25"},
                 {3, "join 26"}, {4, "join 25"}, {-2, "join 25"}, {1000, "join 25"}};
    // The recorded presses are not cleared between cases, so the expected total grows with them.
    size_t expected_presses = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(QLBootCheckerTryJoin(&engine(), c.mode), c.pressed != nullptr) << "mode " << c.mode;
        if (c.pressed != nullptr) {
            ++expected_presses;
            // Must be an ASSERT: back() on an empty list is undefined behaviour.
            ASSERT_EQ(presses().size(), expected_presses) << "mode " << c.mode;
            EXPECT_EQ(presses().back(), c.pressed) << "mode " << c.mode;
        }
        EXPECT_EQ(presses().size(), expected_presses) << "mode " << c.mode;
    }
    EXPECT_FALSE(QLBootCheckerTryJoin(nullptr, 0));
}

}  // namespace
