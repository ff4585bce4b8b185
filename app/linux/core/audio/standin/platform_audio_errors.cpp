#include "platform_audio.h"

const char* platform_audio_ErrorName(uint32_t result) {
    switch (result) {
        case PLATFORM_AUDIO_OK:
            return "PLATFORM_AUDIO_OK";
        case PLATFORM_AUDIO_ERR_BADPARAM:
            return "PLATFORM_AUDIO_ERR_BADPARAM";
        case PLATFORM_AUDIO_ERR_NORESOURCE:
            return "PLATFORM_AUDIO_ERR_NORESOURCE";
        case PLATFORM_AUDIO_ERR_FILE:
            return "PLATFORM_AUDIO_ERR_FILE";
        case PLATFORM_AUDIO_ERR_FORMAT:
            return "PLATFORM_AUDIO_ERR_FORMAT";
        default:
            return "unknown";
    }
}
