// The base driver's panel and bookkeeping, and the selector's switching rules, with small drivers whose
// start phases only count.

#include <QLAppAudioDriver.h>
#include <QLAppDrvSelector.h>
#include <QLWgtUndef.h>

#include "DriverTestEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using VELTRANO::TestDrivers::DriverTestEngine;

/** Records the operations run on it, in order. */
class CountingDriver final : public QLAppAudioDriver {
public:
    CountingDriver(std::int32_t id, const char* name, std::vector<std::string>* log)
        : QLAppAudioDriver(id, name), m_log(log) {}

    bool IsAvailable() override { return is_available; }
    bool Initialize() override {
        note("Initialize");
        return true;
    }
    void Finalize() override { note("Finalize"); }
    void Detect() override { note("Detect"); }
    void GetPreference(QLAudioDriverConfig& config) override { config = m_config; }
    void SetPreference(const QLAudioDriverConfig& config) override {
        note("SetPreference");
        applied = config;
    }
    void LoadDefaults() override { note("LoadDefaults"); }
    bool Start_Phase2() override {
        ++starts;
        return start_result;
    }
    void Stop_Phase2() override {
        ++stops;
        note("Stop_Phase2");
    }
    unsigned selected_lst_delay_sample() override { return frames; }

    QLWgtList& rateList() { return m_lst_rate; }
    QLWgtList& monitorList() { return m_lst_monitor; }
    QLWgtButton& monitorButton() { return m_btn_monitor; }
    QLWgtIndicator& delay() { return m_ind_delay; }

    bool is_available = true;
    bool start_result = true;
    int starts = 0;
    int stops = 0;
    unsigned frames = 256;
    QLAudioDriverConfig applied;

private:
    void note(const char* what) { m_log->push_back(std::string(DriverName()) + "." + what); }
    std::vector<std::string>* m_log;
};

TEST(QLAudioDriverConfigTest, NewRecordHoldsTheDefaults) {
    const QLAudioDriverConfig config;
    EXPECT_EQ(config.sample_rate, 44100);
    EXPECT_EQ(config.buffer_size, 448);
    EXPECT_EQ(config.monitor_type, 0);
    EXPECT_EQ(config.input_channel1, 0);
    EXPECT_EQ(config.input_channel2, 1);
    EXPECT_FALSE(config.input_as_stereo);
    EXPECT_EQ(config.input_channel3, 0);
    EXPECT_EQ(config.output_channel1, 1);
    EXPECT_EQ(config.output_channel2, 0);
    EXPECT_TRUE(config.driver_name.empty() && config.extra_settings.empty());
}

class BaseDriverTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    CountingDriver driver{20, "JACK", &log};
    DriverTestEngine engine;
};

TEST_F(BaseDriverTest, PanelIsHiddenUntilTheFirstContextAndThenActive) {
    EXPECT_EQ(driver.Target(5)->ViewState(), QL_VIEW_STATE_HIDE);
    driver.SetContext(nullptr, engine.ctx());
    EXPECT_EQ(driver.Target(5)->ViewState(), QL_VIEW_STATE_HIDE);
    driver.SetContext(engine.app(), engine.ctx());
    EXPECT_EQ(driver.Target(5)->ViewState(), QL_VIEW_STATE_NOOP);  // the base keeps all on the fixed cell
    EXPECT_TRUE(log.empty());                                      // the first context stops nothing
    EXPECT_EQ(driver.app(), engine.app());
}

TEST_F(BaseDriverTest, TargetsTheFifteenWidgetsAndTheUndefinedOneElsewhere) {
    for (int id = 2; id <= 16; ++id) {
        auto* widget = dynamic_cast<QLWidget*>(driver.Target(id));
        ASSERT_NE(widget, nullptr);
        EXPECT_NE(driver.Target(id), QLAppWidgetUndefined()) << id;
        EXPECT_EQ(widget->widget_id, id);
        EXPECT_EQ(widget->panel_id, 1);
        EXPECT_EQ(widget->owner, &driver);
    }
    for (int id : {-1, 0, 1, 17}) {
        EXPECT_EQ(driver.Target(id), QLAppWidgetUndefined()) << id;
    }
    EXPECT_EQ(driver.Target(5)->List(), (std::vector<std::string>{"44100 Hz", "48000 Hz"}));
    EXPECT_EQ(driver.Target(5)->Value(), 0);
    EXPECT_EQ(driver.Target(9)->IntList(), (std::vector<std::int32_t>{26, 27, 28}));
    EXPECT_EQ(driver.Target(3)->List(), std::vector<std::string>{"--"});
    EXPECT_EQ(driver.Target(3)->Value(), -1);
    EXPECT_EQ(driver.Target(10)->List(), std::vector<std::string>{"-"});
}

TEST_F(BaseDriverTest, StartWhenRunningSkipsThePhaseAndStopWhenStoppedCallsNothing) {
    driver.Stop();
    EXPECT_EQ(driver.stops, 0);
    EXPECT_TRUE(driver.Start());
    EXPECT_TRUE(driver.Start());
    EXPECT_EQ(driver.starts, 1);
    EXPECT_TRUE(driver.IsRunning());
    driver.Stop();
    driver.Stop();
    EXPECT_EQ(driver.stops, 1);
    EXPECT_FALSE(driver.IsRunning());

    driver.start_result = false;
    EXPECT_FALSE(driver.Start());
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_FALSE(driver.Start());
    EXPECT_EQ(driver.starts, 3);  // a failed start is tried again
}

TEST_F(BaseDriverTest, NewContextStopsAndFinalisesFirst) {
    driver.SetContext(engine.app(), engine.ctx());
    ASSERT_TRUE(driver.Start());
    RTP_SES_CTX other{};
    driver.SetContext(engine.app(), &other);
    EXPECT_EQ(log, (std::vector<std::string>{"JACK.Stop_Phase2", "JACK.Finalize"}));
    EXPECT_EQ(driver.context(), &other);
    EXPECT_FALSE(driver.IsRunning());
}

struct RateCase {
    std::int32_t rate;
    std::int32_t fallback;
    int selection;
};

class SelectSampleRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(SelectSampleRate, PicksTheRateTheFallbackOrEntryZero) {
    std::vector<std::string> log;
    CountingDriver driver(20, "JACK", &log);
    driver.rateList().selected_index = 1;
    driver.select_sample_rate(GetParam().rate, GetParam().fallback);
    EXPECT_EQ(driver.rateList().selected_index, GetParam().selection);
}

INSTANTIATE_TEST_SUITE_P(Rates, SelectSampleRate,
                         ::testing::Values(RateCase{44100, 48000, 0}, RateCase{48000, 44100, 1},
                                           RateCase{96000, 44100, 0}, RateCase{96000, 48000, 1},
                                           RateCase{96000, 96000, 0}, RateCase{0, -1, 0}));

TEST_F(BaseDriverTest, RateFormWithFlagPointsTheListAtOneOfTheCells) {
    driver.SetContext(engine.app(), engine.ctx());
    driver.select_sample_rate(48000, false, 44100);
    EXPECT_EQ(driver.rateList().ViewState(), QL_VIEW_STATE_SHOW);
    driver.select_sample_rate(48000, true, 44100);
    EXPECT_EQ(driver.rateList().ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_EQ(driver.selected_sample_rate(), 48000);
}

TEST(ListHelpersTest, AssignFormatsValuesAndFallsBackToOneDash) {
    QLWgtList list;
    QLAppAudioDriver::assign_int_list_items(list, {32, 64}, "%d", 1);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"32", "64"}));
    EXPECT_EQ(list.entry_values, (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(list.selected_index, 1);
    QLAppAudioDriver::assign_int_list_items(list, {32, 64}, "%d Hz", 5);
    EXPECT_EQ(list.entries.front(), "32 Hz");
    EXPECT_EQ(list.selected_index, 0);
    QLAppAudioDriver::assign_int_list_items(list, {}, "%d", 3);
    EXPECT_EQ(list.entries, std::vector<std::string>{"--"});
    EXPECT_EQ(list.selected_index, 0);

    QLAppAudioDriver::select_int_list_items(list, {5, 6, 7}, 9, 7);
    EXPECT_EQ(list.selected_index, 2);
    QLAppAudioDriver::assign_int_list_items(list, {1, 2}, "%d", 0);
    QLAppAudioDriver::select_channel(list, 1);
    EXPECT_EQ(QLAppAudioDriver::selected_channel(list), 1);
    QLAppAudioDriver::select_channel(list, 2);
    EXPECT_EQ(QLAppAudioDriver::selected_channel(list), 0);
    QLAppAudioDriver::select_channel(list, -3);
    EXPECT_EQ(QLAppAudioDriver::selected_channel(list), 0);
}

TEST_F(BaseDriverTest, MonitorTypeRowsAndTheMonitorButton) {
    for (const auto& [type, row, on] :
         {std::tuple{1, 1, true}, {2, 2, true}, {0, 0, false}, {5, 0, false}, {2, 2, true}, {-1, 0, false}}) {
        driver.select_monitor_type(type);
        EXPECT_EQ(driver.monitorList().selected_index, row) << type;
        EXPECT_EQ(driver.selected_monitor_type(), row) << type;
        EXPECT_EQ(driver.monitorButton().on_state, on) << type;
    }
}

TEST_F(BaseDriverTest, PickingAMonitorTypeKeepsTheButtonInStepAndTellsTheEngine) {
    driver.SetContext(engine.app(), engine.ctx());
    driver.monitorList().view_state = &vs_show;
    engine.clear();
    driver.Target(9)->DoIt(2);
    EXPECT_EQ(driver.selected_monitor_type(), 2);
    EXPECT_TRUE(driver.monitorButton().on_state);
    EXPECT_EQ(engine.count(9, 1), 1);
    EXPECT_EQ(engine.count(16, 1), 1);
    driver.Target(9)->DoIt(2);  // unchanged: nothing more
    EXPECT_EQ(engine.monitor_types, std::vector<int>{2});
}

TEST_F(BaseDriverTest, DelayIndicatorIsAnnouncedOnlyWhenItChanges) {
    driver.SetContext(engine.app(), engine.ctx());
    driver.select_sample_rate(48000, 44100);
    driver.frames = 256;
    EXPECT_EQ(driver.selected_lst_delay_msec(), 5u);  // 256 frames at 48000 Hz
    engine.clear();
    driver.update_ind_delay();
    EXPECT_EQ(driver.delay().value, 5);
    driver.update_ind_delay();
    EXPECT_EQ(engine.count(7, 1), 1);
    driver.frames = 448;
    driver.select_sample_rate(44100, 44100);
    driver.update_ind_delay();
    EXPECT_EQ(driver.delay().value, 10);
    EXPECT_EQ(engine.count(7, 1), 2);
}

TEST_F(BaseDriverTest, RateListHandlerStoresAnnouncesAndUpdatesTheDelay) {
    driver.SetContext(engine.app(), engine.ctx());
    driver.rateList().view_state = &vs_show;
    driver.frames = 441;
    driver.update_ind_delay();
    EXPECT_EQ(driver.delay().value, 10);
    engine.clear();
    driver.Target(5)->DoIt(0);  // the current selection: ignored
    EXPECT_TRUE(engine.announced.empty());
    driver.Target(5)->DoIt(1);
    EXPECT_EQ(driver.selected_sample_rate(), 48000);
    EXPECT_EQ(driver.delay().value, 9);
    EXPECT_EQ(engine.count(5, 1), 1);
    EXPECT_EQ(engine.count(7, 1), 1);
}

TEST_F(BaseDriverTest, IntervalLogIsZeroWithoutASessionEngine) {
    unsigned minimum = 7;
    unsigned maximum = 7;
    double spread = 7.0;
    driver.GetDeviceIntervalLog(minimum, maximum, spread);
    EXPECT_EQ(minimum, 0u);
    EXPECT_EQ(maximum, 0u);
    EXPECT_EQ(spread, 0.0);
    driver.SetContext(engine.app(), engine.ctx());  // an unbound instance answers an error
    driver.GetDeviceIntervalLog(minimum, maximum, spread);
    EXPECT_EQ(maximum, 0u);
}

/** A selector over JACK, ALSA and VST mode stand-ins; the default is JACK when it is available. */
class SelectorTest : public ::testing::Test {
protected:
    static IQLAppAudioDriver* chooseDefault(const std::vector<IQLAppAudioDriver*>& drivers) {
        return drivers[0]->IsAvailable() ? drivers[0] : drivers[1];
    }
    void SetUp() override {
        selector.DetectDrivers();
        selector.SetContext(engine.app(), engine.ctx());
        log.clear();
    }

    std::vector<std::string> log;
    CountingDriver jack{20, "JACK", &log};
    CountingDriver alsa{22, "ALSA", &log};
    CountingDriver vst{21, "VST mode", &log};
    QLAppDrvSelector selector{{&jack, &alsa, &vst}, chooseDefault};
    DriverTestEngine engine;
};

TEST_F(SelectorTest, ListsTheAvailableDriversWithTheirIds) {
    EXPECT_EQ(selector.Target(1)->List(), (std::vector<std::string>{"JACK", "ALSA", "VST mode"}));
    EXPECT_EQ(selector.Target(1)->IntList(), (std::vector<std::int32_t>{20, 22, 21}));
    EXPECT_EQ(selector.CurrentDriver(), &jack);
    EXPECT_EQ(selector.Target(1)->ViewState(), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(selector.Target(2), jack.Target(2));
    EXPECT_EQ(selector.Target(5), jack.Target(5));
    EXPECT_STREQ(selector.DriverName(), "JACK");
    EXPECT_TRUE(log.empty());  // SetContext neither initialises nor detects
}

TEST(SelectorWithoutServerTest, AlsaComesFirstAndIsTheDefault) {
    std::vector<std::string> log;
    CountingDriver jack(20, "JACK", &log);
    CountingDriver alsa(22, "ALSA", &log);
    CountingDriver vst(21, "VST mode", &log);
    jack.is_available = false;
    QLAppDrvSelector selector({&jack, &alsa, &vst}, [](const std::vector<IQLAppAudioDriver*>& drivers) {
        return drivers[0]->IsAvailable() ? drivers[0] : drivers[1];
    });
    DriverTestEngine engine;
    selector.DetectDrivers();
    selector.SetContext(engine.app(), engine.ctx());
    EXPECT_EQ(selector.Target(1)->List(), (std::vector<std::string>{"ALSA", "VST mode"}));
    EXPECT_EQ(selector.CurrentDriver(), &alsa);
    QLAudioDriverConfig stored;
    stored.driver_name = "JACK";  // stored while a server ran
    selector.SetPreference(stored);
    EXPECT_EQ(selector.CurrentDriver(), &alsa);
    EXPECT_EQ(selector.Target(1)->Value(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"ALSA.Finalize", "ALSA.Initialize", "ALSA.Detect"}));
}

TEST_F(SelectorTest, ConfigurationOfAnotherDriverSwitchesInOrderAndApplies) {
    ASSERT_TRUE(selector.Start());
    QLAudioDriverConfig config;
    config.driver_name = "VST mode";
    config.sample_rate = 48000;
    selector.SetPreference(config);
    EXPECT_EQ(log, (std::vector<std::string>{"JACK.Stop_Phase2", "JACK.Finalize", "VST mode.Initialize",
                                             "VST mode.Detect", "VST mode.SetPreference"}));
    EXPECT_EQ(selector.CurrentDriver(), &vst);
    EXPECT_EQ(selector.Target(1)->Value(), 2);
    EXPECT_EQ(vst.applied.sample_rate, 48000);
}

TEST_F(SelectorTest, ConfigurationOfTheCurrentDriverOnlyApplies) {
    QLAudioDriverConfig config;
    config.driver_name = "JACK";
    selector.SetPreference(config);
    EXPECT_EQ(log, std::vector<std::string>{"JACK.SetPreference"});
}

class UnknownDriverName : public SelectorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownDriverName, FallsBackToTheDefaultWithoutApplying) {
    QLAudioDriverConfig to_vst;
    to_vst.driver_name = "VST mode";
    selector.SetPreference(to_vst);
    log.clear();
    QLAudioDriverConfig config;
    config.driver_name = GetParam();
    selector.SetPreference(config);
    EXPECT_EQ(log, (std::vector<std::string>{"VST mode.Finalize", "JACK.Initialize", "JACK.Detect"}));
    EXPECT_EQ(selector.CurrentDriver(), &jack);
    EXPECT_EQ(selector.Target(1)->Value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownDriverName, ::testing::Values("", "Core Audio", "jack"),
                         [](const auto& param_info) {
                             const std::string name = param_info.param;
                             return name.empty()     ? std::string("Empty")
                                    : name == "jack" ? "LowerCase"
                                                     : "CoreAudio";
                         });

TEST_F(SelectorTest, PickingADriverSwitchesAndTellsTheEngine) {
    selector.Target(1)->DoIt(2);
    EXPECT_EQ(log, (std::vector<std::string>{"JACK.Finalize", "VST mode.Initialize", "VST mode.Detect"}));
    EXPECT_EQ(selector.CurrentDriver(), &vst);
    EXPECT_EQ(selector.Target(1)->Value(), 2);
    EXPECT_EQ(engine.driver_changes, 1);
}

TEST_F(SelectorTest, LoadDefaultsReturnsToTheDefaultDriver) {
    selector.Target(1)->DoIt(1);
    log.clear();
    selector.LoadDefaults();
    EXPECT_EQ(log, (std::vector<std::string>{"ALSA.Finalize", "JACK.Initialize", "JACK.Detect",
                                             "JACK.LoadDefaults"}));
    EXPECT_EQ(selector.Target(1)->Value(), 0);
}

TEST_F(SelectorTest, SecondContextStopsTheCurrentDriverAndReachesEveryDriver) {
    selector.Target(1)->DoIt(1);
    ASSERT_TRUE(selector.Start());
    log.clear();
    RTP_SES_CTX other{};
    selector.SetContext(engine.app(), &other);
    // ALSA is stopped and finalised by the selector, and once more finalised by its own new context.
    EXPECT_EQ(log, (std::vector<std::string>{"ALSA.Stop_Phase2", "ALSA.Finalize", "JACK.Finalize",
                                             "ALSA.Finalize", "VST mode.Finalize"}));
    EXPECT_EQ(selector.CurrentDriver(), &alsa);
    EXPECT_EQ(vst.context(), &other);
}

TEST_F(SelectorTest, ViewStateReachesTheCurrentDriver) {
    selector.SetViewState(QL_VIEW_STATE_NOOP);
    EXPECT_EQ(selector.Target(1)->ViewState(), QL_VIEW_STATE_NOOP);
    selector.Target(1)->DoIt(1);  // inert list: no switch
    EXPECT_EQ(selector.CurrentDriver(), &jack);
}

}  // namespace
