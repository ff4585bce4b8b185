#include "platform_pipewire.h"

// libpipewire's method calls are C macros that cast inside our own code.
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kSettingsName = "settings";
constexpr uint32_t kDefaultTimeoutMs = 2000;

/** A client of the server, bound for its properties (the registry names only its process). */
struct ClientEntry {
    uint32_t id = 0;
    int64_t pid = -1;  // the server's own reading of the peer's process ("pipewire.sec.pid")
    std::string api;   // "client.api" once the client's info came; empty before or without it
    pw_client* proxy = nullptr;
    spa_hook listener{};
};

}  // namespace

struct PLATFORM_PIPEWIRE_SESSION {
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_metadata* settings = nullptr;
    spa_hook core_listener{};
    spa_hook registry_listener{};
    spa_hook settings_listener{};
    uint32_t timeout_ms = kDefaultTimeoutMs;
    int done_seq = -1;
    bool has_error = false;  // the server answered a request with an error
    bool is_gone = false;    // the connection broke
    std::vector<std::unique_ptr<ClientEntry>> clients;
    std::map<std::string, std::string> values;  // subject 0 of the settings metadata
};

namespace {

int64_t parsePid(const char* text) {
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    const long long pid = std::strtoll(text, &end, 10);
    return end != nullptr && *end == '\0' ? pid : -1;
}

int onSettingsProperty(void* data, uint32_t subject, const char* key, const char* /*type*/,
                       const char* value) {
    auto* self = static_cast<PLATFORM_PIPEWIRE_SESSION*>(data);
    if (key == nullptr) {
        if (subject == 0 || subject == PW_ID_ANY) {
            self->values.clear();  // every entry of the subject was removed
        }
        return 0;
    }
    if (subject != 0) {
        return 0;
    }
    if (value == nullptr) {
        self->values.erase(key);
    } else {
        self->values[key] = value;
    }
    return 0;
}

const pw_metadata_events kSettingsEvents = [] {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    events.property = onSettingsProperty;
    return events;
}();

void onClientInfo(void* data, const pw_client_info* info) {
    auto* entry = static_cast<ClientEntry*>(data);
    const char* api =
        info != nullptr && info->props != nullptr ? spa_dict_lookup(info->props, PW_KEY_CLIENT_API) : nullptr;
    if (api != nullptr) {
        entry->api = api;
    }
}

const pw_client_events kClientEvents = [] {
    pw_client_events events{};
    events.version = PW_VERSION_CLIENT_EVENTS;
    events.info = onClientInfo;
    return events;
}();

void dropClient(ClientEntry& entry) {
    if (entry.proxy != nullptr) {
        spa_hook_remove(&entry.listener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(entry.proxy));
        entry.proxy = nullptr;
    }
}

void onGlobal(void* data, uint32_t id, uint32_t /*permissions*/, const char* type, uint32_t /*version*/,
              const spa_dict* props) {
    auto* self = static_cast<PLATFORM_PIPEWIRE_SESSION*>(data);
    if (type == nullptr) {
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        auto entry = std::make_unique<ClientEntry>();
        entry->id = id;
        entry->pid = parsePid(props != nullptr ? spa_dict_lookup(props, PW_KEY_SEC_PID) : nullptr);
        entry->proxy = static_cast<pw_client*>(
            pw_registry_bind(self->registry, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, 0));
        if (entry->proxy != nullptr) {
            pw_client_add_listener(entry->proxy, &entry->listener, &kClientEvents, entry.get());
        }
        self->clients.push_back(std::move(entry));
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && self->settings == nullptr) {
        const char* name = props != nullptr ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
        if (name == nullptr || std::strcmp(name, kSettingsName) != 0) {
            return;
        }
        self->settings = static_cast<pw_metadata*>(
            pw_registry_bind(self->registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (self->settings != nullptr) {
            pw_metadata_add_listener(self->settings, &self->settings_listener, &kSettingsEvents, self);
        }
    }
}

void onGlobalRemove(void* data, uint32_t id) {
    auto* self = static_cast<PLATFORM_PIPEWIRE_SESSION*>(data);
    for (auto it = self->clients.begin(); it != self->clients.end(); ++it) {
        if ((*it)->id == id) {
            dropClient(**it);
            self->clients.erase(it);
            return;
        }
    }
}

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = onGlobal;
    events.global_remove = onGlobalRemove;
    return events;
}();

void onCoreDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<PLATFORM_PIPEWIRE_SESSION*>(data);
    if (id == PW_ID_CORE) {
        self->done_seq = seq;
    }
}

void onCoreError(void* data, uint32_t id, int /*seq*/, int res, const char* /*message*/) {
    auto* self = static_cast<PLATFORM_PIPEWIRE_SESSION*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        self->is_gone = true;
    } else {
        self->has_error = true;
    }
}

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = onCoreDone;
    events.error = onCoreError;
    return events;
}();

/** Sends a sync and runs the loop until the server answered it: everything asked before has then been
 *  handled and its events delivered. */
uint32_t roundTrip(PLATFORM_PIPEWIRE_SESSION* self) {
    if (self->is_gone) {
        return PLATFORM_PIPEWIRE_ERR_NOSERVER;
    }
    const int seq = pw_core_sync(self->core, PW_ID_CORE, 0);
    if (seq < 0) {
        return PLATFORM_PIPEWIRE_ERR_NOSERVER;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(self->timeout_ms);
    pw_loop_enter(self->loop);
    uint32_t result = PLATFORM_PIPEWIRE_OK;
    while (self->done_seq != seq) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result = PLATFORM_PIPEWIRE_ERR_TIMEOUT;
            break;
        }
        if (pw_loop_iterate(self->loop, static_cast<int>(left.count())) < 0 || self->is_gone) {
            result = PLATFORM_PIPEWIRE_ERR_NOSERVER;
            break;
        }
    }
    pw_loop_leave(self->loop);
    return result;
}

void destroy(PLATFORM_PIPEWIRE_SESSION* self) {
    for (auto& client : self->clients) {
        dropClient(*client);
    }
    if (self->settings != nullptr) {
        spa_hook_remove(&self->settings_listener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(self->settings));
    }
    if (self->registry != nullptr) {
        spa_hook_remove(&self->registry_listener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(self->registry));
    }
    if (self->core != nullptr) {
        spa_hook_remove(&self->core_listener);
        pw_core_disconnect(self->core);
    }
    if (self->context != nullptr) {
        pw_context_destroy(self->context);
    }
    if (self->loop != nullptr) {
        pw_loop_destroy(self->loop);
    }
    delete self;
}

}  // namespace

const char* platform_pipewire_ErrorName(uint32_t result) {
    switch (result) {
        case PLATFORM_PIPEWIRE_OK:
            return "PLATFORM_PIPEWIRE_OK";
        case PLATFORM_PIPEWIRE_ERR_BADPARAM:
            return "PLATFORM_PIPEWIRE_ERR_BADPARAM";
        case PLATFORM_PIPEWIRE_ERR_NOSERVER:
            return "PLATFORM_PIPEWIRE_ERR_NOSERVER";
        case PLATFORM_PIPEWIRE_ERR_NOTFOUND:
            return "PLATFORM_PIPEWIRE_ERR_NOTFOUND";
        case PLATFORM_PIPEWIRE_ERR_TIMEOUT:
            return "PLATFORM_PIPEWIRE_ERR_TIMEOUT";
        case PLATFORM_PIPEWIRE_ERR_FAIL:
            return "PLATFORM_PIPEWIRE_ERR_FAIL";
        default:
            return "unknown";
    }
}

uint32_t platform_pipewire_Open(const char* remote_name, uint32_t timeout_ms,
                                PLATFORM_PIPEWIRE_SESSION** out) {
    if (out == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_BADPARAM;
    }
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    auto* self = new (std::nothrow) PLATFORM_PIPEWIRE_SESSION;
    if (self == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_FAIL;
    }
    self->timeout_ms = timeout_ms != 0 ? timeout_ms : kDefaultTimeoutMs;
    self->loop = pw_loop_new(nullptr);
    self->context = self->loop != nullptr ? pw_context_new(self->loop, nullptr, 0) : nullptr;
    if (self->context == nullptr) {
        destroy(self);
        return PLATFORM_PIPEWIRE_ERR_FAIL;
    }
    pw_properties* props = nullptr;
    if (remote_name != nullptr && remote_name[0] != '\0') {
        props = pw_properties_new(PW_KEY_REMOTE_NAME, remote_name, nullptr);
    }
    self->core = pw_context_connect(self->context, props, 0);  // takes props
    if (self->core == nullptr) {
        destroy(self);
        return PLATFORM_PIPEWIRE_ERR_NOSERVER;
    }
    pw_core_add_listener(self->core, &self->core_listener, &kCoreEvents, self);
    self->registry = pw_core_get_registry(self->core, PW_VERSION_REGISTRY, 0);
    if (self->registry == nullptr) {
        destroy(self);
        return PLATFORM_PIPEWIRE_ERR_FAIL;
    }
    pw_registry_add_listener(self->registry, &self->registry_listener, &kRegistryEvents, self);
    // The first trip brings the globals (and binds the settings), the second the settings' entries.
    uint32_t result = roundTrip(self);
    if (result == PLATFORM_PIPEWIRE_OK) {
        result = roundTrip(self);
    }
    if (result != PLATFORM_PIPEWIRE_OK) {
        destroy(self);
        return result;
    }
    *out = self;
    return PLATFORM_PIPEWIRE_OK;
}

void platform_pipewire_Close(PLATFORM_PIPEWIRE_SESSION* session) {
    if (session != nullptr) {
        destroy(session);
    }
}

bool platform_pipewire_HasClientOf(PLATFORM_PIPEWIRE_SESSION* session, int64_t pid, const char* api) {
    // The first trip brings new clients (and binds them), the second their properties.
    if (session == nullptr || roundTrip(session) != PLATFORM_PIPEWIRE_OK ||
        roundTrip(session) != PLATFORM_PIPEWIRE_OK) {
        return false;
    }
    for (const auto& client : session->clients) {
        if (client->pid == pid && (api == nullptr || client->api == api)) {
            return true;
        }
    }
    return false;
}

uint32_t platform_pipewire_GetSetting(PLATFORM_PIPEWIRE_SESSION* session, const char* key, std::string* value,
                                      bool* is_set) {
    if (session == nullptr || key == nullptr || value == nullptr || is_set == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_BADPARAM;
    }
    const uint32_t result = roundTrip(session);
    if (result != PLATFORM_PIPEWIRE_OK) {
        return result;
    }
    if (session->settings == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_NOTFOUND;
    }
    const auto found = session->values.find(key);
    *is_set = found != session->values.end();
    *value = *is_set ? found->second : std::string();
    return PLATFORM_PIPEWIRE_OK;
}

uint32_t platform_pipewire_SetSetting(PLATFORM_PIPEWIRE_SESSION* session, const char* key,
                                      const char* value) {
    if (session == nullptr || key == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_BADPARAM;
    }
    if (session->settings == nullptr) {
        return PLATFORM_PIPEWIRE_ERR_NOTFOUND;
    }
    session->has_error = false;
    if (pw_metadata_set_property(session->settings, 0, key, value != nullptr ? "" : nullptr, value) < 0) {
        return PLATFORM_PIPEWIRE_ERR_FAIL;
    }
    const uint32_t result = roundTrip(session);
    if (result != PLATFORM_PIPEWIRE_OK) {
        return result;
    }
    return session->has_error ? PLATFORM_PIPEWIRE_ERR_FAIL : PLATFORM_PIPEWIRE_OK;
}
