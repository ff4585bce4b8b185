// The launch system over real files: the clean-up of "option.json" as it loads, the debug token minted
// by an independent issuer (Python's hmac and the openssl command) from the sample deployment file, and
// the launch order's effects on the settings folder and the internal log.

#include <DebugToken.h>
#include <DebugTokenMint.h>
#include <DeploymentParams.h>
#include <LaunchOptionsFile.h>
#include <LaunchSystem.h>
#include <LogUtility.h>
#include <SettingSystem.h>
#include <TempFolder.h>
#include <vtinternallog.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

const std::string kSampleDeployment =
    std::string(VELTRANO_TEST_DATA_DIR) + "/deployment/sample_deployment.json";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeOptions(const std::filesystem::path& folder, const veltrano_test::LaunchOptions& values) {
    ASSERT_TRUE(veltrano_test::writeLaunchOptions(folder, values));
}

/** A token from the independent issuer; `mode` is "", "--wrong-code" or "--long". */
std::string mint(const std::string& day, const std::string& mode = "") {
    return veltrano_test::mintDebugToken(kSampleDeployment, day, mode);
}

class LaunchSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        qlconstparam::setDeploymentFile(kSampleDeployment);
    }
    void TearDown() override {
        m_launch.quit();
        qlconstparam::setDeploymentFile(std::string());
        setDebugModeForLocalNetwork(0);
    }

    /** Launches with only the option folder. */
    void launchWith(const std::vector<std::pair<std::string, SettingValue>>& values) {
        writeOptions(m_folder.path(), values);
        LaunchParameter parameter;
        parameter.option_directory = m_folder.path().string();
        m_launch.launch(parameter);
    }

    veltrano_test::TempFolder m_folder{"veltrano-launch-system"};
    LaunchSystem m_launch;
};

struct OptionCase {
    const char* name;
    const char* key;
    SettingValue stored;
    SettingValue expected;  // monostate: absent
};

class LaunchOptionCleanUp : public LaunchSystemTest, public ::testing::WithParamInterface<OptionCase> {};

std::string threeByteCharacters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xE3\x81\x82";  // one hiragana letter, three bytes
    }
    return text;
}

const OptionCase kOptionCases[] = {
    {"WebApiSchemeOnly", "webApiUri", std::string("http://"),
     std::string("https://api.sample-deploy.invalid/v9/")},
    {"WebApiPlainHttp", "webApiUri", std::string("http://h"),
     std::string("https://api.sample-deploy.invalid/v9/")},
    {"WebApiHttpsGetsSlash", "webApiUri", std::string("https://h"), std::string("https://h/")},
    {"WebApiHttpsSchemeOnly", "webApiUri", std::string("https://"),
     std::string("https://api.sample-deploy.invalid/v9/")},
    {"WebsiteHttpKept", "websiteUri", std::string("http://h"), std::string("http://h/")},
    {"WebsiteSlashKept", "websiteUri", std::string("https://h/"), std::string("https://h/")},
    {"WebsiteNotAnAddress", "websiteUri", std::string("ftp://h"),
     std::string("https://www.sample-deploy.invalid/")},
    {"PortTooHigh", "nsgmServerPort", int64_t{65536}, int64_t{0}},
    {"PortNegative", "nsgmServerPort", int64_t{-1}, int64_t{0}},
    {"PortKept", "nsgmServerPort", int64_t{65535}, int64_t{65535}},
    {"RealmTooHigh", "nsgmRealmId", int64_t{7}, int64_t{4}},
    {"RealmNegative", "nsgmRealmId", int64_t{-1}, int64_t{4}},
    {"RealmKept", "nsgmRealmId", int64_t{2}, int64_t{2}},
    {"DscpTooHigh", "rtpDscp", int64_t{64}, int64_t{56}},
    {"DscpKept", "rtpDscp", int64_t{46}, int64_t{46}},
    {"AddressCutAtACharacter", "nsgmServerAddress", threeByteCharacters(100), threeByteCharacters(84)},
    {"WrongTypeIsAbsent", "nsgmServerPort", std::string("3478"), std::monostate{}},
    {"WrongTypeAddressIsAbsent", "webApiUri", int64_t{5}, std::monostate{}},
};

/** What the getter of `key` answers, as a setting value (monostate for none). */
SettingValue answer(const LaunchSystem& launch, const std::string& key) {
    const auto wrap = [](const auto& optional) -> SettingValue {
        if (!optional) {
            return std::monostate{};
        }
        using Held = std::decay_t<decltype(*optional)>;
        if constexpr (std::is_same_v<Held, int32_t>) {
            return int64_t{*optional};
        } else {
            return *optional;
        }
    };
    if (key == "webApiUri")
        return wrap(launch.getWebApiUri());
    if (key == "websiteUri")
        return wrap(launch.getWebsiteUri());
    if (key == "nsgmServerPort")
        return wrap(launch.getNsgmServerPort());
    if (key == "nsgmRealmId")
        return wrap(launch.getNsgmRealmId());
    if (key == "rtpDscp")
        return wrap(launch.getRtpDscp());
    if (key == "nsgmServerAddress")
        return wrap(launch.getNsgmServerAddress());
    return std::string("unknown key");
}

TEST_P(LaunchOptionCleanUp, TheGetterAnswersTheCleanedValue) {
    const OptionCase& c = GetParam();
    launchWith({{c.key, c.stored}});
    EXPECT_EQ(answer(m_launch, c.key), c.expected);
    if (const auto* text = std::get_if<std::string>(&c.expected);
        text != nullptr && c.key == std::string("nsgmServerAddress")) {
        EXPECT_EQ(text->size(), 252U);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, LaunchOptionCleanUp, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(LaunchSystemTest, TheOtherOptionsAreReadAsStoredAndUnsetBeforeLaunch) {
    EXPECT_FALSE(m_launch.getAppSyncHostName());
    EXPECT_FALSE(m_launch.isEnabledIpv6());
    launchWith({{"appSyncHostName", std::string("127.0.0.1:8443")},
                {"pcs1Address", std::string("p1")},
                {"pcs2Address", std::string("p2")},
                {"pcsPort", int64_t{0x1'0000'0005}},
                {"rs4Uri", std::string("https://r4/")},
                {"rs6Uri", std::string("https://r6/")},
                {"lineStatusUri", std::string("https://ls/")},
                {"updateCheckFileName", std::string("u.json")},
                {"isEnabledIpv6", false}});
    EXPECT_EQ(m_launch.getAppSyncHostName(), "127.0.0.1:8443");
    EXPECT_EQ(m_launch.getPcs1Address(), "p1");
    EXPECT_EQ(m_launch.getPcs2Address(), "p2");
    EXPECT_EQ(m_launch.getPcsPort(), 5);  // the low 32 bits
    EXPECT_EQ(m_launch.getRs4Uri(), "https://r4/");
    EXPECT_EQ(m_launch.getRs6Uri(), "https://r6/");
    EXPECT_EQ(m_launch.getLineStatusUri(), "https://ls/");
    EXPECT_EQ(m_launch.getUpdateCheckFileName(), "u.json");
    EXPECT_EQ(m_launch.isEnabledIpv6(), false);
}

TEST_F(LaunchSystemTest, TheEnvironmentNeedsTheDebugMode) {
    launchWith({{"apiEnvironment", std::string("stg")}});
    EXPECT_FALSE(m_launch.isDebug());
    EXPECT_EQ(m_launch.getWebApiEnvironment(), ApiEnvironment::prod);

    launchWith({{"apiEnvironment", std::string("stg")}, {"debugModeForLocal", mint("20991231")}});
    ASSERT_TRUE(m_launch.isDebug());
    EXPECT_EQ(m_launch.getWebApiEnvironment(), ApiEnvironment::stg);
    EXPECT_EQ(debugModeForLocalNetwork(), 1);

    launchWith({{"apiEnvironment", std::string("nightly")}, {"debugModeForLocal", mint("20991231")}});
    EXPECT_EQ(m_launch.getWebApiEnvironment(), ApiEnvironment::prod);
}

TEST(DebugTokenTest, OnlyAnAuthenticTokenNotPastItsDayUnlocks) {
    qlconstparam::setDeploymentFile(kSampleDeployment);
    constexpr int64_t kToday = 20261228;
    struct Case {
        const char* name;
        std::string token;
        bool unlocks;
    };
    const std::string today = mint("20261228");
    ASSERT_FALSE(today.empty());
    const std::vector<Case> cases = {
        {"today", today, true},
        {"today with white space", today.substr(0, 10) + "\n " + today.substr(10), true},
        {"tomorrow", mint("20261229"), true},
        {"yesterday", mint("20261227"), false},
        {"wrong code", mint("20261228", "--wrong-code"), false},
        {"over 128 bytes", mint("20261228", "--long"), false},
        {"not Base64", "!" + today, false},
        {"empty", "", false},
        {"under 8 bytes", "AAAA", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DebugToken::unlocks(c.token, kToday), c.unlocks) << c.name;
    }
    // A deployment without its debug parameters has no debug mode, whatever the token.
    const veltrano_test::TempFolder folder{"veltrano-debug-token"};
    ASSERT_TRUE(folder.made());
    const std::string bare = (folder.path() / "bare.json").string();
    std::ofstream(bare) << "{\"debug_mode_key\": \"sample-debug-key-0f9b2c\"}";
    qlconstparam::setDeploymentFile(bare);
    EXPECT_FALSE(DebugToken::unlocks(today, kToday));
    qlconstparam::setDeploymentFile(std::string());
}

TEST_F(LaunchSystemTest, LaunchUpgradesTheSettingsRecordsTheVersionAndLogsAtTheModesLevel) {
    const std::filesystem::path settings = m_folder.path() / "settings";
    const std::filesystem::path log_folder = settings / "_log";
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        std::filesystem::remove_all(settings);
        writeOptions(
            m_folder.path(),
            debug ? std::vector<std::pair<std::string, SettingValue>>{{"debugModeForLocal", mint("20991231")}}
                  : std::vector<std::pair<std::string, SettingValue>>{});
        LaunchParameter parameter;
        parameter.app_version = "2.3.1.9";
        parameter.settings_directory = settings.string();
        parameter.option_directory = m_folder.path().string();
        parameter.internal_log_directory = log_folder.string();
        parameter.stored_country_code = "JP";
        m_launch.launch(parameter);
        EXPECT_EQ(m_launch.isDebug(), debug);
        addILog("a debug-level line", IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
        m_launch.quit();

        const std::string log = readFile(log_folder / "VTInternalLog0");
        EXPECT_EQ(log.find("a debug-level line") != std::string::npos, debug) << log;
        // The upgrade wrote the files in the current format, the stored country among the id settings.
        for (const char* file : {"id.json", "preferences.json", "audio.json", "extra_audio.json"}) {
            EXPECT_TRUE(std::filesystem::exists(settings / file)) << file;
        }
        EXPECT_NE(readFile(settings / "id.json").find("country"), std::string::npos);
        SettingSystem version((settings / LaunchSystem::kVersionFileName).string(), {}, false);
        ASSERT_TRUE(version.load());
        EXPECT_EQ(version.currentValue("lastLaunchedVersion"), SettingValue{std::string("2.3.1")});
    }
}

}  // namespace

namespace {

// The usage-event logger is the process's one uploader: after quit nothing more may be queued, so no
// upload can start while the process ends (and none can write into the ended internal log).
TEST_F(LaunchSystemTest, QuitEndsTheUsageEventLoggersTask) {
    evtlog::EventLoggerCore* logger = VELTRANO::LogUtility::getLogger();
    ASSERT_NE(logger, nullptr);
    evtlog::EVENT_LOG event;
    event.event_name = "before";
    EXPECT_NE(logger->putEvent(event), evtlog::kPutRefused);
    m_launch.quit();
    EXPECT_EQ(logger->putEvent(event), evtlog::kPutRefused);
    EXPECT_EQ(logger->putFlushEvent(), evtlog::kPutRefused);
}

}  // namespace
