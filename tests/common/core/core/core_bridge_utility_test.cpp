// The engine widgets in the tool-service protocol's form: which kind each carries, scaled values, the
// appendix; and the usage log's version text.

#include <CoreBridgeUtility.h>
#include <CoreContext.h>
#include <CoreParameter.h>
#include <DeploymentParams.h>
#include <QLAppTestBase.h>
#include <QLWgtUndef.h>
#include <QLWidget.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

/** One widget that answers every read with fixed values. */
class FixedWidget final : public QLWidget {
public:
    // Each reader returns one public field, so a test sets up the widget by plain assignment and
    // can tell from the answer which reader was asked.
    QL_VIEW_STATE ViewState() const override { return state; }
    int Value() const override { return value; }
    bool Flag() const override { return flag; }
    const std::string& String() const override { return text; }
    const std::vector<std::string>& List() const override { return list; }
    const std::vector<std::int32_t>& IntList() const override { return numbers; }

    // The start state is vs_show. A test that wants the enabled state read as false has to put
    // another state here first, such as vs_noop.
    QL_VIEW_STATE state = vs_show;
    int value = 0;
    bool flag = false;
    std::string text;
    std::vector<std::string> list;
    std::vector<std::int32_t> numbers;
};

/** An engine whose every address holds the same widget, except the addresses it is told have none. */
class OneWidgetEngine final : public QLAppTestBase {
public:
    // The entity text plays no part in the lookup. `missing` is keyed by widget id first and panel
    // id second, and the presence of the key decides, not the bool stored with it. An address
    // without a widget yields the shared undefined widget and not a null pointer.
    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string&) override {
        if (missing.count({widget_id, panel_id}) != 0) {
            return QLAppWidgetUndefined();
        }
        return &widget;
    }
    void Attach(const std::shared_ptr<void>&, QLAppObserverFunc) override {}
    void Detach(const std::shared_ptr<void>&) override {}

    FixedWidget widget;
    std::map<std::pair<int, int>, bool> missing;
};

// All rows read one and the same widget, so a difference between two answers can come only from
// the widget and panel ids. The value 108 is half of 216, which makes the volume rows exactly 0.5.
TEST(CoreBridgeUtility, EachKindReadsItsOwnPartOfTheWidget) {
    OneWidgetEngine engine;
    engine.widget.value = 108;
    engine.widget.flag = true;
    engine.widget.text = "name";
    engine.widget.list = {"a", "b"};
    engine.widget.numbers = {3, -4};
    // With vs_noop the enabled state of widget 30 has to come out false; the switch to vs_show
    // further down gives the opposite case.
    engine.widget.state = vs_noop;
    struct Case {
        int widget;
        int panel;
        std::optional<ServiceValue> expected;
    };
    // The expected values fix the type along with the amount: the tempo stays the integer 108
    // while the volume becomes the fraction 0.5. The optional keeps "no value for this address"
    // apart from a value that is 0 or false.
    const std::vector<Case> cases = {
        {6, 5, ServiceValue{0.5}},             // console volume: 108 / 216
        {11, 5, ServiceValue{int64_t{108}}},   // console value without divisor
        {7, 13, ServiceValue{108.0 / 254.0}},  // console pan
        {20, 0, ServiceValue{0.5}},            // main out: 108 / 216
        {67, 0, ServiceValue{108.0 / 127.0}},  // reverb
        {63, 0, ServiceValue{int64_t{108}}},   // tempo
        {12, 1, ServiceValue{true}},           // driver flag
        {3, 14, ServiceValue{true}},           // checker flag
        {30, 0, ServiceValue{false}},          // enabled state: the view state is not 2
        {42, 0, ServiceValue{std::vector<std::string>{"a", "b"}}},
        {10, 14, ServiceValue{std::vector<int64_t>{3, -4}}},
        {2, 7, ServiceValue{std::string("name")}},  // console text
        {2, 0, std::nullopt},                       // in no table
        {6, 15, std::nullopt},                      // a core panel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoreBridgeUtility::getWidgetValue(&engine, c.widget, c.panel, ""), c.expected)
            << c.widget << "@" << c.panel;
    }
    engine.widget.state = vs_show;
    EXPECT_EQ(CoreBridgeUtility::getWidgetValue(&engine, 1, 2, ""), ServiceValue{true});
    // The pair (6, 5) gave 0.5 in the table above. Without a widget behind it the answer is no
    // value at all, not a 0 that a page could take for silence.
    engine.missing[{6, 5}] = true;
    EXPECT_EQ(CoreBridgeUtility::getWidgetValue(&engine, 6, 5, ""), std::nullopt);
    EXPECT_EQ(CoreBridgeUtility::getWidgetValue(nullptr, 6, 5, ""), std::nullopt);
}

// An appendix takes one of three forms here: a list of options, a range that may have a default,
// or nothing. The checks also cover the parts that have to stay empty in each form.
TEST(CoreBridgeUtility, TheAppendixIsOptionsOrARangeWithItsDefault) {
    OneWidgetEngine engine;
    engine.widget.list = {"in 1", "in 2"};
    const ServiceValueAppendix options = CoreBridgeUtility::getAppendix(&engine, 48, 0, "");
    EXPECT_EQ(options.options, (ServiceValueOptions{std::vector<std::string>{"in 1", "in 2"}}));
    EXPECT_FALSE(options.range);
    EXPECT_FALSE(options.defaultValue);

    struct Case {
        int widget;
        int panel;
        int64_t lower;
        int64_t upper;
        std::optional<int64_t> fallback;
    };
    // Bounds and defaults are whole steps of the widget, not fractions: widget 6 of panel 0 runs
    // from 0 to 216 and falls back to 127. A default of 0, as for widget 67, is a real default and
    // differs from nullopt, where the range comes without one.
    for (const Case& c : std::vector<Case>{{6, 0, 0, 216, 127},
                                           {7, 0, 0, 32767, std::nullopt},
                                           {63, 0, 30, 300, 120},
                                           {67, 0, 0, 127, 0},
                                           {74, 0, 0, 2, 0},
                                           {7, 9, 0, 254, 127},
                                           {4, 2, 0, 32767, std::nullopt}}) {
        const ServiceValueAppendix appendix = CoreBridgeUtility::getAppendix(&engine, c.widget, c.panel, "");
        // This has to stop the test when it fails, because the next lines dereference the range.
        ASSERT_TRUE(appendix.range) << c.widget << "@" << c.panel;
        EXPECT_EQ(appendix.range->lowerBound, ServiceValueBound{c.lower});
        EXPECT_EQ(appendix.range->upperBound, ServiceValueBound{c.upper});
        EXPECT_EQ(appendix.defaultValue,
                  c.fallback ? std::optional<ServiceValue>(ServiceValue{*c.fallback}) : std::nullopt);
        EXPECT_FALSE(appendix.options);
    }
    const ServiceValueAppendix none = CoreBridgeUtility::getAppendix(&engine, 2, 0, "");
    EXPECT_FALSE(none.range || none.options || none.defaultValue);
    // The options are read from the widget itself, so they vanish with it, although the same
    // address offered two choices at the start of the test.
    engine.missing[{48, 0}] = true;
    EXPECT_FALSE(CoreBridgeUtility::getAppendix(&engine, 48, 0, "").options);
}

// A fraction is scaled by the upper end of the widget's range, rounded to the nearest step and
// held inside the range. For example 0.999 of 216 is 215.784 and becomes 216, where cutting off
// would give 215; 0.5 of 127 is 63.5 and becomes 64.
TEST(CoreBridgeUtility, AFractionNamesTheNearestStepWithinTheWidgetsRange) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct StepCase {
        int32_t widget;
        int32_t panel;
        double fraction;
        std::optional<int32_t> step;
    };
    // Finite fractions outside 0 to 1 end at the nearer limit: 1.5 gives 216 and -0.25 gives 0.
    // The huge 1.0e300 has to be limited before it is converted, since a double that does not fit
    // an int32_t has no defined conversion. NaN and both infinities name no step and are not
    // limited.
    const std::vector<StepCase> cases = {
        {6, 0, 0.5, 108},
        {6, 0, 127.0 / 216.0, 127},  // 126.99999... before rounding
        {9, 0, 0.999, 216},
        {20, 0, 1.5, 216},
        {55, 0, -0.25, 0},
        {65, 0, 1.0e300, 216},
        {67, 0, 0.5, 64},
        {67, 0, -kInfinity, std::nullopt},
        {6, 5, 0.999, 216},
        {7, 5, 0.999, 254},
        {7, 13, 0.5, 127},
        {6, 0, kNaN, std::nullopt},
        {7, 3, kInfinity, std::nullopt},
        {63, 0, 0.5, std::nullopt},  // the tempo takes integers
        {7, 14, 0.5, std::nullopt},  // no console beyond panel 13
    };
    for (const StepCase& c : cases) {
        // No engine is passed in: the step follows from the fraction and the two ids alone.
        EXPECT_EQ(CoreBridgeUtility::getStep(c.fraction, c.widget, c.panel), c.step)
            << c.widget << " of panel " << c.panel << " at " << c.fraction;
    }
}

TEST(CoreParameterTest, TheLogVersionNamesThePlatformWhenItIsKnown) {
    CoreParameter parameter;
    parameter.application_version = Version(2, 3, 1);
    EXPECT_EQ(parameter.logVersionString(), "v2.3.1");
    parameter.platform = Platform::linux;
    EXPECT_EQ(parameter.logVersionString(), "linux v2.3.1");
    parameter.platform = Platform::mac;
    // Without a version the text falls back to zeros and keeps its "v", so the log line has the
    // same shape either way.
    parameter.application_version.reset();
    EXPECT_EQ(parameter.logVersionString(), "mac v0.0.0");
    // For this cast value no platform name is printed and the text starts with the "v", just as
    // when no platform is set. The version is still the reset one, hence the zeros.
    parameter.platform = static_cast<Platform>(9);
    EXPECT_EQ(parameter.logVersionString(), "v0.0.0");
}

TEST(UsageLogConfigTest, OnlyDesktopsUploadAndOnlyProductionUsesTheProductionKey) {
    // The deployment file stays set beyond this call, so the end of the test sets it again to keep
    // later tests off the sample.
    qlconstparam::setDeploymentFile(VELTRANO_TEST_DATA_DIR "/deployment/sample_deployment.json");
    const LogConfig production{
        "https://events.sample-deploy.invalid/postback/v3/event/veltrano_source/veltrano_app_prod",
        "sample-evtlog-key-prod-5d1e"};
    const LogConfig development{
        "https://events.sample-deploy.invalid/postback/v3/event/veltrano_source/veltrano_app_dev",
        "sample-evtlog-key-dev-7a3c"};
    struct Case {
        std::optional<Platform> platform;
        ApiEnvironment environment;
        std::optional<LogConfig> expected;
    };
    // The platform decides whether there is an upload, the environment only which address and key
    // it uses. So ios gets nothing even in production, while beta and stg on a desktop share the
    // development pair.
    const std::vector<Case> cases = {
        {Platform::linux, ApiEnvironment::prod, production},
        {Platform::win, ApiEnvironment::prod, production},
        {Platform::mac, ApiEnvironment::stg, development},
        {Platform::linux, ApiEnvironment::beta, development},
        {Platform::ios, ApiEnvironment::prod, std::nullopt},
        {Platform::android, ApiEnvironment::stg, std::nullopt},
        {std::nullopt, ApiEnvironment::prod, std::nullopt},
    };
    for (const Case& c : cases) {
        // The platform is dereferenced only when it is there; reading an empty optional for the
        // failure text would be undefined.
        EXPECT_EQ(CoreContext::usageLogConfig(c.platform, c.environment), c.expected)
            << (c.platform ? PlatformUtility::key(*c.platform) : "none");
    }
    qlconstparam::setDeploymentFile(std::string());
}

}  // namespace
