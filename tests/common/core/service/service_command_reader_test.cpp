/*
 * Gives JSON texts to ServiceCommandReader::read and checks which become a command and with what
 * content. The parameterized cases splice a value and its type hint into an otherwise valid
 * command and compare the typed result. The plain tests cover the ids: a missing or mistyped
 * optional member falls back to its default, while the same fault in a required one rejects the
 * whole text.
 */
#include <ServiceCommandReader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

struct ValueCase {
    const char* name;
    std::string members;  // typeHint and value members, spliced into a valid command
    ServiceValue expected;
};

// gtest finds this by argument-dependent lookup and prints the name for a failing case instead of
// the object's bytes.
void PrintTo(const ValueCase& value_case, std::ostream* out) {
    *out << value_case.name;
}

class CommandValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CommandValues, AreReadByHintOrDetection) {
    // The comma is added only when there are members, which keeps the NoValue text valid JSON.
    const std::string text = "{\"serviceId\": \"S\", \"widgetId\": 3, \"operation\": 2" +
                             std::string(GetParam().members.empty() ? "" : ", ") + GetParam().members + "}";
    const auto command = ServiceCommandReader::read(text);
    ASSERT_TRUE(command.has_value()) << text;
    EXPECT_EQ(command->value, GetParam().expected) << text;
}

// A hint that fits decides the type: 4 under hint 3 becomes the double 4.0, while a bare 5 stays
// an integer. A hint that does not fit gives way to detection, so 2.5 under hint 2 is still read
// as 2.5. Detection does not read lists, so a list needs a fitting hint. 4294967298 is 2^32 + 2,
// whose low 32 bits are 2, so it works as hint 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandValues,
    ::testing::Values(
        ValueCase{"NoValue", "", ServiceValue{}},
        ValueCase{"DetectedBool", "\"value\": true", ServiceValue{true}},
        ValueCase{"DetectedInteger", "\"value\": 5", ServiceValue{int64_t{5}}},
        ValueCase{"DetectedDouble", "\"value\": 5.5", ServiceValue{5.5}},
        ValueCase{"DetectedText", "\"value\": \"t\"", ServiceValue{std::string("t")}},
        ValueCase{"NullIsNone", "\"value\": null", ServiceValue{}},
        ValueCase{"ListWithoutHintIsNone", "\"value\": [1, 2]", ServiceValue{}},
        ValueCase{"HintZeroReadsNothing", "\"typeHint\": 0, \"value\": 5", ServiceValue{}},
        ValueCase{"HintIntegerList", "\"typeHint\": 2, \"value\": [1, 2]",
                  ServiceValue{std::vector<int64_t>{1, 2}}},
        ValueCase{"HintMismatchFallsBackToDetection", "\"typeHint\": 2, \"value\": 2.5", ServiceValue{2.5}},
        ValueCase{"HintNumberTakesIntegers", "\"typeHint\": 3, \"value\": 4", ServiceValue{4.0}},
        ValueCase{"HintTextList", "\"typeHint\": 4, \"value\": [\"a\", \"b\"]",
                  ServiceValue{std::vector<std::string>{"a", "b"}}},
        ValueCase{"HintBoolList", "\"typeHint\": 1, \"value\": [true, false]",
                  ServiceValue{std::vector<bool>{true, false}}},
        ValueCase{"MixedListUnderHintIsNone", "\"typeHint\": 2, \"value\": [1, \"x\"]", ServiceValue{}},
        ValueCase{"HintLowBitsCount", "\"typeHint\": 4294967298, \"value\": [7]",
                  ServiceValue{std::vector<int64_t>{7}}},
        ValueCase{"HintOfAnotherKindDetects", "\"typeHint\": \"2\", \"value\": [7]", ServiceValue{}}),
    [](const ::testing::TestParamInfo<ValueCase>& param_info) { return std::string(param_info.param.name); });

TEST(ServiceCommandReader, ReadsTheIdsAndDefaultsTheOptionalOnes) {
    const auto full = ServiceCommandReader::read(
        "{\"operation\": 1, \"transactionId\": 9007199254740993, \"entityId\": \"e\", \"widgetId\": -1, "
        "\"serviceId\": \"S\", \"unknown\": {}}");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->serviceId, "S");
    EXPECT_EQ(full->widgetId, -1);
    EXPECT_EQ(full->entityId, "e");
    // This is 2^53 + 1, which a double cannot hold, so the id must be read as an integer all the
    // way.
    EXPECT_EQ(full->transactionId, 9007199254740993);
    EXPECT_EQ(full->getOperation(), 1);

    const auto sparse = ServiceCommandReader::read(
        "{\"serviceId\": \"S\", \"widgetId\": 2, \"operation\": 0, \"entityId\": 5, "
        "\"transactionId\": \"7\"}");
    ASSERT_TRUE(sparse.has_value());
    // The number 5 and the text "7" have the wrong types for these members, so both are treated as
    // absent and not converted.
    EXPECT_EQ(sparse->entityId, "");
    EXPECT_EQ(sparse->transactionId, -1);
}

TEST(ServiceCommandReader, RejectsTextsWithoutTheRequiredMembers) {
    // Each text breaks one rule. 4294967296 is 2^32 and would turn into 0 if cut to 32 bits; a
    // widget id out of range is refused, although a type hint is cut.
    const std::vector<std::string> rejected = {
        "",
        "not json",
        "[]",
        "{}",
        "{\"widgetId\": 1, \"operation\": 0}",
        "{\"serviceId\": 1, \"widgetId\": 1, \"operation\": 0}",
        "{\"serviceId\": \"S\", \"widgetId\": 1.5, \"operation\": 0}",
        "{\"serviceId\": \"S\", \"widgetId\": 4294967296, \"operation\": 0}",
        "{\"serviceId\": \"S\", \"widgetId\": 1, \"operation\": \"0\"}",
        "{\"serviceId\": \"S\", \"widgetId\": 1}",
        "{\"serviceId\": \"S\", \"widgetId\": 1, \"operation\": 0} trailing",
    };
    for (const std::string& text : rejected) {
        EXPECT_FALSE(ServiceCommandReader::read(text).has_value()) << text;
    }
}

}  // namespace
