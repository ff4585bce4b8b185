#pragma once

// Temporary log folders and file reading for the internal log tests.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vtinternallog_test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vtinternallog_test.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code error;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, error);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    // With its trailing separator, as the launch system passes it.
    std::string folder() const { return m_path + "/"; }
    std::string logFile(int index) const { return folder() + "VTInternalLog" + std::to_string(index); }

private:
    std::string m_path;
};

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
    }
    return lines;
}

inline void writeLines(const std::string& path, const std::string& prefix, int count) {
    std::ofstream file(path, std::ios::trunc);
    for (int i = 0; i < count; ++i) {
        file << prefix << " " << i << "\n";
    }
}

}  // namespace vtinternallog_test
