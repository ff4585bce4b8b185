#pragma once

#include "rtp.h"

#include <cstdint>

/** What one received compound RTCP packet says, checked in full before anything is stored. */
struct RtcpParsedCompound {
    uint32_t sender_ssrc;
    bool first_is_sr;
    RTP_SENDER_INFO sender_info;  // valid when first_is_sr
    bool has_report_about_us;
    RTP_REPORT_INFO report_about_us;  // the first block carrying the own SSRC
    bool has_cname;
    char cname[RTP_CNAME_BYTES];
    bool bye_for_sender;  // a BYE lists the sender's SSRC
    uint32_t item_count;
};

/**
 * Checks a compound (RFC 3550 section 6.1 and the rules of this system: reports first, one SDES with
 * exactly one CNAME before anything else, only BYEs after a BYE) and fills `parsed`; item data point
 * into `data`. The first packet's SSRC must not be `own_ssrc` (the caller checks that first).
 * @return 0, RTP_ERR_MALFORMED, or RTP_ERR_OWN_SSRC when a second block reports on the own SSRC.
 */
uint32_t rtcp_parse_compound(uint8_t* data, uint32_t length, uint32_t own_ssrc, RTP_RTCP_ITEM* items,
                             uint32_t capacity, RtcpParsedCompound& parsed);

/** First packet of version 2 and type SR or RR, at least 8 bytes: what may be RTCP at all. */
bool rtcp_looks_like_report(const uint8_t* data, uint32_t length);
