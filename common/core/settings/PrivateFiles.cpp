/*
 * File helpers that keep folders and files readable by their owner alone and report failure as
 * false. A write goes through a uniquely named sibling file that is renamed over the target once
 * it is complete, so a reader finds either the old content or the new. makeFolder is separate from
 * replaceFile and has to run first when the folder may be absent.
 */
#include "PrivateFiles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace VELTRANO::PrivateFiles {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool writeAll(int fd, const std::string& text) {
    // A write may take fewer bytes than asked: with 10 bytes and a first result of 4, the next
    // call starts at offset 4 and asks for 6. An interrupted call is repeated from the same
    // offset.
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty()) {
        return false;
    }
    // Collected from the deepest folder upwards and created in reverse, since mkdir needs an
    // existing parent. For /a/b/c with only /a present the list is /a/b/c, /a/b, and /a/b is made
    // first.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.push_back(at);
        // The root is its own parent, so without this stop the walk would not end if even the root
        // were reported missing.
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another thread or process may create the folder between the
        // check and this call.
        if (::mkdir(it->c_str(), kFolderMode) != 0 && errno != EEXIST) {
            return false;
        }
        // The umask may have taken bits away; ours are exactly owner-only.
        if (::chmod(it->c_str(), kFolderMode) != 0) {
            return false;
        }
    }
    return std::filesystem::is_directory(folder, error);
}

bool replaceFile(const std::filesystem::path& path, const std::string& text) {
    static std::atomic<unsigned> sequence{0};
    std::filesystem::path temporary = path;
    // The process id separates processes and the counter separates threads and repeated calls, so
    // parallel writers to one path do not share a temporary file.
    temporary += ".tmp" + std::to_string(getpid()) + "_" + std::to_string(sequence.fetch_add(1));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return false;
    }
    bool is_written = ::fchmod(fd, kFileMode) == 0 && writeAll(fd, text);
    // Synced before the rename, so that the new name does not come to stand for data that is not
    // yet on disk.
    is_written = is_written && ::fsync(fd) == 0;
    // close is the left operand so that it runs even after a failed write; swapped, the short
    // circuit would leak the descriptor.
    is_written = ::close(fd) == 0 && is_written;
    std::error_code error;
    if (is_written) {
        std::filesystem::rename(temporary, path, error);
        if (!error) {
            return true;
        }
    }
    std::filesystem::remove(temporary, error);
    return false;
}

bool readFile(const std::filesystem::path& path, std::string& text) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    std::ostringstream contents;
    // An empty file sets the fail state on the string stream, not on the file, so it still counts
    // as read and gives an empty text.
    contents << file.rdbuf();
    if (file.bad()) {
        return false;
    }
    text = contents.str();
    return true;
}

}  // namespace VELTRANO::PrivateFiles
