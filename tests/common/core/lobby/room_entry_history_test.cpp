// The entry history: recording, capacity, the stored text's reading and writing.

#include <RoomEntryHistoryHolder.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** The history text of `entries` as the holder writes it. */
std::string textOf(const std::vector<RoomEntry>& entries) {
    // The result is compared byte for byte with the holder's output, so every line break and space
    // counts. Texts go in unescaped: an entry holding a quote must be passed already escaped, as
    // the case with c"quote does.
    std::string text = "{\n\"entries\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RoomEntry& e = entries[i];
        text += std::string(i ? "," : "") + "\n{\n\"roomId\": \"" + e.roomId + "\",\n\"roomName\": \"" +
                e.roomName + "\",\n\"password\": \"" + e.password + "\"\n}";
    }
    // An empty list closes on the same line, as [], while a filled one puts its bracket on a line
    // of its own.
    return text + (entries.empty() ? "]\n}" : "\n]\n}");
}

/** The room ids in the holder's text, oldest first. */
std::vector<std::string> ids(const RoomEntryHistoryHolder& holder) {
    const std::string text = holder.getHistoryJson(false);
    std::vector<std::string> out;
    const std::string key = "\"roomId\": \"";
    // Each search starts one past the last hit, so the ids come out in text order. An id is cut at
    // the next quote, so this works only for ids without an escaped quote.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        out.push_back(text.substr(start, text.find('"', start) - start));
    }
    return out;
}

// Entries run from r0, the oldest, to r(count-1), the newest. The spacing is tighter than the
// holder writes, so loading it also shows that the layout does not matter.
std::string entriesText(int count) {
    std::string text = "{\"entries\":[";
    for (int i = 0; i < count; ++i) {
        text += (i ? "," : "") + std::string("{\"roomId\":\"r") + std::to_string(i) +
                "\",\"roomName\":\"\",\"password\":\"p\"}";
    }
    return text + "]}";
}

TEST(RoomEntryHistory, RecordingKeepsOneEntryPerRoomNewestLastWithinTheCapacity) {
    RoomEntryHistoryHolder holder(RoomEntryHistoryHolder::Config{100});
    // With 101 different rooms and a capacity of 100, only the oldest, room-0, has to give way.
    for (int i = 0; i < 101; ++i) {
        ASSERT_TRUE(holder.recordEntry({"room-" + std::to_string(i), "", ""}));
    }
    EXPECT_EQ(holder.size(), 100u);
    EXPECT_FALSE(holder.getEntry("room-0"));
    EXPECT_TRUE(holder.getEntry("room-1"));
    EXPECT_EQ(holder.getLastEntry()->roomId, "room-100");

    // Recording a known room again drops its old entry and appends the new one: A, B, A leaves B,
    // A, and A carries the later password.
    RoomEntryHistoryHolder moved(RoomEntryHistoryHolder::Config{100});
    moved.recordEntry({"A", "", "first"});
    moved.recordEntry({"B", "", "b"});
    moved.recordEntry({"A", "", "second"});
    EXPECT_EQ(ids(moved), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(moved.getEntry("A")->password, "second");

    // An entry without a room id is refused and leaves the list as it was.
    EXPECT_FALSE(moved.recordEntry({"", "name", "pw"}));
    EXPECT_EQ(ids(moved), (std::vector<std::string>{"B", "A"}));

    // Without a config there is no limit, so nothing is dropped.
    RoomEntryHistoryHolder unlimited(std::nullopt);
    for (int i = 0; i < 150; ++i) {
        unlimited.recordEntry({"u" + std::to_string(i), "", ""});
    }
    EXPECT_EQ(unlimited.size(), 150u);
}

TEST(RoomEntryHistory, ZeroCapacityIsRefused) {
    try {
        RoomEntryHistoryHolder holder(RoomEntryHistoryHolder::Config{0});
        // Reached only when the constructor does not throw.
        FAIL() << "a zero capacity was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "'capacity' must be greater than zero.");
    }
}

TEST(RoomEntryHistory, TheTextHoldsTheWholeListOrItsNewestEntry) {
    RoomEntryHistoryHolder holder(RoomEntryHistoryHolder::Config{100});
    EXPECT_EQ(holder.getHistoryJson(false), "{\n\"entries\": []\n}");
    // With nothing recorded, asking for the newest entry gives the same text as asking for the
    // whole list.
    EXPECT_EQ(holder.getHistoryJson(true), "{\n\"entries\": []\n}");
    holder.recordEntry({"A", "", "a"});
    holder.recordEntry({"B", "", ""});
    holder.recordEntry({"C", "Cee", "c\"quote"});
    // The flag picks the last recorded entry alone. The writer escapes the quote in the password,
    // hence the backslash in the expected text.
    EXPECT_EQ(holder.getHistoryJson(true), textOf({{"C", "Cee", "c\\\"quote"}}));
    EXPECT_EQ(ids(holder), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(holder.getEntry("B")->password, "");
}

struct LoadCase {
    const char* name;
    std::string text;
    std::vector<RoomEntry> expected;  // the list after the load
};

TEST(RoomEntryHistory, LoadingReplacesTheListOnlyWithTextThatParses) {
    const std::vector<RoomEntry> kept{{"old", "", "pw"}};
    // Broken text and lone values leave the old list. An object or array replaces it, even when no
    // entries can be read from it. In the last case the list gets its three places first, then
    // null stops the reading at the second, so the second and third stay empty.
    const std::vector<LoadCase> cases = {
        {"not JSON", "{entries", kept},
        {"empty text", "", kept},
        {"lone number", "5", kept},
        {"lone text", "\"x\"", kept},
        {"trailing text", "{\"entries\":[]} x", kept},
        {"empty object", "{}", {}},
        {"empty array", "[]", {}},
        {"entries not an array", "{\"entries\":{}}", {}},
        {"members by name, any order",
         R"({"entries":[{"password":"p","roomName":"n","roomId":"r"}]})",
         {{"r", "n", "p"}}},
        {"a mistyped or missing member stays empty, the rest is read",
         R"({"entries":[{"roomId":"r","roomName":7,"password":"p"},{"roomId":"s"}]})",
         {{"r", "", "p"}, {"s", "", ""}}},
        {"an array element is an empty entry, reading goes on",
         R"({"entries":[["x"],{"roomId":"r","roomName":"","password":""}]})",
         {{"", "", ""}, {"r", "", ""}}},
        {"a plain value ends the reading",
         R"({"entries":[{"roomId":"a","roomName":"","password":""},null,{"roomId":"c","roomName":"","password":""}]})",
         {{"a", "", ""}, {"", "", ""}, {"", "", ""}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoomEntryHistoryHolder holder(RoomEntryHistoryHolder::Config{100});
        // The earlier entry tells a kept list from one that was replaced by an empty one.
        holder.recordEntry({"old", "", "pw"});
        holder.load(c.text);
        ASSERT_EQ(holder.size(), c.expected.size());
        EXPECT_EQ(holder.getHistoryJson(false), textOf(c.expected));
    }
}

TEST(RoomEntryHistory, ALoadedOverlongListKeepsItsNewestEntriesAndEmptyIdsAreNeverFound) {
    RoomEntryHistoryHolder holder(RoomEntryHistoryHolder::Config{100});
    // Of r0 to r149 the first fifty are dropped, leaving r50 to r149.
    holder.load(entriesText(150));
    EXPECT_EQ(holder.size(), 100u);
    EXPECT_FALSE(holder.getEntry("r49"));
    EXPECT_EQ(holder.getEntry("r50")->password, "p");
    EXPECT_EQ(holder.getLastEntry()->roomId, "r149");

    // Loading takes an entry with an empty id, which recording would refuse. It counts in the
    // size, but a lookup by empty id finds nothing, so its password is not handed out that way.
    holder.load(R"({"entries":[{"roomId":"","roomName":"","password":"secret"}]})");
    EXPECT_EQ(holder.size(), 1u);
    EXPECT_FALSE(holder.getEntry(""));

    holder.clear();
    EXPECT_EQ(holder.size(), 0u);
    EXPECT_FALSE(holder.getLastEntry());
}

}  // namespace
