#pragma once

#include "rtp_aud_codec.h"

/** True when the record exists and each non-empty buffer has an address. */
inline bool rtp_aud_codec_io_usable(const RTP_AUD_CODEC_IO* io) {
    return io != nullptr && (io->in != nullptr || io->in_len == 0) &&
           (io->out != nullptr || io->out_cap == 0);
}
