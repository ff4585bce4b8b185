#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <vt_audio_data_eigen.h>

namespace VTAudio {

/**
 * A volume applied by a mixer to an input, a route or an output. `do_process` works on the block in
 * place and may change its length (a mute volume can empty it, which closes a route). Volumes have
 * no lock: they are changed only inside the audio cycle.
 */
class IVTAudioVolume {
public:
    static constexpr size_t kChannels = 8;

    IVTAudioVolume() = default;
    IVTAudioVolume(const IVTAudioVolume&) = default;
    IVTAudioVolume& operator=(const IVTAudioVolume&) = default;
    IVTAudioVolume(IVTAudioVolume&&) = default;
    IVTAudioVolume& operator=(IVTAudioVolume&&) = default;
    virtual ~IVTAudioVolume() = default;

    virtual void set_change_volume_sample(size_t /*samples*/) {}
    virtual void reset(double /*volume*/) {}
    virtual void set_volume(double /*volume*/) {}
    virtual void set_volume(size_t /*ch*/, double /*volume*/) {}
    virtual std::vector<double> get_volume() { return std::vector<double>(kChannels, 1.0); }
    virtual double get_volume(size_t /*ch*/) { return 1.0; }
    virtual void do_process(VTAudioDataEigen& data) = 0;
    /** True while `do_process` would empty every block: a route it leads carries nothing. */
    virtual bool closes_route() const { return false; }
    /** The largest magnitude in the block the last run left (NaN samples left out, -1 when all are
     *  NaN), or NaN when that run did not measure every sample. */
    virtual double run_magnitude() const { return std::numeric_limits<double>::quiet_NaN(); }
    virtual bool set_param(const std::unordered_map<std::string, double>& params) = 0;

    std::string name;
    double peak_max[kChannels] = {};  // largest sample per channel of the last run
    double peak_min[kChannels] = {};  // smallest sample per channel of the last run
};

}  // namespace VTAudio
