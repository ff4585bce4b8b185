#pragma once

#include <cstdint>

namespace qlapp_messages_detail {

constexpr std::uint64_t bit(int id) {
    return std::uint64_t{1} << id;
}

constexpr std::uint64_t range(int first, int last) {
    std::uint64_t bits = 0;
    for (int id = first; id <= last; ++id) {
        bits |= bit(id);
    }
    return bits;
}

}  // namespace qlapp_messages_detail

/**
 * What showing a numbered message on the main panel's message line does besides showing it. Ids 0 to 47
 * are the numbered messages; ids above 47 (and negative ones) do neither.
 */
class QLAppMessages final {
public:
    QLAppMessages() = delete;

    static constexpr int kLastNumbered = 47;

    /** Showing the message also sounds the error alarm. */
    static constexpr bool soundsAlarm(int message_id) { return marked(kAlarm, message_id); }

    /** Showing the message also sends an error usage event. */
    static constexpr bool sendsErrorEvent(int message_id) { return marked(kErrorEvent, message_id); }

private:
    static constexpr bool marked(std::uint64_t table, int id) {
        return id >= 0 && id <= kLastNumbered && (table & qlapp_messages_detail::bit(id)) != 0;
    }

    static constexpr std::uint64_t kAlarm = [] {
        using namespace qlapp_messages_detail;
        return bit(2) | bit(4) | range(7, 18) | bit(27) | bit(28) | bit(36) | bit(37) | range(39, 42) |
               range(44, 47);
    }();
    static constexpr std::uint64_t kErrorEvent = [] {
        using namespace qlapp_messages_detail;
        return bit(4) | range(7, 23) | bit(27) | bit(28) | range(31, 34) | bit(37) | range(39, 42) |
               range(44, 47);
    }();
};
