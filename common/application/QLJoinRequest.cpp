/*
 * Fills a join request from plain arguments and the sound-quality conversions.
 */
#include "QLJoinRequest.h"

std::uint8_t QLJoinRequest::dscpFromConfigured(std::int32_t configured) {
    // Only -1 selects the default, so 0 stays 0. The cast keeps the low eight bits: 300 would
    // become 44.
    return configured == -1 ? kDefaultDscp : static_cast<std::uint8_t>(configured);
}

RTP_SES_JOININFO QLJoinRequest::build(RTP_SES_JOIN_MODE mode, const std::string& room_id,
                                      const std::string& password, const QL_SQ_TUPLE& quality,
                                      std::uint32_t selected_rate_hz, std::int32_t configured_dscp) {
    RTP_SES_JOININFO join;
    join.room_id = room_id;
    join.password = password;
    join.dscp = dscpFromConfigured(configured_dscp);
    // The quality holds only a rate class, so the selected rate is needed to settle the frequency.
    join.own_fmt.rate = QLSoundQuality::freqFromRateClass(quality.rate_class, selected_rate_hz);
    join.own_fmt.channels = static_cast<std::uint8_t>(quality.channels);
    join.own_fmt.bits = 16;
    join.own_codec = QLSoundQuality::sessionCodecFromCodecClass(quality.codec_class);
    join.mode = mode;
    join.join_id = 0;
    return join;
}
