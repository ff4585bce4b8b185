#pragma once
/* Plain records shared by the session engine's operations and callbacks. */

#include <cstdint>
#include <string>

/** An audio format: rate in Hz, channels, bits per sample; copied as one 8-byte value. */
struct RTP_AUD_FMT {
    uint32_t rate;
    uint8_t channels;
    uint8_t bits;
};

/** Payload codec of a member's stream. */
enum RTP_SES_CODEC : uint32_t {
    RTP_SES_CODEC_LINEAR16 = 0,
    RTP_SES_CODEC_G711_ULAW = 1,
    RTP_SES_CODEC_ICF = 2,
    RTP_SES_CODEC_ICF_LOW3 = 3, /* ICF with the three lowest bits dropped */
    RTP_SES_CODEC_ULAW_ICF = 4, /* mu-law followed by ICF */
};

/** A room connection (linked room): the linked room's id, its name and its owner's user id. */
struct RTP_SES_ROOMINFO {
    std::string room_id;
    std::string room_name;
    std::string owner_user_id;
};
