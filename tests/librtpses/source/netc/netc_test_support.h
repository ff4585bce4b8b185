#pragma once
// Shared pieces of the socket layer's tests: a fixture that starts and ends the layer, loopback
// endpoints, sockets on free ports, and a recorder for the receive callback.

#include "netc.h"
#include "netc_loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace netc_test {

inline constexpr auto kDeadline = std::chrono::seconds(10);

inline netc_endpoint loopback4(uint16_t port) {
    return netc_loopback_endpoint(NETC_AF_INET4, port);
}

inline netc_endpoint loopback6(uint16_t port) {
    return netc_loopback_endpoint(NETC_AF_INET6, port);
}

inline netc_endpoint wildcard(NETC_AF family, uint16_t port) {
    netc_endpoint endpoint{};
    endpoint.port = port;
    endpoint.addr.family = family;
    return endpoint;
}

inline uint16_t systemFreePort(NETC_AF family) {
    return netc_loopback_freePort(family);
}

// Creates a socket bound to local with a free port; the slot or the error.
inline uint32_t createOnFreePort(netc_endpoint local, const netc_sock_opt* opt, uint16_t* port_out) {
    netc_endpoint bound{};
    uint32_t result = netc_loopback_createSock(local, opt, &bound);
    if (result < NETC_SLOT_COUNT && port_out != nullptr) {
        *port_out = bound.port;
    }
    return result;
}

inline bool hasIpv6Loopback() {
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bool is_usable = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return is_usable;
}

inline size_t openDescriptorCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// Waits until the thread has published its id and sleeps in the kernel (state S in its stat file).
inline bool waitUntilSleeping(const std::atomic<pid_t>& tid) {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t id = tid.load();
        if (id != 0) {
            std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
            std::string line;
            std::getline(stat, line);
            size_t name_end = line.rfind(')');
            if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S') {
                return true;
            }
        }
        std::this_thread::yield();
    }
    return false;
}

// Records every callback notice; the callback has no user pointer, so the recorder is process-wide.
class CallbackRecorder final {
public:
    struct Notice {
        uint32_t slot;
        uint32_t event;
        int32_t value;
    };

    static CallbackRecorder& instance() {
        static CallbackRecorder recorder;
        return recorder;
    }

    static void callback(uint32_t slot, const netc_sock_cb_prm* prm) {
        CallbackRecorder& self = instance();
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_notices.push_back({slot, prm->event, prm->value});
        self.m_changed.notify_all();
    }

    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.clear();
    }

    // Waits until at least count notices for slot arrived; false at the deadline.
    bool waitFor(uint32_t slot, size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return countLocked(slot) >= count; });
    }

    std::vector<Notice> notices(uint32_t slot) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Notice> result;
        for (const Notice& notice : m_notices) {
            if (notice.slot == slot) {
                result.push_back(notice);
            }
        }
        return result;
    }

private:
    size_t countLocked(uint32_t slot) const {
        size_t count = 0;
        for (const Notice& notice : m_notices) {
            count += notice.slot == slot ? 1 : 0;
        }
        return count;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
};

inline netc_sock_opt callbackOptions() {
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    opt.callback = &CallbackRecorder::callback;
    return opt;
}

// Starts the layer for each test and proves a clean end: every descriptor it opened is closed again.
class NetcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CallbackRecorder::instance().clear();
        m_descriptors_before = openDescriptorCount();
        ASSERT_EQ(netc_initModule(), NETC_OK);
    }

    void TearDown() override {
        netc_endModule();
        EXPECT_EQ(openDescriptorCount(), m_descriptors_before);
    }

    // A socket on 127.0.0.1 (or the given local endpoint) with a free port.
    uint32_t makeSocket(const netc_sock_opt* opt, uint16_t* port, netc_endpoint local = loopback4(0)) {
        uint32_t slot = createOnFreePort(local, opt, port);
        EXPECT_LT(slot, NETC_SLOT_COUNT) << netc_ErrorName(slot);
        return slot;
    }

private:
    size_t m_descriptors_before = 0;
};

}  // namespace netc_test
