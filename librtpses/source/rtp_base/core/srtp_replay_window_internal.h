#pragma once

#include <bitset>
#include <cstdint>

namespace rtp_srtp {

/**
 * Sliding window over received packet indexes (RFC 3711 section 3.3.2). Refused: an index seen
 * already, or one behind the window. Since RTP packets carry no tag and their rollover counter travels
 * in clear, one stray packet must not move the window far: a jump of more than kMaxJump either way is
 * taken only when the next packet confirms it (index + 1), the way RFC 3550 confirms a sequence jump.
 */
class SrtpReplayWindow final {
public:
    static constexpr uint64_t kSize = 128;
    static constexpr uint64_t kMaxJump = 3000;

    /** Whether to take the packet with this index; records it when taken. */
    bool admit(uint64_t index) {
        if (!m_has_highest) {
            restartAt(index);
            return true;
        }
        if (index > m_highest) {
            const uint64_t ahead = index - m_highest;
            if (ahead > kMaxJump) {
                return confirmJump(index);
            }
            m_seen = ahead >= kSize ? std::bitset<kSize>() : m_seen << static_cast<size_t>(ahead);
            m_seen.set(0);
            m_highest = index;
            return true;
        }
        const uint64_t behind = m_highest - index;
        if (behind < kSize) {
            if (m_seen.test(behind)) {
                return false;
            }
            m_seen.set(behind);
            return true;
        }
        return behind > kMaxJump && confirmJump(index);
    }

    void reset() {
        m_has_highest = false;
        m_has_pending = false;
        m_highest = 0;
        m_pending = 0;
        m_seen.reset();
    }

private:
    void restartAt(uint64_t index) {
        m_has_highest = true;
        m_has_pending = false;
        m_highest = index;
        m_seen.reset();
        m_seen.set(0);
    }

    bool confirmJump(uint64_t index) {
        if (m_has_pending && index == m_pending + 1) {
            restartAt(index);
            return true;
        }
        m_has_pending = true;
        m_pending = index;
        return false;
    }

    bool m_has_highest = false;
    bool m_has_pending = false;
    uint64_t m_highest = 0;
    uint64_t m_pending = 0;
    std::bitset<kSize> m_seen;  // bit i: index m_highest - i was received
};

}  // namespace rtp_srtp
