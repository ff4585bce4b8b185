// TCP connections of the HTTP client over POSIX sockets: every blocking step is a poll bounded by the
// context's time-outs, and htc_md_tcp_cancel wakes it from another thread by shutting the socket down.
#include "htc.h"
#include "htc_md.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include <cerrno>

namespace {

// These three apply when the record has no options or the option is zero or negative, so no wait
// in this file is unlimited.
constexpr int32_t kDefaultConnectTimeoutMs = 30000;
constexpr int32_t kDefaultSendTimeoutMs = 3000;
constexpr int32_t kDefaultRecvTimeoutMs = 10000;

// Guards every change of a record's descriptor and the cancel's use of it: a cancel either sees the
// descriptor before its close or -1 afterwards, never a number that was closed and handed out again.
std::mutex g_descriptor_mutex;

// The flag is a plain integer in a shared record, so both helpers go through atomic_ref: the
// cancelling thread writes it while the owner reads it without holding g_descriptor_mutex.
bool isCancelled(htc_md_tcp* tcp) {
    return std::atomic_ref<int32_t>(tcp->cancel_flag).load() != 0;
}

void setCancelled(htc_md_tcp* tcp, int32_t value) {
    std::atomic_ref<int32_t>(tcp->cancel_flag).store(value);
}

// The options are read afresh on each call, not copied at set-up. A send_timeout_ms of 0 means
// 3000 ms, not "do not wait".
int32_t timeoutOf(const htc_md_tcp* tcp, int32_t htc_options::*field, int32_t fallback) {
    if (tcp->options == nullptr || tcp->options->*field <= 0) {
        return fallback;
    }
    return tcp->options->*field;
}

// Closes the descriptor under the lock; the cancel flag is left to the caller.
int32_t closeDescriptor(htc_md_tcp* tcp) {
    std::lock_guard<std::mutex> hold(g_descriptor_mutex);
    const int fd = tcp->descriptor;
    if (fd < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    // The record forgets the number before close, so even a failing close leaves it without a
    // descriptor and the close is not repeated on a number that may belong to someone else.
    tcp->descriptor = -1;
    shutdown(fd, SHUT_RDWR);
    return close(fd) == 0 ? HTC_MD_OK : HTC_MD_ERR_NO_SOCKET;
}

// Waits on the record's own descriptor, so that must be set before the call. Success only means
// poll reported something, which includes errors and hang-ups; the caller learns which from its
// next socket call.
int32_t waitFor(htc_md_tcp* tcp, short events, int32_t timeout_ms) {
    if (timeout_ms <= 0) {
        return isCancelled(tcp) ? HTC_MD_ERR_CANCELLED : HTC_MD_ERR_TIMEOUT;
    }
    const auto start = std::chrono::steady_clock::now();
    int32_t left_ms = timeout_ms;
    for (;;) {
        pollfd entry{tcp->descriptor, events, 0};
        const int ready = poll(&entry, 1, left_ms);
        if (ready < 0 && errno == EINTR) {
            const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
            if (elapsed_ms >= 1) {
                // The rest is counted from the first start, so repeated signals cannot stretch the
                // wait: with 3000 ms, an interruption at 1200 leaves 1800 and another at 2500
                // leaves 500. At 0 the loop is left and the result is a time-out.
                left_ms = elapsed_ms >= timeout_ms ? 0 : timeout_ms - static_cast<int32_t>(elapsed_ms);
            }
            if (left_ms > 0) {
                continue;
            }
        }
        // Tested before poll's result, because the shutdown done by a cancel also makes the
        // descriptor ready and would otherwise pass for success.
        if (isCancelled(tcp)) {
            return HTC_MD_ERR_CANCELLED;
        }
        if (ready < 0 && errno != EINTR) {
            return HTC_MD_ERR_IO;
        }
        return ready > 0 ? HTC_MD_OK : HTC_MD_ERR_TIMEOUT;
    }
}

// EAGAIN and EWOULDBLOCK are one value on Linux, not everywhere.
bool isWouldBlock(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return true;
        default:
            return false;
    }
}

// Changes only O_NONBLOCK and writes the other status flags back as they were read.
int32_t setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return -1;
    }
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0 ? 0 : -1;
}

// Starts the connection in non-blocking mode, since a blocking connect would ignore the context's
// time-out, then lets waitFor bound it. On failure the descriptor stays open; attempt closes it.
int32_t connectSocket(htc_md_tcp* tcp, int fd, const sockaddr* address, socklen_t address_size) {
    if (setBlocking(fd, false) != 0) {
        return HTC_MD_ERR_SOCKET;
    }
    const int started = connect(fd, address, address_size);
    // Loopback may complete the connection at once; that is a success like any other. An interrupted
    // connect goes on in the background, so it is waited for like one in progress.
    const bool done = started == 0;
    if (!done && errno != EINPROGRESS && errno != EINTR) {
        return HTC_MD_ERR_CONNECT;
    }
    if (setBlocking(fd, true) != 0) {
        return HTC_MD_ERR_SOCKET;
    }
    if (done) {
        return HTC_MD_OK;
    }
    const int32_t waited =
        waitFor(tcp, POLLOUT, timeoutOf(tcp, &htc_options::connect_timeout_ms, kDefaultConnectTimeoutMs));
    if (waited == HTC_MD_ERR_IO) {
        return HTC_MD_ERR_CONNECT;
    }
    if (waited != HTC_MD_OK) {
        return waited;
    }
    // A socket turns writable when the connection fails as well as when it succeeds; SO_ERROR
    // tells the two apart.
    int pending_error = 0;
    socklen_t size = sizeof(pending_error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending_error, &size) != 0) {
        return HTC_MD_ERR_SOCKET;
    }
    // A cancel may arrive after waitFor's own check, so the flag is read again before the outcome
    // is trusted.
    if (isCancelled(tcp)) {
        return HTC_MD_ERR_CANCELLED;
    }
    return pending_error == 0 ? HTC_MD_OK : HTC_MD_ERR_CONNECT;
}

int32_t attempt(htc_md_tcp* tcp, int family, const sockaddr* address, socklen_t address_size) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return HTC_MD_ERR_SOCKET;
    }
    {
        // Published before connecting, for two reasons: waitFor polls tcp->descriptor, and
        // htc_md_tcp_cancel can only interrupt a connection attempt whose descriptor it finds
        // here.
        std::lock_guard<std::mutex> hold(g_descriptor_mutex);
        tcp->descriptor = fd;
    }
    const int32_t result = connectSocket(tcp, fd, address, address_size);
    if (result == HTC_MD_OK) {
        return HTC_MD_OK;
    }
    closeDescriptor(tcp);
    // A cancel can surface as an ordinary connect error, so the flag decides. This works because
    // closeDescriptor, unlike htc_md_tcp_close, does not clear it.
    return isCancelled(tcp) ? HTC_MD_ERR_CANCELLED : result;
}

}  // namespace

int32_t htc_md_tcp_init_module(void) {
    return HTC_MD_OK;
}

// Overwrites the descriptor without closing it, so the record must not hold an open socket. A null
// record gives -2.
int32_t htc_md_tcp_setup(htc_md_tcp* tcp, const htc_options* options) {
    if (tcp == nullptr) {
        return -2;
    }
    tcp->descriptor = -1;
    tcp->options = options;
    setCancelled(tcp, 0);
    return HTC_MD_OK;
}

int32_t htc_md_tcp_cleanup(htc_md_tcp* tcp) {
    if (tcp == nullptr) {
        return -2;
    }
    htc_md_tcp_close(tcp);
    tcp->options = nullptr;
    return HTC_MD_OK;
}

int32_t htc_md_tcp_close(htc_md_tcp* tcp) {
    if (tcp == nullptr) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    const int32_t result = closeDescriptor(tcp);
    // Cleared after the close: once the descriptor is -1 a cancel no longer sets the flag.
    // Clearing first would let a cancel slip in between and leave it set on a closed record.
    setCancelled(tcp, 0);
    return result;
}

int32_t htc_md_resolv_addr(const char* host, htc_md_addr* addr) {
    if (host == nullptr || addr == nullptr) {
        return HTC_MD_ERR_NOT_RESOLVED;
    }
    addr->flags = static_cast<uint8_t>(addr->flags & ~(HTC_MD_ADDR_HAS_IPV4 | HTC_MD_ADDR_HAS_IPV6));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        return HTC_MD_ERR_NOT_RESOLVED;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // The presence bit doubles as "already taken", so later results of the same family are
        // skipped and the resolver's order of preference decides.
        if (entry->ai_family == AF_INET && (addr->flags & HTC_MD_ADDR_HAS_IPV4) == 0 &&
            entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in v4{};
            std::memcpy(&v4, entry->ai_addr, sizeof(v4));
            std::memcpy(addr->ipv4, &v4.sin_addr, sizeof(addr->ipv4));
            addr->flags |= HTC_MD_ADDR_HAS_IPV4;
        } else if (entry->ai_family == AF_INET6 && (addr->flags & HTC_MD_ADDR_HAS_IPV6) == 0 &&
                   entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 v6{};
            std::memcpy(&v6, entry->ai_addr, sizeof(v6));
            std::memcpy(addr->ipv6, &v6.sin6_addr, sizeof(addr->ipv6));
            addr->flags |= HTC_MD_ADDR_HAS_IPV6;
        }
    }
    freeaddrinfo(found);
    return (addr->flags & (HTC_MD_ADDR_HAS_IPV4 | HTC_MD_ADDR_HAS_IPV6)) != 0 ? HTC_MD_OK
                                                                              : HTC_MD_ERR_NOT_RESOLVED;
}

int32_t htc_md_tcp_connect(htc_md_tcp* tcp, const htc_md_addr* addr) {
    // An open descriptor is refused before anything is changed; going on would overwrite it and
    // leak the socket, and would wipe a cancel meant for the running connection.
    if (tcp == nullptr || addr == nullptr || tcp->descriptor >= 0 ||
        (addr->flags & (HTC_MD_ADDR_HAS_IPV4 | HTC_MD_ADDR_HAS_IPV6)) == 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    setCancelled(tcp, 0);
    int32_t result = HTC_MD_ERR_CONNECT;
    if ((addr->flags & HTC_MD_ADDR_HAS_IPV6) != 0) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(addr->port);
        std::memcpy(&v6.sin6_addr, addr->ipv6, sizeof(addr->ipv6));
        result = attempt(tcp, AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
        if (result == HTC_MD_OK) {
            return HTC_MD_OK;
        }
    }
    // A cancel ends the whole call, while any other IPv6 failure falls through to IPv4. Each
    // family gets its own time-out, so with the default of 30000 ms the call can take about 60
    // seconds. The last family tried sets the result: an IPv6 time-out followed by an IPv4 refusal
    // gives -52.
    if (result != HTC_MD_ERR_CANCELLED && (addr->flags & HTC_MD_ADDR_HAS_IPV4) != 0) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(addr->port);
        std::memcpy(&v4.sin_addr, addr->ipv4, sizeof(addr->ipv4));
        result = attempt(tcp, AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
        if (result == HTC_MD_OK) {
            return HTC_MD_OK;
        }
    }
    // Only the failure path clears the flag. After a success it is left alone, so a cancel that
    // lands just as the connection stands still stops the next send or receive.
    setCancelled(tcp, 0);
    return result;
}

// The time-out covers one wait, not the whole transfer, and starts anew after each partial send.
// If 2000 of 5000 bytes are accepted, the next round waits again and offers the remaining 3000
// from offset 2000. After a failure, part of the data may already have gone out.
int32_t htc_md_tcp_send(htc_md_tcp* tcp, const void* data, int32_t length) {
    if (length < 1) {
        return HTC_MD_OK;
    }
    if (tcp == nullptr || data == nullptr) {
        return -2;
    }
    if (tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    const int32_t timeout_ms = timeoutOf(tcp, &htc_options::send_timeout_ms, kDefaultSendTimeoutMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t sent = 0;
    while (sent < length) {
        const int32_t waited = waitFor(tcp, POLLOUT, timeout_ms);
        if (waited != HTC_MD_OK) {
            return waited;
        }
        ssize_t count = 0;
        do {
            // MSG_NOSIGNAL: a peer that went away must give an error code, not kill the process.
            count = send(tcp->descriptor, bytes + sent, static_cast<size_t>(length - sent),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (count < 0 && errno == EINTR);
        if (isCancelled(tcp)) {
            return HTC_MD_ERR_CANCELLED;
        }
        // The socket is in blocking mode, but MSG_DONTWAIT keeps send from blocking when poll's
        // report no longer holds; the loop then goes back to the bounded wait.
        if (count < 0 && isWouldBlock(errno)) {
            continue;
        }
        if (count <= 0) {
            return HTC_MD_ERR_IO;
        }
        sent += static_cast<int32_t>(count);
    }
    return HTC_MD_OK;
}

// Returns after the first successful read, which may bring fewer bytes than size; a caller that
// needs more calls again.
int32_t htc_md_tcp_recv(htc_md_tcp* tcp, void* buffer, int32_t size) {
    if (tcp == nullptr || buffer == nullptr || size < 1) {
        return -2;
    }
    if (tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    const int32_t timeout_ms = timeoutOf(tcp, &htc_options::recv_timeout_ms, kDefaultRecvTimeoutMs);
    for (;;) {
        const int32_t waited = waitFor(tcp, POLLIN, timeout_ms);
        if (waited != HTC_MD_OK) {
            return waited;
        }
        ssize_t count = 0;
        do {
            count = recv(tcp->descriptor, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        } while (count < 0 && errno == EINTR);
        // Must come before count is used: the shutdown by a cancel can make recv return 0, which
        // would look like the peer closing the connection.
        if (isCancelled(tcp)) {
            return HTC_MD_ERR_CANCELLED;
        }
        if (count < 0 && isWouldBlock(errno)) {
            continue;
        }
        if (count < 0) {
            return HTC_MD_ERR_IO;
        }
        return static_cast<int32_t>(count);
    }
}

int32_t htc_md_tcp_cancel(htc_md_tcp* tcp) {
    if (tcp == nullptr) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    std::lock_guard<std::mutex> hold(g_descriptor_mutex);
    if (tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    // The flag is set before the shutdown, so the thread it wakes finds the reason already there.
    // The other order could report a cancel as an I/O error or a closed peer.
    setCancelled(tcp, 1);
    shutdown(tcp->descriptor, SHUT_RDWR);
    return HTC_MD_OK;
}
