#pragma once
// Two members behind two NAT routers on a shared "public" network, each in its own namespace:
//
//   member-a 10.0.1.2 --lan-- nat-a  198.51.100.11 --+
//                                                     +-- public br0: 198.51.100.1 and .2
//   member-b 10.0.2.2 --lan-- nat-b  198.51.100.12 --+
//
// With IPv6, the members also have 2001:db8:1::2 and 2001:db8:2::2 behind routers whose stateful
// firewall lets in only what answers a flow from inside; the public namespace (2001:db8:100::1) routes
// between them. The IPv4 translation of each router is chosen per case; every router drops IPv4
// datagrams to its own WAN address that answer no flow from inside.

#include "NetnsTopology.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veltrano::test {

enum class NatKind {
    kPortPreserving,       // masquerade: a member's port stays as it is while free
    kSequentialSymmetric,  // every new flow takes the next port of 40000..40063
    kRandomSymmetric,      // every new flow takes a random port of 20000..60000
};

struct NatTopologyConfig {
    NatKind nat_a = NatKind::kPortPreserving;
    NatKind nat_b = NatKind::kPortPreserving;
    bool ipv6 = false;
    std::vector<std::string> hosts_lines;  // added to every namespace's hosts file
};

class NatTopology {
public:
    static constexpr const char* kPublic = "public";
    static constexpr const char* kPublicAddress1 = "198.51.100.1";
    static constexpr const char* kPublicAddress2 = "198.51.100.2";
    static constexpr const char* kPublicIpv6 = "2001:db8:100::1";
    static constexpr uint16_t kSequentialBasePort = 40000;
    static constexpr uint16_t kSequentialPortCount = 64;
    static constexpr uint16_t kRandomLowPort = 20000;
    static constexpr uint16_t kRandomHighPort = 60000;

    /** Builds everything; throws std::runtime_error (with the failed command) when a step fails. */
    explicit NatTopology(const NatTopologyConfig& config);

    NetnsTopology& topology() { return m_topology; }

    /** Role names of side 0 (a) and 1 (b). */
    static std::string memberRole(int side);
    static std::string natRole(int side);
    static std::string wanAddress(int side);     // 198.51.100.11 / .12
    static std::string memberAddress(int side);  // 10.0.1.2 / 10.0.2.2
    static std::string memberIpv6(int side);     // 2001:db8:1::2 / 2001:db8:2::2

    /** `argv` run inside the member's (or the public) namespace. */
    std::vector<std::string> inMember(int side, const std::vector<std::string>& argv) const;
    std::vector<std::string> inPublic(const std::vector<std::string>& argv) const;

    /** The nftables rule set of a router whose WAN address is `wan` (also used by the tests to show it). */
    static std::string natRuleset(NatKind kind, const std::string& wan);
    /** The IPv6 firewall: forward what leaves from the LAN and what answers it, drop the rest. */
    static std::string ipv6FirewallRuleset();

private:
    NetnsTopology m_topology;
};

}  // namespace veltrano::test
