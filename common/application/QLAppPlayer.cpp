/*
 * Drives the one audio file the session engine holds, which serves in turn as metronome, backing
 * track or play-test file. The session calls act on whichever file is open, so the right one must
 * be opened before a tempo, start or stop call. The two running flags are kept apart from the
 * file, so a flag can still be set after the file was closed.
 */
#include "QLAppPlayer.h"

#include "QLWgtList.h"

#include <QlAudFileCodecs.h>

#include <utility>

namespace {

constexpr const char* kMetronomeFile = "_QL_FILENAME_.metronome";
constexpr std::uint32_t kClickFrequencyHz = 2000;
constexpr std::uint32_t kClickLengthMs = 3;

}  // namespace

void QLAppPlayer::fillMetronomeToneList(QLWgtList& tones) {
    tones.entries = {"", "", ""};
    tones.entry_values = {0, 1, 2};
    tones.selected_index = 0;
}

void QLAppPlayer::setPlayTestPaths(std::string path_44k, std::string path_48k) {
    m_play_test_path_44k = std::move(path_44k);
    m_play_test_path_48k = std::move(path_48k);
}

const std::string& QLAppPlayer::playTestPath(int sample_rate_hz) const {
    // Only exactly 48000 picks the 48 kHz file; 96000, for example, gets the 44.1 kHz one.
    return sample_rate_hz == 48000 ? m_play_test_path_48k : m_play_test_path_44k;
}

std::uint32_t QLAppPlayer::openPlayTestFile(int sample_rate_hz) {
    return rtp_ses_OpenAudioFile(m_session, playTestPath(sample_rate_hz).c_str(), 1);
}

void QLAppPlayer::openMetronome() {
    rtp_ses_CloseAudioFile(m_session);
    rtp_ses_OpenAudioFile(m_session, kMetronomeFile, 1);
}

int QLAppPlayer::setMetronomeTempo(int tempo) {
    // The tempo travels as a file position: the seek hands it over, and the position read back is
    // the tempo in effect.
    rtp_ses_SeekAudioFile(m_session, tempo);
    RTP_SES_AUDFILEINFO info{};
    if (rtp_ses_GetAudioFileInfo(m_session, &info) == RTP_SES_OK && info.open != 0) {
        return static_cast<int>(info.position);
    }
    return 0;
}

bool QLAppPlayer::setMetronomeTone(int tone) {
    // Must come before the cast below, which would turn -1 into 4294967295.
    if (tone < 0) {
        return false;
    }
    const AUDFILE_METRONOME_PARAMS params{static_cast<std::uint32_t>(tone), kClickFrequencyHz,
                                          kClickLengthMs};
    return audfile_metronome_setparams(&params) == 0;
}

void QLAppPlayer::startMetronome(int tone) {
    setMetronomeTone(tone);
    rtp_ses_StartAudioFile(m_session);
    m_metronome_running = true;
}

void QLAppPlayer::stopMetronome() {
    rtp_ses_StopAudioFile(m_session);
    rtp_ses_ResetAudioFile(m_session);
    m_metronome_running = false;
}

bool QLAppPlayer::startBackingTrack() {
    m_backing_track_playing = rtp_ses_StartAudioFile(m_session) == RTP_SES_OK;
    return m_backing_track_playing;
}

void QLAppPlayer::stopBackingTrack(bool rewind) {
    m_backing_track_playing = false;
    rtp_ses_StopAudioFile(m_session);
    if (rewind) {
        rtp_ses_ResetAudioFile(m_session);
    }
}

void QLAppPlayer::stopAndClose() {
    rtp_ses_StopAudioFile(m_session);
    rtp_ses_CloseAudioFile(m_session);
}
