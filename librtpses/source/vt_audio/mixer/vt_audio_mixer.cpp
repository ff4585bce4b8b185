#include "vt_audio_mixer.h"

#include <algorithm>
#include <limits>

#include <vt_audio_simd.h>

namespace VTAudio {

namespace {

template <typename List, typename Ptr>
void erase_first(List& list, const Ptr& item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) {
        list.erase(found);
    }
}

}  // namespace

VTAudioMixer::VTAudioMixer(size_t input_count, size_t output_count)
    : inputs(alloc<IOPtr>(input_count)),
      input_num(input_count),
      outputs(alloc<IOPtr>(output_count)),
      output_num(output_count),
      input_volumes(alloc<VolumeList>(input_count)),
      matrix_volumes(alloc<VolumeList>(input_count * output_count)),
      output_volumes(alloc<VolumeList>(output_count)),
      input_effects(alloc<EffectList>(input_count)),
      output_effects(alloc<EffectList>(output_count)),
      // A mixer without outputs still needs one block to drain its inputs into.
      work(std::max<size_t>(output_count, 1)),
      mixed(output_count),
      wanted(output_count, 1),
      summed(output_count, 0) {
    live.reserve(output_count);
}

void VTAudioMixer::reserve(size_t ch, size_t sample) {
    for (VTAudioDataEigen& block : work) {
        block.reserve(ch, sample);
    }
    for (VTAudioDataEigen& block : mixed) {
        block.reserve(ch, sample);
    }
}

long VTAudioMixer::add_to_slots(const Slots<IOPtr>& slots, size_t count, IOPtr io) {
    if (!io) {
        return -1;
    }
    for (size_t k = 0; k < count; ++k) {
        if (!slots[k]) {
            slots[k] = std::move(io);
            return static_cast<long>(k);
        }
    }
    return -1;
}

bool VTAudioMixer::set_slot(const Slots<IOPtr>& slots, size_t count, size_t index, IOPtr io) {
    if (index >= count || !io || slots[index]) {
        return false;
    }
    slots[index] = std::move(io);
    return true;
}

long VTAudioMixer::add_input(IOPtr io) {
    return add_to_slots(inputs, input_num, std::move(io));
}

bool VTAudioMixer::set_input(size_t index, IOPtr io) {
    return set_slot(inputs, input_num, index, std::move(io));
}

void VTAudioMixer::delete_input(size_t index) {
    if (index < input_num) {
        inputs[index].reset();
    }
}

VTAudioMixer::IOPtr& VTAudioMixer::at_input(size_t index) {
    return inputs[index];
}

long VTAudioMixer::add_output(IOPtr io) {
    return add_to_slots(outputs, output_num, std::move(io));
}

bool VTAudioMixer::set_output(size_t index, IOPtr io) {
    return set_slot(outputs, output_num, index, std::move(io));
}

void VTAudioMixer::delete_output(size_t index) {
    if (index < output_num) {
        outputs[index].reset();
    }
}

VTAudioMixer::IOPtr& VTAudioMixer::at_output(size_t index) {
    return outputs[index];
}

bool VTAudioMixer::add_input_volume(size_t i, const VolumePtr& v) {
    if (!v || i >= input_num) {
        return false;
    }
    input_volumes[i].push_back(v);
    return true;
}

bool VTAudioMixer::add_matrix_volume(size_t i, size_t o, const VolumePtr& v) {
    if (!v || i >= input_num || o >= output_num) {
        return false;
    }
    matrix_volumes[i * output_num + o].push_back(v);
    return true;
}

bool VTAudioMixer::add_output_volume(size_t o, const VolumePtr& v) {
    if (!v || o >= output_num) {
        return false;
    }
    output_volumes[o].push_back(v);
    return true;
}

bool VTAudioMixer::add_input_effect(size_t i, const EffectPtr& e) {
    if (!e || i >= input_num) {
        return false;
    }
    input_effects[i].push_back(e);
    return true;
}

bool VTAudioMixer::add_output_effect(size_t o, const EffectPtr& e) {
    if (!e || o >= output_num) {
        return false;
    }
    output_effects[o].push_back(e);
    return true;
}

void VTAudioMixer::delete_input_volume(size_t i, const VolumePtr& v) {
    if (i < input_num) {
        erase_first(input_volumes[i], v);
    }
}

void VTAudioMixer::delete_matrix_volume(size_t i, size_t o, const VolumePtr& v) {
    if (i < input_num && o < output_num) {
        erase_first(matrix_volumes[i * output_num + o], v);
    }
}

void VTAudioMixer::delete_output_volume(size_t o, const VolumePtr& v) {
    if (o < output_num) {
        erase_first(output_volumes[o], v);
    }
}

void VTAudioMixer::delete_input_effect(size_t i, const EffectPtr& e) {
    if (i < input_num) {
        erase_first(input_effects[i], e);
    }
}

void VTAudioMixer::delete_output_effect(size_t o, const EffectPtr& e) {
    if (o < output_num) {
        erase_first(output_effects[o], e);
    }
}

void VTAudioMixer::run_volumes(const VolumeList& list, VTAudioDataEigen& data) {
    for (const VolumePtr& v : list) {
        v->do_process(data);
    }
}

void VTAudioMixer::run_effects(const EffectList& list, const VolumeList& volumes, VTAudioDataEigen& data) {
    double magnitude =
        volumes.empty() ? std::numeric_limits<double>::quiet_NaN() : volumes.back()->run_magnitude();
    for (const EffectPtr& e : list) {
        e->set_input_magnitude(magnitude);
        e->do_process(data);
        if (!e->keeps_samples()) {
            magnitude = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

void VTAudioMixer::route(size_t i, size_t o, VTAudioDataEigen& input, bool silent, bool last) {
    const VolumeList& volumes = matrix_volumes[i * output_num + o];
    if (volumes.empty()) {
        // Nothing changes the block on this route: mixed straight from the input, and silence adds nothing.
        if (!silent) {
            add_to_sum(o, input, last);
        }
        return;
    }
    if (volumes.front()->closes_route()) {
        return;  // the first volume empties the block: the rest see nothing and nothing is mixed
    }
    // The last route (output 0's, when it is wanted) works on the input in place; the others on a
    // copy. Either block is spent once it is summed.
    VTAudioDataEigen& block = last ? input : work[o];
    if (!last) {
        block.copy(input);
    }
    run_volumes(volumes, block);
    add_to_sum(o, block, true);
}

void VTAudioMixer::add_to_sum(size_t o, VTAudioDataEigen& block, bool spent) {
    VTAudioDataEigen& sum = mixed[o];
    if (!summed[o]) {
        summed[o] = 1;
        if (block.get_ch() == m_ch && block.get_sample() == m_sample) {
            // Zeros plus the block: the block. Storage only moves between the mixer's own blocks,
            // which all grow to a cycle's shape, so trading it allocates nothing once they have.
            if (spent) {
                sum.swap_contents(block);
            } else {
                sum.copy(block);
            }
            return;
        }
        sum.clear(m_ch, m_sample);
    }
    sum.mix(block);
}

void VTAudioMixer::do_process(size_t ch, size_t sample) {
    // The sums are cleared only when nothing was added to them by the end of the cycle.
    m_ch = ch;
    m_sample = sample;
    std::fill(summed.begin(), summed.end(), uint8_t{0});
    // The outputs this cycle fills, highest first: every input's routes run in this order, so the
    // lowest one is the input's last reader.
    live.clear();
    for (size_t o = output_num; o-- > 0;) {
        if (outputs[o] && wanted[o]) {
            live.push_back(o);
        }
    }
    VTAudioDataEigen& input = work[0];
    for (size_t i = 0; i < input_num; ++i) {
        if (!inputs[i] || inputs[i]->get_sample() == 0) {
            // An idle node would leave an empty block, which changes no sum, volume or effect: its
            // lock is not taken and nothing runs for it.
            continue;
        }
        // The pop writes every frame it leaves when the channel counts agree or it spreads mono or folds
        // stereo; otherwise the frames it cannot fill must read as silence.
        const size_t node_ch = inputs[i]->get_ch();
        if (node_ch == ch || (node_ch == 1 && ch == 2) || (node_ch == 2 && ch == 1)) {
            input.reshape(ch, sample);
        } else {
            input.clear(ch, sample);
        }
        inputs[i]->give_data(input);  // a node holding fewer frames leaves the block shorter
        run_volumes(input_volumes[i], input);
        run_effects(input_effects[i], input_volumes[i], input);
        if (input.get_sample() == 0) {
            continue;  // an empty block changes no sum and no volume
        }
        const bool silent = Simd::all_zero(input.matrix().data(), static_cast<size_t>(input.matrix().size()));
        // The lowest wanted output comes last and may change or take the input block: every other
        // output has taken its copy before then.
        for (size_t k = 0; k < live.size(); ++k) {
            route(i, live[k], input, silent, k + 1 == live.size());
        }
    }
    for (size_t k = live.size(); k-- > 0;) {
        const size_t o = live[k];
        if (!summed[o]) {
            mixed[o].clear(ch, sample);
        }
        run_volumes(output_volumes[o], mixed[o]);
        run_effects(output_effects[o], output_volumes[o], mixed[o]);
        outputs[o]->take_data(mixed[o]);  // the sum is rebuilt next cycle
    }
}

}  // namespace VTAudio
