// The launch system through the shell's entry: the parameter it passes on, the launch options read
// from a real "option.json", and the internal log started in its folder and ended at quit.

#include <PlatformLaunchSystem.h>

#include <LaunchOptionsFile.h>
#include <LaunchSystem.h>
#include <SettingSystem.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeOptions(const std::filesystem::path& folder, const veltrano_test::LaunchOptions& values) {
    ASSERT_TRUE(veltrano_test::writeLaunchOptions(folder, values));
}

class PlatformLaunchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.made()); }
    void TearDown() override { PlatformLaunchSystem::quit(); }

    veltrano_test::TempFolder m_folder{"veltrano-launch"};
};

TEST_F(PlatformLaunchTest, AFreshParameterPassesTenEmptyTextsAndAnEmptyList) {
    const LaunchParameter made = PlatformLaunchSystem::toLaunchParameter(PlatformLaunchParameter{});
    const std::vector<const std::string*> texts = {
        &made.app_version,
        &made.settings_directory,
        &made.v1_settings_directory,
        &made.option_directory,
        &made.internal_log_directory,
        &made.stored_access_token,
        &made.stored_refresh_token,
        &made.stored_country_code,
        &made.stored_last_creation_room_name,
        &made.stored_last_creation_room_password,
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(*texts[i], "") << i;
    }
    EXPECT_TRUE(made.stored_preferred_country_codes.empty());
}

TEST_F(PlatformLaunchTest, EveryFieldGoesToItsOwnPlace) {
    PlatformLaunchParameter given;
    given.appVersion = "2.3.4";
    given.settingsDirectoryPath = "/s";
    given.v1SettingsDirectoryPath = "/v1";
    given.optionDirectoryPath = "/o";
    given.internalLogDirectoryPath = "/l";
    given.storedAccessToken = "access";
    given.storedRefreshToken = "refresh";
    given.storedCountryCode = "JP";
    given.storedPreferredCountryCodes = std::vector<std::string>{"KR", "JP"};
    given.storedLastCreationRoomName = "room";
    given.storedLastCreationRoomPassword = "secret";
    const LaunchParameter made = PlatformLaunchSystem::toLaunchParameter(given);
    EXPECT_EQ(made.app_version, "2.3.4");
    EXPECT_EQ(made.settings_directory, "/s");
    EXPECT_EQ(made.v1_settings_directory, "/v1");
    EXPECT_EQ(made.option_directory, "/o");
    EXPECT_EQ(made.internal_log_directory, "/l");
    EXPECT_EQ(made.stored_access_token, "access");
    EXPECT_EQ(made.stored_refresh_token, "refresh");
    EXPECT_EQ(made.stored_country_code, "JP");
    EXPECT_EQ(made.stored_preferred_country_codes, (std::vector<std::string>{"KR", "JP"}));
    EXPECT_EQ(made.stored_last_creation_room_name, "room");
    EXPECT_EQ(made.stored_last_creation_room_password, "secret");
}

TEST_F(PlatformLaunchTest, LaunchReadsTheOptionsAndRunsTheInternalLogUntilQuit) {
    LaunchSystem& launch_system = LaunchSystem::shared();
    EXPECT_FALSE(launch_system.getWebApiUri());  // nothing loaded before the launch
    writeOptions(m_folder.path(), {{"webApiUri", SettingValue{std::string("https://127.0.0.1:8443/api/")}},
                                   {"websiteUri", SettingValue{int64_t{5}}}});
    PlatformLaunchParameter parameter;
    parameter.appVersion = "2.0.0";
    parameter.optionDirectoryPath = m_folder.path().string();
    // The log folder and its parents are made.
    const std::filesystem::path log_folder = m_folder.path() / "settings" / "_log";
    parameter.internalLogDirectoryPath = log_folder.string();
    PlatformLaunchSystem::launch(parameter);

    EXPECT_EQ(launch_system.getWebApiUri(), "https://127.0.0.1:8443/api/");
    EXPECT_FALSE(launch_system.getWebsiteUri());  // not a text
    ASSERT_TRUE(std::filesystem::is_directory(log_folder));

    PlatformLaunchSystem::quit();
    // Quitting wrote every queued line and the end mark before it returned.
    const std::string log = readFile(log_folder / "VTInternalLog0");
    EXPECT_NE(log.find("------- Start logging -------"), std::string::npos) << log;
    EXPECT_NE(log.find("------- End logging -------"), std::string::npos) << log;
    // The options stay readable after quit; a second quit does nothing.
    EXPECT_EQ(launch_system.getWebApiUri(), "https://127.0.0.1:8443/api/");
    PlatformLaunchSystem::quit();
}

TEST_F(PlatformLaunchTest, WithoutFoldersOrFilesNothingIsLoadedOrStarted) {
    writeOptions(m_folder.path(), {{"webApiUri", SettingValue{std::string("https://127.0.0.1/")}}});
    LaunchSystem launch_system;
    LaunchParameter parameter;
    parameter.option_directory = m_folder.path().string();
    launch_system.launch(parameter);
    ASSERT_EQ(launch_system.getWebApiUri(), "https://127.0.0.1/");

    // A launch from a fresh parameter drops the options loaded before and starts no log.
    launch_system.launch(PlatformLaunchSystem::toLaunchParameter(PlatformLaunchParameter{}));
    EXPECT_FALSE(launch_system.getWebApiUri());
    EXPECT_FALSE(launch_system.getWebsiteUri());

    // A folder without "option.json", or with a file that is not a settings file.
    const std::filesystem::path empty_folder = m_folder.path() / "empty";
    std::filesystem::create_directories(empty_folder);
    parameter.option_directory = empty_folder.string();
    launch_system.launch(parameter);
    EXPECT_FALSE(launch_system.getWebApiUri());
    std::ofstream(empty_folder / LaunchSystem::kOptionFileName) << "not json";
    launch_system.launch(parameter);
    EXPECT_FALSE(launch_system.getWebApiUri());

    // A log folder that cannot be made (a file is in the way) starts no log; the options still load.
    const std::filesystem::path blocked = m_folder.path() / "blocked";
    std::ofstream(blocked) << "file";
    parameter.option_directory = m_folder.path().string();
    parameter.internal_log_directory = (blocked / "_log").string();
    launch_system.launch(parameter);
    EXPECT_EQ(launch_system.getWebApiUri(), "https://127.0.0.1/");
    EXPECT_FALSE(std::filesystem::exists(blocked / "_log"));
    launch_system.quit();
}

}  // namespace
