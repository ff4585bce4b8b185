// The "Metronome" and "AudioPlayer" services answer every request, through the page protocol, with
// unknownWidgetId and no value.

#include <Identifier.h>
#include <ServiceBroadcasterDelegate.h>
#include <ToolPlayerServices.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// Collects the answers in arrival order; the request test empties the list after each one.
class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

// The label becomes the last part of the test name, so it must be unique and made of letters and
// digits. The id serves twice, as the expected identity and as the address in each command.
struct ServiceCase {
    const char* label;
    std::string id;
    std::string name;
};

const ServiceCase kServices[] = {
    {"Metronome", "B198DC21-CBC0-409A-B312-A119DE0CD71A", "Metronome"},
    {"AudioPlayer", "5254BEFE-EDA6-4F04-90F3-534DB6FB24BB", "AudioPlayer"},
};

// Holds the service through its base type, so each test body runs unchanged for both kinds.
class ToolPlayerService : public ::testing::TestWithParam<ServiceCase> {
protected:
    void SetUp() override {
        // The name picks the class, and any name but "Metronome" gives the audio player. A further
        // row in kServices needs its own branch here.
        if (GetParam().name == "Metronome") {
            service = std::make_shared<MetronomeService>(broadcaster, nullptr);
        } else {
            service = std::make_shared<AudioPlayerService>(broadcaster, nullptr);
        }
    }

    std::shared_ptr<RecordingBroadcaster> broadcaster = std::make_shared<RecordingBroadcaster>();
    std::shared_ptr<Service> service;
};

TEST_P(ToolPlayerService, Identity) {
    EXPECT_EQ(service->id(), GetParam().id);
    EXPECT_EQ(service->name(), GetParam().name);
    EXPECT_EQ(service->version(), "2.0.0");
}

// Sends 6 widgets x 3 operations x 4 values, 72 requests for each service, all with the same
// expected error.
TEST_P(ToolPlayerService, EveryRequestIsAnUnknownWidget) {
    // One value of each kind, including none, so that no type is answered with a mismatch instead
    // of the unknown widget.
    const ServiceValue values[] = {ServiceValue{}, ServiceValue{true}, ServiceValue{int64_t{120}},
                                   ServiceValue{std::string("play")}};
    int64_t transaction = 0;
    for (int32_t widget : {-1, 0, 1, 5, 69, 1000}) {
        for (int32_t operation :
             {ServiceCommand::kValue, ServiceCommand::kAppendix, ServiceCommand::kAction}) {
            for (const ServiceValue& value : values) {
                ServiceCommand command;
                command.serviceId = GetParam().id;
                command.widgetId = widget;
                command.entityId = "tool";
                // Counts from 1 to 72, so an answer belonging to an earlier request would carry
                // the wrong number.
                command.transactionId = ++transaction;
                command.operation = operation;
                command.value = value;
                service->request(command);
                // Exactly one answer must be there when request() returns; front() on an empty
                // list would be undefined.
                ASSERT_EQ(broadcaster->sent.size(), 1u);
                const ServiceNotification& answer = broadcaster->sent.front();
                // Compares the whole error, so the message has to be empty as well.
                EXPECT_EQ(answer.error, (ServiceError{4, ""}));
                EXPECT_EQ(answer.transactionId, transaction);
                EXPECT_EQ(answer.widgetId, widget);
                const std::string json = answer.jsonText();
                EXPECT_NE(json.find("\"error\""), std::string::npos) << json;
                // The "value" key must be missing even when the command itself carried a value
                // such as "play".
                EXPECT_EQ(json.find("\"value\""), std::string::npos) << json;
                broadcaster->sent.clear();
            }
        }
    }
}

// The generator names the runs by label, for instance
// Services/ToolPlayerService.Identity/Metronome, instead of by index.
INSTANTIATE_TEST_SUITE_P(Services, ToolPlayerService, ::testing::ValuesIn(kServices),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
