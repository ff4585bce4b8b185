/*
 * Runs the condition on the calling thread against the steady clock, which changes of the system
 * time do not move.
 */
#include "WaitUntil.h"

#include <thread>

namespace VELTRANO::TestLoopback {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline,
               std::chrono::milliseconds poll) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(poll);
    }
    // With a zero deadline this is the only check.
    return done();
}

}  // namespace VELTRANO::TestLoopback
