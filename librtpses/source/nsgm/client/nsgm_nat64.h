#pragma once
/*
 * NAT64 prefixes (RFC 6052, RFC 7050) for the NAT-traversal manager: on a network without IPv4 source
 * address the manager finds the network's NAT64 prefix and sends to IPv4 members at the IPv4 address
 * embedded into it.
 *
 * A prefix is kept as a netc_addr of family 6 whose first `prefix_bytes` bytes count (4, 5, 6, 7, 9 or
 * 12: prefix lengths 32, 40, 48, 56, 64 and 96 bits; for 64 bits the reserved byte 8 is counted as well).
 * The IPv4 bytes sit at 4..7 (4), 5 6 7 9 (5), 6 7 9 10 (6), 7 9 10 11 (7), 9..12 (9) or 12..15 (12); byte 8
 * is 0 unless the length is 12.
 *
 * Every function is plain computation on caller-owned records and runs on any thread, except
 * nsgm_nat64_detect, which resolves a name with the system resolver (blocking).
 */

#include <netc.h>

#include <cstdint>

/** True for the prefix lengths in bytes that embedding knows (4, 5, 6, 7, 9, 12). */
bool nsgm_nat64_valid_length(uint32_t prefix_bytes);

/**
 * Embeds the IPv4 address `v4` into the prefix. Returns 0 with *out written (family 6), or 0xFAEE0001 for
 * an absent argument, a prefix that is not family 6, a length it does not know or a `v4` that is not
 * family 4 (*out untouched then).
 */
uint32_t nsgm_nat64_embed(const netc_addr* prefix, uint32_t prefix_bytes, const netc_addr* v4,
                          netc_addr* out);

/** True when `v6` lies inside the prefix; then *v4 (family 4) is the embedded IPv4 address. */
bool nsgm_nat64_extract(const netc_addr* prefix, uint32_t prefix_bytes, const netc_addr* v6, netc_addr* v4);

/**
 * Searches the IPv6 addresses a resolver gave for the RFC 7050 well-known name for 192.0.0.170 or
 * 192.0.0.171 embedded at one of the known lengths (IPv4-mapped addresses do not count). Returns 0 with
 * *prefix (the prefix bytes, the rest zero) and *prefix_bytes written for the first match, 0xFFFFFFFF when
 * none matches, 0xFAEE0001 for absent arguments.
 */
uint32_t nsgm_nat64_find_prefix(const netc_addr* candidates, uint32_t count, netc_addr* prefix,
                                uint32_t* prefix_bytes);

/**
 * The network's NAT64 prefix: resolves "ipv4only.arpa" for IPv6 addresses (at most 2, the system
 * resolver, so /etc/hosts counts) and searches them as nsgm_nat64_find_prefix does. Blocking. Returns 0
 * with both outputs written, 0xFFFFFFFF when the name does not resolve or carries no prefix, 0xFAEE0001
 * for absent arguments. The manager calls it when a handle is created on a network without IPv4 source
 * address and reports the outcome as usage event kind 5.
 */
uint32_t nsgm_nat64_detect(netc_addr* prefix, uint32_t* prefix_bytes);
