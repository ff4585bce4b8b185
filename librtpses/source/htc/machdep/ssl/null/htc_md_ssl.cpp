// TLS hooks without a TLS layer: set-up succeeds, every operation that needs TLS fails.
#include "htc_md.h"

int32_t htc_md_ssl_init_module(void) {
    return HTC_MD_OK;
}

int32_t htc_md_ssl_setup(htc_md_ssl* /*ssl*/, const htc_options* /*options*/) {
    return HTC_MD_OK;
}

int32_t htc_md_ssl_cleanup(htc_md_ssl* /*ssl*/) {
    return HTC_MD_OK;
}

int32_t htc_md_ssl_make_session(htc_md_ssl* /*ssl*/, htc_md_tcp* /*tcp*/, uint16_t /*port*/,
                                const char* /*host*/) {
    return -1;
}

int32_t htc_md_ssl_term_session(htc_md_ssl* /*ssl*/) {
    return -1;
}

int32_t htc_md_ssl_send(htc_md_ssl* /*ssl*/, const void* /*data*/, int32_t /*length*/) {
    return -1;
}

int32_t htc_md_ssl_recv(htc_md_ssl* /*ssl*/, void* /*buffer*/, int32_t /*size*/) {
    return -1;
}
