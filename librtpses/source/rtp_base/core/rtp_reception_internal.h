#pragma once

#include "rtp.h"

#include <cstdint>

namespace rtp_srtp {
class SRTP_OBJ;
}

// RFC 3550 Appendix A.1 and A.3 reception statistics of one member.

inline constexpr uint32_t RTP_MAX_DROPOUT = 3000;
inline constexpr uint32_t RTP_MAX_MISORDER = 100;
inline constexpr uint32_t RTP_MIN_SEQUENTIAL = 2;
inline constexpr uint32_t RTP_SEQ_MOD = 65536;
inline constexpr uint32_t RTP_NO_BAD_SEQUENCE = RTP_SEQ_MOD + 1;

struct RTP_MEMBER {
    uint32_t state;
    uint32_t probation;
    uint32_t jitter;  // scaled by 16
    uint32_t received;
    uint32_t octets;
    uint16_t highest_sequence;
    uint16_t sequence_wraps;
    uint32_t bad_sequence;
    uint32_t base_sequence;
    RTP_MEMBER_INFO info;
    uint32_t last_arrival;
    uint32_t last_timestamp;
    uint32_t sr_arrival_ms;  // 0: none
    uint32_t expected_prior;
    uint32_t received_prior;
    netc_endpoint rtp_destination;
    netc_endpoint rtcp_destination;
    rtp_srtp::SRTP_OBJ* srtp;
};

inline uint32_t rtp_extended_highest(const RTP_MEMBER& member) {
    return (static_cast<uint32_t>(member.sequence_wraps) << 16) | member.highest_sequence;
}

/**
 * Updates the sequence state and statistics for one RTP packet of `ssrc` that arrived at `arrival`
 * (receive-clock units). @return 0 for a counted packet, RTP_ERR_NOT_VALID while on probation or after
 * a jump.
 */
uint32_t rtp_update_reception(RTP_MEMBER& member, uint32_t ssrc, uint16_t sequence, uint32_t timestamp,
                              uint32_t datagram_length, uint32_t arrival);

/** NTP time of an SR: monotonic seconds + 2208988800 and the fraction of its milliseconds. */
struct RtpNtpTime {
    uint32_t seconds;
    uint32_t fraction;
};
RtpNtpTime rtp_ntp_from_systime(const RTP_MD_TIME& time);

/** One report block in host order, as it goes on the wire. */
struct RtpReportBlock {
    uint32_t ssrc;
    uint32_t lost_word;
    uint32_t extended_highest;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

/** fraction lost of an interval (RFC 3550 A.3), 1 rather than 0 for a small positive loss. */
uint32_t rtp_fraction_lost(uint32_t expected_interval, int64_t lost_interval);

/** Loss percentage 0..100 from an 8-bit fraction lost. */
inline uint32_t rtp_loss_percent(uint32_t fraction) {
    return (((fraction * 1000) >> 8) + 9) / 10;
}

/**
 * The report block about a member at now_ms (monotonic ms): also stores it as the member's own report
 * and moves the priors on (make_rr_block).
 */
RtpReportBlock make_rr_block(RTP_MEMBER& member, uint32_t now_ms);
