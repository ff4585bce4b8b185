#include "qlt_http.h"

#include "qlt_http_roots.h"

#include <DeploymentParams.h>
#include <vtinternallog.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>

namespace {

std::atomic<bool> g_reuse_connections{true};

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// One handle per thread, so that its connection cache serves the thread's next request. It is bound to
// the extra CA file it was made with: libcurl does not compare the SSL_CTX callback's trust when it
// reuses a connection, so a changed setting must never meet a connection verified under the old one.
struct ThreadHandle {
    CurlHandle handle;
    std::string extra_ca;
};
thread_local ThreadHandle t_handle;

struct Transfer {
    std::string body;
    std::vector<std::string>* headers = nullptr;
    size_t headers_start = 0;  // the caller's own lines, which stay
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->body.append(data, size * count);
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (transfer->headers != nullptr) {
        if (line.rfind("HTTP/", 0) == 0) {
            // A new response (after an interim 1xx) replaces the lines of the one before it.
            transfer->headers->resize(transfer->headers_start);
        } else if (!line.empty()) {
            transfer->headers->push_back(line);
        }
    }
    return size * count;
}

// A new connection's roots: the system's, read once for the process, and the extra CA file when one is
// set, read for each connection so that a changed file is seen by the next one.
CURLcode addRoots(CURL* curl, void* ssl_ctx, void* user) {
    const auto* extra_ca = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    if (!qlt_http_addSystemRoots(curl, store)) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    if (!extra_ca->empty() && X509_STORE_load_file(store, extra_ca->c_str()) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// The URL of the last transport failure written to the internal log: a run of failures on one URL
// writes one line, a failure on another URL writes its own and takes its place. Compared and replaced
// as one step, since many threads fail at once when the network goes.
std::mutex g_last_url_mutex;
std::string g_last_url;

void logTransportFailure(bool is_post, const std::string& url, long platform_code, int os_error) {
    {
        std::lock_guard<std::mutex> lock(g_last_url_mutex);
        if (url == g_last_url) {
            return;
        }
        g_last_url = url;
    }
    VELTRANO::addILog("qlt_http_mac",
                      std::map<std::string, std::string>{{"ec", std::to_string(platform_code)},
                                                         {"method", is_post ? "post" : "get"},
                                                         {"os_err", std::to_string(os_error)},
                                                         {"url", url}},
                      VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::ERR);
}

bool hasHeader(const std::vector<std::string>& headers, const char* name) {
    const size_t length = std::strlen(name);
    return std::any_of(headers.begin(), headers.end(), [&](const std::string& line) {
        return line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), name, length) == 0;
    });
}

// "Name:value" as libcurl wants it: "Name: value", or "Name;" for an empty value ("Name:" would remove
// the header). False for a line without a colon or without a name.
bool curlHeaderLine(const std::string& line, std::string& out) {
    const size_t colon = line.find(':');
    // A line break inside a line would start a header (or a body) the caller never wrote.
    if (colon == std::string::npos || colon == 0 || line.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    const std::string name = line.substr(0, colon);
    const size_t value_start = line.find_first_not_of(" \t", colon + 1);
    const std::string value = value_start == std::string::npos ? std::string() : line.substr(value_start);
    out = value.empty() ? name + ";" : name + ": " + value;
    return true;
}

CURL* handleFor(const std::string& extra_ca, CurlHandle& scratch) {
    if (!g_reuse_connections.load(std::memory_order_relaxed)) {
        t_handle.handle.reset();
        scratch.reset(curl_easy_init());
        return scratch.get();
    }
    if (!t_handle.handle || t_handle.extra_ca != extra_ca) {
        t_handle.handle.reset(curl_easy_init());
        t_handle.extra_ca = extra_ca;
    } else {
        curl_easy_reset(t_handle.handle.get());  // keeps the open connections and the TLS sessions
    }
    return t_handle.handle.get();
}

}  // namespace

namespace {

// The one exchange behind both entries; a GET sends no body, no method and no length.
int32_t httpRequest(bool is_post, const std::string& url, const std::vector<std::string>& headers,
                    const std::string& body, std::string& response,
                    std::vector<std::string>* response_headers, uint32_t timeout_ms) {
    response.clear();
    // Tokens and passwords travel in these requests: plain HTTP is refused rather than sent in clear.
    if (url.rfind("https://", 0) != 0) {
        logTransportFailure(is_post, url, CURLE_UNSUPPORTED_PROTOCOL, 0);
        return -1;
    }
    Slist header_list;
    const auto append = [&header_list](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (grown == nullptr) {
            return false;
        }
        (void)header_list.release();
        header_list.reset(grown);
        return true;
    };
    for (const std::string& line : headers) {
        std::string curl_line;
        if (!curlHeaderLine(line, curl_line)) {
            return -1;  // refused before anything is sent: the caller's fault, not the network's
        }
        if (!append(curl_line)) {
            return -1;
        }
    }
    // libcurl would send "Expect: 100-continue" for larger bodies and wait for an interim answer, and
    // give every POST a form content type that the body is not: callers name their own type.
    if (!append("Expect:") || (is_post && !hasHeader(headers, "Content-Type") && !append("Content-Type:"))) {
        return -1;
    }

    initCurlOnce();
    const std::string extra_ca = qlconstparam::GetParam("trusted_CAs");
    CurlHandle scratch;
    CURL* curl = handleFor(extra_ca, scratch);
    if (curl == nullptr) {
        logTransportFailure(is_post, url, CURLE_FAILED_INIT, 0);
        return -1;
    }

    Transfer transfer;
    transfer.headers = response_headers;
    transfer.headers_start = response_headers != nullptr ? response_headers->size() : 0;
    const long timeout_s = std::max<long>(1, static_cast<long>(timeout_ms / 1000));

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    if (is_post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_s);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout_s);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Loopback never goes through a proxy of the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl loads no roots itself: addRoots gives each connection the system's, parsed once.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addRoots);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &extra_ca);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (!g_reuse_connections.load(std::memory_order_relaxed)) {
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }

    errno = 0;
    const CURLcode performed = curl_easy_perform(curl);
    const int os_error = errno;
    // The list dies with this call; the kept handle must not point at it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (performed != CURLE_OK) {
        logTransportFailure(is_post, url, static_cast<long>(performed), os_error);
        if (response_headers != nullptr) {
            response_headers->resize(transfer.headers_start);  // nothing of a failed exchange is handed back
        }
        if (t_handle.handle.get() == curl) {
            t_handle.handle.reset();  // a failed connection is not worth keeping
        }
        return -1;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status == 200) {
        response.append(transfer.body);
        return 0;
    }
    // Statuses are the callers' business and are not logged here.
    return status > 0 && status < 1000 ? -static_cast<int32_t>(status) : -1;
}

}  // namespace

int32_t qlt_http_post(const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body, std::string& response,
                      std::vector<std::string>* response_headers, uint32_t timeout_ms) {
    return httpRequest(true, url, headers, body, response, response_headers, timeout_ms);
}

int32_t qlt_http_get(const std::string& url, const std::vector<std::string>& headers, std::string& response,
                     std::vector<std::string>* response_headers, uint32_t timeout_ms) {
    return httpRequest(false, url, headers, std::string(), response, response_headers, timeout_ms);
}

void qlt_http_setConnectionReuse(bool reuse) {
    g_reuse_connections.store(reuse, std::memory_order_relaxed);
}
