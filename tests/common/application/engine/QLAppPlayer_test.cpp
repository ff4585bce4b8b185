// The engine's player on its own, over a session context that is not bound to an instance: every
// session-engine call is refused, so what the player counts as running shows its own rules.

#include <QLAppPlayer.h>
#include <QLWgtList.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PlayerTest : public ::testing::Test {
protected:
    RTP_SES_CTX session{};
    QLAppPlayer player{&session};
};

TEST_F(PlayerTest, ARefusedBackingTrackNeverCountsAsPlaying) {
    EXPECT_FALSE(player.startBackingTrack());
    EXPECT_FALSE(player.isBackingTrackPlaying());
    player.stopBackingTrack(true);
    EXPECT_FALSE(player.isBackingTrackPlaying());
    EXPECT_FALSE(player.isMetronomeRunning()) << "the backing track and the metronome are counted apart";
}

TEST_F(PlayerTest, TheMetronomeRunsFromStartToStopWhateverTheSessionEngineSays) {
    player.startMetronome(1);
    EXPECT_TRUE(player.isMetronomeRunning());
    EXPECT_FALSE(player.isBackingTrackPlaying());
    player.stopAndClose();
    EXPECT_TRUE(player.isMetronomeRunning()) << "closing the file leaves the panel's flag to the engine";
    player.stopMetronome();
    EXPECT_FALSE(player.isMetronomeRunning());
    EXPECT_EQ(player.setMetronomeTempo(120), 0) << "no metronome is open";
}

TEST_F(PlayerTest, ThePlayTestFileFollowsTheSampleRate) {
    player.setPlayTestPaths("/tests/a44.wav", "/tests/a48.wav");
    struct Case {
        int rate_hz;
        const char* path;
    };
    for (const Case& c : {Case{48000, "/tests/a48.wav"}, Case{44100, "/tests/a44.wav"},
                          Case{96000, "/tests/a44.wav"}, Case{0, "/tests/a44.wav"}}) {
        EXPECT_EQ(player.playTestPath(c.rate_hz), c.path) << c.rate_hz;
    }
    EXPECT_NE(player.openPlayTestFile(48000), static_cast<std::uint32_t>(RTP_SES_OK));
}

TEST_F(PlayerTest, ToneListAndTonesMatchTheClickGenerator) {
    QLWgtList tones;
    tones.selected_index = 2;
    QLAppPlayer::fillMetronomeToneList(tones);
    EXPECT_EQ(tones.entries.size(), 3U);
    EXPECT_EQ(tones.entry_values, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(tones.selected_index, 0);
    for (int tone : tones.entry_values) {
        EXPECT_TRUE(QLAppPlayer::setMetronomeTone(tone)) << tone;
    }
    EXPECT_FALSE(QLAppPlayer::setMetronomeTone(-1));
    EXPECT_FALSE(QLAppPlayer::setMetronomeTone(3));
}

}  // namespace
