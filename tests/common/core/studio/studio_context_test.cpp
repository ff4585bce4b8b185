// The saved contexts: one per key in each store, a replaced context wins, and the chat read position
// as the chat page sends and reads it.

#include <StudioContext.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// The second insert under c1 carries 0 and 254, both different from the first 100 and 20, so a
// store that kept the older entry would fail on either fader.
TEST(StudioContextStores, InsertReplacesTheContextOfTheSameKey) {
    MemberContextStore members;
    members.insert({"c1", 100, 20});
    members.insert({"c2", 45, 127});
    members.insert({"c1", 0, 254});
    ASSERT_TRUE(members.getContext("c1"));
    EXPECT_EQ(members.getContext("c1")->volume, 0);
    EXPECT_EQ(members.getContext("c1")->pan, 254);
    EXPECT_EQ(members.getContext("c2")->volume, 45);
    EXPECT_FALSE(members.getContext("c3"));

    StudioContextStore rooms;
    StudioContext first;
    first.roomId = "r-1";
    first.take = 3;
    first.memberContexts = members;
    rooms.insert(first);
    StudioContext again;
    again.roomId = "r-1";
    again.take = 9;
    rooms.insert(again);
    ASSERT_TRUE(rooms.getContext("r-1"));
    EXPECT_EQ(rooms.getContext("r-1")->take, 9);
    // The second context for r-1 was given no member contexts. That c1 is gone shows that the
    // whole context is replaced: merging the two would have left the levels of the first in place.
    EXPECT_FALSE(rooms.getContext("r-1")->memberContexts.getContext("c1"));
    EXPECT_FALSE(rooms.getContext("r-2"));
    rooms.clear();
    EXPECT_FALSE(rooms.getContext("r-1"));
}

TEST(ChatReadContext, ReadsEachMemberByItselfAndWritesOnlyThePresentOnes) {
    struct Case {
        const char* name;
        std::string text;
        bool json;
        std::string written;
    };
    // Two outcomes must stay apart: text that does not parse gives no context at all, while text
    // that parses without a usable member gives a context that writes an empty string. The ids
    // have to be whole numbers, so "12" in quotes and 1.5 are dropped, but the offset takes a
    // whole 2 and is written as 2.0. The unknown member x is passed over.
    const std::vector<Case> cases = {
        {"all three", R"({"readItemId": 12, "firstVisibleItemId": 3, "visibleItemTopOffset": -4.5})", true,
         "{\n\"readItemId\": 12,\n\"firstVisibleItemId\": 3,\n\"visibleItemTopOffset\": -4.5\n}"},
        {"order of the writer, not the text", R"({"visibleItemTopOffset": 2, "readItemId": 1})", true,
         "{\n\"readItemId\": 1,\n\"visibleItemTopOffset\": 2.0\n}"},
        {"mistyped members stay absent", R"({"readItemId": "12", "firstVisibleItemId": 1.5, "x": 1})", true,
         ""},
        {"empty object", "{}", true, ""},
        {"not JSON", "readItemId=3", false, ""},
        {"truncated", R"({"readItemId": 3)", false, ""},
        {"empty text", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ChatReadContext> context = ChatReadContext::read(c.text);
        ASSERT_EQ(context.has_value(), c.json);
        if (context) {
            EXPECT_EQ(context->jsonString(), c.written);
        }
    }
}

}  // namespace
