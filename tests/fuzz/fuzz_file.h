#pragma once
// A file of the fuzz input for parsers that open files by path: one file per process in a temporary
// folder, rewritten for each input and removed when the process ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace veltrano_fuzz {

class InputFile {
public:
    explicit InputFile(const char* name) {
        char folder[] = "/tmp/veltrano-fuzz-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            m_folder = folder;
            m_path = m_folder + "/" + name;
        }
    }
    ~InputFile() {
        std::remove(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /** Writes the bytes as the whole file; the path, or nullptr when the file cannot be written. */
    const char* write(const uint8_t* data, size_t size) {
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (file == nullptr) {
            return nullptr;
        }
        const bool written = std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && written ? m_path.c_str() : nullptr;
    }

private:
    std::string m_folder;
    std::string m_path;
};

}  // namespace veltrano_fuzz
