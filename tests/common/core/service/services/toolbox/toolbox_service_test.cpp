// The "Toolbox" service over a real toolbox with its built-in catalog and a fresh "tool_window.json":
// the catalog text, each tool's window status read and set by the entity id, the kinds of value each
// action takes, and the toolbox gone.

#include <ToolboxService.h>

#include <IToolbox.h>
#include <Identifier.h>
#include <TempFolder.h>
#include <Toolbox.h>

#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** The composition root as far as the service reads it: the toolbox, or none. */
class ToolboxContext final : public veltrano_test::EmptyCoreContext, public ToolboxContextDataSource {
public:
    // Both accessors return the same object, so a write through the delegate shows up in the next
    // read through the data source, and a null toolbox makes both answer null.
    std::shared_ptr<ToolboxDataSource> toolboxDataSource() const override { return toolbox; }
    std::shared_ptr<ToolboxDelegate> toolboxDelegate() const override { return toolbox; }

    // Null until SetUp fills it. Clearing it takes the toolbox away from the service without
    // destroying the one the fixture holds.
    std::shared_ptr<Toolbox> toolbox;
};

// The fixture keeps its own pointer to the toolbox next to the one in the context, so tests can
// compare the service's answers with the toolbox's and still query it once the context has let go.
class ToolboxServiceTest : public ::testing::Test {
protected:
    // A folder that could not be made ends SetUp here, and GoogleTest then skips the test body.
    // The toolbox gets its file before the service can reach it through the context.
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        m_toolbox->initialize(m_folder.file("tool_window.json"));
        m_context->toolbox = m_toolbox;
        m_service->setCoreContextDataSource(m_context);
    }

    const std::string& m_chat = Identifier::WebTool::chat;
    // Declared before the toolbox: members are destroyed in reverse order, so the folder object
    // outlives the fixture's hold on the toolbox that was given a file inside it.
    veltrano_test::TempFolder m_folder{"veltrano-toolbox-service"};
    std::shared_ptr<Toolbox> m_toolbox = std::make_shared<Toolbox>(nullptr);
    std::shared_ptr<ToolboxContext> m_context = std::make_shared<ToolboxContext>();
    std::shared_ptr<veltrano_test::RecordingBroadcaster> m_broadcaster =
        std::make_shared<veltrano_test::RecordingBroadcaster>();
    // Built without a context, so the service has no toolbox to ask until SetUp hands the context
    // over.
    std::shared_ptr<ToolboxService> m_service = std::make_shared<ToolboxService>(m_broadcaster, nullptr);
};

TEST_F(ToolboxServiceTest, Identity) {
    EXPECT_EQ(m_service->id(), "87527A9D-3C17-4153-BE5B-402A03ABACA9");
    EXPECT_EQ(m_service->name(), "Toolbox");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(ToolboxServiceTest, TheCatalogIsTheToolboxsText) {
    // Widget 2 is the catalog and ignores no error: the optional value must be present before the
    // lines below dereference it.
    const ServiceValueResult catalog = m_service->value(2, "");
    ASSERT_TRUE(catalog.value.has_value());
    EXPECT_EQ(*catalog.value, ServiceValue{m_toolbox->getCatalogJsonString()});
    EXPECT_NE(std::get<std::string>(*catalog.value).find(m_chat), std::string::npos);
    // Widgets 1 and 2 mirror each other: 1 accepts an action but has no value, 2 has a value but
    // refuses actions. Each refusal has its own error, distinct from an unknown id.
    EXPECT_EQ(m_service->act(1, "", ServiceValue{std::string("anything")}), ServiceError::none);
    EXPECT_EQ(m_service->act(2, "", ServiceValue{}), ServiceError::hasNoAction);
    EXPECT_EQ(m_service->value(1, "").error, ServiceError::hasNoValue);

    // Every value answer carries view state 2.
    ServiceCommand command;
    command.serviceId = Identifier::Service::toolbox;
    command.widgetId = 2;
    command.transactionId = 4;
    command.operation = ServiceCommand::kValue;
    // Goes through the request path instead of calling value() directly, so the answer arrives at
    // the recording broadcaster, where the view state can be seen.
    m_service->request(command);
    // Fatal on purpose: with nothing sent, the index 0 below would be out of range.
    ASSERT_EQ(m_broadcaster->sent.size(), 1U);
    EXPECT_EQ(m_broadcaster->sent[0].state, 2U);
    EXPECT_EQ(m_broadcaster->sent[0].value, *catalog.value);
}

TEST_F(ToolboxServiceTest, FlagsTakeABooleanOrAnIntegerAndNothingElse) {
    // Pairs a widget id with the getter that must reflect it, so one loop covers the three flags
    // and a mix-up between two of them fails.
    struct FlagCase {
        int32_t widget_id;
        bool (ToolboxDataSource::*read)(const std::string&) const;
    };
    for (const FlagCase& c : std::vector<FlagCase>{{5, &ToolboxDataSource::isPresented},
                                                   {6, &ToolboxDataSource::isPinned},
                                                   {7, &ToolboxDataSource::isFloating}}) {
        const ToolboxDataSource& reader = *m_toolbox;
        // The integer 2 sets the flag, and the value then reads back as the boolean true, not as
        // 2.
        EXPECT_EQ(m_service->act(c.widget_id, m_chat, ServiceValue{int64_t{2}}), ServiceError::none);
        EXPECT_TRUE((reader.*c.read)(m_chat)) << c.widget_id;
        EXPECT_EQ(m_service->value(c.widget_id, m_chat).value, ServiceValue{true});
        // Zero clears the flag. The boolean after it sets it again, so the refused values below
        // meet a flag that is true and any change to false would be noticed.
        EXPECT_EQ(m_service->act(c.widget_id, m_chat, ServiceValue{int64_t{0}}), ServiceError::none);
        EXPECT_FALSE((reader.*c.read)(m_chat)) << c.widget_id;
        EXPECT_EQ(m_service->act(c.widget_id, m_chat, ServiceValue{true}), ServiceError::none);
        EXPECT_TRUE((reader.*c.read)(m_chat)) << c.widget_id;
        // The text "true", an empty value and the floating 1.0 are refused rather than converted,
        // even though two of them look like a true flag.
        for (const ServiceValue& other :
             {ServiceValue{std::string("true")}, ServiceValue{}, ServiceValue{1.0}}) {
            EXPECT_EQ(m_service->act(c.widget_id, m_chat, other), ServiceError::valueTypeMismatch)
                << c.widget_id;
        }
        EXPECT_TRUE((reader.*c.read)(m_chat)) << c.widget_id;
        // Another tool's status is its own.
        EXPECT_FALSE((reader.*c.read)(Identifier::WebTool::metronome)) << c.widget_id;
    }
}

TEST_F(ToolboxServiceTest, FramesAndPresentationStatesOfATool) {
    // The frame travels as JSON text. Reading it back is compared with the toolbox's own text, not
    // with the input, so the check does not depend on the input's formatting.
    EXPECT_EQ(m_service->act(3, m_chat, ServiceValue{std::string(R"({"x": 10, "y": 20})")}),
              ServiceError::none);
    EXPECT_EQ(m_service->value(3, m_chat).value,
              ServiceValue{m_toolbox->getLastContentFrameJsonString(m_chat)});
    EXPECT_NE(std::get<std::string>(*m_service->value(3, m_chat).value).find("\"x\": 10"), std::string::npos);
    // An integer is no frame, although widgets 4 to 7 do take one.
    EXPECT_EQ(m_service->act(3, m_chat, ServiceValue{int64_t{1}}), ServiceError::valueTypeMismatch);

    // The low 32 bits of the page's integer: 2^32 + 3 is state 3.
    EXPECT_EQ(m_service->act(4, m_chat, ServiceValue{(int64_t{1} << 32) + 3}), ServiceError::none);
    EXPECT_EQ(m_toolbox->getLastPresentationState(m_chat), 3);
    // The state is held as a small integer but answered as a 64-bit one: 4294967299 went in and 3
    // comes out.
    EXPECT_EQ(m_service->value(4, m_chat).value, ServiceValue{int64_t{3}});
    // Stricter than the flags: 3.0 is refused although it is whole, and so is a boolean. Had true
    // been taken as 1, the state check below would no longer find 3.
    EXPECT_EQ(m_service->act(4, m_chat, ServiceValue{3.0}), ServiceError::valueTypeMismatch);
    EXPECT_EQ(m_service->act(4, m_chat, ServiceValue{true}), ServiceError::valueTypeMismatch);
    EXPECT_EQ(m_toolbox->getLastPresentationState(m_chat), 3);
}

TEST_F(ToolboxServiceTest, OtherWidgetsAreUnknownAndAppendicesAbsent) {
    // Known ids say they have no appendix, while the ids in the next loop say they are unknown, so
    // a caller can tell the two apart.
    for (const int32_t widget_id : {1, 2, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(m_service->appendix(widget_id, m_chat).error, ServiceError::hasNoAppendix) << widget_id;
    }
    // 0 and 8 sit just outside the valid range of 1 to 7. The negative id and 24 check that
    // nothing further out is accepted either.
    for (const int32_t widget_id : {0, 8, -1, 24}) {
        EXPECT_EQ(m_service->value(widget_id, m_chat).error, ServiceError::unknownWidgetId) << widget_id;
        EXPECT_EQ(m_service->appendix(widget_id, m_chat).error, ServiceError::unknownWidgetId) << widget_id;
        EXPECT_EQ(m_service->act(widget_id, m_chat, ServiceValue{true}), ServiceError::unknownWidgetId);
    }
}

TEST_F(ToolboxServiceTest, WithTheToolboxGoneEveryOperationAnswersItsInternalMessage) {
    // First pass: the context is there but holds no toolbox. Second pass: there is no context at
    // all. Nothing is restored in between, and both must give the same answers.
    for (const bool context_gone : {false, true}) {
        m_context->toolbox = nullptr;
        if (context_gone) {
            m_service->setCoreContextDataSource(nullptr);
        }
        // Checked before the widget id: unknown widgets get the same answers.
        for (const int32_t widget_id : {1, 2, 5, 8, -1}) {
            // The three operations share code 14 and differ only in the message, which tells which
            // of them failed.
            const ServiceError value = *m_service->value(widget_id, m_chat).error;
            EXPECT_EQ(value.code, 14);
            EXPECT_EQ(value.message, "1BA825E4-1485-4ADA-B531-E46D837C1ACD");
            const ServiceError appendix = *m_service->appendix(widget_id, m_chat).error;
            EXPECT_EQ(appendix.code, 14);
            EXPECT_EQ(appendix.message, "26B2850A-17A3-4E5B-B28A-EE420CC24260");
            const ServiceError action = m_service->act(widget_id, m_chat, ServiceValue{true});
            EXPECT_EQ(action.code, 14);
            EXPECT_EQ(action.message, "ED633FEA-7751-4943-BC66-45194FD9874B");
        }
    }
    // The fixture's toolbox is still alive. Widget 5 was sent true in both passes, so a true here
    // would mean that an action had reached the toolbox after it was taken away.
    EXPECT_FALSE(m_toolbox->isPresented(m_chat));
}

}  // namespace
