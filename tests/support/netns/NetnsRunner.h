#pragma once
// Runs a program inside network namespaces of its own: a new user namespace (the caller mapped to root)
// and a new network namespace, set up by a list of `ip` commands first. The namespaces exist only while
// the program runs and vanish with it, failure included; the host's namespace is never touched.

#include <chrono>
#include <string>
#include <vector>

namespace veltrano::test {

/** Whether this machine lets an unprivileged process make its own user and network namespaces. */
bool netnsAvailable();

/** Whether a test that needs namespaces must fail rather than skip without them (VELTRANO_REQUIRE_NETNS=1,
 *  as CI sets it: there the namespaces must be made). */
bool netnsRequired();

struct NetnsResult {
    bool ran = false;  // the namespaces were made and the setup ran
    int exit_code = -1;
    std::string output;  // the program's standard output and error
};

/**
 * Runs `setup` (each entry an `ip` argument list such as "link add vt0 type dummy", run by the shell) and
 * then `argv` inside fresh namespaces; waits for the end at most `deadline` (then the child is killed).
 */
NetnsResult runInNetns(const std::vector<std::string>& setup, const std::vector<std::string>& argv,
                       std::chrono::milliseconds deadline = std::chrono::seconds(30));

/** Setup lines for a dummy interface `name` (a veth pair where the kernel has no dummy driver) with the
 *  addresses and default routes given. */
std::vector<std::string> dummyInterfaceWithDefaultRoutes(const std::string& name,
                                                         const std::string& ipv4_cidr,
                                                         const std::string& ipv4_gateway,
                                                         const std::string& ipv6_cidr,
                                                         const std::string& ipv6_gateway);

}  // namespace veltrano::test
