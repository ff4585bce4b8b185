#pragma once
// Conversions between the layer's endpoints and operating-system socket addresses, and the one mapping
// of operating-system errors to the layer's codes.

#include "netc.h"

#include <netinet/in.h>
#include <sys/socket.h>

// Large enough for either family; what the ring stores as the sender of a datagram (28 bytes).
union netc_sockaddr {
    sockaddr generic;
    sockaddr_in v4;
    sockaddr_in6 v6;
};

// Destination or bind address for a socket of socket_family. Returns 0 and fills out/length, or
// NETC_ERR_BAD_ARGUMENT for a family the socket cannot carry.
uint32_t netc_endpointToSockaddr(const netc_endpoint* endpoint, NETC_AF socket_family, netc_sockaddr* out,
                                 socklen_t* length);

// Sender of a received datagram; IPv4-mapped and IPv4-compatible IPv6 senders become IPv4.
void netc_sockaddrToEndpoint(const netc_sockaddr* address, netc_endpoint* out);

// Operating-system error number to the layer's code.
uint32_t netc_mapErrno(int error_number);

// True when every address byte and the scope are zero (bind to the wildcard address).
bool netc_isWildcard(const netc_addr* addr);
