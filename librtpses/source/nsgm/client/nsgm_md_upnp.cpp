#include "nsgm_md_upnp.h"

uint32_t nsgm_md_upnp_release(void* upnp_client) {
    /* The manager keeps no UPnP or NAT-PMP mappings yet, so there is nothing to delete for any client. */
    (void)upnp_client;
    return 0;
}
