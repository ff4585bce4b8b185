// The HTTP client's TCP layer for the fuzz target: connections to nowhere. Each connect takes the next
// answer of the fuzz input (htc_fuzz_set_answers); what the client sends is dropped and the answer is
// received in pieces, then the peer "closes". Names are never resolved, so no answer (a redirect
// included) can make the client reach a real host.
#include "htc_fuzz_md.h"
#include "htc_md.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<std::string> g_answers;
size_t g_next_answer = 0;
std::string g_current;
size_t g_read = 0;
size_t g_piece = 1;

}  // namespace

void htc_fuzz_set_answers(std::vector<std::string> answers, size_t piece) {
    g_answers = std::move(answers);
    g_next_answer = 0;
    g_current.clear();
    g_read = 0;
    g_piece = std::max<size_t>(piece, 1);
}

int32_t htc_md_tcp_init_module(void) {
    return HTC_MD_OK;
}

int32_t htc_md_tcp_setup(htc_md_tcp* tcp, const htc_options* options) {
    if (tcp == nullptr) {
        return -2;
    }
    tcp->descriptor = -1;
    tcp->options = options;
    tcp->cancel_flag = 0;
    return HTC_MD_OK;
}

int32_t htc_md_tcp_cleanup(htc_md_tcp* tcp) {
    if (tcp == nullptr) {
        return -2;
    }
    htc_md_tcp_close(tcp);
    tcp->options = nullptr;
    return HTC_MD_OK;
}

int32_t htc_md_tcp_close(htc_md_tcp* tcp) {
    if (tcp == nullptr || tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    tcp->descriptor = -1;
    tcp->cancel_flag = 0;
    return HTC_MD_OK;
}

int32_t htc_md_resolv_addr(const char* host, htc_md_addr* addr) {
    (void)host;
    (void)addr;
    return HTC_MD_ERR_NOT_RESOLVED;
}

int32_t htc_md_tcp_connect(htc_md_tcp* tcp, const htc_md_addr* addr) {
    if (tcp == nullptr || addr == nullptr || tcp->descriptor >= 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    if (g_next_answer >= g_answers.size()) {
        return HTC_MD_ERR_CONNECT;
    }
    g_current = g_answers[g_next_answer++];
    g_read = 0;
    tcp->descriptor = 1000;
    return HTC_MD_OK;
}

int32_t htc_md_tcp_send(htc_md_tcp* tcp, const void* data, int32_t length) {
    if (length < 1) {
        return HTC_MD_OK;
    }
    if (data == nullptr) {
        return -2;
    }
    return tcp == nullptr || tcp->descriptor < 0 ? HTC_MD_ERR_NO_SOCKET : HTC_MD_OK;
}

int32_t htc_md_tcp_recv(htc_md_tcp* tcp, void* buffer, int32_t size) {
    if (buffer == nullptr || size < 1) {
        return -2;
    }
    if (tcp == nullptr || tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    const size_t count = std::min({static_cast<size_t>(size), g_current.size() - g_read, g_piece});
    std::memcpy(buffer, g_current.data() + g_read, count);
    g_read += count;
    return static_cast<int32_t>(count);
}

int32_t htc_md_tcp_cancel(htc_md_tcp* tcp) {
    if (tcp == nullptr || tcp->descriptor < 0) {
        return HTC_MD_ERR_NO_SOCKET;
    }
    tcp->cancel_flag = 1;
    return HTC_MD_OK;
}
