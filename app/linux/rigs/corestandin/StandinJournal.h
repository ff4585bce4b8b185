#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

/**
 * What a recording stand-in writes into the journal: "<Name>.<operation>" for each call the core made
 * of it; nothing without a journal. Any thread.
 */
class JournalWriter {
public:
    JournalWriter(std::shared_ptr<StandinJournal> journal, std::string name)
        : m_journal(std::move(journal)), m_name(std::move(name)) {}

    void record(const std::string& operation) const {
        if (m_journal) {
            m_journal->write(m_name + "." + operation);
        }
    }
    void setJournal(std::shared_ptr<StandinJournal> journal) { m_journal = std::move(journal); }

private:
    std::shared_ptr<StandinJournal> m_journal;
    std::string m_name;
};

}  // namespace VELTRANO::CoreStandin
