/*
 * Runs the stores against real files in a temporary folder, so what is checked is what a later run
 * would find on disk. Two flags live in a JSON state file, and each store object goes through
 * initialize, load, set and save. The per-user history goes through a holder that binds one
 * long-lived store object to a user's folder on openForUser and has written it out once finalize
 * returns. That half depends on an encryption set process-wide, which the fixture installs before
 * each test and clears after it.
 */
#include "../settings/ReversingEncryption.h"
#include <InternalLogWatch.h>
#include <PersistenceStateStore.h>
#include <RoomEntryStore.h>
#include <SettingSystem.h>
#include <TempFolder.h>
#include <UserDependentStoreHolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace VELTRANO;
using veltrano_test::TempFolder;

namespace {

using veltrano_test::ReversingEncryption;

// Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be opened
// gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Lists subfolders as well as files, by path relative to `folder`. Directory iteration has no
// fixed order, so the sort is what lets callers compare against a literal list.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// `data` is pasted in as raw JSON, so the caller picks its type: `1` is a number, `true` a
// boolean, and a text must bring its own quotes. For example ("shouldEditProfile", 2, "1") gives
// {"store": [{"key": "shouldEditProfile", "value": {"index": 2, "data": 1}}]}.
std::string storeWith(const std::string& key, int index, const std::string& data) {
    return "{\"store\": [{\"key\": \"" + key + "\", \"value\": {\"index\": " + std::to_string(index) +
           ", \"data\": " + data + "}}]}";
}

// ---- state.json ----

struct StoredFlagCase {
    const char* name;
    std::string file_text;  // empty: no file
    bool edit_profile;
    bool alert_deletion;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of a dump of the struct's bytes.
void PrintTo(const StoredFlagCase& flag_case, std::ostream* out) {
    *out << flag_case.name;
}

class StoredFlags : public ::testing::TestWithParam<StoredFlagCase> {};

// The result of load is left unchecked because the rows include a missing file and broken JSON;
// what matters is that both flags then still answer false.
TEST_P(StoredFlags, OnlyAStoredBooleanTrueReadsTrue) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    if (!GetParam().file_text.empty()) {
        writeFile(folder.file("state.json"), GetParam().file_text);
    }
    auto store = std::make_shared<PersistenceStateStore>();
    store->initialize(folder.file("state.json"));
    store->load();
    EXPECT_EQ(store->shouldEditProfile(), GetParam().edit_profile);
    EXPECT_EQ(store->shouldAlertAccountDeletion(), GetParam().alert_deletion);
}

// Index 1 goes with boolean data here, 2 with an integer and 4 with a text. The integer 1 and the
// text "true" must not be converted to true, and a flag stored under one key must not show up
// under the other.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredFlags,
    ::testing::Values(
        StoredFlagCase{"NoFile", "", false, false},
        StoredFlagCase{"IntegerOne", storeWith("shouldEditProfile", 2, "1"), false, false},
        StoredFlagCase{"TextTrue", storeWith("shouldEditProfile", 4, "\"true\""), false, false},
        StoredFlagCase{"BoolTrue", storeWith("shouldEditProfile", 1, "true"), true, false},
        StoredFlagCase{"BoolFalse", storeWith("shouldAlertAccountDeletion", 1, "false"), false, false},
        StoredFlagCase{"AlertTrue", storeWith("shouldAlertAccountDeletion", 1, "true"), false, true},
        StoredFlagCase{"NotJson", "{\"store\": [", false, false}),
    [](const ::testing::TestParamInfo<StoredFlagCase>& param_info) {
        // This becomes part of the test's name, so each row needs a unique name made of letters
        // and digits.
        return std::string(param_info.param.name);
    });

// Unbound means that initialize was never called, so the store has no path. The setters run before
// the getters here, otherwise a write that wrongly stuck would go unnoticed.
TEST(PersistenceStateStore, UnboundAnswersFalseAndIgnoresWrites) {
    auto store = std::make_shared<PersistenceStateStore>();
    EXPECT_FALSE(store->defaultShouldEditProfile());
    EXPECT_FALSE(store->defaultShouldAlertAccountDeletion());
    store->setShouldEditProfile(true);
    store->setShouldAlertAccountDeletion(true);
    EXPECT_FALSE(store->shouldEditProfile());
    EXPECT_FALSE(store->shouldAlertAccountDeletion());
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(store->save());
}

// The navigator's pattern: a fresh store per read and per write, saved at once after a write.
TEST(PersistenceStateStore, AWriteIsSavedAtOnceAndSeenByTheNextFreshStore) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("state.json");
    {
        auto writer = std::make_shared<PersistenceStateStore>();
        writer->initialize(path);
        writer->load();
        writer->setShouldEditProfile(true);
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before save";
        ASSERT_TRUE(writer->save());
    }
    // The whole file was replaced in one step: no temporary file stays beside it.
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"state.json"});
    {
        auto reader = std::make_shared<PersistenceStateStore>();
        reader->initialize(path);
        // The reader is a new object, so a true flag can only have come from the file.
        ASSERT_TRUE(reader->load());
        EXPECT_TRUE(reader->shouldEditProfile());
        EXPECT_FALSE(reader->shouldAlertAccountDeletion());
        // Both pending values differ from the stored ones (false to true, true to false), so a
        // rollback that missed either of them would fail below.
        reader->setShouldAlertAccountDeletion(true);
        reader->setShouldEditProfile(false);
        reader->rollback();  // pending writes dropped
        EXPECT_TRUE(reader->shouldEditProfile());
        EXPECT_FALSE(reader->shouldAlertAccountDeletion());
        // Unlike rollback, which returns to the loaded values, reset drops those too. The file
        // check after this block shows that the saved entry is still on disk.
        reader->reset();
        EXPECT_FALSE(reader->shouldEditProfile());
    }
    // The saved flag carries index 1, the same tag the boolean rows above are built with. The
    // space after the colon is part of the writer's format.
    EXPECT_NE(readFile(path).find("\"index\": 1"), std::string::npos) << readFile(path);
}

// ---- per-user stores ----

class UserStores : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        SettingSystem::setEncryption(std::make_shared<ReversingEncryption>());
    }
    // The encryption is static state shared by the whole process; left in place, it would leak
    // into tests that run later.
    void TearDown() override { SettingSystem::setEncryption(nullptr); }

    // What a later run finds in a user's history file.
    std::optional<std::string> storedHistory(const std::string& user) const {
        // A fresh store has nothing in memory, so the answer comes from disk. An empty result
        // means either that load failed or that the file holds no history.
        auto store = std::make_shared<RoomEntryStore>();
        store->initialize((m_folder.path() / user / "roomEntry").string());
        if (!store->load()) {
            return std::nullopt;
        }
        return store->getHistoryJson();
    }

    TempFolder m_folder;
};

TEST_F(UserStores, ASecondLoginMovesTheHistoryToThatUsersFolder) {
    auto holder = std::make_shared<UserDependentStoreHolder>();
    // The pointer is taken before any login and kept throughout: code that holds the store must
    // see it move from user to user without asking the holder again.
    const auto store = holder->getRoomEntryStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getHistoryJson(), std::nullopt);  // unbound

    ASSERT_TRUE(holder->openForUser(m_folder.path().string(), "user-A"));
    EXPECT_EQ(store->getHistoryJson(), std::nullopt);
    store->setHistoryJson("history of A");
    // No save is called in this test; finalize is the step after which A's history can be found on
    // disk.
    holder->finalize();

    ASSERT_TRUE(holder->openForUser(m_folder.path().string(), "user-B"));
    EXPECT_EQ(holder->getRoomEntryStore(), store) << "one store object for the whole run";
    EXPECT_EQ(store->getHistoryJson(), std::nullopt) << "B starts without A's history";
    store->setHistoryJson("history of B");
    holder->finalize();

    EXPECT_EQ(store->path(), (m_folder.path() / "user-B" / "roomEntry").string());
    EXPECT_EQ(storedHistory("user-A"), "history of A");
    EXPECT_EQ(storedHistory("user-B"), "history of B");
    EXPECT_EQ(readFile(m_folder.path() / "user-B" / "roomEntry").find("history of B"), std::string::npos)
        << "the history is stored encrypted";

    // B's next login reads back what was stored.
    auto next_run = std::make_shared<UserDependentStoreHolder>();
    // A new holder stands for a new process, so the history has to come back through decryption of
    // the file.
    ASSERT_TRUE(next_run->openForUser(m_folder.path().string(), "user-B"));
    EXPECT_EQ(next_run->getRoomEntryStore()->getHistoryJson(), "history of B");
}

TEST_F(UserStores, AUserIdThatIsNotOneFolderNameOpensNothingAndSaysWhy) {
    // The explicit length 3 keeps the NUL inside the last id; built from the bare literal, the
    // string would end at "a", a valid folder name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {".", "dot name"},
        {"..", "dot name"},
        {"../outside", "contains a slash"},
        {"a/b", "contains a slash"},
        {"/abs", "contains a slash"},
        {std::string("a\0b", 3), "contains NUL"},
    };
    // The settings directory sits one level below the temporary folder, so an id such as
    // "../outside" would create something that the listing at the end can see.
    const std::filesystem::path settings = m_folder.path() / "settings";
    std::filesystem::create_directories(settings);
    veltrano_test::InternalLogWatch log;
    for (const auto& [user_id, reason] : cases) {
        auto holder = std::make_shared<UserDependentStoreHolder>();
        // Each round logs in a valid user first. A refused login must then leave the store
        // unbound, not still pointing at A's file, where the next write would overwrite A's
        // history.
        ASSERT_TRUE(holder->openForUser(settings.string(), "user-A"));
        holder->getRoomEntryStore()->setHistoryJson("history of A");
        holder->finalize();

        EXPECT_FALSE(holder->openForUser(settings.string(), user_id)) << reason;
        EXPECT_EQ(holder->getRoomEntryStore()->path(), "") << reason;
        holder->getRoomEntryStore()->setHistoryJson("history of the bad id");
        holder->finalize();
        EXPECT_EQ(storedHistory("settings/user-A"), "history of A") << "A's file is untouched: " << reason;
    }
    log.end();
    // Only A's folder was ever made: nothing landed beside or above the settings directory.
    EXPECT_EQ(namesIn(m_folder.path()),
              (std::vector<std::string>{"settings", "settings/user-A", "settings/user-A/roomEntry"}));
    // Several ids share a reason ("." and ".." both give "dot name"), so this proves one matching
    // line per reason, not one per id.
    for (const auto& [user_id, reason] : cases) {
        bool found = false;
        for (const std::string& line : log.lines()) {
            found = found || (line.find("Per-user stores not opened") != std::string::npos &&
                              line.find("reason:" + reason) != std::string::npos);
        }
        EXPECT_TRUE(found) << reason;
    }
}

// On a store with no path, commit, rollback and reset have no result to check; they must simply
// return without creating anything.
TEST_F(UserStores, AnUnboundStoreReadsNothingAndWritesNothing) {
    auto store = std::make_shared<RoomEntryStore>();
    store->setHistoryJson("x");
    EXPECT_EQ(store->getHistoryJson(), std::nullopt);
    EXPECT_FALSE(store->load());
    EXPECT_FALSE(store->save());
    store->commit();
    store->rollback();
    store->reset();
    EXPECT_TRUE(namesIn(m_folder.path()).empty());
}

}  // namespace
