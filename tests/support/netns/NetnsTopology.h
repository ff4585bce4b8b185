#pragma once
// Named network namespaces (`ip netns add`, root only) joined by veth pairs, for tests whose programs run
// in several namespaces at once (`ip netns exec`). Names are "vtn-<pid>-<role>": unique per run, and a
// later run can tell from the pid whether their maker is gone. Everything made is removed when the object
// goes; when the test process dies first (a time-out kills it), a watcher process it started removes the
// namespaces, and each new topology also sweeps those left by runs whose process no longer exists. The
// host's own namespace is never changed: every link is made inside the namespaces.

#include <string>
#include <vector>

namespace veltrano::test {

/** Why named namespaces with veth pairs and nftables cannot be made here; empty when they can. */
std::string netnsTopologyUnavailableReason();

/** Runs a command line through /bin/sh; returns its exit status (-1 when it could not run) and its
 *  standard output and error in `output`. */
int runShell(const std::string& command, std::string* output = nullptr);

class NetnsTopology {
public:
    NetnsTopology();
    ~NetnsTopology();
    NetnsTopology(const NetnsTopology&) = delete;
    NetnsTopology& operator=(const NetnsTopology&) = delete;
    NetnsTopology(NetnsTopology&&) = delete;
    NetnsTopology& operator=(NetnsTopology&&) = delete;

    /**
     * Makes the namespace of `role` (letters, digits and '-') with loopback up and its own
     * /etc/netns/<name>/hosts (localhost plus `hosts_lines`) and resolv.conf (a name server on the
     * namespace's own loopback, so no look-up leaves it). Throws std::runtime_error on failure, with the
     * command and its output.
     */
    void add(const std::string& role, const std::vector<std::string>& hosts_lines = {});

    /** The namespace name of `role` (throws when the role was not added). */
    std::string name(const std::string& role) const;

    /** `ip -n <name> <args>`; throws on failure. */
    void ip(const std::string& role, const std::string& args);

    /** A veth pair: `if_a` in `role_a`, `if_b` in `role_b`, both up. */
    void link(const std::string& role_a, const std::string& if_a, const std::string& role_b,
              const std::string& if_b);

    /** Runs `shell` inside the namespace (`ip netns exec`); throws on failure, else returns the output. */
    std::string exec(const std::string& role, const std::string& shell);

    /** Loads an nftables rule set into the namespace (`nft -f`). */
    void nft(const std::string& role, const std::string& ruleset);

    /** Sets a sysctl of the namespace ("net.ipv4.ip_forward", "1"). */
    void sysctl(const std::string& role, const std::string& key, const std::string& value);

    /** `argv` prefixed so that it runs inside the namespace: {"ip", "netns", "exec", name, argv...}. */
    std::vector<std::string> command(const std::string& role, const std::vector<std::string>& argv) const;

    /** The namespaces of this object, in the order made. */
    const std::vector<std::string>& names() const { return m_names; }

    /** The name prefix of this process's namespaces ("vtn-<pid>-"). */
    static std::string prefix();

    /** Removes namespaces of this naming whose process is gone (also done by every constructor). Returns
     *  how many were removed. */
    static int sweepStale();

private:
    void startWatcher();
    void removeAll();

    std::vector<std::string> m_roles;
    std::vector<std::string> m_names;
    int m_watcher_socket = -1;
};

}  // namespace veltrano::test
