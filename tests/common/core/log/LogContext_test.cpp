// The log context: the common fields on the events it queues, and the "isEnabledLog" switch through bus
// key 22, end to end through the uploader and the local collector.

#include <CollectorFixture.h>
#include <KeepingLogger.h>

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <LogContext.h>
#include <TDEventLogger.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace VELTRANO;
using veltrano_test::eventually;
using veltrano_test::KeepingLogger;

namespace {

struct Sources final : LogContextDependency,
                       LogAccountSource,
                       LogPreferencesSource,
                       LogSystemSource,
                       std::enable_shared_from_this<Sources> {
    std::shared_ptr<LogAccountSource> accountDataSource() const override {
        return with_account ? std::const_pointer_cast<Sources>(shared_from_this()) : nullptr;
    }
    std::shared_ptr<LogPreferencesSource> preferencesDataSource() const override {
        return std::const_pointer_cast<Sources>(shared_from_this());
    }
    std::shared_ptr<LogSystemSource> systemDataSource() const override {
        return std::const_pointer_cast<Sources>(shared_from_this());
    }
    std::string getUserId() const override { return user_id; }
    std::string getIndividualId() const override { return individual_id; }
    std::string getLoginSystemName() const override { return "member"; }
    bool isEnabledLog() const override { return enabled.load(); }
    std::optional<Platform> getPlatform() const override { return platform; }
    std::string getOsVersion() const override { return "6.1.0"; }
    std::optional<std::string> getAppVersion() const override { return app_version; }

    bool with_account = true;
    std::string user_id = "u-1";
    std::string individual_id = "dev-9";
    std::atomic<bool> enabled{true};
    std::optional<Platform> platform = Platform::mac;
    std::optional<std::string> app_version = std::string("2.4.1");
};

struct FieldsCase {
    const char* name;
    std::optional<Platform> platform;
    bool with_account;
    std::string user_id;
    std::map<std::string, std::string> expected;
};

void PrintTo(const FieldsCase& param, std::ostream* out) {
    *out << param.name;
}

class CommonFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(CommonFields, AreWrittenOverTheEventsOwn) {
    const FieldsCase& c = GetParam();
    auto sources = std::make_shared<Sources>();
    sources->platform = c.platform;
    sources->with_account = c.with_account;
    sources->user_id = c.user_id;
    KeepingLogger logger;
    auto context = std::make_shared<LogContext>(&logger, sources);
    context->initialize("ignored");
    context->setAccountLogId("hash-7");
    evtlog::EVENT_LOG event;
    event.event_name = "x";
    event.text_params = {{"platform", "own"}, {"room_id", "r"}};
    context->sendLog(event);
    ASSERT_TRUE(eventually([&] { return logger.kept().size() == 1; }));
    EXPECT_EQ(logger.kept()[0].text_params, c.expected);
    EXPECT_EQ(event.text_params, c.expected);  // the caller's record carries them too
    context->finalize();
}

const FieldsCase kFields[] = {
    {"Desktop",
     Platform::mac,
     true,
     "u-1",
     {{"user_id", "u-1"},
      {"hashed_log_id", "hash-7"},
      {"device_id", "dev-9"},
      {"platform", "mac"},
      {"os_version", "6.1.0"},
      {"app_version", "2.4.1"},
      {"room_id", "r"}}},
    {"LinuxIsADesktop",
     Platform::linux,
     true,
     "u-1",
     {{"user_id", "u-1"},
      {"hashed_log_id", "hash-7"},
      {"device_id", "dev-9"},
      {"platform", "linux"},
      {"os_version", "6.1.0"},
      {"app_version", "2.4.1"},
      {"room_id", "r"}}},
    {"DesktopBeforeLoginHasEmptyAccountFields",
     Platform::win,
     false,
     "",
     {{"user_id", ""},
      {"hashed_log_id", "hash-7"},
      {"device_id", ""},
      {"platform", "win"},
      {"os_version", "6.1.0"},
      {"app_version", "2.4.1"},
      {"room_id", "r"}}},
    {"ElsewhereOnlyTheLogIdAsUser",
     Platform::ios,
     true,
     "u-1",
     {{"user_id", "hash-7"}, {"platform", "own"}, {"room_id", "r"}}},
    {"UnsetPlatformIsNotDesktop",
     std::nullopt,
     true,
     "u-1",
     {{"user_id", "hash-7"}, {"platform", "own"}, {"room_id", "r"}}},
};

INSTANTIATE_TEST_SUITE_P(LogContext, CommonFields, ::testing::ValuesIn(kFields),
                         [](const ::testing::TestParamInfo<FieldsCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace

TEST(LogContext, ThePreferenceSwitchesTheLoggerThroughBusKey22) {
    veltrano_test::Collector collector;
    collector.setKey("ctx-key");
    evtlog::TDEventLogger logger;
    logger.configure({collector.address("veltrano_app_dev"), "ctx-key"});
    auto sources = std::make_shared<Sources>();
    auto context = std::make_shared<LogContext>(&logger, sources);
    context->initialize("1.0.0");
    ASSERT_TRUE(logger.isEnabled());
    const auto bus = BroadcastProvider::broadcaster();
    ASSERT_TRUE(bus);
    const auto send = [&](const char* name) {
        evtlog::EVENT_LOG event;
        event.event_name = name;
        context->sendLog(event);
        context->flushLogs();
    };

    send("before");
    ASSERT_EQ(collector.waitForEvents(1).size(), 1u);
    sources->enabled = false;
    bus->post(Notification::Key::logEnabled);
    EXPECT_FALSE(logger.isEnabled());
    send("while-off");
    sources->enabled = true;
    bus->post(Notification::Key::logEnabled);
    EXPECT_TRUE(logger.isEnabled());
    send("after");
    const auto events = collector.waitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].body.find("\"before\""), std::string::npos);
    EXPECT_NE(events[1].body.find("\"after\""), std::string::npos);
    context->finalize();
    sources->enabled = false;
    bus->post(Notification::Key::logEnabled);
    EXPECT_TRUE(logger.isEnabled());  // no longer subscribed
}
