// veltrano-headless as a process (the sanitised build): how a script ends it, that a room password never
// leaves it, and SIGTERM during a session, which must end both engines in order with nothing leaked.

#include "headless_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using headless_test::eventsOf;
using headless_test::HeadlessRun;
using headless_test::number;
using headless_test::text;

// Each test copies this list and appends its own options to the copy.
const std::vector<std::string> kSmallKeys = {"--cert-key-bits", "2048"};

// One script and the exit status the process must end with.
struct ScriptCase {
    const char* name;
    const char* script;
    int status;
    const char* printed;  // an event the output must hold; empty: none
};

TEST(HeadlessProgram, ScriptsEndWithTheStatusTheyEarn) {
    // The failed and the met expect ask opposite things of widget 56 with no join before them, so
    // one ends with 1 and the other with 0. Status 2 is for lines the program cannot carry out.
    const ScriptCase cases[] = {
        {"quit", "get 0 56\nquit\nget 0 38\n", 0, "get"},
        {"end of script", "# nothing but a comment\n\nwait 10\n", 0, ""},
        {"failed expect", "expect 0 56 2 --timeout 300\nquit\n", 1, "expect failed"},
        {"met expect", "expect 0 56 !=2 --timeout 300\nquit\n", 0, "expect met"},
        {"unknown command", "frobnicate\nquit\n", 2, ""},
        {"bad address", "do 0 99 1\nquit\n", 2, ""},
        {"no second instance", "@2 get 0 38\n", 2, ""},
    };
    for (const ScriptCase& c : cases) {
        // A new folder for each case, so no settings carry over. It is declared before the run and
        // so outlives it: the child is gone before its files are.
        veltrano_test::TempFolder folder;
        std::vector<std::string> args = kSmallKeys;
        args.insert(args.end(), {"--folder1", folder.file("settings")});
        // The optimised flag stays false, so VELTRANO_HEADLESS_BIN has no effect on this run.
        HeadlessRun run(folder, c.script, args);
        ASSERT_TRUE(run.started());
        // A death by signal or a missed deadline comes back as -1, which matches no status in the
        // table.
        EXPECT_EQ(run.wait(std::chrono::seconds(120)), c.status) << c.name << "\n" << run.errors();
        // An empty name must not reach eventsOf: text() gives an empty string for a missing key,
        // so it would match lines that have no event at all.
        if (*c.printed != '\0') {
            EXPECT_FALSE(eventsOf(run.lines(), c.printed).empty()) << c.name << "\n" << run.output();
        }
        // The line a get after quit would print never comes.
        if (std::string(c.name) == "quit") {
            EXPECT_EQ(eventsOf(run.lines(), "get").size(), 1U) << run.output();
        }
    }
}

// Every file under the folder, and what the program printed, searched for the secrets.
std::vector<std::string> filesHolding(const std::filesystem::path& folder,
                                      const std::vector<std::string>& secrets) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // These two hold the secrets by design: HeadlessRun writes the script and the test writes
        // the password file.
        if (!entry.is_regular_file() || entry.path().filename() == "script.txt" ||
            entry.path().filename() == "password") {
            continue;
        }
        const std::string content = headless_test::readFile(entry.path().string());
        for (const std::string& secret : secrets) {
            if (content.find(secret) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
    }
    return found;
}

TEST(HeadlessProgram, RoomPasswordsAreNeverPrintedLoggedOrWritten) {
    veltrano_test::TempFolder folder;
    // Three different secrets, one for each way in: the password file, widget 22 and widget 44.
    const std::string option_secret = "Option-Secret-7731";
    const std::string typed_secret = "Typed-Secret-4410";
    const std::string linked_secret = "Linked-Secret-9052";
    ASSERT_FALSE(folder.secretFile("password", option_secret).empty());
    // The last expect cannot be met, which gives the status 1 checked below and makes the program
    // report a mismatch on a password widget.
    const std::string script =
        "watch\n"
        "do 0 22 \"" +
        typed_secret +
        "\"\n"
        "do 0 44 \"" +
        linked_secret +
        "\"\n"
        "get 0 22\nget 0 44\ndump 0\n"
        "expect 0 22 \"not-it\" --timeout 100\n";
    std::vector<std::string> args = kSmallKeys;
    args.insert(args.end(),
                {"--folder1", folder.file("settings"), "--password-file1", folder.file("password")});
    {
        // The block ends this run, and its destructor clears the shared memory, before the next
        // run starts in the same folder.
        HeadlessRun run(folder, script, args);
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.wait(std::chrono::seconds(120)), 1) << run.errors();
        const auto gets = eventsOf(run.lines(), "get");
        ASSERT_EQ(gets.size(), 2U) << run.output();
        // The mask has 8 characters although the secrets have 17 and 18, so it does not give their
        // length away either.
        EXPECT_EQ(text(gets[0], "text"), "********");
        EXPECT_EQ(text(gets[1], "text"), "********");
    }
    // Then a join with the password of the file, which reaches widget 22 and the room.
    const std::string join_script =
        "watch 0\njoin owner\nexpect 0 56 2 --timeout 120000\nget 0 22\nleave\n"
        "expect 0 56 !=2 --timeout 60000\nquit\n";
    {
        HeadlessRun run(folder, join_script, args);
        ASSERT_TRUE(run.started());
        // The two expects may take 120 s and 60 s, 180 s together, so a slow step fails by its own
        // timeout before this deadline.
        EXPECT_EQ(run.wait(std::chrono::seconds(240)), 0) << run.errors();
        EXPECT_FALSE(eventsOf(run.lines(), "expect met").empty()) << run.output();
    }
    EXPECT_EQ(filesHolding(folder.path(), {option_secret, typed_secret, linked_secret}),
              std::vector<std::string>{});
    // Shows that the program did write into the searched folder; an empty folder would pass the
    // search above.
    EXPECT_TRUE(std::filesystem::exists(folder.file("settings/usage.jsonl")));
}

// True as soon as one file directly in the folder holds the closing line. A missing folder throws,
// which fails the test.
bool logEnded(const std::filesystem::path& log_folder) {
    for (const auto& entry : std::filesystem::directory_iterator(log_folder)) {
        if (headless_test::readFile(entry.path().string()).find("------- End logging -------") !=
            std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(HeadlessProgram, SigtermDuringASessionLeavesInOrderAndExitsCleanly) {
    veltrano_test::TempFolder folder;
    // The mark comes only once each instance is joined and the first sees the second. The final
    // wait of 600 s outlasts the deadlines below, so the script cannot end the program by itself.
    const std::string script =
        "join owner\nexpect 0 56 2 --timeout 150000\n"
        "@2 join member\n@2 expect 0 56 2 --timeout 150000\n"
        "expect 3 2 entity:client-2 --timeout 150000\nmark in-session\nwait 600000\n";
    std::vector<std::string> args = kSmallKeys;
    // Both instances read the one password file, which secretFile creates here.
    args.insert(args.end(),
                {"--instances", "2", "--folder1", folder.file("one"), "--folder2", folder.file("two"),
                 "--input2", "tone:1000", "--password-file1", folder.secretFile("password", "p"),
                 "--password-file2", folder.file("password")});
    HeadlessRun run(folder, script, args);
    ASSERT_TRUE(run.started());
    // The signal must not be sent before the mark, or there might be no session to leave.
    ASSERT_TRUE(run.waitForOutput([](const auto& lines) { return !eventsOf(lines, "mark").empty(); },
                                  std::chrono::seconds(280)))
        << run.output() << run.errors();
    run.signal(SIGTERM);
    // Status 0 needs a normal exit: a process killed by SIGTERM itself would give -1.
    EXPECT_EQ(run.wait(std::chrono::seconds(120)), 0) << run.errors();
    for (const char* instance : {"one", "two"}) {
        const std::string usage =
            headless_test::readFile(folder.file(std::string(instance) + "/usage.jsonl"));
        bool left = false;
        for (const auto& record : headless_test::jsonLines(usage)) {
            const auto texts = record.find("text_params");
            // Once true it stays true, so one matching record is enough. The check against end()
            // must come before texts is dereferenced, as a record may lack text_params.
            left = left || (text(record, "event_name") == "leave_room" && texts != record.end() &&
                            texts->second.is<picojson::object>() &&
                            text(texts->second.get<picojson::object>(), "disconnect_reason") == "auto leave");
        }
        EXPECT_TRUE(left) << instance << ": " << usage;
    }
    // The closing line shows that the shutdown got as far as ending the log, which the exit status
    // does not tell.
    EXPECT_TRUE(logEnded(folder.path() / "one" / "_log"));
}

}  // namespace
