// The chat list the chat page reads: the newest hundred lines, the numbering it hands out, and its JSON
// in the pages' no-indent layout.

#include <ChatMessageList.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

ChatMessage line(std::int64_t id) {
    ChatMessage message;
    message.id = id;
    message.message = "line " + std::to_string(id);
    return message;
}

std::chrono::system_clock::time_point atMicroseconds(std::int64_t us) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::microseconds(us)));
}

TEST(ChatMessageList, KeepsTheNewestHundredInOrder) {
    ChatMessageList list;
    EXPECT_EQ(list.getLatestId(), -1);
    for (std::int64_t id = 0; id < 150; ++id) {
        list.push(line(id));
    }
    ASSERT_EQ(list.messages().size(), 100U);
    EXPECT_EQ(list.messages().front().id, 50);
    EXPECT_EQ(list.messages().back().id, 149);
    EXPECT_EQ(list.getLatestId(), 149);
    for (std::size_t i = 0; i < list.messages().size(); ++i) {
        EXPECT_EQ(list.messages()[i].id, static_cast<std::int64_t>(50 + i));
    }
    list.clear();
    EXPECT_EQ(list.getLatestId(), -1);
}

TEST(ChatMessageList, TheHundredAndFirstPushDropsOnlyTheOldest) {
    ChatMessageList list;
    for (std::int64_t id = 0; id <= 100; ++id) {
        list.push(line(id));
    }
    EXPECT_EQ(list.messages().size(), 100U);
    EXPECT_EQ(list.messages().front().id, 1);
}

TEST(ChatMessageList, EmptyListWritesAnEmptyArray) {
    EXPECT_EQ(ChatMessageList().jsonString(), "{\n\"messages\": []\n}");
}

TEST(ChatMessageList, MessageMembersInOrderAndSenderOnlyWhenPresent) {
    ChatMessage bare = line(7);
    bare.isMyMessage = true;
    bare.timestamp = atMicroseconds(1700000000999999);
    ChatMessage full = line(8);
    full.isRoomConnection = true;
    full.userId = "u-1";
    full.userName = "Ann \"A\"";
    Avatar avatar;
    avatar.url = "https://img.test/a.png";
    full.avatar = avatar;
    full.timestamp = atMicroseconds(1700000001000000);
    ChatMessageList list;
    list.push(bare);
    list.push(full);
    EXPECT_EQ(list.jsonString(),
              "{\n\"messages\": [\n{\n\"id\": 7,\n\"isRoomConnection\": false,\n\"isMyMessage\": true,\n"
              "\"message\": \"line 7\",\n\"timestamp\": 1700000000\n},\n{\n\"id\": 8,\n"
              "\"isRoomConnection\": true,\n\"isMyMessage\": false,\n\"message\": \"line 8\",\n"
              "\"timestamp\": 1700000001,\n\"userId\": \"u-1\",\n\"userName\": \"Ann \\\"A\\\"\",\n"
              "\"avatar\": {\n\"url\": \"https://img.test/a.png\"\n}\n}\n]\n}");
}

TEST(ChatMessageList, TimestampsAreWholeSecondsCutTowardZero) {
    struct Case {
        std::int64_t microseconds;
        const char* seconds;
    };
    const std::vector<Case> cases = {
        {0, "0"},       {999999, "0"},    {1000000, "1"},   {-1, "0"},
        {-999999, "0"}, {-1000000, "-1"}, {-1500000, "-1"}, {-2000001, "-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        ChatMessage message = line(0);
        message.timestamp = atMicroseconds(c.microseconds);
        ChatMessageList list;
        list.push(message);
        const std::string text = list.jsonString();
        EXPECT_NE(text.find(std::string("\"timestamp\": ") + c.seconds + "\n"), std::string::npos) << text;
    }
}

}  // namespace
