/*
 * Runs the engine's audio file player against two codecs: a fake one whose results the tests
 * choose, and the library's default one for real WAV files. A track is opened, started and then
 * drained by driver cycles; when its cache runs low a refill request goes to the engine, so tests
 * that play for long let the engine catch up between cycles. The fake codec shares its results
 * with the tests through two globals, which the fixture resets along with the codec table. Status
 * calls and reads made on the engine show what state the player is in.
 */
#include "media_test_support.h"
#include "wave_image.h"

#include <audfile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using veltrano_test::MediaDriver;
using veltrano_test::MediaTempDir;
using veltrano_test::on_engine;
using veltrano_test::read_on_engine;
using veltrano_test::WaveImage;

/* A codec that takes "*.fake", answers its open and seek with the codes the test sets and streams a
 * constant level. */
int g_open_result = 0;
// File-scope values live on from test to test, so SetUp puts both back to 0, which means success.
int g_seek_result = 0;

// Compares the last five characters. The length test comes first because a shorter path would make
// path + n - 5 point before the string; for "a.fake" n is 6 and the comparison starts at index 1.
bool fake_canopen(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 5 && std::strcmp(path + n - 5, ".fake") == 0;
}
// Sets length and position even when it returns an error. Position 0 at every open is what lets
// the reset test see that the file was opened anew.
int fake_open(AUDFILE_OBJ* player, const char*) {
    player->file_len = 1000000;
    player->codec_pos = 0;
    return g_open_result;
}
int fake_close(AUDFILE_OBJ*) {
    return 0;
}
// Fills the buffer with little-endian 16-bit samples of 0x2000 and always claims the full amount.
// It never signals an end, so a fake track keeps playing past file_len; codec_pos counts the bytes
// handed out.
int fake_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes) {
    for (unsigned int i = 0; i + 1 < bytes; i += 2) {
        buf[i] = 0x00;
        buf[i + 1] = 0x20;  // 8192
    }
    player->codec_pos += bytes;
    return static_cast<int>(bytes);
}
// Reports how far the codec has been read, which runs ahead of what has been played by whatever
// the cache holds.
int fake_getposition(AUDFILE_OBJ* player, int64_t* position) {
    *position = player->codec_pos;
    return 0;
}
// Moves only on success, so a failed seek leaves the position where it was.
int fake_seek(AUDFILE_OBJ* player, int64_t position) {
    if (g_seek_result == 0) {
        player->codec_pos = position;
    }
    return g_seek_result;
}

// The table has static storage, so the pointer given to audfile_setcodecs stays valid while tracks
// are open.
const AUDFILE_CODEC kCodecs[] = {
    {fake_canopen, fake_open, fake_close, fake_getpcmdata, fake_getposition, fake_seek, 1, nullptr},
    {audfile_default_codec_canopen, audfile_default_codec_open, audfile_default_codec_close,
     audfile_default_codec_getpcmdata, audfile_default_codec_getposition, audfile_default_codec_seek, 0,
     nullptr},
};

class RtpSesMediaAudfileTest : public veltrano_test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_open_result = 0;
        g_seek_result = 0;
        ASSERT_EQ(audfile_setcodecs(kCodecs, 2), 0);
    }
    void TearDown() override {
        // The engine goes down first; resetting the codecs before that could change the table
        // under a track that is still open.
        EngineFixture::TearDown();
        audfile_resetcodecs();
    }

    /* 44100 Hz stereo 16-bit WAV of `seconds`. */
    std::string wav(const std::string& name, double seconds) {
        // Half a second gives 22050 frames, or 88200 bytes of samples.
        return m_dir.write(name,
                           WaveImage().fmt().data(static_cast<uint32_t>(44100 * seconds), 9000).bytes());
    }

    bool playing() {
        return read_on_engine<bool>(&m_handle,
                                    [](RTP_SES_OBJ* obj) { return rtp_ses_audfile_is_playing(obj); });
    }

    // Returns the first channel's peak of the player. The check inside is an EXPECT because
    // gtest's ASSERT macros do not compile in a function that returns a value.
    uint16_t player_level() {
        uint16_t levels[2] = {0, 0};
        uint32_t channels = 0;
        EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_PLAYER, levels, 2, &channels), RTP_SES_OK);
        return levels[0];
    }

    // Being a member, the folder is destroyed after TearDown has run, so the files outlast any
    // track the engine still had open.
    MediaTempDir m_dir;
};

TEST_F(RtpSesMediaAudfileTest, PathOf4095BytesOpensAnd4096IsRefused) {
    // Nested folders make a real file whose path is exactly 4095 bytes.
    std::string folder = m_dir.path().string();
    // Each round adds 201 bytes and keeps room for a slash and a name of 16. The loop ends at a
    // folder length from 3877 to 4077, which leaves a file name of 217 to 17 bytes, within the 255
    // that common file systems allow.
    while (folder.size() + 1 + 200 + 1 + 16 < 4095) {
        folder += "/" + std::string(200, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    const std::string stem = folder + "/";
    // The 4 taken off is the length of ".wav", so stem, filler and suffix add up to exactly 4095.
    const std::string path = stem + std::string(4095 - stem.size() - 4, 'f') + ".wav";
    ASSERT_EQ(path.size(), 4095u);
    {
        // The block closes the stream, so the whole file is on disk before the engine opens it.
        std::ofstream out(path, std::ios::binary);
        const auto image = WaveImage().fmt().data(1000).bytes();
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // One more filler byte. No such file is made, yet the answer is BADPARAM and not an open
    // error, so the length decides.
    const std::string too_long = stem + std::string(4096 - stem.size() - 4, 'f') + ".wav";
    ASSERT_EQ(too_long.size(), 4096u);
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, too_long.c_str(), 0), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, nullptr, 0), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, path.c_str(), 0), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, path.c_str(), 0), RTP_SES_ERR_STATE) << "already open";
    EXPECT_EQ(rtp_ses_CloseAudioFile(&m_handle), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_CloseAudioFile(&m_handle), RTP_SES_ERR_STATE);
}

TEST_F(RtpSesMediaAudfileTest, PlayerResultsMapIntoEngineCodes) {
    // Pairs of a player result and the engine code the application must see. Results -1 and -2 end
    // in the same general code.
    const struct {
        int player;
        uint32_t engine;
    } cases[] = {
        {-8, RTP_SES_ERR_STATE},        {-7, RTP_SES_ERR_NORESOURCE},  {-6, RTP_SES_ERR_BADPARAM},
        {-4, RTP_SES_ERR_AUDFILE_OPEN}, {-1, RTP_SES_ERR_NOT_RUNNING}, {-2, RTP_SES_ERR_NOT_RUNNING},
    };
    const std::string path = (m_dir.path() / "track.fake").string();
    for (const auto& c : cases) {
        // Each failed open must leave the player closed; if it stayed open, the next case would
        // get ERR_STATE in place of its own code.
        g_open_result = c.player;
        EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, path.c_str(), 0), c.engine) << "open " << c.player;
    }
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, (m_dir.path() / "track.mp9").string().c_str(), 0),
              RTP_SES_ERR_AUDFILE_OPEN)
        << "no codec takes the file";
    g_open_result = 0;
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, path.c_str(), 0), RTP_SES_OK);
    for (const auto& c : cases) {
        g_seek_result = c.player;
        EXPECT_EQ(rtp_ses_SeekAudioFile(&m_handle, 4000), c.engine) << "seek " << c.player;
    }
    g_seek_result = 0;
    EXPECT_EQ(rtp_ses_SeekAudioFile(&m_handle, 4000), RTP_SES_OK);
    // The codec would accept this seek, as its result is 0 now; the refusal comes from 2000000
    // lying past the length of 1000000.
    EXPECT_EQ(rtp_ses_SeekAudioFile(&m_handle, 2000000), RTP_SES_ERR_BADPARAM) << "beyond the file";
    RTP_SES_AUDFILEINFO info{};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, &info), RTP_SES_OK);
    EXPECT_EQ(info.length, 1000000);
    // Still the target of the last good seek: the refused one did not move the codec, and nothing
    // has been read since because the track was not started.
    EXPECT_EQ(info.position, 4000);
}

TEST_F(RtpSesMediaAudfileTest, StatesRefuseWhatDoesNotFit) {
    EXPECT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_ERR_STATE);
    EXPECT_EQ(rtp_ses_StopAudioFile(&m_handle), RTP_SES_ERR_STATE);
    EXPECT_EQ(rtp_ses_ResetAudioFile(&m_handle), RTP_SES_ERR_STATE);
    EXPECT_EQ(rtp_ses_SeekAudioFile(&m_handle, 0), RTP_SES_ERR_STATE);
    EXPECT_EQ(rtp_ses_RepeatAudioFile(&m_handle, 1), RTP_SES_OK) << "stored for the next open";
    // Filled with non-zero values, so the zeros expected below prove that the call wrote them.
    RTP_SES_AUDFILEINFO info{1, 1, 5, 5};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, &info), RTP_SES_OK);
    EXPECT_EQ(info.open, 0);
    EXPECT_EQ(info.length, 0);
    EXPECT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);

    // The last argument is the repeat switch. It is 0 here and replaces the 1 stored above.
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav("a.wav", 0.5).c_str(), 0), RTP_SES_OK);
    EXPECT_EQ(read_on_engine<uint8_t>(
                  &m_handle, [](RTP_SES_OBJ* obj) { return rtp_ses_media_state(obj).player.repeat; }),
              0)
        << "the open's own switch wins";
    ASSERT_EQ(rtp_ses_RepeatAudioFile(&m_handle, 1), RTP_SES_OK);
    EXPECT_EQ(read_on_engine<uint8_t>(
                  &m_handle, [](RTP_SES_OBJ* obj) { return rtp_ses_media_state(obj).player.repeat; }),
              1);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_ERR_STATE) << "already playing";
    // The refused seek comes while the track is playing, so the next check can show that playback
    // was not lost on the way.
    EXPECT_EQ(rtp_ses_SeekAudioFile(&m_handle, 0), RTP_SES_ERR_NOT_RUNNING) << "the WAV codec cannot seek";
    EXPECT_TRUE(playing()) << "a failed seek keeps the track playing";
    ASSERT_EQ(rtp_ses_StopAudioFile(&m_handle), RTP_SES_OK);
    EXPECT_FALSE(playing());
    EXPECT_EQ(rtp_ses_StopAudioFile(&m_handle), RTP_SES_ERR_STATE);
}

TEST_F(RtpSesMediaAudfileTest, PlaysBeyondTheFirstCacheFillThroughRefills) {
    MediaDriver driver(&m_handle);
    // 3 s of audio; the first fill covers under 1 s, so the later cycles play refilled data only.
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav("long.wav", 3.0).c_str(), 0), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    // Cycle and engine call alternate so that a refill is done before the next cycle asks for
    // data. Cycles run back to back could empty the cache faster than the engine fills it, and the
    // test would depend on timing.
    for (int cycle = 0; cycle < 200; ++cycle) {  // 2 s of 10 ms cycles
        ASSERT_EQ(driver.cycle(), 0u);
        // A marshalled call queues behind any refill request the cycle posted.
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }
    (void)player_level();
    // Runs between a peak reading that is thrown away and the one that counts, so the second has
    // fresh audio behind it.
    ASSERT_EQ(driver.cycle(), 0u);
    EXPECT_GT(player_level(), 5000) << "the track still plays after 2 s";
    EXPECT_GT(driver.main_peak(), 5000);
    RTP_SES_AUDFILEINFO info{};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, &info), RTP_SES_OK);
    EXPECT_EQ(info.open, 1);
    EXPECT_EQ(info.at_end, 0);
    EXPECT_EQ(info.position, 0) << "the WAV codec reports no position";
}

TEST_F(RtpSesMediaAudfileTest, BothInstancesPlayTheirOwnTracks) {
    RTP_SES_CTX second{};
    ASSERT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_OK);
    // Makes sure the second handle has a different engine object, without which the test would say
    // nothing about mixed-up refills.
    ASSERT_EQ(second.instance, rtp_ses_instance(1));
    MediaDriver first_driver(&m_handle);
    MediaDriver second_driver(&second, 48000);
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav("one.wav", 3.0).c_str(), 0), RTP_SES_OK);
    // The second track uses the fake codec because its position tells how much was read, which the
    // WAV codec does not report.
    ASSERT_EQ(rtp_ses_OpenAudioFile(&second, (m_dir.path() / "two.fake").string().c_str(), 0), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&second), RTP_SES_OK);
    for (int cycle = 0; cycle < 150; ++cycle) {
        ASSERT_EQ(first_driver.cycle(), 0u);
        ASSERT_EQ(second_driver.cycle(), 0u);
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }
    // Each instance's refill requests reach its own player: both still play after 1.5 s.
    EXPECT_GT(first_driver.main_peak(), 5000);
    EXPECT_GT(second_driver.main_peak(), 5000);
    RTP_SES_AUDFILEINFO info{};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&second, &info), RTP_SES_OK);
    // 150 cycles of 441 frames at 4 bytes make 264600 bytes, or 1.5 s. Having read more than that,
    // the codec must have been asked again after the first fill.
    EXPECT_GT(info.position, 150 * 441 * 4) << "the second player was refilled";
    // The fixture knows nothing of this local handle, so the test releases it before it goes out
    // of scope.
    EXPECT_EQ(rtp_ses_CleanInstance(&second), RTP_SES_OK);
}

TEST_F(RtpSesMediaAudfileTest, ResetRestartsAPlayingTrackFromItsStart) {
    MediaDriver driver(&m_handle);
    // The stand-in codec reports how far it has read.
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, (m_dir.path() / "reset.fake").string().c_str(), 0),
              RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    // 1.2 s of playing takes the codec past its first cache fill, which the comparison below
    // relies on.
    for (int cycle = 0; cycle < 120; ++cycle) {
        ASSERT_EQ(driver.cycle(), 0u);
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }
    RTP_SES_AUDFILEINFO before{};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, &before), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_ResetAudioFile(&m_handle), RTP_SES_OK);
    EXPECT_TRUE(playing());
    RTP_SES_AUDFILEINFO after{};
    ASSERT_EQ(rtp_ses_GetAudioFileInfo(&m_handle, &after), RTP_SES_OK);
    // The new position need not be 0, because reopening a track may already fill the cache again;
    // it only has to be smaller than after 1.2 s.
    EXPECT_LT(after.position, before.position) << "the reopened file is read from its start again";
    ASSERT_EQ(driver.cycle(), 0u);
    ASSERT_EQ(driver.cycle(), 0u);
    EXPECT_GT(player_level(), 5000);

    ASSERT_EQ(rtp_ses_StopAudioFile(&m_handle), RTP_SES_OK);
    // Reset is allowed on a stopped track too, since the file is still open.
    ASSERT_EQ(rtp_ses_ResetAudioFile(&m_handle), RTP_SES_OK);
    EXPECT_FALSE(playing()) << "a stopped track stays stopped";
}

TEST_F(RtpSesMediaAudfileTest, SeekOfAPlayingTrackKeepsItPlaying) {
    MediaDriver driver(&m_handle);
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, (m_dir.path() / "s.fake").string().c_str(), 1), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    ASSERT_EQ(driver.cycle(), 0u);
    // The target lies inside the fake file's 1000000 and the codec accepts it, so this is the good
    // counterpart to the failed WAV seek.
    ASSERT_EQ(rtp_ses_SeekAudioFile(&m_handle, 500000), RTP_SES_OK);
    EXPECT_TRUE(playing());
    ASSERT_EQ(driver.cycle(), 0u);
    ASSERT_EQ(driver.cycle(), 0u);
    EXPECT_GT(player_level(), 5000);
}

TEST_F(RtpSesMediaAudfileTest, ReleaseClosesTheTrack) {
    MediaDriver driver(&m_handle);
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav("r.wav", 1.0).c_str(), 0), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    ASSERT_EQ(driver.cycle(), 0u);
    // Kept because the player's state is looked at after the handle has been released.
    RTP_SES_OBJ* obj = m_handle.instance;
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_media_state(obj).player.state, AUDFILE_STATE_CLOSED);
    // The engine object has its own open mark beside the player's state; both must be cleared or a
    // later open could be refused.
    EXPECT_EQ(obj->audfile_opened, 0);
    // The handle can be set up again and opens a track afresh.
    ASSERT_EQ(rtp_ses_SetupInstance(&m_handle, {nullptr, nullptr}), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav("r2.wav", 1.0).c_str(), 0), RTP_SES_OK);
}

}  // namespace
