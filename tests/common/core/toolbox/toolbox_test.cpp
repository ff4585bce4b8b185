// The tool catalog and its text, the toolbox's catalog, the window statuses it keeps in
// "tool_window.json" between runs, and the widgets of panel 24 it announces.

#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <SettingSystem.h>
#include <TempFolder.h>
#include <Toolbox.h>

#include <cereal/archives/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

const std::string kMetronome = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607";
const std::string kAudioPlayer = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6";
const std::string kChat = "5371CF4B-719A-4C85-B056-938642B3F99D";

class ToolboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        m_previous = MainQueue::install(m_queue);
        s_seen = &m_seen;
        m_engine.Attach(
            m_owner, [](void*, int widget_id, int panel_id) { s_seen->emplace_back(widget_id, panel_id); });
        m_manager = makePanelWidgetManager(24, &m_engine, nullptr);
        PlatformWidgetBroadcaster::setEnabled(true);
    }
    void TearDown() override {
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
        s_seen = nullptr;
    }

    std::shared_ptr<Toolbox> start() {
        auto toolbox = std::make_shared<Toolbox>(m_manager);
        toolbox->initialize(path());
        return toolbox;
    }
    std::string path() const { return m_folder.file("tool_window.json"); }

    // Writes the file as an earlier run would have.
    void store(const std::vector<std::pair<std::string, SettingValue>>& entries) const {
        SettingSystem settings(path(), {}, false);
        for (const auto& [key, value] : entries) {
            settings.nominate(key, value);
        }
        settings.commit();
        ASSERT_TRUE(settings.save());
    }

    static inline std::vector<std::pair<int, int>>* s_seen = nullptr;
    veltrano_test::TempFolder m_folder;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::shared_ptr<WidgetManager> m_manager;
    std::vector<std::pair<int, int>> m_seen;
};

std::shared_ptr<ToolProperty> tool(const std::string& id, const std::string& name) {
    auto made = std::make_shared<ToolProperty>();
    made->id = id;
    made->name = name;
    made->version = Version(1, 2, 3);
    return made;
}

TEST(ToolCatalog, ItsTextIsTheShellsFormatMemberForMember) {
    ToolCatalog catalog;
    auto full = tool("A-TOOL", "Full");
    full->dependencies = {{"engine", "2.0"}, {"audio", "1.1"}};
    full->releaseDate = ToolReleaseDate(std::chrono::microseconds(1'900'000));
    full->status = int64_t{1} << 40;  // beyond 32 bits
    full->windowConfig.minContentWidth = 1;
    full->windowConfig.minContentHeight = 2;
    full->windowConfig.maxContentWidth = 3;
    full->windowConfig.maxContentHeight = 4;
    full->windowConfig.defaultContentWidth = 5;
    full->windowConfig.defaultContentHeight = 6;
    full->windowConfig.isFloatable = true;
    ASSERT_TRUE(catalog.update(full));
    ASSERT_TRUE(catalog.update(tool("B-TOOL", "Bare")));
    EXPECT_EQ(
        catalog.jsonString(),
        "{\n\"catalog\": [\n"
        "{\n\"id\": \"A-TOOL\",\n\"name\": \"Full\",\n\"dependencies\": [\n"
        "{\n\"key\": \"audio\",\n\"value\": \"1.1\"\n},\n{\n\"key\": \"engine\",\n\"value\": \"2.0\"\n}\n],\n"
        "\"releaseDate\": 1,\n\"version\": \"1.2.3\",\n\"status\": 1099511627776,\n\"windowConfig\": {\n"
        "\"minContentWidth\": 1,\n\"minContentHeight\": 2,\n\"maxContentWidth\": 3,\n"
        "\"maxContentHeight\": 4,\n\"defaultContentWidth\": 5,\n\"defaultContentHeight\": 6,\n"
        "\"isFloatable\": true\n}\n},\n"
        "{\n\"id\": \"B-TOOL\",\n\"name\": \"Bare\",\n\"dependencies\": [],\n\"releaseDate\": 0,\n"
        "\"version\": \"1.2.3\",\n\"status\": 0,\n\"windowConfig\": {\n\"isFloatable\": false\n}\n}\n"
        "]\n}");

    catalog.clear();
    EXPECT_EQ(catalog.size(), 0U);
    EXPECT_EQ(catalog.jsonString(), "{\n\"catalog\": []\n}");
}

TEST(ToolCatalog, ReleaseDatesAreWholeSecondsCutTowardZero) {
    struct DateCase {
        int64_t microseconds;
        const char* seconds;
    };
    for (const DateCase& c : std::vector<DateCase>{{1'900'000, "1"},
                                                   {-1'900'000, "-1"},
                                                   {-500'000, "0"},
                                                   {999'999, "0"},
                                                   {-1'000'000, "-1"},
                                                   {1'767'225'600'123'456, "1767225600"}}) {
        ToolCatalog catalog;
        auto dated = tool("T", "Dated");
        dated->releaseDate = ToolReleaseDate(std::chrono::microseconds(c.microseconds));
        ASSERT_TRUE(catalog.update(dated));
        const std::string text = catalog.jsonString();
        EXPECT_NE(text.find(std::string("\"releaseDate\": ") + c.seconds + ",\n"), std::string::npos)
            << c.microseconds << "\n"
            << text;
    }
}

TEST(ToolCatalog, UpdateReplacesAWholeToolByIdAndRefusesOneWithoutId) {
    ToolCatalog catalog;
    auto first = tool("T", "First");
    first->dependencies = {{"a", "1"}};
    ASSERT_TRUE(catalog.update(first));
    ASSERT_TRUE(catalog.update(tool("U", "Other")));
    const std::string before = catalog.jsonString();

    EXPECT_FALSE(catalog.update(tool("", "Nameless")));
    EXPECT_FALSE(catalog.update(nullptr));
    EXPECT_EQ(catalog.size(), 2U);
    EXPECT_EQ(catalog.jsonString(), before);
    EXPECT_EQ(catalog.getProperty(""), nullptr);

    auto second = tool("T", "Second");
    ASSERT_TRUE(catalog.update(second));
    EXPECT_EQ(catalog.size(), 2U);
    EXPECT_EQ(catalog.getProperty("T"), second);
    EXPECT_TRUE(catalog.getProperty("T")->dependencies.empty());  // nothing of the first one is kept
    EXPECT_EQ(catalog.getProperty("t"), nullptr);
    EXPECT_EQ(catalog.getIds(), (std::set<std::string>{"T", "U"}));
}

TEST_F(ToolboxTest, TheSystemCatalogHoldsTheThreeBuiltInTools) {
    const auto toolbox = start();
    rapidjson::Document document;
    const std::string json = toolbox->getCatalogJsonString();
    document.Parse(json.c_str());
    ASSERT_FALSE(document.HasParseError()) << json;
    const rapidjson::Value& catalog = document["catalog"];
    ASSERT_TRUE(catalog.IsArray());
    ASSERT_EQ(catalog.Size(), 3U);
    int found = 0;
    for (const auto& tool : catalog.GetArray()) {
        EXPECT_STREQ(tool["version"].GetString(), "2.0.0");
        EXPECT_EQ(tool["status"].GetInt(), 1);
        EXPECT_EQ(tool["releaseDate"].GetInt64(), 0);
        EXPECT_TRUE(tool["dependencies"].IsArray());
        EXPECT_TRUE(tool["dependencies"].Empty());
        const rapidjson::Value& window = tool["windowConfig"];
        const std::string id = tool["id"].GetString();
        if (id == kMetronome || id == kAudioPlayer) {
            ++found;
            EXPECT_STREQ(tool["name"].GetString(), id == kMetronome ? "Metronome" : "AudioPlayer");
            for (const char* name : {"minContentWidth", "maxContentWidth", "defaultContentWidth"}) {
                EXPECT_EQ(window[name].GetInt64(), 380) << name;
            }
            for (const char* name : {"minContentHeight", "maxContentHeight", "defaultContentHeight"}) {
                EXPECT_EQ(window[name].GetInt64(), 490) << name;
            }
            EXPECT_FALSE(window["isFloatable"].GetBool());
        } else if (id == kChat) {
            ++found;
            EXPECT_STREQ(tool["name"].GetString(), "Chat");
            EXPECT_EQ(window["minContentWidth"].GetInt64(), 200);
            EXPECT_EQ(window["minContentHeight"].GetInt64(), 200);
            EXPECT_EQ(window["defaultContentWidth"].GetInt64(), 400);
            EXPECT_EQ(window["defaultContentHeight"].GetInt64(), 600);
            EXPECT_FALSE(window.HasMember("maxContentWidth"));
            EXPECT_FALSE(window.HasMember("maxContentHeight"));
            EXPECT_TRUE(window["isFloatable"].GetBool());
        }
    }
    EXPECT_EQ(found, 3);
}

TEST_F(ToolboxTest, AFirstRunGivesDefaultsAndFinalizeWritesOneTextPerTool) {
    store({{"OTHER-TOOL", SettingValue{std::string("{}")}}});  // a tool no longer in the catalog
    const auto toolbox = start();
    for (const std::string& id : {kMetronome, kAudioPlayer, kChat}) {
        EXPECT_EQ(toolbox->getLastContentFrameJsonString(id), "");
        EXPECT_EQ(toolbox->getLastPresentationState(id), 0);
        EXPECT_FALSE(toolbox->isPinned(id) || toolbox->isFloating(id) || toolbox->isPresented(id));
    }
    toolbox->setPinned(kChat, true);
    toolbox->finalize();

    SettingSystem file(path(), {}, false);
    ASSERT_TRUE(file.load());
    for (const std::string& id : {kMetronome, kAudioPlayer, kChat, std::string("OTHER-TOOL")}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(file.currentValue(id))) << id;
    }
    EXPECT_EQ(std::get<std::string>(file.currentValue(kMetronome)),
              "{\n\"lastContentFrame\": {},\n\"lastPresentationState\": 0,\n\"isPinned\": false,\n"
              "\"isFloating\": false\n}");

    // The next run reads what this one left.
    const auto next = start();
    EXPECT_TRUE(next->isPinned(kChat));
    EXPECT_FALSE(next->isPinned(kMetronome));
}

struct StoredCase {
    const char* name;
    std::string text;
    std::string frame;
    int32_t state;
    bool pinned;
    bool floating;
};

class StoredStatus : public ToolboxTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredStatus, IsReadAsFarAsItIsWellFormed) {
    store({{kChat, SettingValue{GetParam().text}}});
    const auto toolbox = start();
    EXPECT_EQ(toolbox->getLastContentFrameJsonString(kChat), GetParam().frame);
    EXPECT_EQ(toolbox->getLastPresentationState(kChat), GetParam().state);
    EXPECT_EQ(toolbox->isPinned(kChat), GetParam().pinned);
    EXPECT_EQ(toolbox->isFloating(kChat), GetParam().floating);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoredStatus,
    ::testing::Values(
        StoredCase{
            "Whole",
            R"({"isFloating":true,"lastPresentationState":3,"isPinned":true,"lastContentFrame":{"x":1,"y":-2}})",
            "{\n\"x\": 1,\n\"y\": -2\n}", 3, true, true},
        StoredCase{"StateOutOfRange",
                   R"({"lastContentFrame":{},"lastPresentationState":7,"isPinned":false,"isFloating":false})",
                   "", 0, false, false},
        StoredCase{"NoFrameStopsTheReading",
                   R"({"lastPresentationState":2,"isPinned":true,"isFloating":true})", "", 0, false, false},
        StoredCase{
            "NonBooleanFloatingKeepsTheStateDefault",
            R"({"lastContentFrame":{"width":5},"lastPresentationState":2,"isPinned":true,"isFloating":1})",
            "{\n\"width\": 5\n}", 0, true, false},
        StoredCase{
            "NonIntegerFrameMembersAreAbsent",
            R"({"lastContentFrame":{"x":"1","height":2.5,"y":3},"lastPresentationState":1,"isPinned":false,"isFloating":false})",
            "{\n\"y\": 3\n}", 1, false, false},
        StoredCase{"NotJson", "not json", "", 0, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ToolboxTest, AStoredValueThatIsNotATextGivesTheDefault) {
    store({{kChat, SettingValue{int64_t{1}}}});
    const auto toolbox = start();
    EXPECT_FALSE(toolbox->isPinned(kChat));
}

TEST_F(ToolboxTest, FramesReplaceTheWholeFrame) {
    const auto toolbox = start();
    toolbox->setLastContentFrame(kMetronome, R"({"x": 10, "y": 20, "width": 300, "height": 400})");
    toolbox->setLastContentFrame(kMetronome, R"({"x": 7})");
    EXPECT_EQ(toolbox->getLastContentFrameJsonString(kMetronome), "{\n\"x\": 7\n}");
    toolbox->setLastContentFrame(kMetronome, "[broken");  // not JSON: ignored
    EXPECT_EQ(toolbox->getLastContentFrameJsonString(kMetronome), "{\n\"x\": 7\n}");
    EXPECT_EQ(toolbox->getLastContentFrameJsonString(""), "");
}

TEST_F(ToolboxTest, ChangesAreAnnouncedAsToolboxWidgets) {
    const auto toolbox = start();
    // Initialising announced the catalog, then frame, state, pinned and floating of each tool.
    std::vector<std::pair<int, int>> expected{{2, 24}};
    for (int tool = 0; tool < 3; ++tool) {
        for (const int widget : {3, 4, 6, 7}) {
            expected.emplace_back(widget, 24);
        }
    }
    EXPECT_EQ(m_seen, expected);

    m_seen.clear();
    toolbox->setLastContentFrame(kChat, R"({"x":1})");
    toolbox->setLastPresentationState(kChat, 4);
    toolbox->setPresented(kChat, true);
    toolbox->setPinned(kChat, true);
    toolbox->setFloating(kChat, true);
    EXPECT_TRUE(toolbox->reloadCatalog());
    EXPECT_EQ(m_seen,
              (std::vector<std::pair<int, int>>{{3, 24}, {4, 24}, {5, 24}, {6, 24}, {7, 24}, {2, 24}}));
    EXPECT_TRUE(toolbox->isPresented(kChat));
    EXPECT_TRUE(toolbox->isPinned(kChat));  // a reload does not touch the statuses
}

TEST_F(ToolboxTest, UnknownToolsEmptyIdsAndBadStatesChangeNothing) {
    const auto toolbox = start();
    m_seen.clear();
    for (const std::string& id : {std::string(), std::string("UNKNOWN")}) {
        toolbox->setPinned(id, true);
        toolbox->setFloating(id, true);
        toolbox->setPresented(id, true);
        toolbox->setLastPresentationState(id, 1);
        toolbox->setLastContentFrame(id, R"({"x":1})");
        EXPECT_FALSE(toolbox->isPinned(id));
        EXPECT_EQ(toolbox->getLastContentFrameJsonString(id), "");
    }
    toolbox->setLastPresentationState(kChat, 5);
    toolbox->setLastPresentationState(kChat, -1);
    EXPECT_EQ(toolbox->getLastPresentationState(kChat), 0);
    EXPECT_TRUE(m_seen.empty());
}

}  // namespace
