/*
 * Registers a GoogleTest environment whose set-up moves the process into a fresh network namespace
 * and raises its loopback. If either step fails, the tests still run and a note with the system
 * error goes to standard error.
 */
#include "PrivateNetwork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltrano_test {
namespace {

bool bringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    // The request starts zeroed and one byte is kept back, so the name stays null-terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that adding IFF_UP keeps the others.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

class PrivateNetwork : public ::testing::Environment {
public:
    void SetUp() override {
        const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const bool unshared = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
        if (unshared && bringLoopbackUp()) {
            if (original >= 0) {
                close(original);
            }
            return;
        }
        // Saved before setns() and close(), which may overwrite errno.
        const int error = errno;
        if (unshared && original >= 0) {
            (void)setns(original, CLONE_NEWNET);
        }
        if (original >= 0) {
            close(original);
        }
        std::fprintf(stderr, "[ note ] no network of its own (%s): the machine's loopback is shared\n",
                     std::strerror(error));
    }
};

}  // namespace

// GoogleTest owns the registered environment and deletes it.
bool usePrivateNetwork() {
    ::testing::AddGlobalTestEnvironment(new PrivateNetwork);
    return true;
}

}  // namespace veltrano_test
