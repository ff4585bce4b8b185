// The chat line members exchange: the exact text every member's reader expects, and what a reader makes
// of text that is not such a line.
#include <ChatEdiMessage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// The whole text is compared, so the indentation, the member order, the version number and the
// missing newline at the end are all part of the format. The flag is written as a bare true,
// without quotes.
TEST(ChatEdiMessage, EncodeWritesTheNineLinesMembersRead) {
    const std::string text = ChatEdiMessage::encode(Chat{"u-17", "Ann", "hello there", true});
    EXPECT_EQ(text,
              "{\n"
              "    \"chat\": {\n"
              "        \"cereal_class_version\": 1,\n"
              "        \"user_id\": \"u-17\",\n"
              "        \"nickname\": \"Ann\",\n"
              "        \"message\": \"hello there\",\n"
              "        \"forwarding\": true\n"
              "    }\n"
              "}");
}

// Texts are written with the standard JSON escapes; UTF-8 and "/" pass unchanged.
TEST(ChatEdiMessage, EncodeEscapesTexts) {
    struct Row {
        std::string message;
        std::string written;
    };
    const std::vector<Row> rows = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"back\\slash", R"(back\\slash)"},
        {"two\nlines\ttab\rcr", R"(two\nlines\ttab\rcr)"},
        {std::string("nul\0bell\x07", 9), R"(nul\u0000bell\u0007)"},
        {"\x1f", R"(\u001F)"},
        {"caf\xc3\xa9 \xe2\x99\xaa / ok", "caf\xc3\xa9 \xe2\x99\xaa / ok"},
        {"", ""},
    };
    for (const Row& row : rows) {
        const std::string text = ChatEdiMessage::encode(Chat{"u", "n", row.message, false});
        // The search covers the complete member line with its eight spaces, closing quote and
        // comma, so a text that is escaped wrongly or spills onto a second line is not found.
        EXPECT_NE(text.find("        \"message\": \"" + row.written + "\",\n"), std::string::npos) << text;
    }
}

// The rows cover empty texts, both values of the flag, quotes, backslashes, UTF-8, unclosed
// brackets inside a string and an embedded NUL. The NUL row again gives its length, 8, so that
// "nul" after the zero byte belongs to the message.
TEST(ChatEdiMessage, DecodeReadsBackWhatEncodeWrote) {
    const std::vector<Chat> chats = {
        {"u-1", "Ann", "hello", false},
        {"", "", "", true},
        {"u\"2", "Bob \\ the \"best\"", "a\nb\tc\xc3\xa9\xe2\x99\xaa{[", false},
        {"u-3", "Cy", std::string("with\0nul", 8), true},
    };
    for (const Chat& chat : chats) {
        // A new object for each row keeps a member that decode leaves out from being hidden by the
        // value of the row before.
        Chat read;
        EXPECT_TRUE(ChatEdiMessage::decode(read, ChatEdiMessage::encode(chat))) << chat.message;
        EXPECT_EQ(read, chat) << chat.message;
    }
}

// A text that is no chat payload shows as itself: no sender, no relay, the whole text as the message.
TEST(ChatEdiMessage, DecodeFallsBackToThePlainText) {
    const auto payload = [](const std::string& members) { return R"({"chat": {)" + members + "}}"; };
    // A full set of valid members, for the rows where the members are right and what surrounds
    // them is wrong. The other payload rows write their own set with a single member missing or of
    // the wrong kind.
    const std::string complete =
        R"("cereal_class_version": 1, "user_id": "u", "nickname": "n", "message": "m", "forwarding": false)";
    struct Row {
        const char* name;
        std::string text;
    };
    // The cut at 40 characters falls inside a key: the opening takes 10, the version member with
    // its comma and space 27, which leaves the first 3 characters of "user_id". The value 0e90 is
    // well-formed JSON for zero, and that payload is still expected to fall back.
    const std::vector<Row> rows = {
        {"plain text", "hello, anyone there?"},
        {"empty", ""},
        {"no class version",
         payload(R"("user_id": "u", "nickname": "n", "message": "m", "forwarding": false)")},
        {"class version as text", payload(R"("cereal_class_version": "1", "user_id": "u", "nickname": "n",)"
                                          R"( "message": "m", "forwarding": false)")},
        {"class version not whole", payload(R"("cereal_class_version": 1.5, "user_id": "u", "nickname": "n",)"
                                            R"( "message": "m", "forwarding": false)")},
        {"no forwarding",
         payload(R"("cereal_class_version": 1, "user_id": "u", "nickname": "n", "message": "m")")},
        {"forwarding as text", payload(R"("cereal_class_version": 1, "user_id": "u", "nickname": "n",)"
                                       R"( "message": "m", "forwarding": "true")")},
        {"user id a number", payload(R"("cereal_class_version": 1, "user_id": 7, "nickname": "n",)"
                                     R"( "message": "m", "forwarding": false)")},
        {"message null", payload(R"("cereal_class_version": 1, "user_id": "u", "nickname": "n",)"
                                 R"( "message": null, "forwarding": false)")},
        {"no chat member", "{" + complete + "}"},
        {"chat not an object", R"({"chat": ["u", "n", "m", false]})"},
        {"an array", "[" + payload(complete) + "]"},
        {"text after the payload", payload(complete) + " and more"},
        {"cut short", payload(complete).substr(0, 40)},
        {"zero misread by the parser",
         payload(R"("cereal_class_version": 0e90, "user_id": "u", "nickname": "n",)"
                 R"( "message": "m", "forwarding": false)")},
    };
    for (const Row& row : rows) {
        // Every field starts with a value the fallback must replace, so a field that decode
        // forgets on failure shows up as stale in the comparison below.
        Chat chat{"stale user", "stale nickname", "stale", true};
        EXPECT_FALSE(ChatEdiMessage::decode(chat, row.text)) << row.name;
        EXPECT_EQ(chat, (Chat{"", "", row.text, false})) << row.name;
    }
}

// Members are found by name, whatever their order; unknown members and any class version are accepted.
TEST(ChatEdiMessage, DecodeFindsMembersByName) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The three texts carry the same four values, so one expected Chat serves them all. The extra
    // members stand both beside "chat" and inside it, one of them nested.
    const std::vector<Row> rows = {
        {"reordered", R"({"chat": {"forwarding": true, "message": "m", "nickname": "n", "user_id": "u",)"
                      R"( "cereal_class_version": 1}})"},
        {"extra members",
         R"({"v": 2, "chat": {"cereal_class_version": 1, "avatar": {"a": [1]}, "user_id": "u",)"
         R"( "nickname": "n", "message": "m", "forwarding": true}})"},
        {"a later class version", R"({"chat": {"cereal_class_version": 2, "user_id": "u", "nickname": "n",)"
                                  R"( "message": "m", "forwarding": true}})"},
    };
    for (const Row& row : rows) {
        Chat chat;
        EXPECT_TRUE(ChatEdiMessage::decode(chat, row.text)) << row.name;
        EXPECT_EQ(chat, (Chat{"u", "n", "m", true})) << row.name;
    }
}

// A payload nested deeper than 64 levels is refused before any parser runs; 100 000 levels would end
// the stack of a recursive parse.
TEST(ChatEdiMessage, DeepPayloadIsShownAsPlainTextUnparsed) {
    // The brackets sit inside the outer object and the "chat" object, so the total depth is
    // `levels` plus two: 62 gives 64, the deepest accepted, and 63 gives 65, the first refused.
    const auto nested = [](size_t levels) {
        return R"({"chat": {"cereal_class_version": 1, "user_id": "u", "nickname": "n", "message": "m",)"
               R"( "forwarding": false, "x": )" +
               std::string(levels, '[') + std::string(levels, ']') + "}}";
    };
    Chat chat;
    EXPECT_TRUE(ChatEdiMessage::decode(chat, nested(62))) << "64 levels in all";
    EXPECT_EQ(chat.message, "m");

    // `chat` still holds the values of the accepted payload here, so the comparison also shows
    // that a refusal replaces them.
    for (const size_t levels : {size_t{63}, size_t{100000}}) {
        const std::string text = nested(levels);
        EXPECT_FALSE(ChatEdiMessage::decode(chat, text)) << levels;
        EXPECT_EQ(chat, (Chat{"", "", text, false})) << levels;
    }
    // No brace is ever closed, so the depth has to be refused on the way down, without a matching
    // end to rely on.
    const std::string open_only(100000, '{');
    EXPECT_FALSE(ChatEdiMessage::decode(chat, open_only));
    EXPECT_EQ(chat.message, open_only);
}

}  // namespace
