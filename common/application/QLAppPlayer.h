#pragma once

#include <rtp_ses.h>

#include <cstdint>
#include <string>

class QLWgtList;

/**
 * The engine's player: the one audio file of the session engine, which is the backing track, the
 * metronome or the play-test file, and what of it is running. The session context is the engine's and
 * outlives the player. Main thread.
 */
class QLAppPlayer final {
public:
    explicit QLAppPlayer(RTP_SES_CTX* session) : m_session(session) {}

    /** The three metronome tones as the main panel's tone list shows them, the first selected. */
    static void fillMetronomeToneList(QLWgtList& tones);

    /** The play-test files at 44.1 kHz and at 48 kHz, from the engine's start record. */
    void setPlayTestPaths(std::string path_44k, std::string path_48k);
    /** The play-test file for `sample_rate_hz`: the 48 kHz one at 48000, the 44.1 kHz one otherwise. */
    const std::string& playTestPath(int sample_rate_hz) const;
    /** Opens the play-test file for `sample_rate_hz`; gives the session engine's code. */
    std::uint32_t openPlayTestFile(int sample_rate_hz);

    /** Closes whatever file is open and opens the metronome in its place. */
    void openMetronome();
    /** Sets the tempo; gives the tempo the metronome took, 0 when no metronome is open. */
    int setMetronomeTempo(int tempo);
    /** Sets the click tone (0 to 2); false for a tone the click generator refuses. */
    static bool setMetronomeTone(int tone);
    /** Starts the metronome with `tone`; it counts as running even when the session engine refuses. */
    void startMetronome(int tone);
    /** Stops the metronome and rewinds it. */
    void stopMetronome();
    bool isMetronomeRunning() const { return m_metronome_running; }

    /** Starts the backing track; false (and nothing playing) when the session engine refuses. */
    bool startBackingTrack();
    /** Stops the backing track, rewound with `rewind`. */
    void stopBackingTrack(bool rewind);
    /** The backing track no longer counts as playing (the file stays as it is). */
    void forgetBackingTrack() { m_backing_track_playing = false; }
    bool isBackingTrackPlaying() const { return m_backing_track_playing; }

    /** Stops and closes the open file; what ran keeps its flag (the caller's panels put it back). */
    void stopAndClose();

private:
    RTP_SES_CTX* m_session;
    std::string m_play_test_path_44k;
    std::string m_play_test_path_48k;
    bool m_backing_track_playing = false;
    bool m_metronome_running = false;
};
