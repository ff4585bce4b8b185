/*
 * Keeps the entries in one vector behind a mutex; readers get copies, so later writes or a clear
 * do not affect them.
 */
#include "StandinJournal.h"

#include <utility>

namespace VELTRANO::CoreStandin {

void StandinJournal::write(std::string entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

std::vector<std::string> StandinJournal::entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<std::string> StandinJournal::entriesStartingWith(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> found;
    for (const std::string& entry : m_entries) {
        // An entry shorter than the prefix does not match, and an empty prefix matches every
        // entry.
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(entry);
        }
    }
    return found;
}

void StandinJournal::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

}  // namespace VELTRANO::CoreStandin
