#pragma once

#include "QLSoundQuality.h"

#include <rtp_ses_session.h>

#include <cstdint>
#include <string>

/**
 * Builds the session engine's join request from the user's choice: room and password as given, the own
 * format and codec from the sound-quality parameters (the rate in the family of the audio driver's
 * selected rate, 16 bits), the join mode and the DSCP of the media packets. Pure; any thread.
 */
class QLJoinRequest final {
public:
    QLJoinRequest() = delete;

    /** DSCP used when the deployment configures none: 56 (0x38). */
    static constexpr std::uint8_t kDefaultDscp = 0x38;

    /** The DSCP byte of a configured value; -1 (not configured) gives the default. */
    static std::uint8_t dscpFromConfigured(std::int32_t configured);

    /** The request; its join id is left 0 for the session engine to write. */
    static RTP_SES_JOININFO build(RTP_SES_JOIN_MODE mode, const std::string& room_id,
                                  const std::string& password, const QL_SQ_TUPLE& quality,
                                  std::uint32_t selected_rate_hz, std::int32_t configured_dscp);
};
