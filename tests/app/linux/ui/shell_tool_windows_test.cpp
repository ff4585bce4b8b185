// The tool windows as real GTK windows on a private X server, over the shell's toolbox and an engine
// model whose test engine holds the toolbox panel as the core does: opening, raising, the default and
// the catalog's design, the pinning round trip through the core, closing and what it writes back, the
// session's end and start, termination, the kept sizes and the audio player's drop target.

#include <ShellNotification.h>
#include <ToolView.h>
#include <ShellToolbox.h>
#include <WindowManager.h>
#include <WindowStore.h>

#include <FileDropTarget.h>
#include <QL2AppModel.h>

#include <Identifier.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <TempFolder.h>

#include "GtkTestDisplay.h"
#include "ToolboxPanelStandIn.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;
using VELTRANO2::ShellNotification;
using VELTRANO2::Toolbox;
using VELTRANO2::ToolPage;
using VELTRANO2::WindowManager;
using VELTRANO2::WindowSize;
using VELTRANO2::WindowStore;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new gtk_test::XvfbEnvironment);

// The three entries differ on purpose. tool-a has width limits, a zero minimum height and a
// default size. tool-b may not float and has a size without limits, and tool-c gives no sizes at
// all.
const std::string kCatalog = R"({"catalog": [
    {"id": "tool-a", "windowConfig": {"isFloatable": true, "minContentWidth": 320, "maxContentWidth": 900,
                                      "minContentHeight": 0, "defaultContentWidth": 480,
                                      "defaultContentHeight": 360}},
    {"id": "tool-b", "windowConfig": {"isFloatable": false, "defaultContentWidth": 400,
                                      "defaultContentHeight": 300}},
    {"id": "tool-c", "windowConfig": {"isFloatable": true}}]})";

// Wires a WindowManager to a real Toolbox over a panel that plays the core's part. What the shell
// writes to the core is read from panel->actions as "widget tool=value", and what it announces is
// read from posts. A test changes something, calls settle() and compares the two.
class ToolWindowsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        for (const char* name :
             {"webCommunicationViewWillClose", "toolPinningWindowModelChanged", "fileDropped"}) {
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                name, [this](const std::string& posted, const std::string& object) {
                    posts.push_back(posted + "(" + object + ")");
                }));
        }
        // What the scene does on "dockTool".
        m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
            "dockTool", [this](const std::string&, const std::string& id) { manager->closeTool(id); }));
        model = QL2AppModel::init(model_test::testParts(m_log, &engine));
        ASSERT_NE(model, nullptr);
        panel = std::make_unique<toolbox_test::ToolboxPanel>(&engine);
        Toolbox::Dependency dependency;
        dependency.app_model = [this] { return model.get(); };
        dependency.queue = queue;
        toolbox = Toolbox::create(std::move(dependency));
        // The toolbox has to be listening before the catalog is published, and the queue has to
        // run before the catalog can be read. The manager comes after that, so its first window
        // can already use a design from the catalog.
        toolbox->initiate();
        panel->publishCatalog(kCatalog);
        settle();
        ASSERT_TRUE(toolbox->catalog());

        WindowManager::Dependency windows;
        windows.settings_directory = settings.path().string();
        // The page shares ownership of a small string, of which the fixture keeps a weak pointer.
        // Once the manager lets go of the page the pointer expires, which lets a test see that a
        // page was really released.
        windows.make_page = [this](const std::string& id) {
            auto keeper = std::make_shared<std::string>(id);
            pages_alive.push_back(keeper);
            return ToolPage{gtk_label_new(id.c_str()), keeper};
        };
        windows.texts = {"Dock", "Pin", "Unpin"};
        manager = WindowManager::create(std::move(windows));
        // The one toolbox is passed for both arguments.
        manager->setToolbox(toolbox, toolbox);
        // Drops whatever starting up has written, so that a test finds just its own actions.
        panel->actions.clear();
    }
    // The manager goes first, while the toolbox and the model it works with still exist.
    // terminate() is called without a check, so a test that gives up the toolbox must provide
    // another.
    void TearDown() override {
        manager.reset();
        toolbox->terminate();
        settle();
        toolbox.reset();
        model->finalize();
        for (const auto observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        VELTRANO::MainQueue::install(m_previous);
    }

    /** The main queue and GTK both run dry. */
    void settle() {
        // A queued task can cause GTK events, and a GTK event can queue a task, so one pass over
        // each is not enough. The fixed number of rounds also ends the wait if the two should keep
        // feeding each other.
        for (int round = 0; round < 5; ++round) {
            queue->runPending();
            gtk_test::drain();
        }
    }
    std::vector<std::string> actionsOf(int widget) const {
        std::vector<std::string> found;
        // The space belongs to the prefix: without it, asking for widget 1 would also find the
        // actions of a widget such as 12.
        const std::string prefix = std::to_string(widget) + " ";
        for (const std::string& action : panel->actions) {
            if (action.rfind(prefix, 0) == 0) {
                found.push_back(action);
            }
        }
        return found;
    }
    static std::string tooltipOf(GtkWidget* widget) {
        // GTK returns a newly allocated string or null. The text is copied and then freed, and a
        // missing tooltip reads as an empty string.
        gchar* text = gtk_widget_get_tooltip_text(widget);
        std::string copy = text != nullptr ? text : "";
        g_free(text);
        return copy;
    }
    static std::pair<int, int> sizeOf(GtkWidget* window) {
        int width = 0;
        int height = 0;
        // This is the size GTK currently knows. A resize has to travel through the X server first,
        // so the tests wait with runUntil() before they rely on a new size.
        gtk_window_get_size(GTK_WINDOW(window), &width, &height);
        return {width, height};
    }

    veltrano_test::TempFolder settings;
    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    ModelTestEngine* engine = nullptr;
    std::unique_ptr<QL2AppModel> model;
    std::unique_ptr<toolbox_test::ToolboxPanel> panel;
    std::shared_ptr<Toolbox> toolbox;
    std::shared_ptr<WindowManager> manager;
    std::vector<std::string> posts;
    std::vector<std::weak_ptr<std::string>> pages_alive;

private:
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

// Opening a tool writes its presented flag to widget 5 and announces its pinning once, here
// "tool-a" and 0 for not pinned.
TEST_F(ToolWindowsFixture, AnOpenToolIsOnlyRaisedAndAnEmptyIdOpensNothing) {
    manager->openTool("");
    EXPECT_TRUE(manager->openTools().empty());

    manager->openTool("tool-a");
    settle();
    GtkWidget* window = manager->window("tool-a");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(window));
    EXPECT_EQ(actionsOf(5), std::vector<std::string>{"5 tool-a=1"});
    EXPECT_EQ(posts, std::vector<std::string>{"toolPinningWindowModelChanged(tool-a\n0)"});

    // Both records are emptied, so anything the second call wrote or posted would stand alone in
    // them. The same window pointer shows that no new window replaced the first.
    panel->actions.clear();
    posts.clear();
    manager->openTool("tool-a");
    settle();
    EXPECT_EQ(manager->window("tool-a"), window);
    EXPECT_EQ(manager->openTools(), std::vector<std::string>{"tool-a"});
    EXPECT_TRUE(panel->actions.empty()) << "no second presented flag";
    EXPECT_TRUE(posts.empty()) << "no second pinning";
}

TEST_F(ToolWindowsFixture, EachToolTakesItsDesignAndAnUnknownOneTheDefault) {
    manager->openTool("tool-a");
    manager->openTool("somewhere-else");
    manager->openTool(VELTRANO::Identifier::WebTool::metronome);
    settle();

    const VELTRANO2::ToolView* known = manager->view("tool-a");
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->designer().minWidth, 320.0);
    EXPECT_EQ(known->designer().maxWidth, 900.0);
    // The catalog's zero becomes an absent limit. Kept as a number it would count as a real
    // minimum.
    EXPECT_FALSE(known->designer().minHeight) << "0 is no limit";
    EXPECT_NE(known->dockButton(), nullptr);
    EXPECT_EQ(sizeOf(manager->window("tool-a")), std::make_pair(480, 360));
    // The limits hold as the window's geometry hints: GTK keeps every size within them.
    GtkWidget* limited = manager->window("tool-a");
    // 2000 is cut to the maximum of 900 and 100 is raised to the minimum of 320. The height of 300
    // passes unchanged both times, as no limit applies to it.
    gtk_window_resize(GTK_WINDOW(limited), 2000, 300);
    ASSERT_TRUE(gtk_test::runUntil([&] { return sizeOf(limited) == std::make_pair(900, 300); }));
    gtk_window_resize(GTK_WINDOW(limited), 100, 300);
    ASSERT_TRUE(gtk_test::runUntil([&] { return sizeOf(limited) == std::make_pair(320, 300); }));

    const VELTRANO2::ToolView* unknown = manager->view("somewhere-else");
    ASSERT_NE(unknown, nullptr);
    // A tool outside the catalog gets a window of 1280 by 720 without limits, with a pin button
    // but no dock button. Its title is empty, while the metronome, also outside this catalog, has
    // a title of its own.
    EXPECT_EQ(unknown->designer(), VELTRANO2::defaultToolWindowDesign());
    EXPECT_FALSE(unknown->designer().minWidth || unknown->designer().maxWidth ||
                 unknown->designer().minHeight || unknown->designer().maxHeight);
    EXPECT_EQ(unknown->dockButton(), nullptr);
    EXPECT_NE(unknown->pinButton(), nullptr);
    EXPECT_EQ(sizeOf(manager->window("somewhere-else")), std::make_pair(1280, 720));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(manager->window("somewhere-else"))), "");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(manager->window(VELTRANO::Identifier::WebTool::metronome))),
                 "Metronome");
}

// A click writes the wish to widget 6. The core's report of the change comes back through the
// toolbox as a notification, the manager pins the window, and the view changes its look last. The
// button therefore never shows a state the core has not confirmed.
TEST_F(ToolWindowsFixture, ThePinButtonGoesThroughTheCoreAndBackToTheWindow) {
    manager->openTool("tool-a");
    settle();
    VELTRANO2::ToolView* view = manager->view("tool-a");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isPinned());
    EXPECT_EQ(tooltipOf(view->pinButton()), "Pin");

    gtk_button_clicked(GTK_BUTTON(view->pinButton()));
    EXPECT_FALSE(view->isPinned()) << "the view waits for the window";
    settle();
    EXPECT_EQ(actionsOf(6), std::vector<std::string>{"6 tool-a=1"});
    EXPECT_TRUE(manager->isPinned("tool-a"));
    EXPECT_TRUE(view->isPinned());
    EXPECT_EQ(tooltipOf(view->pinButton()), "Unpin");

    // The second click has to send the opposite of the present state, which works because the view
    // was updated by the first round trip.
    gtk_button_clicked(GTK_BUTTON(view->pinButton()));
    settle();
    EXPECT_FALSE(manager->isPinned("tool-a"));
    EXPECT_FALSE(view->isPinned());
    EXPECT_EQ(tooltipOf(view->pinButton()), "Pin");

    // A change for a tool without a window, and a notification for another tool, change nothing.
    posts.clear();
    (*panel)[6].change("tool-b", 1);
    (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::toolPinningWindowModelChanged,
                                           "tool-b\n1");
    settle();
    EXPECT_FALSE(view->isPinned());
    // One post is left, the one the test made itself. The core's change for tool-b adds none,
    // since that tool has no window.
    EXPECT_EQ(posts, std::vector<std::string>{"toolPinningWindowModelChanged(tool-b\n1)"});
}

// The core already holds the pinning before the window opens, so it has to be read on opening.
// Waiting for a change would leave the window unpinned, as no change is reported.
TEST_F(ToolWindowsFixture, AStoredPinOpensKeptAboveWithThePinnedLook) {
    (*panel)[6].numbers["tool-b"] = 1;
    manager->openTool("tool-b");
    settle();
    EXPECT_TRUE(manager->isPinned("tool-b"));
    ASSERT_NE(manager->view("tool-b"), nullptr);
    EXPECT_TRUE(manager->view("tool-b")->isPinned());
    EXPECT_TRUE(actionsOf(6).empty()) << "the stored pinning is applied, not written again";
}

TEST_F(ToolWindowsFixture, ClosingStoresTheSizeClearsPresentedAndReopensAtThatSize) {
    manager->openTool("tool-a");
    settle();
    GtkWidget* window = manager->window("tool-a");
    gtk_window_resize(GTK_WINDOW(window), 600, 420);
    // Closing stores the size the window has at that moment, so the resize must have arrived
    // first.
    ASSERT_TRUE(gtk_test::runUntil([&] { return sizeOf(window) == std::make_pair(600, 420); }));
    panel->actions.clear();
    posts.clear();

    gtk_window_close(GTK_WINDOW(window));  // as the window's close button does
    // gtk_window_close() does its work from the main loop, so the window is still there when the
    // call returns.
    ASSERT_TRUE(gtk_test::runUntil([&] { return !manager->isOpen("tool-a"); }));
    settle();
    // The frame goes to widget 3 before the presented flag on widget 5 is cleared, and the
    // comparison covers that order. Nothing else is written on closing.
    EXPECT_EQ(panel->actions,
              (std::vector<std::string>{R"(3 tool-a={"height":420,"width":600})", "5 tool-a=0"}));
    EXPECT_EQ(posts, std::vector<std::string>{"webCommunicationViewWillClose(tool-a)"});
    EXPECT_TRUE(pages_alive.front().expired()) << "the page goes with its window";
    // The size is kept in two places: as a frame in the core and in the window store's file under
    // the settings folder.
    EXPECT_EQ(WindowStore(settings.path().string(), "tool-a").windowSize(), (WindowSize{600, 420}));

    // The core now holds a frame: the tool comes back at its size, not at the catalog's default.
    manager->openTool("tool-a");
    settle();
    EXPECT_EQ(sizeOf(manager->window("tool-a")), std::make_pair(600, 420));
}

// Widget 7 starts at 1 for tool-a, so the 0 that the button writes is a real change. The core's
// answer arrives as "dockTool", and the fixture's observer for it closes the window.
TEST_F(ToolWindowsFixture, TheDockButtonAsksTheCoreAndTheAnswerClosesTheWindow) {
    (*panel)[7].numbers["tool-a"] = 1;
    manager->openTool("tool-a");
    settle();
    ASSERT_NE(manager->view("tool-a"), nullptr);
    gtk_button_clicked(GTK_BUTTON(manager->view("tool-a")->dockButton()));
    EXPECT_TRUE(manager->isOpen("tool-a")) << "the view never closes its window itself";
    settle();
    EXPECT_EQ(actionsOf(7), std::vector<std::string>{"7 tool-a=0"});
    EXPECT_FALSE(manager->isOpen("tool-a"));

    // Once the toolbox is gone the buttons do nothing.
    manager->openTool("tool-b");
    settle();
    panel->actions.clear();
    VELTRANO2::ToolView* view = manager->view("tool-b");
    // The manager gives up its toolbox and the fixture drops its own pointer, while the window
    // with its buttons stays open. The click has to cope with a toolbox that no longer exists.
    manager->setToolbox({}, {});
    toolbox.reset();
    gtk_button_clicked(GTK_BUTTON(view->pinButton()));
    settle();
    EXPECT_TRUE(panel->actions.empty());
    // TearDown calls terminate() on the toolbox, so it needs an object here.
    toolbox = Toolbox::create({});  // for the tear-down
}

TEST_F(ToolWindowsFixture, ASessionsEndRecordsAndClosesAndTheNextReopens) {
    manager->openTool("tool-a");
    manager->openTool("tool-c");
    settle();
    panel->actions.clear();
    // These states neither close a window nor record anything. Just the end of the session does
    // both.
    for (int state : {1, 2, 3, 5}) {
        manager->sessionStateChanged(state);
        settle();
        EXPECT_EQ(manager->openTools().size(), 2U) << state;
        EXPECT_TRUE(panel->actions.empty()) << state;
    }

    manager->sessionStateChanged(WindowManager::kSessionNone);
    settle();
    // Each tool of the catalog gets an entry on widget 4, 1 for an open one and 0 for tool-b,
    // which was not open. The zero matters, because an older 1 would otherwise bring a tool back
    // that the user had closed.
    EXPECT_EQ(actionsOf(4), (std::vector<std::string>{"4 tool-a=1", "4 tool-b=0", "4 tool-c=1"}));
    EXPECT_TRUE(manager->openTools().empty());

    manager->sessionStateChanged(WindowManager::kInSession);
    settle();
    EXPECT_EQ(manager->openTools(), (std::vector<std::string>{"tool-a", "tool-c"}));

    // Termination closes without recording: the next run reopens what this session recorded.
    manager->sessionStateChanged(WindowManager::kSessionNone);
    // tool-b is opened after the session's record was made. If closeAll() recorded too, tool-b
    // would become 1 and tool-a 0, and the next run would open the wrong tools. It clears the
    // presented flag and leaves widget 4 alone.
    manager->openTool("tool-b");
    settle();
    panel->actions.clear();
    manager->closeAll();
    settle();
    EXPECT_TRUE(actionsOf(4).empty());
    EXPECT_EQ(actionsOf(5), std::vector<std::string>{"5 tool-b=0"});
    EXPECT_TRUE(manager->openTools().empty());
    EXPECT_EQ((*panel)[4].numbers["tool-a"], 1);
}

// A view for another tool has no drop target at all, so the null pointer is the expected result
// and not a disabled target.
TEST_F(ToolWindowsFixture, OnlyTheAudioPlayerTakesDroppedFiles) {
    const std::string player = VELTRANO::Identifier::WebTool::audioPlayer;
    manager->openTool(player);
    manager->openTool(VELTRANO::Identifier::WebTool::metronome);
    settle();
    EXPECT_EQ(manager->view(VELTRANO::Identifier::WebTool::metronome)->dropTarget(), nullptr);
    VELTRANO2::FileDropTarget* drop = manager->view(player)->dropTarget();
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->isDroppable());
    // Opening the two tools has already posted their pinning, which would hide what the drops
    // post.
    posts.clear();
    // A web address is refused and posts nothing. The file address is accepted and arrives as a
    // plain path, with %20 turned into a space.
    EXPECT_FALSE(drop->acceptDroppedUris({"https://example.invalid/a.wav"}));
    EXPECT_TRUE(drop->acceptDroppedUris({"file:///tmp/take%201.wav"}));
    EXPECT_EQ(posts, std::vector<std::string>{"fileDropped(/tmp/take 1.wav)"});
}

// Needs no display, queue or engine: the store works on a file alone. Windows share that file and
// are told apart by the name in front of each key.
TEST(WindowStoreTest, ASizeNeedsBothNumbersAndTheFileIsWrittenWholePrivately) {
    veltrano_test::TempFolder folder;
    const WindowStore main_window(folder.path().string(), "main");
    EXPECT_FALSE(main_window.windowSize());

    const std::string path = main_window.path();
    // The stream is a temporary, so the file is complete and closed at the end of the statement,
    // before the store reads it. Opening it this way also empties the file, so each step starts
    // from its own text.
    std::ofstream(path) << R"({"main-windowWidth": 800, "other-windowWidth": 10, "other-windowHeight": 20})";
    EXPECT_FALSE(main_window.windowSize()) << "only a width";
    // A number written as a string is not converted, so the width alone does not make a size.
    std::ofstream(path) << R"({"main-windowWidth": 800, "main-windowHeight": "600"})";
    EXPECT_FALSE(main_window.windowSize()) << "a height that is no number";

    std::ofstream(path) << R"({"other-windowWidth": 10, "other-windowHeight": 20})";
    // Saving replaces the two numbers of "main" and must keep those of "other", which is read back
    // below. The width of 1024.5 shows that fractions are not rounded away.
    ASSERT_TRUE(main_window.saveWindowSize({1024.5, 700}));
    EXPECT_EQ(main_window.windowSize(), (WindowSize{1024.5, 700}));
    EXPECT_EQ(WindowStore(folder.path().string(), "other").windowSize(), (WindowSize{10, 20}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask removes the file type from the mode. What remains is reading and writing for the
    // owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    // A file that is no JSON object is replaced by a good one, not appended to.
    std::ofstream(path) << "{\"main-windowWidth\": 5,";
    // The text breaks off in the middle of the object, so even the width that is there does not
    // count.
    EXPECT_FALSE(main_window.windowSize());
    ASSERT_TRUE(main_window.saveWindowSize({640, 480}));
    EXPECT_EQ(main_window.windowSize(), (WindowSize{640, 480}));
    // The folder is listed after both saves, so a helper file left by either of them would appear
    // next to the store's own.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{WindowStore::kFileName}) << "no temporary file stays";
}

}  // namespace
