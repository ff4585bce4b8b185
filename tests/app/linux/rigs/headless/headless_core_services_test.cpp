// veltrano-headless --core as a process, driven by page commands (svc BASE64) on its standard input:
// the System, Settings, Preferences and Toolbox services reach the real engine and managers, and the
// pages learn the changes from the core's notifications ("core JSON" lines).

#include <Base64Codec.h>
#include <ChildProcess.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using VELTRANO::TestBridge::ChildProcess;

constexpr const char* kSystem = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5";
constexpr const char* kSettings = "D1B3B330-858F-4CB8-9FF9-F5D3EB526627";
constexpr const char* kPreferences = "26E6C333-5A11-4D69-882E-97DC56DE41F2";
constexpr const char* kToolbox = "87527A9D-3C17-4153-BE5B-402A03ABACA9";
constexpr const char* kAudioDevice = "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B";
constexpr const char* kNews = "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D";

/** One page command as the shell hands it over: the Base64 text of its JSON. */
std::string command(const char* service_id, int widget_id, int transaction_id, int operation,
                    const std::string& value_json = {}, const std::string& entity_id = {}) {
    std::string json = std::string("{\"serviceId\": \"") + service_id +
                       "\", \"widgetId\": " + std::to_string(widget_id) + ", \"entityId\": \"" + entity_id +
                       "\", \"transactionId\": " + std::to_string(transaction_id) +
                       ", \"operation\": " + std::to_string(operation);
    if (!value_json.empty()) {
        json += ", \"value\": " + value_json;
    }
    return "svc " + VELTRANO::Base64Codec::encode(json + "}");
}

class HeadlessCoreServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        std::ofstream(m_folder.file("deployment.json")) << "{}\n";
        const std::string home = (m_folder.path() / "home").string();
        std::filesystem::create_directories(home);
        m_run.feedInput();
        ASSERT_TRUE(m_run.start({VELTRANO_HEADLESS_PROGRAM, "--core"},
                                {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                 "VELTRANO_DEPLOYMENT_FILE=" + m_folder.file("deployment.json"),
                                 "VELTRANO_SHM_PREFIX=hs" + std::to_string(::getpid()) + "_"},
                                m_folder.file("stderr")));
        std::string line;
        ASSERT_TRUE(m_run.readUntil("started", &line, 120s)) << errors();
    }
    void TearDown() override {
        m_run.signal(SIGTERM);
        int code = -1;
        EXPECT_TRUE(m_run.wait(120s, &code));
        EXPECT_EQ(code, 0) << errors();
    }

    std::string errors() const {
        std::ifstream in(m_folder.file("stderr"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    /** Reads lines until a "core" notification holds every part; false at the end or after 60 s. */
    bool awaitCore(std::initializer_list<std::string> parts, std::string* found = nullptr) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        std::string line;
        while (std::chrono::steady_clock::now() < until) {
            if (!m_run.readLine(&line, 1s)) {
                continue;
            }
            bool all = line.rfind("core ", 0) == 0;
            for (const std::string& part : parts) {
                all = all && line.find(part) != std::string::npos;
            }
            if (all) {
                if (found != nullptr) {
                    *found = line;
                }
                return true;
            }
        }
        return false;
    }

    veltrano_test::TempFolder m_folder{"veltrano-headless-services"};
    ChildProcess m_run;
};

TEST_F(HeadlessCoreServices, AMicrophoneFractionReachesTheEngineAndComesBackThroughTheWidgetBridge) {
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 5, 2, "0.5")));
    // The engine's widget 6 changed to 108 of 216: the bridge posts it as 0.5, not as an answer.
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kSystem + "\"", "\"widgetId\": 6,",
                           "\"transactionId\": -1,", "\"value\": 0.5"}))
        << errors();
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 6, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 6,", "\"code\": 0,", "\"value\": 0.5"}));
    // The fraction read back sets the same step: the default 127 stays 127.
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 7, 2, "0.5879629629629629")));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 7,", "\"code\": 0,"}));
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 10, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 10,", "\"value\": 0.5879629629629629"}));
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 8, 1)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 8,", "\"defaultValue\": 127", "\"upperBound\": 216"}));
    ASSERT_TRUE(m_run.writeLine(command(kSystem, 6, 9, 2, "1")));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 9,", "\"code\": 8,"}));
}

TEST_F(HeadlessCoreServices, ABufferSizeSetByAPageIsBroadcastWithTheSizesOfTheList) {
    // Row 2 of the stand-in's list is 256 frames; the engine announces the list once the driver took it.
    ASSERT_TRUE(m_run.writeLine(command(kAudioDevice, 6, 31, 2, "2")));
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kAudioDevice + "\"", "\"widgetId\": 6,",
                           "\"transactionId\": -1,", "\"value\": 2", "\"256\""}))
        << errors();
    EXPECT_TRUE(awaitCore({"\"transactionId\": 31,", "\"code\": 0,"}));
    ASSERT_TRUE(m_run.writeLine(command(kAudioDevice, 6, 32, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 32,", "\"value\": 2"}));
}

TEST_F(HeadlessCoreServices, TheNewsServiceAnswersFromTheCoresProviders) {
    // Nobody signed in: the providers hold nothing yet, and the service still answers every widget.
    ASSERT_TRUE(m_run.writeLine(command(kNews, 2, 31, 0)));
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kNews + "\"", "\"transactionId\": 31,",
                           "\"code\": 0,", "\"value\": \"\""}))
        << errors();
    ASSERT_TRUE(m_run.writeLine(command(kNews, 8, 32, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 32,", "\"code\": 0,", "\"value\": []"}));
    ASSERT_TRUE(m_run.writeLine(command(kNews, 9, 33, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 33,", "\"code\": 9,"}));
    ASSERT_TRUE(m_run.writeLine(command(kNews, 1, 34, 2, "1")));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 34,", "\"code\": 8,"}));
}

TEST_F(HeadlessCoreServices, AToolboxReloadAnnouncesTheNewCatalog) {
    ASSERT_TRUE(m_run.writeLine(command(kToolbox, 1, 11, 2)));
    std::string announced;
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kToolbox + "\"", "\"widgetId\": 2,",
                           "\"transactionId\": -1,", "\"value\": \"{\\n\\\"catalog\\\": [\\n"},
                          &announced))
        << errors();
    // The three built-in tools, with their dependencies as key-value arrays.
    for (const char* tool : {"81C82FDD-42CC-4C17-ADE5-E5759D7F1607", "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6",
                             "5371CF4B-719A-4C85-B056-938642B3F99D"}) {
        EXPECT_NE(announced.find(tool), std::string::npos) << tool;
    }
    EXPECT_NE(announced.find("\\\"dependencies\\\": []"), std::string::npos) << announced;
    EXPECT_TRUE(awaitCore({"\"transactionId\": 11,", "\"code\": 0,"}));
}

TEST_F(HeadlessCoreServices, ThePreferencesAndTheSettingsPanelAnswerThroughTheirManagers) {
    ASSERT_TRUE(m_run.writeLine(command(kPreferences, 2, 21, 2, "false", "tool-1")));
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kPreferences + "\"", "\"widgetId\": 2,",
                           "\"entityId\": \"tool-1\",", "\"transactionId\": -1,", "\"value\": false"}))
        << errors();
    EXPECT_TRUE(awaitCore({"\"transactionId\": 21,", "\"code\": 0,"}));
    ASSERT_TRUE(m_run.writeLine(command(kPreferences, 9, 22, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 22,", "\"state\": 2,", "\"value\": true"}));

    // No value toggles the hidden panel open: the engine reports it, and the pages learn it from widget 1.
    ASSERT_TRUE(m_run.writeLine(command(kSettings, 1, 23, 2)));
    EXPECT_TRUE(awaitCore({std::string("\"serviceId\": \"") + kSettings + "\"", "\"widgetId\": 1,",
                           "\"transactionId\": -1,", "\"value\": true"}))
        << errors();
    ASSERT_TRUE(m_run.writeLine(command(kSettings, 1, 24, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 24,", "\"value\": true"}));
    ASSERT_TRUE(m_run.writeLine(command(kSettings, 4, 25, 0)));
    EXPECT_TRUE(awaitCore({"\"transactionId\": 25,", "\"code\": 4,"}));
}

}  // namespace
