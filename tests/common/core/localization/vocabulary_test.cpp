// The closed vocabularies of the core: texts to members and back, exactly and case-sensitively, and
// one list of every member however many threads ask for it first.

#include <ActivityTypeUtility.h>
#include <ApiEnvironmentUtility.h>
#include <CountryUtility.h>
#include <FaqContentKeyUtility.h>
#include <LanguageUtility.h>
#include <LockStatusUtility.h>
#include <ManualContentKeyUtility.h>
#include <SessionHistory.h>
#include <TutorialContentKeyUtility.h>
#include <WebContentKeyUtility.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

struct TextCase {
    const char* name;
    std::function<std::string()> answer;
    std::string expected;
};

std::string member(std::optional<Country> country) {
    return country ? CountryUtility::key(*country) : "none";
}

const TextCase kTextCases[] = {
    {"LowerCaseJpIsNoCountry", [] { return member(CountryUtility::value("jp")); }, "none"},
    {"BlankJpIsNoCountry", [] { return member(CountryUtility::value(" JP")); }, "none"},
    {"EmptyIsNoCountry", [] { return member(CountryUtility::value("")); }, "none"},
    {"KrIsKr", [] { return member(CountryUtility::value("KR")); }, "KR"},
    {"ProviderCodeIsNoKey", [] { return member(CountryUtility::value("hvid-kr")); }, "none"},
    {"ProviderCodeGivesKr", [] { return member(CountryUtility::valueFromIdentityProviderCode("hvid-kr")); },
     "KR"},
    {"JpProviderCode", [] { return CountryUtility::identityProviderCode(Country::JP); }, "hvid-jp"},
    {"FaqDeviceError", [] { return FaqContentKeyUtility::queryValue(FaqContentKey::deviceError); },
     "DeviceError"},
    {"ManualAudioDevice", [] { return ManualContentKeyUtility::queryValue(ManualContentKey::audioDevice); },
     "audiodevice"},
    {"LanguageOutsideIsEmpty", [] { return LanguageUtility::key(static_cast<Language>(3)); }, ""},
    {"ApiOutsideIsEmpty", [] { return ApiEnvironmentUtility::key(static_cast<ApiEnvironment>(3)); }, ""},
    {"LockedIsOne", [] { return std::to_string(static_cast<int>(*LockStatusUtility::value("locked"))); },
     "1"},
    {"CapitalLockedIsNone",
     [] { return std::string(LockStatusUtility::contains("Locked") ? "found" : "none"); }, "none"},
    {"DownloadCapitalIsNone",
     [] { return std::string(WebContentKeyUtility::contains("Download") ? "found" : "none"); }, "none"},
    {"TutorialKey", [] { return TutorialContentKeyUtility::key(TutorialContentKey::audioSettings); },
     "audioSettings"},
    {"ActivityKey", [] { return ActivityTypeUtility::key(ActivityType::connectUser); }, "connectUser"},
    {"SortedUserIds",
     [] {
         SessionHistory history;
         history.addRecord(SessionRecord{7, "Jam", {"b", "a"}});
         return history.jsonString();
     },
     "{\n\"records\": [\n{\n\"timestamp\": 7,\n\"roomName\": \"Jam\",\n\"userIds\": "
     "[\n\"a\",\n\"b\"\n]\n}\n]\n}"},
};

class TextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCases, Answer) {
    EXPECT_EQ(GetParam().answer(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, TextCases, ::testing::ValuesIn(kTextCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Vocabulary, TwoThreadsFirstAskingGetOneListWithEachMemberOnce) {
    const std::vector<WebContentKey>* lists[2] = {nullptr, nullptr};
    std::thread first([&] { lists[0] = &WebContentKeyUtility::allCases(); });
    std::thread second([&] { lists[1] = &WebContentKeyUtility::allCases(); });
    first.join();
    second.join();
    ASSERT_EQ(lists[0], lists[1]);
    ASSERT_EQ(lists[0]->size(), 10u);
    int expected = 0;
    for (auto key = begin(WebContentKey{}); key != end(WebContentKey{}); ++key) {
        EXPECT_EQ((*lists[0])[static_cast<std::size_t>(expected)], *key);
        ++expected;
    }
    EXPECT_EQ(expected, 10);
}

TEST(Vocabulary, SessionHistoryGathersUserIdsOnce) {
    SessionHistory history;
    history.addRecord(SessionRecord{1, "A", {"x", "y"}});
    history.addRecord(SessionRecord{2, "B", {"y"}});
    EXPECT_EQ(history.allUserIds(), (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(SessionHistory().jsonString(), "{\n\"records\": []\n}");
}

}  // namespace
