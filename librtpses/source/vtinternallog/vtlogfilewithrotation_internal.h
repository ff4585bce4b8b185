#pragma once

// A set of numbered text files written in turn, each up to a fixed number of lines. Owned by one thread.

#include <cstdint>
#include <fstream>
#include <string>

namespace VELTRANO {

class VTLogFileWithRotation final {
public:
    struct PARAM {
        uint32_t numberOfFiles;
        uint32_t linesPerFile;
        std::string folder;  // ends with a separator
        std::string baseName;
    };

    /** Chooses the file to continue: the first missing index, else the most recently written one. */
    explicit VTLogFileWithRotation(PARAM param);
    ~VTLogFileWithRotation();
    VTLogFileWithRotation(const VTLogFileWithRotation&) = delete;
    VTLogFileWithRotation& operator=(const VTLogFileWithRotation&) = delete;
    VTLogFileWithRotation(VTLogFileWithRotation&&) = delete;
    VTLogFileWithRotation& operator=(VTLogFileWithRotation&&) = delete;

    /** Opens the current file for appending (the next one when it cannot be opened) and counts its lines.
     *  False when neither could be opened. */
    bool open();

    /** Writes one line (with its line feed) and flushes, moving on to the next file, emptied first, when
     *  the current one is full. A line is dropped while no file is open. */
    void writeLine(const std::string& line);

    void close();

    /** Empties the current file. */
    void clear();

    const std::string& currentPath() const { return m_currentPath; }
    uint32_t currentIndex() const { return m_currentIndex; }

private:
    std::string pathOf(uint32_t index) const;
    uint32_t findNewestFileIndex() const;
    bool openCurrent();
    void moveToNextFile();

    uint32_t m_lineCount = 0;
    std::string m_currentPath;
    uint32_t m_currentIndex = 0;
    PARAM m_param;
    std::fstream m_file;
};

}  // namespace VELTRANO
