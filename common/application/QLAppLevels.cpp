#include "QLAppLevels.h"

#include <algorithm>

std::uint8_t QLAppLevels::levelOf(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, kLevelMax));
}

int QLAppLevels::panOf(int value) {
    return std::clamp(value, 0, kPanMax);
}

std::uint32_t QLAppLevels::bufferSizeOf(int value, std::uint32_t minimum, std::uint32_t maximum) {
    // Unsigned comparison: -1 is the largest size and comes down to the maximum.
    std::uint32_t size = static_cast<std::uint32_t>(value);
    size = std::max(size, minimum);
    return std::min(size, maximum);
}

std::uint32_t QLAppLevels::send(RTP_SES_VOL_TYPE type, int value, const rtp_ses::MemberID& member) {
    return rtp_ses_SetVol(m_session, type, levelOf(value), member);
}

std::uint32_t QLAppLevels::sendConsoleLevel(bool own_console, int value, bool muted,
                                            const rtp_ses::MemberID& member) {
    return send(own_console ? RTP_SES_DEV_VOL_MONITOR : RTP_SES_DEV_VOL_MEMBER, muted ? 0 : value, member);
}

std::uint32_t QLAppLevels::sendConsolePan(bool own_console, int value, const rtp_ses::MemberID& member) {
    return rtp_ses_SetPanpot(m_session, own_console ? RTP_SES_PAN_OWN : RTP_SES_PAN_MEMBER,
                             static_cast<std::uint8_t>(panOf(value)), member);
}

void QLAppLevels::sendConsole(bool own_console, int value, int pan, const rtp_ses::MemberID& member) {
    (void)sendConsoleLevel(own_console, value, false, member);
    (void)sendConsolePan(own_console, pan, member);
}

std::optional<QLAppPeaks> QLAppLevels::peaks(RTP_SES_VOL_TYPE type, const rtp_ses::MemberID* member) const {
    static const rtp_ses::MemberID kNoMember;
    std::uint16_t values[2] = {0, 0};
    std::uint32_t count = 0;
    if (rtp_ses_GetPeak(m_session, type, values, 2, &count, member != nullptr ? *member : kNoMember) != 0 ||
        count == 0) {
        return std::nullopt;
    }
    return QLAppPeaks{values[0], values[std::min<std::uint32_t>(count, 2) - 1]};
}

QLAppMemberReadings QLAppLevels::readMember(const rtp_ses::MemberID& member) const {
    QLAppMemberReadings readings;
    readings.peaks = peaks(RTP_SES_DEV_VOL_MEMBER, &member);
    QLAppMemberReadings::Delay delay;
    if (rtp_ses_GetTotalDelay(m_session, member, &delay.first_ms, &delay.second_ms) == 0) {
        readings.delay = delay;
    }
    std::uint32_t buffer_size = 0;
    if (rtp_ses_GetRecvBufSize(m_session, member, &buffer_size) == 0) {
        readings.buffer_size = buffer_size;
    }
    QLAppMemberReadings::Loss loss;
    if (rtp_ses_GetLossRate(m_session, member, &loss.local, &loss.remote) == 0) {
        readings.loss = loss;
    }
    return readings;
}
