// The shell's way into the core: the core parameter it builds, the forwarding to the facade with and
// without a built core (a real engine and core), the deployment parameters and the content check.

#include <PlatformCore.h>
#include <QL2ConstParam.h>

#include <AccountDelegate.h>
#include <Base64Codec.h>
#include <Core.h>
#include <CoreContext.h>
#include <DeploymentParams.h>
#include <Identifier.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// Answers with a fixed address, so a test can tell that the text came through the account set on
// the core context. Names under .invalid are reserved and never resolve.
class FixedLoginAccount final : public AccountDelegate {
public:
    std::string generateLoginUri() override { return "https://login.invalid/start?country=JP"; }
};

// The core, the notification center and the main queue are shared by the whole process, so
// TearDown has to undo what a test did to them. The test without a built core relies on this: it
// expects no context at its start.
class PlatformCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        m_previous = MainQueue::install(m_queue);
        // Payloads arrive as Base64 and are stored decoded, so that tests can search the JSON
        // text. The callback holds `this` and must be removed before the fixture is destroyed.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            "core", [this](const std::string&, const std::string& payload) {
                m_messages.push_back(Base64Codec::decode(payload));
            });
        PlatformWidgetBroadcaster::setEnabled(true);
    }
    void TearDown() override {
        // A default-constructed instance reaches the same core, so the test needs not hand over
        // the one it used. The core is taken down while m_engine, whose address it was given,
        // still exists.
        PlatformCore platform_core;
        platform_core.finalizePhase1();
        platform_core.finalizePhase2();
        PlatformWidgetBroadcaster::setEnabled(false);
        // Runs what the finalization queued while the observer is still registered and m_messages
        // is alive. Only then is the observer removed and the queue shut down.
        m_queue->runPending();
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    /** Builds the whole core over the test's engine, as the shell does after the engine model exists. */
    PlatformCore buildCore() {
        // The engine context has to be in place before PlatformCore is constructed with a
        // parameter: without it that constructor leaves the core unbuilt, as the test without a
        // built core shows.
        Core::shared().initializeQLContext(&m_engine, nullptr);
        m_engine.SetWidgetBridge(&Core::shared());
        PlatformCoreParameter parameter;
        parameter.platform = "mac";
        // Both folders lie under the temporary one, so a test never writes to the user's real
        // settings or records.
        parameter.settingsDirectoryPath = (m_folder.path() / "settings").string();
        parameter.recordDirectoryPath = (m_folder.path() / "records").string();
        return PlatformCore(parameter);
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    NotificationCenter::ObserverId m_observer = 0;
    std::vector<std::string> m_messages;
    veltrano_test::TempFolder m_folder{"veltrano-platform-core"};
    QLApp_ m_engine;
};

// Platform, language and version are converted to optional values, while the other texts pass
// through unchanged.
TEST_F(PlatformCoreTest, TheCoreParameterKeepsOnlyWhatTheCoreKnows) {
    struct Case {
        const char* platform;
        std::optional<Platform> expected_platform;
        const char* language;
        std::optional<Language> expected_language;
        const char* version;
        std::optional<Version> expected_version;
    };
    const std::vector<Case> cases = {
        {"mac", Platform::mac, "ja", Language::japanese, "2.1.7", Version(2, 1, 7)},
        {"win", Platform::win, "en", Language::english, "3", Version(3, 0, 0)},
        {"android", Platform::android, "ko", Language::korean, "1.2.3.4", Version(1, 2, 3)},
        {"ios", Platform::ios, "en", Language::english, "0.0.1", Version(0, 0, 1)},
        {"Mac", std::nullopt, "JA", std::nullopt, "x.1", std::nullopt},
        {"linux", Platform::linux, "de", std::nullopt, "1..3", std::nullopt},
        {"Linux", std::nullopt, "en", Language::english, "1", Version(1, 0, 0)},
        {"", std::nullopt, "", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        PlatformCoreParameter given;
        given.platform = c.platform;
        given.language = c.language;
        given.appVersion = c.version;
        given.osVersion = "Debian 12";
        given.settingsDirectoryPath = "/settings";
        given.recordDirectoryPath = "/records";
        given.i18nTweetTemplate = "Playing in %s";
        given.i18nEllipsis = "...";
        const CoreParameter made = PlatformCore::toCoreParameter(given);
        EXPECT_EQ(made.platform, c.expected_platform);
        EXPECT_EQ(made.language, c.expected_language);
        EXPECT_EQ(made.application_version, c.expected_version);
        EXPECT_EQ(made.os_version, "Debian 12");
        EXPECT_EQ(made.settings_directory, "/settings");
        EXPECT_EQ(made.record_directory, "/records");
        EXPECT_EQ(made.tweet_template, "Playing in %s");
        EXPECT_EQ(made.ellipsis, "...");
        // The conversion sets no logger.
        EXPECT_EQ(made.logger, nullptr);
    }
    const CoreParameter fresh = PlatformCore::toCoreParameter(PlatformCoreParameter{});
    // The parameter without any field set; one check covers the three optionals, as any of them
    // holding a value makes the expression true.
    EXPECT_FALSE(fresh.platform || fresh.language || fresh.application_version);
}

TEST_F(PlatformCoreTest, WithoutABuiltCoreEveryForwardAnswersEmpty) {
    PlatformCore platform_core;
    // Also shows that no core is left over from an earlier test.
    EXPECT_EQ(Core::shared().context(), nullptr);
    EXPECT_EQ(platform_core.runUriCommand(std::nullopt), "");
    EXPECT_EQ(platform_core.runUriCommand(std::string("veltrano2://joingroup?mode=1")), "");
    EXPECT_EQ(platform_core.generateLoginUri(), "");
    EXPECT_EQ(platform_core.getLogId(), "");
    // These calls return nothing to compare, so the check is that running the queue afterwards
    // brings no message.
    platform_core.login();
    platform_core.save();
    // Both texts are set, so this request is not one that the missing-text rule would stop.
    platform_core.request(Base64Codec::encode("{}"), std::string("tool"));
    m_queue->runPending();
    EXPECT_TRUE(m_messages.empty());

    // A core built without the engine context stays unbuilt: the same answers.
    PlatformCore unbuilt{PlatformCoreParameter{}};
    // A context now exists although the core is not built, so a null check alone does not tell
    // whether the core can be used; isInitialized does.
    ASSERT_NE(Core::shared().context(), nullptr);
    EXPECT_FALSE(Core::shared().context()->isInitialized());
    EXPECT_EQ(unbuilt.generateLoginUri(), "");
    EXPECT_EQ(unbuilt.runUriCommand(std::string("veltrano2://leavegroup")), "");
}

TEST_F(PlatformCoreTest, TheLoginAddressComesFromTheCoreContextsAccount) {
    PlatformCore platform_core = buildCore();
    const auto context = Core::shared().context();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->isInitialized());
    EXPECT_EQ(platform_core.generateLoginUri(), "");  // no account yet

    const auto account = std::make_shared<FixedLoginAccount>();
    context->setAccountDelegate(account);
    // The account is looked up at the time of the call: the same instance answered with an empty
    // text before the delegate was set.
    EXPECT_EQ(platform_core.generateLoginUri(), "https://login.invalid/start?country=JP");
    // Any instance reaches the same core.
    EXPECT_EQ(PlatformCore().generateLoginUri(), "https://login.invalid/start?country=JP");
}

TEST_F(PlatformCoreTest, APagesMessageReachesTheCoresServicesOnlyWhenBothTextsAreSet) {
    PlatformCore platform_core = buildCore();
    // The console service, asked for a member that has no console (the core has no studio yet).
    const std::string message = Base64Codec::encode(
        "{\"serviceId\": \"738AB7F6-13A2-4526-9111-00D78BCE733D\", \"widgetId\": 6, \"entityId\": "
        "\"nobody\", "
        "\"transactionId\": 3, \"operation\": 0}");
    // Building the core may already have queued messages. They are drained and dropped here, so
    // that the count of exactly one below belongs to the reply.
    m_queue->runPending();
    m_messages.clear();

    // Leaves out first the message, then the tool id. Neither call may produce even an error
    // reply.
    platform_core.request(std::nullopt, std::string("tool"));
    platform_core.request(message, std::nullopt);
    m_queue->runPending();
    EXPECT_TRUE(m_messages.empty());

    platform_core.request(message, Identifier::WebTool::system);
    m_queue->runPending();
    ASSERT_EQ(m_messages.size(), 1U);
    // The reply carries the request's transaction id, 3. These searches match the JSON text
    // itself, with its space after the colon and the newline between fields, so a change in the
    // writer's layout breaks them.
    EXPECT_NE(m_messages[0].find("\"transactionId\": 3,"), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[0].find("\"code\": 14,\n\"message\": \"CE103A71-FBB9-4242-B2E4-D0504885D0AC\""),
              std::string::npos)
        << m_messages[0];
}

TEST_F(PlatformCoreTest, TheSystemToolIdAndContentValidation) {
    EXPECT_EQ(PlatformCore::getSystemToolId(), "93166F10-210C-4F72-B409-BBD33A9E24AA");

    // A real page in a real folder: without a digest list for the tool it is still refused.
    const std::filesystem::path page = m_folder.path() / "index.html";
    // The temporary stream is closed at the end of the statement, so the page is complete on disk
    // before it is validated.
    std::ofstream(page) << "<html></html>\n";
    const std::string folder = m_folder.path().string();
    EXPECT_FALSE(PlatformCore::validateContent(folder, page.string(), PlatformCore::getSystemToolId()));
    EXPECT_FALSE(PlatformCore::validateContent(folder, page.string(), std::string("NO-SUCH-TOOL")));
    // The last three calls leave out folder, page and tool id in turn, with the other two kept as
    // in the first call.
    EXPECT_FALSE(PlatformCore::validateContent(std::nullopt, page.string(), PlatformCore::getSystemToolId()));
    EXPECT_FALSE(PlatformCore::validateContent(folder, std::nullopt, PlatformCore::getSystemToolId()));
    EXPECT_FALSE(PlatformCore::validateContent(folder, page.string(), std::nullopt));
}

TEST_F(PlatformCoreTest, DeploymentParametersAreReadFromTheNamedFile) {
    const std::filesystem::path file = m_folder.path() / "deployment.json";
    std::ofstream(file) << "{\"portcheck_server_1\": \"127.0.0.1\", \"request_secret\": \"\"}\n";
    // The file name is kept outside the fixture and outlives this test unless it is replaced.
    qlconstparam::setDeploymentFile(file.string());
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> expected;
    };
    // A parameter that is empty, absent or asked for without a name gives the same nullopt, so a
    // caller cannot tell these apart.
    const std::vector<Case> cases = {
        {std::string("portcheck_server_1"), std::string("127.0.0.1")},
        {std::string("request_secret"), std::nullopt},  // present but empty
        {std::string("no_such_parameter"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QL2ConstParam::getParam(c.name), c.expected) << c.name.value_or("(unset)");
    }
    // Drops the file name before the folder that holds the file is removed.
    qlconstparam::setDeploymentFile("");
}

}  // namespace
