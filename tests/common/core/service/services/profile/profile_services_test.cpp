// The "Profile" and "ProfileEditor" services over the real profile manager and profile editor, whose web
// requests the test answers, reached through a core-context fake; and their answers once the core has
// neither.

#include <ProfileFakes.h>

#include <CoreContextDataSource.h>
#include <Identifier.h>
#include <ManualMainQueue.h>
#include <ProfileContextDataSource.h>
#include <ProfileEditor.h>
#include <ProfileEditorService.h>
#include <ProfileManager.h>
#include <ProfileService.h>
#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// One manager and one editor each serve as both data source and delegate, so what an action
// changes is what the next read sees. Both pointers are public: SetUp fills them, and a test can
// reset them to get a living core whose accessors answer null.
class Core final : public veltrano_test::EmptyCoreContext, public ProfileContextDataSource {
public:
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return manager; }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return manager; }
    std::shared_ptr<ProfileEditorDataSource> profileEditorDataSource() const override { return editor; }
    std::shared_ptr<ProfileEditorDelegate> profileEditorDelegate() const override { return editor; }
    std::shared_ptr<ProfileManager> manager;
    std::shared_ptr<ProfileEditor> editor;
};

// Gives the manager its navigator, kept as a member so that the same one is handed out on each
// call.
class Neighbours final : public ProfileManagerDependency {
public:
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<veltrano_test::RecordingNavigator> navigator =
        std::make_shared<veltrano_test::RecordingNavigator>();
};

// The raw strings join into one JSON text. Its user id matches the one SetUp gives the manager,
// and a test below searches it for "open" and "version":2 by exact spelling, so a change of
// spacing or value here breaks that test.
const std::string kProfile =
    R"({"userId":"user-7","idProvider":"hvid-jp","nickname":"Lark","profileText":"Plays","publishStatus":"open",)"
    R"("avatar":{"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}},"socialLinks":{"twitter":"lark"},)"
    R"("profileLinked":{"type":"twitter","linkNickname":true,"linkImage":false,"accountName":"lark"},)"
    R"("autoTweet":{"roomCreated":false},"favoriteProducts":[],"favoriteGenres":["jazz"],"favoriteUsers":[],)"
    R"("blockedUsers":[],"isBeginner":false,"lastPlayedPart":{"part":"bass"},"languages":["en"],)"
    R"("currentState":{"state":"online"},"updatedAt":1700000000,"version":2,"customPartHistory":[]})";

class ProfileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the manager and editor are made, so that work they hand to the main
        // queue goes to the test's own. The returned queue is kept because the installation is
        // global to the process.
        m_previous = MainQueue::install(queue);
        core->manager = std::make_shared<ProfileManager>(neighbours, downloads, nullptr);
        core->manager->setUserId("user-7");
        core->editor = std::make_shared<ProfileEditor>(editor_neighbours, uploads, nullptr);
        profile->initialize(nullptr);
        // Both services get the same core, but through separate calls, since each keeps its own
        // link to it.
        profile->setCoreContextDataSource(core);
        editor->setCoreContextDataSource(core);
    }
    void TearDown() override {
        // Shut down first, while it is still the installed queue; then the previous one is put
        // back so that later tests do not meet this one.
        queue->shutdown();
        MainQueue::install(m_previous);
    }

    // The entity id is a word that no expected answer contains: the Profile service chooses by
    // widget alone.
    ServiceValueResult profileValue(int32_t widget) { return profile->value(widget, "ignored"); }

    // These members are initialized in order of declaration, before SetUp runs. The broadcaster
    // named sent must therefore stay above the two services, which receive it in their
    // constructors.
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<veltrano_test::ProfileDownloads> downloads =
        std::make_shared<veltrano_test::ProfileDownloads>();
    std::shared_ptr<veltrano_test::ProfileEditorAccess> uploads =
        std::make_shared<veltrano_test::ProfileEditorAccess>();
    std::shared_ptr<Neighbours> neighbours = std::make_shared<Neighbours>();
    std::shared_ptr<veltrano_test::ProfileEditorNeighbours> editor_neighbours =
        std::make_shared<veltrano_test::ProfileEditorNeighbours>();
    std::shared_ptr<Core> core = std::make_shared<Core>();
    std::shared_ptr<veltrano_test::RecordingBroadcaster> sent =
        std::make_shared<veltrano_test::RecordingBroadcaster>();
    std::shared_ptr<ProfileService> profile = std::make_shared<ProfileService>(sent, nullptr);
    std::shared_ptr<ProfileEditorService> editor = std::make_shared<ProfileEditorService>(sent, nullptr);

private:
    std::shared_ptr<MainQueue> m_previous;
};

/** An answer: a value, none (neither value nor error), or an error code. */
struct Expected {
    // When this is set, expect() requires error code 0 and does not look at the error member.
    std::optional<ServiceValue> value;
    // Left empty together with value, it means that the result must carry no error at all, which
    // differs from an error with code 0.
    std::optional<int32_t> error;
};

// Turns the three kinds of answer into one comparison. A row {"Lark", {}} demands the value and
// code 0, {nullopt, nullopt} demands that both are absent, and {nullopt, code} demands that code
// without a value. A result with a value but no error object would fail.
void expect(const ServiceValueResult& result, const Expected& expected, const std::string& what) {
    EXPECT_EQ(result.value, expected.value) << what;
    EXPECT_EQ(result.error ? std::optional<int32_t>(result.error->code) : std::nullopt,
              expected.value ? std::optional<int32_t>(0) : expected.error)
        << what;
}

TEST_F(ProfileServicesTest, TheProfileServiceReadsTheManagerByWidget) {
    EXPECT_EQ(profile->id(), "DACA6771-F9B1-45A1-8251-747EBE10E6B6");
    EXPECT_EQ(profile->name(), "Profile");
    EXPECT_EQ(profile->version(), "2.0.0");
    // Before any profile: the part widgets answer "", the optional fields no value.
    expect(profileValue(25), {ServiceValue{std::string()}, {}}, "part before a profile");
    expect(profileValue(26), {ServiceValue{std::string()}, {}}, "custom part before a profile");
    expect(profileValue(10), {std::nullopt, std::nullopt}, "nickname before a profile");
    // Widget 7 has no value, also while its act downloads the profile.
    EXPECT_EQ(profile->act(7, "", ServiceValue{}).code, 0);
    // The action started exactly one download, which stays open until answer() is called; the
    // loading checks below depend on that gap.
    EXPECT_EQ(downloads->requested, std::vector<std::string>{"profile"});
    expect(profileValue(6), {ServiceValue{int64_t{1}}, {}}, "status while loading");
    expect(profileValue(7), {std::nullopt, ServiceError::hasNoValue.code}, "widget 7 while loading");
    // Completes the download. The status falls from 1 back to 0, and the table below reads what
    // this text contains.
    downloads->answer("profile", kProfile);

    struct Case {
        int32_t widget;
        Expected expected;
    };
    // Several rows can be traced into kProfile: 10 is the nickname "Lark", 11 the text "Plays", 9
    // the status "open", 13 the genre list with "jazz" and 25 the last played part "bass". Widgets
    // 21 and 22 have neither value nor error, while 0 and 27 are unknown ids and do get an error.
    const Case cases[] = {
        {6, {ServiceValue{int64_t{0}}, {}}},
        {8, {ServiceValue{std::string("user-7")}, {}}},
        {9, {ServiceValue{std::string("open")}, {}}},
        {10, {ServiceValue{std::string("Lark")}, {}}},
        {11, {ServiceValue{std::string("Plays")}, {}}},
        {12, {ServiceValue{false}, {}}},
        {13, {ServiceValue{std::vector<std::string>{"jazz"}}, {}}},
        {25, {ServiceValue{std::string("bass")}, {}}},
        {16, {ServiceValue{true}, {}}},
        {17, {ServiceValue{true}, {}}},
        {18, {ServiceValue{false}, {}}},
        {20, {ServiceValue{std::string("lark")}, {}}},
        {21, {std::nullopt, std::nullopt}},
        {22, {std::nullopt, std::nullopt}},
        {0, {std::nullopt, ServiceError::unknownWidgetId.code}},
        {27, {std::nullopt, ServiceError::unknownWidgetId.code}},
    };
    for (const Case& c : cases) {
        expect(profileValue(c.widget), c.expected, "widget " + std::to_string(c.widget));
    }
    // A visibility the service does not know: no value, no error.
    EXPECT_TRUE(profile->act(6, "", ServiceValue{}) == ServiceError::none);
    // A changed copy, since kProfile is shared and constant.
    std::string secret = kProfile;
    // The length 6 covers the word and its two quotation marks. If the text were not found,
    // replace() would throw for a position past the end.
    secret.replace(secret.find("\"open\""), 6, "\"secret\"");
    // Here 11 is the length of "version":2 with its quotation marks, so the digit is replaced
    // along with the key.
    secret.replace(secret.find("\"version\":2"), 11, "\"version\":3");
    downloads->answer("profile", secret);
    // The earlier "open" must not linger once a profile with another visibility has arrived.
    expect(profileValue(9), {std::nullopt, std::nullopt}, "unknown visibility");
}

TEST_F(ProfileServicesTest, TheProfileServiceOffersTheDictionaryKeysAndActsOnlyOnSixAndSeven) {
    // Asked before any dictionary was downloaded: the appendix exists all the same, with an empty
    // list of options instead of an error.
    const ServiceAppendixResult genres = profile->appendix(13, "");
    ASSERT_TRUE(genres.appendix.has_value());
    EXPECT_EQ(genres.appendix->options, ServiceValueOptions{std::vector<std::string>{}});
    EXPECT_FALSE(genres.appendix->range.has_value());
    EXPECT_FALSE(genres.appendix->defaultValue.has_value());
    // Asserted because the answer below needs a started download to complete.
    ASSERT_TRUE(core->manager->downloadPartDictionary());
    downloads->answer(
        "parts",
        R"({"parts":[{"key":"bass","dictionary":{"en":"Bass"}},{"key":"custom","dictionary":{"en":"Own"}}]})");
    const ServiceAppendixResult parts = profile->appendix(25, "");
    ASSERT_TRUE(parts.appendix.has_value());
    // The options are the keys in the order of the dictionary. The display names "Bass" and "Own"
    // are left out.
    EXPECT_EQ(parts.appendix->options, ServiceValueOptions{(std::vector<std::string>{"bass", "custom"})});
    // 4 and 26 are known widgets without an appendix, whereas 27 lies past the last known one, so
    // the two errors must not be mixed up.
    EXPECT_EQ(profile->appendix(4, "").error->code, ServiceError::hasNoAppendix.code);
    EXPECT_EQ(profile->appendix(26, "").error->code, ServiceError::hasNoAppendix.code);
    EXPECT_EQ(profile->appendix(27, "").error->code, ServiceError::unknownWidgetId.code);
    // The same distinction for actions: 1 and 26 exist but only offer reading, and -1 does not
    // exist.
    EXPECT_TRUE(profile->act(1, "", ServiceValue{}) == ServiceError::hasNoAction);
    EXPECT_TRUE(profile->act(26, "", ServiceValue{}) == ServiceError::hasNoAction);
    EXPECT_TRUE(profile->act(-1, "", ServiceValue{}) == ServiceError::unknownWidgetId);
}

TEST_F(ProfileServicesTest, TheEditorServiceMapsWidgetsToTheEditor) {
    EXPECT_EQ(editor->id(), "B245D9A1-D161-4B49-A508-60ADB768D795");
    EXPECT_EQ(editor->name(), "ProfileEditor");
    // Starting point for the steps below, which build on one another: nothing has been entered,
    // the nickname code is 0 and committing is allowed.
    expect(editor->value(7, ""), {ServiceValue{true}, {}}, "new editor may commit");
    expect(editor->value(1, ""), {ServiceValue{int64_t{0}}, {}}, "new nickname code");
    // 8 and 11 take actions but have nothing to read; 0 and 12 are the ids just outside the range
    // of 1 to 11.
    expect(editor->value(8, ""), {std::nullopt, ServiceError::hasNoValue.code}, "widget 8");
    expect(editor->value(11, ""), {std::nullopt, ServiceError::hasNoValue.code}, "widget 11");
    expect(editor->value(0, ""), {std::nullopt, ServiceError::unknownWidgetId.code}, "widget 0");
    expect(editor->value(12, ""), {std::nullopt, ServiceError::unknownWidgetId.code}, "widget 12");

    EXPECT_TRUE(editor->act(1, "", ServiceValue{int64_t{5}}) == ServiceError::valueTypeMismatch);
    // Asked of the editor itself, to show that the rejected number did not reach it.
    EXPECT_EQ(core->editor->getNicknameValidation(), 0);
    // An action succeeds when its value has the right type, even if the content is not acceptable.
    // The 64 letters are taken, and the verdict is read back afterwards: widget 1 turns to 2 and
    // widget 7 to false.
    EXPECT_TRUE(editor->act(1, "", ServiceValue{std::string(64, 'n')}) == ServiceError::none);
    expect(editor->value(1, ""), {ServiceValue{int64_t{2}}, {}}, "long nickname code");
    expect(editor->value(7, ""), {ServiceValue{false}, {}}, "long nickname blocks");
    // For widget 6 the entity is the part's key and the value its custom name. "custom" with an
    // empty name gives code 1; an empty key gives code 3, although a name "x" comes with it.
    EXPECT_TRUE(editor->act(6, "custom", ServiceValue{std::string()}) == ServiceError::none);
    expect(editor->value(6, ""), {ServiceValue{int64_t{1}}, {}}, "custom part without a name");
    EXPECT_TRUE(editor->act(6, "", ServiceValue{std::string("x")}) == ServiceError::none);
    expect(editor->value(6, ""), {ServiceValue{int64_t{3}}, {}}, "no part");
    EXPECT_TRUE(editor->act(8, "", ServiceValue{true}) == ServiceError::valueTypeMismatch);
    EXPECT_TRUE(editor->act(9, "", ServiceValue{}) == ServiceError::valueTypeMismatch);
    // Up to here no web request has gone out: neither the local edits nor the mismatched values
    // for 8 and 9 cause one.
    EXPECT_TRUE(uploads->requested.empty());
    EXPECT_TRUE(editor->act(10, "", ServiceValue{}) == ServiceError::none);
    EXPECT_TRUE(editor->act(11, "", ServiceValue{int64_t{1}}) == ServiceError::none);
    EXPECT_TRUE(editor->act(8, "", ServiceValue{std::string("{}")}) == ServiceError::none);
    // The list follows the order of the three actions: 10 asks for "link", 11 for "unlink" and 8
    // for "profile".
    EXPECT_EQ(uploads->requested, (std::vector<std::string>{"link", "unlink", "profile"}));
    // Widget 7 can be read but not acted on, unlike 12, which is unknown.
    EXPECT_TRUE(editor->act(7, "", ServiceValue{}) == ServiceError::hasNoAction);
    EXPECT_TRUE(editor->act(12, "", ServiceValue{}) == ServiceError::unknownWidgetId);
    for (int32_t widget = 1; widget <= 11; ++widget) {
        EXPECT_EQ(editor->appendix(widget, "").error->code, ServiceError::hasNoAppendix.code) << widget;
    }
    EXPECT_EQ(editor->appendix(0, "").error->code, ServiceError::unknownWidgetId.code);
}

TEST_F(ProfileServicesTest, WithoutTheManagerOrEditorEachOperationNamesItsPlace) {
    // Only the core's pointers are dropped; the core itself lives on and its accessors now answer
    // null. The fixture's own editor member is the service and stays.
    core->manager.reset();
    core->editor.reset();
    struct Case {
        const char* what;
        ServiceError error;
        const char* message;
    };
    // All six calls run while this array is built, before the first check. Each uses a known
    // widget, so the missing manager or editor is the sole reason to fail. The two appendix rows
    // share one message; the other four are distinct.
    const Case cases[] = {
        {"profile value", *profile->value(1, "").error, "33C09C69-2A15-4726-A45A-563C488708A1"},
        {"profile appendix", *profile->appendix(13, "").error, "B4C32423-73CA-43B1-846E-143B317C9D44"},
        {"profile act", profile->act(6, "", ServiceValue{}), "7D2DF02A-4B7A-4A36-9EBA-0BD10D2EBE13"},
        {"editor value", *editor->value(7, "").error, "558A91B4-5E08-4CA8-BE32-4BE64B4D3FB5"},
        {"editor appendix", *editor->appendix(1, "").error, "B4C32423-73CA-43B1-846E-143B317C9D44"},
        {"editor act", editor->act(10, "", ServiceValue{}), "6EC6DD94-9AF4-4C40-9615-8E7B79882F03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.code, ServiceError::internal.code) << c.what;
        EXPECT_EQ(c.error.message, c.message) << c.what;
    }
    // The service's own accessors pass the missing manager on as null.
    EXPECT_EQ(profile->profileDataSource(), nullptr);
    EXPECT_EQ(profile->profileDelegate(), nullptr);
    // With an editor, widget 10 would have asked for "link"; without one, nothing may be sent.
    EXPECT_TRUE(uploads->requested.empty());
    // A core that is gone altogether answers alike.
    core.reset();
    // The messages are the same as for a core without a manager or editor, so a caller cannot tell
    // the two situations apart. This also shows that the services do not keep the core alive.
    EXPECT_EQ(profile->value(1, "").error->message, "33C09C69-2A15-4726-A45A-563C488708A1");
    EXPECT_EQ(editor->act(1, "", ServiceValue{std::string()}).message,
              "6EC6DD94-9AF4-4C40-9615-8E7B79882F03");
}

}  // namespace
