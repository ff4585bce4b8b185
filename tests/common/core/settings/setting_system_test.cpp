/*
 * Checks how SettingSystem keeps typed values and exchanges them with a JSON file. Values pass
 * through two maps: nominate changes the pending one, commit copies it to the current one, and
 * save writes the current one, so a test that skips commit saves nothing new. load goes the other
 * way, letting a delegate correct the pending values before they are committed. Most round trips
 * read the file with a second store, since the first would answer from memory. Damaged input is
 * written as raw text by small helpers. The encryption is set for the whole class, not for one
 * store, and is removed after each test that uses it.
 */
#include "ReversingEncryption.h"
#include <SettingSystem.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO {
namespace {

using veltrano_test::ReversingEncryption;

using veltrano_test::TempFolder;

// Reads in binary so that line feeds can be compared exactly. A missing file gives an empty
// string, so tests that care about existence ask the file system.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole content; the stream closes on return, so a following load sees the complete
// text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Puts the elements into the array unchecked, with any commas supplied by the caller. That is what
// lets the bad-file cases build malformed stores.
std::string storeWith(const std::string& elements) {
    return "{\"store\": [" + elements + "]}";
}

// The index picks the type of the value: 0 none, 1 bool, 2 integer, 3 double, 4 text, 7 list of
// doubles. The data is pasted in as it stands, so a text must bring its own quotes: element("a",
// 1, "true") gives {"key": "a", "value": {"index": 1, "data": true}}.
std::string element(const std::string& key, int index, const std::string& data) {
    return "{\"key\": \"" + key + "\", \"value\": {\"index\": " + std::to_string(index) +
           ", \"data\": " + data + "}}";
}

// Stands in for the owner of a store. It counts how often load asks for a check and, when given a
// store, fills in a missing or mistyped zoomFactor.
class CountingDelegate final : public SettingSystemDelegate {
public:
    void sanitize() override {
        ++calls;
        // Without a store it just counts, which is enough for tests about whether it is called at
        // all.
        if (store != nullptr) {
            // As owners do: read and write back through the same store, under its lock.
            if (!std::holds_alternative<int64_t>(store->nominatedValue("zoomFactor"))) {
                // This call comes from inside load on the same thread, so the store must let that
                // thread enter again or it would block here for good.
                store->nominate("zoomFactor", int64_t{100});
            }
        }
    }
    int calls = 0;
    // Not owned. It is set after construction because the store's constructor already needs the
    // delegate.
    SettingSystem* store = nullptr;
};

class SettingSystemTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(folder.made()); }
    std::string path(const std::string& name = "prefs.json") const { return folder.file(name); }

    TempFolder folder{"settingsystem"};
};

// Pins the layout byte by byte: four blanks per level, index before data, and a line feed at the
// end. Any change in the writer shows up here first.
TEST_F(SettingSystemTest, OneIntegerEntryIsWrittenInTheExactLayout) {
    SettingSystem store(path(), {}, false);
    store.nominate("zoomFactor", int64_t{80});
    // Without this the value would stay pending and save would write an empty store.
    store.commit();
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readFile(path()),
              "{\n"
              "    \"store\": [\n"
              "        {\n"
              "            \"key\": \"zoomFactor\",\n"
              "            \"value\": {\n"
              "                \"index\": 2,\n"
              "                \"data\": 80\n"
              "            }\n"
              "        }\n"
              "    ]\n"
              "}\n");
}

TEST_F(SettingSystemTest, EmptyStoreIsThreeLinesAndAFinalLineFeed) {
    SettingSystem store(path(), {}, false);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readFile(path()), "{\n    \"store\": []\n}\n");
}

// A list puts each element on a line of its own, one level deeper than its data member, while an
// empty list stays on one line as [].
TEST_F(SettingSystemTest, ListsAndEmptyListsAreLaidOutByNesting) {
    SettingSystem store(path(), {}, false);
    store.nominate("l", std::vector<int64_t>{1, -2});
    store.commit();
    ASSERT_TRUE(store.save());
    EXPECT_NE(readFile(path()).find("                \"data\": [\n"
                                    "                    1,\n"
                                    "                    -2\n"
                                    "                ]\n"),
              std::string::npos)
        << readFile(path());

    SettingSystem empty_list(path("e.json"), {}, false);
    empty_list.nominate("e", std::vector<std::string>{});
    empty_list.nominate("n", std::vector<double>{});
    empty_list.commit();
    ASSERT_TRUE(empty_list.save());
    const std::string text = readFile(path("e.json"));
    EXPECT_NE(text.find("\"data\": []\n"), std::string::npos) << text;
}

// One value and the exact text it must have in the file.
struct DataCase {
    const char* name;
    SettingValue value;
    const char* data;  // the "data" text as written
};

class SettingDataFormat : public ::testing::TestWithParam<DataCase> {};

TEST_P(SettingDataFormat, WritesAndReadsBack) {
    // This suite does not use the common fixture, so each case makes its own folder.
    TempFolder folder("settingdata");
    const std::string file = folder.file("v.json");
    SettingSystem store(file, {}, false);
    store.nominate("k", GetParam().value);
    store.commit();
    ASSERT_TRUE(store.save());
    const std::string text = readFile(file);
    // data is the last member, so no comma follows it. Including the line feed fixes the end of
    // the number: 100.0 would not match 100.05.
    EXPECT_NE(text.find(std::string("\"data\": ") + GetParam().data + "\n"), std::string::npos) << text;

    SettingSystem reread(file, {}, false);
    ASSERT_TRUE(reread.load());
    const SettingValue read = reread.currentValue("k");
    // NaN is unequal to itself, so the comparison below would fail even after a correct round
    // trip; it is checked by kind instead.
    if (const auto* number = std::get_if<double>(&GetParam().value);
        number != nullptr && std::isnan(*number)) {
        ASSERT_TRUE(std::holds_alternative<double>(read));
        EXPECT_TRUE(std::isnan(std::get<double>(read)));
    } else {
        // Comparing variants also compares the alternative: a double 100.0 that came back as the
        // integer 100 would fail.
        EXPECT_TRUE(read == GetParam().value) << text;
    }
}

const DataCase kDataCases[] = {
    {"True", SettingValue{true}, "true"},
    {"NegativeInteger", SettingValue{int64_t{-42}}, "-42"},
    {"LargestInteger", SettingValue{std::numeric_limits<int64_t>::max()}, "9223372036854775807"},
    {"WholeDouble", SettingValue{100.0}, "100.0"},
    {"ZeroDouble", SettingValue{0.0}, "0.0"},
    {"Fraction", SettingValue{0.5879629629629629}, "0.5879629629629629"},
    {"SmallDouble", SettingValue{1e-7}, "1e-7"},
    {"LargeDouble", SettingValue{1e21}, "1e21"},
    {"NaN", SettingValue{std::numeric_limits<double>::quiet_NaN()}, "NaN"},
    {"Infinity", SettingValue{std::numeric_limits<double>::infinity()}, "Infinity"},
    {"MinusInfinity", SettingValue{-std::numeric_limits<double>::infinity()}, "-Infinity"},
    {"Escapes", SettingValue{std::string("a\"b\\c\b\t\n\f\r\x01\x1f/")},
     "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001F/\""},
    {"Utf8Unchanged", SettingValue{std::string("K\xc3\xb6ln \xe6\x97\xa5")}, "\"K\xc3\xb6ln \xe6\x97\xa5\""},
};

INSTANTIATE_TEST_SUITE_P(Alternatives, SettingDataFormat, ::testing::ValuesIn(kDataCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingSystemTest, EveryAlternativeSurvivesARoundTrip) {
    SettingSystem store(path(), {}, false);
    // One value for each alternative apart from none. int64_t and std::string are spelled out so
    // that the variant cannot choose another alternative for a plain literal.
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"b", true},
        {"i", int64_t{7}},
        {"d", 2.25},
        {"t", std::string("text")},
        {"lb", std::vector<bool>{true, false}},
        {"li", std::vector<int64_t>{1, 2, 3}},
        {"ld", std::vector<double>{0.5, 1.0}},
        {"lt", std::vector<std::string>{"x", ""}},
    };
    for (const auto& [key, value] : values) {
        store.nominate(key, value);
    }
    store.commit();
    ASSERT_TRUE(store.save());
    SettingSystem reread(path(), {}, false);
    ASSERT_TRUE(reread.load());
    // load must fill both maps alike, otherwise every key would look dirty straight after opening
    // a file.
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(reread.currentValue(key) == value) << key;
        EXPECT_TRUE(reread.nominatedValue(key) == value) << key;
    }
    // Guards against entries beyond those that were saved.
    EXPECT_EQ(reread.currentKeys().size(), values.size());
}

// With no file there is nothing to check, so load fails before it reaches the delegate and writes
// no defaults.
TEST_F(SettingSystemTest, MissingFileFailsAndLeavesBothMapsEmpty) {
    auto delegate = std::make_shared<CountingDelegate>();
    SettingSystem store(path("absent.json"), delegate, false);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(delegate->calls, 0);
    EXPECT_TRUE(store.nominatedKeys().empty());
    EXPECT_TRUE(store.currentKeys().empty());
}

TEST_F(SettingSystemTest, EmptyStoreArrayLoadsAndLetsTheDelegateWriteDefaults) {
    writeFile(path(), "{\"store\": []}");
    auto delegate = std::make_shared<CountingDelegate>();
    SettingSystem store(path(), delegate, false);
    // From here on sanitize writes to the store. With no entries in the file, zoomFactor reads as
    // none, so the delegate nominates 100.
    delegate->store = &store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(delegate->calls, 1);
    // sanitize ran before the commit: its default is committed too.
    EXPECT_TRUE(store.currentValue("zoomFactor") == SettingValue{int64_t{100}});
    // Pending and current hold the same 100, so the default does not count as an unsaved edit.
    EXPECT_FALSE(store.isDirty("zoomFactor"));
}

TEST_F(SettingSystemTest, ExpiredDelegateIsNotCalled) {
    writeFile(path(), storeWith(element("a", 1, "true")));
    auto delegate = std::make_shared<CountingDelegate>();
    SettingSystem store(path(), delegate, false);
    // Drops the test's reference before load. An owner that has gone away must not make the load
    // fail; the values are taken as they are.
    delegate.reset();
    EXPECT_TRUE(store.load());
    EXPECT_TRUE(store.currentValue("a") == SettingValue{true});
}

// One damaged text and what it does to edits not yet committed.
struct BadFileCase {
    const char* name;
    std::string text;
    bool keeps_pending;  // true: not JSON at all, pending edits stay; false: malformed store, pending reset
};

class SettingBadFile : public ::testing::TestWithParam<BadFileCase> {};

// Starts from a good load with one pending edit on top, then damages the file and loads again. The
// second load may not disturb what was committed.
TEST_P(SettingBadFile, FailsAndKeepsTheCommittedValues) {
    TempFolder folder("settingbad");
    const std::string file = folder.file("bad.json");
    writeFile(file, storeWith(element("kept", 2, "5")));
    auto delegate = std::make_shared<CountingDelegate>();
    SettingSystem store(file, delegate, false);
    ASSERT_TRUE(store.load());
    store.nominate("pending", std::string("edit"));
    writeFile(file, GetParam().text);

    EXPECT_FALSE(store.load());
    // Still the one call from the good load: the delegate is not asked about a file that failed.
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_TRUE(store.currentValue("kept") == SettingValue{int64_t{5}});
    // Holds in both variants: the pending map is either left alone or set back to the committed
    // values, and kept is 5 in each.
    EXPECT_TRUE(store.nominatedValue("kept") == SettingValue{int64_t{5}});
    // The edit is a text while it survives; after a reset the key reads as none.
    EXPECT_EQ(std::holds_alternative<std::string>(store.nominatedValue("pending")), GetParam().keeps_pending);
}

// The five texts that count as no JSON include a bare number and a bare string; an empty array
// already counts as a malformed store. Integers must be written as integers, so 3.0 and 1e3 are
// refused although they are whole, and 9223372036854775808 is one above the largest 64-bit value.
// A single bad element fails the load even next to a good one.
const BadFileCase kBadFiles[] = {
    {"EmptyFile", "", true},
    {"NotJson", "zoomFactor=80", true},
    {"BareNumber", "5", true},
    {"BareString", "\"store\"", true},
    {"TruncatedObject", "{\"store\": [", true},
    {"TopLevelArray", "[]", false},
    {"NoStore", "{\"other\": []}", false},
    {"StoreIsANumber", "{\"store\": 5}", false},
    {"ElementNotObject", storeWith("1"), false},
    {"KeyNotString", storeWith("{\"key\": 3, \"value\": {\"index\": 1, \"data\": true}}"), false},
    {"IndexNine", storeWith(element("a", 9, "true")), false},
    {"IndexMinusOne", storeWith(element("a", -1, "true")), false},
    {"IndexNotInteger", storeWith("{\"key\": \"a\", \"value\": {\"index\": 1.0, \"data\": true}}"), false},
    {"MissingData", storeWith("{\"key\": \"a\", \"value\": {\"index\": 1}}"), false},
    {"IntegerWithFraction", storeWith(element("a", 2, "3.0")), false},
    {"IntegerWithExponent", storeWith(element("a", 2, "1e3")), false},
    {"IntegerBeyond64Bits", storeWith(element("a", 2, "9223372036854775808")), false},
    {"BoolAsNumber", storeWith(element("a", 1, "1")), false},
    {"TextAsNumber", storeWith(element("a", 4, "1")), false},
    {"NoneAsNumber", storeWith(element("a", 0, "1")), false},
    {"ListWithWrongElement", storeWith(element("a", 6, "[1, \"2\"]")), false},
    {"ListNotArray", storeWith(element("a", 8, "\"x\"")), false},
    {"OneGoodOneBad", storeWith(element("good", 1, "true") + "," + element("bad", 9, "0")), false},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingSystemTest, ReaderIsLenientWhereTheFormatAllows) {
    // Puts the tolerated oddities into one file: an unknown top-level member, members in reverse
    // order, an integer literal for a double, a none with an array as data, a text containing a
    // zero character, and a duplicate key.
    writeFile(path(), "{\"extra\": 1, \"store\": [" +
                          std::string("{\"value\": {\"data\": 3, \"index\": 3}, \"key\": \"n\"},") +
                          element("none", 0, "[]") + "," + element("ninf", 7, "[NaN, -Infinity, 2]") + "," +
                          element("t", 4, "\"ab\\u0000cd\"") + "," + element("zoomFactor", 2, "1") + "," +
                          element("zoomFactor", 2, "2") + "]}");
    SettingSystem store(path(), {}, false);
    ASSERT_TRUE(store.load());
    EXPECT_TRUE(store.currentValue("n") == SettingValue{3.0});
    const auto list = std::get<std::vector<double>>(store.currentValue("ninf"));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(std::isnan(list[0]));
    // Unlike NaN, minus infinity equals itself, so a plain comparison works here.
    EXPECT_EQ(list[1], -std::numeric_limits<double>::infinity());
    // The text ends at the zero character; cd is dropped.
    EXPECT_TRUE(store.currentValue("t") == SettingValue{std::string("ab")});
    EXPECT_TRUE(store.currentValue("zoomFactor") == SettingValue{int64_t{1}});  // the first one wins
    // A none read from a file is kept as an entry and written back as an empty object.
    auto keys = store.currentKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "none"), keys.end());
    ASSERT_TRUE(store.save());
    // The none came in with [] as its data and goes out with {}, so the writer uses one fixed form
    // instead of keeping what it read.
    EXPECT_NE(readFile(path()).find("\"index\": 0,\n                \"data\": {}\n"), std::string::npos);
}

TEST_F(SettingSystemTest, SaveWritesOnlyCommittedValues) {
    SettingSystem store(path(), {}, false);
    store.nominate("a", int64_t{1});
    store.commit();
    // The pending map now has a = 2 and b, while the current map still has a = 1. The file must
    // show only the latter.
    store.nominate("a", int64_t{2});
    store.nominate("b", true);
    ASSERT_TRUE(store.save());
    SettingSystem reread(path(), {}, false);
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.currentValue("a") == SettingValue{int64_t{1}});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(reread.currentValue("b")));
}

// Walks one store through all the steps between the two maps; each block relies on the state the
// previous one left.
TEST_F(SettingSystemTest, PendingAndCommittedMaps) {
    SettingSystem store(path(), {}, false);
    store.nominate("a", int64_t{1});
    store.nominate("", int64_t{9});  // ignored
    EXPECT_EQ(store.nominatedKeys(), std::vector<std::string>{"a"});
    EXPECT_TRUE(store.isDirty("a"));
    EXPECT_TRUE(store.isDirty());
    // A key absent from both maps is equal on both sides, so it is not dirty.
    EXPECT_FALSE(store.isDirty("never"));
    store.commit();
    EXPECT_FALSE(store.isDirty("a"));
    EXPECT_FALSE(store.isDirty());

    // Same value, other alternative: dirty.
    store.nominate("a", 1.0);
    EXPECT_TRUE(store.isDirty("a"));
    // Copies the committed value back into the pending map. For a key that was never committed, as
    // with new below, the entry is removed.
    store.discard("a");
    EXPECT_TRUE(store.nominatedValue("a") == SettingValue{int64_t{1}});
    store.nominate("new", true);
    store.discard("new");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.nominatedValue("new")));

    store.nominate("a", SettingValue{});  // none erases
    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.nominatedValue("a")));
    // Restores the whole pending map from the current one, which also brings back an erased key.
    store.rollback();
    EXPECT_TRUE(store.nominatedValue("a") == SettingValue{int64_t{1}});

    // Empties just the pending map; the committed entry disappears at the next commit.
    store.clear();
    EXPECT_TRUE(store.nominatedKeys().empty());
    EXPECT_EQ(store.currentKeys().size(), 1u);
    store.commit();
    EXPECT_TRUE(store.currentKeys().empty());
}

// Dirty means that pending and committed values differ, and NaN differs from itself, so committing
// cannot settle it. One NaN inside a list has the same effect on the whole list.
TEST_F(SettingSystemTest, NaNIsAlwaysDirty) {
    SettingSystem store(path(), {}, false);
    store.nominate("n", std::numeric_limits<double>::quiet_NaN());
    store.commit();
    EXPECT_TRUE(store.isDirty("n"));
    store.nominate("l", std::vector<double>{1.0, std::numeric_limits<double>::quiet_NaN()});
    store.commit();
    EXPECT_TRUE(store.isDirty("l"));
}

TEST_F(SettingSystemTest, SaveCreatesMissingFoldersAndRefusesABareFileName) {
    // Three folder levels are missing, so creating only the direct parent would not be enough.
    const std::string nested = (folder.path() / "a" / "b" / "c" / "audio.json").string();
    SettingSystem store(nested, {}, false);
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(std::filesystem::exists(nested));

    // A name without a folder would end up in whatever the working directory happens to be; save
    // refuses it and writes nothing there.
    SettingSystem bare("bare-settings-file.json", {}, false);
    EXPECT_FALSE(bare.save());
    EXPECT_FALSE(std::filesystem::exists("bare-settings-file.json"));
}

TEST_F(SettingSystemTest, SaveIntoAPlaceThatIsNoFolderFailsAndLeavesNoFile) {
    // An ordinary file takes the place where a folder is needed, so creating the folder must fail,
    // and save has to report that without touching the file.
    writeFile(path("blocker"), "x");
    SettingSystem store((folder.path() / "blocker" / "s.json").string(), {}, false);
    EXPECT_FALSE(store.save());
    EXPECT_EQ(readFile(path("blocker")), "x");
}

TEST_F(SettingSystemTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    // Much longer than the new text, so writing over it in place without cutting it off would
    // leave a tail of old bytes.
    writeFile(path(), std::string(4096, 'x'));
    SettingSystem store(path(), {}, false);
    store.nominate("a", true);
    store.commit();
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readFile(path()).substr(0, 1), "{");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++files;
    }
    // A leftover temporary file would show up as a second entry in the folder.
    EXPECT_EQ(files, 1u);
}

class EncryptedStoreTest : public SettingSystemTest {
protected:
    // setEncryption is static, so an installed cipher would otherwise stay active for the tests
    // that follow.
    void TearDown() override { SettingSystem::setEncryption(nullptr); }
};

TEST_F(EncryptedStoreTest, WithoutEncryptionInstalledNothingIsWrittenInClear) {
    // Set explicitly so that the result does not depend on which test ran before.
    SettingSystem::setEncryption(nullptr);
    SettingSystem store(path("roomEntry"), {}, true);
    store.nominate("secret", std::string("password"));
    store.commit();
    // Without a cipher an encrypted store fails to save; it does not fall back to clear text.
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(std::filesystem::exists(path("roomEntry")));
}

TEST_F(EncryptedStoreTest, RoundTripUnderTheFileNameLabel) {
    SettingSystem::setEncryption(std::make_shared<ReversingEncryption>());
    SettingSystem store(path("roomEntry"), {}, true);
    // The label is the file name without its folder. Renaming the file therefore changes the label
    // under which it is read.
    EXPECT_EQ(store.encryptionKey(), "roomEntry");
    store.nominate("secret", std::string("password"));
    store.commit();
    ASSERT_TRUE(store.save());
    const std::string text = readFile(path("roomEntry"));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(text.rfind("ENC:roomEntry:", 0), 0u);
    EXPECT_EQ(text.find("password"), std::string::npos);
    // The line feed follows the ciphertext, so the reader has to cope with it before decrypting.
    EXPECT_EQ(text.back(), '\n');

    SettingSystem reread(path("roomEntry"), {}, true);
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.currentValue("secret") == SettingValue{std::string("password")});
}

TEST_F(EncryptedStoreTest, ClearFileDoesNotLoadIntoAnEncryptedStore) {
    SettingSystem::setEncryption(std::make_shared<ReversingEncryption>());
    SettingSystem store(path("roomEntry"), {}, true);
    store.nominate("kept", true);
    store.commit();
    // A well-formed store in clear text. Accepting it would let anyone replace the encrypted file
    // with readable content, so load must fail and leave the committed values as they were.
    writeFile(path("roomEntry"), storeWith(element("secret", 4, "\"x\"")) + "\n");
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(store.currentValue("kept") == SettingValue{true});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.currentValue("secret")));
}

// Four threads use one store, each with a key of its own. Between them they save 16 times, at
// steps 0, 50, 100 and 150, while others are still changing values.
TEST_F(SettingSystemTest, ConcurrentNominationsAndSavesDoNotInterfere) {
    SettingSystem store(path(), {}, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // store is shared by reference.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                store.nominate("k" + std::to_string(t), int64_t{i});
                // Commits the whole pending map, including what other threads have just nominated.
                // The end result stays the same, because each thread's last commit comes after its
                // own last value.
                store.commit();
                if (i % 50 == 0) {
                    store.save();
                }
            }
        });
    }
    // All threads must have finished before the final save, and before the store they refer to
    // goes out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    // The last save inside a loop happens at step 150, so this one is needed to bring the final
    // 199 of every key into the file.
    ASSERT_TRUE(store.save());
    SettingSystem reread(path(), {}, false);
    ASSERT_TRUE(reread.load());
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(reread.currentValue("k" + std::to_string(t)) == SettingValue{int64_t{199}});
    }
}

}  // namespace
}  // namespace VELTRANO
