#pragma once
// Comparing endpoints the way the socket layer reports them.

#include "netc.h"

/** True when a and b are the same port and address. An IPv4-mapped IPv6 address counts as its IPv4 address
 * (senders on a dual-stack socket come so); an IPv6 address also needs the same scope; any other family never
 * matches. */
bool netc_sameEndpoint(const netc_endpoint* a, const netc_endpoint* b);
