#pragma once

#include "QlAudFileCodecs.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

/**
 * The metronome's click generator: one click (a synthesized sine burst or a built-in click) at the start
 * of every beat, with the fraction of a sample that a beat leaves carried from beat to beat so the mean
 * beat length is exactly rate × 60 ÷ tempo samples. The track continues seamlessly across calls.
 *
 * Threads: parameter and tempo changes come from the engine's threads, samples are made on the player's
 * fill thread and clicks are detected on the thread that takes blocks from the player. `met_mutex` guards
 * the parameters, the click and the beat state; a new click is always built outside it into a local and
 * swapped in under it, so a generator never reads a click while it is being rebuilt.
 */
class QlAudMetronome {
public:
    /** The two built-in clicks at 44100 Hz: 1852 and 2884 samples, made by this module. */
    static constexpr uint32_t kBuiltinRate = 44100;
    static const std::vector<int16_t>& builtinClick(uint32_t index);

    /** The process-wide metronome that the codec record drives. */
    static QlAudMetronome& shared();

    QlAudMetronome();

    /** Validated parameters (see audfile_metronome_setparams); the click is rebuilt before the next
     *  samples. @return 0; -6 out of range. */
    int setParams(const AUDFILE_METRONOME_PARAMS& params);

    /** Tempo clamped to 30..300; the next sample starts a beat with its click. */
    void changeBpm(int64_t bpm);

    /** Rebuilds the click for `rate` and the current parameters and restarts the beat.
     *  @return 0; -1 when the parameters give no click at that rate (the old click stays). */
    int initParams(uint32_t rate);

    /** Writes `n` samples of the click track into `out`. @return the samples written (0 for n < 1). */
    int getSamples(int16_t* out, int n);
    /** The same into a new list of `n` samples. */
    std::vector<int16_t> getSamples(int n);

    int64_t bpm() const;
    uint32_t hostSampleRate() const;
    AUDFILE_METRONOME_PARAMS params() const;
    /** A copy of the current click. */
    std::vector<int16_t> clickTone() const;

    /** The detector's callback; null `func` restores the one that does nothing. */
    void setClickFunc(AUDFILE_METRONOME_CLICKFUNC func, void* user_data);
    /** Runs the click detector over a block of 16-bit stereo frames (the left channel decides). */
    void detectClicks(const unsigned char* buf, unsigned int bytes);
    /** The detector starts over as at process start (three silent frames seen). */
    void resetDetector() { m_click_state = 3; }

    /** Builds the click for `params` at `rate` into `out`. @return 0; -1 when none can be made. */
    static int buildClick(const AUDFILE_METRONOME_PARAMS& params, uint32_t rate, std::vector<int16_t>& out);

private:
    void changeBpmLocked(int64_t bpm);

    mutable std::mutex met_mutex;
    uint32_t host_sample_rate = 44100;
    AUDFILE_METRONOME_PARAMS m_params{0, 2000, 3};
    int64_t m_bpm = 120;
    std::vector<int16_t> clicktone;
    uint32_t onebeat_samples = 0;
    double onebeat_carry = 0.0;
    double onebeat_car_cal = 0.0;
    bool need_carry_chk = false;
    uint32_t curr_sample_pos = 0;
    bool need_reset = false;

    std::atomic<AUDFILE_METRONOME_CLICKFUNC> m_click_func;
    std::atomic<void*> m_click_user_data{nullptr};
    int m_click_state = 3;  // silent frames seen, up to 3; detector thread only
};
