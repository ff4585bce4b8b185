#include "nsgm_md_upnp.h"

#include <atomic>
#include <mutex>

namespace {

// The worker lives in the manager library; the engine reaches it through this registration so that it
// needs only this library. The mutex keeps a release from racing the worker's end.
std::mutex g_mutex;
nsgm_md_upnp_release_fn g_queue = nullptr;

}  // namespace

uint32_t nsgm_md_upnp_release(void* upnp_client) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_queue != nullptr ? g_queue(upnp_client) : 0;
}

void nsgm_md_upnp_set_release_queue(nsgm_md_upnp_release_fn queue) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_queue = queue;
}
