#include "rtp_ses_wipe_internal.h"

#include <cstring>

void rtp_ses_wipe_string(std::string& text) {
    volatile char* bytes = text.data();
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    /* explicit_bzero is documented never to be optimised away, unlike a plain memset before a clear. */
    explicit_bzero(text.data(), length);
    text.clear();
}
