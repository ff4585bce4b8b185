/*
 * Names the usage event by sends already made: 0 gives the 30-minute event, 3 the 120-minute one.
 */
#include "QLRoomStaySendState.h"

#include <array>

std::string_view QLRoomStaySendState::eventName(std::uint32_t count_before) {
    static constexpr std::array<std::string_view, 4> kNames{"roomstay_30min", "roomstay_60min", "",
                                                            "roomstay_120min"};
    return count_before < kNames.size() ? kNames[count_before] : std::string_view();
}
