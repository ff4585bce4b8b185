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
    return 0;
}
