#pragma once

#include <filesystem>
#include <string>

namespace VELTRANO::PrivateFiles {

/**
 * Creates `folder` and every missing parent, each one made here with mode 0700 whatever the umask
 * (folders that exist keep their mode). True when the folder exists afterwards. Any thread.
 */
bool makeFolder(const std::filesystem::path& folder);

/**
 * Replaces `path` with `text` through a temporary file in the same folder, which is mode 0600 before a
 * byte is written to it, synced, then renamed over `path`. On failure the old file stays as it was and
 * the temporary file is removed. The folder must exist. Any thread.
 */
bool replaceFile(const std::filesystem::path& path, const std::string& text);

/** The whole content of `path`; false when it cannot be opened or read. */
bool readFile(const std::filesystem::path& path, std::string& text);

}  // namespace VELTRANO::PrivateFiles
