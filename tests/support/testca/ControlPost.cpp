/*
 * Makes one blocking HTTPS POST with libcurl and turns every outcome but a 200 into an exception.
 * The body gathers in a local string through a write callback, and the curl handle and header list
 * are freed before the result is judged, so the throw leaks neither.
 */
#include "ControlPost.h"

#include <curl/curl.h>

#include <stdexcept>

namespace veltrano::test {

namespace {

// libcurl takes a return value other than the number of bytes offered as a write error and aborts
// the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string controlPost(const std::string& url, const std::string& key_header, const std::string& json_body,
                        const std::string& ca_cert_path, const std::string& command) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        throw std::runtime_error("curl_easy_init failed");
    }
    curl_slist* headers = curl_slist_append(nullptr, key_header.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Setting this makes the request a POST. libcurl keeps the pointer without copying, so
    // `json_body` must outlive the perform call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json_body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_cert_path.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode performed = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // An HTTP error still counts as CURLE_OK, so the status needs its own check: a 403 is reported
    // as "No error status 403" and the body. Without any response the status stays 0.
    if (performed != CURLE_OK || status != 200) {
        throw std::runtime_error("control " + command + " failed: " + curl_easy_strerror(performed) +
                                 " status " + std::to_string(status) + " " + answer);
    }
    return answer;
}

}  // namespace veltrano::test
