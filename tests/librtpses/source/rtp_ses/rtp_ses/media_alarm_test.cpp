/*
 * Loads WAVE images built in memory into the engine's alarm slots, plays and stops them, and
 * checks the outcome both in the rendered output and in the slot itself. A slot has three
 * conditions that the helpers tell apart by its pointers: empty, loaded but idle, and playing.
 * Loading leads to idle, a play call puts the position at the sound's start, and driver cycles
 * move it on. Slot fields are read through the engine while the handle is bound, and directly once
 * it is released.
 */
#include "media_test_support.h"
#include "wave_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using veltrano_test::MediaDriver;
using veltrano_test::on_engine;
using veltrano_test::read_on_engine;
using veltrano_test::WaveImage;

using RtpSesMediaAlarmTest = veltrano_test::EngineFixture;

// Several callers pass a temporary image, whose bytes are gone once the calling expression ends,
// before any cycle renders the sound.
uint32_t load(RTP_SES_CTX* handle, uint32_t index, const std::vector<unsigned char>& image) {
    return rtp_ses_SetAlarmSound(handle, index, image.data(), static_cast<uint32_t>(image.size()));
}

/* Bytes from the sound's start to its play position; -1 while it is not playing. */
long play_offset(RTP_SES_CTX* handle, uint32_t index) {
    // An offset of 0 differs from -1: the sound has been started but no cycle has taken data from
    // it yet.
    return read_on_engine<long>(handle, [index](RTP_SES_OBJ* obj) {
        const RTP_SES_DEV_ALARM& alarm = obj->dev.alarm[index];
        return alarm.pos == nullptr ? -1L : static_cast<long>(alarm.pos - alarm.data);
    });
}

// Length of the loaded sound in bytes, not frames; -1 marks an empty slot.
long sound_bytes(RTP_SES_CTX* handle, uint32_t index) {
    return read_on_engine<long>(handle, [index](RTP_SES_OBJ* obj) {
        const RTP_SES_DEV_ALARM& alarm = obj->dev.alarm[index];
        return alarm.data == nullptr ? -1L : static_cast<long>(alarm.end - alarm.data);
    });
}

TEST_F(RtpSesMediaAlarmTest, DataBeforeFmtIsAcceptedAndPlaysOnTheMainOutput) {
    MediaDriver driver(&m_handle);
    // The builder is called with data ahead of fmt, so the samples come before the chunk that
    // describes them.
    const auto image = WaveImage().data(44100 / 4, 12000).fmt().bytes();
    ASSERT_EQ(load(&m_handle, 2, image), RTP_SES_OK);
    // 44100 / 4 gives 11025 frames; at 4 bytes for a 16-bit stereo frame that is 44100 bytes.
    EXPECT_EQ(sound_bytes(&m_handle, 2), 44100 / 4 * 4);
    EXPECT_EQ(play_offset(&m_handle, 2), -1) << "a loaded sound does not play by itself";

    // This silent cycle shows that what is heard later comes from the alarm sound.
    ASSERT_EQ(driver.cycle(), 0u);
    EXPECT_EQ(driver.main_peak(), 0);
    ASSERT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 2), RTP_SES_OK);
    // The highest peak of eight cycles counts, so no single cycle has to carry the sound.
    int loudest = 0;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(driver.cycle(), 0u);
        loudest = std::max(loudest, driver.main_peak());
    }
    EXPECT_GT(loudest, 1000) << "the sound reaches the main output";
    EXPECT_GT(play_offset(&m_handle, 2), 0);
}

TEST_F(RtpSesMediaAlarmTest, UnsuitableImagesAreRefusedAndKeepTheLoadedSound) {
    // 100 frames of 4 bytes: the 400 bytes looked for after the refusals.
    ASSERT_EQ(load(&m_handle, 0, WaveImage().fmt().data(100).bytes()), RTP_SES_OK);
    const std::vector<std::vector<unsigned char>> refused = {
        WaveImage().fmt(1).data(100, 100, 2).bytes(),                         // mono on the stereo host
        WaveImage().chunk("LIST", {1, 2, 3}).raw({0}).fmt().data(8).bytes(),  // odd chunk, more chunks
        WaveImage().fmt().fmt(2, 48000).data(8).bytes(),                      // second fmt before data
        WaveImage().fmt(2, 22050).data(8).bytes(),                            // rate
        WaveImage().fmt().data(8).bytes(4),                                   // RIFF size
    };
    for (const auto& image : refused) {
        // An unsuitable image gives this code, while a wrong index or pointer gives BADPARAM
        // below.
        EXPECT_EQ(load(&m_handle, 0, image), RTP_SES_ERR_NOT_RUNNING);
    }
    EXPECT_EQ(sound_bytes(&m_handle, 0), 400) << "a refused image leaves the slot as it was";

    const auto good = WaveImage().fmt().data(8).bytes();
    // The slots are 0 to 5, so 6 is the first index out of range and fails even with a good image.
    EXPECT_EQ(load(&m_handle, 6, good), RTP_SES_ERR_BADPARAM);
    // A null pointer is an error when a size comes with it; with size 0 it is the way to empty a
    // slot.
    EXPECT_EQ(rtp_ses_SetAlarmSound(&m_handle, 1, nullptr, 10), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetAlarmSound(&m_handle, 0, nullptr, 0), RTP_SES_OK);
    EXPECT_EQ(sound_bytes(&m_handle, 0), -1) << "no data empties the slot";
    EXPECT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 0), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 6), RTP_SES_ERR_BADPARAM);
}

TEST_F(RtpSesMediaAlarmTest, SoundsNeedTheHostsSixteenBitStereo) {
    const RTP_AUD_FMT host24{48000, 2, 24};
    ASSERT_EQ(rtp_ses_dev_SetHostFormat(&m_handle, &host24), RTP_SES_OK);
    // The device plays alarm sounds as 16-bit stereo only, so a sound in the host's 24 bits is refused.
    EXPECT_EQ(load(&m_handle, 0, WaveImage().fmt(2, 48000, 24).data(6).bytes()), RTP_SES_ERR_NOT_RUNNING);
    // A 16-bit sound fails here as well because it does not match the 24-bit host.
    EXPECT_EQ(load(&m_handle, 0, WaveImage().fmt(2, 48000).data(6).bytes()), RTP_SES_ERR_NOT_RUNNING);
}

TEST_F(RtpSesMediaAlarmTest, PlayingSoundIsNotRestartedAndLoadingStopsIt) {
    MediaDriver driver(&m_handle);
    // 44100 frames last one second, so the sound is still running after the two cycles and the
    // second play call meets a playing slot.
    ASSERT_EQ(load(&m_handle, 1, WaveImage().fmt().data(44100).bytes()), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 1), RTP_SES_OK);
    ASSERT_EQ(driver.cycle(), 0u);
    ASSERT_EQ(driver.cycle(), 0u);
    const long played = play_offset(&m_handle, 1);
    ASSERT_GT(played, 0);
    ASSERT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 1), RTP_SES_OK);
    // No cycle runs between the two readings, so a restart would show as 0 and the offset must be
    // exactly the same.
    EXPECT_EQ(play_offset(&m_handle, 1), played) << "a playing sound goes on undisturbed";

    ASSERT_EQ(load(&m_handle, 1, WaveImage().fmt().data(100).bytes()), RTP_SES_OK);
    EXPECT_EQ(play_offset(&m_handle, 1), -1) << "a new sound replaces the old one and does not play";
}

TEST_F(RtpSesMediaAlarmTest, StopAndVolumeAddressOneOrAllSix) {
    const auto image = WaveImage().fmt().data(1000).bytes();
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(load(&m_handle, i, image), RTP_SES_OK);
        ASSERT_EQ(rtp_ses_PlayAlarmSound(&m_handle, i), RTP_SES_OK);
    }
    ASSERT_EQ(rtp_ses_StopAlarmSound(&m_handle, 4), RTP_SES_OK);
    EXPECT_EQ(play_offset(&m_handle, 4), -1);
    // Slot 5 was started but nothing has been rendered, so it stands at 0 and not at -1; stopping
    // slot 4 did not touch it.
    EXPECT_EQ(play_offset(&m_handle, 5), 0);
    ASSERT_EQ(rtp_ses_StopAlarmSound(&m_handle, RTP_SES_ALARM_ALL), RTP_SES_OK);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(play_offset(&m_handle, i), -1) << "slot " << i;
    }
    EXPECT_EQ(rtp_ses_StopAlarmSound(&m_handle, 6), RTP_SES_ERR_BADPARAM);

    // All slots first, then the single one: the other way round the 40 would overwrite the 90 in
    // slot 2.
    ASSERT_EQ(rtp_ses_SetAlarmSoundVolume(&m_handle, RTP_SES_ALARM_ALL, 40), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_SetAlarmSoundVolume(&m_handle, 2, 90), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetAlarmSoundVolume(&m_handle, 6, 90), RTP_SES_ERR_BADPARAM);
    const auto volumes = read_on_engine<std::vector<uint8_t>>(&m_handle, [](RTP_SES_OBJ* obj) {
        std::vector<uint8_t> v;
        for (const RTP_SES_DEV_ALARM& a : obj->dev.alarm) {
            v.push_back(a.volume);
        }
        return v;
    });
    EXPECT_EQ(volumes, (std::vector<uint8_t>{40, 40, 90, 40, 40, 40}));
}

TEST_F(RtpSesMediaAlarmTest, ReleaseFreesEverySound) {
    const auto image = WaveImage().fmt().data(500).bytes();
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(load(&m_handle, i, image), RTP_SES_OK);
    }
    // One sound is playing at the release, so the check of the position below covers a pointer
    // that was really set.
    ASSERT_EQ(rtp_ses_PlayAlarmSound(&m_handle, 3), RTP_SES_OK);
    // Taken before the release, since the slots are read through it after the handle has been
    // given up.
    RTP_SES_OBJ* obj = m_handle.instance;
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    // The engine is idle and the instance free, so its slots can be read here. A sound left behind would
    // also be lost (and reported by the leak checker) when the next set-up clears the device object.
    for (const RTP_SES_DEV_ALARM& alarm : obj->dev.alarm) {
        EXPECT_EQ(alarm.data, nullptr);
        EXPECT_EQ(alarm.pos, nullptr);
    }
    ASSERT_EQ(rtp_ses_SetupInstance(&m_handle, {nullptr, nullptr}), RTP_SES_OK);
    EXPECT_EQ(sound_bytes(&m_handle, 0), -1) << "the next set-up starts with empty slots";
}

}  // namespace
