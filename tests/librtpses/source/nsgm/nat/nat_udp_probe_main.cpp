// A UDP probe for the NAT namespaces, one line per finding:
//   nat_udp_probe observe ADDRESS PORT
//       binds ADDRESS:PORT, prints "ready", then "seen TEXT FROM_ADDRESS FROM_PORT" for each datagram and
//       sends it back to its sender; ends when standard input ends.
//   nat_udp_probe send LOCAL_PORT ADDRESS PORT TEXT WAIT_MS
//       sends TEXT from LOCAL_PORT (every 200 ms) until it comes back, then sends it once more and prints
//       "echo TEXT"; prints "no_echo" when nothing came back within WAIT_MS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool parseAddress(const std::string& text, uint16_t port, sockaddr_storage& out, socklen_t& length) {
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

std::string describe(const sockaddr_storage& from) {
    char text[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (from.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (from.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return std::string(text) + " " + std::to_string(port);
}

int openBound(int family, const sockaddr* address, socklen_t length) {
    const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, address, length) != 0) {
        std::perror("bind");
        close(fd);
        return -1;
    }
    return fd;
}

int observe(const std::string& address, uint16_t port) {
    sockaddr_storage local{};
    socklen_t length = 0;
    if (!parseAddress(address, port, local, length)) {
        std::fprintf(stderr, "bad address %s\n", address.c_str());
        return 2;
    }
    const int fd = openBound(local.ss_family, reinterpret_cast<sockaddr*>(&local), length);
    if (fd < 0) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char ignored[256];
            if (read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
                break;
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            char data[1500];
            sockaddr_storage from{};
            socklen_t from_length = sizeof from;
            const ssize_t got =
                recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
            if (got > 0) {
                std::printf("seen %s %s\n", std::string(data, static_cast<size_t>(got)).c_str(),
                            describe(from).c_str());
                std::fflush(stdout);
                sendto(fd, data, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&from),
                       from_length);
            }
        }
    }
    close(fd);
    return 0;
}

int send(uint16_t local_port, const std::string& address, uint16_t port, const std::string& text,
         int wait_ms) {
    sockaddr_storage target{};
    socklen_t length = 0;
    if (!parseAddress(address, port, target, length)) {
        std::fprintf(stderr, "bad address %s\n", address.c_str());
        return 2;
    }
    sockaddr_storage local{};
    socklen_t local_length = 0;
    parseAddress(target.ss_family == AF_INET ? "0.0.0.0" : "::", local_port, local, local_length);
    const int fd = openBound(target.ss_family, reinterpret_cast<sockaddr*>(&local), local_length);
    if (fd < 0) {
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    auto next_send = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            break;
        }
        if (now >= next_send) {
            sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target), length);
            next_send = now + std::chrono::milliseconds(200);
        }
        const auto until = std::min(end, next_send);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd fd_poll{fd, POLLIN, 0};
        if (poll(&fd_poll, 1, static_cast<int>(std::max<long long>(left, 1))) > 0) {
            char data[1500];
            const ssize_t got = recv(fd, data, sizeof data, 0);
            if (got > 0 && std::string(data, static_cast<size_t>(got)) == text) {
                // Once more, so that a peer sending the same text toward us hears it too.
                sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&target), length);
                std::printf("echo %s\n", text.c_str());
                close(fd);
                return 0;
            }
        }
    }
    std::printf("no_echo\n");
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "observe" && argc == 4) {
        return observe(argv[2], static_cast<uint16_t>(std::stoul(argv[3])));
    }
    if (mode == "send" && argc == 7) {
        return send(static_cast<uint16_t>(std::stoul(argv[2])), argv[3],
                    static_cast<uint16_t>(std::stoul(argv[4])), argv[5], std::stoi(argv[6]));
    }
    std::fprintf(stderr,
                 "usage: nat_udp_probe observe ADDRESS PORT | send LOCAL_PORT ADDRESS PORT TEXT WAIT_MS\n");
    return 2;
}
