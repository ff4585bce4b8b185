#include "nsgm_md.h"

#include "nsgm.h"
#include "nsgm_md_upnp.h"
#include "nsgm_upnp.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// One queued request: a mapping (port not 0), the release of one client, or (no client) of all.
struct UpnpRequest {
    nsgm_upnp_record* client;
    uint16_t port;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<UpnpRequest> queue;
    uint32_t running_requests = 0; /* taken from the queue, not yet finished */
    bool running = false;
    bool held = false;
    std::thread thread;
};

Worker g_worker;
std::mutex g_start_mutex;  // serialises init and final

void run_request(const UpnpRequest& r) {
    if (r.port != 0) {
        uint16_t mapped = 0;
        uint32_t by_natpmp = 0;
        const uint32_t result = nsgm_upnp_add_port_mapping_with_opt(r.client, r.port, &mapped, &by_natpmp);
        (void)nsgm_upnp_set_mapping(r.client, r.port, result == 0 ? mapped : 0, result, by_natpmp);
    } else if (r.client != nullptr) {
        (void)nsgm_upnp_release(r.client);
    } else {
        (void)nsgm_upnp_release_all();
    }
}

void upnp_main() {
    std::unique_lock<std::mutex> lock(g_worker.mutex);
    for (;;) {
        g_worker.wake.wait(lock,
                           [] { return (!g_worker.queue.empty() && !g_worker.held) || !g_worker.running; });
        if (g_worker.queue.empty()) {
            break;  // ending, and everything queued before the end has run
        }
        const UpnpRequest r = g_worker.queue.front();
        g_worker.queue.pop_front();
        ++g_worker.running_requests;
        lock.unlock();
        run_request(r);
        lock.lock();
        --g_worker.running_requests;
        g_worker.wake.notify_all();
    }
    lock.unlock();
    // Whatever was mapped is removed before the worker ends.
    (void)nsgm_upnp_release_all();
}

uint32_t queue_request(nsgm_upnp_record* client, uint16_t port) {
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    if (!g_worker.running) {
        return NSGM_ERR_WRONG_STATE;
    }
    if (g_worker.queue.size() + g_worker.running_requests >= NSGM_MD_UPNP_POOL) {
        return NSGM_ERR_RESOURCES;
    }
    g_worker.queue.push_back({client, port});
    g_worker.wake.notify_all();
    return 0;
}

uint32_t queue_release(void* client) {
    return queue_request(static_cast<nsgm_upnp_record*>(client), 0);
}

}  // namespace

uint32_t nsgm_md_upnp_init(void) {
    std::lock_guard<std::mutex> start(g_start_mutex);
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        if (g_worker.running || g_worker.thread.joinable()) {
            return NSGM_ERR_FAILED;
        }
        g_worker.running = true;
        g_worker.held = false;
    }
    try {
        g_worker.thread = std::thread(upnp_main);
    } catch (...) {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        g_worker.running = false;
        return NSGM_ERR_RESOURCES;
    }
    nsgm_md_upnp_set_release_queue(queue_release);
    return 0;
}

void nsgm_md_upnp_final(void) {
    std::lock_guard<std::mutex> start(g_start_mutex);
    if (!g_worker.thread.joinable()) {
        return;
    }
    nsgm_md_upnp_set_release_queue(nullptr);
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        g_worker.running = false;
        g_worker.held = false;
        g_worker.wake.notify_all();
    }
    g_worker.thread.join();
    g_worker.thread = std::thread();
}

uint32_t nsgm_md_upnp_setup(const netc_addr* target, void** upnp_client) {
    if (upnp_client == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    nsgm_upnp_record* record = nullptr;
    const uint32_t result = nsgm_upnp_setup(target, &record);
    if (result == 0) {
        *upnp_client = record;
    }
    return result;
}

uint32_t nsgm_md_upnp_add_port_mapping(void* upnp_client, uint16_t port) {
    if (upnp_client == nullptr || port == 0) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    return queue_request(static_cast<nsgm_upnp_record*>(upnp_client), port);
}

uint32_t nsgm_md_upnp_queue_release(void* upnp_client) {
    return queue_release(upnp_client);
}

uint32_t nsgm_md_upnp_pending(void) {
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    return static_cast<uint32_t>(g_worker.queue.size()) + g_worker.running_requests;
}

void nsgm_md_upnp_hold(bool hold) {
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    g_worker.held = hold;
    g_worker.wake.notify_all();
}
