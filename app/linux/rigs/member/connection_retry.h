#pragma once
/* Which partners a member asks the room service again for a peer connection after one failed. The
 * engine reports a failed connection once and asks for nothing; the member whose client id sorts lower
 * asks for a new ticket after a pause, a few times, so that a pair whose connection failed once (a busy
 * machine, a partner that had just been restarted) is not left apart for the rest of the session. Only
 * one side asks, so one failure brings one new ticket to both. */

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::Member {

class ConnectionRetry {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionRetry(std::string own_client_id, int max_asks, Clock::duration pause)
        : m_own(std::move(own_client_id)), m_max_asks(max_asks), m_pause(pause) {}

    /** The engine reported the connection to `partner` as failed at `now`. */
    void failed(const std::string& partner, Clock::time_point now);
    /** The partner was added, or left the room: nothing more to ask for it. */
    void settled(const std::string& partner);
    /** The partners to ask for now; each is asked at most `max_asks` times in a row of failures. */
    std::vector<std::string> due(Clock::time_point now);
    /** When the earliest partner waiting to be asked is due; none when no partner waits. */
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Partner {
        int asks = 0;
        bool waiting = false;  // a failure not asked for yet
        Clock::time_point ask_at;
    };

    std::string m_own;
    int m_max_asks;
    Clock::duration m_pause;
    std::map<std::string, Partner> m_partners;
};

}  // namespace VELTRANO::Member
