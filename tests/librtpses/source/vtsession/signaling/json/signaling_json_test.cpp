/*
 * Pins down how JSON text is parsed, how typed members are read from a parsed object and how an
 * object is written. The parsing tests set parseObject, which wants one whole object, against
 * parseValue, which stops after the first value and hands back an error text. The reading tests
 * get their input through objectOf and check that a refused member leaves the output variable as
 * it was. The writing tests compare complete texts, so a change of indentation or member order
 * fails them.
 */
#include <SignalingJson.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO::SignalingJson {
namespace {

picojson::object objectOf(const std::string& text) {
    picojson::object object;
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function with a result. The calling test therefore goes on after a parse failure.
    EXPECT_TRUE(parseObject(text, object)) << text;
    return object;
}

// ---- Parsing ------------------------------------------------------------------------------------------

TEST(SignalingJsonParse, ObjectMayBeFollowedOnlyByWhiteSpace) {
    picojson::object object;
    EXPECT_TRUE(parseObject(" \t\r\n{\"a\": 1} \t\r\n", object));
    EXPECT_EQ(object.size(), 1u);
    for (const char* text :
         {"{\"a\": 1} x", "{\"a\": 1}{}", "[1]", "12", "\"text\"", "", "{", "{\"a\": 1} /"}) {
        // The marker member is still there afterwards only if a failed parse leaves the output
        // object alone.
        picojson::object untouched{{"kept", picojson::value(true)}};
        EXPECT_FALSE(parseObject(text, untouched)) << text;
        EXPECT_EQ(untouched.count("kept"), 1u) << "written on failure: " << text;
    }
}

TEST(SignalingJsonParse, ValueIgnoresWhatFollowsAndReportsTheParserError) {
    picojson::value value;
    std::string error;
    // The value ends at the closing bracket, so the word behind it is no error here, while
    // parseObject refuses such text.
    EXPECT_TRUE(parseValue("[1, 2] trailing", value, error));
    EXPECT_TRUE(value.is<picojson::array>());
    EXPECT_FALSE(parseValue("[1, ", value, error));
    EXPECT_FALSE(error.empty());
}

TEST(SignalingJsonParse, NumbersOutsideDoubleRangeAreAnErrorNotAThrow) {
    picojson::value value;
    std::string error;
    // The largest double is about 1.8e308, so 1e999 has no finite value. The caller gets false and
    // an error text, and needs no try block.
    EXPECT_FALSE(parseValue("[1e999]", value, error));
    EXPECT_FALSE(error.empty());
    picojson::object object;
    EXPECT_FALSE(parseObject("{\"freq\": -1e999}", object));
}

// A peer's text nested deeper than any of ours is refused before the recursive parser sees it; thousands
// of levels would otherwise exhaust the delivery thread's stack.
TEST(SignalingJsonParse, DeepNestingIsRefusedBeforeParsing) {
    // The brackets are balanced, so depth alone can be the reason for the refusal.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    picojson::value value;
    std::string error;
    EXPECT_FALSE(parseValue(deep, value, error));
    EXPECT_FALSE(error.empty());

    const std::string atLimit = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
    EXPECT_TRUE(parseValue(atLimit, value, error)) << error;
    // One more pair gives kMaxNesting + 1 levels, the first depth that is refused; kMaxNesting
    // itself is still accepted.
    const std::string pastLimit = "[" + atLimit + "]";
    EXPECT_FALSE(parseValue(pastLimit, value, error));

    // Brackets inside strings, escaped quotes included, are text.
    const std::string inString =
        "{\"k\": \"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"}";
    // An escaped quote stands between the 100 brackets and the 100 braces. A depth scan that took
    // it for the end of the string would count the braces behind it as nesting.
    picojson::object object;
    EXPECT_TRUE(parseObject(inString, object));
}

// ---- Value rules --------------------------------------------------------------------------------------

struct NumberCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
    const char* name;
    // Pasted unquoted as the member's value. Accepted cases are compared with std::to_string of
    // the number read, so they must be in plain decimal form.
    const char* text;
    bool isUint32;
    bool isInt32;
};

class SignalingJsonNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SignalingJsonNumber, FollowsTheIntegerRules) {
    const NumberCase& c = GetParam();
    const picojson::object object = objectOf(std::string("{\"n\": ") + c.text + "}");
    // No case holds 7, so a write in spite of a refusal shows up below.
    uint32_t u = 7;
    int32_t i = 7;
    EXPECT_EQ(readUint32(object, "n", u), c.isUint32) << c.text;
    EXPECT_EQ(readInt32(object, "n", i), c.isInt32) << c.text;
    if (c.isUint32) {
        EXPECT_EQ(std::to_string(u), c.text);
    } else {
        EXPECT_EQ(u, 7u) << "written on failure";
    }
    if (c.isInt32) {
        EXPECT_EQ(std::to_string(i), c.text);
    } else {
        EXPECT_EQ(i, 7) << "written on failure";
    }
}

// The ranges are tested at the edge and one step past it: 2147483648 is 2^31 and fits uint32 but
// not int32, and 4294967296 is 2^32 and fits neither. 48000.0 and 4.8e4 are whole numbers in value
// but are refused, because the written form counts as well.
const NumberCase kNumberCases[] = {
    {"Zero", "0", true, true},
    {"Rate", "48000", true, true},
    {"Int32Max", "2147483647", true, true},
    {"PastInt32Max", "2147483648", true, false},
    {"Uint32Max", "4294967295", true, false},
    {"PastUint32Max", "4294967296", false, false},
    {"MinusOne", "-1", false, true},
    {"Int32Min", "-2147483648", false, true},
    {"PastInt32Min", "-2147483649", false, false},
    {"Fraction", "48000.5", false, false},
    {"ZeroFraction", "48000.0", false, false},
    {"Exponent", "4.8e4", false, false},
    {"String", "\"48000\"", false, false},
    {"Bool", "true", false, false},
    {"Null", "null", false, false},
    {"Array", "[48000]", false, false},
    {"PastInt64", "99999999999999999999", false, false},
};

INSTANTIATE_TEST_SUITE_P(SignalingJson, SignalingJsonNumber, ::testing::ValuesIn(kNumberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(SignalingJsonValue, MissingMembersAndWrongTypesAreRefused) {
    const picojson::object object = objectOf(R"({"s": "text", "n": 1, "o": {}})");
    std::string text = "kept";
    uint32_t number = 9;
    EXPECT_FALSE(readString(object, "missing", text));
    // The member exists but is a number; it is not converted to text.
    EXPECT_FALSE(readString(object, "n", text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(readString(object, "s", text));
    EXPECT_EQ(text, "text");
    EXPECT_FALSE(readUint32(object, "missing", number));
    EXPECT_EQ(number, 9u);
}

TEST(SignalingJsonValue, StringMapIsAnArrayOfKeyValueObjects) {
    std::map<std::string, std::string> map{{"kept", "1"}};
    // An empty array is a valid map, and it replaces the earlier content instead of adding to it.
    EXPECT_TRUE(readStringMap(objectOf(R"({"m": []})"), "m", map));
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(readStringMap(
        objectOf(
            R"({"m": [{"value": "2", "key": "b", "extra": 0}, {"key": "a", "value": "1"}, {"key": "b", "value": "3"}]})"),
        "m", map));
    // Key b comes twice, first with 2 and then with 3, and the later entry wins. The order of key
    // and value in an entry and the extra member make no difference.
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));

    for (const char* text : {R"({"m": {}})", R"({"m": {"key": "a", "value": "1"}})", R"({"m": [1]})",
                             R"({"m": [{"key": "a"}]})", R"({"m": [{"key": "a", "value": 1}]})",
                             R"({"m": [{"key": 1, "value": "1"}]})", R"({"m": "x"})", R"({})"}) {
        std::map<std::string, std::string> untouched{{"kept", "1"}};
        EXPECT_FALSE(readStringMap(objectOf(text), "m", untouched)) << text;
        EXPECT_EQ(untouched.size(), 1u) << text;
    }
}

// ---- Writing ------------------------------------------------------------------------------------------

TEST(SignalingJsonWrite, PrettyObjectWithFourSpacesAndMembersInWritingOrder) {
    std::string out;
    // The map iterates by key, so a is written before z although z is listed first. The outer
    // members b and a keep the order of the archive call.
    const std::map<std::string, std::string> options{{"z", "last"}, {"a", "q\"\n"}};
    ASSERT_TRUE(writeObject(out, [&](cereal::JSONOutputArchive& archive) {
        archive(cereal::make_nvp("b", uint32_t{4294967295u}), cereal::make_nvp("a", int32_t{-5}),
                cereal::make_nvp("options", options));
    }));
    EXPECT_EQ(out,
              "{\n"
              "    \"b\": 4294967295,\n"
              "    \"a\": -5,\n"
              "    \"options\": [\n"
              "        {\n"
              "            \"key\": \"a\",\n"
              "            \"value\": \"q\\\"\\n\"\n"
              "        },\n"
              "        {\n"
              "            \"key\": \"z\",\n"
              "            \"value\": \"last\"\n"
              "        }\n"
              "    ]\n"
              "}");
}

TEST(SignalingJsonWrite, FailureLeavesTheEmptyObject) {
    std::string out = "old";
    // The exception from the callback does not leave writeObject; it becomes a false result. The
    // output is then {}, neither the old text nor a half-written object.
    EXPECT_FALSE(
        writeObject(out, [](cereal::JSONOutputArchive&) { throw std::runtime_error("serialiser"); }));
    EXPECT_EQ(out, "{}");
}

}  // namespace
}  // namespace VELTRANO::SignalingJson
