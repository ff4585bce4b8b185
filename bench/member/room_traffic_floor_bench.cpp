// The kernel's floor under a room's traffic: processes that do nothing but what a member process does on
// the network (one UDP socket per partner, a datagram of a 128-frame packet to each partner every cycle
// from a timed audio thread) and read what they receive in one of three ways:
//   0  a receive thread per partner, sleeping in one poll on its socket and its mailbox's eventfd, as the
//      audio session's receive thread does;
//   1  one receive thread for all partners, sleeping in epoll;
//   2  no receive thread: the audio thread takes what waits on each socket once a cycle.
// It reports CPU per process per second of audio, so the engine's own figure (`member_room_bench`) can be
// read against what the same wake-ups and system calls cost on this machine with no audio work at all.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 128;
// An SRTP packet of 128 stereo 16-bit frames: header, payload and authentication tag.
constexpr size_t kDatagramBytes = 12 + kFrames * 4 + 10;
constexpr int kSettleSeconds = 1;
constexpr int kWindowSeconds = 5;

enum ReceiveMode : int { kThreadPerPartner = 0, kOneEpollThread = 1, kAudioThreadDrains = 2 };

struct Member {
    std::vector<int> sockets;           // one per partner
    std::vector<sockaddr_in> partners;  // the partner's socket for this member, by the same index
};

int boundSocket(sockaddr_in* address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(address), &length) != 0) {
        std::perror("socket");
        _exit(2);
    }
    return fd;
}

// Member i's socket k talks to the k-th of its partners, whose socket for i is found the same way.
std::vector<Member> makeRoom(int members) {
    std::vector<Member> room(static_cast<size_t>(members));
    std::vector<std::vector<sockaddr_in>> addresses(static_cast<size_t>(members));
    for (Member& member : room) {
        for (int k = 0; k + 1 < members; ++k) {
            sockaddr_in address{};
            member.sockets.push_back(boundSocket(&address));
            addresses[static_cast<size_t>(&member - room.data())].push_back(address);
        }
    }
    auto slotOf = [](int self, int other) { return other < self ? other : other - 1; };
    for (int i = 0; i < members; ++i) {
        for (int j = 0; j < members; ++j) {
            if (i != j) {
                room[static_cast<size_t>(i)].partners.push_back(
                    addresses[static_cast<size_t>(j)][static_cast<size_t>(slotOf(j, i))]);
            }
        }
    }
    return room;
}

void drain(int fd) {
    std::array<uint8_t, 2048> buffer{};
    while (recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) {
    }
}

void addNs(timespec* at, long ns) {
    at->tv_nsec += ns;
    while (at->tv_nsec >= 1000000000L) {
        at->tv_nsec -= 1000000000L;
        ++at->tv_sec;
    }
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One member process: returns its CPU seconds over the window.
double runMember(const Member& member, ReceiveMode mode) {
    std::atomic<bool> running{true};
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::vector<std::thread> receivers;
    if (mode == kThreadPerPartner) {
        for (int fd : member.sockets) {
            receivers.emplace_back([fd, wake, &running] {
                std::array<uint8_t, 2048> buffer{};
                while (running.load()) {
                    pollfd entries[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                    if (poll(entries, 2, 100) > 0 && (entries[0].revents & POLLIN) != 0) {
                        (void)recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                    }
                }
            });
        }
    } else if (mode == kOneEpollThread) {
        receivers.emplace_back([&member, wake, &running] {
            const int poller = epoll_create1(EPOLL_CLOEXEC);
            for (int fd : member.sockets) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.fd = fd;
                epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
            }
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = wake;
            epoll_ctl(poller, EPOLL_CTL_ADD, wake, &event);
            std::array<epoll_event, 16> ready{};
            while (running.load()) {
                const int count = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), 100);
                for (int i = 0; i < count; ++i) {
                    if (ready[static_cast<size_t>(i)].data.fd != wake) {
                        drain(ready[static_cast<size_t>(i)].data.fd);
                    }
                }
            }
            close(poller);
        });
    }
    const long period_ns = 1000000000L * kFrames / kRate;
    std::array<uint8_t, kDatagramBytes> packet{};
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long cycles_settle = static_cast<long>(kSettleSeconds) * kRate / kFrames;
    const long cycles_window = static_cast<long>(kWindowSeconds) * kRate / kFrames;
    double started = 0;
    for (long cycle = 0; cycle < cycles_settle + cycles_window; ++cycle) {
        if (cycle == cycles_settle) {
            started = cpuSeconds();
        }
        addNs(&next, period_ns);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        if (mode == kAudioThreadDrains) {
            for (int fd : member.sockets) {
                drain(fd);
            }
        }
        for (size_t k = 0; k < member.sockets.size(); ++k) {
            (void)sendto(member.sockets[k], packet.data(), packet.size(), 0,
                         reinterpret_cast<const sockaddr*>(&member.partners[k]), sizeof(sockaddr_in));
        }
    }
    const double used = cpuSeconds() - started;
    running.store(false);
    const uint64_t one = 1;
    (void)write(wake, &one, sizeof one);
    for (std::thread& receiver : receivers) {
        receiver.join();
    }
    return used;
}

void BM_RoomTrafficFloor(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const auto mode = static_cast<ReceiveMode>(state.range(1));
    double cpu_ms = 0;
    for (auto _ : state) {
        std::vector<Member> room = makeRoom(members);
        std::vector<pid_t> children;
        std::vector<int> results;
        for (const Member& member : room) {
            int report[2];
            if (pipe(report) != 0) {
                state.SkipWithError("pipe");
                return;
            }
            const pid_t child = fork();
            if (child == 0) {
                close(report[0]);
                const double used = runMember(member, mode);
                (void)write(report[1], &used, sizeof used);
                _exit(0);
            }
            close(report[1]);
            children.push_back(child);
            results.push_back(report[0]);
        }
        cpu_ms = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            double used = 0;
            if (read(results[i], &used, sizeof used) != static_cast<ssize_t>(sizeof used)) {
                state.SkipWithError("a member process did not report");
            }
            close(results[i]);
            waitpid(children[i], nullptr, 0);
            cpu_ms += 1000.0 * used / kWindowSeconds / members;
        }
        for (Member& member : room) {
            for (int fd : member.sockets) {
                close(fd);
            }
        }
        state.SetIterationTime(kWindowSeconds);
    }
    state.counters["cpu_ms_per_audio_s_per_member"] = cpu_ms;
}

BENCHMARK(BM_RoomTrafficFloor)
    ->ArgNames({"members", "receive"})
    ->ArgsProduct({{3, 10}, {kThreadPerPartner, kOneEpollThread, kAudioThreadDrains}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
