#pragma once
/*
 * Port mappings of the NAT-traversal manager, as the session engine releases them when it leaves a room.
 */

#include <cstdint>

/**
 * Asks for the port mappings made through UPnP or NAT-PMP for `upnp_client` to be removed; a null client
 * means every mapping. Any thread; does not block. Returns 0 when the request was taken.
 * Until the manager makes mappings of its own there is nothing to release and the call only returns 0.
 */
uint32_t nsgm_md_upnp_release(void* upnp_client);
