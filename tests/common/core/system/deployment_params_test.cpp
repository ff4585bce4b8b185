// Deployment parameters come from the settings file the process names, and nothing else.

#include <DeploymentParams.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class DeploymentParamsTest : public ::testing::Test {
protected:
    void TearDown() override { qlconstparam::setDeploymentFile(""); }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_folder.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    veltrano_test::TempFolder m_folder;
};

TEST_F(DeploymentParamsTest, NamedTextsAreReadAndEverythingElseIsEmpty) {
    ASSERT_TRUE(m_folder.made());
    qlconstparam::setDeploymentFile(write(
        "params.json", R"({"response_secret":"00FF","trusted_CAs":"/tmp/ca.pem","count":3,"flag":true})"));
    EXPECT_EQ(qlconstparam::GetParam("response_secret"), "00FF");
    EXPECT_EQ(qlconstparam::GetParam("trusted_CAs"), "/tmp/ca.pem");
    EXPECT_EQ(qlconstparam::GetParam("count"), "") << "only texts are parameters";
    EXPECT_EQ(qlconstparam::GetParam("flag"), "");
    EXPECT_EQ(qlconstparam::GetParam("request_secret"), "") << "not in the file";
    EXPECT_EQ(qlconstparam::GetParam(""), "");
}

TEST_F(DeploymentParamsTest, APositiveNumberIsWholeDigitsAboveZeroElseNone) {
    ASSERT_TRUE(m_folder.made());
    qlconstparam::setDeploymentFile(write("params.json", R"({"one":"1","big":"9223372036854775807",
        "over":"9223372036854775808","zero":"0","negative":"-5","plus":"+5","blank":" 5","fraction":"2.5",
        "word":"ten","empty":"","number":7})"));
    EXPECT_EQ(qlconstparam::GetPositiveParam("one"), 1U);
    EXPECT_EQ(qlconstparam::GetPositiveParam("big"), 9223372036854775807ULL);
    for (const char* name :
         {"over", "zero", "negative", "plus", "blank", "fraction", "word", "empty", "number", "missing"}) {
        EXPECT_EQ(qlconstparam::GetPositiveParam(name), std::nullopt) << name;
    }
}

struct BadFileCase {
    const char* name;
    const char* text;  // nullptr: no file at all
};

class DeploymentParamsBadFile : public DeploymentParamsTest,
                                public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(DeploymentParamsBadFile, GivesEmptyTexts) {
    ASSERT_TRUE(m_folder.made());
    const std::string path =
        GetParam().text != nullptr ? write("params.json", GetParam().text) : m_folder.file("missing.json");
    qlconstparam::setDeploymentFile(path);
    EXPECT_EQ(qlconstparam::GetParam("response_secret"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DeploymentParamsBadFile,
                         ::testing::Values(BadFileCase{"Missing", nullptr}, BadFileCase{"Empty", ""},
                                           BadFileCase{"NotJson", "response_secret=00FF"},
                                           BadFileCase{"Truncated", R"({"response_secret":"00)"},
                                           BadFileCase{"Array", R"(["response_secret","00FF"])"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(DeploymentParamsTest, SettingTheFileAgainReadsItAgain) {
    ASSERT_TRUE(m_folder.made());
    const std::string path = write("params.json", R"({"realm":"one"})");
    qlconstparam::setDeploymentFile(path);
    EXPECT_EQ(qlconstparam::GetParam("realm"), "one");
    write("params.json", R"({"realm":"two"})");
    EXPECT_EQ(qlconstparam::GetParam("realm"), "one") << "read once per setting";
    qlconstparam::setDeploymentFile(path);
    EXPECT_EQ(qlconstparam::GetParam("realm"), "two");
}

TEST(DebugModeForLocalNetwork, IsOffUntilSet) {
    EXPECT_EQ(VELTRANO::debugModeForLocalNetwork(), 0);
    VELTRANO::setDebugModeForLocalNetwork(1);
    EXPECT_EQ(VELTRANO::debugModeForLocalNetwork(), 1);
    VELTRANO::setDebugModeForLocalNetwork(0);
}

}  // namespace
