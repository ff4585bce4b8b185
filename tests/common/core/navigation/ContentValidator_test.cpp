#include <ContentHash.h>
#include <ContentValidator.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace VELTRANO;
using veltrano_test::TempFolder;

namespace {

// Three page files and their SHA-256 digests (taken with sha256sum, not with the code under test).
constexpr const char* kIndex = "<html>system</html>";
constexpr const char* kIndexDigest = "08ce9ca6de156088ad912491a01fb3f2573a043ec2a3a41a0c3bf0e86e116626";
constexpr const char* kPolyfills = "polyfills();";
constexpr const char* kPolyfillsDigest = "8d5c59ed1686090ae99841c95aaf651f6c473a598b015dd9bdaa7b77f43962df";
constexpr const char* kScript = "index();";
constexpr const char* kScriptDigest = "51eb8df22f6f8498c4270842f53f135912bc25ecad87c83a6d6978f45cfa5cd1";

constexpr const char* kTool = "93166F10-210C-4F72-B409-BBD33A9E24AA";

class ContentValidatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        std::filesystem::create_directories(m_folder.path() / "assets");
        write("index.html", kIndex);
        write("assets/polyfills-legacy.js", kPolyfills);
        write("assets/index-legacy.js", kScript);
        write("assets/other.js", "other();");
        m_table = {{kTool,
                    {{"index.html", kIndexDigest},
                     {"assets/polyfills-legacy.js", kPolyfillsDigest},
                     {"assets/index-legacy.js", kScriptDigest}}},
                   {"EMPTY-TOOL", {}}};
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder.path() / name, std::ios::binary | std::ios::trunc) << text;
    }
    std::string dir() const { return m_folder.path().string(); }
    std::string path(const std::string& name) const { return m_folder.file(name); }
    bool check(const std::string& requested, const std::string& tool = kTool) const {
        return ContentValidator::validateContents(m_table, dir(), requested, tool);
    }

    TempFolder m_folder{"veltrano-content"};
    ContentHash::Table m_table;
};

TEST_F(ContentValidatorTest, UntouchedPagesPassForEveryListedFileAndOnlyThose) {
    struct Case {
        std::string requested;
        bool expected;
    };
    const Case cases[] = {
        {"index.html", true},
        {"assets/polyfills-legacy.js", true},
        {"assets/index-legacy.js", true},
        {"./index.html", true},
        {"assets/../index.html", true},
        {"assets/other.js", false},
        {"missing.html", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check(c.requested.empty() ? dir() + "/no-such" : dir() + "/" + c.requested), c.expected)
            << c.requested;
    }
}

TEST_F(ContentValidatorTest, LinksToAListedFileAreThatFile) {
    const std::filesystem::path outside = m_folder.path() / "elsewhere";
    std::filesystem::create_directories(outside);
    std::filesystem::create_symlink(path("index.html"), outside / "soft.html");
    std::filesystem::create_hard_link(path("assets/index-legacy.js"), outside / "hard.js");
    EXPECT_TRUE(check((outside / "soft.html").string()));
    EXPECT_TRUE(check((outside / "hard.js").string()));
}

TEST_F(ContentValidatorTest, OneChangedByteRefusesEveryRequestOfTheTool) {
    write("assets/index-legacy.js", "index():");
    for (const char* requested : {"index.html", "assets/polyfills-legacy.js", "assets/index-legacy.js"}) {
        EXPECT_FALSE(check(path(requested))) << requested;
    }
}

TEST_F(ContentValidatorTest, AMissingOrUnreadableListedFileRefuses) {
    std::filesystem::remove(path("assets/polyfills-legacy.js"));
    EXPECT_FALSE(check(path("index.html")));
    write("assets/polyfills-legacy.js", kPolyfills);
    ASSERT_TRUE(check(path("index.html")));
    if (::geteuid() != 0) {  // root reads whatever the mode says
        std::filesystem::permissions(path("assets/polyfills-legacy.js"), std::filesystem::perms::none);
        EXPECT_FALSE(check(path("index.html")));
    }
    // A listed "file" that is a folder cannot be read as one.
    std::filesystem::remove(path("assets/polyfills-legacy.js"));
    std::filesystem::create_directories(path("assets/polyfills-legacy.js"));
    EXPECT_FALSE(check(path("index.html")));
}

TEST_F(ContentValidatorTest, UnknownEmptyOrListlessToolsAreRefused) {
    for (const char* tool : {"", "NO-SUCH-TOOL", "93166f10-210c-4f72-b409-bbd33a9e24aa", "EMPTY-TOOL"}) {
        EXPECT_FALSE(check(path("index.html"), tool)) << tool;
    }
}

TEST_F(ContentValidatorTest, DigestsCompareAsExactLowerCaseText) {
    EXPECT_TRUE(ContentValidator::validate(path("index.html"), kIndexDigest));
    std::string upper = kIndexDigest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_FALSE(ContentValidator::validate(path("index.html"), upper));
    EXPECT_FALSE(ContentValidator::validate(path("index.html"), std::string(kIndexDigest) + "\n"));
    EXPECT_FALSE(ContentValidator::validate(path("index.html"), ""));
    EXPECT_FALSE(ContentValidator::validate(path("missing.html"), kIndexDigest));
    // The digest of an empty file is still a digest.
    write("empty", "");
    EXPECT_TRUE(ContentValidator::validate(
        path("empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    m_table[kTool][0].digest = upper;
    EXPECT_FALSE(check(path("index.html")));
}

TEST_F(ContentValidatorTest, TheBuiltInTableRefusesPagesItDoesNotList) {
    // Whatever the build's table holds, these fixture files are not the shipped pages.
    EXPECT_FALSE(ContentValidator::validateContents(dir(), path("index.html"), kTool));
    EXPECT_FALSE(ContentValidator::validateContents(dir(), path("index.html"), ""));
    for (const auto& [tool, entries] : ContentHash::table) {
        EXPECT_FALSE(entries.empty()) << tool;
        for (const ContentHashEntry& entry : entries) {
            EXPECT_EQ(entry.digest.size(), 64u) << tool << " " << entry.path;
            EXPECT_EQ(entry.digest.find_first_not_of("0123456789abcdef"), std::string::npos) << entry.path;
        }
    }
}

}  // namespace
