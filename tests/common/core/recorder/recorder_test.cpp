// The recorder over the main panel's recording and player widgets, with fakes for its navigator,
// studio and log creator, and the recordings folder in the XDG music folder.

#include "RecorderFixture.h"

#include <Identifier.h>
#include <RecordFolder.h>
#include <Recorder.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestRecorder;
namespace fs = std::filesystem;

// The order of the members matters: the recorder is declared last and so released first, while the
// engine it was given a raw pointer to is still alive.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here ends SetUp with recorder still null; GoogleTest then skips the test body,
        // so nothing uses it.
        ASSERT_TRUE(m_home.made());
        m_folder = m_home.file("rec");
        // Reads recorder when an announcement arrives, not now, when it is still null. The logged
        // value is the one at that moment, so a matching line proves that the recorder changed the
        // value before announcing it. Widget 1 reports the take, any other the file name.
        env.onAnnounce = [this](int widget_id) {
            return widget_id == 1 ? " take " + std::to_string(recorder->getTake())
                                  : " name " + recorder->getFileName();
        };
        recorder = std::make_shared<Recorder>(m_folder, env.dependency, env.manager, &env.engine);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    veltrano_test::TempFolder m_home{"veltrano-recorder"};
    std::string m_folder;
    RecorderEnvironment env;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(RecorderTest, MakesItsFolderAtConstruction) {
    EXPECT_TRUE(fs::is_directory(m_folder));
    const std::string deep = m_home.file("a/b/c");
    // Neither "a" nor "a/b" exists yet, so the constructor has to make the parents too, and it
    // must do so without a dependency, manager or engine.
    Recorder nested(deep, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fs::is_directory(deep));

    // Under a plain file no folder can be made: nothing is reported, and a start still hands the path to
    // the engine, whose open fails and is reported there.
    std::ofstream(m_home.file("plain")) << "x";
    // The unnamed stream above is closed at the end of its statement, so "plain" is already a
    // regular file when this constructor runs.
    Recorder blocked(m_home.file("plain/rec"), nullptr, nullptr, &env.engine);
    EXPECT_FALSE(fs::exists(m_home.file("plain/rec")));
    ASSERT_TRUE(blocked.setFileName("take.wav"));
    blocked.startRecording();
    EXPECT_EQ(env.panel.recording_path, m_home.file("plain/rec") + "/take.wav");
}

// The take is checked as well as the log: a refused start must not use up a take number.
TEST_F(RecorderTest, StartWithoutAFileNameDoesNothing) {
    recorder->startRecording();
    EXPECT_EQ(recorder->getTake(), 0);
    EXPECT_TRUE(env.log.empty());
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(RecorderTest, StartAndStopDriveTheEngineAndSendUsageEvents) {
    env.dependency->studio->room =
        RoomProperty{.id = "room-7", .parameter = {.name = std::string("Jam"), .capacity = 4}};
    ASSERT_TRUE(recorder->setFileName("session.wav"));
    // Setting the name was announced too; clearing the log leaves just the lines of the start.
    env.log.clear();

    recorder->startRecording();
    // The order is part of the contract. The new take is announced first, the path reaches 60
    // before 59 is pressed, so the engine knows where to write, and the usage event comes last
    // with the same take.
    EXPECT_EQ(env.log, (Log{"announce 1 take 1", "60 " + path("session.wav"), "59 press",
                            "event start 1 room-7 Jam"}));
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->getTake(), 1);

    env.log.clear();
    recorder->startRecording();  // already recording
    EXPECT_TRUE(env.log.empty());
    EXPECT_EQ(recorder->getTake(), 1);

    recorder->stopRecording();
    EXPECT_EQ(env.log, (Log{"59 press", "event stop 1 room-7 Jam"}));
    EXPECT_FALSE(recorder->isRecording());
    env.log.clear();
    // Since 59 is a toggle, a press while nothing runs would start a recording. The empty log
    // shows that stop checks the state first.
    recorder->stopRecording();  // nothing runs
    EXPECT_TRUE(env.log.empty());

    // Outside a room no event is sent; a room without a name sends an empty one.
    env.dependency->studio->room.reset();
    recorder->startRecording();
    recorder->stopRecording();
    // The take rises from 1 to 2 outside a room as well; just the two event lines are missing.
    EXPECT_EQ(env.log, (Log{"announce 1 take 2", "60 " + path("session.wav"), "59 press", "59 press"}));
    env.log.clear();
    env.dependency->studio->room = RoomProperty{.id = "room-8"};
    recorder->startRecording();
    // This is the third start that went through, hence take 3. The blank at the end is the
    // separator before the empty name.
    EXPECT_EQ(env.log.back(), "event start 3 room-8 ");
}

TEST_F(RecorderTest, TakeIsResetAndSetWithAnnouncements) {
    ASSERT_TRUE(recorder->setFileName("t.wav"));
    recorder->startRecording();
    recorder->stopRecording();
    recorder->startRecording();
    recorder->stopRecording();
    // Two starts give take 2; stopping leaves the number alone.
    EXPECT_EQ(recorder->getTake(), 2);
    env.log.clear();
    recorder->resetTake();
    EXPECT_EQ(env.log, Log{"announce 1 take 0"});
    recorder->startRecording();
    // Counting goes on from the reset value, so the next start turns 0 into 1.
    EXPECT_EQ(recorder->getTake(), 1);
    env.log.clear();
    // The recording started above is still running, so the take can be set in the middle of one.
    recorder->setTake(41);
    EXPECT_EQ(env.log, Log{"announce 1 take 41"});
}

TEST_F(RecorderTest, PlayLastFileStopsTheMetronomeAndOpensThePlayerInOrder) {
    ASSERT_TRUE(recorder->setFileName("song.wav"));
    env.panel.metronome = true;
    env.log.clear();
    recorder->playLastFile();
    // The metronome is silenced first, the player's source is switched from 1 to 0 before the file
    // is handed over, and play is pressed last, after the navigation. The file itself is never
    // created; the simulated player just stores its path.
    EXPECT_EQ(env.log, (Log{"64 press", "69 0", "10 " + path("song.wav"),
                            "navigate 6 8185DEA6-768C-4E75-BED3-AFBFDB48BDB6", "12 press"}));
    EXPECT_FALSE(env.panel.metronome);
    EXPECT_EQ(env.panel.player_source, 0);
    EXPECT_TRUE(env.panel.playing);

    // Metronome off: it is left alone. While recording: nothing at all.
    env.log.clear();
    recorder->playLastFile();
    // The first call switched the metronome off. Another press of 64 would turn it on again, so
    // the log has to begin with the source.
    EXPECT_EQ(env.log.front(), "69 0");
    // Set on the widget's side, without a call to startRecording, so the refusal below shows that
    // the recorder asks the engine whether a recording runs.
    env.panel.recording = true;
    env.log.clear();
    recorder->playLastFile();
    EXPECT_TRUE(env.log.empty());
}

// With a null engine, playing, starting and stopping return without a log line and the take stays
// 0. Presenting needs just the path and the navigator, so it still works.
TEST_F(RecorderTest, WithoutEngineOnlyPresentingWorks) {
    Recorder headless(m_folder, env.dependency, env.manager, nullptr);
    ASSERT_TRUE(headless.setFileName("take.wav"));
    env.log.clear();
    headless.playLastFile();
    headless.startRecording();
    headless.stopRecording();
    EXPECT_FALSE(headless.isRecording());
    EXPECT_EQ(headless.getTake(), 0);
    EXPECT_TRUE(env.log.empty());
    headless.presentLastFile();
    EXPECT_EQ(env.log, Log{"present " + path("take.wav")});
}

TEST_F(RecorderTest, MissingDependencyOrPathDoNothing) {
    recorder->presentLastFile();  // no name yet
    EXPECT_TRUE(env.log.empty());

    // This dependency has no navigator, studio or log creator, and the test drops its own
    // reference before the first use.
    auto gone = std::make_shared<FakeDependency>();
    Recorder orphan(m_folder, gone, env.manager, &env.engine);
    gone.reset();
    ASSERT_TRUE(orphan.setFileName("a.wav"));
    env.onAnnounce = nullptr;  // it reads the other recorder
    env.log.clear();
    orphan.presentLastFile();
    orphan.startRecording();  // the engine still records; only the usage event needs the dependency
    // No event line follows the press. The announcement shows no take because the callback was
    // removed; it would have reported the take of the fixture's recorder, not of orphan.
    EXPECT_EQ(env.log, (Log{"announce 1", "60 " + path("a.wav"), "59 press"}));

    Recorder nowhere("", env.dependency, env.manager, &env.engine);
    ASSERT_TRUE(nowhere.setFileName("a.wav"));
    EXPECT_EQ(nowhere.buildFilePathString(), "");
}

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
// The name is a std::string because one case holds a NUL byte in the middle.
struct NameCase {
    const char* label;
    std::string name;
    bool accepted;
};

// ".." is refused but "..hidden.wav" is accepted, so dots matter just when they are the whole
// name. Blanks around a name are kept, not trimmed. The NUL case passes its length, 9, because
// without it the string would end after "take", which is a valid name.
const NameCase kNames[] = {
    {"Plain", "take.wav", true},
    {"InnerBlanksKept", " take 1 .wav", true},
    {"DotsInside", "..hidden.wav", true},
    {"Utf8", "\xe9\x8c\xb2\xe9\x9f\xb3.wav", true},
    {"NoExtension", "take", true},
    {"Empty", "", false},
    {"Blank", " \t ", false},
    {"Slash", "sub/take.wav", false},
    {"Absolute", "/tmp/take.wav", false},
    {"Parent", "..", false},
    {"Self", ".", false},
    {"Nul", std::string("take\0.wav", 9), false},
};

class RecorderFileName : public RecorderTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RecorderFileName, IsUsedUnchangedOrRefused) {
    // Starting from a known name lets the refused cases show that the former name survives.
    ASSERT_TRUE(recorder->setFileName("old.wav"));
    env.log.clear();
    const NameCase& c = GetParam();
    EXPECT_EQ(recorder->setFileName(c.name), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(recorder->getFileName(), c.name);
        // The callback reads the name during the announcement, so this line also proves that the
        // new name was stored first.
        EXPECT_EQ(env.log, Log{"announce 3 name " + c.name});
        EXPECT_EQ(recorder->buildFilePathString(), path(c.name));
    } else {
        EXPECT_EQ(recorder->getFileName(), "old.wav");
        EXPECT_TRUE(env.log.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RecorderFileName, ::testing::ValuesIn(kNames),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

// --- the recordings folder -----------------------------------------------------------------------

class RecordFolderTest : public ::testing::Test {
protected:
    // These variables belong to the whole process, so they are set anew before each test.
    // XDG_CONFIG_HOME is removed because a value from the user's session would be used in place of
    // .config in the temporary home.
    void SetUp() override {
        ASSERT_TRUE(m_home.made());
        home = m_home.path().string();
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    // Makes missing parent folders, and the unnamed stream is closed when its statement ends, so
    // the file is complete on return.
    void writeUserDirs(const std::string& config, const std::string& text) {
        fs::create_directories(config);
        std::ofstream(config + "/user-dirs.dirs") << text;
    }

    veltrano_test::TempFolder m_home{"veltrano-home"};
    std::string home;
};

TEST_F(RecordFolderTest, RecorderMakesTheFolderInTheXdgMusicFolder) {
    writeUserDirs(home + "/.config",
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    const std::string folder = RecordFolder::recordDirectory();
    // The desktop entry comes first in the file and must be passed over; $HOME in the music entry
    // becomes the temporary home.
    EXPECT_EQ(folder, home + "/Musik/VELTRANO_REC");
    Recorder recorder(folder, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fs::is_directory(home + "/Musik/VELTRANO_REC"));
}

TEST_F(RecordFolderTest, WithoutTheFileItIsMusicInTheHome) {
    const std::string folder = RecordFolder::recordDirectory();
    EXPECT_EQ(folder, home + "/Music/VELTRANO_REC");
    Recorder recorder(folder, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fs::is_directory(home + "/Music/VELTRANO_REC"));
}

// Both files exist with different folders, so the result tells which one was read. No recorder is
// built here, as it would try to make a folder under /srv, outside the temporary home.
TEST_F(RecordFolderTest, ConfigHomeIsHonouredWhenAbsolute) {
    writeUserDirs(home + "/cfg", "XDG_MUSIC_DIR=\"/srv/music\"\n");
    writeUserDirs(home + "/.config", "XDG_MUSIC_DIR=\"$HOME/Default\"\n");
    setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    EXPECT_EQ(RecordFolder::recordDirectory(), "/srv/music/VELTRANO_REC");
    setenv("XDG_CONFIG_HOME", "cfg", 1);  // relative: not valid, the default applies
    EXPECT_EQ(RecordFolder::recordDirectory(), home + "/Default/VELTRANO_REC");
}

// The home is passed in as "/h", so these cases need neither files nor environment variables.
TEST(RecordFolderParse, ReadsTheLineAsTheShellWould) {
    struct Case {
        const char* text;
        std::optional<std::string> music;
    };
    // The last assignment wins, so A followed by B gives "/h/B". A value must be quoted and must
    // be absolute or begin with $HOME as a whole word: "$HOMEX/no" is refused. The escaped quotes
    // reach the parser as backslash and quote, and come out as plain quotes.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Musik\"", "/h/Musik"},
        {"# comment\n  XDG_MUSIC_DIR=\"$HOME/M\"  \n", "/h/M"},
        {"XDG_MUSIC_DIR=\"/data/audio\"", "/data/audio"},
        {"XDG_MUSIC_DIR=\"$HOME\"", "/h"},
        {"XDG_MUSIC_DIR=\"$HOME/My \\\"Tunes\\\"\"", "/h/My \"Tunes\""},
        {"XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"", "/h/B"},
        {"XDG_MUSIC_DIR=$HOME/unquoted", std::nullopt},
        {"XDG_MUSIC_DIR=\"relative/path\"", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOMEX/no\"", std::nullopt},
        {"#XDG_MUSIC_DIR=\"$HOME/off\"", std::nullopt},
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The input is printed on a failure, since the cases have no names of their own.
        EXPECT_EQ(RecordFolder::parseMusicDir(c.text, "/h"), c.music) << c.text;
    }
}

}  // namespace
