#include "connection_retry.h"

namespace VELTRANO::Member {

void ConnectionRetry::failed(const std::string& partner, Clock::time_point now) {
    if (!(m_own < partner)) {
        return;  // the partner asks
    }
    Partner& entry = m_partners[partner];
    if (entry.asks >= m_max_asks) {
        return;
    }
    entry.waiting = true;
    entry.ask_at = now + m_pause;
}

void ConnectionRetry::settled(const std::string& partner) {
    m_partners.erase(partner);
}

std::vector<std::string> ConnectionRetry::due(Clock::time_point now) {
    std::vector<std::string> ask;
    for (auto& [partner, entry] : m_partners) {
        if (entry.waiting && now >= entry.ask_at) {
            entry.waiting = false;
            ++entry.asks;
            ask.push_back(partner);
        }
    }
    return ask;
}

std::optional<ConnectionRetry::Clock::time_point> ConnectionRetry::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [partner, entry] : m_partners) {
        if (entry.waiting && (!next || entry.ask_at < *next)) {
            next = entry.ask_at;
        }
    }
    return next;
}

}  // namespace VELTRANO::Member
