#pragma once

#include <rtp_ses.h>

#include <cstdint>
#include <optional>

/** The two peak values one meter pair shows (left, right; a mono source shows its one value twice). */
struct QLAppPeaks {
    std::int32_t left = 0;
    std::int32_t right = 0;
};

/** What the session engine reports of one member for one short cycle; a group it did not answer stays
 *  empty and its widgets keep their values. */
struct QLAppMemberReadings {
    struct Delay {
        std::uint32_t first_ms = 0;   // shown by widget 13, decides the delay state
        std::uint32_t second_ms = 0;  // shown by widget 12
    };
    struct Loss {
        std::uint32_t local = 0;
        std::uint32_t remote = 0;
    };
    std::optional<QLAppPeaks> peaks;
    std::optional<Delay> delay;
    std::optional<std::uint32_t> buffer_size;
    std::optional<Loss> loss;
};

/**
 * The engine's consoles-and-levels part: the levels, pan positions and receive buffer sizes the faders
 * of the main panel and the member consoles send to the session engine, and the meters and member
 * readings the short cycle takes from it. The session context is the engine's and outlives the part.
 * Main thread.
 */
class QLAppLevels final {
public:
    /** The highest fader level; 127 is unity and the levels above it play louder. */
    static constexpr int kLevelMax = RTP_SES_DEV_LEVEL_MAX;
    /** The highest pan position; 127 is the centre. */
    static constexpr int kPanMax = 254;

    explicit QLAppLevels(RTP_SES_CTX* session) : m_session(session) {}

    /** A fader value as the level byte the session engine takes: held to 0 to 216, never cut to its low
     *  byte. */
    static std::uint8_t levelOf(int value);
    /** A pan fader's value held to 0 to 254. */
    static int panOf(int value);
    /** A buffer fader's value as a receive buffer size within the member's range; the value is taken
     *  unsigned, so -1 (and any negative value) asks for the largest size. */
    static std::uint32_t bufferSizeOf(int value, std::uint32_t minimum, std::uint32_t maximum);

    /** Sends one level (`levelOf(value)`); gives the session engine's code. */
    std::uint32_t send(RTP_SES_VOL_TYPE type, int value,
                       const rtp_ses::MemberID& member = rtp_ses::MemberID());
    /** A member console's volume fader: the own console sets the monitor level, the others the member's
     *  level; a muted console sends 0 and keeps its fader. */
    std::uint32_t sendConsoleLevel(bool own_console, int value, bool muted, const rtp_ses::MemberID& member);
    /** A console's volume and pan at once (a console that is bound or reset), the volume unmuted. */
    void sendConsole(bool own_console, int value, int pan, const rtp_ses::MemberID& member);
    /** A member console's pan fader (`panOf(value)`): the own console's pan or the member's. */
    std::uint32_t sendConsolePan(bool own_console, int value, const rtp_ses::MemberID& member);

    /** The peaks of one level type (of `member` for the member type); empty when the session engine gives
     *  none. */
    std::optional<QLAppPeaks> peaks(RTP_SES_VOL_TYPE type, const rtp_ses::MemberID* member = nullptr) const;
    /** One short cycle's readings of a member. */
    QLAppMemberReadings readMember(const rtp_ses::MemberID& member) const;

private:
    RTP_SES_CTX* m_session;
};
