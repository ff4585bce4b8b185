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

TEST(Appendage, MakeWritesFourBytesThatParseBack) {
    struct MakeCase {
        APPENDAGE_DATA flags;
        uint8_t byte;
    };
    for (const MakeCase& c : {MakeCase{{1, 1}, 3}, MakeCase{{1, 0}, 2}, MakeCase{{0, 1}, 1},
                              MakeCase{{0, 0}, 0}, MakeCase{{7, 0}, 2}}) {
        std::vector<uint8_t> buffer(8, 0xEE);
        ASSERT_EQ(appendage_make_data(buffer.data(), buffer.size(), &c.flags), 4U);
        EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 2, 1, c.byte, 0, 0, 0, 0}));
        APPENDAGE_DATA read{9, 9};
        ASSERT_TRUE(appendage_parse_data(buffer.data(), 4, &read));
        EXPECT_EQ(read.flag1, c.flags.flag1 != 0 ? 1 : 0);
        EXPECT_EQ(read.flag2, c.flags.flag2 != 0 ? 1 : 0);
    }
}

TEST(Appendage, MakeRefusesASmallBufferOrMissingArguments) {
    const APPENDAGE_DATA flags{1, 1};
    std::vector<uint8_t> buffer(3, 0xEE);
    EXPECT_EQ(appendage_make_data(buffer.data(), buffer.size(), &flags), 0U);
    EXPECT_EQ(buffer, std::vector<uint8_t>(3, 0xEE)) << "nothing written";
    std::vector<uint8_t> room(4, 0xEE);
    EXPECT_EQ(appendage_make_data(nullptr, 4, &flags), 0U);
    EXPECT_EQ(appendage_make_data(room.data(), room.size(), nullptr), 0U);
    EXPECT_EQ(room, std::vector<uint8_t>(4, 0xEE));
}

}  // namespace
