#include "dtls_client.h"

#include "Basic_Credentials_Manager.h"
#include "DtlsClient.h"
#include "dtls_log_internal.h"

#include <botan/secmem.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct DtlsSlot {
    std::unique_ptr<Nsgm::DtlsClient> client;
    // Read by the arrival callback on the socket layer's receiver thread, so atomic.
    std::atomic<netc_sock_cb> callback{nullptr};
    std::atomic<int32_t> sock_id{-1};
    netc_sock_create create{};
    netc_sock_opt opt{};
    uint8_t in_use = 0;
};

DtlsSlot g_clients[DTLS_SLOT_COUNT];

std::mutex g_init_mutex;
std::thread g_cred_init_thread;

bool slotOf(uint32_t handle, uint32_t* slot) {
    if (handle < DTLS_HANDLE_BASE || handle >= DTLS_HANDLE_BASE + DTLS_SLOT_COUNT) {
        return false;
    }
    *slot = handle - DTLS_HANDLE_BASE;
    return true;
}

// Receiver thread of the socket layer: forwards the arrival under the DTLS handle. The socket layer does
// not call it any more once netc_deleteSock returned, so the slot's fields stay valid while it runs.
void callback_udp_from_netc(uint32_t sock_id, const netc_sock_cb_prm* prm) {
    for (uint32_t i = 0; i < DTLS_SLOT_COUNT; ++i) {
        if (g_clients[i].sock_id.load(std::memory_order_acquire) == static_cast<int32_t>(sock_id)) {
            const netc_sock_cb callback = g_clients[i].callback.load(std::memory_order_acquire);
            if (callback != nullptr) {
                callback(DTLS_HANDLE_BASE + i, prm);
            }
            return;
        }
    }
}

void freeSlot(DtlsSlot& slot) {
    // Forget the socket id before the socket goes: the socket layer may hand the same slot number to
    // another owner as soon as it is deleted, and its arrivals must not reach this slot's caller.
    slot.sock_id.store(-1, std::memory_order_release);
    if (slot.client != nullptr) {
        slot.client->close();
    }
    slot.client.reset();
    slot.callback.store(nullptr, std::memory_order_release);
    slot.in_use = 0;
}

}  // namespace

uint32_t dtls_init(void) {
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (g_cred_init_thread.joinable()) {
        return 0;
    }
    Nsgm::BasicCredentialManagerCreator::markSetUpStarted();
    try {
        // Botan makes its process-wide locked-memory pool on first use. Made here, on the caller's thread,
        // it exists before the set-up thread and the owner race to it; ThreadSanitizer cannot see the
        // guard of that uninstrumented static and would report the two first uses.
        Botan::secure_vector<uint8_t> first_use(1);
        g_cred_init_thread = std::thread([] {
            Nsgm::BasicCredentialManagerCreator::initInstance();
            Nsgm::BasicCredentialManagerCreator::markSetUpFinished();
        });
    } catch (const std::exception& e) {
        Nsgm::BasicCredentialManagerCreator::markSetUpFinished();
        Nsgm::dtlsLog("dtls_init: no set-up thread", {{"what", e.what()}});
        return DTLS_FAILED;
    }
    return 0;
}

uint32_t dtls_deinit(void) {
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (g_cred_init_thread.joinable()) {
        g_cred_init_thread.join();
    }
    return 0;
}

uint32_t dtls_create_sock(const netc_sock_create* create, const netc_sock_opt* opt) {
    if (create == nullptr || opt == nullptr || (opt->flags & NETC_OPT_HAS_CALLBACK) == 0 ||
        opt->callback == nullptr) {
        return DTLS_FAILED;
    }
    for (uint32_t i = 0; i < DTLS_SLOT_COUNT; ++i) {
        DtlsSlot& slot = g_clients[i];
        if (slot.in_use != 0) {
            continue;
        }
        try {
            slot.create = *create;
            slot.opt = *opt;
            slot.opt.callback = callback_udp_from_netc;
            slot.callback.store(opt->callback, std::memory_order_release);
            slot.client = std::make_unique<Nsgm::DtlsClient>();
            const uint32_t sock = slot.client->open(slot.create, slot.opt);
            if (sock >= NETC_SLOT_COUNT) {
                freeSlot(slot);
                return DTLS_FAILED;
            }
            slot.sock_id.store(static_cast<int32_t>(sock), std::memory_order_release);
            slot.in_use = 1;
            return DTLS_HANDLE_BASE + i;
        } catch (const std::exception& e) {
            Nsgm::dtlsLog("dtls_create_sock: exception", {{"what", e.what()}});
            freeSlot(slot);
            return DTLS_FAILED;
        }
    }
    return DTLS_FAILED;
}

uint32_t dtls_delete_sock(uint32_t handle) {
    uint32_t i = 0;
    if (!slotOf(handle, &i)) {
        return DTLS_FAILED;
    }
    try {
        freeSlot(g_clients[i]);
    } catch (...) {
        // close() catches the library's exceptions itself; nothing else is expected here.
    }
    return 0;
}

uint32_t dtls_connect(uint32_t handle, const char* server_name, const netc_endpoint* server) {
    uint32_t i = 0;
    if (!slotOf(handle, &i) || g_clients[i].in_use == 0 || g_clients[i].client == nullptr ||
        server_name == nullptr || server_name[0] == '\0' || server == nullptr) {
        return DTLS_FAILED;
    }
    try {
        Nsgm::DtlsClient& client = *g_clients[i].client;
        client.setServer(server_name, *server);
        return client.connect() ? 0u : static_cast<uint32_t>(DTLS_FAILED);
    } catch (const std::exception& e) {
        Nsgm::dtlsLog("dtls_connect: exception", {{"what", e.what()}});
        return DTLS_FAILED;
    }
}

uint32_t dtls_disconnect(uint32_t handle) {
    uint32_t i = 0;
    if (!slotOf(handle, &i)) {
        return DTLS_FAILED;
    }
    if (g_clients[i].in_use == 0 || g_clients[i].client == nullptr) {
        return 0;
    }
    try {
        g_clients[i].client->disconnect();
    } catch (...) {
        // disconnect() catches the library's exceptions itself.
    }
    return 0;
}

bool dtls_is_established(uint32_t handle) {
    uint32_t i = 0;
    if (!slotOf(handle, &i) || g_clients[i].in_use == 0 || g_clients[i].client == nullptr) {
        return false;
    }
    try {
        return g_clients[i].client->isEstablished();
    } catch (...) {
        return false;
    }
}

uint32_t dtls_send(uint32_t handle, const void* data, uint32_t length, const netc_endpoint* /*endpoint*/) {
    uint32_t i = 0;
    if (!slotOf(handle, &i) || g_clients[i].client == nullptr || data == nullptr || length == 0 ||
        length > DTLS_MAX_RECORD_BYTES) {
        return DTLS_FAILED;
    }
    try {
        return g_clients[i].client->send(static_cast<const uint8_t*>(data), length)
                   ? length
                   : static_cast<uint32_t>(DTLS_FAILED);
    } catch (...) {
        return DTLS_FAILED;
    }
}

uint32_t dtls_recvDataWithBuf(uint32_t handle, const uint8_t** data, uint32_t* length, netc_endpoint* from) {
    uint32_t i = 0;
    if (!slotOf(handle, &i) || data == nullptr || length == nullptr) {
        return DTLS_FAILED;
    }
    DtlsSlot& slot = g_clients[i];
    if (slot.client == nullptr) {
        return NETC_ERR_WRONG_STATE;
    }
    try {
        Nsgm::DtlsClient& client = *slot.client;
        // A record that came in the same datagram as the last one returned goes out before the next read.
        if (!client.hasPendingRecord()) {
            const uint8_t* datagram = nullptr;
            uint32_t datagram_length = 0;
            netc_endpoint sender{};
            const uint32_t got = netc_recvUdpWithBuf(static_cast<uint32_t>(client.socketId()), &datagram,
                                                     &datagram_length, &sender);
            if (got >= NETC_ERR_BAD_ARGUMENT) {
                return got;
            }
            if (from != nullptr) {
                *from = sender;
            }
            client.processRecv(datagram, datagram_length, sender);
        }
        const uint8_t* record = nullptr;
        const size_t record_length = client.recvWithBuf(&record);
        *data = record_length != 0 ? record : nullptr;
        *length = static_cast<uint32_t>(record_length);
        return static_cast<uint32_t>(record_length);
    } catch (const std::exception& e) {
        Nsgm::dtlsLog("dtls_recvDataWithBuf: exception", {{"what", e.what()}});
        return DTLS_FAILED;
    }
}
