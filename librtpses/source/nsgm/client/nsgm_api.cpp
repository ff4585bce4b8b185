#include "nsgm_internal.h"

#include "machdep/unix/nsgm_md.h"
#include "nsgm_nat64.h"

#include <DeploymentParams.h>
#include <log_if.h>
#include <rtp.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_allow_same_group{false};

bool text_fits(const char* text, size_t field, size_t min_length) {
    const size_t length = strnlen(text, field);
    return length < field && length >= min_length;
}

// Whole fields are compared and sent: nothing may follow a text's terminator or a field's used length.
void zero_after_text(char* text, size_t field) {
    const size_t length = strnlen(text, field);
    std::memset(text + length, 0, field - length);
}

void zero_after_length(uint8_t* field, size_t size, size_t used) {
    std::memset(field + used, 0, size - used);
}

uint32_t check_handle(uint32_t handle) {
    if (handle >= NSGM_HANDLE_COUNT) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    return g_nsgm.handles[handle].state == NSGM_STATE_FREE ? NSGM_ERR_NOT_AVAILABLE : NSGM_OK;
}

// check_handle, and then the handle must be in `state`.
uint32_t check_handle_in(uint32_t handle, uint32_t state) {
    const uint32_t checked = check_handle(handle);
    if (checked != NSGM_OK) {
        return checked;
    }
    return g_nsgm.handles[handle].state == state ? static_cast<uint32_t>(NSGM_OK)
                                                 : static_cast<uint32_t>(NSGM_ERR_WRONG_STATE);
}

bool valid_param(const nsgm_group_param& p) {
    return (p.server.addr.family == NETC_AF_INET4 || p.server.addr.family == NETC_AF_INET6) &&
           p.server.port != 0 && text_fits(p.server_name, sizeof p.server_name, 1) &&
           text_fits(p.group_name, sizeof p.group_name, 1) &&
           text_fits(p.member_text, sizeof p.member_text, 0) && p.group_key_len <= NSGM_GROUP_KEY_BYTES &&
           p.group_data_len <= NSGM_GROUP_DATA_BYTES && p.member_class <= NSGM_MAX_MEMBER_CLASS &&
           p.port_count >= 1 && p.port_count <= NSGM_MAX_PORTS && p.join_mode <= 2 &&
           p.member_attr_len <= NSGM_MEMBER_ATTR_BYTES && p.result_cb != nullptr && p.event_cb != nullptr;
}

uint32_t text_hash(uint32_t hash, const char* text) {
    for (; *text != '\0'; ++text) {
        hash = hash * 31u + static_cast<uint8_t>(*text);
    }
    return hash;
}

void set_default_portcheck(nsgm_handle_rec& h) {
    static const char* const kNames[2] = {"portcheck_server_1", "portcheck_server_2"};
    for (int index = 0; index < 2; ++index) {
        h.portcheck[index] = netc_endpoint{};
        const std::string name = qlconstparam::GetParam(kNames[index]);
        if (name.empty()) {
            continue;
        }
        netc_addr found{};
        const uint32_t count = netc_rslvHostAddr(NETC_AF_INET4, name.c_str(), &found, 1);
        if (count >= 1 && count < NETC_SLOT_COUNT) {
            h.portcheck[index].addr = found;
            h.portcheck[index].port = NSGM_PORTCHECK_DEFAULT_PORT;
            nsgm_debug_print(5, "Set default portcheck server addr port index", 0,
                             NSGM_PORTCHECK_DEFAULT_PORT, index);
        }
    }
}

uint32_t api_create_handle(void* args) {
    const auto* p = static_cast<const nsgm_group_param*>(args);
    if (p == nullptr || !valid_param(*p)) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    uint32_t free_slot = NSGM_HANDLE_COUNT;
    for (uint32_t i = 0; i < NSGM_HANDLE_COUNT; ++i) {
        const nsgm_handle_rec& h = g_nsgm.handles[i];
        if (h.state == NSGM_STATE_FREE) {
            if (free_slot == NSGM_HANDLE_COUNT) {
                free_slot = i;
            }
            continue;
        }
        if (!g_allow_same_group.load() && h.param.server.port == p->server.port &&
            compare_ipaddr(&h.param.server.addr, &p->server.addr) && h.param.realm_id == p->realm_id &&
            std::strncmp(h.param.group_name, p->group_name, NSGM_GROUP_NAME_BYTES) == 0) {
            return NSGM_ERR_WRONG_STATE;
        }
    }
    if (free_slot == NSGM_HANDLE_COUNT) {
        return NSGM_ERR_RESOURCES;
    }
    nsgm_handle_rec& h = g_nsgm.handles[free_slot];
    h.param = *p;
    h.param.member_id = 0;
    zero_after_text(h.param.server_name, sizeof h.param.server_name);
    zero_after_text(h.param.group_name, sizeof h.param.group_name);
    zero_after_text(h.param.member_text, sizeof h.param.member_text);
    zero_after_length(h.param.group_key, sizeof h.param.group_key, h.param.group_key_len);
    zero_after_length(h.param.group_data, sizeof h.param.group_data, h.param.group_data_len);
    zero_after_length(h.param.member_attr, sizeof h.param.member_attr, h.param.member_attr_len);
    h.param.portcheck_servers = nullptr;
    for (auto& m : h.members) {
        nsgm_reset_member(m);
    }
    nsgm_reset_trial(h);
    if (p->portcheck_servers != nullptr) {
        h.portcheck[0] = p->portcheck_servers[0];
        h.portcheck[1] = p->portcheck_servers[1];
    } else {
        set_default_portcheck(h);
    }
    srand(text_hash(text_hash(0, h.param.group_name), h.param.member_text) * 31u + nsgm_md_get_tick());
    h.nat64_prefix = netc_addr{};
    h.nat64_prefix_bytes = 0;
    // Only a network without IPv4 source address can be an IPv6-only one behind NAT64. A per-process local
    // address means a local run on loopback: no name is resolved for it.
    netc_addr any4{};
    any4.family = NETC_AF_INET4;
    netc_addr source4{};
    netc_addr seam{};
    const bool needs_check = !nsgm_md_get_local_addr(&seam) && nsgm_md_get_source_addr(&any4, &source4) != 0;
    if (needs_check) {
        netc_addr prefix{};
        uint32_t prefix_bytes = 0;
        if (nsgm_nat64_detect(&prefix, &prefix_bytes) == 0) {
            h.nat64_prefix = prefix;
            h.nat64_prefix_bytes = prefix_bytes;
        }
        netc_addr reported = h.nat64_prefix;
        reported.family = NETC_AF_INET6;
        log_send_neterror(LOG_MODULE_NSGM, 5, &reported, 0, 0, 0);
    }
    nsgm_debug_print(5, "NAT64 needcheck prefix_byte", needs_check ? 1 : 0,
                     static_cast<int32_t>(h.nat64_prefix_bytes), 0);
    h.join_flags = 0;
    h.alive_hint = 0;
    h.list_out = nullptr;
    h.join_dtls = NSGM_NO_DTLS;
    h.uses_main_connection = false;
    h.session_id = 0;
    h.previous_session_ids[0] = h.previous_session_ids[1] = 0;
    h.state = NSGM_STATE_CREATED;
    return free_slot;
}

struct HandleArgs {
    uint32_t handle;
    uint32_t value;
    const void* pointer;
    void* out;
};

uint32_t api_close_handle(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle(a->handle);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_close_handle(a->handle);
    return 0;
}

uint32_t api_join(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_CREATED);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    return nsgm_start_join(h);
}

uint32_t api_bye(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_JOINED);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    nsgm_do_send_leave(h, h.param.member_id);
    nsgm_leave_group(h);
    return 0;
}

uint32_t api_eject(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_JOINED);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    const uint32_t target = a->value;
    if (target == h.param.member_id) {
        nsgm_do_send_leave(h, target);
        nsgm_leave_group(h);
        return 0;
    }
    if ((h.join_flags & 0x10u) != 0) {
        return NSGM_ERR_WRONG_STATE;
    }
    if (target == 0) {
        nsgm_do_send_leave(h, 0);
        nsgm_leave_group(h);
        return 0;
    }
    for (auto& m : h.members) {
        if (m.state != 0 && m.info.member_id == target) {
            nsgm_do_send_leave(h, target);
            nsgm_release_member(h, m, true);
            return 0;
        }
    }
    return NSGM_ERR_WRONG_STATE;
}

uint32_t api_cancel(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    if (a->value > 2) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    const uint32_t checked = check_handle(a->handle);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    bool cancelled = false;
    if ((a->value == 0 || a->value == 1) && h.list_out != nullptr) {
        h.list_out = nullptr;
        cancelled = true;
        h.param.result_cb(a->handle, NSGM_FNCD_MEMBER_LIST, NSGM_ERR_CANCELLED);
    }
    if ((a->value == 0 || a->value == 2) &&
        (h.state == NSGM_STATE_ENTERING || h.state == NSGM_STATE_REGISTERING)) {
        h.state = NSGM_STATE_CREATED;
        nsgm_close_join_connection(h);
        cancelled = true;
        h.param.result_cb(a->handle, NSGM_FNCD_JOIN, NSGM_ERR_CANCELLED);
    }
    return cancelled ? static_cast<uint32_t>(NSGM_OK) : static_cast<uint32_t>(NSGM_ERR_WRONG_STATE);
}

uint32_t api_get_join_status(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle(a->handle);
    if (checked != NSGM_OK) {
        return checked;
    }
    auto* status = static_cast<nsgm_join_status*>(a->out);
    if (status == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    const nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    *status = nsgm_join_status{};
    status->member_id = h.param.member_id;
    status->alive_hint = h.alive_hint;
    status->join_flags_low = h.join_flags & 0x0Fu;
    status->flag_0x40 = (h.join_flags & 0x40u) != 0 ? 1 : 0;
    status->flag_0x20 = (h.join_flags & 0x20u) != 0 ? 1 : 0;
    status->flag_0x10 = (h.join_flags & 0x10u) != 0 ? 1 : 0;
    status->server = h.param.server;
    std::memcpy(status->server_name, h.param.server_name, sizeof status->server_name);
    std::memcpy(status->member_text, h.param.member_text, sizeof status->member_text);
    std::memcpy(status->group_name, h.param.group_name, sizeof status->group_name);
    status->realm_id = h.param.realm_id;
    std::memcpy(status->group_key, h.param.group_key, sizeof status->group_key);
    status->group_key_len = h.param.group_key_len;
    if ((h.join_flags & 0x40u) != 0) {
        std::memcpy(status->group_data, h.param.group_data, sizeof status->group_data);
        status->group_data_len = h.param.group_data_len;
    }
    status->use_ipv6_ext = h.param.use_ipv6_ext;
    return 0;
}

uint32_t api_get_member_list(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle(a->handle);
    if (checked != NSGM_OK) {
        return checked;
    }
    auto* list = static_cast<nsgm_member_list*>(a->out);
    if (list == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    if (h.list_out != nullptr) {
        return NSGM_ERR_WRONG_STATE;
    }
    const uint32_t now = nsgm_md_get_tick();
    h.list_out = list;
    h.list_resend = now + NSGM_RESEND_MS;
    h.list_deadline = now + NSGM_LIST_DEADLINE_MS;
    nsgm_send_list_request(h);
    return 0;
}

bool known_target(const nsgm_handle_rec& h, uint32_t target) {
    if (target == 0) {
        return true;
    }
    for (const auto& m : h.members) {
        if (m.state != 0 && m.info.member_id == target) {
            return true;
        }
    }
    return false;
}

uint32_t api_notify(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_JOINED);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    const auto* n = static_cast<const nsgm_notify_data*>(a->pointer);
    if (n == nullptr || (n->length > 0 && n->data == nullptr)) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    const uint32_t limit = n->to_other_group != 0 ? NSGM_MAX_OTHER_GROUP_NOTIFY_BYTES : NSGM_MAX_NOTIFY_BYTES;
    if (n->length > limit) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    if (n->to_other_group == 0) {
        if (!known_target(h, n->target_member_id)) {
            return NSGM_ERR_BAD_ARGUMENT;
        }
        return nsgm_send_notify(h, 0, n->target_member_id, static_cast<const uint8_t*>(n->data), n->length);
    }
    if (!text_fits(n->other_group_name, sizeof n->other_group_name, 1)) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    // Another group's member is reached through a nested header naming that group.
    uint8_t payload[static_cast<uint32_t>(NSGM_HEADER_BYTES) + NSGM_MAX_OTHER_GROUP_NOTIFY_BYTES] = {};
    payload[2] = static_cast<uint8_t>(n->length >> 8);
    payload[3] = static_cast<uint8_t>(n->length);
    payload[4] = static_cast<uint8_t>(h.param.realm_id >> 24);
    payload[5] = static_cast<uint8_t>(h.param.realm_id >> 16);
    payload[6] = static_cast<uint8_t>(h.param.realm_id >> 8);
    payload[7] = static_cast<uint8_t>(h.param.realm_id);
    std::memcpy(payload + 8, n->other_group_name, strnlen(n->other_group_name, sizeof n->other_group_name));
    if (n->length > 0) {
        std::memcpy(payload + NSGM_HEADER_BYTES, n->data, n->length);
    }
    return nsgm_send_notify(h, 2, n->target_member_id, payload, NSGM_HEADER_BYTES + n->length);
}

uint32_t api_set_group_data(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_JOINED);
    if (checked != NSGM_OK) {
        return checked;
    }
    nsgm_handle_rec& h = g_nsgm.handles[a->handle];
    if ((a->value > 0 && a->pointer == nullptr) || a->value > NSGM_MAX_GROUP_DATA_NOTIFY_BYTES) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    return nsgm_send_notify(h, 1, 0, static_cast<const uint8_t*>(a->pointer), a->value);
}

uint32_t api_export(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    const uint32_t checked = check_handle_in(a->handle, NSGM_STATE_JOINED);
    if (checked != NSGM_OK) {
        return checked;
    }
    if (a->value == 0 || a->out == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    return nsgm_export_member(g_nsgm.handles[a->handle], a->value, static_cast<nsgm_export_info*>(a->out));
}

uint32_t api_enable_upnp(void* args) {
    const auto* a = static_cast<HandleArgs*>(args);
    if (!g_nsgm.upnp_available) {
        return NSGM_ERR_NOT_AVAILABLE;
    }
    g_nsgm.upnp_enabled = a->value != 0;
    return 0;
}

struct MappingArgs {
    void* upnp_client;
    uint16_t local_port;
    uint16_t mapped_port;
    uint32_t result;
    uint32_t flag;
};

uint32_t api_upnp_set_mapping(void* args) {
    const auto* a = static_cast<MappingArgs*>(args);
    return nsgm_take_mapping(a->upnp_client, a->local_port, a->mapped_port, a->result, a->flag);
}

uint32_t call(nsgm_worker worker, uint32_t handle, uint32_t value, const void* pointer, void* out) {
    HandleArgs args{handle, value, pointer, out};
    return nsgm_request_api(worker, &args);
}

}  // namespace

void nsgm_test_allow_same_group(bool allow) {
    g_allow_same_group.store(allow);
}

uint32_t nsgm_CreateHandle(const nsgm_group_param* param) {
    return nsgm_request_api(api_create_handle, const_cast<nsgm_group_param*>(param));
}

uint32_t nsgm_CloseHandle(uint32_t handle) {
    return call(api_close_handle, handle, 0, nullptr, nullptr);
}

uint32_t nsgm_Join(uint32_t handle) {
    return call(api_join, handle, 0, nullptr, nullptr);
}

uint32_t nsgm_Bye(uint32_t handle) {
    return call(api_bye, handle, 0, nullptr, nullptr);
}

uint32_t nsgm_Eject(uint32_t handle, uint32_t member_id) {
    return call(api_eject, handle, member_id, nullptr, nullptr);
}

uint32_t nsgm_Cancel(uint32_t handle, uint32_t what) {
    return call(api_cancel, handle, what, nullptr, nullptr);
}

uint32_t nsgm_GetJoinStatus(uint32_t handle, nsgm_join_status* status) {
    return call(api_get_join_status, handle, 0, nullptr, status);
}

uint32_t nsgm_GetMemberList(uint32_t handle, nsgm_member_list* list) {
    return call(api_get_member_list, handle, 0, nullptr, list);
}

uint32_t nsgm_Notify(uint32_t handle, const nsgm_notify_data* data) {
    return call(api_notify, handle, 0, data, nullptr);
}

uint32_t nsgm_SetGroupData(uint32_t handle, const void* data, uint32_t length) {
    return call(api_set_group_data, handle, length, data, nullptr);
}

uint32_t nsgm_Export(uint32_t handle, uint32_t member_id, nsgm_export_info* info) {
    return call(api_export, handle, member_id, nullptr, info);
}

uint32_t nsgm_EnableUPnP(uint32_t flag) {
    return call(api_enable_upnp, 0, flag, nullptr, nullptr);
}

uint32_t nsgm_upnp_set_mapping(void* upnp_client, uint16_t local_port, uint16_t mapped_port, uint32_t result,
                               uint32_t flag) {
    MappingArgs args{upnp_client, local_port, mapped_port, result, flag};
    return nsgm_request_api(api_upnp_set_mapping, &args);
}
