/*
 * Builds a test network of namespaces, veth links, routes and nftables rule sets, with every step
 * carried out by the one NetnsTopology member. The constructor does the whole set-up: the public
 * namespace and its bridge come first because each router's wan link plugs into them, then one
 * loop makes the router and member of each side. The static helpers derive names and addresses
 * from the side number, so the constructor and its callers agree on them. Once built, inMember and
 * inPublic only return a command line, which the caller has to start.
 */
#include "NatTopology.h"

#include <stdexcept>

namespace veltrano::test {

namespace {

const char* const kSideLetter[2] = {"a", "b"};

// Must come before any use of `side`: a value of 2 would read past kSideLetter, and the two-way
// choices in the address helpers would quietly treat it as side 1.
void checkSide(int side) {
    if (side != 0 && side != 1) {
        throw std::invalid_argument("side must be 0 or 1");
    }
}

}  // namespace

std::string NatTopology::memberRole(int side) {
    checkSide(side);
    return std::string("member-") + kSideLetter[side];
}

std::string NatTopology::natRole(int side) {
    checkSide(side);
    return std::string("nat-") + kSideLetter[side];
}

std::string NatTopology::wanAddress(int side) {
    checkSide(side);
    return side == 0 ? "198.51.100.11" : "198.51.100.12";
}

std::string NatTopology::memberAddress(int side) {
    checkSide(side);
    return side == 0 ? "10.0.1.2" : "10.0.2.2";
}

std::string NatTopology::memberIpv6(int side) {
    checkSide(side);
    return side == 0 ? "2001:db8:1::2" : "2001:db8:2::2";
}

std::string NatTopology::natRuleset(NatKind kind, const std::string& wan) {
    std::string rule;
    switch (kind) {
        case NatKind::kPortPreserving:
            rule = "oifname \"wan\" masquerade";
            break;
        // The counter picks the port through the map: 0 gives 40000, 1 gives 40001, 63 gives
        // 40063, and the 65th flow wraps round to 40000. A nat chain sees only the first packet of
        // a connection, so the counter moves on per flow, not per datagram.
        case NatKind::kSequentialSymmetric: {
            // numgen's own offset gives byte-swapped ports in a NAT statement: a map spells them out.
            std::string map;
            for (int i = 0; i < kSequentialPortCount; ++i) {
                map += (i == 0 ? "" : ", ") + std::to_string(i) + " : " +
                       std::to_string(kSequentialBasePort + i);
            }
            // The snat ends the chain for UDP, so the masquerade line after it serves only the
            // other protocols, such as TCP.
            rule = "oifname \"wan\" meta l4proto udp snat to " + wan + " : numgen inc mod " +
                   std::to_string(kSequentialPortCount) + " map { " + map + " }\n" +
                   "    oifname \"wan\" masquerade";
            break;
        }
        case NatKind::kRandomSymmetric:
            rule = "oifname \"wan\" meta l4proto udp snat to " + wan + ":" + std::to_string(kRandomLowPort) +
                   "-" + std::to_string(kRandomHighPort) + " random\n    oifname \"wan\" masquerade";
            break;
    }
    // Like a home router, it ignores datagrams to its own WAN address that answer nothing. Dropped before
    // they are confirmed, they leave no connection-tracking entry that would later collide with the
    // member's own flow to the same address and port (which would make the router pick another port).
    return "table ip nat {\n"
           "  chain postrouting {\n"
           "    type nat hook postrouting priority srcnat; policy accept;\n"
           "    " +
           rule +
           "\n"
           "  }\n"
           "}\n"
           "table ip filter {\n"
           "  chain input {\n"
           "    type filter hook input priority filter; policy accept;\n"
           "    iifname \"wan\" ct state established,related accept\n"
           "    iifname \"wan\" drop\n"
           "  }\n"
           "}\n";
}

std::string NatTopology::ipv6FirewallRuleset() {
    // The second rule lets a flow start from the LAN, and the first lets its answers back in.
    // Neighbour discovery is not forwarded, so the drop policy leaves it working.
    return "table ip6 filter {\n"
           "  chain forward {\n"
           "    type filter hook forward priority filter; policy drop;\n"
           "    ct state established,related accept\n"
           "    iifname \"lan\" oifname \"wan\" accept\n"
           "  }\n"
           "}\n";
}

// When a step throws, m_topology is already constructed, so its destructor still removes the
// namespaces made so far.
NatTopology::NatTopology(const NatTopologyConfig& config) {
    NetnsTopology& t = m_topology;
    t.add(kPublic, config.hosts_lines);
    t.ip(kPublic, "link add br0 type bridge");
    t.ip(kPublic, "link set br0 up");
    t.ip(kPublic, std::string("addr add ") + kPublicAddress1 + "/24 dev br0");
    t.ip(kPublic, std::string("addr add ") + kPublicAddress2 + "/24 dev br0");
    if (config.ipv6) {
        // IPv6 between the members is routed through the public namespace. IPv4 needs no
        // forwarding here, as both WAN addresses sit on the same bridge.
        t.sysctl(kPublic, "net.ipv6.conf.all.forwarding", "1");
        t.ip(kPublic, std::string("-6 addr add ") + kPublicIpv6 + "/64 dev br0 nodad");
    }
    for (int side = 0; side < 2; ++side) {
        const std::string nat = natRole(side);
        const std::string member = memberRole(side);
        const std::string lan_net = std::to_string(side + 1);  // 10.0.<n>.0/24, 2001:db8:<n>::/64
        t.add(nat, config.hosts_lines);
        t.add(member, config.hosts_lines);
        const std::string port = std::string("port-") + kSideLetter[side];
        // The rule sets match the interface names "wan" and "lan", so these must stay as they are.
        // Both routers can reuse them, but the bridge ports share one namespace and need the side
        // letter.
        t.link(nat, "wan", kPublic, port);
        t.ip(kPublic, "link set " + port + " master br0");
        t.link(nat, "lan", member, "eth0");
        t.ip(nat, "addr add " + wanAddress(side) + "/24 dev wan");
        t.ip(nat, "addr add 10.0." + lan_net + ".1/24 dev lan");
        t.ip(member, "addr add " + memberAddress(side) + "/24 dev eth0");
        t.ip(member, "route add default via 10.0." + lan_net + ".1");
        t.sysctl(nat, "net.ipv4.ip_forward", "1");
        t.nft(nat, natRuleset(side == 0 ? config.nat_a : config.nat_b, wanAddress(side)));
        if (config.ipv6) {
            // Appending a digit to "::1" gives 2001:db8:100::11 for side 0 and ::12 for side 1, in
            // the same /64 as the public address.
            const std::string wan6 = std::string("2001:db8:100::1") + (side == 0 ? "1" : "2");
            t.sysctl(nat, "net.ipv6.conf.all.forwarding", "1");
            t.ip(nat, "-6 addr add " + wan6 + "/64 dev wan nodad");
            t.ip(nat, "-6 addr add 2001:db8:" + lan_net + "::1/64 dev lan nodad");
            t.ip(nat, std::string("-6 route add default via ") + kPublicIpv6);
            t.ip(member, "-6 addr add " + memberIpv6(side) + "/64 dev eth0 nodad");
            t.ip(member, "-6 route add default via 2001:db8:" + lan_net + "::1");
            // Member IPv6 addresses are not translated, so the public namespace needs a route back
            // to each LAN. IPv4 replies go to the router's WAN address instead.
            t.ip(kPublic, "-6 route add 2001:db8:" + lan_net + "::/64 via " + wan6);
            t.nft(nat, ipv6FirewallRuleset());
        }
    }
}

std::vector<std::string> NatTopology::inMember(int side, const std::vector<std::string>& argv) const {
    return m_topology.command(memberRole(side), argv);
}

std::vector<std::string> NatTopology::inPublic(const std::vector<std::string>& argv) const {
    return m_topology.command(kPublic, argv);
}

}  // namespace veltrano::test
