#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::CoreStandin {

/**
 * The one record the core's stand-ins write what the core asked of them into, in the order it asked:
 * a test reads the whole start-up or shut-down as one sequence. Any thread.
 */
class StandinJournal {
public:
    void write(std::string entry);
    /** Every entry so far, oldest first. */
    std::vector<std::string> entries() const;
    /** The entries that start with `prefix`, oldest first. */
    std::vector<std::string> entriesStartingWith(const std::string& prefix) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

}  // namespace VELTRANO::CoreStandin
