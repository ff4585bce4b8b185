// The application's addresses: scheme and body, plain command words and Base64 join links, query and
// fragment pairs, and the join command's decoded fields.

#include <Base64Codec.h>
#include <UriCommand.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

template <class Kind>
bool is(const std::shared_ptr<UriCommand>& command) {
    return std::dynamic_pointer_cast<Kind>(command) != nullptr;
}

TEST(UriCommandBuilder, TheSchemeAndTheBodyDecideTheKind) {
    struct Case {
        std::string uri;
        std::string path;
        bool any;
    };
    const std::string join = "veltrano2:" + Base64Codec::encode("joingroup?room_id=r1&mode=1");
    const std::vector<Case> cases = {
        {"veltrano2:vstwarn", "vstwarn", false},
        {"veltrano2:vstwarnings", "vstwarnings", true},
        {"veltrano2:login?code=c&state=s", "login", false},
        {"veltrano2:twitterLinked", "twitterLinked", false},
        {join, "joingroup", false},
        {"veltrano2:joingroup?room_id=r1", "", true},  // a join link in plain text is no Base64
        {"VELTRANO2:login", "", true},
        {"https:login", "", true},
        {"veltrano2", "", true},
        {"veltrano2:", "", true},
        {"veltrano2:login\n!", "", true},  // a line break: read as Base64, which it is not
        {"", "", true},
    };
    for (const Case& c : cases) {
        const auto command = UriCommandBuilder::build(c.uri);
        ASSERT_NE(command, nullptr) << c.uri;
        EXPECT_EQ(command->getPath(), c.path) << c.uri;
        EXPECT_EQ(is<AnyUriCommand>(command), c.any) << c.uri;
    }
    EXPECT_TRUE(is<VstWarningCommand>(UriCommandBuilder::build("veltrano2:vstwarn")));
    EXPECT_TRUE(UriCommandBuilder::build("veltrano2:vstwarn")->getQueries().empty());
    EXPECT_TRUE(is<JoinGroupCommand>(UriCommandBuilder::build(join)));
}

TEST(UriCommandBuilder, QueriesAndFragmentsArePairsAsGiven) {
    const auto command = UriCommandBuilder::build("veltrano2:login?code=c%41&state=s#token=t&x:dropped");
    ASSERT_TRUE(is<LoginCommand>(command));
    const auto& login = static_cast<const LoginCommand&>(*command);
    EXPECT_EQ(login.code(), "c%41");
    EXPECT_EQ(login.state(), "s");
    // The fragment "token=t&x" gives one pair; "x" has no "=" and the text after a second ":" is dropped.
    EXPECT_EQ(command->getFragments(), (UriCommand::Pairs{{"token", "t"}}));
    EXPECT_EQ(UriCommandBuilder::createKeyValuePair("a=1&b&c=2=3&a=4&d="),
              (UriCommand::Pairs{{"a", "4"}, {"d", ""}}));
}

TEST(LoginCommand, TheRedirectGivesStateCodeFragmentsAndTheNewUserFlag) {
    const auto command = UriCommandBuilder::build("veltrano2:login?code=c&state=s#k=v");
    ASSERT_TRUE(is<LoginCommand>(command));
    const auto& login = static_cast<const LoginCommand&>(*command);
    EXPECT_EQ(command->getQueries(), (UriCommand::Pairs{{"code", "c"}, {"state", "s"}}));
    EXPECT_EQ(command->getFragments(), (UriCommand::Pairs{{"k", "v"}}));
    EXPECT_EQ(login.isNewUser(), std::nullopt);
    struct NewUserCase {
        std::string query;
        std::optional<bool> expected;
    };
    for (const NewUserCase& c : std::vector<NewUserCase>{{"new_user=true", true},
                                                         {"new_user=True", false},
                                                         {"new_user=", false},
                                                         {"code=x", std::nullopt}}) {
        const auto with =
            std::dynamic_pointer_cast<LoginCommand>(UriCommandBuilder::build("veltrano2:login?" + c.query));
        ASSERT_NE(with, nullptr) << c.query;
        EXPECT_EQ(with->isNewUser(), c.expected) << c.query;
        EXPECT_EQ(with->code(), c.query == "code=x" ? std::optional<std::string>("x") : std::nullopt);
    }
}

std::shared_ptr<JoinGroupCommand> joinWith(const std::string& queries) {
    return std::dynamic_pointer_cast<JoinGroupCommand>(
        UriCommandBuilder::build("veltrano2:" + Base64Codec::encode("joingroup?" + queries)));
}

TEST(JoinGroupCommand, ModeIsZeroToThreeAndTextsArePercentDecodedWithin128Bytes) {
    struct ModeCase {
        std::string mode;
        std::optional<int> expected;
    };
    for (const ModeCase& c : std::vector<ModeCase>{{"mode=2", 2},
                                                   {"mode=2x", 2},
                                                   {"mode= 3", 3},
                                                   {"mode=+1", 1},
                                                   {"mode=4", std::nullopt},
                                                   {"mode=-1", std::nullopt},
                                                   {"mode=", std::nullopt},
                                                   {"other=1", std::nullopt}}) {
        const auto command = joinWith(c.mode);
        ASSERT_NE(command, nullptr) << c.mode;
        EXPECT_EQ(command->mode(), c.expected) << c.mode;
    }
    const auto plus = joinWith("password=a%2Bb+c&room_id=&groupname=" + std::string(128, 'g'));
    EXPECT_EQ(plus->password(), "a+b c");
    EXPECT_EQ(plus->id(), "");
    EXPECT_EQ(plus->groupName(), std::string(128, 'g'));
    EXPECT_EQ(joinWith("groupname=" + std::string(129, 'g'))->groupName(), std::nullopt);
    EXPECT_EQ(joinWith("password=a%zz")->password(), std::nullopt);
    EXPECT_EQ(joinWith("password=a%4")->password(), std::nullopt);
    EXPECT_EQ(joinWith("mode=1")->id(), std::nullopt);
    EXPECT_EQ(joinWith("password=%G1")->password(), std::nullopt);

    const auto link = joinWith("room_id=R&mode=1&password=a%2Bb+c");
    EXPECT_EQ(link->id(), "R");
    EXPECT_EQ(link->mode(), 1);
    EXPECT_EQ(link->password(), "a+b c");
    EXPECT_EQ(link->groupName(), std::nullopt);
    EXPECT_TRUE(link->getFragments().empty());
}

TEST(UriCommandTypeUtility, TheWordsAreExact) {
    EXPECT_EQ(UriCommandTypeUtility::key(UriCommandType::login), "login");
    EXPECT_EQ(UriCommandTypeUtility::key(UriCommandType::twitterLinked), "twitterLinked");
    EXPECT_EQ(UriCommandTypeUtility::key(static_cast<UriCommandType>(4)), "");
    EXPECT_EQ(UriCommandTypeUtility::value("vstwarn"), UriCommandType::vstwarn);
    EXPECT_EQ(UriCommandTypeUtility::value("Login"), std::nullopt);
    EXPECT_EQ(UriCommandTypeUtility::value(""), std::nullopt);
    EXPECT_TRUE(UriCommandTypeUtility::contains("joingroup"));
    EXPECT_EQ(UriCommandTypeUtility::allCases(),
              (std::vector<UriCommandType>{UriCommandType::login, UriCommandType::joingroup,
                                           UriCommandType::twitterLinked, UriCommandType::vstwarn}));
    std::vector<UriCommandType> walked;
    for (UriCommandType type : UriCommandType{}) {
        walked.push_back(type);
        EXPECT_EQ(UriCommandTypeUtility::value(UriCommandTypeUtility::key(type)), type);
    }
    EXPECT_EQ(walked, UriCommandTypeUtility::allCases());
    EXPECT_EQ(Identifier::UriCommand::scheme, "veltrano2");
}

}  // namespace
