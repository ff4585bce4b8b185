#pragma once

#include <ActivityControllerDelegate.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace VELTRANO::CoreStandin {

/** Records activity signals instead of sending them. Any thread. */
class StandinActivityController final : public ActivityControllerDelegate {
public:
    struct Signal {
        std::int32_t type;
        bool force;
    };

    bool signal(std::int32_t type, bool force) override {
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
    mutable std::mutex m_mutex;
    std::vector<Signal> m_signals;
};

}  // namespace VELTRANO::CoreStandin
