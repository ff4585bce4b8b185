// Alarm sound files: the WAVE reader over a whole image. The first byte picks the channel count and
// sample size asked for; what the reader accepts must lie inside the image and hold whole frames.
#include "rtp_ses_alarm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint16_t channels = (data[0] & 1) != 0 ? 2 : 1;
    const uint16_t bits = (data[0] & 2) != 0 ? 24 : 16;
    RTP_SES_ALARM_WAVE wave{};
    if (rtp_ses_alarm_parse_wave(data + 1, size - 1, channels, bits, &wave) != RTP_SES_ALARM_OK) {
        return 0;
    }
    const uint64_t frame = static_cast<uint64_t>(channels) * bits / 8;
    if (wave.data_offset > size - 1 || wave.data_bytes > size - 1 - wave.data_offset ||
        wave.data_bytes % frame != 0 || wave.channels != channels || wave.bits != bits) {
        std::abort();
    }
    return 0;
}
