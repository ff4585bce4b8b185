#pragma once

#include "StandinJournal.h"

#include <ActivityControllerDelegate.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO::CoreStandin {

/** Records activity signals instead of sending them (also in the journal, if given). Any thread. */
class StandinActivityController final : public ActivityControllerDelegate {
public:
    explicit StandinActivityController(std::shared_ptr<StandinJournal> journal = nullptr)
        : m_journal(std::move(journal), "ActivityController") {}

    struct Signal {
        std::int32_t type;
        bool force;
    };

    bool signal(std::int32_t type, bool force) override {
        m_journal.record("signal " + std::to_string(type) + (force ? " forced" : ""));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signals.push_back(Signal{type, force});
        return true;
    }

    /** The signals so far, oldest first. */
    std::vector<Signal> signals() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_signals;
    }

private:
    JournalWriter m_journal;
    mutable std::mutex m_mutex;
    std::vector<Signal> m_signals;
};

}  // namespace VELTRANO::CoreStandin
