#include "nsgm_md.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

namespace {

constexpr uint16_t kSsdpPort = 1900;
constexpr const char* kSsdpGroup = "239.255.255.250";
constexpr int kSearchSends = 3;
constexpr int kAnswerWindowMs = 1000;

// Process-wide seams: 0 means "not set". Tests and the local multi-process room point both at loopback.
std::atomic<uint32_t> g_gateway_seam{0};
std::atomic<uint32_t> g_ssdp_addr_seam{0};
std::atomic<uint16_t> g_ssdp_port_seam{0};

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Binds to the local address on the SSDP port, else on any port.
int open_search_socket(uint32_t local) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = local;
    sin.sin_port = htons(kSsdpPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        sin.sin_port = 0;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

std::string interface_of(uint32_t local) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    std::string name;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        if (reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == local) {
            name = i->ifa_name;
            break;
        }
    }
    freeifaddrs(list);
    return name;
}

}  // namespace

int nsgm_md_upnp_find_gateway(uint32_t local, uint32_t expected_gateway, const char* search,
                              nsgm_md_ssdp_answer_check check, char* buffer, size_t size) {
    if (search == nullptr || check == nullptr || buffer == nullptr || size < 2) {
        return 0;
    }
    const uint32_t seam_addr = g_ssdp_addr_seam.load();
    if (seam_addr == 0 && (ntohl(local) >> 24) == 127) {
        return 0;  // a loopback member (local rooms, tests) reaches a gateway only through the seam
    }
    const int fd = open_search_socket(local);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    if (seam_addr != 0) {
        dest.sin_addr.s_addr = seam_addr;
        dest.sin_port = htons(g_ssdp_port_seam.load());
    } else {
        inet_pton(AF_INET, kSsdpGroup, &dest.sin_addr);
        dest.sin_port = htons(kSsdpPort);
    }
    int found = 0;
    const size_t search_length = std::strlen(search);
    for (int send_index = 0; send_index < kSearchSends && found == 0; ++send_index) {
        (void)sendto(fd, search, search_length, 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
        const int64_t deadline = now_ms() + kAnswerWindowMs;
        while (found == 0) {
            const int64_t left = deadline - now_ms();
            if (left <= 0) {
                break;
            }
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, static_cast<int>(left));
            if (ready <= 0) {
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            const ssize_t got = recv(fd, buffer, size - 1, 0);
            if (got <= 0) {
                continue;
            }
            buffer[got] = '\0';
            found = check(expected_gateway, buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return found;
}

uint32_t nsgm_md_route_pick_gateway(const char* route_text, const char* interface_name,
                                    uint32_t destination) {
    if (route_text == nullptr || interface_name == nullptr) {
        return 0;
    }
    std::istringstream lines(route_text);
    std::string line;
    std::getline(lines, line);  // column titles
    uint32_t best_gateway = 0;
    int best_bits = -1;
    while (std::getline(lines, line)) {
        char name[IFNAMSIZ + 1] = {};
        unsigned dest = 0;
        unsigned gateway = 0;
        unsigned flags = 0;
        unsigned mask = 0;
        int refcnt = 0;
        int use = 0;
        int metric = 0;
        // The kernel prints each address as the hexadecimal of its in-memory (network-order) value.
        if (std::sscanf(line.c_str(), "%16s %x %x %x %d %d %d %x", name, &dest, &gateway, &flags, &refcnt,
                        &use, &metric, &mask) != 8) {
            continue;
        }
        if (std::strcmp(name, interface_name) != 0 || (flags & RTF_UP) == 0 || (flags & RTF_GATEWAY) == 0 ||
            gateway == 0 || (destination & mask) != (dest & mask)) {
            continue;
        }
        const int bits = std::popcount(static_cast<uint32_t>(mask));
        if (bits > best_bits) {
            best_bits = bits;
            best_gateway = gateway;
        }
    }
    return best_gateway;
}

uint32_t nsgm_md_upnp_get_gateway_addr(uint32_t local, uint32_t destination) {
    const uint32_t seam = g_gateway_seam.load();
    if (seam != 0) {
        return seam;
    }
    const std::string name = interface_of(local);
    if (name.empty()) {
        return 0;
    }
    FILE* file = std::fopen("/proc/net/route", "re");
    if (file == nullptr) {
        return 0;
    }
    std::string text;
    char chunk[1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    std::fclose(file);
    return nsgm_md_route_pick_gateway(text.c_str(), name.c_str(), destination);
}

void nsgm_md_upnp_set_gateway_seam(uint32_t gateway) {
    g_gateway_seam.store(gateway);
}

void nsgm_md_upnp_set_ssdp_destination(uint32_t addr, uint16_t port) {
    g_ssdp_port_seam.store(port);
    g_ssdp_addr_seam.store(addr);
}
