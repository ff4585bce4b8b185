// The profile editor over a web access that the test answers and a navigator that writes down its calls;
// what the pages see is read back where it arrives: panel 19's widgets through the engine's bridge, the
// bus keys from the main broadcaster, the outcome notifications from the bridge's notification center.

#include "ProfileFakes.h"

#include <Base64Codec.h>
#include <Broadcaster.h>
#include <IWidgetBridge.h>
#include <JsonSerializer.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <PanelWidgetManagers.h>
#include <PlatformBridgeBroadcaster.h>
#include <PlatformWidgetBroadcaster.h>
#include <ProfileDesign.h>
#include <ProfileEditor.h>
#include <QLAppEngine.h>
#include <TextPattern.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using Timeline = std::vector<std::string>;

/** Panel 19's announcements as "w<widget>", in the order the main thread delivered them. */
class RecordingBridge final : public IWidgetBridge {
public:
    explicit RecordingBridge(Timeline& timeline) : m_timeline(timeline) {}
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    // Records the widget number alone and drops other panels' announcements, so that they cannot
    // disturb a comparison of the timeline.
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string&) override {
        if (panel_id == ProfileEditor::kPanel) {
            m_timeline.push_back("w" + std::to_string(widget_id));
        }
    }

private:
    Timeline& m_timeline;
};

// Runs a real ProfileEditor against fakes. Widgets and bus keys go into one timeline, so a
// comparison such as {"w1", "w7", "k12"} checks their order across both channels, while outcome
// notifications are kept apart in notified. Work posted to the main thread waits in a manual queue
// until a test calls seen() or outcomes(), or runs the queue itself.
class ProfileEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The displaced queue is kept because TearDown has to put it back for the tests that
        // follow.
        m_previous = MainQueue::install(queue);
        PlatformWidgetBroadcaster::setEnabled(true);
        engine.SetWidgetBridge(&bridge);
        panel = makePanelWidgetManager(ProfileEditor::kPanel, &engine, nullptr);
        for (const Notification::Key key :
             {Notification::Key::profileUploaded, Notification::Key::partUploaded,
              Notification::Key::twitterUnlinked, Notification::Key::profileValidation,
              Notification::Key::partValidation}) {
            // The lambda copies key, since the loop variable is gone by the time a notification
            // arrives. m_owner is the handle by which TearDown withdraws these subscriptions
            // together.
            BroadcastProvider::broadcaster()->subscribe(m_owner, key, [this, key](const Notification&) {
                timeline.push_back("k" + std::to_string(static_cast<int>(key)));
            });
        }
        m_observer = NotificationCenter::defaultCenter().addObserver(
            PlatformBridgeBroadcaster::kNotificationName,
            [this](const std::string&, const std::string& payload) {
                // The payload travels Base64 encoded; decoding it here lets the tests compare
                // plain JSON.
                notified.push_back(Base64Codec::decode(payload));
            });
        ProfileEditor::Seam seam;
        // Counts the compilations and then hands over to the real compiler, so patterns match as
        // usual while a test can see how often one was built.
        seam.compile = [this](const std::string& pattern) {
            ++compiled;
            return TextPattern::compile(pattern);
        };
        editor = std::make_shared<ProfileEditor>(neighbours, access, panel, seam);
    }
    // The observer and the subscriptions capture this, and the fixture does not own the center or
    // the broadcaster they are registered with, so they must be withdrawn before the fixture dies.
    // The engine lets go of the bridge for the same reason: it is a member here.
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        BroadcastProvider::broadcaster()->unsubscribe(m_owner);
        engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        queue->shutdown();
        MainQueue::install(m_previous);
    }

    /** What reached the pages and the bus since the last call, once the main thread ran. */
    Timeline seen() {
        // Running the queue first brings in what was posted but not yet delivered. The swap then
        // empties the timeline, so the next call starts from nothing. outcomes() runs the same
        // queue but leaves the timeline alone, so keys that arrive during it still turn up in a
        // later seen().
        queue->runPending();
        Timeline out;
        out.swap(timeline);
        return out;
    }
    /** The outcome notifications since the last call, as their JSON texts. */
    std::vector<std::string> outcomes() {
        queue->runPending();
        std::vector<std::string> out;
        out.swap(notified);
        return out;
    }
    std::vector<std::int32_t> codes() const {
        // The order is nickname, introduction, Twitter, Instagram, Facebook, part; the first five
        // decide canCommitProfile() and the last one canCommitPart().
        return {editor->getNicknameValidation(),    editor->getIntroductionValidation(),
                editor->getTwitterNameValidation(), editor->getInstagramNameValidation(),
                editor->getFacebookUriValidation(), editor->getPartValidation()};
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    QLApp_ engine;
    Timeline timeline;
    // Declared after timeline, to which it keeps a reference, so it is destroyed before the vector
    // it writes to.
    RecordingBridge bridge{timeline};
    std::shared_ptr<WidgetManager> panel;
    std::shared_ptr<veltrano_test::ProfileEditorAccess> access =
        std::make_shared<veltrano_test::ProfileEditorAccess>();
    std::shared_ptr<veltrano_test::ProfileEditorNeighbours> neighbours =
        std::make_shared<veltrano_test::ProfileEditorNeighbours>();
    std::shared_ptr<ProfileEditor> editor;
    std::vector<std::string> notified;
    int compiled = 0;

private:
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    NotificationCenter::ObserverId m_observer{};
};

/** The JSON text of an outcome notification of `widget` with error `code`, no entity, transaction -1. */
std::string outcome(int widget, int code) {
    // Tests compare the whole text, so the line breaks, the space after a colon and the order of
    // the fields all count. The message is empty for failures too.
    return "{\n\"serviceId\": \"B245D9A1-D161-4B49-A508-60ADB768D795\",\n\"widgetId\": " +
           std::to_string(widget) +
           ",\n\"entityId\": \"\",\n\"transactionId\": -1,\n\"error\": {\n\"code\": " + std::to_string(code) +
           ",\n\"message\": \"\"\n}\n}";
}

constexpr int kNone = 0;
// Different causes end in this one code: transport results -1, -403 and -500, an error inside the
// answer and a refused request are all expected as 12.
constexpr int kActionFailure = 12;

TEST_F(ProfileEditorTest, EachFieldSettlesItsOwnCodeAndAnnouncesItsWidgetsAndKey) {
    // Before any validation the codes are 0, so an untouched editor can already be committed.
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(editor->canCommitProfile());
    EXPECT_TRUE(editor->canCommitPart());

    // Pointers to members let one loop drive five validators and read the code back through the
    // matching getter.
    struct Case {
        const char* what;
        void (ProfileEditor::*validate)(const std::string&);
        std::string text;
        std::int32_t (ProfileEditor::*code)() const;
        std::int32_t expected;
        const char* widget;
    };
    // In these rows code 1 means empty, 2 too long and 3 a text that does not match. Lengths are
    // counted in bytes: a nickname of 63 passes and one of 64 fails, and two bytes that are not
    // UTF-8 count as two. The address "facebook.com/" has 13 bytes, so 500 more make 513. The
    // megabyte of x names no domain and still gets 2, not 3, so length is judged before the
    // pattern.
    const Case cases[] = {
        {"empty nickname", &ProfileEditor::validateNickname, "", &ProfileEditor::getNicknameValidation, 1,
         "w1"},
        {"63-byte nickname", &ProfileEditor::validateNickname, std::string(63, 'n'),
         &ProfileEditor::getNicknameValidation, 0, "w1"},
        {"64-byte nickname", &ProfileEditor::validateNickname, std::string(64, 'n'),
         &ProfileEditor::getNicknameValidation, 2, "w1"},
        {"invalid UTF-8 nickname counts bytes", &ProfileEditor::validateNickname, "\xFF\xFE",
         &ProfileEditor::getNicknameValidation, 0, "w1"},
        {"empty introduction", &ProfileEditor::validateIntroduction, "",
         &ProfileEditor::getIntroductionValidation, 0, "w2"},
        {"8193-byte introduction", &ProfileEditor::validateIntroduction, std::string(8193, 'i'),
         &ProfileEditor::getIntroductionValidation, 2, "w2"},
        {"1 MB introduction", &ProfileEditor::validateIntroduction, std::string(1 << 20, 'i'),
         &ProfileEditor::getIntroductionValidation, 2, "w2"},
        {"33-byte twitter name", &ProfileEditor::validateTwitterName, std::string(33, 't'),
         &ProfileEditor::getTwitterNameValidation, 2, "w3"},
        {"33-byte instagram name", &ProfileEditor::validateInstagramName, std::string(33, 'g'),
         &ProfileEditor::getInstagramNameValidation, 2, "w4"},
        {"upper case before the domain", &ProfileEditor::validateFacebookUri, "https://Facebook.com/lark",
         &ProfileEditor::getFacebookUriValidation, 3, "w5"},
        {"513-byte address", &ProfileEditor::validateFacebookUri, "facebook.com/" + std::string(500, 'x'),
         &ProfileEditor::getFacebookUriValidation, 2, "w5"},
        {"1 MB address", &ProfileEditor::validateFacebookUri, std::string(1 << 20, 'x'),
         &ProfileEditor::getFacebookUriValidation, 2, "w5"},
        {"an address", &ProfileEditor::validateFacebookUri, "https://www.facebook.com/lark",
         &ProfileEditor::getFacebookUriValidation, 0, "w5"},
    };
    for (const Case& c : cases) {
        (editor.get()->*c.validate)(c.text);
        EXPECT_EQ((editor.get()->*c.code)(), c.expected) << c.what;
        // The field's own widget comes first, then widget 7, then key 12. They are announced even
        // where the code was 0 before and stays 0, as with the 63-byte nickname.
        EXPECT_EQ(seen(), (Timeline{c.widget, "w7", "k12"})) << c.what;
        (editor.get()->*c.validate)(std::string(c.widget == std::string("w1") ? 1 : 0, 'x'));  // valid again
        // Drops the announcements of the restoring call, so the next row sees its own alone. That
        // call passes "x" for the nickname, where an empty text would be code 1, and "" for the
        // other fields.
        seen();
    }
}

TEST_F(ProfileEditorTest, AnEmptyAddressIsValidWithoutThePatternWhichIsCompiledOnce) {
    editor->validateFacebookUri("");
    EXPECT_EQ(editor->getFacebookUriValidation(), 0);
    // The empty text was settled before the pattern was needed, so nothing has been compiled yet.
    EXPECT_EQ(compiled, 0);
    editor->validateFacebookUri("facebook.com/a");
    editor->validateFacebookUri("facebook.com/");
    // The domain with a bare slash does not match; at least the "a" of the call before has to
    // follow it.
    EXPECT_EQ(editor->getFacebookUriValidation(), 3);
    EXPECT_EQ(compiled, 1);
}

TEST_F(ProfileEditorTest, ThePartHasItsOwnRulesWidgetAndKeyAndNeverBlocksTheProfile) {
    struct Case {
        const char* part;
        std::string custom;
        std::int32_t expected;
    };
    // An empty part is code 3 whatever the custom text says. The custom text counts only when the
    // part is "custom": there 16 bytes pass, 17 give 2 and none give 1, while "bass" ignores even
    // a megabyte of it.
    const Case cases[] = {
        {"", "anything", 3},
        {"custom", "", 1},
        {"custom", std::string(17, 'c'), 2},
        {"custom", std::string(16, 'c'), 0},
        {"bass", "", 0},
        {"bass", std::string(1 << 20, 'c'), 0},
    };
    for (const Case& c : cases) {
        editor->validatePart(c.part, c.custom);
        EXPECT_EQ(editor->getPartValidation(), c.expected) << c.part << " " << c.custom.size();
        EXPECT_EQ(editor->canCommitPart(), c.expected == 0);
        // Holds for the failing rows too, since the part's code takes no part in the profile's
        // decision.
        EXPECT_TRUE(editor->canCommitProfile());
        // Widget 7 is missing on purpose: the part announces its own widget 6 and key 13 and
        // nothing of the profile's.
        EXPECT_EQ(seen(), (Timeline{"w6", "k13"}));
    }
}

TEST_F(ProfileEditorTest, CanCommitProfileFollowsTheFiveFieldsAndClearContextResetsSilently) {
    editor->validateNickname("");
    editor->validateIntroduction("fine");
    // One failing field is enough to block the commit, although the introduction validated after
    // it is fine.
    EXPECT_FALSE(editor->canCommitProfile());
    editor->validateNickname("Lark");
    EXPECT_TRUE(editor->canCommitProfile());
    editor->validateTwitterName(std::string(40, 't'));
    // Leaves the part's code at 3, so that clearContext() has a failing part to reset as well as a
    // failing profile field.
    editor->validatePart("", "");
    EXPECT_FALSE(editor->canCommitProfile());
    seen();
    // Puts the six codes back to 0 without a widget or a key, so a page that waits for
    // announcements does not learn of the reset from it.
    editor->clearContext();
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(editor->canCommitProfile());
    EXPECT_TRUE(editor->canCommitPart());
    EXPECT_EQ(seen(), Timeline{});
}

TEST_F(ProfileEditorTest, AProfileUploadReportsItsOutcomeAndClearsTheEditFlagOnlyWithAVisibility) {
    // The introduction is a number where a text belongs. That one field is left out and the rest
    // of the object is still uploaded.
    editor->uploadProfile(R"({"nickname":"New Lark","visibility":"open","introduction":5})");
    ASSERT_EQ(access->profiles.size(), 1U);
    EXPECT_EQ(access->profiles[0].nickname, "New Lark");
    EXPECT_EQ(access->profiles[0].visibility, ProfileVisibility::open);
    EXPECT_FALSE(access->profiles[0].introduction.has_value());
    EXPECT_TRUE(access->answer("profile"));
    EXPECT_EQ(seen(), Timeline{"k7"});
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(8, kNone)});
    // The navigator is told false once the upload that carried a visibility has succeeded.
    EXPECT_EQ(neighbours->navigator->should_edit, std::vector<bool>{false});

    // A second attempt of the same request is handled on its own: a failure this time.
    EXPECT_FALSE(access->answer("profile", "", -1));
    // A failure posts no bus key; the outcome notification is its sole trace.
    EXPECT_EQ(seen(), Timeline{});
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(8, kActionFailure)});

    // No visibility, or one that names none: the flag is left alone.
    for (const char* json : {R"({"nickname":"x"})", R"({"visibility":"secret"})"}) {
        // "secret" names no visibility, yet the upload goes out and succeeds; it just carries no
        // visibility, so the navigator hears nothing.
        editor->uploadProfile(json);
        EXPECT_TRUE(access->answer("profile"));
        EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(8, kNone)});
    }
    // Still the single entry from the first upload: neither the failed attempt nor the two uploads
    // of the loop added one.
    EXPECT_EQ(neighbours->navigator->should_edit, std::vector<bool>{false});
    // The service's own error in the answer fails as a transport failure does.
    editor->uploadProfile("{}");
    WebResponse refused;
    refused.error.failed = 1;
    EXPECT_FALSE(access->pending["profile"](refused));
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(8, kActionFailure)});
    // Both keys belong to the two successful uploads of the loop. outcomes() delivered them
    // without removing them from the timeline, and the refused answer added none.
    EXPECT_EQ(seen(), (Timeline{"k7", "k7"}));
}

TEST_F(ProfileEditorTest, UploadTextsThatAreNoObjectUploadNothingAndEmptyOnesUploadNoField) {
    // "42" and the quoted text are valid JSON but no object, and are treated like broken text: no
    // request is sent and no failure is reported.
    for (const char* unreadable : {"", "not json", "\"text\"", "42", "{\"nickname\":", "\xFF\xFE{"}) {
        editor->uploadProfile(unreadable);
        editor->uploadPart(unreadable);
    }
    EXPECT_TRUE(access->requested.empty());
    EXPECT_EQ(outcomes(), std::vector<std::string>{});
    // Arrays get through where plain values do not. They hold no named fields, so the result is an
    // upload with nothing set, the same as for {}.
    for (const char* empty : {"{}", "[]", "[1,2]"}) {
        editor->uploadProfile(empty);
    }
    ASSERT_EQ(access->profiles.size(), 3U);
    for (const ProfileParameter& profile : access->profiles) {
        EXPECT_EQ(JsonSerializer::serialize(profile), "");
    }
    // Uploading does not run the validators, so the codes stay as they were.
    EXPECT_EQ(codes(), (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(ProfileEditorTest, APartUploadReportsKeyNineAndWidgetNine) {
    editor->uploadPart(R"({"part":"custom","customPart":"Theremin"})");
    ASSERT_EQ(access->parts.size(), 1U);
    EXPECT_EQ(access->parts[0].customPart, "Theremin");
    EXPECT_TRUE(access->answer("part"));
    EXPECT_EQ(seen(), Timeline{"k9"});
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(9, kNone)});
    // The same pending request is answered a second time, now as a failure, and is reported anew.
    EXPECT_FALSE(access->answer("part", "", -403));
    EXPECT_EQ(seen(), Timeline{});
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(9, kActionFailure)});
}

TEST_F(ProfileEditorTest, TheLinkOpensOnlyAnHttpsAddressOnTheMainThread) {
    struct Case {
        const char* body;
        bool answered;
        std::vector<std::string> opened;
        std::vector<std::string> reported;
    };
    // A successful link opens the address and reports no outcome. A readable answer whose address
    // is missing, empty, not a text, not https or without a host is reported as a failure. A body
    // that is no JSON opens nothing either, but it is the one row with no report.
    const Case cases[] = {
        {R"({"url":"https://127.0.0.1:4443/authorize?t=1"})",
         true,
         {"https://127.0.0.1:4443/authorize?t=1"},
         {}},
        {R"({})", false, {}, {outcome(10, kActionFailure)}},
        {R"({"url":""})", false, {}, {outcome(10, kActionFailure)}},
        {R"({"url":"file:///etc/passwd"})", false, {}, {outcome(10, kActionFailure)}},
        {R"({"url":"http://127.0.0.1/authorize"})", false, {}, {outcome(10, kActionFailure)}},
        {R"({"url":"https://"})", false, {}, {outcome(10, kActionFailure)}},
        {R"({"url":5})", false, {}, {outcome(10, kActionFailure)}},
        {"not json", false, {}, {}},
    };
    for (const Case& c : cases) {
        editor->linkTwitter();
        EXPECT_EQ(access->answer("link", c.body), c.answered) << c.body;
        // Nothing reaches the navigator from the web client's thread: only once the main thread runs.
        EXPECT_TRUE(neighbours->navigator->opened.empty()) << c.body;
        // outcomes() runs the main queue, and that is what lets the address reach the navigator;
        // the check for an empty list has to stand before it and the check of the opened address
        // after it.
        EXPECT_EQ(outcomes(), c.reported) << c.body;
        EXPECT_EQ(neighbours->navigator->opened, c.opened) << c.body;
        EXPECT_EQ(seen(), Timeline{}) << c.body;
        neighbours->navigator->opened.clear();
    }
    editor->linkTwitter();
    EXPECT_FALSE(access->answer("link", "", -1));
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(10, kActionFailure)});
}

TEST_F(ProfileEditorTest, UnlinkReportsKeyElevenAndWidgetEleven) {
    editor->unlinkTwitter();
    EXPECT_TRUE(access->answer("unlink"));
    EXPECT_EQ(seen(), Timeline{"k11"});
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(11, kNone)});
    EXPECT_FALSE(access->answer("unlink", "", -500));
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(11, kActionFailure)});
}

TEST_F(ProfileEditorTest, RequestsTheWebClientRefusesReportFailureAtOnce) {
    // The fake now refuses requests, so no answer will ever arrive and the failure has to come
    // from the call itself.
    access->queues = false;
    editor->uploadProfile("{}");
    editor->uploadPart(R"({"part":"bass"})");
    editor->linkTwitter();
    editor->unlinkTwitter();
    // One failure for each call, in the order of the calls, with the same widget numbers that
    // answered requests use.
    EXPECT_EQ(outcomes(),
              (std::vector<std::string>{outcome(8, kActionFailure), outcome(9, kActionFailure),
                                        outcome(10, kActionFailure), outcome(11, kActionFailure)}));
    EXPECT_EQ(seen(), Timeline{});
}

TEST_F(ProfileEditorTest, AnswersOnTheWebClientsThreadMeetValidationsOnTheMainThread) {
    editor->uploadProfile(R"({"visibility":"open"})");
    editor->linkTwitter();
    // Copied out of the fake, so the worker calls its own callbacks and does not touch the access
    // object's map.
    const WebResultCallback upload = access->pending["profile"];
    const WebResultCallback link = access->pending["link"];
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            upload(WebResponse{0, {}, "{}"});
            link(WebResponse{0, {}, R"({"url":"https://127.0.0.1/a"})"});
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The lengths run from 0 to 69 and start again, so the nickname moves between codes 1, 0
        // and 2 while the answers come in.
        editor->validateNickname(std::string(static_cast<std::size_t>(i % 70), 'n'));
        queue->runPending();
    }
    worker.join();
    // After the join no further answer can be posted, so this run delivers whatever the loop had
    // not yet reached.
    queue->runPending();
    // One opening for each of the 200 link answers: none is lost or merged with another.
    EXPECT_EQ(neighbours->navigator->opened.size(), 200U);
    EXPECT_EQ(neighbours->navigator->should_edit, std::vector<bool>(200, false));
    EXPECT_EQ(editor->getNicknameValidation(), 0);  // the last nickname had 59 bytes
}

TEST_F(ProfileEditorTest, AnswersAfterTheEditorOrItsNeighboursWentReportNothing) {
    editor->uploadProfile(R"({"visibility":"hidden"})");
    editor->linkTwitter();
    // Drops the fixture's reference to the neighbours while two requests are still waiting for
    // their answers.
    neighbours.reset();
    EXPECT_TRUE(access->answer("profile"));
    EXPECT_TRUE(access->answer("link", R"({"url":"https://127.0.0.1/a"})"));
    // The profile's outcome does not depend on the neighbours and still arrives; the link has
    // nowhere to open and reports neither success nor failure.
    EXPECT_EQ(outcomes(), std::vector<std::string>{outcome(8, kNone)});
    editor->unlinkTwitter();
    // The pending unlink answer now finds no editor: it returns false and posts nothing.
    editor.reset();
    EXPECT_FALSE(access->answer("unlink"));
    EXPECT_EQ(outcomes(), std::vector<std::string>{});
    // The key is from the profile answer above, since this is the first call of seen() in the
    // test; the unlink answer left no k11.
    EXPECT_EQ(seen(), Timeline{"k7"});
}

}  // namespace
