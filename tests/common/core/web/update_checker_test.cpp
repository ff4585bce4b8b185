// The version-list check against the local web services, whose lists the stand-in signs itself.

#include <UpdateListStandin.h>
#include <update_checker.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using veltrano_test::PublishedList;
using veltrano_test::UpdateListStandin;
using veltrano_test::WebApiService;
using vt_app::update_checker;

namespace {

constexpr const char* kIdp = "hvid-jp";
constexpr const char* kUntouched = "untouched";

update_checker::update_params params(const std::string& current, const std::string& idp = kIdp) {
    return {UpdateListStandin::baseUri(),    idp, "linux", "update.json", current,
            veltrano_test::kUpdateTestSecret};
}

/** A result whose every field shows whether the check wrote it. */
update_checker::update_result untouched() {
    update_checker::update_result result;
    result.newer = true;
    result.forced = true;
    result.latest_version = kUntouched;
    result.download_uri = kUntouched;
    return result;
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateListStandin::deploy();
        WebApiService::shared().process().clear();
    }
    void TearDown() override { UpdateListStandin::remove(kIdp); }
};

struct UsableCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> versions;
    const char* current;
    bool newer;
    bool forced;
};

const UsableCase kUsableCases[] = {
    {"newer", {{"2.4.0", false}}, "2.3.9", true, false},
    {"numeric not textual comparison", {{"2.3.9", false}}, "2.3.10", false, false},
    {"equal", {{"2.3.9", true}}, "2.3.9", false, false},
    {"three digits are no version", {{"2.3.100", false}}, "2.3.9", false, false},
    {"invalid current version", {{"9.9.9", true}}, "2.3", false, false},
    {"newer forced second entry", {{"2.5.0", false}, {"2.4.0", true}}, "2.3.0", true, true},
    {"forced entry not newer", {{"2.5.0", false}, {"2.3.0", true}}, "2.3.0", true, false},
    {"forced first entry", {{"10.0.0", true}}, "9.99.99", true, true},
};

void PrintTo(const UsableCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateCheckerUsableListTest : public UpdateCheckerTest,
                                    public ::testing::WithParamInterface<UsableCase> {};

TEST_P(UpdateCheckerUsableListTest, ComparesTheNewestListedVersionNumerically) {
    const UsableCase& c = GetParam();
    PublishedList list;
    list.versions = c.versions;
    UpdateListStandin::publish(kIdp, list);
    update_checker checker(params(c.current));
    update_checker::update_result result = untouched();
    ASSERT_EQ(checker.do_check(result), 0);
    EXPECT_EQ(result.newer, c.newer);
    EXPECT_EQ(result.forced, c.forced);
    EXPECT_EQ(result.latest_version, c.versions.front().first);
    EXPECT_EQ(result.download_uri, veltrano_test::kUpdateTestDownload);
}

INSTANTIATE_TEST_SUITE_P(Lists, UpdateCheckerUsableListTest, ::testing::ValuesIn(kUsableCases),
                         [](const auto& test_info) {
                             std::string name = test_info.param.name;
                             for (char& ch : name) {
                                 if (std::isalnum(static_cast<unsigned char>(ch)) == 0) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(UpdateCheckerTest, RequestsTheListOfItsProviderAndPlatformWithoutHeaderLines) {
    PublishedList list;
    list.versions = {{"2.4.0", false}};
    UpdateListStandin::publish(kIdp, list);
    update_checker checker(params("2.3.0"));
    update_checker::update_result result;
    ASSERT_EQ(checker.do_check(result), 0);
    const auto requests = WebApiService::shared().process().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/system/config/hvid-jp/linux/update.json");
    EXPECT_EQ(requests[0].query, "");
    EXPECT_TRUE(WebApiService::ownLines(requests[0]).empty());
}

TEST_F(UpdateCheckerTest, UnusableListsAnswerMinusTwoAndLeaveTheResult) {
    struct Case {
        const char* name;
        PublishedList list;
    };
    auto signed_list = [](auto change) {
        PublishedList list;
        list.versions = {{"2.4.0", true}};
        change(list);
        return list;
    };
    const Case cases[] = {
        {"digest over another address",
         signed_list([](PublishedList& l) { l.hash_download_uri = "https://elsewhere.test/"; })},
        {"digest over another platform", signed_list([](PublishedList& l) { l.hash_platform = "win"; })},
        {"another secret", signed_list([](PublishedList& l) { l.secret = "not-the-secret"; })},
        {"another platform", signed_list([](PublishedList& l) { l.platform = "win"; })},
        {"empty platform", signed_list([](PublishedList& l) { l.platform = ""; })},
        {"empty list", signed_list([](PublishedList& l) { l.versions.clear(); })},
        {"forced flag as a string", signed_list([](PublishedList& l) { l.forced_as_string = true; })},
    };
    for (const Case& c : cases) {
        UpdateListStandin::publish(kIdp, c.list);
        update_checker checker(params("2.3.0"));
        update_checker::update_result result = untouched();
        EXPECT_EQ(checker.do_check(result), update_checker::kUnusableList) << c.name;
        EXPECT_EQ(result.latest_version, kUntouched) << c.name;
        EXPECT_EQ(result.download_uri, kUntouched) << c.name;
    }

    const std::string good = [] {
        PublishedList list;
        list.versions = {{"2.4.0", false}};
        return UpdateListStandin::publish(kIdp, list);
    }();
    ASSERT_FALSE(good.empty());
    auto without = [&good](const std::string& member) {
        picojson::value root;
        picojson::parse(root, good);
        root.get<picojson::object>().erase(member);
        return root.serialize();
    };
    const std::string raw_cases[] = {
        without("platform"),
        without("hash"),
        without("download_uri"),
        without("version_list"),
        "not json",
        "[]",
        good.substr(0, good.size() - 1),
        R"({"platform":"linux","download_uri":"","hash":"","version_list":[{"version_number":2}]})",
        R"({"platform":"linux","download_uri":"","hash":"","version_list":["2.4.0"]})",
    };
    for (const std::string& body : raw_cases) {
        UpdateListStandin::publishRaw(kIdp, body);
        update_checker checker(params("2.3.0"));
        update_checker::update_result result = untouched();
        EXPECT_EQ(checker.do_check(result), update_checker::kUnusableList) << body;
        EXPECT_EQ(result.latest_version, kUntouched) << body;
    }
}

TEST_F(UpdateCheckerTest, TransportAnswersPassThroughAndLeaveTheResult) {
    update_checker::update_result result = untouched();
    UpdateListStandin::remove(kIdp);
    EXPECT_EQ(update_checker(params("2.3.0")).do_check(result), -404);
    UpdateListStandin::publishRaw(kIdp, "{}", 503);
    EXPECT_EQ(update_checker(params("2.3.0")).do_check(result), -503);
    // Another provider's folder holds no list.
    EXPECT_EQ(update_checker(params("2.3.0", "hvid-kr")).do_check(result), -404);
    // Not https: nothing is sent.
    update_checker::update_params plain = params("2.3.0");
    plain.base_uri = "http://127.0.0.1:1/system/config/";
    EXPECT_EQ(update_checker(plain).do_check(result), -1);
    EXPECT_EQ(result.latest_version, kUntouched);
    EXPECT_EQ(result.download_uri, kUntouched);
    EXPECT_TRUE(result.newer);
}

TEST_F(UpdateCheckerTest, GivesUpAfterFiveSeconds) {
    PublishedList list;
    list.versions = {{"2.4.0", false}};
    UpdateListStandin::publish(kIdp, list, 200, 7.0);
    update_checker::update_result result = untouched();
    EXPECT_EQ(update_checker(params("2.3.0")).do_check(result), -1);
    EXPECT_EQ(result.latest_version, kUntouched);
}

// A published list could otherwise make the download prompt open any scheme, a local file included.
TEST_F(UpdateCheckerTest, OnlyAnHttpsDownloadAddressReplacesTheBuiltInOne) {
    struct Case {
        const char* address;
        bool taken;
    };
    const Case cases[] = {
        {"https://downloads.test/new/", true}, {"http://downloads.test/new/", false},
        {"file:///usr/bin/veltrano", false},   {"HTTPS://downloads.test/", false},
        {"javascript:alert(1)", false},        {"", false},
    };
    for (const Case& c : cases) {
        PublishedList list;
        list.download_uri = c.address;
        list.versions = {{"2.4.0", false}};
        UpdateListStandin::publish(kIdp, list);
        update_checker checker(params("2.3.0"));
        update_checker::update_result result;
        result.download_uri = "https://built-in.test/play/dl/";
        ASSERT_EQ(checker.do_check(result), 0) << c.address;
        EXPECT_EQ(result.download_uri, c.taken ? std::string(c.address) : "https://built-in.test/play/dl/")
            << c.address;
        EXPECT_TRUE(result.newer);
    }
}

TEST(UpdateCheckerVersions, ReadsOnlyThreeFieldsOfOneOrTwoDigits) {
    struct Case {
        const char* text;
        bool valid;
        int32_t numbers[3];
    };
    const Case cases[] = {
        {"2.3.10", true, {2, 3, 10}},    {"0.0.0", true, {0, 0, 0}},    {"99.99.99", true, {99, 99, 99}},
        {"2.3.100", false, {2, 3, 100}}, {"2.3", false, {2, 3, -1}},    {"2.3.4.5", false, {2, 3, 4}},
        {"v2.3.4", false, {-1, 3, 4}},   {" 2.3.4", false, {-1, 3, 4}}, {"2..4", false, {2, -1, 4}},
        {"", false, {-1, -1, -1}},       {"2.3.4 ", false, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_checker::check_version_string(c.text), c.valid) << c.text;
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(update_checker::get_version_number(i, c.text), c.numbers[i]) << c.text << " " << i;
        }
        EXPECT_EQ(update_checker::get_version_number(3, c.text), -1);
    }
}

}  // namespace
