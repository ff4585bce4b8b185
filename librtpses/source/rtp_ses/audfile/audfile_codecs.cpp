/*
 * Holds the codec table and picks the codec for a path. audfile_setcodecs replaces the table as a
 * whole, audfile_resetcodecs goes back to the one-entry default, and audfile_findcodec asks the
 * entries in order, so the first that accepts a path wins. The table is kept by pointer, so it
 * must stay alive while lookups can use it.
 */
#include "audfile_internal.h"

#include <rtp_result_lookup.h>

#include <atomic>
#include <cctype>

const AUDFILE_CODEC default_codec = {
    audfile_default_codec_canopen,
    audfile_default_codec_open,
    audfile_default_codec_close,
    audfile_default_codec_getpcmdata,
    audfile_default_codec_getposition,
    audfile_default_codec_seek,
    0,
    nullptr,
};

namespace {

// Set once at start-up before any player opens; atomics keep a late reader from seeing a torn pair.
std::atomic<const AUDFILE_CODEC*> codec_list{&default_codec};
std::atomic<size_t> codec_list_size{1};

}  // namespace

int audfile_setcodecs(const AUDFILE_CODEC* table, size_t count) {
    if (table == nullptr || count == 0) {
        return AUDFILE_ERR_PARAM;
    }
    codec_list_size.store(0);
    codec_list.store(table);
    codec_list_size.store(count);
    return AUDFILE_OK;
}

int audfile_resetcodecs() {
    return audfile_setcodecs(&default_codec, 1);
}

const AUDFILE_CODEC* audfile_findcodec(const char* path) {
    const size_t count = codec_list_size.load();
    const AUDFILE_CODEC* table = codec_list.load();
    for (size_t i = 0; i < count; ++i) {
        if (table[i].canopen != nullptr && table[i].canopen(path)) {
            return &table[i];
        }
    }
    return nullptr;
}

int audfile_strncasecmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The cast is needed because std::tolower is undefined for negative values other than EOF,
        // and a plain char may be negative.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
        // Both strings end here, so going on would read past their terminators. With n of 4,
        // ".WAVE" matches ".wav", since the fifth character is not looked at.
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

RTP_RESULT_DEFINE_NAME_LOOKUP(AUDFILE_RESULTS, audfile_ErrorName, int, "AUDFILE_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(AUDFILE_RESULTS, audfile_ErrorText, int, "unknown result")
