// The usage records the engine builds: which fields each carries under which condition, the masked
// member address, and the gate that drops records while settings are restored or the log is gone.

#include <QLAppUsage.h>

#include <StandinLogContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using VELTRANO::RoomProperty;

RoomProperty room(std::optional<std::string> name, bool locked = false,
                  std::optional<std::string> description = std::nullopt) {
    RoomProperty property;
    property.id = "room-7";
    property.parameter.name = std::move(name);
    property.parameter.description = std::move(description);
    property.isLocked = locked;
    return property;
}

class FixedProfile final : public VELTRANO::ProfileDataSource {
public:
    std::optional<VELTRANO::Avatar> getAvatar() const override { return avatar; }
    std::optional<VELTRANO::PartParameter> getPartParameter() const override { return part; }

    std::optional<VELTRANO::Avatar> avatar;
    std::optional<VELTRANO::PartParameter> part;
};

netc_addr address(NETC_AF family, const char* text) {
    netc_addr out{};
    EXPECT_EQ(netc_pton(family, text, &out), 0u) << text;
    return out;
}

TEST(QLAppUsageTest, MemberAddressKeepsOnlyItsUpperPart) {
    struct Case {
        NETC_AF family;
        const char* address;
        const char* masked;
    };
    const Case cases[] = {
        {NETC_AF_INET4, "192.168.37.201", "192.168.0.0"},
        {NETC_AF_INET4, "10.1.255.255", "10.1.0.0"},
        {NETC_AF_INET6, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "2001:DB8:AAAA:BBBB::"},
        {NETC_AF_INET6, "fe80::1", "FE80::"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QLAppUsage::maskedAddressText(address(c.family, c.address)), c.masked) << c.address;
    }
    EXPECT_EQ(QLAppUsage::maskedAddressText(std::nullopt), "") << "a member the session engine does not know";

    netc_addr other{};
    other.family = 99;
    other.addr[0] = 1;
    other.addr[15] = 2;
    const netc_addr cleared = QLAppUsage::maskLowerBits(other);
    for (std::uint8_t byte : cleared.addr) {
        EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(QLAppUsage::addressText(other), "") << "an address netc cannot print";
}

TEST(QLAppUsageTest, LeaveRoomCarriesReasonRoomAndLockOnlyInARoom) {
    EXPECT_FALSE(QLAppUsage::leaveRoom("acct", 1000, "user", std::nullopt).has_value());

    const auto record = QLAppUsage::leaveRoom("acct", 65000, "temporary for setting", room("Jam", true));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->event_name, "leave_room");
    EXPECT_EQ(record->category, "user_operation");
    EXPECT_EQ(record->account_system, "acct");
    EXPECT_EQ(record->value, 65000);
    EXPECT_EQ(record->text_params.at("disconnect_reason"), "temporary for setting");
    EXPECT_EQ(record->text_params.at("room_id"), "room-7");
    EXPECT_EQ(record->text_params.at("room_name"), "Jam");
    EXPECT_EQ(record->int_params.at("has_roompassword"), 1);
    EXPECT_EQ(record->int_params.at("local_rtpsesid"), 0);

    const auto unnamed = QLAppUsage::leaveRoom("acct", 1, "user", room(std::nullopt));
    ASSERT_TRUE(unnamed.has_value());
    EXPECT_EQ(unnamed->text_params.count("room_name"), 0u);
    EXPECT_EQ(unnamed->int_params.at("has_roompassword"), 0);
}

TEST(QLAppUsageTest, DeviceSettingNamesDevicesOnlyForTheDeviceDrivers) {
    QLAudioDriverConfig config;
    config.input_device_name = "card in";
    config.output_device_name = "card out";
    config.sample_rate = 48000;
    config.monitor_type = 1;
    config.input_as_stereo = true;
    struct Case {
        std::int32_t driver_name_id;
        const char* input;
        const char* output;
    };
    for (const Case& c : {Case{20, "card in", "card out"}, Case{22, "card in", "card out"}, Case{21, "", ""},
                          Case{23, "", ""}}) {
        const evtlog::EVENT_LOG record = QLAppUsage::deviceSetting("acct", c.driver_name_id, config, 1);
        EXPECT_EQ(record.text_params.at("input_device"), c.input) << c.driver_name_id;
        EXPECT_EQ(record.text_params.at("output_device"), c.output) << c.driver_name_id;
    }
    const evtlog::EVENT_LOG record = QLAppUsage::deviceSetting("acct", 20, config, 1);
    EXPECT_EQ(record.event_name, "device_setting");
    EXPECT_EQ(record.category, "debug");
    EXPECT_EQ(record.text_params.at("sound_quality"), "high");
    EXPECT_EQ(record.int_params.at("monitor_mode"), 2);
    EXPECT_EQ(record.int_params.at("is_input_stereo"), 1);
    EXPECT_EQ(record.int_params.at("device_samplerate"), 48000);
}

TEST(QLAppUsageTest, QualityNamesAndMonitorModes) {
    const char* names[] = {"mid", "high", "low", "custom", "", ""};
    for (std::int32_t type = 0; type < 6; ++type) {
        EXPECT_EQ(QLAppUsage::soundQualityName(type), names[type]) << type;
    }
    EXPECT_EQ(QLAppUsage::soundQualityName(-1), "");
    const std::int32_t modes[] = {0, 2, 1, -1};
    for (std::int32_t type = 0; type < 4; ++type) {
        EXPECT_EQ(QLAppUsage::monitorMode(type), modes[type]) << type;
    }
}

TEST(QLAppUsageTest, ProfileFieldsFollowAvatarAndPart) {
    FixedProfile profile;
    evtlog::EVENT_LOG none;
    QLAppUsage::addProfileFields(none, &profile);
    EXPECT_TRUE(none.text_params.empty()) << "no avatar and no part give no fields";

    profile.avatar = VELTRANO::Avatar{.type = VELTRANO::AvatarType::preset,
                                      .preset = VELTRANO::AvatarPreset{"star", "red"}};
    profile.part = VELTRANO::PartParameter{std::string("custom"), std::string("")};
    evtlog::EVENT_LOG empty_custom;
    QLAppUsage::addProfileFields(empty_custom, &profile);
    EXPECT_EQ(empty_custom.text_params.at("selected_icon"), "star_red");
    EXPECT_EQ(empty_custom.text_params.at("preset_part"), "custom");
    EXPECT_EQ(empty_custom.text_params.count("custom_part"), 0u);

    profile.part = VELTRANO::PartParameter{std::string("custom"), std::string("theremin")};
    evtlog::EVENT_LOG custom;
    QLAppUsage::addProfileFields(custom, &profile);
    EXPECT_EQ(custom.text_params.at("custom_part"), "theremin");

    profile.part = VELTRANO::PartParameter{std::string("drums"), std::string("theremin")};
    evtlog::EVENT_LOG preset;
    QLAppUsage::addProfileFields(preset, &profile);
    EXPECT_EQ(preset.text_params.at("preset_part"), "drums");
    EXPECT_EQ(preset.text_params.count("custom_part"), 0u) << "a custom part only goes with \"custom\"";

    evtlog::EVENT_LOG without_source;
    QLAppUsage::addProfileFields(without_source, nullptr);
    EXPECT_TRUE(without_source.text_params.empty());
}

TEST(QLAppUsageTest, TimestampKeepsItsWholeMillisecondCount) {
    const std::int64_t now = 1'797'000'000'123;  // beyond 32 bits
    const evtlog::EVENT_LOG join = QLAppUsage::joinOrPreviewRoom("acct", 1, false, room("Jam"), nullptr, now);
    EXPECT_EQ(join.event_name, "join_room");
    EXPECT_EQ(join.int_params.at("timestamp"), now);
    EXPECT_EQ(QLAppUsage::joinOrPreviewRoom("acct", 1, true, std::nullopt, nullptr, now).event_name,
              "preview_room");
    EXPECT_EQ(QLAppUsage::changeMembers("acct", 1, "10.0.0.0", now).int_params.at("timestamp"), now);
    EXPECT_EQ(QLAppUsage::mute("acct", 1, now).int_params.at("timestamp"), now);
}

TEST(QLAppUsageTest, NetworkStatusTakesTheLargerLossAndNeedsARoom) {
    QLAppUsage::NetworkStatus status;
    status.loss_up = 3;
    status.loss_down = 9;
    status.uplink_delay = 41;
    status.downlink_delay = 37;
    status.remote_ip_upper = "10.2.0.0";
    EXPECT_FALSE(QLAppUsage::networkStatus("acct", status, std::nullopt).has_value());
    const auto record =
        QLAppUsage::networkStatus("acct", status, room("Jam", false, std::string("our room")));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value, 9);
    EXPECT_EQ(record->int_params.at("has_roomdesc"), 1);
    EXPECT_EQ(record->int_params.at("uplink_delay"), 41);
    EXPECT_EQ(record->int_params.at("downlink_delay"), 37);
    EXPECT_EQ(record->text_params.at("remote_ip_upper"), "10.2.0.0");
    EXPECT_EQ(QLAppUsage::networkStatus("acct", status, room("Jam", false, std::string("")))
                  ->int_params.at("has_roomdesc"),
              0);
}

TEST(QLAppUsageTest, NoRecordLeavesWhileRestoringOrWithoutLogContext) {
    auto context = std::make_shared<VELTRANO::CoreStandin::StandinLogContext>();
    std::weak_ptr<VELTRANO::ILogContext> weak = context;
    evtlog::EVENT_LOG record = QLAppUsage::logIn("acct");

    EXPECT_FALSE(QLAppUsage::handOver(record, true, weak));
    EXPECT_TRUE(context->records().empty()) << "restoring settings sends nothing";

    EXPECT_TRUE(QLAppUsage::handOver(record, false, weak));
    ASSERT_EQ(context->records().size(), 1u);
    EXPECT_EQ(context->records()[0].event_name, "log_in");

    context->setEnabledLog(false);
    EXPECT_TRUE(QLAppUsage::handOver(record, false, weak));
    EXPECT_EQ(context->records().size(), 1u) << "the context drops it while usage logging is off";

    context.reset();
    EXPECT_FALSE(QLAppUsage::handOver(record, false, weak));
}

}  // namespace
