/*
 * Group membership over the main DTLS connection to the rendezvous server.
 *
 * Every message starts with a 200-byte header; integers are big-endian:
 *
 *   0      1      2             4            8                      136                   200
 *   +------+------+-------------+------------+----------------------+---------------------+
 *   | type | param| 16-bit value| realm id   | group name (128)     | member text (64)    | body...
 *   +------+------+-------------+------------+----------------------+---------------------+
 *
 * Sent: alive (0, 204 bytes), member-list request (1, 328), enter (3, 428 + group data), leave (4, 208),
 * port registration (6, 204), notify (12, 208 + payload). Received: alive answer (0, member ids and an
 * optional hint), member-list answer (2, 68-byte entries), enter answer (5, 212), port answer (6, 204),
 * notify (12).
 */
#include "nsgm_internal.h"

#include "dtls_client.h"
#include "machdep/unix/nsgm_md.h"

#include <log_if.h>
#include <rtp.h>

#include <cstdlib>
#include <cstring>

namespace {

// Size of the enter message up to the group data: the 200-byte header, then the ids, lengths and
// addresses up to offset 236, the group key up to 364 and the member attributes up to 428.
constexpr uint32_t kEnterBytes = 428;
// Room for the largest notify: header, sender id and target id take 208 bytes, and the payload
// follows.
constexpr uint32_t kMaxMessageBytes = 208 + NSGM_MAX_NOTIFY_BYTES;

// Pointer subtraction yields the index that callbacks report, so h must be a reference into
// g_nsgm.handles itself and never a copy of a record.
uint32_t handle_index(const nsgm_handle_rec& h) {
    return static_cast<uint32_t>(&h - g_nsgm.handles);
}

// Sends the request that opens a join, and the timers repeat it unchanged. The flag byte combines
// the member class with the join mode and flag: class 3, mode 2 and a set join_flag give 0x03 |
// 0x80 | 0x20 = 0xA3.
void send_enter(nsgm_handle_rec& h) {
    uint8_t buf[kEnterBytes + NSGM_GROUP_DATA_BYTES];
    const nsgm_group_param& p = h.param;
    uint8_t flags = static_cast<uint8_t>(p.member_class & 0x0Fu);
    if (p.join_mode == 1) {
        flags |= 0x40;
    } else if (p.join_mode == 2) {
        flags |= 0x80;
    }
    if (p.join_flag != 0) {
        flags |= 0x20;
    }
    nsgm_write_header(buf, NSGM_MSG_ENTER, flags, g_nsgm.main_port, h);
    // nsgm_write_header clears only the first 200 bytes. Clearing the rest makes an absent IPv4 or
    // IPv6 source address go out as zeros instead of leftover stack content.
    std::memset(buf + NSGM_HEADER_BYTES, 0, sizeof buf - NSGM_HEADER_BYTES);
    nsgm_put32(buf + 200, h.session_id);
    // These four values travel in one byte each, so they have to stay at or below 255 to arrive
    // intact.
    buf[204] = static_cast<uint8_t>(p.port_count);
    buf[205] = static_cast<uint8_t>(p.group_key_len);
    buf[206] = static_cast<uint8_t>(p.member_attr_len);
    buf[207] = static_cast<uint8_t>(p.group_data_len);
    nsgm_put32(buf + 208, p.member_id);
    if (h.source_v4.family == NETC_AF_INET4) {
        std::memcpy(buf + 216, h.source_v4.addr, 4);
    }
    if (h.source_v6.family == NETC_AF_INET6) {
        std::memcpy(buf + 220, h.source_v6.addr, 16);
    }
    std::memcpy(buf + 236, p.group_key, NSGM_GROUP_KEY_BYTES);
    std::memcpy(buf + 364, p.member_attr, NSGM_MEMBER_ATTR_BYTES);
    // Only the used part of the group data is sent, which makes this message variable in length.
    // group_data_len must not exceed NSGM_GROUP_DATA_BYTES, the space buf has left after offset
    // 428.
    std::memcpy(buf + 428, p.group_data, p.group_data_len);
    nsgm_send_main(buf, kEnterBytes + p.group_data_len);
}

// Second step of a join, sent once the enter answer has assigned a member id. on_port_answer
// accepts only an answer that repeats this id.
void send_port_registration(nsgm_handle_rec& h) {
    uint8_t buf[204];
    nsgm_write_header(buf, NSGM_MSG_PORT, 0, g_nsgm.main_port, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_send_main(buf, sizeof buf);
}

// Asks the server for the current member ids. The answer moves server_deadline forward, so these
// messages are also what keeps the silence event from firing.
void send_alive(nsgm_handle_rec& h) {
    uint8_t buf[204];
    nsgm_write_header(buf, NSGM_MSG_ALIVE, 1, 0, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_send_main(buf, sizeof buf);
}

uint32_t random_session_id(const nsgm_handle_rec& h) {
    for (;;) {
        const uint32_t value = (static_cast<uint32_t>(rand()) << 16) ^ static_cast<uint32_t>(rand()) ^
                               (static_cast<uint32_t>(rand()) << 30);
        // Zero and the three most recent ids are refused, so a late enter answer to one of those
        // joins cannot match the id of the new one in on_enter_answer.
        if (value != 0 && value != h.session_id && value != h.previous_session_ids[0] &&
            value != h.previous_session_ids[1]) {
            return value;
        }
    }
}

// Shifts the history from the oldest end, because the reverse order would overwrite values before
// they are moved. With current 7 and previous {5, 3}, pushing 9 gives current 9 and previous {7,
// 5}, and 3 is forgotten.
void push_session_id(nsgm_handle_rec& h, uint32_t id) {
    h.previous_session_ids[1] = h.previous_session_ids[0];
    h.previous_session_ids[0] = h.session_id;
    h.session_id = id;
}

// Looks up what was remembered from an earlier join with the same server, realm, group name and
// key. Name and key are compared over their whole buffers, so bytes behind the used length count
// too. The result points into the shared table and its content changes when store_conninfo reuses
// the entry.
nsgm_conninfo_entry* find_conninfo(const nsgm_handle_rec& h) {
    for (auto& entry : g_nsgm.conninfo) {
        if (entry.used && entry.group_key_len == h.param.group_key_len &&
            entry.realm_id == h.param.realm_id &&
            std::memcmp(entry.group_key, h.param.group_key, NSGM_GROUP_KEY_BYTES) == 0 &&
            std::memcmp(entry.group_name, h.param.group_name, NSGM_GROUP_NAME_BYTES) == 0 &&
            entry.server.port == h.param.server.port &&
            compare_ipaddr(&entry.server.addr, &h.param.server.addr)) {
            return &entry;
        }
    }
    return nullptr;
}

// Remembers a completed join so that a later nsgm_start_join can present the same ids. An entry
// for the same group is updated in place, otherwise the first unused one is taken, and in a full
// table the one written longest ago: among sequences 4, 2 and 3 the entry with 2 is replaced.
void store_conninfo(const nsgm_handle_rec& h) {
    // When the counter wraps to zero, new entries would look older than all existing ones and be
    // replaced first. The table is therefore emptied and numbering restarts at 1.
    if (++g_nsgm.conninfo_sequence == 0) {
        for (auto& entry : g_nsgm.conninfo) {
            entry = nsgm_conninfo_entry{};
        }
        g_nsgm.conninfo_sequence = 1;
    }
    nsgm_conninfo_entry* target = find_conninfo(h);
    if (target == nullptr) {
        target = &g_nsgm.conninfo[0];
        for (auto& entry : g_nsgm.conninfo) {
            if (!entry.used) {
                target = &entry;
                break;
            }
            if (entry.sequence < target->sequence) {
                target = &entry;
            }
        }
    }
    target->used = true;
    target->session_id = h.session_id;
    target->member_id = h.param.member_id;
    target->server = h.param.server;
    target->realm_id = h.param.realm_id;
    std::memcpy(target->group_name, h.param.group_name, NSGM_GROUP_NAME_BYTES);
    std::memcpy(target->group_key, h.param.group_key, NSGM_GROUP_KEY_BYTES);
    std::memcpy(target->group_data, h.param.group_data, NSGM_GROUP_DATA_BYTES);
    target->group_key_len = h.param.group_key_len;
    target->group_data_len = h.param.group_data_len;
    target->sequence = g_nsgm.conninfo_sequence;
}

// Starts the handshake on the shared connection. main_connect_started tells other handles not to
// start another one, and main_server serves as the initial sender address when records are read.
void connect_main(const nsgm_handle_rec& h) {
    g_nsgm.main_server = h.param.server;
    g_nsgm.main_connect_started = true;
    g_nsgm.main_was_established = false;
    dtls_connect(g_nsgm.main_dtls, h.param.server_name, &h.param.server);
}

// Replaces the socket before trying again. The old id is kept aside so it can be deleted after the
// switch. If no new socket can be created, the disconnected old one is used for the new attempt.
void reconnect_main(const nsgm_handle_rec& h) {
    nsgm_debug_print(5, "nsgm_proctmo_server: DTLS reconnect try", 0, 0, 0);
    dtls_disconnect(g_nsgm.main_dtls);
    uint16_t port = 0;
    const uint32_t fresh = nsgm_create_socket(true, &port);
    if (fresh != NSGM_ERR_FAILED) {
        const uint32_t old = g_nsgm.main_dtls;
        nsgm_set_main_connection(fresh, port);
        dtls_delete_sock(old);
    }
    connect_main(h);
}

/* ---- Received messages ---- */

void on_enter_answer(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    // The session id ties the answer to the join in progress. The state check makes a repeated
    // answer harmless, because the first one has already moved the handle on to REGISTERING.
    if (h.state != NSGM_STATE_ENTERING || length != 212 || nsgm_get32(d + 200) != h.session_id) {
        return;
    }
    const uint32_t member_id = nsgm_get32(d + 204);
    const uint32_t flags = d[1];
    // A member id of zero is a refusal, with the reason in the parameter byte: reason 3 is
    // reported as NSGM_ERR_TIMEOUT + 3. A reason outside 1 to 9 is ignored, and the join goes on
    // until its phase deadline.
    if (member_id == 0) {
        if (flags >= 1 && flags <= 9) {
            // The join is ended before the callback runs, so the callback finds the handle already
            // back in CREATED.
            h.state = NSGM_STATE_CREATED;
            nsgm_close_join_connection(h);
            h.param.result_cb(handle_index(h), NSGM_FNCD_JOIN, NSGM_ERR_TIMEOUT + flags);
        }
        return;
    }
    // Refuses flag bytes with 0x40 and 0x10 both set, a low half of 9 or more, or the top bit set.
    // 0x42 passes, while 0x50, 0x0A and 0x80 do not.
    if ((flags & 0x50u) == 0x50u || (flags & 0x0Fu) >= 9 || flags >= 0x80) {
        return;
    }
    h.param.member_id = member_id;
    h.join_flags = flags;
    h.alive_hint = nsgm_get32(d + 208);
    // Registration gets its own resend time and phase deadline, replacing those of the enter step.
    // The first registration goes out right below, and nsgm_run_handle_timers repeats it.
    h.next_action = g_nsgm.now + NSGM_RESEND_MS;
    h.phase_deadline = g_nsgm.now + NSGM_REGISTER_PHASE_MS;
    h.state = NSGM_STATE_REGISTERING;
    send_port_registration(h);
}

// Completes the join. Besides the member id, the answer must carry a nonzero 16-bit value,
// otherwise it is dropped and the registration is sent again when due.
void on_port_answer(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    if (h.state != NSGM_STATE_REGISTERING || length != 204 || d[1] != 0 || nsgm_get16(d + 2) == 0 ||
        nsgm_get32(d + 200) != h.param.member_id) {
        return;
    }
    h.state = NSGM_STATE_JOINED;
    if ((h.join_flags & 0x40u) != 0) {
        const nsgm_conninfo_entry* entry = find_conninfo(h);
        // Unless the join mode is 1, the remembered group data replaces the caller's. This has to
        // happen before store_conninfo, which would otherwise overwrite the remembered data with
        // the caller's.
        if (h.param.join_mode != 1 && entry != nullptr) {
            std::memcpy(h.param.group_data, entry->group_data, NSGM_GROUP_DATA_BYTES);
            h.param.group_data_len = entry->group_data_len;
        }
        store_conninfo(h);
    }
    h.param.result_cb(handle_index(h), NSGM_FNCD_JOIN, 0);
}

void on_alive_answer(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    const uint32_t n = d[1];
    const uint32_t extra = d[2];
    // The length must fit the counts exactly: 3 member ids and one hint need 200 + 4 * 4 = 216
    // bytes. A hint without any member ids is refused.
    if (h.state != NSGM_STATE_JOINED || n > NSGM_MAX_LIST_MEMBERS || extra > 1 || (n == 0 && extra != 0) ||
        d[3] != 0 || length != NSGM_HEADER_BYTES + 4 * (n + extra)) {
        return;
    }
    h.server_deadline = g_nsgm.now + NSGM_SERVER_SILENCE_MS;
    h.is_silent = false;
    bool lists_self = false;
    for (uint32_t i = 0; i < n; ++i) {
        lists_self = lists_self || nsgm_get32(d + 200 + 4 * i) == h.param.member_id;
    }
    // The server no longer counts this handle as a member, so the group is left locally without
    // sending a leave message. The event comes afterwards, when the handle is already in CREATED.
    if (!lists_self) {
        nsgm_leave_group(h);
        h.param.event_cb(handle_index(h), NSGM_EVCD_LEFT_GROUP, nullptr);
        return;
    }
    // Members missing from the server's list are dropped here. Only those in state 7 are reported
    // to the application; the others disappear without an event.
    for (auto& m : h.members) {
        if (m.state == 0) {
            continue;
        }
        bool listed = false;
        for (uint32_t i = 0; i < n; ++i) {
            listed = listed || nsgm_get32(d + 200 + 4 * i) == m.info.member_id;
        }
        if (!listed) {
            if (m.state == 7) {
                // The callback receives a copy, so its pointer does not lead into the member
                // record that is released next.
                nsgm_member_info info = m.info;
                h.param.event_cb(handle_index(h), NSGM_EVCD_MEMBER_LEFT, &info);
            }
            nsgm_drop_member(h, m);
        }
    }
    // The hint sits behind the last id, at offset 212 for three members. Without one the previous
    // value stays in force and goes on steering the alive interval.
    if (extra == 1) {
        h.alive_hint = nsgm_get32(d + 200 + 4 * n);
    }
}

void on_list_answer(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    const uint32_t n = d[1];
    const uint32_t error = d[2];
    // list_out doubles as the mark of a pending request, so an answer nobody waits for is ignored.
    // Two entries need exactly 200 + 68 * 2 = 336 bytes.
    if (h.list_out == nullptr || n > NSGM_MAX_LIST_MEMBERS || error > 1 || d[3] != 0 ||
        length != NSGM_HEADER_BYTES + 68 * n) {
        return;
    }
    // All entries are checked before the caller's list is touched. One bad entry discards the
    // whole answer and leaves the request pending, so the resend can still bring a good one.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = d + 200 + 68 * i;
        if (nsgm_get32(entry) == 0 || !nsgm_text_is_clean(entry + 4, NSGM_MEMBER_TEXT_BYTES)) {
            return;
        }
    }
    nsgm_member_list* out = h.list_out;
    // Cleared before the callback, so the request is no longer pending while it runs and a
    // duplicate answer cannot report a second result.
    h.list_out = nullptr;
    *out = nsgm_member_list{};
    uint32_t result = 0;
    if (error == 1) {
        result = NSGM_ERR_REFUSED_1;
    } else {
        out->count = n;
        // Stays -1 when the handle's own id is not in the list; otherwise it is the index of the
        // first match.
        out->own_index = -1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* entry = d + 200 + 68 * i;
            out->entries[i].member_id = nsgm_get32(entry);
            std::memcpy(out->entries[i].member_text, entry + 4, NSGM_MEMBER_TEXT_BYTES);
            if (out->own_index < 0 && out->entries[i].member_id == h.param.member_id) {
                out->own_index = static_cast<int32_t>(i);
            }
        }
    }
    h.param.result_cb(handle_index(h), NSGM_FNCD_MEMBER_LIST, result);
}

// Body layout: sender id at 200, target id at 204, payload from 208. The kind decides the size
// limit and how the sender is checked, and unknown kinds are dropped.
void on_notify(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    const uint32_t kind = d[1];
    const uint32_t payload_length = nsgm_get16(d + 2);
    uint32_t limit = 0;
    switch (kind) {
        case 0:
        case 2:
            limit = NSGM_MAX_NOTIFY_BYTES;
            break;
        case 1:
            limit = NSGM_MAX_GROUP_DATA_NOTIFY_BYTES;
            break;
        case 16:
            limit = 4;
            break;
        default:
            return;
    }
    // The dispatcher offers a record to every handle of the group, so the target id decides which
    // of them takes it.
    if (h.state != NSGM_STATE_JOINED || payload_length > limit || length != 208 + payload_length ||
        nsgm_get32(d + 204) != h.param.member_id) {
        return;
    }
    nsgm_recv_data received{};
    received.sender_member_id = nsgm_get32(d + 200);
    received.length = payload_length;
    // Points into the received record, so a callback that needs the payload after it returns has
    // to copy it.
    received.data = d + 208;
    // These two kinds are accepted only from a sender in the member table, and both its id and its
    // text must match. Kind 1 skips this test.
    if (kind == 0 || kind == 16) {
        bool known = false;
        for (const auto& m : h.members) {
            known = known || (m.state != 0 && m.info.member_id == received.sender_member_id &&
                              std::memcmp(m.info.member_text, d + 136, NSGM_MEMBER_TEXT_BYTES) == 0);
        }
        if (!known) {
            return;
        }
        // Handled inside the library: the member's record gets the message and no event is raised
        // here.
        if (kind == NSGM_NOTIFY_DATAPORT) {
            for (auto& m : h.members) {
                if (m.state != 0 && m.info.member_id == received.sender_member_id) {
                    nsgm_on_dataport(h, m, d, length);
                    break;
                }
            }
            return;
        }
    } else if (kind == 2) {
        // A message from another group carries a second header at the start of its payload, naming
        // the receiving realm and group. A payload of 260 bytes therefore delivers 60 bytes of
        // data, starting at offset 408. The outer header names the sender's group and member.
        if (payload_length < NSGM_HEADER_BYTES || nsgm_get32(d + 208 + 4) != h.param.realm_id ||
            std::memcmp(d + 208 + 8, h.param.group_name, NSGM_GROUP_NAME_BYTES) != 0) {
            return;
        }
        received.data = d + 208 + NSGM_HEADER_BYTES;
        received.length = payload_length - NSGM_HEADER_BYTES;
        received.from_other_group = 1;
        std::memcpy(received.other_group_name, d + 8, NSGM_GROUP_NAME_BYTES);
        // The wire fields may be filled to the last byte, so the final byte is overwritten to make
        // both texts terminated strings.
        received.other_group_name[NSGM_GROUP_NAME_BYTES - 1] = '\0';
        std::memcpy(received.sender_member_text, d + 136, NSGM_MEMBER_TEXT_BYTES);
        received.sender_member_text[NSGM_MEMBER_TEXT_BYTES - 1] = '\0';
    }
    h.param.event_cb(handle_index(h), kind == 1 ? NSGM_EVCD_GROUP_DATA : NSGM_EVCD_DATA, &received);
}

}  // namespace

// Routes one record to the handles with the same server address and port, realm and group name.
// Records shorter than a header are dropped here, so the handlers can read the first 200 bytes,
// but each must check the length of its own body.
void nsgm_dispatch_main_record(const uint8_t* d, uint32_t length, const netc_endpoint& from) {
    if (length < NSGM_HEADER_BYTES) {
        return;
    }
    const uint8_t type = d[0];
    const bool other_group = type == NSGM_MSG_NOTIFY && d[1] == 2;
    // The inner header ends at byte 408 and is read below, before any handler has checked the
    // length.
    if (other_group && length < 208 + NSGM_HEADER_BYTES) {
        return;
    }
    const uint32_t realm = other_group ? nsgm_get32(d + 208 + 4) : nsgm_get32(d + 4);
    const uint8_t* group = other_group ? d + 208 + 8 : d + 8;
    for (auto& h : g_nsgm.handles) {
        if (h.state == NSGM_STATE_FREE || h.param.server.port != from.port ||
            !compare_ipaddr(&h.param.server.addr, &from.addr) || h.param.realm_id != realm ||
            std::memcmp(h.param.group_name, group, NSGM_GROUP_NAME_BYTES) != 0) {
            continue;
        }
        const bool is_answer = type == NSGM_MSG_ALIVE || type == NSGM_MSG_LIST_ANSWER ||
                               type == NSGM_MSG_ENTER_ANSWER || type == NSGM_MSG_PORT ||
                               type == NSGM_MSG_INTRODUCE || type == NSGM_MSG_START ||
                               type == NSGM_MSG_START_V6;
        // Answers repeat the member text of the handle that asked, which separates several handles
        // in one group. In a notify this field holds the sender's text, so comparing it there
        // would reject messages from others.
        if (is_answer && std::memcmp(d + 136, h.param.member_text, NSGM_MEMBER_TEXT_BYTES) != 0) {
            continue;
        }
        switch (type) {
            case NSGM_MSG_ALIVE:
                on_alive_answer(h, d, length);
                break;
            case NSGM_MSG_LIST_ANSWER:
                on_list_answer(h, d, length);
                break;
            case NSGM_MSG_ENTER_ANSWER:
                on_enter_answer(h, d, length);
                break;
            case NSGM_MSG_PORT:
                on_port_answer(h, d, length);
                break;
            case NSGM_MSG_NOTIFY:
                on_notify(h, d, length);
                break;
            case NSGM_MSG_INTRODUCE:
                nsgm_on_introduction(h, d, length);
                break;
            case NSGM_MSG_START:
            case NSGM_MSG_START_V6:
                nsgm_on_start(h, d, length);
                break;
            case NSGM_MSG_TERMINATE:
                nsgm_on_terminate(h, d, length);
                break;
            default:
                break;
        }
        // Every handle of the group sees the record: each checks the ids it is addressed by.
    }
}

// Clears and fills only the first 200 bytes; the body is left to the caller. The value goes high
// byte first, so 0x1234 is written as 0x12, 0x34.
void nsgm_write_header(uint8_t* buf, uint8_t type, uint8_t param, uint16_t value, const nsgm_handle_rec& h) {
    std::memset(buf, 0, NSGM_HEADER_BYTES);
    buf[0] = type;
    buf[1] = param;
    buf[2] = static_cast<uint8_t>(value >> 8);
    buf[3] = static_cast<uint8_t>(value);
    nsgm_put32(buf + 4, h.param.realm_id);
    std::memcpy(buf + 8, h.param.group_name, NSGM_GROUP_NAME_BYTES);
    std::memcpy(buf + 136, h.param.member_text, NSGM_MEMBER_TEXT_BYTES);
}

// A message that cannot be sent is tried twice more; the timers send it again later anyway.
uint32_t nsgm_send_main(const uint8_t* data, uint32_t length) {
    // Counts as sent only when dtls_send takes the full length. The caller is blocked for up to
    // two delays of NSGM_SEND_RETRY_MS.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (g_nsgm.main_dtls != NSGM_NO_DTLS &&
            dtls_send(g_nsgm.main_dtls, data, length, nullptr) == length) {
            return 0;
        }
        if (attempt < 2) {
            nsgm_md_delay(NSGM_SEND_RETRY_MS);
        }
    }
    return NSGM_ERR_FAILED;
}

// Begins a join: finds the local source addresses, arms the timers, chooses the ids, then sends
// the enter or starts the connection. The outcome arrives later through result_cb; the return
// value only tells whether the join could begin.
uint32_t nsgm_start_join(nsgm_handle_rec& h) {
    h.source_v4 = netc_addr{};
    h.source_v6 = netc_addr{};
    netc_addr any4{};
    any4.family = NETC_AF_INET4;
    netc_addr any6{};
    any6.family = NETC_AF_INET6;
    const uint32_t v4 = nsgm_md_get_source_addr(&any4, &h.source_v4);
    if (v4 != 0) {
        h.source_v4 = netc_addr{};
        nsgm_debug_print(5, "get source addr v4 err", static_cast<int32_t>(v4), 0, 0);
    }
    const uint32_t v6 = nsgm_md_get_source_addr(&any6, &h.source_v6);
    if (v6 != 0) {
        h.source_v6 = netc_addr{};
        nsgm_debug_print(5, "get source addr v6 err", static_cast<int32_t>(v6), 0, 0);
    }
    // One address family is enough. When both lookups fail, the IPv6 code is returned and the
    // handle's state and timers are left as they were.
    if (v4 != 0 && v6 != 0) {
        return v6;
    }
    const uint32_t now = nsgm_md_get_tick();
    g_nsgm.now = now;
    h.state = NSGM_STATE_ENTERING;
    h.next_alive = now + NSGM_ALIVE_INTERVAL_MS;
    h.server_deadline = now + NSGM_SERVER_SILENCE_MS;
    h.next_action = now + NSGM_JOIN_FIRST_ACTION_MS;
    h.phase_deadline = now + NSGM_JOIN_PHASE_MS;

    const nsgm_conninfo_entry* entry = find_conninfo(h);
    // Without a remembered join, or in mode 1, the handle asks for a new member id by sending zero
    // and takes a fresh session id. Otherwise it presents the member id it had before.
    if (entry == nullptr || h.param.join_mode == 1) {
        h.param.member_id = 0;
        push_session_id(h, random_session_id(h));
    } else {
        h.param.member_id = entry->member_id;
        // An id that is already current or in the history is not pushed again, which would put it
        // there twice and push out an older one.
        if (entry->session_id != h.session_id && entry->session_id != h.previous_session_ids[0] &&
            entry->session_id != h.previous_session_ids[1]) {
            push_session_id(h, entry->session_id);
        }
    }
    h.is_silent = false;
    nsgm_close_join_connection(h);
    // Each handle counts as one user however often it joins. nsgm_close_handle gives the count
    // back.
    if (!h.uses_main_connection) {
        nsgm_md_lock();
        ++g_nsgm.main_users;
        nsgm_md_unlock();
        h.uses_main_connection = true;
    }
    if (!dtls_is_established(g_nsgm.main_dtls)) {
        // Allows one reconnect for this attempt. The enter itself is sent from
        // nsgm_run_handle_timers once the handshake is done.
        g_nsgm.reconnect_allowed = true;
        // A handshake another handle started is not restarted: the enter goes when it completes.
        if (!g_nsgm.main_connect_started) {
            connect_main(h);
            // The first connect of the process waits for the DTLS credentials; that wait must not eat the
            // join's phase.
            const uint32_t waited = nsgm_md_get_tick() - now;
            h.next_alive += waited;
            h.server_deadline += waited;
            h.next_action += waited;
            h.phase_deadline += waited;
        }
    } else {
        send_enter(h);
    }
    return 0;
}

void nsgm_process_main_connection(void) {
    if (g_nsgm.main_dtls == NSGM_NO_DTLS) {
        return;
    }
    // Starts out as the configured server and is handed to every read, which may update it; the
    // dispatcher matches handles against it.
    netc_endpoint from = g_nsgm.main_server;
    // Read until the client reports nothing left: a datagram may carry several records.
    for (int guard = 0; guard < 1024; ++guard) {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const uint32_t got = dtls_recvDataWithBuf(g_nsgm.main_dtls, &data, &length, &from);
        // A result above the record limit is how the client signals that nothing is left or that
        // reading failed. Zero does not end the loop, and the guard bounds the work of one call to
        // 1024 reads.
        if (got > DTLS_MAX_RECORD_BYTES) {
            break;
        }
        if (got > 0 && data != nullptr) {
            nsgm_dispatch_main_record(data, got, from);
        }
    }
}

// Runs whatever is due for one handle, measured against g_nsgm.now, which must be current. A
// pending list request is handled in any state; after that a handle is either joining or joined.
void nsgm_run_handle_timers(uint32_t index) {
    nsgm_handle_rec& h = g_nsgm.handles[index];
    const uint32_t now = g_nsgm.now;
    if (h.list_out != nullptr) {
        if (nsgm_time_reached(now, h.list_deadline)) {
            h.list_out = nullptr;
            h.param.result_cb(index, NSGM_FNCD_MEMBER_LIST, NSGM_ERR_TIMEOUT);
        } else if (nsgm_time_reached(now, h.list_resend)) {
            // Due times advance from the previous due time and not from now, so a late call does
            // not shift the rhythm.
            h.list_resend += NSGM_RESEND_MS;
            nsgm_send_list_request(h);
        }
    }
    if (h.state == NSGM_STATE_ENTERING || h.state == NSGM_STATE_REGISTERING) {
        if (nsgm_time_reached(now, h.phase_deadline)) {
            h.state = NSGM_STATE_CREATED;
            nsgm_debug_print(3, "nsgm_proctmo_server: join timeout", 0, 0, 0);
            nsgm_close_join_connection(h);
            h.param.result_cb(index, NSGM_FNCD_JOIN, NSGM_ERR_TIMEOUT);
            nsgm_join_failure_event(h, NSGM_ERR_TIMEOUT);
        } else if (nsgm_time_reached(now, h.next_action)) {
            if (h.state == NSGM_STATE_REGISTERING) {
                send_port_registration(h);
                h.next_action += NSGM_RESEND_MS;
            } else if (!dtls_is_established(g_nsgm.main_dtls)) {
                // Near the end of the phase the handshake gets one new start. The signed
                // difference stays right when the tick counter wraps: deadline 0x100 and now
                // 0xFFFFFF00 give 512 left. The flag is shared, so the first handle to get here
                // reconnects for all.
                if (g_nsgm.reconnect_allowed && static_cast<int32_t>(h.phase_deadline - now) <=
                                                    static_cast<int32_t>(NSGM_RECONNECT_WINDOW_MS)) {
                    g_nsgm.reconnect_allowed = false;
                    reconnect_main(h);
                }
                h.next_action += NSGM_RECONNECT_STEP_MS;
            } else {
                send_enter(h);
                h.next_action += NSGM_RESEND_MS;
            }
        }
        return;
    }
    if (h.state == NSGM_STATE_JOINED) {
        nsgm_run_member_timers(h);
        // Member timers can end the membership, so the state is read again before anything is sent
        // as a member.
        if (h.state != NSGM_STATE_JOINED) {
            return;
        }
        if (nsgm_time_reached(now, h.next_alive)) {
            // A hint from 1 to 11999 selects the short interval; 0 or 12000 and above keep the
            // normal one.
            const bool fast = h.alive_hint >= 1 && h.alive_hint <= 11999;
            h.next_alive += fast ? NSGM_ALIVE_FAST_MS : NSGM_ALIVE_INTERVAL_MS;
            send_alive(h);
        }
        // is_silent limits the event to one per silence, until an alive answer clears it. The
        // handle stays joined and keeps sending alive messages.
        if (!h.is_silent && nsgm_time_reached(now, h.server_deadline)) {
            h.is_silent = true;
            nsgm_debug_print(3, "nsgm_proctmo_server: server down detected", 0, 0, 0);
            h.param.event_cb(index, NSGM_EVCD_SERVER_SILENT, nullptr);
        }
    }
}

// Finds the longest wait the timers can tolerate. A handle entering, or one with member work
// pending, needs 20 and ends the search at once. 500 is only provisional, since a later handle may
// still need 20. -1 means no handle has a timer running.
int32_t nsgm_sleep_limit(void) {
    int32_t limit = -1;
    for (const auto& h : g_nsgm.handles) {
        if (h.state == NSGM_STATE_ENTERING) {
            return 20;
        }
        if (h.state == NSGM_STATE_JOINED && nsgm_member_sleep_limit(h) >= 0) {
            return 20;
        }
        if (h.state == NSGM_STATE_REGISTERING || h.state == NSGM_STATE_JOINED ||
            (h.state != NSGM_STATE_FREE && h.list_out != nullptr)) {
            limit = 500;
        }
    }
    return limit;
}

// The group key goes along with its length in the parameter byte. on_list_answer takes the reply,
// and the handle timers repeat the request until then.
void nsgm_send_list_request(nsgm_handle_rec& h) {
    uint8_t buf[328];
    nsgm_write_header(buf, NSGM_MSG_LIST_REQUEST, static_cast<uint8_t>(h.param.group_key_len), 0, h);
    std::memcpy(buf + 200, h.param.group_key, NSGM_GROUP_KEY_BYTES);
    nsgm_send_main(buf, sizeof buf);
}

// The layout mirrors what on_notify reads: own id as sender, then the target. The length must not
// exceed NSGM_MAX_NOTIFY_BYTES, the room in buf, and payload is not touched when it is zero.
uint32_t nsgm_send_notify(nsgm_handle_rec& h, uint8_t kind, uint32_t target, const uint8_t* payload,
                          uint32_t length) {
    uint8_t buf[kMaxMessageBytes];
    nsgm_write_header(buf, NSGM_MSG_NOTIFY, kind, static_cast<uint16_t>(length), h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, target);
    if (length > 0) {
        std::memcpy(buf + 208, payload, length);
    }
    nsgm_send_main(buf, 208 + length);
    return 0;
}

// No answer to a leave is awaited, so it is sent three times against loss. The caller is blocked
// for two delays of NSGM_LEAVE_REPEAT_MS.
void nsgm_do_send_leave(nsgm_handle_rec& h, uint32_t target) {
    uint8_t buf[208];
    nsgm_write_header(buf, NSGM_MSG_LEAVE, 0, 0, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, target);
    nsgm_send_main(buf, sizeof buf);
    for (int repeat = 0; repeat < 2; ++repeat) {
        nsgm_md_delay(NSGM_LEAVE_REPEAT_MS);
        nsgm_send_main(buf, sizeof buf);
    }
}

// Clears the membership locally and sends nothing to the server. The remembered entry in
// g_nsgm.conninfo stays, so a later join can still present the old member id.
void nsgm_leave_group(nsgm_handle_rec& h) {
    for (auto& m : h.members) {
        if (m.state != 0) {
            nsgm_drop_member(h, m);
        }
    }
    h.param.member_id = 0;
    nsgm_close_join_connection(h);
    h.join_flags = 0;
    h.state = NSGM_STATE_CREATED;
}

// Can be called repeatedly: after the first call the id is NSGM_NO_DTLS and nothing more happens.
void nsgm_close_join_connection(nsgm_handle_rec& h) {
    if (h.join_dtls != NSGM_NO_DTLS) {
        dtls_delete_sock(h.join_dtls);
        h.join_dtls = NSGM_NO_DTLS;
        h.join_port = 0;
    }
}

void nsgm_drop_member(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_release_member(h, m, false);
}

// The family is set on a copy, because source_v4 is empty when the IPv4 lookup failed. The log
// then gets an IPv4 address of zeros.
void nsgm_join_failure_event(const nsgm_handle_rec& h, uint32_t code) {
    netc_addr source = h.source_v4;
    source.family = NETC_AF_INET4;
    log_send_neterror(LOG_MODULE_NSGM, 3, &source, code, h.param.member_id, 0);
}

// Ends whatever the handle is doing and frees its slot. A pending list request or join is reported
// as NSGM_ERR_FAILED first, so the application gets a result for each.
void nsgm_close_handle(uint32_t index) {
    nsgm_handle_rec& h = g_nsgm.handles[index];
    if (h.list_out != nullptr) {
        h.list_out = nullptr;
        h.param.result_cb(index, NSGM_FNCD_MEMBER_LIST, NSGM_ERR_FAILED);
    }
    if (h.state == NSGM_STATE_ENTERING || h.state == NSGM_STATE_REGISTERING) {
        h.state = NSGM_STATE_CREATED;
        nsgm_close_join_connection(h);
        h.param.result_cb(index, NSGM_FNCD_JOIN, NSGM_ERR_FAILED);
        nsgm_join_failure_event(h, NSGM_ERR_FAILED);
    } else if (h.state == NSGM_STATE_JOINED) {
        // The leave message carries the member id, which nsgm_leave_group sets to zero, so it has
        // to go out first.
        nsgm_do_send_leave(h, h.param.member_id);
        nsgm_leave_group(h);
    }
    bool last_user = false;
    if (h.uses_main_connection) {
        nsgm_md_lock();
        // The count is lowered and tested under the same lock, so only the handle that brings it
        // to zero sees itself as the last user.
        last_user = --g_nsgm.main_users == 0;
        nsgm_md_unlock();
        h.uses_main_connection = false;
    }
    if (last_user && g_nsgm.main_dtls != NSGM_NO_DTLS) {
        // The last user disconnects but keeps the socket. Resetting main_connect_started lets the
        // next nsgm_start_join begin a new handshake.
        dtls_disconnect(g_nsgm.main_dtls);
        g_nsgm.main_connect_started = false;
        g_nsgm.main_was_established = false;
    }
    nsgm_close_join_connection(h);
    h.state = NSGM_STATE_FREE;
    h.list_out = nullptr;
    h.nat64_prefix = netc_addr{};
    h.nat64_prefix_bytes = 0;
}
