// The "System" service over a main panel whose widgets journal every action: scaled values, appendices,
// the player and metronome steps in their order, the lists' publication, the recorder and the ids
// outside the service's table.

#include <SystemService.h>

#include <Identifier.h>
#include <QLAppTestBase.h>
#include <QLContext.h>
#include <QLWgtUndef.h>
#include <QLWidget.h>
#include <RecorderDependency.h>

#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

using Journal = std::vector<std::string>;

/** A main-panel widget that holds what it is given and writes every action into the journal. */
class JournalWidget final : public QLWidget {
public:
    QL_VIEW_STATE ViewState() const override { return state; }
    int Value() const override { return value; }
    const std::string& String() const override { return text; }
    const std::vector<std::string>& List() const override { return list; }

    // A press flips the value between 0 and 1, with any other number counting as on. A running
    // metronome at 1 is therefore at 0 after one press, which the player and metronome tests rely
    // on.
    void DoIt() override {
        write("press");
        value = value != 0 ? 0 : 1;
    }
    void DoIt(bool flag) override {
        write(std::string("flag ") + (flag ? "true" : "false"));
        value = flag ? 1 : 0;
    }
    void DoIt(int number) override {
        // Journalled before the value is limited, so the entry shows what the service asked for
        // and value shows what was kept. With three entries, a request for 7 writes "set 7" and
        // keeps 2.
        write("set " + std::to_string(number));
        // A list keeps its selection inside its entries, as the engine's lists do.
        value = list.empty() ? number : std::min(number, static_cast<int>(list.size()) - 1);
    }
    void DoIt(const std::string& given) override {
        write("text " + given);
        text = given;
    }
    using QLWidget::DoIt;

    // MainPanelEngine fills this in for its widgets; write() dereferences it, so a widget has to
    // have it before its first action.
    Journal* journal = nullptr;
    QL_VIEW_STATE state = vs_show;
    // Public so that a test can prepare an engine state without leaving a journal entry.
    int value = 0;
    std::string text;
    std::vector<std::string> list;

private:
    // The id comes first, as in "69 set 0", because all widgets share one journal and the order
    // between them is what many tests compare.
    void write(const std::string& what) const { journal->push_back(std::to_string(widget_id) + " " + what); }
};

/** An engine with a journalling main panel of widgets 1 to 80, except those it is told it lacks. */
class MainPanelEngine final : public QLAppTestBase {
public:
    // The journal must outlive the engine, since the widgets keep its address. The widgets live in
    // a map, whose elements do not move, so pointers given out by Target() stay good.
    explicit MainPanelEngine(Journal& journal) {
        for (int id = 1; id <= 80; ++id) {
            JournalWidget& widget = widgets[id];
            widget.widget_id = id;
            widget.journal = &journal;
        }
    }
    // Only panel 0 is served. Another panel, an id outside 1 to 80 and an id listed in missing all
    // get the undefined widget, so the caller has an object to read in these cases too.
    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string&) override {
        const auto found = widgets.find(widget_id);
        if (panel_id != 0 || found == widgets.end() || missing.count(widget_id) != 0) {
            return QLAppWidgetUndefined();
        }
        return &found->second;
    }
    // Observers are not kept, so this engine never reports a change by itself; the notifications
    // the tests see come from the calls they make.
    void Attach(const std::shared_ptr<void>&, QLAppObserverFunc) override {}
    void Detach(const std::shared_ptr<void>&) override {}

    std::map<int, JournalWidget> widgets;
    // Ids can be added while a test runs, which takes a widget away without losing the value it
    // holds.
    std::set<int> missing;
};

/** The session recorder as the service reaches it. */
class JournalRecorder final : public RecorderDataSource, public RecorderDelegate {
public:
    // Uses the same journal as the widgets, so recorder calls and widget actions would appear in
    // one common order.
    explicit JournalRecorder(Journal& journal) : m_journal(journal) {}
    int64_t getTake() const override { return 1; }
    std::string getFileName() const override { return {}; }
    bool isRecording() const override { return recording; }
    void resetTake() override {}
    void setTake(int64_t) override {}
    bool setFileName(const std::string&) override { return true; }
    // Starting and stopping set the flag that isRecording() returns, so a toggle that asks for the
    // state first sees the effect of the call before it.
    void startRecording() override {
        m_journal.push_back("recorder start");
        recording = true;
    }
    void stopRecording() override {
        m_journal.push_back("recorder stop");
        recording = false;
    }
    void presentLastFile() override {}
    void playLastFile() override {}

    bool recording = false;

private:
    Journal& m_journal;
};

/** The composition root as far as the service reads it: the recorder, or none. */
class RecorderContext final : public veltrano_test::EmptyCoreContext, public RecorderContextDataSource {
public:
    std::shared_ptr<RecorderDataSource> recorderDataSource() const override { return recorder; }
    std::shared_ptr<RecorderDelegate> recorderDelegate() const override { return recorder; }

    // One field behind both accessors: null means there is neither a recorder to ask nor one to
    // command.
    std::shared_ptr<JournalRecorder> recorder;
};

class SystemServiceTest : public ::testing::Test {
protected:
    // The service needs two sources: the core context leads to the recorder and the other context
    // to the engine's widgets. Tests take them away one at a time.
    void SetUp() override {
        m_context->recorder = m_recorder;
        m_service->setCoreContextDataSource(m_context);
        m_service->setQlContextDataSource(m_ql_context);
    }

    // at() throws for an id outside 1 to 80 instead of quietly adding a widget that has no
    // journal.
    JournalWidget& widget(int id) { return m_engine.widgets.at(id); }

    // Sends a whole command through request() and returns the last notification. The last one is
    // the answer, because an action may publish a value before it, as the list widgets do.
    ServiceNotification answer(int32_t widget_id, int64_t operation, ServiceValue value = {}) {
        ServiceCommand command;
        command.serviceId = Identifier::Service::system;
        command.widgetId = widget_id;
        command.entityId = "entity";
        command.transactionId = 17;
        command.operation = operation;
        command.value = std::move(value);
        m_broadcaster->sent.clear();
        m_service->request(command);
        EXPECT_FALSE(m_broadcaster->sent.empty());
        // EXPECT does not end the function, so an empty record needs this fallback: back() on an
        // empty vector is undefined.
        return m_broadcaster->sent.empty() ? ServiceNotification{} : m_broadcaster->sent.back();
    }

    // Declared first, and so destroyed last, because the engine's widgets and the recorder refer
    // to it. The engine likewise stands above the context that is built with its address.
    Journal m_journal;
    MainPanelEngine m_engine{m_journal};
    std::shared_ptr<JournalRecorder> m_recorder = std::make_shared<JournalRecorder>(m_journal);
    std::shared_ptr<RecorderContext> m_context = std::make_shared<RecorderContext>();
    std::shared_ptr<QLContext> m_ql_context = std::make_shared<QLContext>(&m_engine, nullptr);
    std::shared_ptr<veltrano_test::RecordingBroadcaster> m_broadcaster =
        std::make_shared<veltrano_test::RecordingBroadcaster>();
    std::shared_ptr<SystemService> m_service = std::make_shared<SystemService>(m_broadcaster, nullptr);
};

TEST_F(SystemServiceTest, Identity) {
    EXPECT_EQ(m_service->id(), "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5");
    EXPECT_EQ(m_service->name(), "System");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(SystemServiceTest, ValuesAreTheEnginesInThePagesScale) {
    struct ValueCase {
        int32_t widget_id;
        int engine_value;
        const char* engine_text;
        ServiceValue expected;
    };
    // Continuous controls are divided by their top step: 108 / 216 is 0.5, 54 / 216 is 0.25 and
    // 127 / 127 is 1.0. Switches become booleans, while counts and selections stay integers. The
    // comparison covers the kind as well, so an integer 1 would not pass for true.
    const std::vector<ValueCase> cases = {
        {6, 108, "", ServiceValue{0.5}},
        {7, 32767, "", ServiceValue{1.0}},
        {8, 0, "", ServiceValue{0.0}},
        {67, 127, "", ServiceValue{1.0}},
        {9, 54, "", ServiceValue{0.25}},
        {65, 216, "", ServiceValue{1.0}},
        {1, 1, "", ServiceValue{true}},
        {3, 0, "", ServiceValue{false}},
        {64, 2, "", ServiceValue{true}},  // any number but 0 is set
        {14, -5, "", ServiceValue{int64_t{-5}}},
        {48, 2, "", ServiceValue{int64_t{2}}},
        {63, 120, "", ServiceValue{int64_t{120}}},
        {10, 0, "song.wav", ServiceValue{std::string("song.wav")}},
        {42, 0, "entry", ServiceValue{std::string("entry")}},  // a list, read as its text
        {60, 0, "take.wav", ServiceValue{std::string("take.wav")}},
    };
    for (const ValueCase& c : cases) {
        widget(c.widget_id).value = c.engine_value;
        widget(c.widget_id).text = c.engine_text;
        const ServiceValueResult result = m_service->value(c.widget_id, "");
        ASSERT_TRUE(result.value.has_value()) << c.widget_id;
        EXPECT_EQ(*result.value, c.expected) << c.widget_id;
        EXPECT_EQ(*result.error, ServiceError::none) << c.widget_id;
    }

    // The answer carries the engine's view state; a widget the engine lacks reads neutral, state 0.
    widget(6).state = vs_noop;
    // The state travels with the answer to a command and not in the result of value(), hence the
    // request here. vs_noop arrives as 1.
    EXPECT_EQ(answer(6, ServiceCommand::kValue).state, 1U);
    // One widget of each kind: switch, integer and fraction. Widget 6 still holds 108 from the
    // table above, so reading 0.0 shows that the neutral value does not come from the widget. The
    // error stays none, as the id itself is in the table.
    m_engine.missing = {30, 39, 6};
    for (const auto& [widget_id, neutral] : std::vector<std::pair<int32_t, ServiceValue>>{
             {30, ServiceValue{false}}, {39, ServiceValue{int64_t{0}}}, {6, ServiceValue{0.0}}}) {
        const ServiceNotification read = answer(widget_id, ServiceCommand::kValue);
        EXPECT_EQ(read.value, neutral) << widget_id;
        EXPECT_EQ(read.state, 0U) << widget_id;
        EXPECT_EQ(read.error, ServiceError::none) << widget_id;
        EXPECT_EQ(read.transactionId, 17);
    }
    // Without the engine every read is neutral too.
    m_service->setQlContextDataSource(nullptr);
    // Neutral still means a value of the widget's own kind: false for the switch and not an empty
    // value.
    EXPECT_EQ(answer(1, ServiceCommand::kValue).value, ServiceValue{false});
    EXPECT_EQ(answer(1, ServiceCommand::kValue).state, 0U);
}

TEST_F(SystemServiceTest, AppendicesAreTheEnginesIntegerRanges) {
    struct RangeCase {
        int32_t widget_id;
        int64_t lower;
        int64_t upper;
        std::optional<int64_t> default_value;
    };
    // Ranges are given in engine steps even where the value is read as a fraction: widget 6 reads
    // between 0.0 and 1.0, yet its range is 0 to 216 and its default 127. Widgets 7 and 8 have a
    // range and no default.
    const std::vector<RangeCase> cases = {
        {6, 0, 216, 127},   {9, 0, 216, 127}, {20, 0, 216, 127}, {55, 0, 216, 127}, {65, 0, 216, 127},
        {63, 30, 300, 120}, {74, 0, 2, 0},    {67, 0, 127, 0},   {7, 0, 32767, {}}, {8, 0, 32767, {}},
    };
    for (const RangeCase& c : cases) {
        const ServiceAppendixResult result = m_service->appendix(c.widget_id, "");
        ASSERT_TRUE(result.appendix.has_value()) << c.widget_id;
        ASSERT_TRUE(result.appendix->range.has_value()) << c.widget_id;
        EXPECT_EQ(std::get<int64_t>(*result.appendix->range->lowerBound), c.lower) << c.widget_id;
        EXPECT_EQ(std::get<int64_t>(*result.appendix->range->upperBound), c.upper) << c.widget_id;
        if (c.default_value) {
            EXPECT_EQ(result.appendix->defaultValue, ServiceValue{*c.default_value}) << c.widget_id;
        } else {
            EXPECT_FALSE(result.appendix->defaultValue.has_value()) << c.widget_id;
        }
    }
    // For a list widget the options are the entries the engine holds at that moment, and no range
    // is given with them.
    widget(49).list = {"none", "port 1"};
    const ServiceAppendixResult options = m_service->appendix(49, "");
    ASSERT_TRUE(options.appendix.has_value());
    EXPECT_EQ(options.appendix->options, ServiceValueOptions{std::vector<std::string>({"none", "port 1"})});
    EXPECT_FALSE(options.appendix->range.has_value());
}

TEST_F(SystemServiceTest, EachWidgetAnswersWhatItLacks) {
    struct LackCase {
        int32_t widget_id;
        // Empty means that the read has to succeed.
        std::optional<ServiceError> value;
        // Empty means that this table does not check the appendix; the same holds for an empty
        // action below.
        std::optional<ServiceError> appendix;
        std::optional<ServiceError> action;
    };
    const ServiceError unknown = ServiceError::unknownWidgetId;
    // The same widget may differ by operation: 7 can be read but answers hasNoAction, 30 can be
    // read but is unknown to the other two, and 43 is unknown for reading while it does have an
    // action.
    const std::vector<LackCase> cases = {
        {11, ServiceError::hasNoValue, ServiceError::hasNoAppendix, {}},
        {14, {}, ServiceError::unimplemented, {}},
        {16, {}, ServiceError::unimplemented, ServiceError::hasNoAction},
        {17, {}, ServiceError::unimplemented, ServiceError::hasNoAction},
        {61, {}, ServiceError::unimplemented, {}},
        {62, {}, ServiceError::unimplemented, unknown},
        {7, {}, {}, ServiceError::hasNoAction},
        {39, {}, ServiceError::hasNoAppendix, ServiceError::hasNoAction},
        {21, unknown, unknown, {}},
        {25, unknown, unknown, {}},
        {27, unknown, unknown, {}},
        {30, {}, unknown, unknown},
        {42, {}, ServiceError::hasNoAppendix, unknown},
        {43, unknown, ServiceError::hasNoAppendix, {}},
        {58, {}, unknown, unknown},
        {60, {}, unknown, {}},
        {69, unknown, unknown, {}},
    };
    for (const LackCase& c : cases) {
        const ServiceValueResult value = m_service->value(c.widget_id, "");
        EXPECT_EQ(value.error.value_or(ServiceError::none), c.value.value_or(ServiceError::none))
            << c.widget_id;
        EXPECT_EQ(value.value.has_value(), !c.value.has_value()) << c.widget_id;
        const ServiceAppendixResult appendix = m_service->appendix(c.widget_id, "");
        if (c.appendix) {
            EXPECT_EQ(appendix.error, c.appendix) << c.widget_id;
        }
        if (c.action) {
            // Done only for rows that expect a refusal; the integer 1 is not what decides the
            // outcome, since the widget has no such action.
            EXPECT_EQ(m_service->act(c.widget_id, "", ServiceValue{int64_t{1}}), *c.action) << c.widget_id;
        }
    }
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty journal.
    EXPECT_TRUE(m_journal.empty()) << m_journal.front();
}

TEST_F(SystemServiceTest, IdsOutsideTheTableAreUnknownForEveryOperation) {
    // The engine has widgets 75 to 80 and the unlisted ids below 75: the service still offers none.
    for (const int32_t widget_id : {0,
                                    -1,
                                    2,
                                    4,
                                    5,
                                    15,
                                    18,
                                    19,
                                    22,
                                    26,
                                    31,
                                    37,
                                    38,
                                    40,
                                    44,
                                    56,
                                    57,
                                    66,
                                    68,
                                    71,
                                    75,
                                    76,
                                    80,
                                    1000,
                                    std::numeric_limits<int32_t>::max(),
                                    std::numeric_limits<int32_t>::min()}) {
        const ServiceValueResult value = m_service->value(widget_id, "");
        EXPECT_FALSE(value.value.has_value()) << widget_id;
        EXPECT_EQ(value.error, ServiceError::unknownWidgetId) << widget_id;
        EXPECT_EQ(m_service->appendix(widget_id, "").error, ServiceError::unknownWidgetId) << widget_id;
        // With five different kinds of value the answer stays the same, so the id is judged before
        // the value's kind.
        for (const ServiceValue& given : {ServiceValue{}, ServiceValue{true}, ServiceValue{0.5},
                                          ServiceValue{int64_t{1}}, ServiceValue{std::string("x")}}) {
            EXPECT_EQ(m_service->act(widget_id, "", given), ServiceError::unknownWidgetId) << widget_id;
        }
    }
    EXPECT_TRUE(m_journal.empty()) << m_journal.front();
    // The value answer of an unknown id still carries the engine's state for it.
    widget(75).state = vs_noop;
    // The state is asked of the engine apart from the service's own table. Widget 75 therefore
    // answers with an error and, at the same time, with the state 1 that the engine's widget has.
    const ServiceNotification read = answer(75, ServiceCommand::kValue);
    EXPECT_EQ(read.error, ServiceError::unknownWidgetId);
    EXPECT_EQ(read.state, 1U);
}

TEST_F(SystemServiceTest, FractionsSetTheNearestStepWithinTheRange) {
    struct FractionCase {
        int32_t widget_id;
        double fraction;
        int expected;
    };
    // The step is the fraction times the top step, rounded to the nearest: 0.999 * 216 is 215.784
    // and gives 216, and 0.5 * 127 is 63.5 and gives 64. Values outside 0 to 1 end at the nearer
    // bound. For 1.0e300 the limit has to come before the conversion to int, which is undefined
    // for a double that does not fit.
    const std::vector<FractionCase> cases = {
        {6, 0.5, 108}, {6, 1.0, 216},          {6, 127.0 / 216.0, 127},  {6, 0.999, 216},
        {6, -0.5, 0},  {20, 61.0 / 216.0, 61}, {55, 2.0, 216},           {55, 1.0e300, 216},
        {67, 0.5, 64}, {67, 1.0, 127},         {67, 111.0 / 127.0, 111},
    };
    for (const FractionCase& c : cases) {
        m_journal.clear();
        EXPECT_EQ(m_service->act(c.widget_id, "", ServiceValue{c.fraction}), ServiceError::none);
        EXPECT_EQ(m_journal, Journal{std::to_string(c.widget_id) + " set " + std::to_string(c.expected)})
            << c.fraction;
    }
    // Each step read comes back as itself.
    for (int step = 0; step <= 216; ++step) {
        widget(20).value = step;
        const double read = std::get<double>(*m_service->value(20, "").value);
        ASSERT_EQ(m_service->act(20, "", ServiceValue{read}), ServiceError::none);
        EXPECT_EQ(widget(20).value, step);
    }
}

TEST_F(SystemServiceTest, AValueOfAnotherKindChangesNothing) {
    struct MismatchCase {
        int32_t widget_id;
        ServiceValue value;
    };
    // Kinds are not converted into one another: a fraction widget refuses the integer 1, and the
    // integer widget 61 refuses 2.0. NaN and the infinities are doubles but no usable fraction, so
    // they are refused as well, while a huge finite number is limited to the range.
    const std::vector<MismatchCase> cases = {
        {6, ServiceValue{int64_t{1}}},
        {6, ServiceValue{}},
        {6, ServiceValue{std::string("0.5")}},
        {6, ServiceValue{std::numeric_limits<double>::quiet_NaN()}},
        {20, ServiceValue{std::numeric_limits<double>::infinity()}},
        {67, ServiceValue{-std::numeric_limits<double>::infinity()}},
        {67, ServiceValue{true}},
        {3, ServiceValue{int64_t{1}}},
        {73, ServiceValue{std::string("true")}},
        {10, ServiceValue{1.0}},
        {21, ServiceValue{int64_t{1}}},
        {43, ServiceValue{}},
        {48, ServiceValue{std::string("port 1")}},
        {50, ServiceValue{true}},
        {61, ServiceValue{2.0}},
        {60, ServiceValue{std::vector<std::string>{"a"}}},
    };
    for (const MismatchCase& c : cases) {
        EXPECT_EQ(m_service->act(c.widget_id, "", c.value), ServiceError::valueTypeMismatch) << c.widget_id;
    }
    // A mismatch is found before the widget is touched, and a direct act() reports it through its
    // return value without a broadcast.
    EXPECT_TRUE(m_journal.empty()) << m_journal.front();
    EXPECT_TRUE(m_broadcaster->sent.empty());
}

TEST_F(SystemServiceTest, PressesFlagsTextsAndIntegersReachTheirWidget) {
    struct ActionCase {
        int32_t widget_id;
        ServiceValue value;
        const char* journal;
    };
    // Widget 3 takes two forms: an empty value presses it and a boolean sets it outright. Integers
    // are passed on without a range check, so -1 reaches widget 53 as it is.
    const std::vector<ActionCase> cases = {
        {1, ServiceValue{0.5}, "1 press"},  // a press ignores what comes with it
        {3, ServiceValue{}, "3 press"},
        {3, ServiceValue{true}, "3 flag true"},
        {73, ServiceValue{false}, "73 flag false"},
        {25, ServiceValue{}, "25 press"},
        {27, ServiceValue{}, "27 press"},
        {72, ServiceValue{}, "72 press"},
        {10, ServiceValue{std::string("song.wav")}, "10 text song.wav"},
        {21, ServiceValue{std::string("room")}, "21 text room"},
        {43, ServiceValue{std::string("hello")}, "43 text hello"},
        {50, ServiceValue{int64_t{2}}, "50 set 2"},
        {53, ServiceValue{int64_t{-1}}, "53 set -1"},
        {61, ServiceValue{(int64_t{1} << 32) + 7}, "61 set 7"},  // the low 32 bits
        {61, ServiceValue{int64_t{0xFFFFFFFF}}, "61 set -1"},
    };
    for (const ActionCase& c : cases) {
        m_journal.clear();
        EXPECT_EQ(m_service->act(c.widget_id, "", c.value), ServiceError::none) << c.journal;
        // Exactly one entry per action: these widgets trigger neither the player step nor the
        // metronome step.
        EXPECT_EQ(m_journal, Journal{c.journal});
    }
}

TEST_F(SystemServiceTest, ThePlayerStepStopsTheMetronomeAndSelectsThePlayerFirst) {
    widget(64).value = 1;  // the metronome runs
    EXPECT_EQ(m_service->act(12, "", ServiceValue{}), ServiceError::none);
    // The metronome is stopped first, then source 0 is selected, and the player is pressed last,
    // so the two never sound together. The press also leaves widget 64 at 0.
    EXPECT_EQ(m_journal, (Journal{"64 press", "69 set 0", "12 press"}));

    // Once stopped it is left alone; the step also runs before an action that then fails.
    m_journal.clear();
    // The text is the wrong kind for widget 14, but the step has already run by then and leaves
    // its "69 set 0" in the journal.
    EXPECT_EQ(m_service->act(14, "", ServiceValue{std::string("10")}), ServiceError::valueTypeMismatch);
    EXPECT_EQ(m_service->act(9, "", ServiceValue{0.25}), ServiceError::none);
    EXPECT_EQ(m_service->act(11, "", ServiceValue{}), ServiceError::none);
    // The source is selected again on every call, even when it is already 0; pressing widget 64
    // depends on its value and so does not recur. The 54 is 0.25 * 216.
    EXPECT_EQ(m_journal, (Journal{"69 set 0", "69 set 0", "9 set 54", "69 set 0", "11 press"}));
}

TEST_F(SystemServiceTest, TheMetronomeStepStopsTheBackingTrackAndSelectsTheMetronomeFirst) {
    widget(12).value = 1;  // the backing track plays
    // The tempo's own action then fails: the step has been taken all the same.
    EXPECT_EQ(m_service->act(63, "", ServiceValue{120.0}), ServiceError::valueTypeMismatch);
    // The reverse of the player step: widget 12 is pressed because its value is 1, which stops it,
    // and then source 1 is selected.
    EXPECT_EQ(m_journal, (Journal{"12 press", "69 set 1"}));
    m_journal.clear();
    // The press above left widget 12 at 0, so from here the step consists of the selection alone.
    // An integer goes to the tempo as it is, while the fraction 0.5 for widget 65 becomes 108 of
    // 216 steps.
    EXPECT_EQ(m_service->act(63, "", ServiceValue{int64_t{140}}), ServiceError::none);
    EXPECT_EQ(m_service->act(74, "", ServiceValue{int64_t{2}}), ServiceError::none);
    EXPECT_EQ(m_service->act(65, "", ServiceValue{0.5}), ServiceError::none);
    EXPECT_EQ(m_service->act(64, "", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(m_journal, (Journal{"69 set 1", "63 set 140", "69 set 1", "74 set 2", "69 set 1", "65 set 108",
                                  "69 set 1", "64 press"}));
}

TEST_F(SystemServiceTest, TheToolThatComesToTheFrontSelectsItsSource) {
    widget(12).value = 1;
    // For widget 69 the entity id decides and not the value: the metronome's id gives source 1,
    // the player's id source 0. Whichever of the two was running on the other side is stopped
    // first.
    EXPECT_EQ(m_service->act(69, Identifier::WebTool::metronome, ServiceValue{}), ServiceError::none);
    EXPECT_EQ(m_journal, (Journal{"12 press", "69 set 1"}));
    EXPECT_EQ(widget(69).value, 1);

    m_journal.clear();
    widget(64).value = 1;
    // The integer 5 is ignored; it neither causes a mismatch nor ends up as the selected source.
    EXPECT_EQ(m_service->act(69, Identifier::WebTool::audioPlayer, ServiceValue{int64_t{5}}),
              ServiceError::none);
    EXPECT_EQ(m_journal, (Journal{"64 press", "69 set 0"}));

    m_journal.clear();
    // For a tool without a source of its own, the widget counts as unknown although its id is in
    // the table. The selection stays at 0, where the player's call left it.
    for (const std::string& other : {Identifier::WebTool::chat, Identifier::WebTool::system, std::string(),
                                     std::string("81c82fdd-42cc-4c17-ade5-e5759d7f1607")}) {
        EXPECT_EQ(m_service->act(69, other, ServiceValue{}), ServiceError::unknownWidgetId) << other;
    }
    EXPECT_TRUE(m_journal.empty()) << m_journal.front();
    EXPECT_EQ(widget(69).value, 0);
}

TEST_F(SystemServiceTest, AListActionPublishesTheEnginesValueBeforeTheAnswer) {
    widget(48).list = {"none", "port 1", "port 2"};
    ServiceCommand command;
    command.serviceId = Identifier::Service::system;
    command.widgetId = 48;
    command.entityId = "entity";
    command.transactionId = 23;
    command.operation = ServiceCommand::kAction;
    command.value = int64_t{7};  // beyond the list: the engine keeps its last entry
    m_service->request(command);
    // Two notifications: first the new value for everyone, then the answer to the caller.
    ASSERT_EQ(m_broadcaster->sent.size(), 2U);
    const ServiceNotification& published = m_broadcaster->sent[0];
    EXPECT_EQ(published.serviceId, Identifier::Service::system);
    EXPECT_EQ(published.widgetId, 48);
    EXPECT_EQ(published.entityId, "entity");
    // The publication has -1 because it answers no command; the caller's 23 appears only in the
    // second notification.
    EXPECT_EQ(published.transactionId, -1);
    // Read back from the engine after the action: 7 was asked for, and the list of three keeps its
    // last index, 2. Echoing the command's value would show the pages an entry that does not
    // exist.
    EXPECT_EQ(published.value, ServiceValue{int64_t{2}});
    // The publication carries the value alone, without state, range or options.
    EXPECT_FALSE(published.state.has_value());
    EXPECT_FALSE(published.range.has_value());
    EXPECT_FALSE(published.options.has_value());
    EXPECT_EQ(published.error, ServiceError::none);
    const ServiceNotification& answered = m_broadcaster->sent[1];
    EXPECT_EQ(answered.transactionId, 23);
    EXPECT_EQ(answered.error, ServiceError::none);

    // A mismatch publishes nothing.
    m_broadcaster->sent.clear();
    // The double is refused before the engine is reached, so there is no new value to publish and
    // the answer is the single notification.
    command.value = 1.0;
    m_service->request(command);
    ASSERT_EQ(m_broadcaster->sent.size(), 1U);
    EXPECT_EQ(m_broadcaster->sent[0].error, ServiceError::valueTypeMismatch);
}

TEST_F(SystemServiceTest, RecordingTogglesTheRecorderAndNeedsIt) {
    EXPECT_EQ(m_service->act(59, "", ServiceValue{}), ServiceError::none);
    // The value is ignored: true does not mean "record", it stops the recording that the previous
    // call started. What happens depends on the recorder's own state.
    EXPECT_EQ(m_service->act(59, "", ServiceValue{true}), ServiceError::none);
    EXPECT_EQ(m_service->act(59, "", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(m_journal, (Journal{"recorder start", "recorder stop", "recorder start"}));

    m_journal.clear();
    m_context->recorder = nullptr;
    const ServiceError without = m_service->act(59, "", ServiceValue{});
    EXPECT_EQ(without.code, 14);
    EXPECT_EQ(without.message, "E1905B32-AFE9-43AB-932D-F0F4DE33B2B2");
    // With the whole context gone the message is the same as with a context that holds no
    // recorder.
    m_service->setCoreContextDataSource(nullptr);
    EXPECT_EQ(m_service->act(59, "", ServiceValue{}).message, "E1905B32-AFE9-43AB-932D-F0F4DE33B2B2");
    EXPECT_TRUE(m_journal.empty()) << m_journal.front();
    // The engine's own recording switch is never pressed.
    EXPECT_EQ(widget(59).value, 0);
}

}  // namespace
