// The flags entry of a room link's appendage, found behind the text and other entries.

#include <RoomAppendage.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct AppendageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool found;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
};

void PrintTo(const AppendageCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendageTest : public ::testing::TestWithParam<AppendageCase> {};

TEST_P(AppendageTest, FindsTheFlagsEntry) {
    const AppendageCase& c = GetParam();
    APPENDAGE_DATA data{9, 9};
    EXPECT_EQ(appendage_parse_data(c.bytes.data(), c.bytes.size(), &data), c.found);
    if (c.found) {
        EXPECT_EQ(data.flag1, c.flag1);
        EXPECT_EQ(data.flag2, c.flag2);
    } else {
        EXPECT_EQ(data.flag1, 9) << "the output is written only on success";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppendageTest,
    ::testing::Values(AppendageCase{"FlagsBehindText", {'r', 'o', 'o', 'm', 0, 2, 1, 0x02}, true, 1, 0},
                      AppendageCase{"BothFlags", {0, 2, 1, 0x03}, true, 1, 1},
                      AppendageCase{"SecondFlagOnly", {0, 2, 1, 0x01}, true, 0, 1},
                      AppendageCase{"HigherBitsIgnored", {0, 2, 1, 0xFC}, true, 0, 0},
                      AppendageCase{"OtherEntryFirst", {'a', 0, 1, 2, 'x', 'y', 2, 1, 0x02}, true, 1, 0},
                      AppendageCase{"FlagsOfOtherLength", {'a', 0, 2, 2, 1, 2}, false},
                      AppendageCase{"ShorterThanFour", {0, 2, 1}, false},
                      AppendageCase{"TextWithoutEnd", {'a', 'b', 'c', 'd', 2, 1, 3}, false},
                      AppendageCase{"ValuePastTheEnd", {'a', 0, 2, 1}, false},
                      AppendageCase{"EntryLongerThanTheRest", {'a', 0, 1, 9, 2, 1, 3}, false},
                      AppendageCase{"NoFlagsEntry", {'a', 0, 1, 1, 7, 0, 0}, false},
                      // The engine hands over the whole zero-filled field: empty entries up to its end.
                      AppendageCase{"ZeroPadding", std::vector<uint8_t>(256, 0), false}),
    [](const ::testing::TestParamInfo<AppendageCase>& tested) { return std::string(tested.param.name); });

TEST(Appendage, MissingArgumentsAreRefused) {
    const uint8_t bytes[] = {0, 2, 1, 3};
    APPENDAGE_DATA data{};
    EXPECT_FALSE(appendage_parse_data(nullptr, sizeof(bytes), &data));
    EXPECT_FALSE(appendage_parse_data(bytes, sizeof(bytes), nullptr));
}

}  // namespace
