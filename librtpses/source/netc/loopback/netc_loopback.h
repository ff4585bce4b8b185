#pragma once
// Helpers for programs that exercise the socket layer on this machine (the demo, tests, benchmarks).
// The layer refuses port 0, so they ask the system for a port that is free right now and retry when
// another process takes it first.

#include <netc.h>

/** 127.0.0.1 (IPv4) or ::1 (IPv6) with the port. Any thread. */
netc_endpoint netc_loopback_endpoint(NETC_AF family, uint16_t port);

/** A UDP port of the family (4, or 6 for 0 and 6) that the system reports free at this moment; 0 when
 *  none could be found. Any thread; opens and closes one socket. */
uint16_t netc_loopback_freePort(NETC_AF family);

/**
 * netc_createSock on local with a free port in place of local.port, retried a few times while the bind
 * fails. Returns the slot (with *bound, if given, set to the endpoint used) or the layer's last error.
 */
uint32_t netc_loopback_createSock(netc_endpoint local, const netc_sock_opt* opt, netc_endpoint* bound);
