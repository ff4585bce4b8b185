/*
 * Appends lines to a ring of numbered files and moves on at a line limit, so old lines are
 * discarded a whole file at a time. The constructor only picks an index; nothing is opened before
 * open(). writeLine() rotates through the same open() and clear(), with m_lineCount deciding when.
 * There is no locking, so one thread must own the object.
 */
#include "vtlogfilewithrotation_internal.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace VELTRANO {

VTLogFileWithRotation::VTLogFileWithRotation(PARAM param) : m_param(std::move(param)) {
    if (m_param.numberOfFiles == 0) {
        // At least one file, since moveToNextFile() takes the index modulo this number.
        m_param.numberOfFiles = 1;
    }
    m_currentIndex = findNewestFileIndex();
    m_currentPath = pathOf(m_currentIndex);
}

VTLogFileWithRotation::~VTLogFileWithRotation() {
    close();
}

std::string VTLogFileWithRotation::pathOf(uint32_t index) const {
    return m_param.folder + m_param.baseName + std::to_string(index);
}

uint32_t VTLogFileWithRotation::findNewestFileIndex() const {
    namespace fs = std::filesystem;
    uint32_t newest_index = 0;
    fs::file_time_type newest_time = fs::file_time_type::min();
    for (uint32_t index = 0; index < m_param.numberOfFiles; ++index) {
        std::error_code error;
        const fs::path path(pathOf(index));
        if (!fs::exists(path, error)) {
            // A gap ends the search even if later files exist: with 0 and 2 present, 1 is chosen.
            return index;
        }
        const fs::file_time_type written = fs::last_write_time(path, error);
        // Strictly later only, so that the lowest index wins a tie.
        if (!error && (index == 0 || written > newest_time)) {
            newest_time = written;
            newest_index = index;
        }
    }
    return newest_index;
}

void VTLogFileWithRotation::moveToNextFile() {
    m_currentIndex = (m_currentIndex + 1) % m_param.numberOfFiles;
    m_currentPath = pathOf(m_currentIndex);
}

bool VTLogFileWithRotation::openCurrent() {
    m_file.clear();
    m_file.open(m_currentPath, std::ios::in | std::ios::out | std::ios::app);
    return m_file.is_open();
}

bool VTLogFileWithRotation::open() {
    close();
    if (!openCurrent()) {
        moveToNextFile();
        if (!openCurrent()) {
            return false;
        }
    }
    m_lineCount = 0;
    std::string line;
    while (std::getline(m_file, line)) {
        // Counting stops at the limit, so a full file makes the next writeLine() rotate at once.
        if (++m_lineCount >= m_param.linesPerFile) {
            break;
        }
    }
    // Appending mode writes at the end whatever the read position is.
    m_file.clear();
    m_file.seekp(0, std::ios::end);
    return true;
}

void VTLogFileWithRotation::close() {
    // A failed close leaves the stream marked failed; open() clears the state again.
    if (m_file.is_open()) {
        m_file.close();
    }
}

void VTLogFileWithRotation::clear() {
    close();
    m_file.clear();
    m_file.open(m_currentPath, std::ios::in | std::ios::out | std::ios::trunc);
    m_lineCount = 0;
}

void VTLogFileWithRotation::writeLine(const std::string& line) {
    // With a limit of 5000, the line that raises the count to 5000 becomes the first of the next
    // file, where clear() has set the count back to 0.
    if (++m_lineCount >= m_param.linesPerFile) {
        close();
        moveToNextFile();
        open();
        clear();
    }
    if (!m_file.is_open() || m_file.fail()) {
        return;
    }
    m_file << line;
    m_file.flush();
}

}  // namespace VELTRANO
