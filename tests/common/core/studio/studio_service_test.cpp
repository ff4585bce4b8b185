// The "Studio" service over the real studio manager: what the pages read and press, and what they are
// told when the studio cannot be had.

#include "StudioManagerFixture.h"

#include <CoreContextDataSource.h>
#include <ServiceDoubles.h>
#include <StudioService.h>

namespace studio_test {
namespace {

// Hands the service the studio and nothing else; the other parts of the core are null. The member
// is public so that a test can take the studio away while the core stays.
class Core final : public CoreContextDataSource {
public:
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return studio; }
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<StudioManager> studio;
};

// Turns a missing error into 0, the code that act() gives on success, so that reads and actions
// can be compared in the same way.
int32_t code(const std::optional<ServiceError>& error) {
    return error ? error->code : 0;
}

class StudioServiceTest : public StudioManagerTest {
protected:
    // The base has to run first: it makes the studio manager, which is then put into the core
    // before the service gets to see it.
    void SetUp() override {
        StudioManagerTest::SetUp();
        m_core->studio = m_studio;
        m_service.setCoreContextDataSource(m_core);
    }
    ServiceValueResult read(int32_t widget, const std::string& entity = std::string()) {
        return m_service.value(widget, entity);
    }
    // Reads a widget that must answer with a T. An error, a missing value or another type fails
    // the test, and a default T is returned instead of letting std::get throw. A test that expects
    // an empty string or 0 is therefore not satisfied by a missing value.
    template <typename T>
    T readAs(int32_t widget, const std::string& entity = std::string()) {
        const ServiceValueResult result = read(widget, entity);
        EXPECT_EQ(code(result.error), 0) << widget;
        EXPECT_TRUE(result.value && std::holds_alternative<T>(*result.value)) << widget;
        return result.value && std::holds_alternative<T>(*result.value) ? std::get<T>(*result.value) : T{};
    }

    std::shared_ptr<Core> m_core = std::make_shared<Core>();
    StudioService m_service{std::make_shared<veltrano_test::RecordingBroadcaster>(), nullptr};
};

// Without a room the widgets answer in different ways. The property and the member widgets 9 to 11
// give neither a value nor an error, texts are empty, and the two message lists are JSON with an
// empty array. A page must not take a missing value for a failure.
TEST_F(StudioServiceTest, OutsideARoom) {
    const ServiceValueResult property = read(3);
    EXPECT_FALSE(property.value);
    EXPECT_FALSE(property.error);
    EXPECT_EQ(readAs<std::string>(4), "");
    EXPECT_FALSE(readAs<bool>(5));
    EXPECT_TRUE(readAs<std::vector<std::string>>(8).empty());
    for (const int32_t widget : {9, 10, 11}) {
        const ServiceValueResult unknown = read(widget, "nobody");
        EXPECT_FALSE(unknown.value) << widget;
        EXPECT_FALSE(unknown.error) << widget;
    }
    EXPECT_EQ(readAs<std::string>(12, "nobody"), "");
    EXPECT_EQ(readAs<std::int64_t>(16, "nobody"), 0);
    EXPECT_EQ(readAs<std::string>(18), "{\n\"invitations\": []\n}");
    EXPECT_EQ(readAs<std::string>(26), "{\n\"messages\": []\n}");
    EXPECT_EQ(readAs<std::string>(32), "");
    // Entering without a nominee: refused, and the session state is back at 0.
    m_dependency->reception->nominee.reset();
    const ServiceError entered = m_service.act(1, "", ServiceValue{});
    EXPECT_EQ(entered.code, 12);
    EXPECT_EQ(entered.message, "Failed to enter.");
    // A refused entry must not leave the session in the state it took on while trying, or the next
    // attempt would start from there.
    EXPECT_EQ(m_dependency->lifecycle->state.load(), SessionState::none);
    // Outside a room the engine hides its leave button.
    dynamic_cast<QLWgtButton*>(m_engine.Target(27, 0, std::string()))->view_state = &kHidden;
    EXPECT_EQ(m_service.act(2, "", ServiceValue{}).message, "Failed to exit.");
}

TEST_F(StudioServiceTest, InARoom) {
    m_dependency->reception->nominateRoom("A");
    ASSERT_EQ(m_service.act(1, "", ServiceValue{}).code, 0);
    roomEntered("A");
    bindMember("A", "m1", "u1", 2);
    EXPECT_NE(readAs<std::string>(3).find("\"id\": \"A\""), std::string::npos);
    // The room name goes into the query of the link, so the space in "Room A" has to be escaped as
    // %20.
    EXPECT_EQ(readAs<std::string>(4),
              "https://api.test/v1/launch_app?roomName=Room%20A&roomId=A&requirePassword=0");
    EXPECT_EQ(readAs<std::vector<std::string>>(8), (std::vector<std::string>{"client", "m1"}));
    EXPECT_EQ(readAs<std::int64_t>(9, "m1"), 2);
    EXPECT_EQ(readAs<std::int64_t>(10, "m1"), 0);
    EXPECT_EQ(readAs<std::int64_t>(11, "m1"), 2);
    EXPECT_EQ(readAs<std::string>(12, "m1"), "u1");
    EXPECT_EQ(readAs<std::string>(13, "client"), "Me");
    EXPECT_GT(readAs<std::int64_t>(16, "m1"), 0);
    EXPECT_FALSE(readAs<bool>(17, "m1"));

    EXPECT_EQ(m_service.act(31, "", ServiceValue{std::string("draft")}).code, 0);
    EXPECT_EQ(readAs<std::string>(31), "draft");
    EXPECT_EQ(m_service.act(32, "", ServiceValue{std::string(R"({"firstVisibleItemId": 9})")}).code, 0);
    EXPECT_EQ(readAs<std::string>(32), "{\n\"firstVisibleItemId\": 9\n}");

    // Sharing needs the own nickname and a named room.
    EXPECT_EQ(m_service.act(6, "", ServiceValue{}).code, 0);
    ASSERT_EQ(m_dependency->navigator->opened.size(), 1U);
    m_dependency->profile->nickname = "";
    EXPECT_EQ(m_service.act(6, "", ServiceValue{}).message, "Failed to tweet.");
    // The nickname is put back so that the next share depends on the room's name alone.
    m_dependency->profile->nickname = "Me";
    RoomEventObject renamed;
    renamed.kind = RoomEventKind::roomInfoChanged;
    renamed.room.roomId = "A";
    renamed.room.name = "";
    renamed.room.hasAttributes = true;
    post(renamed);
    EXPECT_EQ(m_service.act(6, "", ServiceValue{}).code, 0) << "a nameless change is ignored";
    leaveRoom("A");
    // Sharing is refused again once the room has been left, although the nickname is still there.
    EXPECT_EQ(m_service.act(6, "", ServiceValue{}).message, "Failed to tweet.");
}

TEST_F(StudioServiceTest, WidgetTable) {
    struct Case {
        int32_t widget;
        ServiceValue value;
        int32_t act;
    };
    // Code 8 stands for a value of the wrong type: widget 25 takes the text "hi" but not the
    // number 3. Code 11 answers an action on widget 3, which can be read but not pressed, and 4 a
    // number outside 1 to 32. The entity "e" names no member of a room.
    const std::vector<Case> cases = {
        {20, ServiceValue{}, 1},
        {25, ServiceValue{std::int64_t{3}}, 8},
        {25, ServiceValue{std::string("hi")}, 0},
        {30, ServiceValue{true}, 8},
        {31, ServiceValue{std::int64_t{1}}, 8},
        {32, ServiceValue{2.5}, 8},
        {3, ServiceValue{}, 11},
        {7, ServiceValue{}, 0},
        {19, ServiceValue{}, 0},
        {21, ServiceValue{}, 0},
        {22, ServiceValue{}, 0},
        {24, ServiceValue{}, 0},
        {27, ServiceValue{}, 0},
        {0, ServiceValue{}, 4},
        {33, ServiceValue{}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_service.act(c.widget, "e", c.value).code, c.act) << c.widget;
    }
    // Runs past both ends of the table, so that 0 and 33 are tested next to the last valid numbers
    // 1 and 32. A valid widget without an appendix answers 10, an unknown one 4.
    for (int32_t widget = -1; widget <= 34; ++widget) {
        const bool known = widget >= 1 && widget <= 32;
        EXPECT_EQ(code(m_service.appendix(widget, "").error), known ? 10 : 4) << widget;
    }
    // These widgets exist but have no value to read. Their code 9 differs from the 4 of an unknown
    // widget.
    for (const int32_t widget : {1, 2, 6, 7, 19, 20, 21, 22, 24, 25, 27, 29, 30}) {
        EXPECT_EQ(code(read(widget).error), 9) << widget;
    }
    EXPECT_EQ(code(read(0).error), 4);
    EXPECT_EQ(code(read(33).error), 4);
}

TEST_F(StudioServiceTest, WithoutAStudio) {
    // Takes the studio out of the core; the fixture still holds its own pointer to the manager.
    m_core->studio.reset();
    EXPECT_EQ(code(read(3).error), 14);
    // Reading, appendix and action each have a message of their own, so the text tells which of
    // the three calls found no studio.
    EXPECT_EQ(read(3).error->message, "E9FB0090-4BFE-43D4-80DC-E2AB9408EE1F");
    EXPECT_EQ(m_service.appendix(3, "").error->message, "6CDC6E1D-06D4-49FE-8EC2-A091B412C562");
    EXPECT_EQ(m_service.act(1, "", ServiceValue{}).code, 14);
    EXPECT_EQ(m_service.act(1, "", ServiceValue{}).message, "ECEA882B-A8A2-4480-A3D3-777D973E2590");
    // Now the test gives up its core as well, and the service still has to answer with 14 instead
    // of relying on a core being there.
    m_core.reset();
    EXPECT_EQ(code(read(3).error), 14);
}

}  // namespace
}  // namespace studio_test
