// The build's digest table against the pages as shipped: every tool folder is listed with its three
// files, each digest the one openssl computes for the file.

#include <ContentHash.h>
#include <ShellConfig.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::string opensslDigest(const std::filesystem::path& file) {
    const std::string command = "openssl dgst -sha256 -r '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    std::array<char, 256> line{};
    if (!pipe || std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) == nullptr) {
        return std::string();
    }
    const std::string text = line.data();
    return text.substr(0, text.find(' '));
}

TEST(ContentTable, ListsEveryShippedToolFileWithItsDigest) {
    const std::filesystem::path pages = VELTRANO_TEST_PAGES_DIR;
    const auto& table = VELTRANO::ContentHash::table;
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pages)) {
        if (!entry.is_directory()) {
            continue;
        }
        ++folders;
        const std::string tool = entry.path().filename().string();
        const auto found = table.find(tool);
        ASSERT_NE(found, table.end()) << tool;
        // The three files every page has, then the page's section scripts; nothing else.
        const std::vector<std::string>& common = VELTRANO2::toolPageFiles();
        ASSERT_GE(found->second.size(), common.size()) << tool;
        std::size_t shipped = 0;
        for (const auto& file_entry : std::filesystem::recursive_directory_iterator(entry.path())) {
            shipped += file_entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(found->second.size(), shipped) << tool;
        for (std::size_t i = 0; i < found->second.size(); ++i) {
            const auto& [file, digest] = found->second[i];
            if (i < common.size()) {
                EXPECT_EQ(file, common[i]);
            } else {
                EXPECT_TRUE(VELTRANO2::isToolPageFile(file)) << file;
            }
            EXPECT_EQ(digest, opensslDigest(entry.path() / file)) << tool << "/" << file;
        }
    }
    EXPECT_EQ(table.size(), folders);
    // The system tool's page is always shipped.
    EXPECT_NE(table.find("93166F10-210C-4F72-B409-BBD33A9E24AA"), table.end());
}

}  // namespace
