// veltrano-member's command line: each malformed or missing option is refused with its reason and
// status 2 before anything starts.

#include "../loopback/program_run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace veltrano_test {
namespace {

// Standard input is empty, as for a member started without a terminal: a read of it ends at once.
ProgramRun runMember(const std::vector<std::string>& args) {
    // With sh -c, the first word after the script becomes $0 and the rest become $@. So
    // runMember({"--help"}) runs the member program with --help alone. The quotes keep each
    // argument whole, spaces included, and exec puts the program in the shell's place, so the
    // status is the program's own.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" </dev/null", VELTRANO_MEMBER_PROGRAM};
    shell.insert(shell.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shell);
}

// A full set of required options, so that a case fails for its extra option and not for a missing
// one. The token file does not exist, yet the password file cases still expect the password's
// reason.
const std::vector<std::string> kRequired = {
    "--service", "127.0.0.1:9",  "--client-id",  "c",      "--user-id",
    "u",         "--token-file", "/nonexistent", "--room", "r"};

struct BadCase {
    const char* name;
    std::vector<std::string> extra;
    // Looked for as a part of the output. Many cases stop at "expected", which leaves the rest of
    // the wording free to change.
    const char* reason;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class MemberOptionsBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(MemberOptionsBad, RefusedWithItsReason) {
    const BadCase& c = GetParam();
    std::vector<std::string> args = kRequired;
    // The extra options go last. The case missing_value needs this: --tone must be the final word,
    // with nothing after it to be taken as its value.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = runMember(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage:"), std::string::npos);
}

// Each row breaks one rule. In service_without_port a well-formed --service comes earlier on the
// command line, and the second one must still be refused. The case no_password_on_standard_input
// depends on runMember's /dev/null, where a read ends at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberOptionsBad,
    ::testing::Values(
        BadCase{"unknown", {"--bogus", "1"}, "unknown option --bogus"},
        BadCase{"own_loopback_address", {"--local-address", "127.0.0.1"}, "for --local-address: expected"},
        BadCase{"not_an_address", {"--local-address", "host"}, "for --local-address: expected"},
        BadCase{"resolve_without_address", {"--resolve", "rendezvous.test"}, "for --resolve: expected"},
        BadCase{"resolve_bad_address", {"--resolve", "a=b"}, "for --resolve: expected"},
        BadCase{"service_without_port", {"--service", "127.0.0.1"}, "for --service: expected"},
        BadCase{"too_many_members", {"--expect-members", "12"}, "for --expect-members: expected"},
        BadCase{"frames_too_small", {"--frames", "8"}, "for --frames: expected"},
        BadCase{"codec_out_of_range", {"--codec", "5"}, "for --codec: expected"},
        BadCase{"rate", {"--rate", "32000"}, "for --rate: expected"},
        BadCase{"missing_value", {"--tone"}, "--tone needs a value"},
        BadCase{"jitter_too_long", {"--jitter-ms", "501"}, "for --jitter-ms: expected"},
        BadCase{"loss_above_half", {"--drop-percent", "51"}, "for --drop-percent: expected"},
        BadCase{"report_every_zero", {"--report-every", "0"}, "for --report-every: expected"},
        BadCase{"record_without_path", {"--record", ""}, "for --record: expected"},
        BadCase{"password_on_the_command_line",
                {"--password", "pw"},
                "--password puts the password where every user can read it: use --password-file FILE (or - "
                "for standard input)"},
        BadCase{"missing_password_file",
                {"--password-file", "/nonexistent/password"},
                "cannot open the password file /nonexistent/password"},
        BadCase{"no_password_on_standard_input", {"--password-file", "-"}, "no password on standard input"}),
    [](const ::testing::TestParamInfo<BadCase>& tested) { return std::string(tested.param.name); });

// The program reads the password file before anything starts and refuses one that others may read.
TEST(MemberOptions, PasswordFileOthersMayReadIsRefused) {
    TempFolder folder;
    const std::string path = folder.secretFile("password", "Never-Shown-8812");
    ASSERT_FALSE(path.empty());
    // Opens the file to group and others after it was written. chmod sets the exact mode whatever
    // the umask is, so the 0644 in the expected message is certain.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    std::vector<std::string> args = kRequired;
    args.insert(args.end(), {"--password-file", path});
    const ProgramRun run = runMember(args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("the password file " + path +
                              " must be readable by its owner only (mode 0600), not 0644"),
              std::string::npos)
        << run.output;
    // The password is an unusual text, so finding it anywhere in the output can only mean that the
    // program printed it.
    EXPECT_EQ(run.output.find("Never-Shown-8812"), std::string::npos) << run.output;
}

// The access token is held to the password file's rules before anything starts: a file the program's
// user alone may read, one line. Each refusal names the file and never shows the token.
struct TokenCase {
    const char* name;
    const char* content;  // nullptr: no file at all
    // Not used when there is no file.
    mode_t mode;
    // Passes "-" in place of the path, although the file is still made.
    bool as_standard_input;
    const char* reason;  // "{}" stands for the file's path
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

class MemberTokenFileBad : public ::testing::TestWithParam<TokenCase> {};

TEST_P(MemberTokenFileBad, RefusedWithItsReason) {
    const TokenCase& c = GetParam();
    TempFolder folder;
    std::string path = folder.file("token");
    if (c.content != nullptr) {
        path = folder.secretFile("token", c.content);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    // Not built from kRequired, which already names a token file.
    std::vector<std::string> args = {"--service", "127.0.0.1:9", "--client-id", "c",           "--user-id",
                                     "u",         "--room",      "r",           "--token-file"};
    args.push_back(c.as_standard_input ? std::string("-") : path);
    const ProgramRun run = runMember(args);
    std::string reason = c.reason;
    // Puts the real path, known only at run time, into the expected text: "cannot open the access
    // token file {}" ends in the path of this test's folder. A reason without the mark, as in
    // standard_input, stays as it is.
    if (const size_t at = reason.find("{}"); at != std::string::npos) {
        reason.replace(at, 2, path);
    }
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Never-Shown-Token"), std::string::npos) << run.output;
}

// The first three rows each give a different right to someone other than the owner: 0644, 0640 and
// 0602. The later rows with a file use 0600, so the mode cannot be what they are refused for.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberTokenFileBad,
    ::testing::Values(
        TokenCase{"others_may_read", "Never-Shown-Token", 0644, false,
                  "the access token file {} must be readable by its owner only (mode 0600), not 0644"},
        TokenCase{"group_may_read", "Never-Shown-Token", 0640, false,
                  "the access token file {} must be readable by its owner only (mode 0600), not 0640"},
        TokenCase{"others_may_write", "Never-Shown-Token", 0602, false,
                  "the access token file {} must be readable by its owner only (mode 0600), not 0602"},
        TokenCase{"missing", nullptr, 0, false, "cannot open the access token file {}"},
        TokenCase{"empty", "", 0600, false, "the access token file {} is empty"},
        TokenCase{"two_lines", "Never-Shown-Token\nsecond", 0600, false,
                  "the access token file {} holds more than one line"},
        TokenCase{"standard_input", "Never-Shown-Token", 0600, true,
                  "--token-file takes a file: the access token is read again from it on every refresh"}),
    [](const ::testing::TestParamInfo<TokenCase>& tested) { return std::string(tested.param.name); });

TEST(MemberOptions, RequiredOptionsAreNamed) {
    // The room and the token file are left out too, but only the missing user id has to be named.
    const ProgramRun run = runMember({"--service", "127.0.0.1:9", "--client-id", "c"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("--user-id is required"), std::string::npos) << run.output;
}

TEST(MemberOptions, HelpListsTheOptions) {
    // Help must work without the required options and end with 0, unlike the refusals above. The
    // list is a selection of options, not all of them.
    const ProgramRun run = runMember({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option :
         {"--service", "--password-file", "--local-address", "--expect-members", "--seconds", "--hold",
          "--jitter-ms", "--drop-percent", "--impair-join", "--record", "--report-every"}) {
        EXPECT_NE(run.output.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace veltrano_test
