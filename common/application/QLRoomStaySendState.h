#pragma once

#include <QLPeriodicSendState.h>

#include <cstdint>
#include <string_view>

/**
 * The room-stay events of one session: 30, 60 and 120 minutes after the join (the 90-minute slot sends
 * nothing), none later. Inactive until the join succeeded.
 */
class QLRoomStaySendState final : public QLPeriodicSendState {
public:
    static constexpr std::uint32_t kIntervalMsec = 30U * 60U * 1000U;
    static constexpr std::int32_t kLimit = 4;

    QLRoomStaySendState() : QLPeriodicSendState(kIntervalMsec, kLimit) {}

    /** The usage event of a send by its count before the send; empty for a slot that sends nothing. */
    static std::string_view eventName(std::uint32_t count_before);
};
