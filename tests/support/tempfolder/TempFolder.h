#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace veltrano_test {

/** A fresh folder below the temporary directory, removed with everything in it. When it cannot be made,
 *  `made()` is false, the path is empty and nothing is removed. */
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "veltrano-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            m_path = name.data();
        }
    }
    ~TempFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool made() const { return !m_path.empty(); }
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

    /** Writes `text` and a newline into the file `name` made with mode 0600, as the programs demand of
     *  a password file; its path, or empty when it cannot be written. */
    std::string secretFile(const std::string& name, const std::string& text) const {
        const std::string path = file(name);
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return {};
        }
        const std::string line = text + "\n";
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        return ::close(fd) == 0 && written ? path : std::string();
    }

private:
    std::filesystem::path m_path;
};

/** The whole content of the file at `path`, byte for byte; "" when it cannot be read. */
inline std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

/** The content of every regular file below `folder`, one after another (a log's rotated files, say). */
inline std::string readFolderBytes(const std::filesystem::path& folder) {
    std::string text;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_regular_file(error)) {
            text += readFileBytes(entry->path());
        }
    }
    return text;
}

}  // namespace veltrano_test
