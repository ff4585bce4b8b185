#include "NetnsTopology.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace veltrano::test {

namespace {

constexpr const char* kNamePrefix = "vtn-";

bool validRole(const std::string& role) {
    return !role.empty() && role.size() <= 24 && std::all_of(role.begin(), role.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

/** Removes one namespace: its processes first (a namespace lives on while a process is inside), then the
 *  name and its /etc/netns folder. Names are only ever our own "vtn-<pid>-<role>". */
std::string removalScript(const std::string& name) {
    return "for p in $(ip netns pids " + name +
           " 2>/dev/null); do kill -9 $p 2>/dev/null; done; ip netns del " + name +
           " 2>/dev/null; rm -rf /etc/netns/" + name;
}

void check(const std::string& command) {
    std::string output;
    const int status = runShell(command, &output);
    if (status != 0) {
        throw std::runtime_error("'" + command + "' failed (" + std::to_string(status) + "): " + output);
    }
}

/** The pid in "vtn-<pid>-<role>", or 0 when the name is not of that form. */
pid_t pidOfName(const std::string& name) {
    if (name.rfind(kNamePrefix, 0) != 0) {
        return 0;
    }
    const std::string rest = name.substr(std::char_traits<char>::length(kNamePrefix));
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos) {
        return 0;
    }
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') {
            return 0;
        }
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

}  // namespace

int runShell(const std::string& command, std::string* output) {
    const std::string line = "( " + command + " ) 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buffer[1024];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    const int status = pclose(pipe);
    if (output != nullptr) {
        *output = text;
    }
    if (status < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string netnsTopologyUnavailableReason() {
    if (geteuid() != 0) {
        return "named network namespaces need root (ip netns add)";
    }
    // A throw-away pair of namespaces with a veth link, a bridge and an nftables NAT chain proves every
    // piece the topologies use.
    const std::string a = NetnsTopology::prefix() + "check-a";
    const std::string b = NetnsTopology::prefix() + "check-b";
    std::string output;
    const int status =
        runShell("ip netns add " + a + " && ip netns add " + b + " && ip -n " + a +
                     " link add v0 type veth peer name v1 netns " + b + " && ip -n " + a +
                     " link add vtbr type bridge && ip netns exec " + a +
                     " nft add table ip vtcheck && ip netns exec " + a +
                     " nft 'add chain ip vtcheck post { type nat hook postrouting priority srcnat; }'",
                 &output);
    runShell(removalScript(a) + "; " + removalScript(b));
    if (status != 0) {
        return "cannot make named network namespaces with veth pairs, bridges and nftables NAT: " + output;
    }
    return {};
}

std::string NetnsTopology::prefix() {
    return std::string(kNamePrefix) + std::to_string(getpid()) + "-";
}

int NetnsTopology::sweepStale() {
    int removed = 0;
    DIR* dir = opendir("/run/netns");
    if (dir == nullptr) {
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = pidOfName(name);
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
            stale.push_back(name);
        }
    }
    closedir(dir);
    for (const auto& name : stale) {
        if (runShell(removalScript(name)) == 0) {
            ++removed;
        }
    }
    return removed;
}

NetnsTopology::NetnsTopology() {
    sweepStale();
    startWatcher();
}

NetnsTopology::~NetnsTopology() {
    removeAll();
    if (m_watcher_socket >= 0) {
        const std::string done = "done\n";
        (void)!send(m_watcher_socket, done.data(), done.size(), MSG_NOSIGNAL);
        close(m_watcher_socket);
    }
}

void NetnsTopology::startWatcher() {
    // The watcher reads the names we make from a socket. When this process ends without saying "done" (it
    // was killed), the socket reaches its end and the watcher removes them. It runs detached (its own
    // session, parent init), so whatever kills this process and its children leaves the watcher running.
    // A socket pair rather than a pipe: writing to a watcher that is gone must not raise SIGPIPE here.
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    static const char* const kScript =
        "while IFS= read -r line; do case \"$line\" in \"ns \"*) set -- \"$@\" \"${line#ns }\";; done) exit "
        "0;; "
        "esac; done; for n in \"$@\"; do for p in $(ip netns pids \"$n\" 2>/dev/null); do kill -9 $p "
        "2>/dev/null; "
        "done; ip netns del \"$n\" 2>/dev/null; rm -rf \"/etc/netns/$n\"; done";
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        // Only async-signal-safe calls until exec: the parent may have threads.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            _exit(0);
        }
        dup2(fds[0], 0);
        for (int fd = 3; fd < 1024; ++fd) {
            close(fd);
        }
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execl("/bin/sh", "sh", "-c", kScript, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    m_watcher_socket = fds[1];
}

void NetnsTopology::add(const std::string& role, const std::vector<std::string>& hosts_lines) {
    if (!validRole(role)) {
        throw std::invalid_argument("bad namespace role '" + role + "'");
    }
    if (std::find(m_roles.begin(), m_roles.end(), role) != m_roles.end()) {
        throw std::invalid_argument("namespace role '" + role + "' made twice");
    }
    const std::string name = prefix() + role;
    // The watcher learns the name before the namespace exists, so no moment leaves it unknown.
    if (m_watcher_socket >= 0) {
        const std::string line = "ns " + name + "\n";
        (void)!send(m_watcher_socket, line.data(), line.size(), MSG_NOSIGNAL);
    }
    const std::filesystem::path etc = std::filesystem::path("/etc/netns") / name;
    std::filesystem::create_directories(etc);
    {
        std::ofstream hosts(etc / "hosts");
        hosts << "127.0.0.1 localhost\n::1 localhost ip6-localhost\n";
        for (const auto& line : hosts_lines) {
            hosts << line << "\n";
        }
        std::ofstream resolv(etc / "resolv.conf");
        resolv << "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    }
    m_roles.push_back(role);
    m_names.push_back(name);
    check("ip netns add " + name);
    check("ip -n " + name + " link set lo up");
}

std::string NetnsTopology::name(const std::string& role) const {
    const auto it = std::find(m_roles.begin(), m_roles.end(), role);
    if (it == m_roles.end()) {
        throw std::invalid_argument("no namespace of role '" + role + "'");
    }
    return m_names[static_cast<size_t>(it - m_roles.begin())];
}

void NetnsTopology::ip(const std::string& role, const std::string& args) {
    check("ip -n " + name(role) + " " + args);
}

void NetnsTopology::link(const std::string& role_a, const std::string& if_a, const std::string& role_b,
                         const std::string& if_b) {
    check("ip -n " + name(role_a) + " link add " + if_a + " type veth peer name " + if_b + " netns " +
          name(role_b));
    ip(role_a, "link set " + if_a + " up");
    ip(role_b, "link set " + if_b + " up");
}

std::string NetnsTopology::exec(const std::string& role, const std::string& shell) {
    const std::string command = "ip netns exec " + name(role) + " sh -c '" + shell + "'";
    if (shell.find('\'') != std::string::npos) {
        throw std::invalid_argument("no single quotes in namespace commands");
    }
    std::string output;
    const int status = runShell(command, &output);
    if (status != 0) {
        throw std::runtime_error("'" + command + "' failed (" + std::to_string(status) + "): " + output);
    }
    return output;
}

void NetnsTopology::nft(const std::string& role, const std::string& ruleset) {
    char path[] = "/tmp/vtn-nft-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        throw std::runtime_error("no temporary file for the rule set");
    }
    const bool written = write(fd, ruleset.data(), ruleset.size()) == static_cast<ssize_t>(ruleset.size());
    close(fd);
    std::string output;
    const int status = written ? runShell("ip netns exec " + name(role) + " nft -f " + path, &output) : -1;
    unlink(path);
    if (status != 0) {
        throw std::runtime_error("nft rule set for " + role + " failed: " + output + "\n" + ruleset);
    }
}

void NetnsTopology::sysctl(const std::string& role, const std::string& key, const std::string& value) {
    // Written to /proc/sys directly (the sysctl program may be missing): its net folder shows the
    // namespace of the process that opens it.
    std::string path = key;
    std::replace(path.begin(), path.end(), '.', '/');
    check("ip netns exec " + name(role) + " sh -c 'echo " + value + " > /proc/sys/" + path + "'");
}

std::vector<std::string> NetnsTopology::command(const std::string& role,
                                                const std::vector<std::string>& argv) const {
    std::vector<std::string> out = {"ip", "netns", "exec", name(role)};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

void NetnsTopology::removeAll() {
    // In reverse order: members before the routers they hang on.
    for (auto it = m_names.rbegin(); it != m_names.rend(); ++it) {
        runShell(removalScript(*it));
    }
    m_names.clear();
    m_roles.clear();
}

}  // namespace veltrano::test
