// The "AudioDevice" service over a real driver selector (device drivers on fake backends and the
// "VST mode" driver) that answers the engine's panel 1.

#include <AudioDeviceService.h>
#include <QLAppDrvDevice.h>
#include <QLAppDrvSelector.h>
#include <QLAppDrvSmem.h>

#include "FakeAudioBackend.h"

#include <Identifier.h>
#include <QLAppEngine.h>
#include <QLContext.h>
#include <ServiceBroadcasterDelegate.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using VELTRANO::TestDrivers::FakeAudioBackend;
using Texts = std::vector<std::string>;

// Stores a copy of each notification in the order sent and delivers none, since subscriptions are
// ignored.
class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

class AudioDeviceServiceTest : public ::testing::Test {
protected:
    // The JACK backend gets its device before the selector detects anything, while the ALSA
    // backend stays empty. The service is given the context last, once the selector behind the
    // engine is ready to answer.
    void SetUp() override {
        jack_backend.add("system", 2, 2);
        selector.DetectDrivers();
        selector.SetContext(&engine, &context);
        selector.Initialize();
        selector.Detect();
        service->setQlContextDataSource(ql_context);
    }
    // The selector was given pointers to the engine and the context, which are declared after it
    // and so destroyed before it. Stopping here happens while they are all still alive.
    void TearDown() override { selector.Stop(); }

    // The result must hold a value, as the optional is read unchecked. A value of another type
    // makes std::get throw, which fails the test.
    static int64_t number(const ServiceValueResult& result) { return std::get<int64_t>(*result.value); }
    Texts options(int32_t widget_id) {
        const auto result = service->appendix(widget_id, "");
        return std::get<std::vector<std::string>>(*result.appendix->options);
    }

    FakeAudioBackend jack_backend;
    FakeAudioBackend alsa_backend;
    QLAppDrvDevice jack{20, "JACK", jack_backend};
    QLAppDrvDevice alsa{22, "ALSA", alsa_backend};
    QLAppDrvSmem vst;
    // Keeps the addresses of the drivers, so they have to be declared above it to outlive it.
    // Their order here is also the order of the texts in widget 1: index 0 is "JACK", 1 "ALSA" and
    // 2 "VST mode".
    QLAppDrvSelector selector{{&jack, &alsa, &vst}, nullptr};
    std::vector<int> monitor_types;  // as the engine was told them
    // The driver panel answers the selector of this test.
    QLApp_ engine{QLAppEngineSeam{
        .target = [this](int widget_id, int panel_id, const std::string&) -> std::optional<QLWidgetBinder*> {
            // An empty optional says that the panel is not answered here, which is different from
            // the widget pointer returned for panel 1.
            if (panel_id != 1) {
                return std::nullopt;
            }
            return selector.Target(widget_id);
        },
        .on_change_monitor_type = [this](int type) { monitor_types.push_back(type); }}};
    RTP_SES_CTX context{};
    std::shared_ptr<QLContext> ql_context = std::make_shared<QLContext>(&engine, nullptr);
    std::shared_ptr<RecordingBroadcaster> broadcaster = std::make_shared<RecordingBroadcaster>();
    std::shared_ptr<AudioDeviceService> service = std::make_shared<AudioDeviceService>(broadcaster, nullptr);
};

TEST_F(AudioDeviceServiceTest, Identity) {
    EXPECT_EQ(service->id(), "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B");
    EXPECT_EQ(service->id(), Identifier::Service::audioDevice);
    EXPECT_EQ(service->name(), "AudioDevice");
    EXPECT_EQ(service->version(), "2.0.0");
}

TEST_F(AudioDeviceServiceTest, ValuesFollowTheWidgetKinds) {
    EXPECT_EQ(number(service->value(1, "")), 0);
    EXPECT_EQ(number(service->value(3, "")), 0);
    // List widgets answer with an index, not with the text: 2 is the third entry of the buffer
    // sizes 32, 48, 64, which is the 64 frames used for widget 7 below.
    EXPECT_EQ(number(service->value(6, "")), 2);
    EXPECT_EQ(number(service->value(11, "")), 1);
    EXPECT_EQ(number(service->value(7, "")), 1);  // 64 frames at 44100 Hz
    EXPECT_EQ(number(service->value(8, "")), 1);  // the button's view state, not its on state
    EXPECT_EQ(std::get<bool>(*service->value(12, "").value), false);
    // Widget 9 refuses to be read although it offers options and takes an action, as the tests
    // below show.
    const auto monitor = service->value(9, "");
    EXPECT_FALSE(monitor.value.has_value());
    EXPECT_EQ(*monitor.error, ServiceError::unknownWidgetId);
    for (int32_t id : {0, -1, -5, 16, 17, 100}) {
        EXPECT_EQ(service->value(id, "").error->code, 4) << id;
        EXPECT_EQ(service->appendix(id, "").error->code, 4) << id;
        // The action gets an integer, so the refusal comes from the id and not from the type of
        // the value.
        EXPECT_EQ(service->act(id, "", ServiceValue{int64_t{1}}).code, 4) << id;
    }
}

TEST_F(AudioDeviceServiceTest, AppendixesOfferTheListTexts) {
    EXPECT_EQ(options(1), (Texts{"JACK", "ALSA", "VST mode"}));
    EXPECT_EQ(options(6), (Texts{"32", "48", "64", "96", "128", "192", "256", "512"}));
    EXPECT_EQ(options(5), (Texts{"44100 Hz", "48000 Hz"}));
    EXPECT_EQ(options(9).size(), 3u);
    // Widget 7 can be read, yet its appendix is refused with an error code, where the button 8 and
    // the switch 12 answer hasNoAppendix.
    EXPECT_EQ(service->appendix(7, "").error->code, 4);
    EXPECT_EQ(*service->appendix(8, "").error, ServiceError::hasNoAppendix);
    EXPECT_EQ(*service->appendix(12, "").error, ServiceError::hasNoAppendix);

    EXPECT_EQ(service->act(1, "", ServiceValue{int64_t{1}}), ServiceError::none);  // ALSA
    // The backend without devices does not shorten this list; it changes only with VST mode below,
    // where a single "--" is left.
    EXPECT_EQ(options(6), (Texts{"32", "48", "64", "96", "128", "192", "256", "512"}));
    EXPECT_EQ(service->act(1, "", ServiceValue{int64_t{2}}), ServiceError::none);  // VST mode
    EXPECT_EQ(options(6), Texts{"--"});
    // The helper reads the options unchecked, so this also needs the appendix to be there with an
    // empty list instead of an error.
    EXPECT_TRUE(options(2).empty());  // VST mode offers no widget 2
}

TEST_F(AudioDeviceServiceTest, ActionsNeedAnIntegerWhereTheWidgetTakesOne) {
    EXPECT_EQ(service->act(5, "", ServiceValue{std::string("48000")}), ServiceError::valueTypeMismatch);
    EXPECT_EQ(jack.selected_sample_rate(), 44100);
    // A bool is a type of its own in the value and is not taken as the index 1.
    EXPECT_EQ(service->act(5, "", ServiceValue{true}), ServiceError::valueTypeMismatch);
    EXPECT_EQ(service->act(5, "", ServiceValue{int64_t{1}}), ServiceError::none);
    EXPECT_EQ(jack.selected_sample_rate(), 48000);
    // 4294967296 is 2 to the power of 32, so its low 32 bits are 0. That selects index 0, "44100
    // Hz", and the rate falls back from 48000.
    EXPECT_EQ(service->act(5, "", ServiceValue{int64_t{4294967296 + 0}}), ServiceError::none);  // cut to 0
    EXPECT_EQ(jack.selected_sample_rate(), 44100);

    // Presses take no value; a given one is ignored.
    EXPECT_EQ(service->act(12, "", ServiceValue{std::string("ignored")}), ServiceError::none);
    // The switch reads false before any press, so true shows that the press took effect in spite
    // of the text given with it.
    EXPECT_TRUE(std::get<bool>(*service->value(12, "").value));
    EXPECT_EQ(service->act(8, "", ServiceValue{}), ServiceError::none);
    // Neither the rate changes nor the presses broadcast anything, unlike the monitor type action
    // in the next test.
    EXPECT_TRUE(broadcaster->sent.empty());
}

TEST_F(AudioDeviceServiceTest, MonitorTypeActionIsAnsweredWithOneNotification) {
    EXPECT_EQ(service->act(9, "page", ServiceValue{int64_t{2}}), ServiceError::none);
    ASSERT_EQ(broadcaster->sent.size(), 1u);
    const ServiceNotification& sent = broadcaster->sent.front();
    EXPECT_EQ(sent.serviceId, Identifier::Service::audioDevice);
    EXPECT_EQ(sent.widgetId, 9);
    EXPECT_EQ(sent.entityId, "page");
    EXPECT_EQ(sent.transactionId, -1);
    EXPECT_EQ(std::get<int64_t>(sent.value), 2);
    EXPECT_EQ(sent.error, ServiceError::none);
    EXPECT_FALSE(sent.state.has_value() || sent.range.has_value() || sent.options.has_value() ||
                 sent.defaultValue.has_value());
    // The type also reached the engine, through the callback that the fixture passed to it, and
    // did so once.
    EXPECT_EQ(monitor_types, std::vector<int>{2});

    // In VST mode the list only shows: the notification carries its unchanged selection.
    service->act(1, "", ServiceValue{int64_t{2}});
    // Starts the count again after the driver change. The reference taken above dangles from here
    // on, so the later checks go through the list itself.
    broadcaster->sent.clear();
    EXPECT_EQ(service->act(9, "", ServiceValue{int64_t{0}}), ServiceError::none);
    ASSERT_EQ(broadcaster->sent.size(), 1u);
    // Type 0 was asked for, but the earlier selection of 2 is reported, and the action still
    // answers none.
    EXPECT_EQ(std::get<int64_t>(broadcaster->sent.front().value), 2);
    EXPECT_EQ(service->act(9, "", ServiceValue{1.5}), ServiceError::valueTypeMismatch);
    // A value of the wrong type is refused before anything is sent, so the count stays at 1.
    EXPECT_EQ(broadcaster->sent.size(), 1u);
}

TEST_F(AudioDeviceServiceTest, ViewStateIsAlwaysThere) {
    EXPECT_EQ(service->viewState(5, ""), 2u);
    EXPECT_EQ(service->viewState(8, ""), 1u);
    // An unknown id gets the view state 0, where value, appendix and act answer such an id with an
    // error.
    EXPECT_EQ(service->viewState(99, ""), 0u);
}

TEST_F(AudioDeviceServiceTest, WithoutEngineTheAnswersKeepTheirShapes) {
    // This service never gets a QLContext, so its answers are the fallbacks: 0 for a list, false
    // for a switch, no options, and an action that succeeds without reaching a driver.
    auto lone = std::make_shared<AudioDeviceService>(broadcaster, nullptr);
    EXPECT_EQ(std::get<int64_t>(*lone->value(5, "").value), 0);
    EXPECT_EQ(std::get<bool>(*lone->value(12, "").value), false);
    EXPECT_TRUE(std::get<std::vector<std::string>>(*lone->appendix(6, "").appendix->options).empty());
    EXPECT_EQ(lone->act(5, "", ServiceValue{int64_t{1}}), ServiceError::none);
    EXPECT_EQ(lone->viewState(5, ""), 0u);
    // Widget 9 cannot be read with an engine either, so its error does not turn into a fallback
    // value.
    EXPECT_EQ(lone->value(9, "").error->code, 4);
}

}  // namespace
