// The "Recorder" service over a real recorder on the main-panel fixture, reached through a core
// context; panel 27's core widgets read back through the service when the recorder announces them.

#include "RecorderFixture.h"

#include <CoreContextDataSource.h>
#include <CoreWidget.h>
#include <Identifier.h>
#include <Recorder.h>
#include <RecorderService.h>
#include <ServiceBroadcasterDelegate.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestRecorder;

// Stands in for the page side: broadcasts are kept in arrival order in sent, so a test can count
// the notifications a request produced. Subscriptions are dropped, so no handler ever runs from
// here.
class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

// One object plays both context roles, so the service and the environment are given the same view
// of the recorder. The managers it does not need are answered with null.
class RecorderContext final : public CoreContextDataSource, public RecorderContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string& id) const override {
        // An id other than the recorder's gives null, and so does the right id once the service
        // has been destroyed, because lock() then yields an empty pointer.
        return id == Identifier::Service::recorder ? service.lock() : nullptr;
    }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    // This and recorderDelegate() hand out the same object, so clearing the one recorder field
    // removes the reading side and the acting side together.
    std::shared_ptr<RecorderDataSource> recorderDataSource() const override { return recorder; }
    std::shared_ptr<RecorderDelegate> recorderDelegate() const override { return recorder; }

    // Weak, so the context does not keep the service alive; the fixture's own pointer does.
    std::weak_ptr<Service> service;
    std::shared_ptr<Recorder> recorder;
};

class RecorderServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // The environment was built with the context while recorder was still null. The recorder
        // can only be made here, from the environment's own parts, and is then put into that
        // context.
        context->recorder =
            std::make_shared<Recorder>(m_folder.path().string(), env.dependency, env.manager, &env.engine);
        context->service = service;
        service->setCoreContextDataSource(context);
        // What a page would see: the announced core widget read back through this service.
        env.onAnnounce = [this](int widget_id) {
            // The returned text ends the log entry of the announcement. Widget 3 is read as text
            // and the others as numbers, each with a leading space, which gives entries such as
            // "announce 3 take.wav" and "announce 1 0".
            QLWidgetBinder* widget = env.manager->target(widget_id);
            return widget_id == 3 ? " " + widget->String() : " " + std::to_string(widget->Value());
        };
    }

    std::string path(const std::string& name) const { return m_folder.file(name); }

    veltrano_test::TempFolder m_folder{"veltrano-recorder-service"};
    std::shared_ptr<RecorderContext> context = std::make_shared<RecorderContext>();
    // Members are built in the order they are declared, so context has to stand above env and
    // broadcaster above service.
    RecorderEnvironment env{context};
    std::shared_ptr<RecordingBroadcaster> broadcaster = std::make_shared<RecordingBroadcaster>();
    std::shared_ptr<RecorderService> service = std::make_shared<RecorderService>(broadcaster, nullptr);
};

TEST_F(RecorderServiceTest, Identity) {
    EXPECT_EQ(service->id(), "33FA88B8-0B6E-4272-AB21-4826B99811AD");
    EXPECT_EQ(service->name(), "Recorder");
    EXPECT_EQ(service->version(), "2.0.0");
}

TEST_F(RecorderServiceTest, WidgetTable) {
    struct Case {
        int32_t widget;
        ServiceError value;
        ServiceError appendix;
    };
    // Widgets 1 and 3 can be read, 2, 4 and 5 can only be acted on, and 6, 0 and -1 lie outside
    // the table. A known widget without a value answers hasNoValue, which keeps it apart from an
    // unknown id.
    const Case cases[] = {
        {1, ServiceError::none, ServiceError::hasNoAppendix},
        {2, ServiceError::hasNoValue, ServiceError::hasNoAppendix},
        {3, ServiceError::none, ServiceError::hasNoAppendix},
        {4, ServiceError::hasNoValue, ServiceError::hasNoAppendix},
        {5, ServiceError::hasNoValue, ServiceError::hasNoAppendix},
        {6, ServiceError::unknownWidgetId, ServiceError::unknownWidgetId},
        {0, ServiceError::unknownWidgetId, ServiceError::unknownWidgetId},
        {-1, ServiceError::unknownWidgetId, ServiceError::unknownWidgetId},
    };
    for (const Case& c : cases) {
        const auto value = service->value(c.widget, "any");
        EXPECT_EQ(*value.error, c.value) << c.widget;
        // A value is present exactly when the error is none, so a failed read never carries a
        // leftover value.
        EXPECT_EQ(value.value.has_value(), c.value == ServiceError::none) << c.widget;
        const auto appendix = service->appendix(c.widget, "any");
        EXPECT_EQ(*appendix.error, c.appendix) << c.widget;
        EXPECT_FALSE(appendix.appendix.has_value());
    }
    // The take number is read-only: even an integer, the kind it is read as, is answered with
    // hasNoAction.
    EXPECT_EQ(service->act(1, "", ServiceValue{int64_t{3}}), ServiceError::hasNoAction);
    EXPECT_EQ(service->act(6, "", ServiceValue{}), ServiceError::unknownWidgetId);
    // Before a name is set or a recording started, the take reads 0 and the file name is empty.
    EXPECT_EQ(std::get<int64_t>(*service->value(1, "").value), 0);
    EXPECT_EQ(std::get<std::string>(*service->value(3, "").value), "");
    EXPECT_FALSE(service->viewState(1, "").has_value());
}

TEST_F(RecorderServiceTest, FileNameNeedsATextThatNamesAFile) {
    EXPECT_EQ(service->act(3, "", ServiceValue{std::string("take.wav")}), ServiceError::none);
    EXPECT_EQ(env.log, Log{"announce 3 take.wav"});
    env.log.clear();
    // These values are of the wrong kind and are turned down as a type mismatch. The strings in
    // the next loop have the right kind but do not name a plain file, so they end in actionFailure
    // instead.
    for (const ServiceValue& wrong : {ServiceValue{int64_t{7}}, ServiceValue{true}, ServiceValue{},
                                      ServiceValue{std::vector<std::string>{"a.wav"}}}) {
        EXPECT_EQ(service->act(3, "", wrong), ServiceError::valueTypeMismatch);
    }
    for (const char* refused : {"", "  ", "../escape.wav", "a/b.wav", ".."}) {
        EXPECT_EQ(service->act(3, "", ServiceValue{std::string(refused)}), ServiceError::actionFailure)
            << refused;
    }
    // The first accepted name has survived all the refusals, and none of them was announced.
    EXPECT_EQ(std::get<std::string>(*service->value(3, "").value), "take.wav");
    EXPECT_TRUE(env.log.empty());
}

TEST_F(RecorderServiceTest, TakeCountsStartsSinceTheReset) {
    service->act(3, "", ServiceValue{std::string("take.wav")});
    context->recorder->startRecording();
    context->recorder->stopRecording();
    // Drops the entries of the first recording, so the log compared below holds nothing but the
    // reset's announcement that widget 1 is back at 0.
    env.log.clear();
    EXPECT_EQ(service->act(2, "", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(env.log, Log{"announce 1 0"});
    context->recorder->startRecording();
    context->recorder->stopRecording();
    // This recording is left running on purpose: two starts and one stop after the reset give 2,
    // so the take counts starts and not finished recordings.
    context->recorder->startRecording();
    EXPECT_EQ(std::get<int64_t>(*service->value(1, "").value), 2);

    // The same through the page protocol: one notification answering the command.
    ServiceCommand command;
    command.serviceId = Identifier::Service::recorder;
    command.widgetId = 1;
    command.transactionId = 77;
    command.operation = ServiceCommand::kValue;
    service->request(command);
    // The direct act() and value() calls above sent nothing through the broadcaster; the single
    // notification comes from request() and carries the command's transaction id 77.
    ASSERT_EQ(broadcaster->sent.size(), 1u);
    EXPECT_EQ(broadcaster->sent[0].transactionId, 77);
    EXPECT_EQ(std::get<int64_t>(broadcaster->sent[0].value), 2);
    EXPECT_EQ(broadcaster->sent[0].error, ServiceError::none);
}

TEST_F(RecorderServiceTest, RevealAndPlayReachTheRecorder) {
    service->act(3, "", ServiceValue{std::string("song.wav")});
    env.log.clear();
    // The entity id plays no part here: "ignored" still presents the last file under its full path
    // in the folder.
    EXPECT_EQ(service->act(4, "ignored", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(env.log, Log{"present " + path("song.wav")});
    env.log.clear();
    EXPECT_EQ(service->act(5, "", ServiceValue{int64_t{1}}), ServiceError::none);
    // The order matters: widget 69 is set to 0, widget 10 gets the file's path, the audio player
    // is navigated to, and widget 12 is pressed last, when the file is already in place.
    EXPECT_EQ(env.log, (Log{"69 0", "10 " + path("song.wav"),
                            "navigate 6 " + Identifier::WebTool::audioPlayer, "12 press"}));
}

TEST_F(RecorderServiceTest, WithoutRecorderTheErrorsNameWhatIsMissing) {
    context->recorder.reset();
    for (int32_t widget : {1, 2, 3, 6, -1}) {
        const auto value = service->value(widget, "");
        EXPECT_FALSE(value.value.has_value());
        // Ids 6 and -1 get this error too and not unknownWidgetId, so the recorder is looked up
        // before the widget id is judged. Values and actions have different messages, which tells
        // the two failures apart.
        EXPECT_EQ(*value.error, (ServiceError{14, "C1274A8B-FDC2-4ED7-86FC-8A8A50FC2DCE"})) << widget;
        EXPECT_EQ(service->act(widget, "", ServiceValue{std::string("x")}),
                  (ServiceError{14, "0D5EF926-2C4E-40B6-819B-C4A4E75F4D11"}))
            << widget;
    }
    // Appendices are answered from the widget id alone and therefore still work without a
    // recorder.
    EXPECT_EQ(*service->appendix(1, "").error, ServiceError::hasNoAppendix);
    EXPECT_EQ(*service->appendix(6, "").error, ServiceError::unknownWidgetId);

    // A core context that is gone, or one that holds no recorder at all, answers the same.
    auto plain = std::make_shared<RecorderService>(broadcaster, nullptr);
    // This service was never given a context, one step earlier than a context whose recorder is
    // null, and it reports through the same two message constants.
    EXPECT_EQ(plain->value(1, "").error->message, RecorderService::kNoDataSourceMessage);
    EXPECT_EQ(plain->act(2, "", ServiceValue{}).message, RecorderService::kNoDelegateMessage);
}

}  // namespace
