#pragma once

#include "QLEnvTypes.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace qlenv {

/** A first-in first-out list of checker events under its own mutex. Any thread. */
class QLEnvQueue final {
public:
    void addQueue(const QLENV_EVENT& event);
    /** Moves the oldest event into `event`; false (and `event` untouched) when there is none. */
    bool getQueue(QLENV_EVENT& event);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::deque<QLENV_EVENT> m_events;
};

}  // namespace qlenv
