#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vt_audio_graph_lock.h"
#include "vt_audio_mixer.h"

namespace VTAudio {

/** Slot counts of a manager's two mixers. */
struct MixerParameter {
    uint64_t ren_input_num = 0;
    uint64_t ren_output_num = 0;
    uint64_t cap_input_num = 0;
    uint64_t cap_output_num = 0;
};

/**
 * The capture mixer "cap" and render mixer "ren" of one audio workspace. Each workspace owns its
 * own manager, so several engine instances in one process mix independently.
 *
 * Its recursive mutex serialises initialize, both process calls and every slot and list change.
 * set_ch/get_ch and set_samplerate/get_samplerate do not lock: callers keep them apart from runs.
 */
class VTAudioManager final {
public:
    using IOPtr = VTAudioMixer::IOPtr;
    using VolumePtr = VTAudioMixer::VolumePtr;
    using EffectPtr = VTAudioMixer::EffectPtr;

    static constexpr uint64_t kMaxSlots = 63;

    VTAudioManager() = default;
    VTAudioManager(const VTAudioManager&) = delete;
    VTAudioManager& operator=(const VTAudioManager&) = delete;
    VTAudioManager(VTAudioManager&&) = delete;
    VTAudioManager& operator=(VTAudioManager&&) = delete;
    ~VTAudioManager() = default;

    /** Creates both mixers; false (nothing changed) unless every count is 1..63 and no mixer exists yet. */
    bool initialize(const MixerParameter& p);
    MixerParameter get_parameter() const;

    void set_ch(size_t channels) { ch = channels; }
    size_t get_ch() const { return ch; }
    /** A new rate is passed to every attached node (capture inputs, outputs, then render's). */
    void set_samplerate(unsigned int rate);
    unsigned int get_samplerate() const { return samplerate; }

    /** Makes room in both mixers' blocks for runs of up to `sample` frames at the manager's channels. */
    void reserve(size_t sample);

    /** One run of that mixer; false when it does not exist. */
    bool do_capture_process(size_t sample);
    bool do_render_process(size_t sample);

    // Node slots. The set forms return false for an empty node, a missing mixer, a bad index or a
    // taken slot, and on success give the node the mixer rate. The delete forms empty the slot.
    bool set_capture_device(size_t index, IOPtr io);
    bool delete_capture_device(size_t index);
    bool set_render_device(size_t index, IOPtr io);
    bool delete_render_device(size_t index);
    bool set_cap_mixer_input(size_t index, IOPtr io);
    bool set_cap_mixer_output(size_t index, IOPtr io);
    bool set_ren_mixer_input(size_t index, IOPtr io);
    bool set_ren_mixer_output(size_t index, IOPtr io);
    void delete_cap_mixer_input(size_t index);
    void delete_cap_mixer_output(size_t index);
    void delete_ren_mixer_input(size_t index);
    void delete_ren_mixer_output(size_t index);

    // Volume and effect lists: add appends (false for an empty pointer, a bad index or no mixer),
    // delete removes the first entry pointing to the same object.
    bool add_cap_mixer_input_volume(size_t index, const VolumePtr& v);
    bool add_cap_mixer_output_volume(size_t index, const VolumePtr& v);
    bool add_ren_mixer_input_volume(size_t index, const VolumePtr& v);
    bool add_ren_mixer_output_volume(size_t index, const VolumePtr& v);
    bool add_cap_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v);
    bool add_ren_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v);
    bool add_cap_mixer_input_effect(size_t index, const EffectPtr& e);
    bool add_cap_mixer_output_effect(size_t index, const EffectPtr& e);
    bool add_ren_mixer_input_effect(size_t index, const EffectPtr& e);
    bool add_ren_mixer_output_effect(size_t index, const EffectPtr& e);
    void delete_cap_mixer_input_volume(size_t index, const VolumePtr& v);
    void delete_cap_mixer_output_volume(size_t index, const VolumePtr& v);
    void delete_ren_mixer_input_volume(size_t index, const VolumePtr& v);
    void delete_ren_mixer_output_volume(size_t index, const VolumePtr& v);
    void delete_cap_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v);
    void delete_ren_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v);
    void delete_cap_mixer_input_effect(size_t index, const EffectPtr& e);
    void delete_cap_mixer_output_effect(size_t index, const EffectPtr& e);
    void delete_ren_mixer_input_effect(size_t index, const EffectPtr& e);
    void delete_ren_mixer_output_effect(size_t index, const EffectPtr& e);

    /** The mixers themselves (empty before initialize); for inspection by the owner. */
    std::shared_ptr<VTAudioMixer> get_cap_mixer() const;
    std::shared_ptr<VTAudioMixer> get_ren_mixer() const;

private:
    enum class Slot { kInput, kOutput };
    bool set_slot(const std::shared_ptr<VTAudioMixer>& mixer, Slot slot, size_t index, IOPtr io);
    void delete_slot(const std::shared_ptr<VTAudioMixer>& mixer, Slot slot, size_t index);
    template <typename Fn>
    bool with_mixer(const std::shared_ptr<VTAudioMixer>& mixer, Fn&& fn);

    mutable GraphLock mutex;
    MixerParameter param;
    std::shared_ptr<VTAudioMixer> cap_mixer;
    std::shared_ptr<VTAudioMixer> ren_mixer;
    size_t ch = 2;
    uint32_t samplerate = 48000;
};

}  // namespace VTAudio
