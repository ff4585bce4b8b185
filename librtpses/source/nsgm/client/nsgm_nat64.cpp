#include "nsgm_nat64.h"

#include "nsgm_result.h"

#include <cstring>

namespace {

struct Layout {
    uint32_t prefix_bytes;
    uint8_t positions[4];
};

// Where the four IPv4 bytes sit for each prefix length (RFC 6052 section 2.2; bits 64 to 71 stay zero).
constexpr Layout kLayouts[] = {
    {4, {4, 5, 6, 7}},   {5, {5, 6, 7, 9}},    {6, {6, 7, 9, 10}},
    {7, {7, 9, 10, 11}}, {9, {9, 10, 11, 12}}, {12, {12, 13, 14, 15}},
};

const Layout* layout_for(uint32_t prefix_bytes) {
    for (const auto& layout : kLayouts) {
        if (layout.prefix_bytes == prefix_bytes) {
            return &layout;
        }
    }
    return nullptr;
}

bool is_v4_mapped(const uint8_t a[16]) {
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(a, kMapped, 12) == 0;
}

}  // namespace

bool nsgm_nat64_valid_length(uint32_t prefix_bytes) {
    return layout_for(prefix_bytes) != nullptr;
}

uint32_t nsgm_nat64_embed(const netc_addr* prefix, uint32_t prefix_bytes, const netc_addr* v4,
                          netc_addr* out) {
    const Layout* layout = layout_for(prefix_bytes);
    if (prefix == nullptr || v4 == nullptr || out == nullptr || layout == nullptr ||
        prefix->family != NETC_AF_INET6 || v4->family != NETC_AF_INET4) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    netc_addr result{};
    result.family = NETC_AF_INET6;
    std::memcpy(result.addr, prefix->addr, prefix_bytes);
    if (prefix_bytes != 12) {
        result.addr[8] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        result.addr[layout->positions[i]] = v4->addr[i];
    }
    *out = result;
    return 0;
}

bool nsgm_nat64_extract(const netc_addr* prefix, uint32_t prefix_bytes, const netc_addr* v6, netc_addr* v4) {
    const Layout* layout = layout_for(prefix_bytes);
    if (prefix == nullptr || v6 == nullptr || v4 == nullptr || layout == nullptr ||
        prefix->family != NETC_AF_INET6 || v6->family != NETC_AF_INET6) {
        return false;
    }
    for (uint32_t i = 0; i < prefix_bytes; ++i) {
        if (i != 8 && v6->addr[i] != prefix->addr[i]) {
            return false;
        }
    }
    netc_addr result{};
    result.family = NETC_AF_INET4;
    for (int i = 0; i < 4; ++i) {
        result.addr[i] = v6->addr[layout->positions[i]];
    }
    *v4 = result;
    return true;
}

uint32_t nsgm_nat64_find_prefix(const netc_addr* candidates, uint32_t count, netc_addr* prefix,
                                uint32_t* prefix_bytes) {
    if (candidates == nullptr || prefix == nullptr || prefix_bytes == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    for (uint32_t c = 0; c < count; ++c) {
        const netc_addr& candidate = candidates[c];
        if (candidate.family != NETC_AF_INET6 || is_v4_mapped(candidate.addr)) {
            continue;
        }
        for (const auto& layout : kLayouts) {
            const uint8_t* a = candidate.addr;
            const uint8_t* p = layout.positions;
            if (layout.prefix_bytes != 12 && a[8] != 0) {
                continue;
            }
            if (a[p[0]] == 192 && a[p[1]] == 0 && a[p[2]] == 0 && (a[p[3]] == 170 || a[p[3]] == 171)) {
                netc_addr found{};
                found.family = NETC_AF_INET6;
                std::memcpy(found.addr, a, layout.prefix_bytes);
                if (layout.prefix_bytes != 12) {
                    found.addr[8] = 0;
                }
                *prefix = found;
                *prefix_bytes = layout.prefix_bytes;
                return 0;
            }
        }
    }
    return NSGM_ERR_FAILED;
}

uint32_t nsgm_nat64_detect(netc_addr* prefix, uint32_t* prefix_bytes) {
    if (prefix == nullptr || prefix_bytes == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    netc_addr found[2] = {};
    const uint32_t count = netc_rslvHostAddr(NETC_AF_INET6, "ipv4only.arpa", found, 2);
    if (count == 0 || count > 2) {
        return NSGM_ERR_FAILED;
    }
    return nsgm_nat64_find_prefix(found, count, prefix, prefix_bytes);
}
