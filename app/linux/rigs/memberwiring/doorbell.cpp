#include "doorbell.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace VELTRANO::MemberWiring {

Doorbell::Doorbell() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Doorbell::~Doorbell() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void Doorbell::ring() const noexcept {
    const uint64_t one = 1;
    // Only a full counter refuses the write, and then the bell has rung anyway.
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

bool Doorbell::wait(Clock::duration limit) {
    const bool forever = limit == Clock::duration::max();
    const Clock::time_point until = forever ? Clock::time_point::max() : Clock::now() + limit;
    while (true) {
        timespec timeout{};
        if (!forever) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::max(Clock::duration::zero(), until - Clock::now()));
            timeout.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1000000000);
        }
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = ppoll(&entry, 1, forever ? nullptr : &timeout, nullptr);
        if (ready > 0) {
            uint64_t rings = 0;
            [[maybe_unused]] const ssize_t taken = read(m_fd, &rings, sizeof rings);
            return true;
        }
        // A signal whose handler did not ring: wait on for the time that is left.
        if (ready == 0 || errno != EINTR || (!forever && Clock::now() >= until)) {
            return false;
        }
    }
}

}  // namespace VELTRANO::MemberWiring
