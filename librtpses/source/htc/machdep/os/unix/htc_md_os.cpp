// Module lock of the HTTP client: one process-wide mutex, usable from load on.
#include "htc_md.h"

#include <pthread.h>

namespace {

pthread_mutex_t g_module_mutex = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

int32_t htc_md_os_init_module(void) {
    return HTC_MD_OK;
}

int32_t htc_md_lock_setup(htc_md_lockrec* /*lock*/) {
    return HTC_MD_OK;
}

int32_t htc_md_lock_cleanup(htc_md_lockrec* /*lock*/) {
    return HTC_MD_OK;
}

int32_t htc_md_lock(htc_md_lockrec* /*lock*/) {
    return pthread_mutex_lock(&g_module_mutex) == 0 ? HTC_MD_OK : -1;
}

int32_t htc_md_unlock(htc_md_lockrec* /*lock*/) {
    return pthread_mutex_unlock(&g_module_mutex) == 0 ? HTC_MD_OK : -1;
}
