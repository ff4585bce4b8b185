#pragma once

#include <limits>
#include <mutex>

#include <vt_audio_data_eigen.h>
#include <vt_audio_graph_lock.h>

namespace VTAudio {

/**
 * An effect applied by a mixer to an input or an output, in place. The audio cycle holds the
 * effect's lock while processing; other threads take it to change settings.
 */
class IVTAudioEffect {
public:
    IVTAudioEffect() = default;
    IVTAudioEffect(const IVTAudioEffect&) = delete;
    IVTAudioEffect& operator=(const IVTAudioEffect&) = delete;
    IVTAudioEffect(IVTAudioEffect&&) = delete;
    IVTAudioEffect& operator=(IVTAudioEffect&&) = delete;
    virtual ~IVTAudioEffect() = default;

    virtual void do_process(VTAudioDataEigen& data) = 0;

    /** True when `do_process` leaves every sample as it was (the magnitude below then still holds). */
    virtual bool keeps_samples() const { return false; }
    /** The largest magnitude in the block the next `do_process` gets, when whoever ran last on it
     *  measured that (NaN: not known). Audio cycle, just before that run. */
    void set_input_magnitude(double magnitude) { input_magnitude = magnitude; }

    /** Bypass leaves blocks untouched; switching it does not reset the effect. Any thread. */
    void set_bypass(bool on) {
        std::lock_guard<GraphLock> guard(mutex);
        bypass = on;
    }
    bool get_bypass() const {
        std::lock_guard<GraphLock> guard(mutex);
        return bypass;
    }

protected:
    mutable GraphLock mutex;
    bool bypass = false;
    double input_magnitude = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace VTAudio
