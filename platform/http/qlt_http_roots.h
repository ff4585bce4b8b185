#pragma once
// The roots of the system's CA bundle, read once for the process. Every HTTPS connection trusts them,
// and libcurl would parse the whole bundle again for each new connection: about 20 ms of processor
// time each, where adding the parsed roots to the connection's store takes well under one.

#include <curl/curl.h>
#include <openssl/x509.h>

/** Adds the roots of libcurl's built-in CA bundle (asked of `curl`) to `store`. False when there is no
 *  such bundle, it cannot be read (a later call reads it again) or a root cannot be added: the caller
 *  then fails the connection. */
bool qlt_http_addSystemRoots(CURL* curl, X509_STORE* store);
