#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vt_audio_effect_interface.h"
#include "vt_audio_io_interface.h"
#include "vt_audio_volume_interface.h"

namespace VTAudio {

/**
 * Matrix mixer: once per cycle every input node reaches every output node through its input
 * volumes and effects, its route volumes, and the output's volumes and effects. Slot and list
 * counts are fixed at construction. The mixer takes no lock of its own: its owner (the manager)
 * serialises runs and changes; nodes lock themselves.
 */
class VTAudioMixer {
public:
    using IOPtr = std::shared_ptr<IVTAudioIO>;
    using VolumePtr = std::shared_ptr<IVTAudioVolume>;
    using EffectPtr = std::shared_ptr<IVTAudioEffect>;
    using VolumeList = std::vector<VolumePtr>;
    using EffectList = std::vector<EffectPtr>;

    VTAudioMixer(size_t input_count, size_t output_count);
    VTAudioMixer(const VTAudioMixer&) = delete;
    VTAudioMixer& operator=(const VTAudioMixer&) = delete;
    VTAudioMixer(VTAudioMixer&&) = delete;
    VTAudioMixer& operator=(VTAudioMixer&&) = delete;
    virtual ~VTAudioMixer() = default;

    /** Lowest empty input slot gets `io`; its index, or -1 (empty io, no slot free). */
    virtual long add_input(IOPtr io);
    /** False when the index is out of range, io is empty or the slot is taken (never replaced). */
    virtual bool set_input(size_t index, IOPtr io);
    /** Empties the slot; an out-of-range index does nothing. */
    virtual void delete_input(size_t index);
    /** The slot itself; `index` must be below get_input_num(). */
    virtual IOPtr& at_input(size_t index);
    virtual long add_output(IOPtr io);
    virtual bool set_output(size_t index, IOPtr io);
    virtual void delete_output(size_t index);
    virtual IOPtr& at_output(size_t index);
    /** One mixing run of `sample` frames with `ch` channels. */
    virtual void do_process(size_t ch, size_t sample);
    /**
     * An output that is not wanted is left out of the runs until it is wanted again: nothing is
     * mixed for it, its volumes and effects do not run and nothing is pushed to it. Every output is
     * wanted at first; an index out of range does nothing. For outputs whose owner drops what they
     * hold, so their volumes and effects must keep no state that a skipped run would change.
     */
    void set_output_wanted(size_t o, bool on) {
        if (o < output_num) {
            wanted[o] = on ? 1 : 0;
        }
    }
    /** Makes room in the mixer's own blocks for runs of up to `sample` frames of `ch` channels, so no
     *  run up to that size allocates. */
    void reserve(size_t ch, size_t sample);

    // Append to a list; false (nothing added) for an empty pointer or an index out of range.
    bool add_input_volume(size_t i, const VolumePtr& v);
    bool add_matrix_volume(size_t i, size_t o, const VolumePtr& v);
    bool add_output_volume(size_t o, const VolumePtr& v);
    bool add_input_effect(size_t i, const EffectPtr& e);
    bool add_output_effect(size_t o, const EffectPtr& e);

    // Remove the first entry pointing to the same object; nothing for a bad index or no match.
    void delete_input_volume(size_t i, const VolumePtr& v);
    void delete_matrix_volume(size_t i, size_t o, const VolumePtr& v);
    void delete_output_volume(size_t o, const VolumePtr& v);
    void delete_input_effect(size_t i, const EffectPtr& e);
    void delete_output_effect(size_t o, const EffectPtr& e);

    void name(const std::string& text) { m_name = text; }
    const std::string& get_name() const { return m_name; }
    size_t get_input_num() const { return input_num; }
    size_t get_output_num() const { return output_num; }

    // A fixed number of slots indexed by size_t, as every count here is (shared_ptr<T[]> takes a
    // signed index).
    template <typename T>
    class Slots {
    public:
        explicit Slots(size_t n) : m_items(new T[n]()) {}
        T& operator[](size_t i) const { return m_items.get()[i]; }

    private:
        std::shared_ptr<T[]> m_items;
    };

    template <typename T>
    static Slots<T> alloc(size_t n) {
        return Slots<T>(n);
    }

private:
    long add_to_slots(const Slots<IOPtr>& slots, size_t count, IOPtr io);
    bool set_slot(const Slots<IOPtr>& slots, size_t count, size_t index, IOPtr io);
    static void run_volumes(const VolumeList& list, VTAudioDataEigen& data);
    /** Runs the effects in order, telling each the block's largest magnitude while it is known: what
     *  the last of `volumes` measured, for as long as the effects keep every sample. */
    static void run_effects(const EffectList& list, const VolumeList& volumes, VTAudioDataEigen& data);
    // Sends the current input to output o through the route's volumes. `silent`: the input holds only
    // zeros; `last`: no route of this cycle reads `input` after this one, which may then change it or
    // take its storage.
    void route(size_t i, size_t o, VTAudioDataEigen& input, bool silent, bool last);
    // Adds `block` to output o's sum of this cycle (ch x sample). The first block of the cycle that has
    // the whole shape becomes the sum instead of being added to cleared samples: moved in when
    // `spent` (nothing reads the block afterwards), else copied.
    void add_to_sum(size_t o, VTAudioDataEigen& block, bool spent);

    Slots<IOPtr> inputs;
    size_t input_num;
    Slots<IOPtr> outputs;
    size_t output_num;
    Slots<VolumeList> input_volumes;
    Slots<VolumeList> matrix_volumes;  // route (i, o) at i * output_num + o
    Slots<VolumeList> output_volumes;
    Slots<EffectList> input_effects;
    Slots<EffectList> output_effects;
    std::vector<VTAudioDataEigen> work;   // per-output copies of the current input; [0] the popped input
    std::vector<VTAudioDataEigen> mixed;  // per-output sums of one cycle
    std::vector<uint8_t> wanted;          // 1 for an output the runs fill
    std::vector<uint8_t> summed;          // 1 once output o's sum holds this cycle's shape
    std::vector<size_t> live;             // the outputs one cycle fills, highest first
    size_t m_ch = 2;                      // this cycle's shape
    size_t m_sample = 0;
    std::string m_name;
};

}  // namespace VTAudio
