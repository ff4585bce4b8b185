// The room password's reader: a file only its owner may read, or a line of standard input. What it
// refuses, it names without showing the text; what it takes is the line without its newline.

#include <secret_file.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VELTRANO::MemberWiring {
namespace {

// Runs readSecretFile over files and over standard input, checking both the returned text and the
// refusals. Each table row describes one input. The test body builds it on disk or in a pipe,
// calls the reader once and then compares either the secret or the reason in the error. The secret
// starts as "before", so a refusal that wrote to it would show. Accepted rows for standard input
// also check the bytes left behind, since the next reader of the same stream depends on them.
constexpr const char* kSecret = "s3cret-Text";
// The expected reason of the another_users_file row spells this number out, so the two have to
// change together.
constexpr uid_t kOtherUser = 65534;  // nobody

// For `missing` the test body has no branch, so nothing is created at the path.
enum class Kind { file, missing, directory, fifo, other_owner };

struct FileCase {
    const char* name;
    Kind kind;
    // Content and mode count for the kinds file and other_owner; a directory or fifo gets a fixed
    // mode in the test, so their rows hold an empty text and 0.
    std::string content;
    mode_t mode;
    const char* taken;   // the secret read; nullptr: refused
    const char* reason;  // in the error when refused
    // GoogleTest prints a parameter through this overload, so a failing row is shown by its name
    // rather than by the bytes of the struct.
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class SecretFile : public ::testing::TestWithParam<FileCase> {};

// The kind decides what is put at the path; the checks then split on `taken`, and a row that
// expects a secret returns before the refusal checks.
TEST_P(SecretFile, TakesOneOwnLineAndRefusesTheRestWithItsReason) {
    const FileCase& c = GetParam();
    if (c.kind == Kind::other_owner && ::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user can only be made by root";
    }
    veltrano_test::TempFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string path = folder.file("password");
    if (c.kind == Kind::file || c.kind == Kind::other_owner) {
        // The content is written through this descriptor before the mode is set, so a row with
        // mode 0400 can still be filled.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, c.content.data(), c.content.size()), static_cast<ssize_t>(c.content.size()));
        ASSERT_EQ(::close(fd), 0);
        // The mode given to open is reduced by the umask: with 022, a requested 0660 would become
        // 0640 and the row would test another case.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);  // exactly this mode, whatever the umask
        if (c.kind == Kind::other_owner) {
            ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
        }
    } else if (c.kind == Kind::directory) {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    } else if (c.kind == Kind::fifo) {
        // Nobody opens the fifo for writing, so a reader that opened it in blocking mode would
        // hang here instead of returning its refusal.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }

    std::string secret = "before";
    std::string error;
    const bool is_taken = readSecretFile(path, "password", kRoomPasswordMaxBytes, &secret, &error);
    if (c.taken != nullptr) {
        EXPECT_TRUE(is_taken) << error;
        EXPECT_EQ(secret, c.taken);
        return;
    }
    EXPECT_FALSE(is_taken);
    EXPECT_EQ(secret, "before") << "a refused file changed the secret";
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The error has to carry the path but not the text, so a user can find the file without the
    // password being printed.
    EXPECT_NE(error.find(path), std::string::npos) << "the error does not name the file: " << error;
    EXPECT_EQ(error.find(kSecret), std::string::npos) << "the error shows the secret: " << error;
}

// Neighbouring rows fix the edges of each rule. One line end is stripped, so the secret with "\n"
// is taken while "\n\n" leaves a newline and counts as more than one line. Blanks stay, so " pass
// word " comes back with all 11 characters. The NUL row passes its length of 6, because a plain C
// string would end after "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretFile,
    ::testing::Values(FileCase{"mode_0600", Kind::file, std::string(kSecret) + "\n", 0600, kSecret, ""},
                      FileCase{"mode_0400", Kind::file, std::string(kSecret) + "\n", 0400, kSecret, ""},
                      FileCase{"mode_0640_group_reads", Kind::file, std::string(kSecret) + "\n", 0640,
                               nullptr, "must be readable by its owner only (mode 0600), not 0640"},
                      FileCase{"mode_0644_everyone_reads", Kind::file, std::string(kSecret) + "\n", 0644,
                               nullptr, "must be readable by its owner only (mode 0600), not 0644"},
                      FileCase{"mode_0660_group_writes", Kind::file, std::string(kSecret) + "\n", 0660,
                               nullptr, "must be readable by its owner only (mode 0600), not 0660"},
                      FileCase{"mode_0602_others_write", Kind::file, std::string(kSecret) + "\n", 0602,
                               nullptr, "not 0602"},
                      FileCase{"another_users_file", Kind::other_owner, std::string(kSecret) + "\n", 0600,
                               nullptr, "belongs to another user (uid 65534)"},
                      FileCase{"missing", Kind::missing, "", 0, nullptr, "cannot open the password file"},
                      FileCase{"directory", Kind::directory, "", 0, nullptr, "is not a regular file"},
                      FileCase{"fifo_not_waited_on", Kind::fifo, "", 0, nullptr, "is not a regular file"},
                      FileCase{"empty", Kind::file, "", 0600, nullptr, "is empty"},
                      FileCase{"only_a_newline", Kind::file, "\n", 0600, nullptr, "is empty"},
                      FileCase{"without_newline", Kind::file, kSecret, 0600, kSecret, ""},
                      FileCase{"crlf_line_end", Kind::file, std::string(kSecret) + "\r\n", 0600, kSecret, ""},
                      FileCase{"blanks_are_part_of_it", Kind::file, " pass word \n", 0600, " pass word ", ""},
                      FileCase{"one_newline_stripped_only", Kind::file, std::string(kSecret) + "\n\n", 0600,
                               nullptr, "holds more than one line"},
                      FileCase{"two_lines", Kind::file, std::string(kSecret) + "\nmore\n", 0600, nullptr,
                               "holds more than one line"},
                      FileCase{"nul_byte", Kind::file, std::string("ab\0cd\n", 6), 0600, nullptr,
                               "holds a NUL byte"},
                      FileCase{"one_byte_too_long", Kind::file, std::string(128, 'x') + "\n", 0600, nullptr,
                               "is longer than 127 bytes"},
                      FileCase{"far_too_long", Kind::file, std::string(100000, 'x'), 0600, nullptr,
                               "is longer than 127 bytes"}),
    [](const ::testing::TestParamInfo<FileCase>& tested) { return std::string(tested.param.name); });

// A table entry's secret is a fixed text; the longest one is made here.
TEST(SecretFileLength, TakesTheLongestPasswordWhole) {
    veltrano_test::TempFolder folder;
    // 127 bytes, the longest accepted length; the one_byte_too_long row with 128 is the other side
    // of the same limit.
    const std::string longest(kRoomPasswordMaxBytes, 'x');
    const std::string path = folder.secretFile("password", longest);
    ASSERT_FALSE(path.empty());
    std::string secret;
    std::string error;
    ASSERT_TRUE(readSecretFile(path, "password", kRoomPasswordMaxBytes, &secret, &error)) << error;
    EXPECT_EQ(secret, longest);
}

// Standard input replaced by a pipe holding `input` while the test runs, then given back.
class PipedInput {
public:
    // Any failing step leaves ok() false, and the test asserts ok() before it reads, so it never
    // waits on the real standard input.
    explicit PipedInput(const std::string& input) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        // All of the input is written before anyone reads, so it has to fit into the pipe's buffer
        // or this call would block. The longest row has 312 bytes: 300 fillers, the 11 of the
        // secret and a newline. The write end is closed right after, which lets readers reach the
        // end of input.
        m_is_ok = ::write(fds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
        ::close(fds[1]);
        // Kept so the destructor can put the old input back; if dup fails, m_saved stays negative
        // and standard input is not replaced at all.
        m_saved = ::dup(STDIN_FILENO);
        m_is_ok = m_is_ok && m_saved >= 0 && ::dup2(fds[0], STDIN_FILENO) == STDIN_FILENO;
        ::close(fds[0]);
    }
    ~PipedInput() {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDIN_FILENO);
            ::close(m_saved);
        }
    }
    // A second owner of m_saved would restore and close the same descriptor twice, so copies and
    // moves are ruled out.
    PipedInput(const PipedInput&) = delete;
    PipedInput& operator=(const PipedInput&) = delete;
    PipedInput(PipedInput&&) = delete;
    PipedInput& operator=(PipedInput&&) = delete;

    bool ok() const { return m_is_ok; }

    /** What is left on standard input. */
    static std::string rest() {
        std::string text;
        char buffer[256];
        ssize_t got = 0;
        // Reads the descriptor itself until end of input. Bytes the secret reader had taken beyond
        // its line would be missing here, which is how reading ahead is noticed.
        while ((got = ::read(STDIN_FILENO, buffer, sizeof(buffer))) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int m_saved = -1;
    bool m_is_ok = false;
};

struct InputCase {
    const char* name;
    std::string input;
    const char* taken;  // nullptr: refused
    const char* reason;
    // Compared for accepted rows; a refused row returns no secret and its remainder is not looked
    // at.
    const char* rest;  // what the reader leaves on standard input
    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class SecretFromStandardInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(SecretFromStandardInput, ReadsOneLineAndLeavesTheRest) {
    const InputCase& c = GetParam();
    PipedInput piped(c.input);
    ASSERT_TRUE(piped.ok());
    std::string secret = "before";
    std::string error;
    // The path "-" selects standard input instead of a file of that name.
    const bool is_taken = readSecretFile("-", "password", kRoomPasswordMaxBytes, &secret, &error);
    if (c.taken != nullptr) {
        EXPECT_TRUE(is_taken) << error;
        EXPECT_EQ(secret, c.taken);
        EXPECT_EQ(PipedInput::rest(), c.rest);
        return;
    }
    EXPECT_FALSE(is_taken);
    EXPECT_EQ(secret, "before");
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find(kSecret), std::string::npos) << error;
}

// In the too_long row the secret stands after 300 other characters, so the error check also covers
// the tail of a refused line. In crlf_line_end both "\r" and "\n" are consumed, leaving "next".
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretFromStandardInput,
    ::testing::Values(InputCase{"line_then_commands", std::string(kSecret) + "\njoin owner\nquit\n", kSecret,
                                "", "join owner\nquit\n"},
                      InputCase{"ended_without_newline", kSecret, kSecret, "", ""},
                      InputCase{"crlf_line_end", std::string(kSecret) + "\r\nnext", kSecret, "", "next"},
                      InputCase{"nothing", "", nullptr, "no password on standard input", ""},
                      InputCase{"empty_line", "\n" + std::string(kSecret) + "\n", nullptr,
                                "the password on standard input is empty", ""},
                      InputCase{"too_long", std::string(300, 'y') + kSecret + "\n", nullptr,
                                "the password on standard input is longer than 127 bytes", ""},
                      InputCase{"nul_byte", std::string("ab\0cd\n", 6), nullptr, "holds a NUL byte", ""}),
    [](const ::testing::TestParamInfo<InputCase>& tested) { return std::string(tested.param.name); });

// Two instances that both read standard input take its lines in turn.
TEST(SecretFromStandardInputLines, EachReadTakesTheNextLine) {
    // The second read succeeds only if the first stopped right after its newline.
    PipedInput piped("first-one\nsecond-one\n");
    ASSERT_TRUE(piped.ok());
    std::string first;
    std::string second;
    std::string error;
    ASSERT_TRUE(readSecretFile("-", "password", kRoomPasswordMaxBytes, &first, &error)) << error;
    ASSERT_TRUE(readSecretFile("-", "password", kRoomPasswordMaxBytes, &second, &error)) << error;
    EXPECT_EQ(first, "first-one");
    EXPECT_EQ(second, "second-one");
}

}  // namespace
}  // namespace VELTRANO::MemberWiring
