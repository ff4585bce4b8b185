#include "qlt_http_roots.h"

#include <openssl/x509_vfy.h>

#include <mutex>

namespace {

std::mutex g_roots_lock;
// Read once, kept for the life of the process like the trust it stands for.
STACK_OF(X509) * g_roots = nullptr;

STACK_OF(X509) * readBundle(CURL* curl) {
    char* path = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &path) != CURLE_OK || path == nullptr || *path == '\0') {
        return nullptr;
    }
    X509_STORE* parsed = X509_STORE_new();
    STACK_OF(X509)* roots = nullptr;
    if (parsed != nullptr && X509_STORE_load_file(parsed, path) == 1) {
        roots = X509_STORE_get1_all_certs(parsed);
    }
    X509_STORE_free(parsed);
    return roots;
}

}  // namespace

bool qlt_http_addSystemRoots(CURL* curl, X509_STORE* store) {
    if (store == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> hold(g_roots_lock);
    if (g_roots == nullptr) {
        g_roots = readBundle(curl);
        if (g_roots == nullptr) {
            return false;
        }
    }
    for (int i = 0; i < sk_X509_num(g_roots); ++i) {
        // A root the store holds already is taken as added.
        if (X509_STORE_add_cert(store, sk_X509_value(g_roots, i)) != 1) {
            return false;
        }
    }
    return true;
}
