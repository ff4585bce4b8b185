/*
 * Turns the setup lines and the program into one shell script, runs it under `unshare` in a child
 * process, and collects its output through a pipe until it ends or the deadline passes. A marker
 * line printed between setup and program tells the two phases apart, and it is cut from the output
 * before the result is returned. netnsAvailable takes the same path with a trivial program, so it
 * tests the real mechanism.
 */
#include "NetnsRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace veltrano::test {

namespace {

// The shell expands nothing inside single quotes, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string quote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

bool netnsRequired() {
    const char* required = std::getenv("VELTRANO_REQUIRE_NETNS");
    return required != nullptr && std::string(required) == "1";
}

bool netnsAvailable() {
    const NetnsResult result = runInNetns({}, {"/bin/true"}, std::chrono::seconds(10));
    return result.ran && result.exit_code == 0;
}

NetnsResult runInNetns(const std::vector<std::string>& setup, const std::vector<std::string>& argv,
                       std::chrono::milliseconds deadline) {
    // The script runs inside the namespaces: a failed setup line ends it with 97 before the program runs.
    std::string script = "set -e; ip link set lo up";
    for (const auto& line : setup) {
        script += "; ip " + line;
    }
    // The `||` covers only the last `ip` command; an earlier failure ends the script through `set
    // -e` with that command's own status. Either way the marker is not printed, and that decides
    // `ran`. The final exec makes the program's exit status the script's own.
    script += " || exit 97; echo NETNS-READY; exec";
    for (const auto& word : argv) {
        script += " " + quote(word);
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        // With --kill-child, `unshare` stays as the parent and the program dies with it, so
        // killing `pid` is enough at the deadline.
        execlp("unshare", "unshare", "--user", "--map-root-user", "--net", "--kill-child", "/bin/sh", "-c",
               script.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    // While this process held a write end, read would never report the end of the output.
    close(out[1]);
    NetnsResult result;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Output read so far is kept, and a child ended by this signal leaves exit_code at -1,
            // even where `ran` becomes true.
            kill(pid, SIGKILL);
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        // A time-out or an interrupting signal only goes round again, where the time left is
        // worked out afresh.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    const std::string marker = "NETNS-READY\n";
    const size_t at = result.output.find(marker);
    result.ran = at != std::string::npos;
    if (result.ran) {
        result.output.erase(at, marker.size());
    }
    return result;
}

std::vector<std::string> dummyInterfaceWithDefaultRoutes(const std::string& name,
                                                         const std::string& ipv4_cidr,
                                                         const std::string& ipv4_gateway,
                                                         const std::string& ipv6_cidr,
                                                         const std::string& ipv6_gateway) {
    // The order matters: the kernel accepts a gateway only once the link is up and an address puts
    // it on a connected subnet.
    return {
        // Kernels without the dummy driver get a veth pair whose far end only carries the link.
        "link add " + name + " type dummy 2>/dev/null || ip link add " + name + " type veth peer name " +
            name + "p && ip link set " + name + "p up",
        "link set " + name + " up",
        "addr add " + ipv4_cidr + " dev " + name,
        "-6 addr add " + ipv6_cidr + " dev " + name + " nodad",
        "route add default via " + ipv4_gateway + " dev " + name,
        "-6 route add default via " + ipv6_gateway + " dev " + name,
    };
}

}  // namespace veltrano::test
