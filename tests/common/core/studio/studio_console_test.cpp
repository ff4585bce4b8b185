// The studio's console operations: what a studio without its twelve panels refuses, which indexes a
// member console may take, the faders reset on entering, the removals' key 25 and the per-user lists.

#include <BroadcastStation.h>
#include <ManualMainQueue.h>
#include <QLPanelMember.h>
#include <Studio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

/** Fader handler calls as (panel id, widget id, value), in order. */
std::vector<std::vector<int>> g_fader_calls;

void recordFader(QLWgtVolume* fader, int value) {
    g_fader_calls.push_back({fader->panel_id, fader->widget_id, value});
    fader->value = value;
}

void fillStudio(Studio& studio, int panels) {
    QLPanelMemberHandlers handlers;
    handlers.volume = recordFader;
    handlers.panpot = recordFader;
    for (int i = 0; i < panels; ++i) {
        QLPanelMember panel(handlers);
        panel.setPanelId(i + 2);
        studio.pushPanelMember(panel);
    }
}

class StudioConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous_queue = MainQueue::install(m_queue);
        g_fader_calls.clear();
        BroadcastStation::shared().main()->subscribe(m_subscriber, Notification::Key::consoleRemoved,
                                                     [this](const Notification&) { ++m_removals; });
    }
    void TearDown() override {
        BroadcastStation::shared().main()->unsubscribe(m_subscriber);
        m_queue->runPending();
        MainQueue::install(m_previous_queue);
    }
    int deliveredRemovals() {
        m_queue->runPending();
        return m_removals;
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous_queue;
    std::shared_ptr<int> m_subscriber = std::make_shared<int>(0);
    int m_removals = 0;
};

TEST_F(StudioConsoleTest, OnlyTwelvePanelsMakeAStudioThatTouchesPanels) {
    for (const int panels : {0, 1, 11, 12, 13}) {
        SCOPED_TRACE(panels);
        Studio studio;
        fillStudio(studio, panels);
        const bool valid = panels == 12;
        EXPECT_EQ(studio.isValidMembers(), valid);
        studio.setMonitorConsole("own");
        studio.addMemberConsole("m1", 0);
        studio.setPanelMember("m1", 3);
        studio.setRoomConnectionConsole("link");
        EXPECT_EQ(studio.getPanelMember(3) != nullptr, valid);
        EXPECT_EQ(studio.getPanelMember("own") != nullptr, valid);
        EXPECT_EQ(studio.getPanelMember("m1") != nullptr, valid);
        EXPECT_EQ(studio.getPanelMember("link") != nullptr, valid);
        // The member console needs no panel, so the lists still come from the rack.
        const std::vector<std::string> expected =
            valid ? std::vector<std::string>{"own", "m1", "link"} : std::vector<std::string>{"m1"};
        EXPECT_EQ(studio.getAllClientIds(), expected);
        studio.setMemberVolumeAndPanpot(45, 127);
        EXPECT_EQ(g_fader_calls.size(), valid ? 22U : 0U);
        g_fader_calls.clear();
    }
}

TEST_F(StudioConsoleTest, MemberConsolesTakeOnlyIndexesOneToTen) {
    struct Case {
        std::int64_t index;
        bool attached;
    };
    const std::vector<Case> cases = {{-1, false}, {0, false},  {1, true},  {5, true},
                                     {10, true},  {11, false}, {12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Studio studio;
        fillStudio(studio, 12);
        studio.addMemberConsole("m", 0);
        studio.setPanelMember("m", c.index);
        QLPanelMember* panel = studio.getPanelMember("m");
        EXPECT_EQ(panel != nullptr, c.attached);
        if (c.attached) {
            EXPECT_EQ(panel, studio.getPanelMember(c.index));
            EXPECT_EQ(studio.getRack()->getConsole("m")->getIndex(), c.index);
            EXPECT_FALSE(studio.isVacantIndex(c.index));
        }
    }
}

TEST_F(StudioConsoleTest, EnteringFadersSkipTheOwnConsoleAndRunEveryHandler) {
    Studio studio;
    fillStudio(studio, 12);
    studio.getPanelMember(0)->volume.value = 200;
    // Already at the target: the handlers must still run.
    studio.setMemberVolumeAndPanpot(127, 127);
    ASSERT_EQ(g_fader_calls.size(), 22U);
    for (std::size_t i = 0; i < g_fader_calls.size(); ++i) {
        const int panel_id = static_cast<int>(i / 2) + 3;
        const int widget = i % 2 == 0 ? QLPanelMember::kVolume : QLPanelMember::kPanpot;
        EXPECT_EQ(g_fader_calls[i], (std::vector<int>{panel_id, widget, 127})) << i;
    }
    g_fader_calls.clear();
    studio.setMemberVolumeAndPanpot(45, 127);
    EXPECT_EQ(studio.getPanelMember(0)->volume.Value(), 200);
    for (int index = 1; index <= 11; ++index) {
        EXPECT_EQ(studio.getPanelMember(index)->volume.Value(), 45) << index;
        EXPECT_EQ(studio.getPanelMember(index)->panpot.Value(), 127) << index;
    }
}

TEST_F(StudioConsoleTest, RemovalsPostKey25AsTheRackDecides) {
    struct Case {
        const char* name;
        void (*prepare)(Studio&);
        void (*remove)(Studio&);
        int posts;
    };
    const std::vector<Case> cases = {
        {"monitor present", [](Studio& s) { s.setMonitorConsole("own"); },
         [](Studio& s) { s.removeMonitorConsole(); }, 1},
        {"monitor absent", [](Studio&) {}, [](Studio& s) { s.removeMonitorConsole(); }, 1},
        {"link present", [](Studio& s) { s.setRoomConnectionConsole("l"); },
         [](Studio& s) { s.removeRoomConnectionConsole(); }, 1},
        {"link absent", [](Studio&) {}, [](Studio& s) { s.removeRoomConnectionConsole(); }, 1},
        {"member present", [](Studio& s) { s.addMemberConsole("m", 0); },
         [](Studio& s) { s.removeMemberConsole("m"); }, 1},
        {"member absent", [](Studio& s) { s.addMemberConsole("m", 0); },
         [](Studio& s) { s.removeMemberConsole("x"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Studio studio;
        fillStudio(studio, 12);
        c.prepare(studio);
        const int before = deliveredRemovals();
        c.remove(studio);
        EXPECT_EQ(deliveredRemovals() - before, c.posts);
    }
}

TEST_F(StudioConsoleTest, PerUserListsNeverHoldTheMonitorOrTheRoomConnection) {
    Studio studio;
    fillStudio(studio, 12);
    studio.setMonitorConsole("own");
    studio.setRoomConnectionConsole("link");
    studio.addMemberConsole("a1", 0);
    studio.addMemberConsole("a2", 1);
    studio.addMemberConsole("b1", 2);
    auto rack = studio.getRack();
    for (const char* id : {"own", "link", "a1", "a2"}) {
        rack->getConsole(id)->setUserId("alice");
    }
    rack->getConsole("b1")->setUserId("bob");
    std::vector<std::string> alice = studio.getMemberClientIds("alice");
    std::sort(alice.begin(), alice.end());
    EXPECT_EQ(alice, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(studio.getMemberClientIds("bob"), std::vector<std::string>{"b1"});
    EXPECT_TRUE(studio.getMemberClientIds("carol").empty());
    EXPECT_EQ(studio.getMemberClientIds().size(), 3U);
}

TEST_F(StudioConsoleTest, VacantIndexesFollowBoundMemberConsoles) {
    Studio studio;
    fillStudio(studio, 12);
    for (std::int64_t index = 1; index <= 10; ++index) {
        const std::string id = "m" + std::to_string(index);
        EXPECT_TRUE(studio.isVacantIndex(index));
        studio.addMemberConsole(id, index);
        studio.setPanelMember(id, index);
        EXPECT_FALSE(studio.isVacantIndex(index));
    }
    EXPECT_FALSE(studio.isVacantIndex(0));
    EXPECT_FALSE(studio.isVacantIndex(11));
    EXPECT_EQ(studio.getMinimumVacantIndex(), std::nullopt);
    EXPECT_EQ(studio.getMaximumVacantIndex(), std::nullopt);
    studio.removeMemberConsole("m4");
    EXPECT_TRUE(studio.isVacantIndex(4));
    EXPECT_EQ(studio.getMinimumVacantIndex(), 4);
    EXPECT_EQ(studio.getMaximumVacantIndex(), 4);
}

}  // namespace
