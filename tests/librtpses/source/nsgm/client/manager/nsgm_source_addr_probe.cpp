// Prints what the manager's source-address lookup finds in the namespace it runs in, one line per case:
// "<case> <result code in hex> <address>".
#include <nsgm_md.h>

#include <netc.h>

#include <cstdio>
#include <cstring>

namespace {

void probe(const char* name, NETC_AF family, const char* destination) {
    netc_addr target{};
    target.family = family;
    if (destination != nullptr) {
        netc_pton(family, destination, &target);
    }
    netc_addr found{};
    const uint32_t result = nsgm_md_get_source_addr(&target, &found);
    char text[NETC_ADDR_TEXT_BYTES] = "-";
    if (result == 0) {
        netc_ntop(&found, text, sizeof text);
    }
    std::printf("%s %08X %s\n", name, result, text);
}

}  // namespace

int main() {
    probe("v4", NETC_AF_INET4, nullptr);
    probe("v6", NETC_AF_INET6, nullptr);
    probe("v4_loopback", NETC_AF_INET4, "127.0.0.1");
    netc_addr any{};
    netc_addr found{};
    std::printf("family0 %08X -\n", nsgm_md_get_source_addr(&any, &found));
    // The gateway of the route towards a documentation address: only the routing table is read.
    netc_addr far{};
    netc_pton(NETC_AF_INET4, "203.0.113.1", &far);
    netc_addr local{};
    char text[NETC_ADDR_TEXT_BYTES] = "-";
    if (nsgm_md_get_source_addr(&far, &local) == 0) {
        uint32_t local4 = 0;
        uint32_t far4 = 0;
        std::memcpy(&local4, local.addr, 4);
        std::memcpy(&far4, far.addr, 4);
        const uint32_t gateway = nsgm_md_upnp_get_gateway_addr(local4, far4);
        netc_addr g{};
        g.family = NETC_AF_INET4;
        std::memcpy(g.addr, &gateway, 4);
        if (gateway != 0) {
            netc_ntop(&g, text, sizeof text);
        }
    }
    std::printf("gateway 00000000 %s\n", text);
    return 0;
}
