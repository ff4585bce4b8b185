#include <QLMIDIController.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include "MidiWidgetFixture.h"

#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>

#include <ManualMainQueue.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Table = QLMIDIWgtDataTable;
using VELTRANO::TestMidi::MidiWidgetFixture;

constexpr std::uint32_t kInvalid = Table::kInvalid;

QLMIDI_EVENT message(std::uint8_t status, std::uint8_t first, std::uint8_t second, std::uint32_t length = 3) {
    QLMIDI_EVENT event;
    event.data[0] = status;
    event.data[1] = first;
    event.data[2] = second;
    event.length = length;
    return event;
}

class QLMIDIWgtDataTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.InitTable();
        m_table.MakeData2Table(&m_app);
    }
    MidiWidgetFixture m_app;
    Table m_table;
};

TEST_F(QLMIDIWgtDataTableTest, FieldsFollowTheFixedAssignment) {
    struct Case {
        int channel;
        std::uint32_t parameter;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, Table::PRM_CHANNEL, 0},
        {15, Table::PRM_CHANNEL, 15},
        {0, Table::PRM_A_WIDGET_ID, 6},
        {0, Table::PRM_A_PANEL_ID, 2},
        {11, Table::PRM_B_WIDGET_ID, 7},
        {11, Table::PRM_B_PANEL_ID, 13},
        {3, Table::PRM_B_MAX, 254},
        {3, Table::PRM_B_MIN, 0},
        {12, Table::PRM_A_WIDGET_ID, 6},
        {12, Table::PRM_A_PANEL_ID, 0},
        {12, Table::PRM_C_WIDGET_ID, 67},
        {12, Table::PRM_C_MAX, 127},
        {13, Table::PRM_A_WIDGET_ID, 65},
        {14, Table::PRM_A_WIDGET_ID, 9},
        {15, Table::PRM_A_WIDGET_ID, 20},
        {15, Table::PRM_A_MAX, 216},
        {12, Table::PRM_B_WIDGET_ID, 0},
        {0, Table::PRM_C_WIDGET_ID, 0},
        {0, Table::PRM_A_LAST, 128},
        {12, Table::PRM_C_LAST, 128},
        // Nothing readable there.
        {16, Table::PRM_CHANNEL, kInvalid},
        {-1, Table::PRM_CHANNEL, kInvalid},
        {0, 25, kInvalid},
        {0, Table::PRM_A_SET_LAST, kInvalid},
        {0, Table::PRM_A_WGT_TO_CC, kInvalid},
        {0, Table::PRM_B_CC_TO_WGT, kInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_table.GetValue(c.channel, c.parameter), c.expected)
            << "channel " << c.channel << " parameter " << c.parameter;
    }
}

TEST_F(QLMIDIWgtDataTableTest, ConversionsBothWays) {
    struct Case {
        const char* what;
        int channel;
        std::uint32_t parameter;
        int value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"volume cc 0", 0, Table::PRM_A_CC_TO_WGT, 0, 0},
        {"volume cc 64", 0, Table::PRM_A_CC_TO_WGT, 64, 108},
        {"volume cc 127", 0, Table::PRM_A_CC_TO_WGT, 127, 216},
        {"volume 108", 0, Table::PRM_A_WGT_TO_CC, 108, 63},
        {"volume 216", 0, Table::PRM_A_WGT_TO_CC, 216, 127},
        {"volume 0", 0, Table::PRM_A_WGT_TO_CC, 0, 0},
        {"volume past range", 0, Table::PRM_A_WGT_TO_CC, 217, kInvalid},
        {"volume below range", 0, Table::PRM_A_WGT_TO_CC, -1, kInvalid},
        {"cc above 127", 0, Table::PRM_A_CC_TO_WGT, 128, kInvalid},
        {"pan cc 64 is the centre", 3, Table::PRM_B_CC_TO_WGT, 64, 127},
        {"pan cc 0", 3, Table::PRM_B_CC_TO_WGT, 0, 0},
        {"pan cc 32", 3, Table::PRM_B_CC_TO_WGT, 32, 63},
        {"pan cc 65", 3, Table::PRM_B_CC_TO_WGT, 65, 129},
        {"pan cc 127", 3, Table::PRM_B_CC_TO_WGT, 127, 254},
        {"pan centre is 64", 3, Table::PRM_B_WGT_TO_CC, 127, 64},
        {"pan 126", 3, Table::PRM_B_WGT_TO_CC, 126, 63},
        {"pan 128", 3, Table::PRM_B_WGT_TO_CC, 128, 64},
        {"pan 254", 3, Table::PRM_B_WGT_TO_CC, 254, 127},
        {"reverb cc 64", 12, Table::PRM_C_CC_TO_WGT, 64, 64},
        {"reverb 127", 12, Table::PRM_C_WGT_TO_CC, 127, 127},
        {"reverb 128", 12, Table::PRM_C_WGT_TO_CC, 128, kInvalid},
        {"metronome 216", 13, Table::PRM_A_WGT_TO_CC, 216, 127},
        {"empty slot", 0, Table::PRM_C_CC_TO_WGT, 64, kInvalid},
        {"empty pan slot", 15, Table::PRM_B_WGT_TO_CC, 1, kInvalid},
        {"not a conversion", 0, Table::PRM_A_MAX, 1, kInvalid},
        {"bad channel", 16, Table::PRM_A_CC_TO_WGT, 1, kInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_table.GetValue(c.channel, c.parameter, c.value), c.expected) << c.what;
    }
}

TEST_F(QLMIDIWgtDataTableTest, EveryControllerValueLandsInRangeAndComesBackClose) {
    for (int channel = 0; channel < 16; ++channel) {
        for (std::uint32_t base : {Table::PRM_A_SET_LAST, Table::PRM_B_SET_LAST, Table::PRM_C_SET_LAST}) {
            if (m_table.GetValue(channel, base + 1) == 0) {
                continue;
            }
            const auto max = static_cast<int>(m_table.GetValue(channel, base + 5));
            for (int cc = 0; cc < 128; ++cc) {
                const std::uint32_t widget = m_table.GetValue(channel, base + 4, cc);
                ASSERT_LE(widget, static_cast<std::uint32_t>(max));
                const std::uint32_t back = m_table.GetValue(channel, base + 3, static_cast<int>(widget));
                // Truncation both ways loses at most one step.
                EXPECT_LE(static_cast<int>(back), cc) << channel << "/" << base << "/" << cc;
                EXPECT_GE(static_cast<int>(back), cc - 1) << channel << "/" << base << "/" << cc;
            }
        }
    }
}

TEST_F(QLMIDIWgtDataTableTest, OnlyTheSetLastValueParametersStore) {
    struct Case {
        int channel;
        std::uint32_t parameter;
        int value;
        bool stored;
    };
    const Case cases[] = {
        {0, Table::PRM_A_SET_LAST, 127, true}, {3, Table::PRM_B_SET_LAST, 0, true},
        {12, Table::PRM_C_SET_LAST, 64, true}, {0, Table::PRM_A_SET_LAST, 128, false},
        {0, Table::PRM_A_SET_LAST, -1, false}, {16, Table::PRM_A_SET_LAST, 1, false},
        {0, Table::PRM_A_WIDGET_ID, 1, false}, {0, Table::PRM_A_LAST, 1, false},
        {0, Table::PRM_CHANNEL, 1, false},     {0, 25, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_table.SetCheckValue(c.channel, c.parameter, c.value), c.stored)
            << "channel " << c.channel << " parameter " << c.parameter << " value " << c.value;
    }
    EXPECT_EQ(m_table.GetValue(0, Table::PRM_A_LAST), 127u);
    EXPECT_EQ(m_table.GetValue(3, Table::PRM_B_LAST), 0u);
    EXPECT_EQ(m_table.GetValue(12, Table::PRM_C_LAST), 64u);
    EXPECT_EQ(m_table.GetValue(0, Table::PRM_A_WIDGET_ID), 6u);  // untouched
}

TEST(QLMIDIWgtDataTableRanges, EmptyOrTooNarrowRangesGetAUsableOne) {
    // A range whose minimum is not below its maximum, and a pan too narrow to have two halves.
    MidiWidgetFixture app({{{2, 6}, {5, 5}}, {{2, 7}, {0, 1}}, {{3, 7}, {10, 4}}, {{0, 65}, {0, 300}}});
    Table table;
    table.InitTable();
    table.MakeData2Table(&app);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_MIN), 0u);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_MAX), 1u);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_CC_TO_WGT, 127), 1u);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_WGT_TO_CC, 1), 127u);
    for (int channel : {0, 1}) {
        EXPECT_EQ(table.GetValue(channel, Table::PRM_B_MAX), 3u);
        EXPECT_EQ(table.GetValue(channel, Table::PRM_B_CC_TO_WGT, 64), 2u);
        EXPECT_EQ(table.GetValue(channel, Table::PRM_B_CC_TO_WGT, 127), 3u);
        EXPECT_EQ(table.GetValue(channel, Table::PRM_B_WGT_TO_CC, 2), 64u);
    }
    // 300 is taken modulo 256: 0 to 44.
    EXPECT_EQ(table.GetValue(13, Table::PRM_A_CC_TO_WGT, 127), 44u);
    table.TableMemoryFree();
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_WGT_TO_CC, 1), kInvalid);
}

class QLMIDIControllerTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = VELTRANO::MainQueue::install(m_queue); }
    void TearDown() override {
        m_queue->shutdown();
        VELTRANO::MainQueue::install(m_previous);
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    MidiWidgetFixture m_app;
};

TEST_F(QLMIDIControllerTest, WithoutEngineOrPostingFunctionThereIsNoTableAndNothingHappens) {
    auto no_app = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, nullptr);
    auto no_post = std::make_shared<QLMIDIController>(nullptr, &m_app);
    EXPECT_EQ(no_app->Table(), nullptr);
    EXPECT_EQ(no_post->Table(), nullptr);
    QLMIDIController::midi_in_device_callback(no_app.get(), message(0xB0, 7, 127));
    QLMIDIController::midi_in_device_callback(no_post.get(), message(0xB0, 7, 127));
    EXPECT_EQ(m_queue->pendingCount(), 0u);
    no_post->AttachQLAppNotification();
    m_app.notify(6, 2);  // no table: nothing to look up
    EXPECT_EQ(m_app.value(2, 6), 0);
}

TEST_F(QLMIDIControllerTest, AttachingNeedsBothDevicesAndASharedOwner) {
    // The devices outlive the controller, as the engine model keeps them.
    QLMIDIINDevice input(PLATFORM_MIDI_BACKEND_NONE);
    QLMIDIOUTDevice output(PLATFORM_MIDI_BACKEND_NONE);
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &m_app);
    EXPECT_FALSE(controller->AttachMIDIDevice(nullptr, &output));
    EXPECT_FALSE(controller->AttachMIDIDevice(&input, nullptr));
    EXPECT_TRUE(controller->AttachMIDIDevice(&input, &output));
    controller->AttachQLAppNotification();
    EXPECT_EQ(m_app.observerCount(), 1u);

    QLMIDIController unshared(QLMIDIControllerPostToMainQueue, &m_app);
    unshared.AttachQLAppNotification();  // nobody owns it: nothing to hold weakly
    EXPECT_EQ(m_app.observerCount(), 1u);
}

TEST_F(QLMIDIControllerTest, EachMessageIsPostedOnItsOwnAndAppliedInOrder) {
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &m_app);
    struct Recorder {
        MidiWidgetFixture* app;
        std::vector<int> values;
    };
    auto recorder = std::make_shared<Recorder>(Recorder{&m_app, {}});
    m_app.Attach(recorder, [](void* owner, int widget_id, int panel_id) {
        auto* self = static_cast<Recorder*>(owner);
        if (widget_id == 6 && panel_id == 3) {
            self->values.push_back(self->app->value(3, 6));
        }
    });
    for (std::uint8_t value : {0, 127, 64, 1, 100}) {
        QLMIDIController::midi_in_device_callback(controller.get(), message(0xB1, 7, value));
    }
    EXPECT_EQ(m_queue->pendingCount(), 5u);
    EXPECT_EQ(m_app.value(3, 6), 0);  // nothing before the main queue runs
    ASSERT_TRUE(m_queue->runOne());
    EXPECT_EQ(m_app.value(3, 6), 0);
    ASSERT_TRUE(m_queue->runOne());
    EXPECT_EQ(m_app.value(3, 6), 216);
    ASSERT_TRUE(m_queue->runOne());
    EXPECT_EQ(m_app.value(3, 6), 108);
    m_queue->runPending();
    EXPECT_EQ(m_app.value(3, 6), 170);  // the last one wins: 100 / 127 * 216
    EXPECT_EQ(recorder->values, (std::vector<int>{0, 216, 108, 1, 170}));
}

TEST_F(QLMIDIControllerTest, MessagesThatMapToNothingPostNothing) {
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &m_app);
    QLMIDI_EVENT other_kind = message(0xB0, 7, 1);
    other_kind.kind = 1;
    const QLMIDI_EVENT ignored[] = {
        message(0xB0, 7, 0x80),  // not a data byte
        message(0xB0, 91, 64),   // effect depth only on channel 12
        message(0xBC, 10, 64),   // no pan on channels 12..15
        message(0xBF, 10, 64),
        message(0xB0, 1, 64),     // modulation: unmapped
        message(0x90, 7, 127),    // note on
        message(0xC0, 7, 0, 2),   // program change
        message(0xE0, 0, 64),     // pitch bend
        message(0xB0, 7, 64, 2),  // a control change cut short
        other_kind,
    };
    for (const QLMIDI_EVENT& event : ignored) {
        controller->ReceiveMIDI(event);
    }
    EXPECT_EQ(m_queue->pendingCount(), 0u);
    EXPECT_EQ(controller->Table()->GetValue(0, Table::PRM_A_LAST), 128u);  // 0x80 is not stored
}

TEST_F(QLMIDIControllerTest, AnEventQueuedForAControllerThatIsGoneDoesNothing) {
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &m_app);
    QLMIDIController::midi_in_device_callback(controller.get(), message(0xB0, 7, 127));
    ASSERT_EQ(m_queue->pendingCount(), 1u);
    controller.reset();
    m_queue->runPending();
    EXPECT_EQ(m_app.value(2, 6), 0);
}

TEST_F(QLMIDIControllerTest, LastValuesDecideWhatWouldGoOut) {
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &m_app);
    controller->AttachQLAppNotification();
    const Table& table = *controller->Table();
    // No output attached: the slot's last value still follows what would be sent.
    QLMIDIController::midi_in_device_callback(controller.get(), message(0xB0, 7, 64));
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_LAST), 64u);
    m_queue->runPending();
    EXPECT_EQ(m_app.value(2, 6), 108);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_LAST), 63u);  // 108 goes back out as 63
    m_app.fader(0, 65).DoIt(216);
    EXPECT_EQ(table.GetValue(13, Table::PRM_A_LAST), 127u);
    m_app.notify(38, 0);  // unmapped
    m_app.notify(8, 2);
    EXPECT_EQ(QLMIDIController::ConvertWgtidMbr(8, 2).kind, QLMIDIController::SlotKind::kNone);
}

TEST_F(QLMIDIControllerTest, WorksThroughTheEnginesLookupAndAnnouncements) {
    QLAppPanelTargets targets;
    QLApp_ engine{targets.seam()};
    for (int panel : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
        targets.set(panel, [this, panel](int widget_id, const std::string& entity) {
            return m_app.Target(widget_id, panel, entity);
        });
    }
    m_app.setAnnouncer(
        [&engine](int widget_id, int panel_id) { engine.notify_to_ui(widget_id, panel_id, ""); });
    auto controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &engine);
    controller->AttachQLAppNotification();
    const Table& table = *controller->Table();
    EXPECT_EQ(table.GetValue(3, Table::PRM_B_MAX), 254u);
    EXPECT_EQ(table.GetValue(12, Table::PRM_C_MAX), 127u);
    QLMIDIController::midi_in_device_callback(controller.get(), message(0xB0, 7, 64));
    m_queue->runPending();
    EXPECT_EQ(m_app.value(2, 6), 108);
    EXPECT_EQ(table.GetValue(0, Table::PRM_A_LAST), 63u);  // the engine announced it; it went back out
    controller.reset();  // the engine holds it weakly: later announcements skip it
    m_app.fader(2, 6).DoIt(1);
    EXPECT_EQ(m_app.value(2, 6), 1);
}

TEST(QLMIDIControllerMapping, WidgetsMapToChannelAndController) {
    using Kind = QLMIDIController::SlotKind;
    struct Case {
        int widget_id;
        int panel_id;
        Kind kind;
        int channel;
        int controller;
    };
    const Case cases[] = {
        {6, 2, Kind::kLinear, 0, 7},     {7, 2, Kind::kCentred, 0, 10}, {6, 13, Kind::kLinear, 11, 7},
        {7, 13, Kind::kCentred, 11, 10}, {6, 0, Kind::kLinear, 12, 7},  {67, 0, Kind::kLinear, 12, 91},
        {65, 0, Kind::kLinear, 13, 7},   {9, 0, Kind::kLinear, 14, 7},  {20, 0, Kind::kLinear, 15, 7},
        {7, 0, Kind::kNone, -1, -1},     {6, 1, Kind::kNone, -1, -1},   {6, 14, Kind::kNone, -1, -1},
        {5, 3, Kind::kNone, -1, -1},     {-1, 2, Kind::kNone, -1, -1},
    };
    for (const Case& c : cases) {
        const QLMIDIController::Mapping mapping = QLMIDIController::ConvertWgtidMbr(c.widget_id, c.panel_id);
        EXPECT_EQ(mapping.kind, c.kind) << c.widget_id << "/" << c.panel_id;
        EXPECT_EQ(mapping.channel, c.channel) << c.widget_id << "/" << c.panel_id;
        EXPECT_EQ(mapping.controller, c.controller) << c.widget_id << "/" << c.panel_id;
    }
}

}  // namespace
