#include "rtp_reception_internal.h"

#include <algorithm>

namespace {

constexpr uint32_t kNtpUnixOffsetSeconds = 2208988800U;  // 0x83AA7E80
constexpr int64_t kCumulativeLostMax = 8388607;
constexpr int64_t kCumulativeLostMin = -8388608;

void restartCounts(RTP_MEMBER& member, uint16_t sequence) {
    member.highest_sequence = sequence;
    member.sequence_wraps = 0;
    member.base_sequence = sequence;
    member.bad_sequence = RTP_NO_BAD_SEQUENCE;
    member.received = 0;
    member.octets = 0;
    member.expected_prior = 0;
    member.received_prior = 0;
}

// RFC 3550 A.1 update_seq, with the first packet of a source counted as probation with delta 0.
bool updateSequence(RTP_MEMBER& member, uint16_t sequence) {
    const auto udelta = static_cast<uint16_t>(sequence - member.highest_sequence);
    if (member.state == RTP_MEMBER_PROBATION) {
        restartCounts(member, sequence);
        if (udelta != 1) {
            member.probation = RTP_MIN_SEQUENTIAL - 1;
            return false;
        }
        if (member.probation-- != 1) {
            return false;
        }
        member.state = RTP_MEMBER_VALID;
        return true;
    }
    if (udelta < RTP_MAX_DROPOUT) {
        if (sequence < member.highest_sequence) {
            ++member.sequence_wraps;
        }
        member.highest_sequence = sequence;
        return true;
    }
    if (udelta > RTP_SEQ_MOD - RTP_MAX_MISORDER) {
        return true;  // late or duplicate
    }
    if (sequence != member.bad_sequence) {
        member.bad_sequence = (static_cast<uint32_t>(sequence) + 1) & (RTP_SEQ_MOD - 1);
        return false;
    }
    // Two sequential packets after a jump: the source restarted.
    restartCounts(member, sequence);
    return true;
}

}  // namespace

uint32_t rtp_update_reception(RTP_MEMBER& member, uint32_t ssrc, uint16_t sequence, uint32_t timestamp,
                              uint32_t datagram_length, uint32_t arrival) {
    if (member.state == RTP_MEMBER_ADDED || member.state == RTP_MEMBER_RTCP_SEEN) {
        member.state = RTP_MEMBER_PROBATION;
        member.probation = RTP_MIN_SEQUENTIAL;
        member.jitter = 0;
        member.info.ssrc = ssrc;
        member.highest_sequence = sequence;  // delta 0
    }
    const bool valid = updateSequence(member, sequence);
    if (valid) {
        ++member.received;
        member.octets += datagram_length;
        const auto transit_change =
            static_cast<int32_t>((arrival - timestamp) - (member.last_arrival - member.last_timestamp));
        const uint32_t magnitude = transit_change < 0 ? 0U - static_cast<uint32_t>(transit_change)
                                                      : static_cast<uint32_t>(transit_change);
        member.jitter = member.jitter + magnitude - ((member.jitter + 8) >> 4);
    }
    member.last_arrival = arrival;
    member.last_timestamp = timestamp;
    return valid ? RTP_OK : RTP_ERR_NOT_VALID;
}

RtpNtpTime rtp_ntp_from_systime(const RTP_MD_TIME& time) {
    const uint32_t ms = time.usec / 1000;
    return RtpNtpTime{time.sec + kNtpUnixOffsetSeconds, ((ms << 16) / 1000) << 16};
}

uint32_t rtp_fraction_lost(uint32_t expected_interval, int64_t lost_interval) {
    if (expected_interval == 0 || lost_interval <= 0) {
        return 0;
    }
    const int64_t scaled = lost_interval << 8;
    if (scaled < static_cast<int64_t>(expected_interval)) {
        return 1;
    }
    return static_cast<uint32_t>(std::min<int64_t>(255, scaled / expected_interval));
}

RtpReportBlock make_rr_block(RTP_MEMBER& member, uint32_t now_ms) {
    const uint32_t extended = rtp_extended_highest(member);
    const uint32_t expected = extended - member.base_sequence + 1;
    const uint32_t expected_interval = expected - member.expected_prior;
    const uint32_t received_interval = member.received - member.received_prior;
    const int64_t lost_interval =
        static_cast<int64_t>(expected_interval) - static_cast<int64_t>(received_interval);
    member.expected_prior = expected;
    member.received_prior = member.received;

    const uint32_t fraction = rtp_fraction_lost(expected_interval, lost_interval);
    const int64_t cumulative = std::clamp<int64_t>(static_cast<int64_t>(expected) - member.received,
                                                   kCumulativeLostMin, kCumulativeLostMax);

    RtpReportBlock block{};
    block.ssrc = member.info.ssrc;
    block.lost_word = (fraction << 24) | (static_cast<uint32_t>(cumulative) & 0xFFFFFFU);
    block.extended_highest = extended;
    block.jitter = member.jitter >> 4;
    const RTP_SENDER_INFO& sr = member.info.last_sr;
    if (sr.valid != 0) {
        block.lsr = (sr.ntp_seconds << 16) | (sr.ntp_fraction >> 16);
    }
    if (sr.valid != 0 && member.sr_arrival_ms != 0) {
        const uint32_t elapsed = now_ms - member.sr_arrival_ms;
        block.dlsr = ((elapsed / 1000) << 16) | (((elapsed % 1000) << 16) / 1000);
    }

    RTP_REPORT_INFO& own = member.info.own_report;
    own.loss_percent = rtp_loss_percent(fraction);
    own.cumulative_lost = static_cast<int32_t>(cumulative);
    own.raw_lost_word = block.lost_word;
    own.extended_highest_sequence = extended;
    own.jitter = block.jitter;
    own.lsr = block.lsr;
    own.dlsr = block.dlsr;
    own.valid = 1;
    return block;
}
