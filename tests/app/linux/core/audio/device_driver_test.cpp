// The device driver's panel and start rules over the fake backend: device and channel lists, the maps
// it asks the backend to run, the rate retry and the messages.

#include <QLAppDrvDevice.h>
#include <QLWgtUndef.h>

#include "DriverTestEngine.h"
#include "FakeAudioBackend.h"

#include <ManualMainQueue.h>
#include <MainQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioDevice::StartStatus;
using VELTRANO::TestDrivers::DriverTestEngine;
using VELTRANO::TestDrivers::FakeAudioBackend;

using Map = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

class DeviceDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What the driver posts for the main thread waits in this queue until a test drains it, so
        // a test can read the panel both before and after the work runs.
        previous = VELTRANO::MainQueue::install(queue);
        driver.setRetryDelay(std::chrono::milliseconds(1));
        driver.SetContext(engine.app(), engine.ctx());
    }
    void TearDown() override {
        // Stopped here because `engine` is declared after `driver` and is therefore destroyed
        // before it.
        driver.Stop();
        VELTRANO::MainQueue::install(previous);
    }
    /** Makes the devices current as the selector does. */
    void becomeCurrent() {
        driver.Initialize();
        driver.Detect();
    }
    QLWidgetBinder& w(int id) { return *driver.Target(id); }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> previous;
    FakeAudioBackend backend;
    // Holds on to `backend`, which must stay declared above it so that it is destroyed later.
    QLAppDrvDevice driver{20, "JACK", backend};
    DriverTestEngine engine;
};

// No device is listed yet, so this is the panel as constructed. Row 2 of list 6 is the 64 frames
// that the driver reports as selected.
TEST_F(DeviceDriverTest, PanelOffersBufferSizesAndNoWidget2) {
    EXPECT_EQ(w(6).List(), (Texts{"32", "48", "64", "96", "128", "192", "256", "512"}));
    EXPECT_EQ(w(6).Value(), 2);
    EXPECT_EQ(driver.selected_lst_delay_sample(), 64u);
    EXPECT_EQ(driver.Target(2), QLAppWidgetUndefined());
    EXPECT_EQ(w(8).ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_EQ(w(16).ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_EQ(w(6).ViewState(), QL_VIEW_STATE_SHOW);
}

TEST_F(DeviceDriverTest, OneStereoDeviceMapsBothChannelsWithoutAggregate) {
    backend.add("card", 2, 2);
    becomeCurrent();
    EXPECT_EQ(w(3).List(), Texts{"card"});
    EXPECT_EQ(w(10).List(), (Texts{"1", "2"}));
    EXPECT_EQ(w(11).Value(), 1);
    EXPECT_EQ(w(13).List(), Texts{"-"});  // fewer than 3 inputs: no third channel
    w(14).DoIt(0);
    w(15).DoIt(1);
    ASSERT_TRUE(driver.Start());
    ASSERT_EQ(backend.requests.size(), 1u);
    const auto& request = backend.requests.back();
    EXPECT_TRUE(request.single_device);
    EXPECT_EQ(request.input_map, (Map{0, 1}));
    EXPECT_EQ(request.output_map, (Map{0, 1}));
    // With one device for both directions no other outputs come first, so the output map starts at
    // the device's own first channel.
    EXPECT_EQ(request.input_device_outputs, 0u);
    EXPECT_EQ(engine.engine.messageId(), 0);
}

// The output map has one entry for each output of the pair, the input device's first: 2 of the
// interface plus 8 of the speakers make 10. The chosen rows 0 and 1 of the speakers therefore land
// at indexes 2 and 3, and -1 marks an output that gets nothing.
TEST_F(DeviceDriverTest, TwoDevicesShiftTheOutputMapPastTheInputDevicesOutputs) {
    backend.add("interface", 4, 2);
    backend.add("speakers", 0, 8);
    becomeCurrent();
    EXPECT_EQ(w(3).List(), Texts{"interface"});
    EXPECT_EQ(w(4).List(), (Texts{"interface", "speakers"}));
    w(4).DoIt(1);
    EXPECT_EQ(w(14).List().size(), 8u);
    w(14).DoIt(0);
    w(15).DoIt(1);
    ASSERT_TRUE(driver.Start());
    const auto& request = backend.requests.back();
    EXPECT_FALSE(request.single_device);
    EXPECT_EQ(request.input_uid, "uid:interface");
    EXPECT_EQ(request.output_uid, "uid:speakers");
    EXPECT_EQ(request.input_device_outputs, 2u);
    EXPECT_EQ(request.output_map, (Map{-1, -1, 0, 1, -1, -1, -1, -1, -1, -1}));
}

// Row 0 of list 13 is "-", so its row n is channel n, while lists 10 and 11 count channels from
// row 0. Row 5 is thus channel 5 and reaches the input map as index 4.
TEST_F(DeviceDriverTest, ThirdInputChannelListAndItsClashes) {
    backend.add("eight", 8, 2);
    becomeCurrent();
    EXPECT_EQ(w(13).List(), (Texts{"-", "1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(w(13).Value(), 0);
    w(13).DoIt(1);  // channel 1 is input channel 1's: moves to the first free, channel 3
    EXPECT_EQ(w(13).Value(), 3);
    w(13).DoIt(5);
    EXPECT_EQ(w(13).Value(), 5);
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(backend.requests.back().input_map, (Map{0, 1, 4}));
    driver.Stop();
    // A device change that puts channel 1 on the third channel's place moves the third on.
    w(10).DoIt(4);
    w(3).DoIt(0);
    // Input channel 1 now holds channel 5 and input channel 2 still holds channel 2, so the first
    // free one is channel 1, at row 1.
    EXPECT_EQ(w(13).Value(), 1);
}

// Picks and expected results are rows of lists 10 and 11, counted from 0.
struct ChannelCase {
    const char* name;
    std::uint32_t inputs;
    int pick_second;  // input channel 2 := this
    int pick_first;   // then input channel 1 := this
    int first;
    int second;
};

class ChannelPartners : public DeviceDriverTest, public ::testing::WithParamInterface<ChannelCase> {};

// The list picked last keeps its row and the other one gives way, so the order of the two picks
// decides which channel moves.
TEST_P(ChannelPartners, ChoosingTheOthersChannelMovesIt) {
    backend.add("dev", GetParam().inputs, 2);
    becomeCurrent();
    w(11).DoIt(GetParam().pick_second);
    w(10).DoIt(GetParam().pick_first);
    EXPECT_EQ(w(10).Value(), GetParam().first);
    EXPECT_EQ(w(11).Value(), GetParam().second);
}

// On a clash the second channel takes the next row, modulo the number of inputs: with 4 inputs, 2
// moves to 3 and 3 wraps to 0. With a single input the next row is row 0 again, so both stay on
// it.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelPartners,
                         ::testing::Values(ChannelCase{"MovesOn", 4, 2, 2, 2, 3},
                                           ChannelCase{"WrapsToFirst", 4, 3, 3, 3, 0},
                                           ChannelCase{"NoClash", 4, 3, 1, 1, 3},
                                           ChannelCase{"OneChannelKeepsBoth", 1, 0, 0, 0, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The input map still has two entries, both naming channel 0, while the output map has one entry
// per output of the device and so shrinks to one.
TEST_F(DeviceDriverTest, OneChannelDeviceFeedsBothSidesFromChannel1) {
    backend.add("mono", 1, 1);
    becomeCurrent();
    EXPECT_EQ(w(10).Value(), 0);
    EXPECT_EQ(w(11).Value(), 0);
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(backend.requests.back().input_map, (Map{0, 0}));
    EXPECT_EQ(backend.requests.back().output_map.size(), 1u);
}

TEST_F(DeviceDriverTest, DetectAfterTheDeviceVanishedSelectsTheFirstAndRebuilds) {
    backend.add("first", 2, 2);
    backend.add("second", 6, 2);
    becomeCurrent();
    w(3).DoIt(1);
    w(10).DoIt(4);
    EXPECT_EQ(w(10).Value(), 4);

    driver.Detect();  // still there: the channels stay
    EXPECT_EQ(w(3).Value(), 1);
    EXPECT_EQ(w(10).Value(), 4);

    backend.devices.erase(backend.devices.begin() + 1);
    // Forgets earlier notices, so the count below covers only the Detect that finds the device
    // gone.
    engine.clear();
    driver.Detect();
    EXPECT_EQ(w(3).Value(), 0);
    EXPECT_EQ(w(10).List(), (Texts{"1", "2"}));
    EXPECT_EQ(w(10).Value(), 0);  // 4 is no entry any more
    EXPECT_EQ(engine.count(-1, 1), 1);
}

// The driver gives up before it asks the backend, which is why no request is recorded. The message
// is the same 20 that a failed start shows.
TEST_F(DeviceDriverTest, NoDevicesLeaveDashesAndTheStartEndsWith20) {
    becomeCurrent();
    EXPECT_TRUE(w(3).List().empty());
    EXPECT_EQ(w(10).List(), Texts{"-"});
    EXPECT_EQ(w(14).List(), Texts{"-"});
    EXPECT_EQ(w(10).ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_FALSE(driver.Start());
    EXPECT_TRUE(backend.requests.empty());
    EXPECT_EQ(engine.engine.messageId(), 20);
}

// The card is in the fake's table, but a listing that fails hands out nothing, so the panel ends
// up as it does with no devices.
TEST_F(DeviceDriverTest, UnreadableDeviceListGivesAnEmptyTable) {
    backend.add("card", 2, 2);
    backend.list_readable = false;
    becomeCurrent();
    EXPECT_TRUE(driver.devices().empty());
    EXPECT_EQ(w(10).List(), Texts{"-"});
}

TEST_F(DeviceDriverTest, LoadDefaults) {
    backend.add("a", 2, 2);
    backend.add("b", 4, 4);
    becomeCurrent();
    // These picks move the panel off its defaults, so the values read back cannot be leftovers.
    // The rate is telling as well: an untouched driver asks for 44100 first, and LoadDefaults
    // selects 48000.
    w(3).DoIt(1);
    w(10).DoIt(3);
    w(12).DoIt();
    driver.LoadDefaults();
    QLAudioDriverConfig config;
    driver.GetPreference(config);
    EXPECT_EQ(config.sample_rate, 48000);
    EXPECT_EQ(config.buffer_size, 64);
    EXPECT_EQ(config.monitor_type, 2);
    EXPECT_EQ(config.input_device_name, "a");
    EXPECT_EQ(config.input_channel1, 0);
    EXPECT_EQ(config.input_channel2, 1);
    EXPECT_FALSE(config.input_as_stereo);
    EXPECT_EQ(w(16).Value(), 1);
}

// Rate 96000 is not offered and becomes 44100, and 100 frames lies between the offered 96 and 128
// and becomes 96. Input rows 2 and 3 exist on "b" but not on "a", which was selected before, so
// they survive only if they are judged against the new device.
TEST_F(DeviceDriverTest, SetPreferenceAppliesAndFallsBack) {
    backend.add("a", 2, 2);
    backend.add("b", 4, 4);
    becomeCurrent();
    QLAudioDriverConfig config;
    config.driver_name = "JACK";
    config.input_device_name = "b";
    config.output_device_name = "missing";
    config.sample_rate = 96000;
    config.buffer_size = 100;
    config.monitor_type = 1;
    config.input_channel1 = 2;
    config.input_channel2 = 3;
    config.input_channel3 = 0;
    config.output_channel1 = 1;
    config.output_channel2 = 0;
    config.input_as_stereo = true;
    config.extra_settings = {{"k", "v"}};
    driver.SetPreference(config);
    QLAudioDriverConfig read;
    driver.GetPreference(read);
    EXPECT_EQ(read.sample_rate, 44100);
    EXPECT_EQ(read.buffer_size, 96);
    EXPECT_EQ(read.monitor_type, 1);
    EXPECT_EQ(read.input_device_name, "b");
    EXPECT_EQ(read.output_device_name, "a");  // an unknown name leaves the selection
    EXPECT_EQ(read.input_channel1, 2);
    EXPECT_EQ(read.input_channel2, 3);
    EXPECT_EQ(read.output_channel1, 1);
    EXPECT_TRUE(read.input_as_stereo);
    EXPECT_EQ(read.driver_name, "JACK");
    EXPECT_EQ(read.extra_settings, config.extra_settings);

    // Values that are offered come back unchanged, so the replacements above were not a fixed
    // result.
    config.buffer_size = 512;
    config.sample_rate = 48000;
    driver.SetPreference(config);
    driver.GetPreference(read);
    EXPECT_EQ(read.buffer_size, 512);
    EXPECT_EQ(read.sample_rate, 48000);
}

// The fake refuses 48000 with unsupportedFormat and accepts the second try. List 5 then moves to
// row 0, which is 44100, and no message is left because the start succeeded in the end.
TEST_F(DeviceDriverTest, RefusedRateIsRetriedAtTheOtherRate) {
    backend.add("card", 2, 2);
    backend.devices[0].rates = {44100};
    becomeCurrent();
    driver.select_sample_rate(48000, 44100);
    ASSERT_TRUE(driver.Start());
    ASSERT_EQ(backend.requests.size(), 2u);
    EXPECT_EQ(backend.requests[0].rate, 48000u);
    EXPECT_EQ(backend.requests[1].rate, 44100u);
    EXPECT_EQ(w(5).Value(), 0);
    EXPECT_EQ(engine.engine.messageId(), 0);
}

struct FailureCase {
    const char* name;
    StartStatus status;
    int message;
};

class StartFailures : public DeviceDriverTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailures, TwoRefusalsShowTheStatusMessage) {
    backend.add("card", 2, 2);
    becomeCurrent();
    // One Start makes two tries, so two answers are queued. With only one, the second try would
    // fall through to the fake's own check, which accepts this card at both rates.
    backend.statuses = {GetParam().status, GetParam().status};
    EXPECT_FALSE(driver.Start());
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_EQ(backend.requests.size(), 2u);
    EXPECT_EQ(backend.requests[0].rate, 44100u);
    EXPECT_EQ(backend.requests[1].rate, 48000u);
    EXPECT_EQ(engine.engine.messageId(), GetParam().message);
}

// Each of these statuses, a missing device included, is tried again at the other rate before its
// message is shown.
INSTANTIATE_TEST_SUITE_P(Statuses, StartFailures,
                         ::testing::Values(FailureCase{"UnsupportedFormat", StartStatus::unsupportedFormat,
                                                       21},
                                           FailureCase{"DeviceMissing", StartStatus::deviceMissing, 19},
                                           FailureCase{"Failed", StartStatus::failed, 20}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DeviceDriverTest, ReportedRateDifferentFromTheSelectionIsShown) {
    backend.add("card", 2, 2);
    becomeCurrent();
    // The request goes out at 44100 and is accepted at once, so it is the reported rate, not a
    // retry, that moves list 5 to row 1.
    backend.reported_rate = 48000;
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(w(5).Value(), 1);
}

// Indicator 7 shows the period in whole milliseconds, cut off rather than rounded. At 48000, 256
// frames are 5.33 ms and show 5, 1024 are 21.33 and show 21, and 512 are 10.67 and show 10.
TEST_F(DeviceDriverTest, RunningPeriodIsWhatTheIndicatorAndTheConfigurationShow) {
    backend.add("card", 2, 2);
    becomeCurrent();
    driver.select_sample_rate(48000, 44100);
    w(6).DoIt(6);  // 256 frames
    EXPECT_EQ(w(7).Value(), 5);
    backend.running_period = 1024;
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(backend.requests.back().buffer_frames, 256u);
    EXPECT_EQ(w(7).Value(), 21);
    QLAudioDriverConfig config;
    driver.GetPreference(config);
    EXPECT_EQ(config.buffer_size, 1024);

    // A later change of the running period reaches the indicator on the main thread.
    backend.period = 512;
    backend.listener.period_changed(512);
    // The notice has only been queued so far, so the indicator still shows the old period.
    EXPECT_EQ(w(7).Value(), 21);
    engine.clear();
    queue->runPending();
    EXPECT_EQ(w(7).Value(), 10);
    EXPECT_EQ(engine.count(7, 1), 1);
    driver.Stop();
    driver.GetPreference(config);
    // The configuration gives the running period only while the driver runs; once stopped, it
    // returns to the chosen 256 rather than the last 512.
    EXPECT_EQ(config.buffer_size, 256);
}

TEST_F(DeviceDriverTest, DeviceNoticeRedetectsAStoppedDriverOnTheMainThread) {
    backend.add("card", 2, 2);
    becomeCurrent();
    backend.add("usb", 2, 2);
    backend.listener.devices_changed();
    // The backend already has two devices, but the panel changes only when the queued Detect runs.
    EXPECT_EQ(w(3).List().size(), 1u);
    queue->runPending();
    EXPECT_EQ(w(3).List(), (Texts{"card", "usb"}));

    ASSERT_TRUE(driver.Start());
    backend.add("another", 2, 2);
    backend.listener.devices_changed();
    queue->runPending();
    EXPECT_EQ(w(3).List().size(), 2u);  // a running driver keeps its devices
}

TEST_F(DeviceDriverTest, NoticeQueuedForADriverThatIsGoneIsDropped) {
    FakeAudioBackend other;
    auto gone = std::make_unique<QLAppDrvDevice>(22, "ALSA", other);
    // A copy, so it can still be called after the driver is gone. The driver registers its
    // listener on construction, since nothing has initialised it here.
    auto notice = other.listener.devices_changed;
    notice();
    gone.reset();
    EXPECT_EQ(queue->runPending(), 1u);  // runs and finds nothing
    notice();
    EXPECT_EQ(queue->runPending(), 0u);  // nothing is queued for it any more
}

// Notices are merged while a Detect is waiting in the queue, so five of them cost one listing.
TEST_F(DeviceDriverTest, BurstOfNoticesAsksForOneDetectAndALaterOneForAnother) {
    backend.add("card", 2, 2);
    becomeCurrent();
    const int listed = backend.lists;
    backend.add("usb", 4, 4);
    for (int i = 0; i < 5; ++i) {  // a client and its ports
        backend.listener.devices_changed();
    }
    EXPECT_EQ(queue->runPending(), 1u);
    EXPECT_EQ(backend.lists, listed + 1);
    EXPECT_EQ(w(3).List(), (Texts{"card", "usb"}));

    // A notice that comes while a Detect runs is not covered by it: one more follows.
    backend.on_list = [this] { backend.listener.devices_changed(); };
    backend.listener.devices_changed();
    // Only one task is run, because while the hook is set each listing raises another notice. The
    // hook is removed before the follow-up runs, and the total is three listings: the burst, this
    // one and the follow-up.
    EXPECT_EQ(queue->runOne(), true);
    backend.on_list = nullptr;
    EXPECT_EQ(queue->runPending(), 1u);
    EXPECT_EQ(backend.lists, listed + 3);
}

// TearDown calls Stop once more after this, so Stop also has to work on a driver that is already
// finalized.
TEST_F(DeviceDriverTest, FinalizeStopsAndFinalisesTheBackend) {
    backend.add("card", 2, 2);
    becomeCurrent();
    ASSERT_TRUE(driver.Start());
    driver.Stop();
    driver.Finalize();
    EXPECT_EQ(backend.finalizes, 1);
    EXPECT_EQ(backend.initializes, 1);
    EXPECT_FALSE(driver.IsRunning());
}

}  // namespace
