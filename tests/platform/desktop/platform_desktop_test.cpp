// The desktop actions over real GIO: a private session bus and data folders whose handlers for web
// addresses, smb and files only record what they were given, and python3-dbusmock's stand-in for the
// file manager. An address opens in its scheme's handler; a file is shown by the file manager with its
// file address, or its folder opens when no file manager answers; the file itself never opens.

#include <PlatformDesktop.h>

#include <ChildProcess.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestLoopback::waitUntil;

// An upper bound for waiting, not a delay: the waits return as soon as their condition holds.
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// A file that does not exist reads as an empty string. The tests rely on this when they poll a
// record before its handler has run, or expect that it did not run.
std::string readWhole(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool hasDbusmock() {
    return std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") == 0;
}

class DesktopFixture : public ::testing::Test {
protected:
    // Runs once for the whole suite, so records, bus and environment are shared by the tests. The
    // variables have to be set before GIO is first used, because GLib remembers the XDG folders it
    // has read.
    static void SetUpTestSuite() {
        s_folder = std::make_unique<veltrano_test::TempFolder>("veltrano-desktop");
        const std::filesystem::path root = s_folder->path();
        const std::filesystem::path apps = root / "data" / "applications";
        std::filesystem::create_directories(apps);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "none");
        // One recording handler per kind: each appends its argument to its own file.
        const std::filesystem::path recorder = root / "record.sh";
        std::ofstream(recorder) << "#!/bin/sh\necho \"$2\" >> \"" << root.string() << "/$1.txt\"\n";
        // A newly written file is not executable, and without this the handlers could not start
        // it.
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        const auto handler = [&](const std::string& name, const std::string& mime) {
            std::ofstream(apps / (name + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << recorder.string() << " "
                << name << " %u\nMimeType=" << mime << "\n";
        };
        handler("web", "x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;");
        handler("smb", "x-scheme-handler/smb;");
        handler("folder", "inode/directory;");
        // Claims the types a sound file could be taken for, so that opening the file itself by
        // mistake would leave a record. The checks for an empty "file" record depend on it.
        handler("file", "audio/x-wav;text/plain;application/octet-stream;");
        const std::string defaults =
            "[Default Applications]\nx-scheme-handler/https=web.desktop\nx-scheme-handler/http=web.desktop\n"
            "x-scheme-handler/mailto=web.desktop\nx-scheme-handler/smb=smb.desktop\ninode/"
            "directory=folder.desktop\n"
            "audio/x-wav=file.desktop\ntext/plain=file.desktop\napplication/octet-stream=file.desktop\n";
        std::ofstream(root / "config" / "mimeapps.list") << defaults;
        std::ofstream(apps / "mimeapps.list") << defaults;
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // Points to an empty folder. Left unset, the default system folders would be searched and
        // installed applications could answer instead of the recording ones.
        setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
        // The current desktop's name selects further, desktop-specific defaults, which would make
        // the outcome depend on the session running the tests.
        unsetenv("XDG_CURRENT_DESKTOP");

        const std::string address = "unix:path=" + (root / "bus").string();
        s_bus = std::make_unique<ChildProcess>();
        // With --nofork the daemon stays the process started here, so the signal in
        // TearDownTestSuite reaches it.
        ASSERT_TRUE(
            s_bus->start({kDbusDaemon, "--session", "--nofork", "--nopidfile", "--address=" + address}, {},
                         (root / "dbus.log").string()));
        // The socket file appearing is the sign that the daemon is up; the address is published to
        // GIO after that.
        ASSERT_TRUE(waitUntil([&] { return access((root / "bus").c_str(), F_OK) == 0; }, kDeadline));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        std::filesystem::create_directories(root / "music" / "takes");
        // The blank in the name is deliberate test data: in a file address it has to become %20.
        std::ofstream(root / "music" / "takes" / "take 1.wav") << "RIFF";
    }

    static void TearDownTestSuite() {
        // The mock is a client of the bus and so is stopped first. Either pointer may be null, for
        // instance the mock's when its test was skipped.
        for (std::unique_ptr<ChildProcess>* child : {&s_mock, &s_bus}) {
            if (*child) {
                int code = 0;
                (*child)->signal(SIGTERM);
                (*child)->wait(kDeadline, &code);
                child->reset();
            }
        }
        // Released last, because the bus socket and the logs of both processes lie in this folder.
        s_folder.reset();
    }

    static std::string record(const std::string& name) { return readWhole(s_folder->file(name + ".txt")); }

    static std::string takePath() { return (s_folder->path() / "music" / "takes" / "take 1.wav").string(); }

    /** Runs the main context until `done` says so (the bus call's answer comes through it). */
    static bool iterateUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done() && std::chrono::steady_clock::now() < end) {
            // Does not block when nothing is pending, so the deadline is checked about every
            // millisecond even if no event ever comes.
            g_main_context_iteration(nullptr, FALSE);
            usleep(1000);
        }
        return done();
    }

    // Without an answer before the deadline the result stays empty. An empty optional equals
    // neither true nor false, so a missing answer fails the comparison in the tests.
    static std::optional<bool> showTake() {
        std::optional<bool> shown;
        VELTRANO::platformShowFileInFolder(takePath(), [&](bool result) { shown = result; });
        iterateUntil([&] { return shown.has_value(); });
        return shown;
    }

    static std::unique_ptr<veltrano_test::TempFolder> s_folder;
    static std::unique_ptr<ChildProcess> s_bus;
    static std::unique_ptr<ChildProcess> s_mock;
};

std::unique_ptr<veltrano_test::TempFolder> DesktopFixture::s_folder;
std::unique_ptr<ChildProcess> DesktopFixture::s_bus;
std::unique_ptr<ChildProcess> DesktopFixture::s_mock;

TEST_F(DesktopFixture, AnAddressOpensInItsSchemesHandler) {
    ASSERT_TRUE(VELTRANO::platformOpenWithDefaultHandler("https://a.test/x?y=1"));
    ASSERT_TRUE(VELTRANO::platformOpenWithDefaultHandler("smb://server/share"));
    // Handlers run as processes of their own, so their records are polled. The comparison covers
    // the whole file, so a changed query or a second opening would fail too.
    EXPECT_TRUE(waitUntil([] { return record("web") == "https://a.test/x?y=1\n"; }, kDeadline))
        << record("web");
    EXPECT_TRUE(waitUntil([] { return record("smb") == "smb://server/share\n"; }, kDeadline))
        << record("smb");
    EXPECT_FALSE(VELTRANO::platformOpenWithDefaultHandler("nohandler://x"));
}

TEST_F(DesktopFixture, WithoutAFileManagerTheFoldersOpens) {
    // Nobody owns the file manager's name on the private bus yet. The mock runs until the suite is
    // torn down, so this test must come before the one that starts it.
    EXPECT_EQ(showTake(), true);
    EXPECT_TRUE(waitUntil([&] { return record("folder").find("/takes") != std::string::npos; }, kDeadline))
        << record("folder");
    EXPECT_EQ(record("file"), "") << "the file itself is never opened";
    std::optional<bool> relative;
    VELTRANO::platformShowFileInFolder("music/take.wav", [&](bool result) { relative = result; });
    // Checked without running the main context: a relative path is refused with false before the
    // call returns.
    EXPECT_EQ(relative, false);
}

TEST_F(DesktopFixture, TheFileManagerShowsTheFileByItsAddress) {
    if (!hasDbusmock()) {
        GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup)";
    }
    // Kept in the suite's static pointer, so the process is stopped at teardown even if an
    // assertion ends this test early.
    s_mock = std::make_unique<ChildProcess>();
    ASSERT_TRUE(s_mock->start({kPython, "-m", "dbusmock", "--session", "org.freedesktop.FileManager1",
                               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"},
                              {}, s_folder->file("mock.log")));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Gives null when the call fails, which the wait below takes as "not ready yet". A result
    // belongs to the caller and has to be released.
    const auto call = [bus](const char* method, GVariant* arguments) {
        return g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.DBus.Mock",
            method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    };
    // The mock answers once it owns its name; then ShowItems is one method of it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The arguments are built anew for each attempt because the call consumes the floating
            // variant. "ass" is the method's input: an array of strings, the file addresses,
            // followed by one string.
            GVariant* added = call("AddMethod", g_variant_new("(sssss)", "org.freedesktop.FileManager1",
                                                              "ShowItems", "ass", "", ""));
            if (added != nullptr) {
                g_variant_unref(added);
            }
            return added != nullptr;
        },
        kDeadline));
    // The record may already hold a line from an earlier test, so it is compared with its state
    // before the call and not with an empty text.
    const std::string folder_before = record("folder");

    EXPECT_EQ(showTake(), true);
    GVariant* calls = call("GetCalls", nullptr);
    ASSERT_NE(calls, nullptr);
    // Produces the escaped form, ending in "take%201.wav". The check below looks for it between
    // "['" and "']", so it must be the sole address in the array.
    char* file_uri = g_filename_to_uri(takePath().c_str(), nullptr, nullptr);
    gchar* printed = g_variant_print(calls, FALSE);
    // Copied, so that the printed buffer can be freed before the checks.
    const std::string text = printed;
    g_free(printed);
    g_variant_unref(calls);
    EXPECT_NE(text.find("'ShowItems'"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("['") + file_uri + "']"), std::string::npos) << text;
    g_free(file_uri);
    EXPECT_EQ(record("folder"), folder_before) << "the folder is opened only without a file manager";
    EXPECT_EQ(record("file"), "");
    g_object_unref(bus);
}

}  // namespace
