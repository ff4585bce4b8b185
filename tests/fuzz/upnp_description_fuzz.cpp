// Device descriptions as a gateway serves them: the WAN connection service's control URL, resolved
// against "URLBase" or the description's own URL (the first byte picks one of several). What it finds
// must be an HTTP(S) URL; element search and URL resolution also run on their own over the text.
#include "nsgm_upnp_text.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const char* const kDescriptionUrls[] = {
    "http://192.168.1.1:5000/rootDesc.xml",
    "http://10.0.0.1/",
    "https://[fe80::1]:49152/a/b/desc.xml?x=1",
    "http://gw",
};

bool isHttpUrl(const std::string& url) {
    // Schemes compare without case.
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > NSGM_UPNP_BUFFER_BYTES) {
        return 0;
    }
    const std::string base = kDescriptionUrls[data[0] % std::size(kDescriptionUrls)];
    const std::string_view description(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* service_type = nullptr;
    std::string control_url;
    if (nsgm_upnp_find_control_url(description, base, &service_type, &control_url) &&
        (service_type == nullptr || !isHttpUrl(control_url))) {
        std::abort();
    }
    std::string_view content;
    size_t next = 0;
    for (size_t from = 0; nsgm_upnp_find_element(description, from, "controlURL", &content, &next);
         from = next) {
        if (next <= from || next > description.size()) {
            std::abort();
        }
        std::string resolved;
        if (nsgm_upnp_resolve_url(base, std::string(content), &resolved) && !isHttpUrl(resolved)) {
            std::abort();
        }
    }
    return 0;
}
