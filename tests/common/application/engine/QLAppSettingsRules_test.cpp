// The settings panel's rules: reading the driver panel's entries, moving the driver configuration to and
// from real audio settings files, the re-entry decision when the panel closes, and the start log fields.

#include <QLAppSettingsPanel.h>
#include <QLAppSettingsRules.h>

#include <AudioSettings.h>
#include <EngineSettings.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using QLAppSettingsRules::PanelSelection;

TEST(QLAppSettingsRulesTest, EntriesReadAsNumbers) {
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%d Hz", 48000);
    EXPECT_EQ(QLAppSettingsRules::readRateEntry(formatted), 48000);
    EXPECT_EQ(QLAppSettingsRules::readRateEntry("44100 Hz  "), 44100);
    EXPECT_EQ(QLAppSettingsRules::readRateEntry("44100"), 44100);
    for (const char* not_a_number : {"--", "", " Hz", "48 kHz", "Hz 48000"}) {
        EXPECT_FALSE(QLAppSettingsRules::readRateEntry(not_a_number).has_value()) << not_a_number;
    }
    EXPECT_EQ(QLAppSettingsRules::readDecimal("128"), 128);
    EXPECT_EQ(QLAppSettingsRules::readDecimal("+64"), 64);
    EXPECT_EQ(QLAppSettingsRules::readDecimal("-1"), -1);
    for (const char* not_a_number : {"--", "", "12a", "99999999999", "+"}) {
        EXPECT_FALSE(QLAppSettingsRules::readDecimal(not_a_number).has_value()) << not_a_number;
    }
}

TEST(QLAppSettingsRulesTest, ScalesRoundToNearestAndTakeTheFallbackForNonFinite) {
    using QLAppSettingsRules::kVolumeScale;
    EXPECT_EQ(QLAppSettingsRules::scaled(0.5, kVolumeScale, 0.0), 108);
    EXPECT_EQ(QLAppSettingsRules::scaled(127.0 / 216.0, kVolumeScale, 0.0), 127) << "unity, not 126";
    EXPECT_EQ(QLAppSettingsRules::scaled(0.999, kVolumeScale, 0.0), 216);
    EXPECT_EQ(QLAppSettingsRules::scaled(1.0, QLAppSettingsRules::kPanScale, 0.0), 254);
    EXPECT_EQ(QLAppSettingsRules::scaled(0.3, QLAppSettingsRules::kReverbScale, 0.0), 38);
    EXPECT_EQ(QLAppSettingsRules::scaled(std::nan(""), kVolumeScale, 0.5), 108);
    EXPECT_EQ(QLAppSettingsRules::scaled(2.0, kVolumeScale, 0.0), 216);
}

class AudioSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings->initialize(folder.file("audio.json"), folder.file("extra_audio.json"));
        settings->load();
    }
    /** A fresh store read from the same files. */
    std::shared_ptr<VELTRANO::AudioSettings> reread() const {
        auto again = std::make_shared<VELTRANO::AudioSettings>();
        again->initialize(folder.file("audio.json"), folder.file("extra_audio.json"));
        again->load();
        return again;
    }
    static QLAudioDriverConfig sample(const std::string& driver_name) {
        QLAudioDriverConfig config;
        config.driver_name = driver_name;
        config.device_name = "dev";
        config.input_device_name = "in";
        config.output_device_name = "out";
        config.sample_rate = 48000;
        config.buffer_size = 256;
        config.monitor_type = 2;
        config.input_channel1 = 3;
        config.input_channel2 = 4;
        config.input_as_stereo = true;
        config.input_channel3 = 2;
        config.output_channel1 = 0;
        config.output_channel2 = 1;
        config.extra_settings = {{"latency", "low"}};
        return config;
    }

    /** Stores preferences and a JACK configuration and gives the panel selection that shows them. */
    void storeSettingsThePanelShows(VELTRANO::Preferences& preferences, PanelSelection* same) {
        preferences.initialize(folder.file("preferences.json"));
        ASSERT_TRUE(VELTRANO::CoreStandin::nominatePreferencesJson(
            preferences, R"({"soundQualityType": 1, "soundQualitySamplerate": 2, "soundQualityCodec": 0,
            "soundQualityChannels": 2, "isEnabledAudioInterpolation": true})"));
        ASSERT_TRUE(QLAppSettingsRules::storeConfig(settings.get(), sample("JACK")));
        settings->save();
        same->quality_type = 1;
        same->quality_rate = 2;
        same->quality_codec = 0;
        same->quality_channels = 2;
        same->audio_interpolation = true;
        same->driver_name = "JACK";
        same->device_name = "dev";
        same->input_device = "in";
        same->output_device = "out";
        same->rate_entry = "48000 Hz";
        same->buffer_entry = "256";
    }

    veltrano_test::TempFolder folder;
    std::shared_ptr<VELTRANO::AudioSettings> settings = std::make_shared<VELTRANO::AudioSettings>();
};

TEST_F(AudioSettingsFixture, ConfigurationRoundTripsThroughTheFilesExceptVstMode) {
    EXPECT_EQ(QLAppSettingsRules::configFromAudioSettings(nullptr), QLAudioDriverConfig{});
    EXPECT_FALSE(QLAppSettingsRules::storeConfig(nullptr, sample("JACK")));

    EXPECT_FALSE(QLAppSettingsRules::storeConfig(settings.get(), sample("VST mode")));
    EXPECT_FALSE(settings->isDirtyDriverName()) << "the VST-mode configuration is never stored";
    EXPECT_EQ(QLAppSettingsRules::configFromAudioSettings(settings.get()).driver_name, "");

    for (const char* name : {"VST mode2", "JACK"}) {
        ASSERT_TRUE(QLAppSettingsRules::storeConfig(settings.get(), sample(name))) << name;
        settings->save();
        EXPECT_EQ(QLAppSettingsRules::configFromAudioSettings(reread().get()), sample(name)) << name;
    }
}

TEST_F(AudioSettingsFixture, ClosingRejoinsOnlyForAChangeTheSessionDependsOn) {
    auto preferences = std::make_shared<VELTRANO::Preferences>();
    PanelSelection same;
    ASSERT_NO_FATAL_FAILURE(storeSettingsThePanelShows(*preferences, &same));
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()));

    PanelSelection placeholders = same;
    placeholders.rate_entry = "--";
    placeholders.buffer_entry = "--";
    placeholders.quality_type.reset();
    placeholders.driver_name.reset();
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(placeholders, preferences.get(), settings.get()))
        << "entries that are no number and lists without a valid selection count as unchanged";

    struct Change {
        const char* what;
        void (*apply)(PanelSelection&);
    };
    const Change changes[] = {
        {"quality type", [](PanelSelection& p) { p.quality_type = 0; }},
        {"rate class", [](PanelSelection& p) { p.quality_rate = 1; }},
        {"codec class", [](PanelSelection& p) { p.quality_codec = 3; }},
        {"channels", [](PanelSelection& p) { p.quality_channels = 1; }},
        {"interpolation", [](PanelSelection& p) { p.audio_interpolation = false; }},
        {"driver", [](PanelSelection& p) { p.driver_name = "ALSA"; }},
        {"device", [](PanelSelection& p) { p.device_name = "other"; }},
        {"input device", [](PanelSelection& p) { p.input_device = "other"; }},
        {"output device", [](PanelSelection& p) { p.output_device = "other"; }},
        {"sample rate", [](PanelSelection& p) { p.rate_entry = "44100 Hz"; }},
        {"buffer size", [](PanelSelection& p) { p.buffer_entry = "128"; }},
        {"members", [](PanelSelection& p) { p.members_changed = true; }},
    };
    for (const Change& change : changes) {
        PanelSelection changed = same;
        change.apply(changed);
        EXPECT_TRUE(QLAppSettingsRules::needRejoin(changed, preferences.get(), settings.get()))
            << change.what;
    }

    PanelSelection members_changed;
    members_changed.members_changed = true;
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(members_changed, nullptr, settings.get()));
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(members_changed, preferences.get(), nullptr));

    preferences->setSoundQualityType(1);
    preferences->setSoundQualityCodec(2);
    EXPECT_TRUE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()))
        << "an unsaved quality preference";
    preferences->commit();
    EXPECT_TRUE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()))
        << "the saved codec now differs from the panel";
    same.quality_codec = 2;
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()));

    settings->setBufferSize(256);  // the same value: not dirty
    EXPECT_FALSE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()));
    settings->setDeviceName("unsaved");
    EXPECT_TRUE(QLAppSettingsRules::needRejoin(same, preferences.get(), settings.get()))
        << "an unsaved device name";
}

TEST(QLAppSettingsRulesTest, StartLogFieldsTakeTheListTextsForDevices) {
    QLAudioDriverConfig config;
    config.driver_name = "JACK";
    config.device_name = "system";
    config.input_device_name = "stored in";
    config.sample_rate = 48000;
    config.buffer_size = 128;
    const auto fields =
        QLAppSettingsRules::startDriverLogFields(config, std::string("shown in"), std::nullopt);
    const std::map<std::string, std::string> expected = {
        {"DriverName", "JACK"},   {"DeviceName", "system"}, {"InputDeviceName", "shown in"},
        {"OutputDeviceName", ""}, {"SampleRate", "48000"},  {"BufferSize", "128"},
    };
    EXPECT_EQ(fields, expected);
}

// The settings-panel part asks the same rule with the members counted from the panel's opening: with
// every setting unchanged, a member who arrived meanwhile makes the close re-enter, one who left does not.
TEST_F(AudioSettingsFixture, ThePanelReEntersForAMemberWhoArrivedWhileItWasOpen) {
    auto preferences = std::make_shared<VELTRANO::Preferences>();
    PanelSelection same;
    ASSERT_NO_FATAL_FAILURE(storeSettingsThePanelShows(*preferences, &same));
    QLAppSettingsPanel panel;
    QLAppMemberSlots members;
    members[0] = rtp_ses::MemberID("first");
    panel.opened(members);
    EXPECT_FALSE(panel.needRejoin(same, 10, members, preferences.get(), settings.get()));
    QLAppMemberSlots left = members;
    left[0] = rtp_ses::MemberID();
    EXPECT_FALSE(panel.needRejoin(same, 10, left, preferences.get(), settings.get()));
    QLAppMemberSlots arrived = members;
    arrived[1] = rtp_ses::MemberID("second");
    EXPECT_TRUE(panel.needRejoin(same, 10, arrived, preferences.get(), settings.get()));
    EXPECT_FALSE(panel.needRejoin(same, 1, arrived, preferences.get(), settings.get()))
        << "the slot lies beyond a member limit of one";
    same.members_changed = true;
    EXPECT_FALSE(panel.needRejoin(same, 10, members, preferences.get(), settings.get()))
        << "the part counts the members itself";
}

}  // namespace
