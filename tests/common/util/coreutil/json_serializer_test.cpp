// JSON text of records: exact layout, empty records, and reading back what a record can take.

#include <JsonSerializer.h>

#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

struct Inner {
    int64_t a = 0;

    template <typename Archive>
    void save(Archive& archive) const {
        archive(cereal::make_nvp("a", a));
    }
    template <typename Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("a", a));
    }
};

struct Record {
    std::string name;
    int64_t count = 0;
    double ratio = 0.0;
    std::vector<int64_t> list;
    std::vector<int64_t> empty;
    Inner nested;

    template <typename Archive>
    void save(Archive& archive) const {
        archive(cereal::make_nvp("name", name), cereal::make_nvp("count", count),
                cereal::make_nvp("ratio", ratio), cereal::make_nvp("list", list),
                cereal::make_nvp("empty", empty), cereal::make_nvp("nested", nested));
    }
    template <typename Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("name", name), cereal::make_nvp("count", count),
                cereal::make_nvp("ratio", ratio), cereal::make_nvp("list", list),
                cereal::make_nvp("empty", empty), cereal::make_nvp("nested", nested));
    }
};

struct NoMembers {
    template <typename Archive>
    void save(Archive&) const {}
    template <typename Archive>
    void load(Archive&) {}
};

TEST(JsonSerializer, WritesOneMemberPerLineWithoutIndentation) {
    Record record;
    record.name = "tool \"x\"";
    record.count = 3;
    record.ratio = 1.0;
    record.list = {1, 2};
    record.nested.a = 7;
    EXPECT_EQ(JsonSerializer::serialize(record),
              "{\n"
              "\"name\": \"tool \\\"x\\\"\",\n"
              "\"count\": 3,\n"
              "\"ratio\": 1.0,\n"
              "\"list\": [\n"
              "1,\n"
              "2\n"
              "],\n"
              "\"empty\": [],\n"
              "\"nested\": {\n"
              "\"a\": 7\n"
              "}\n"
              "}");
}

TEST(JsonSerializer, DoublesKeepTheirDigits) {
    Record record;
    record.ratio = 0.1;
    const std::string text = JsonSerializer::serialize(record);
    EXPECT_NE(text.find("\"ratio\": 0.1,"), std::string::npos) << text;
    const auto back = JsonSerializer::deserialize<Record>(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ratio, 0.1);
}

TEST(JsonSerializer, RecordWithoutMembersIsEmptyText) {
    EXPECT_EQ(JsonSerializer::serialize(NoMembers()), "");
}

TEST(JsonSerializer, RoundTripFindsMembersByName) {
    Record record;
    record.name = "n";
    record.count = -5;
    record.ratio = 2.5;
    record.list = {4, 5, 6};
    record.nested.a = 9;
    const auto back = JsonSerializer::deserialize<Record>(JsonSerializer::serialize(record));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "n");
    EXPECT_EQ(back->count, -5);
    EXPECT_EQ(back->ratio, 2.5);
    EXPECT_EQ(back->list, (std::vector<int64_t>{4, 5, 6}));
    EXPECT_EQ(back->nested.a, 9);

    const auto reordered = JsonSerializer::deserialize<Record>(
        R"({"nested": {"a": 1}, "empty": [], "list": [], "ratio": 0.5, "count": 2, "name": "r"})");
    ASSERT_NE(reordered, nullptr);
    EXPECT_EQ(reordered->name, "r");
    EXPECT_EQ(reordered->count, 2);
    EXPECT_EQ(reordered->nested.a, 1);
}

TEST(JsonSerializer, ReadingStopsEarlyButKeepsWhatWasRead) {
    const auto partial = JsonSerializer::deserialize<Record>(R"({"name": "only", "ratio": 3.0})");
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->name, "only");
    EXPECT_EQ(partial->count, 0);
    EXPECT_EQ(partial->ratio, 0.0);  // read after the missing member: not reached

    const auto wrong_type = JsonSerializer::deserialize<Record>(R"({"name": 12})");
    ASSERT_NE(wrong_type, nullptr);
    EXPECT_EQ(wrong_type->name, "");
}

TEST(JsonSerializer, TextThatIsNotAnObjectOrArrayGivesNone) {
    for (const char* text : {"", "5", "\"text\"", "null", "{\"name\": ", "not json", "{} trailing"}) {
        EXPECT_EQ(JsonSerializer::deserialize<Record>(text), nullptr) << text;
    }
    EXPECT_NE(JsonSerializer::deserialize<Record>("[]"), nullptr);
    EXPECT_NE(JsonSerializer::deserialize<Record>("{}"), nullptr);
}

// Remote text is refused before parsing when it nests too deep for the parsers' recursion; brackets
// inside strings do not count.
TEST(JsonSerializer, TextNestedDeeperThanSixtyFourLevelsGivesNone) {
    const auto nested = [](int levels, const std::string& inner) {
        return "{\"name\": " + std::string(static_cast<size_t>(levels - 1), '[') + inner +
               std::string(static_cast<size_t>(levels - 1), ']') + "}";
    };
    EXPECT_NE(JsonSerializer::deserialize<Record>(nested(64, "1")), nullptr);
    EXPECT_EQ(JsonSerializer::deserialize<Record>(nested(65, "1")), nullptr);
    EXPECT_EQ(JsonSerializer::deserialize<Record>(std::string(100000, '[')), nullptr);
    EXPECT_NE(JsonSerializer::deserialize<Record>(nested(64, "\"[[[{{{\\\"[[\"")), nullptr);
}

// rapidjson 1.1.0 reads a zero with an exponent or a long fraction through clz(0), which is undefined:
// such text is refused; ordinary zeros and the same digits inside strings are not.
TEST(JsonSerializer, ZerosThatTakeTheSlowPathGiveNone) {
    for (const char* text : {R"({"name": 0e90})", R"({"name": -0.0E-400})", R"({"name": 0E0})",
                             R"({"name": 0.00000000000000000000000})"}) {
        EXPECT_EQ(JsonSerializer::deserialize<Record>(text), nullptr) << text;
    }
    for (const char* text : {R"({"name": 0})", R"({"name": 0.0})", R"({"name": 10e5})", R"({"name": "0e90"})",
                             R"({"name": 1.5e-3})"}) {
        EXPECT_NE(JsonSerializer::deserialize<Record>(text), nullptr) << text;
    }
}

// rapidjson 1.1.0 does not bound the decimal exponent of a number far below 1e-300 and indexes its power
// tables with a wrapped value: such text is refused; small numbers a service may send, and the same digits
// inside strings, are not.
TEST(JsonSerializer, NumbersBelowTheTablesOfThePowersOfTenGiveNone) {
    const std::string zeros(566, '0');
    for (const std::string& text :
         {R"({"name": 0.)" + zeros + "26521461935418927}", R"({"name": 0.)" + zeros + "1}",
          std::string(R"({"name": 1e-400})"), std::string(R"({"name": -2.5E-301})"),
          R"({"name": 0.)" + std::string(400, '0') + "1e50}"}) {
        EXPECT_EQ(JsonSerializer::deserialize<Record>(text), nullptr) << text.substr(0, 40);
    }
    for (const std::string& text :
         {std::string(R"({"name": 1e-299})"), std::string(R"({"name": 0.000001})"),
          std::string(R"({"name": 123456789.5e-300})"), R"({"name": 0.)" + std::string(400, '0') + "1e200}",
          R"({"name": "0.)" + zeros + "1\"}", std::string(R"({"name": 1.7e308})")}) {
        EXPECT_NE(JsonSerializer::deserialize<Record>(text), nullptr) << text.substr(0, 40);
    }
}

}  // namespace
