// The rack of consoles: vacant member indexes, panel binding and the own console's view states, the
// recording queries, and the removal notification delivered later on the main thread.

#include <BroadcastStation.h>
#include <ManualMainQueue.h>
#include <QLPanelMember.h>
#include <Rack.h>
#include <Studio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

/** A studio with the engine's twelve panels, and a main queue that the test drains. */
class RackTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous_queue = MainQueue::install(m_queue);
        for (int i = 0; i < 12; ++i) {
            QLPanelMember panel;
            panel.setPanelId(i + 2);
            m_studio.pushPanelMember(panel);
        }
        m_rack = m_studio.getRack();
        m_rack->setFormatListFiller(
            [this](QLPanelMember& panel) { m_filled_panels.push_back(panel.panelId()); });
        BroadcastStation::shared().main()->subscribe(m_subscriber, Notification::Key::consoleRemoved,
                                                     [this](const Notification&) { ++m_removals; });
    }

    void TearDown() override {
        BroadcastStation::shared().main()->unsubscribe(m_subscriber);
        m_queue->runPending();
        MainQueue::install(m_previous_queue);
    }

    QLPanelMember* panel(int index) { return m_studio.getPanelMember(index); }

    void bindMember(const std::string& client_id, std::int64_t index) {
        m_rack->addMemberConsole(client_id, index * 10);
        m_rack->setPanelMember(client_id, index, panel(static_cast<int>(index)));
    }

    /** Removal notifications delivered so far, after running what the main queue holds. */
    int deliveredRemovals() {
        m_queue->runPending();
        return m_removals;
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous_queue;
    Studio m_studio;
    std::shared_ptr<Rack> m_rack;
    std::shared_ptr<int> m_subscriber = std::make_shared<int>(0);
    int m_removals = 0;
    std::vector<int> m_filled_panels;
};

struct VacancyCase {
    const char* name;
    std::vector<std::int64_t> bound;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
};

TEST_F(RackTest, VacantIndexesLookOnlyAtBoundMemberConsoles) {
    const std::vector<VacancyCase> cases = {
        {"empty rack", {}, 1, 10},
        {"gap at three", {1, 2, 4}, 3, 10},
        {"top two taken", {10, 9}, 1, 8},
        {"all ten taken", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::nullopt, std::nullopt},
    };
    for (const VacancyCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_rack->clearAllConsoles();
        for (const std::int64_t index : c.bound) {
            bindMember("client" + std::to_string(index), index);
        }
        // A console that is added but not yet bound holds no index, and the own and linked-room consoles
        // never count.
        m_rack->addMemberConsole("waiting", 99);
        m_rack->setMonitorConsole("me", 0, panel(0));
        m_rack->setRoomConnectionConsole("linked", 11, panel(11));
        EXPECT_EQ(m_rack->getMinimumVacantIndex(), c.minimum);
        EXPECT_EQ(m_rack->getMaximumVacantIndex(), c.maximum);
        EXPECT_EQ(m_rack->getMemberIndices(), std::set<std::int64_t>(c.bound.begin(), c.bound.end()));
    }
}

TEST_F(RackTest, UnboundMemberConsoleAndDuplicateAddition) {
    m_rack->addMemberConsole("a", 7);
    m_rack->addMemberConsole("a", 8);  // the first console and its entry index stay
    const auto console = m_rack->getMemberConsole("a");
    ASSERT_TRUE(console);
    EXPECT_EQ(console->getEntryIndex(), 7);
    EXPECT_EQ(console->getIndex(), -1);
    EXPECT_EQ(console->getMember(), nullptr);
    EXPECT_FALSE(console->exists());
    EXPECT_FALSE(console->isRecording());
    EXPECT_EQ(m_rack->getMemberClientIds(), std::vector<std::string>{"a"});
    EXPECT_TRUE(m_rack->getMemberIndices().empty());
    EXPECT_TRUE(m_filled_panels.empty());  // no panel bound, no lists filled

    // Binding for a client without a member console does nothing.
    m_rack->setPanelMember("nobody", 3, panel(3));
    EXPECT_TRUE(m_filled_panels.empty());
    EXPECT_TRUE(panel(3)->member_id.empty());
}

TEST_F(RackTest, RemovalsPostKey25LaterOnTheMainThread) {
    // Without a monitor console the removal still posts, but not inside the call.
    m_rack->removeMonitorConsole();
    EXPECT_EQ(m_removals, 0);
    EXPECT_EQ(deliveredRemovals(), 1);

    // An unknown member's removal posts nothing; a known one's posts once.
    m_rack->removeMemberConsole("unknown");
    EXPECT_EQ(deliveredRemovals(), 1);
    bindMember("b", 2);
    m_rack->removeMemberConsole("b");
    EXPECT_EQ(deliveredRemovals(), 2);
    EXPECT_FALSE(m_rack->getConsole("b"));

    m_rack->removeRoomConnectionConsole();
    EXPECT_EQ(deliveredRemovals(), 3);

    // Clearing: the room connection, each member, the monitor console: one post per step.
    m_rack->setMonitorConsole("me", 0, panel(0));
    bindMember("c", 1);
    m_rack->addMemberConsole("d", 5);
    m_rack->clearAllConsoles();
    EXPECT_EQ(deliveredRemovals(), 3 + 4);
    EXPECT_TRUE(m_rack->getAllClientIds().empty());
}

TEST_F(RackTest, RemovedConsoleStaysAliveForItsHolder) {
    bindMember("held", 4);
    const auto held = m_rack->getConsole("held");
    m_rack->removeMemberConsole("held");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->getClientId(), "held");
    EXPECT_EQ(held->getIndex(), 4);
}

TEST_F(RackTest, LookupsByClientId) {
    m_rack->setMonitorConsole("me", 0, panel(0));
    m_rack->setRoomConnectionConsole("linked", 11, panel(11));
    bindMember("m1", 1);
    bindMember("m2", 2);
    m_rack->getMemberConsole("m1")->setUserId("user-x");
    m_rack->getMemberConsole("m2")->setUserId("user-x");

    EXPECT_EQ(m_rack->getConsole("me"), m_rack->getMonitorConsole());
    EXPECT_EQ(m_rack->getConsole("linked"), m_rack->getRoomConnectionConsole());
    EXPECT_EQ(m_rack->getConsole("m1")->getIndex(), 1);
    EXPECT_FALSE(m_rack->getMemberConsole("me"));
    EXPECT_FALSE(m_rack->getMemberConsole("linked"));
    EXPECT_TRUE(m_rack->isRoomConnection("linked"));
    EXPECT_FALSE(m_rack->isRoomConnection("m1"));

    const std::vector<std::string> all = m_rack->getAllClientIds();
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all.front(), "me");
    EXPECT_EQ(all.back(), "linked");
    std::vector<std::string> of_user = m_rack->getMemberClientIds("user-x");
    std::sort(of_user.begin(), of_user.end());
    EXPECT_EQ(of_user, (std::vector<std::string>{"m1", "m2"}));

    // An empty user id finds the consoles whose user id is still empty.
    m_rack->addMemberConsole("fresh", 3);
    EXPECT_EQ(m_rack->getMemberClientIds(std::string()), std::vector<std::string>{"fresh"});
}

TEST_F(RackTest, BindingGivesThePanelItsMemberAndHidesIt) {
    QLPanelMember* p = panel(5);
    p->cell_a = QL_VIEW_STATE_SHOW;
    p->cell_b = QL_VIEW_STATE_SHOW;
    p->cell_c = QL_VIEW_STATE_SHOW;
    bindMember("member-5", 5);
    EXPECT_EQ(p->member_id, rtp_ses::MemberID("member-5"));
    for (int id = 1; id <= QLPanelMember::kWidgetCount; ++id) {
        EXPECT_EQ(p->Target(id)->ViewState(), QL_VIEW_STATE_HIDE) << "widget " << id;
    }
    EXPECT_EQ(m_filled_panels, std::vector<int>{7});
    EXPECT_EQ(m_studio.getPanelMember(std::string("member-5")), p);
    EXPECT_TRUE(m_rack->getConsole("member-5")->exists());
}

TEST_F(RackTest, OwnConsoleAlwaysShowsLevelsAndNeverThePeerControls) {
    QLPanelMember* own = panel(0);
    m_rack->setMonitorConsole("me", 0, own);
    EXPECT_EQ(m_filled_panels, std::vector<int>{2});

    own->cell_a = QL_VIEW_STATE_SHOW;
    own->cell_b = QL_VIEW_STATE_HIDE;
    EXPECT_EQ(own->volume.ViewState(), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(own->panpot.ViewState(), QL_VIEW_STATE_SHOW);
    for (int id : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26}) {
        EXPECT_EQ(own->Target(id)->ViewState(), QL_VIEW_STATE_HIDE) << "widget " << id;
    }
    EXPECT_EQ(own->name.ViewState(), QL_VIEW_STATE_SHOW);  // still its cell

    // The same panel bound again as a member console reads its own cells again.
    m_rack->removeMonitorConsole();
    bindMember("other", 0);
    own->cell_b = QL_VIEW_STATE_SHOW;
    own->cell_a = QL_VIEW_STATE_SHOW;
    EXPECT_EQ(own->buffer.ViewState(), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(own->offset_log.ViewState(), QL_VIEW_STATE_SHOW);
    own->cell_b = QL_VIEW_STATE_HIDE;
    EXPECT_EQ(own->volume.ViewState(), QL_VIEW_STATE_HIDE);

    // The room-connection console gets its lists filled but keeps its cells.
    m_rack->setRoomConnectionConsole("linked", 11, panel(11));
    panel(11)->cell_b = QL_VIEW_STATE_SHOW;
    EXPECT_EQ(panel(11)->buffer.ViewState(), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(m_filled_panels, (std::vector<int>{2, 2, 13}));
}

TEST_F(RackTest, RecordingQueriesAskMembersAndTheRoomConnectionOnly) {
    EXPECT_FALSE(m_rack->isAnyoneRecording());
    m_rack->setMonitorConsole("me", 0, panel(0));
    panel(0)->recording.value = 1;
    EXPECT_FALSE(m_rack->isAnyoneRecording());

    bindMember("m", 3);
    EXPECT_FALSE(m_rack->isMemberRecording());
    panel(3)->recording.value = 1;
    EXPECT_TRUE(m_rack->isMemberRecording());
    EXPECT_TRUE(m_rack->isAnyoneRecording());
    panel(3)->member_id = rtp_ses::MemberID();  // a panel without a member does not record
    EXPECT_FALSE(m_rack->isMemberRecording());

    m_rack->setRoomConnectionConsole("linked", 11, panel(11));
    panel(11)->recording.value = 1;
    EXPECT_TRUE(m_rack->isRoomConnectionRecording());
    EXPECT_TRUE(m_rack->isAnyoneRecording());

    // A trial member reads widget 21 exactly 1.
    const auto linked = m_rack->getRoomConnectionConsole();
    panel(11)->trial.value = 2;
    EXPECT_FALSE(linked->isTrial());
    panel(11)->trial.value = 1;
    EXPECT_TRUE(linked->isTrial());
}

TEST_F(RackTest, MemberLoginDumpWritesOneEntryPerMemberConsole) {
    std::array<rtp_ses::MemberID, 10> members;
    members.fill(rtp_ses::MemberID("untouched"));
    bindMember("bound", 2);
    m_rack->addMemberConsole("unbound", 1);
    m_rack->setMonitorConsole("me", 0, panel(0));
    m_rack->dumpMemberLoginStatus(members);

    std::vector<std::string> written = {members[0].clientId(), members[1].clientId()};
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"", "bound"}));
    for (std::size_t i = 2; i < members.size(); ++i) {
        EXPECT_EQ(members[i].clientId(), "untouched");
    }
}

}  // namespace
