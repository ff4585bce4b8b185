#pragma once
/*
 * Port mappings of the NAT-traversal manager, as the session engine releases them when it leaves a room.
 */

#include <cstdint>

/**
 * Asks the manager's UPnP worker to remove the port mappings made through UPnP or NAT-PMP for
 * `upnp_client`; a null client means every mapping. Any thread; does not block. 0 when the request was
 * queued or when no worker runs (then no mapping exists); 0xFAEE0004 when the worker's pool is full.
 */
uint32_t nsgm_md_upnp_release(void* upnp_client);

/** The worker's queueing function, registered while it runs (null: none). */
typedef uint32_t (*nsgm_md_upnp_release_fn)(void* upnp_client);
void nsgm_md_upnp_set_release_queue(nsgm_md_upnp_release_fn queue);
