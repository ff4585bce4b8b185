// The shell's toolbox over an engine model whose test engine holds the toolbox panel as the core does:
// the catalog and frame texts it decodes (and those it refuses whole), the sanitised limits, the two
// notifications it turns widget changes into, and the write-backs with their tool ids.

#include <ContentFrame.h>
#include <ShellNotification.h>
#include <ShellToolCatalog.h>
#include <ShellToolbox.h>

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>

#include <ManualMainQueue.h>
#include <NotificationCenter.h>

#include "ToolboxPanelStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;
using VELTRANO2::ContentFrame;
using VELTRANO2::Toolbox;
using VELTRANO2::ToolCatalog;
using VELTRANO2::WindowConfig;

// Wraps one windowConfig object in a catalog of a single tool, so a case varies just that object
// or the id. The id goes into the JSON unescaped, which is how a raw 0xFF byte gets into the text.
std::string catalogWith(const std::string& window_config, const std::string& id = "tool-a") {
    return R"({"catalog": [{"id": ")" + id + R"(", "name": "A", "version": "1.0", "windowConfig": )" +
           window_config + "}]}";
}

// Decoding is all or nothing: one tool that can't be read makes decode return no value, even when
// the tools beside it are well formed.
TEST(ToolCatalogTest, OneFaultyToolRefusesTheWholeCatalog) {
    struct Case {
        std::string text;
        bool readable;
    };
    // Each tool needs a string "id" and a "windowConfig" holding a boolean "isFloatable"; a size
    // given as text also refuses the catalog. An empty list is a readable catalog, while {} is
    // not, because the "catalog" array itself is required.
    const std::vector<Case> cases = {
        {catalogWith(R"({"isFloatable": true})"), true},
        {R"({"catalog": []})", true},
        {R"({"catalog": [{"id": "a", "windowConfig": {"isFloatable": true}},
                         {"id": "b", "windowConfig": {"minContentWidth": 10}}]})",
         false},  // the second lacks "isFloatable"
        {R"({"catalog": [{"windowConfig": {"isFloatable": true}}]})", false},
        {R"({"catalog": [{"id": "a"}]})", false},
        {R"({"catalog": [{"id": 7, "windowConfig": {"isFloatable": true}}]})", false},
        {catalogWith(R"({"isFloatable": "yes"})"), false},
        {catalogWith(R"({"isFloatable": true, "maxContentHeight": "600"})"), false},
        {R"({"catalog": {}})", false},
        {R"({})", false},
        {"", false},
        {"[", false},
        {catalogWith(R"({"isFloatable": true})", "tool-\xff"), false},  // no UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolCatalog::decode(c.text).has_value(), c.readable) << c.text;
    }
}

// After sanitize a limit of null, zero or less is no limit, and a maximum below the minimum pulls
// the minimum down to it: 800 and 600 become 600 and 600, 300.5 and 200 become 200 and 200. Width
// and height are treated apart, so a fault in one leaves the other alone.
TEST(ToolCatalogTest, SizesReadAsNumbersOrNoneAndSanitizeKeepsTheLimitsSound) {
    struct Case {
        std::string config;
        std::optional<double> min_width, max_width, min_height, max_height;
    };
    // The four values after the text are the minimum and maximum width, then the minimum and
    // maximum height; {} expects no limit.
    const std::vector<Case> cases = {
        {R"({"isFloatable": false, "minContentWidth": null, "maxContentWidth": null})", {}, {}, {}, {}},
        {R"({"isFloatable": false, "minContentWidth": 0, "maxContentWidth": 500})", {}, 500, {}, {}},
        {R"({"isFloatable": false, "minContentWidth": 800, "maxContentWidth": 600})", 600, 600, {}, {}},
        {R"({"isFloatable": false, "minContentHeight": -5, "maxContentHeight": 0})", {}, {}, {}, {}},
        {R"({"isFloatable": false, "minContentHeight": 300.5, "maxContentHeight": 200})", {}, {}, 200, 200},
        {R"({"isFloatable": false, "minContentWidth": 320, "minContentHeight": 240})", 320, {}, 240, {}},
    };
    for (const Case& c : cases) {
        const std::optional<ToolCatalog> catalog = ToolCatalog::decode(catalogWith(c.config));
        ASSERT_TRUE(catalog) << c.config;
        std::optional<WindowConfig> config = catalog->windowConfig("tool-a");
        ASSERT_TRUE(config) << c.config;
        // Changes the local copy in place; the catalog is const and keeps what it decoded.
        config->sanitize();
        EXPECT_EQ(config->minContentWidth, c.min_width) << c.config;
        EXPECT_EQ(config->maxContentWidth, c.max_width) << c.config;
        EXPECT_EQ(config->minContentHeight, c.min_height) << c.config;
        EXPECT_EQ(config->maxContentHeight, c.max_height) << c.config;
    }
}

// Both entries share the id "same". The results, floatable and 300 high, can come from the first
// alone, so a later duplicate neither replaces nor completes it. A default of 0 survives sanitize,
// unlike a limit of 0, and the lookup by id is case-sensitive.
TEST(ToolCatalogTest, TheFirstToolOfAnIdCountsAndTheDefaultsStayAsWritten) {
    const std::optional<ToolCatalog> catalog = ToolCatalog::decode(R"({"catalog": [
        {"id": "same", "windowConfig": {"isFloatable": true, "defaultContentWidth": 0, "defaultContentHeight": 300}},
        {"id": "same", "windowConfig": {"isFloatable": false, "defaultContentWidth": 999}}]})");
    ASSERT_TRUE(catalog);
    std::optional<WindowConfig> config = catalog->windowConfig("same");
    ASSERT_TRUE(config);
    config->sanitize();
    EXPECT_TRUE(config->isFloatable);
    EXPECT_EQ(config->defaultContentWidth, 0.0);
    EXPECT_EQ(config->defaultContentHeight, 300.0);
    EXPECT_FALSE(catalog->windowConfig("Same"));
    EXPECT_FALSE(catalog->windowConfig(""));
}

// A frame is refused as a whole when one of its numbers is a fraction, a text, a boolean or too
// large. 640.0 counts as whole and reads 640, null counts as absent, and unknown keys are skipped,
// though broken UTF-8 inside such a key's value still refuses the text.
TEST(ContentFrameTest, FramesReadWholeNumbersOnlyAndWriteThePresentOnes) {
    struct Case {
        std::string text;
        std::optional<ContentFrame> frame;
    };
    const std::vector<Case> cases = {
        {"{}", ContentFrame{}},
        {"", std::nullopt},
        {"[]", std::nullopt},
        {R"({"width": 1.5})", std::nullopt},
        {R"({"width": "800"})", std::nullopt},
        {R"({"width": true})", std::nullopt},
        {R"({"width": 1e30})", std::nullopt},
        {"{\"width\": 800, \"note\": \"\xc3\"}", std::nullopt},  // a broken UTF-8 sequence
        {R"({"width": 800, "height": 600})", ContentFrame{{}, {}, 800, 600}},
        {R"({"x": -20, "y": 10, "width": 640.0, "height": null, "other": "kept out"})",
         ContentFrame{-20, 10, 640, {}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentFrame::decode(c.text), c.frame) << c.text;
    }
    // What the shell writes reads back the same, absent members left out.
    const ContentFrame written{{}, {}, 812, 431};
    EXPECT_EQ(ContentFrame::decode(written.encode()), written);
    EXPECT_EQ(written.encode().find("\"x\""), std::string::npos);
    // A frame without members still writes an object, so it reads back as an empty frame; an empty
    // text would read as no frame at all.
    EXPECT_EQ(ContentFrame{}.encode(), "{}");
}

// Joins a toolbox to an engine model through a queue that runs only on request. A test can
// therefore look at the state between a widget change and its delivery, and runPending marks the
// moment of delivery.
class ToolboxFixture : public ::testing::Test {
protected:
    // The manual queue goes in first, so that whatever is built afterwards already posts to it.
    // The panel needs the engine, which testParts hands out through the pointer while the model is
    // made.
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        for (const char* name : {"toolPinningModelChanged", "dockTool"}) {
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                name, [this](const std::string& posted, const std::string& object) {
                    // Keeps name and tool id in one string, as in "dockTool(tool-b)", so a test
                    // compares both and their order at once.
                    posts.push_back(posted + "(" + object + ")");
                }));
        }
        model = QL2AppModel::init(model_test::testParts(m_log, &engine));
        ASSERT_NE(model, nullptr);
        panel = std::make_unique<toolbox_test::ToolboxPanel>(&engine);
        Toolbox::Dependency dependency;
        // The toolbox gets the model through a function, so a test that clears model_present makes
        // it see null while the real model lives on.
        dependency.app_model = [this] { return model_present ? model.get() : nullptr; };
        dependency.queue = queue;
        toolbox = Toolbox::create(std::move(dependency));
    }
    // The order matters: the toolbox is terminated, and the work still queued runs while toolbox
    // and model exist. Only then do they go, followed by the observers, which capture this fixture
    // and must not outlive it. The previous main queue comes back last.
    void TearDown() override {
        toolbox->terminate();
        queue->runPending();
        toolbox.reset();
        if (model) {
            model->finalize();
        }
        for (const auto observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        VELTRANO::MainQueue::install(m_previous);
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    // Set by testParts during SetUp; the fixture holds it as a plain pointer and does not delete
    // it.
    ModelTestEngine* engine = nullptr;
    std::unique_ptr<QL2AppModel> model;
    bool model_present = true;
    std::unique_ptr<toolbox_test::ToolboxPanel> panel;
    std::shared_ptr<Toolbox> toolbox;
    std::vector<std::string> posts;

private:
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

// Initiating sends a single action, the emit on widget 1 that asks for the catalog; widgets 2 to 7
// get models without any action. Until an answer has been delivered there is no catalog.
TEST_F(ToolboxFixture, InitiateAsksForTheCatalogWhichArrivesOnTheMainQueue) {
    toolbox->initiate();
    EXPECT_EQ(panel->actions, std::vector<std::string>{"1 emit"});
    for (int id = 2; id <= 7; ++id) {
        EXPECT_TRUE(toolbox->hasModel(id)) << id;
    }
    EXPECT_FALSE(toolbox->catalog());

    panel->publishCatalog(catalogWith(R"({"isFloatable": true, "maxContentWidth": 500})"));
    EXPECT_FALSE(toolbox->catalog()) << "decoded only on the main queue";
    queue->runPending();
    ASSERT_TRUE(toolbox->catalog());
    ASSERT_TRUE(toolbox->windowConfig("tool-a"));
    EXPECT_EQ(toolbox->windowConfig("tool-a")->maxContentWidth, 500.0);

    // An unreadable catalog leaves none, not the last good one.
    panel->publishCatalog(catalogWith(R"({"maxContentWidth": 500})"));
    queue->runPending();
    EXPECT_FALSE(toolbox->catalog());
    EXPECT_FALSE(toolbox->windowConfig("tool-a"));
}

// Widget 6 posts on either value, since observers are told that pinning changed and not how.
// Widget 7 posts only when its value becomes 0, that is, when the tool stops floating. Widgets 4
// and 5 post nothing.
TEST_F(ToolboxFixture, PinningAndDockingBecomeNotificationsWithTheToolId) {
    toolbox->initiate();
    struct Case {
        int widget;
        std::string tool;
        int value;
        std::vector<std::string> posts;
    };
    const std::vector<Case> cases = {
        {6, "tool-a", 1, {"toolPinningModelChanged(tool-a)"}},
        {6, "tool-a", 0, {"toolPinningModelChanged(tool-a)"}},  // whatever the new value
        {7, "tool-b", 1, {}},
        {7, "tool-b", 0, {"dockTool(tool-b)"}},
        {5, "tool-a", 1, {}},
        {4, "tool-a", 1, {}},
    };
    for (const Case& c : cases) {
        posts.clear();
        (*panel)[c.widget].change(c.tool, c.value);
        EXPECT_TRUE(posts.empty()) << "widget " << c.widget << " acts only on the main queue";
        queue->runPending();
        EXPECT_EQ(posts, c.posts) << "widget " << c.widget << " " << c.tool << "=" << c.value;
    }
}

// Follows values out and back: widget 3 holds the frame as text, 4 the presentation state, 5
// presented, 6 pinned and 7 floating. The frame's keys are written in alphabetical order, so the
// exact text can be compared.
TEST_F(ToolboxFixture, WritesReachTheirWidgetsAndReadsMakeTheStatus) {
    toolbox->initiate();
    // Drops the emit that initiate sent, leaving only the writes below.
    panel->actions.clear();
    toolbox->storeContentFrame("tool-a", ContentFrame{{}, {}, 800, 600});
    toolbox->setPresented("tool-a", true);
    toolbox->setLastPresentationState("tool-a", 1);
    toolbox->setPinned("tool-a", true);
    toolbox->setFloating("tool-a", false);
    EXPECT_EQ(panel->actions,
              (std::vector<std::string>{R"(3 tool-a={"height":600,"width":800})", "5 tool-a=1", "4 tool-a=1",
                                        "6 tool-a=1", "7 tool-a=0"}));
    queue->runPending();

    VELTRANO2::WindowStatus status = toolbox->windowStatus("tool-a");
    ASSERT_TRUE(status.lastContentFrame);
    EXPECT_EQ(status.lastContentFrame->width, 800);
    EXPECT_TRUE(status.isPinned);
    EXPECT_FALSE(status.isFloating);
    EXPECT_EQ(status.lastPresentationState, 1);

    // A state outside 0 to 4 reads 0; a frame the core holds as "" or with a fraction is no frame.
    (*panel)[4].numbers["tool-b"] = 9;
    (*panel)[3].texts["tool-b"] = R"({"width":1.5})";
    status = toolbox->windowStatus("tool-b");
    EXPECT_EQ(status.lastPresentationState, 0);
    EXPECT_FALSE(status.lastContentFrame);
    EXPECT_FALSE(toolbox->lastContentFrame("tool-c"));
}

// With a null model initiate makes no widget models and adds no engine observers. Writes are
// dropped without an action, and reads give the defaults: no frame, false and 0.
TEST_F(ToolboxFixture, WithoutAnEngineModelNothingIsAskedAndEveryReadIsEmpty) {
    model_present = false;
    toolbox->initiate();
    EXPECT_TRUE(panel->actions.empty());
    for (int id = 2; id <= 7; ++id) {
        EXPECT_FALSE(toolbox->hasModel(id)) << id;
    }
    toolbox->storeContentFrame("tool-a", ContentFrame{{}, {}, 1, 1});
    toolbox->setPresented("tool-a", true);
    toolbox->setLastPresentationState("tool-a", 1);
    toolbox->setPinned("tool-a", true);
    toolbox->setFloating("tool-a", true);
    EXPECT_TRUE(panel->actions.empty());
    (*panel)[6].numbers["tool-a"] = 1;
    // The panel holds 1 for this tool in widget 6 by now, so the false below comes from the absent
    // model and not from an unpinned tool.
    const VELTRANO2::WindowStatus status = toolbox->windowStatus("tool-a");
    EXPECT_FALSE(status.lastContentFrame);
    EXPECT_FALSE(status.isPinned);
    EXPECT_FALSE(status.isFloating);
    EXPECT_EQ(status.lastPresentationState, 0);
    EXPECT_FALSE(toolbox->catalog());
    EXPECT_EQ(engine->observerCount(), 0U);
}

// A queued change belongs to the models that were current when it was made. Replacing them before
// the queue runs discards it, while a change made afterwards is posted once, which also shows that
// the old models no longer answer.
TEST_F(ToolboxFixture, AChangeOfModelsAReinitiationReplacedIsDropped) {
    toolbox->initiate();
    (*panel)[6].change("tool-a", 1);
    toolbox->initWidgetModel();  // a restart makes the models anew before the change is delivered
    queue->runPending();
    EXPECT_TRUE(posts.empty());
    (*panel)[6].change("tool-a", 0);
    queue->runPending();
    EXPECT_EQ(posts, std::vector<std::string>{"toolPinningModelChanged(tool-a)"});
}

}  // namespace
