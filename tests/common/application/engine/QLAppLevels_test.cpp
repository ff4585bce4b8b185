// The engine's consoles-and-levels part on its own: the values its faders turn into, and what it gives
// over a session context that is not bound to an instance, where every session-engine call is refused.

#include <QLAppLevels.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Levels, FaderValuesBecomeLevelsWithinZeroTo216NeverTheirLowByte) {
    struct Case {
        int value;
        int level;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{127, 127}, Case{128, 128}, Case{216, 216},
                          Case{217, 216}, Case{300, 216}, Case{511, 216}}) {
        EXPECT_EQ(QLAppLevels::levelOf(c.value), c.level) << c.value;
    }
}

TEST(Levels, PanAndBufferFadersStayWithinTheirRanges) {
    struct Pan {
        int value;
        int pan;
    };
    for (const Pan& c : {Pan{-5, 0}, Pan{0, 0}, Pan{127, 127}, Pan{254, 254}, Pan{255, 254}}) {
        EXPECT_EQ(QLAppLevels::panOf(c.value), c.pan) << c.value;
    }
    struct Buffer {
        int value;
        std::uint32_t size;
    };
    // A member whose receive buffer runs from 20 to 200: a negative value asks for the largest size.
    for (const Buffer& c : {Buffer{-1, 200}, Buffer{-300, 200}, Buffer{0, 20}, Buffer{20, 20}, Buffer{50, 50},
                            Buffer{200, 200}, Buffer{500, 200}}) {
        EXPECT_EQ(QLAppLevels::bufferSizeOf(c.value, 20, 200), c.size) << c.value;
    }
}

TEST(Levels, AnUnboundSessionRefusesEverySendAndGivesNoReadings) {
    RTP_SES_CTX session{};
    QLAppLevels levels{&session};
    const rtp_ses::MemberID member("peer-a");
    EXPECT_NE(levels.send(RTP_SES_DEV_VOL_CAPTURE, 127), static_cast<std::uint32_t>(RTP_SES_OK));
    EXPECT_NE(levels.sendConsoleLevel(false, 127, false, member), static_cast<std::uint32_t>(RTP_SES_OK));
    EXPECT_NE(levels.sendConsolePan(true, 127, member), static_cast<std::uint32_t>(RTP_SES_OK));
    EXPECT_FALSE(levels.peaks(RTP_SES_DEV_VOL_MASTER).has_value());
    const QLAppMemberReadings readings = levels.readMember(member);
    EXPECT_FALSE(readings.peaks.has_value());
    EXPECT_FALSE(readings.delay.has_value());
    EXPECT_FALSE(readings.buffer_size.has_value());
    EXPECT_FALSE(readings.loss.has_value()) << "a refused reading leaves the console's widgets as they are";
}

}  // namespace
