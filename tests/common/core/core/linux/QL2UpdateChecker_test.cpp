#include <QL2UpdateChecker.h>
#include <UpdateListStandin.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using VELTRANO::QL2UpdateChecker;
using veltrano_test::PublishedList;
using veltrano_test::UpdateListStandin;

namespace {

class QL2UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override { UpdateListStandin::deploy(); }
    void TearDown() override { UpdateListStandin::remove("hvid-kr"); }

    static std::shared_ptr<VELTRANO::UpdateInfo> check(
        std::optional<std::string> base = UpdateListStandin::baseUri(),
        std::optional<std::string> secret = std::string(veltrano_test::kUpdateTestSecret)) {
        return QL2UpdateChecker::checkUpdate(base, std::string("hvid-kr"), std::string("linux"),
                                             std::string("update.json"), std::string("2.3.0"), secret);
    }
};

TEST_F(QL2UpdateCheckerTest, PassesOnTheListsFindingsWhateverTheVersion) {
    PublishedList list;
    list.versions = {{"2.4.0", false}, {"2.3.5", true}};
    UpdateListStandin::publish("hvid-kr", list);
    auto info = check();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->latestVersion(), "2.4.0");
    EXPECT_TRUE(info->isMandatory());
    EXPECT_EQ(info->downloadUri(), veltrano_test::kUpdateTestDownload);

    // Not newer still gives the record (the newer flag is not passed on).
    list.versions = {{"2.2.0", false}};
    list.download_uri = "http://downloads.test/";
    UpdateListStandin::publish("hvid-kr", list);
    info = check();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->latestVersion(), "2.2.0");
    EXPECT_FALSE(info->isMandatory());
    EXPECT_EQ(info->downloadUri(), "");
}

TEST_F(QL2UpdateCheckerTest, NothingForAMissingArgumentOrAFailedCheck) {
    PublishedList list;
    list.versions = {{"2.4.0", false}};
    UpdateListStandin::publish("hvid-kr", list);
    ASSERT_TRUE(check());
    EXPECT_FALSE(check(std::nullopt));
    EXPECT_FALSE(check(UpdateListStandin::baseUri(), std::nullopt));
    EXPECT_FALSE(QL2UpdateChecker::checkUpdate(
        UpdateListStandin::baseUri(), std::nullopt, std::string("linux"), std::string("update.json"),
        std::string("2.3.0"), std::string(veltrano_test::kUpdateTestSecret)));
    EXPECT_FALSE(check(UpdateListStandin::baseUri(), std::string("wrong secret")));
    UpdateListStandin::remove("hvid-kr");
    EXPECT_FALSE(check());
}

}  // namespace
