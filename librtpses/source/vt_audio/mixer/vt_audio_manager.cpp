/*
 * Owns a capture and a render mixer and puts one lock in front of both. Nearly all calls go
 * through with_mixer, which locks, checks that the mixer exists and then runs a small function on
 * it; until initialize has succeeded they therefore change nothing. Nodes enter through set_slot,
 * which also hands them the current mixer rate, while a later rate change reaches attached nodes
 * through tell_rate. A process call holds the lock for its whole run, so slots and lists change
 * only between runs.
 */
#include "vt_audio_manager.h"

#include <mutex>

namespace VTAudio {

using Guard = std::lock_guard<GraphLock>;

namespace {

bool count_ok(uint64_t n) {
    return n >= 1 && n <= VTAudioManager::kMaxSlots;
}

// Passes the rate to the attached nodes and skips empty slots. A null mixer is accepted, so a rate
// can be set before initialize; nodes attached later get it from set_slot.
void tell_rate(VTAudioMixer* mixer, unsigned int rate) {
    if (mixer == nullptr) {
        return;
    }
    for (size_t i = 0; i < mixer->get_input_num(); ++i) {
        if (mixer->at_input(i)) {
            mixer->at_input(i)->set_mixer_samplerate(rate);
        }
    }
    for (size_t o = 0; o < mixer->get_output_num(); ++o) {
        if (mixer->at_output(o)) {
            mixer->at_output(o)->set_mixer_samplerate(rate);
        }
    }
}

}  // namespace

// Takes the pointer by reference so that it is first read under the lock, not at the call site. A
// false result means either that the mixer is missing or that fn itself returned false.
template <typename Fn>
bool VTAudioManager::with_mixer(const std::shared_ptr<VTAudioMixer>& mixer, Fn&& fn) {
    Guard guard(mutex);
    if (!mixer) {
        return false;
    }
    return fn(*mixer);
}

bool VTAudioManager::initialize(const MixerParameter& p) {
    Guard guard(mutex);
    // One existing mixer is enough to refuse, so a second initialize cannot replace mixers that
    // already hold nodes. Counts are checked before anything is built: 0 and 64 are both refused.
    if (cap_mixer || ren_mixer || !count_ok(p.ren_input_num) || !count_ok(p.ren_output_num) ||
        !count_ok(p.cap_input_num) || !count_ok(p.cap_output_num)) {
        return false;
    }
    // Both mixers are built in locals and stored only afterwards, so an exception while building
    // the second leaves the manager without either.
    auto cap = std::make_shared<VTAudioMixer>(p.cap_input_num, p.cap_output_num);
    cap->name("cap");
    auto ren = std::make_shared<VTAudioMixer>(p.ren_input_num, p.ren_output_num);
    ren->name("ren");
    cap_mixer = std::move(cap);
    ren_mixer = std::move(ren);
    param = p;
    return true;
}

MixerParameter VTAudioManager::get_parameter() const {
    Guard guard(mutex);
    return param;
}

void VTAudioManager::set_samplerate(unsigned int rate) {
    if (rate == samplerate) {
        return;
    }
    // Stored before the nodes are told, and also when no mixer exists yet, because set_slot reads
    // it for each node it attaches.
    samplerate = rate;
    tell_rate(cap_mixer.get(), rate);
    tell_rate(ren_mixer.get(), rate);
}

// Uses the channel count set at this moment, so call it again after set_ch raises that count.
// Mixers that do not exist yet are skipped, which makes a call before initialize reserve nothing.
void VTAudioManager::reserve(size_t sample) {
    Guard guard(mutex);
    for (const auto& mixer : {cap_mixer, ren_mixer}) {
        if (mixer) {
            mixer->reserve(ch, sample);
        }
    }
}

// Capture and render runs share the one mutex, so a render call on another thread waits until this
// run ends.
bool VTAudioManager::do_capture_process(size_t sample) {
    return with_mixer(cap_mixer, [this, sample](VTAudioMixer& m) {
        m.do_process(ch, sample);
        return true;
    });
}

bool VTAudioManager::do_render_process(size_t sample) {
    return with_mixer(ren_mixer, [this, sample](VTAudioMixer& m) {
        m.do_process(ch, sample);
        return true;
    });
}

bool VTAudioManager::set_slot(const std::shared_ptr<VTAudioMixer>& mixer, Slot slot, size_t index, IOPtr io) {
    if (!io) {
        return false;
    }
    return with_mixer(mixer, [&](VTAudioMixer& m) {
        // The pointer is kept because io is moved away below. It may be used only after success,
        // when the slot owns the node; after a refusal the node may already be gone.
        IVTAudioIO* node = io.get();
        const bool ok =
            slot == Slot::kInput ? m.set_input(index, std::move(io)) : m.set_output(index, std::move(io));
        if (ok) {
            node->set_mixer_samplerate(samplerate);
        }
        return ok;
    });
}

// Emptying a slot drops the mixer's reference only; the node lives on while others hold it. The
// result of with_mixer is ignored, so a missing mixer or a bad index passes silently.
void VTAudioManager::delete_slot(const std::shared_ptr<VTAudioMixer>& mixer, Slot slot, size_t index) {
    with_mixer(mixer, [&](VTAudioMixer& m) {
        if (slot == Slot::kInput) {
            m.delete_input(index);
        } else {
            m.delete_output(index);
        }
        return true;
    });
}

// Capture devices occupy the same input slots as set_cap_mixer_input: a node set at index 0 by one
// call makes the other return false for index 0 until the slot is emptied.
bool VTAudioManager::set_capture_device(size_t index, IOPtr io) {
    return set_slot(cap_mixer, Slot::kInput, index, std::move(io));
}

bool VTAudioManager::delete_capture_device(size_t index) {
    delete_slot(cap_mixer, Slot::kInput, index);
    // True even when there was no node or no mixer, so the result does not show that something was
    // removed.
    return true;
}

// Render devices sit on the output side of their mixer, where capture devices sit on the input
// side.
bool VTAudioManager::set_render_device(size_t index, IOPtr io) {
    return set_slot(ren_mixer, Slot::kOutput, index, std::move(io));
}

bool VTAudioManager::delete_render_device(size_t index) {
    delete_slot(ren_mixer, Slot::kOutput, index);
    return true;
}

bool VTAudioManager::set_cap_mixer_input(size_t index, IOPtr io) {
    return set_slot(cap_mixer, Slot::kInput, index, std::move(io));
}
bool VTAudioManager::set_cap_mixer_output(size_t index, IOPtr io) {
    return set_slot(cap_mixer, Slot::kOutput, index, std::move(io));
}
bool VTAudioManager::set_ren_mixer_input(size_t index, IOPtr io) {
    return set_slot(ren_mixer, Slot::kInput, index, std::move(io));
}
bool VTAudioManager::set_ren_mixer_output(size_t index, IOPtr io) {
    return set_slot(ren_mixer, Slot::kOutput, index, std::move(io));
}
void VTAudioManager::delete_cap_mixer_input(size_t index) {
    delete_slot(cap_mixer, Slot::kInput, index);
}
void VTAudioManager::delete_cap_mixer_output(size_t index) {
    delete_slot(cap_mixer, Slot::kOutput, index);
}
void VTAudioManager::delete_ren_mixer_input(size_t index) {
    delete_slot(ren_mixer, Slot::kInput, index);
}
void VTAudioManager::delete_ren_mixer_output(size_t index) {
    delete_slot(ren_mixer, Slot::kOutput, index);
}

// Entries run in the order they were added, and duplicates are not filtered: a volume added twice
// is processed twice per run.
bool VTAudioManager::add_cap_mixer_input_volume(size_t index, const VolumePtr& v) {
    return with_mixer(cap_mixer, [&](VTAudioMixer& m) { return m.add_input_volume(index, v); });
}
bool VTAudioManager::add_cap_mixer_output_volume(size_t index, const VolumePtr& v) {
    return with_mixer(cap_mixer, [&](VTAudioMixer& m) { return m.add_output_volume(index, v); });
}
bool VTAudioManager::add_ren_mixer_input_volume(size_t index, const VolumePtr& v) {
    return with_mixer(ren_mixer, [&](VTAudioMixer& m) { return m.add_input_volume(index, v); });
}
bool VTAudioManager::add_ren_mixer_output_volume(size_t index, const VolumePtr& v) {
    return with_mixer(ren_mixer, [&](VTAudioMixer& m) { return m.add_output_volume(index, v); });
}
// Affects a single route. With 4 outputs, input 2 to output 1 uses the list at 2 * 4 + 1 = 9, and
// other routes from that input stay unchanged.
bool VTAudioManager::add_cap_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v) {
    return with_mixer(cap_mixer, [&](VTAudioMixer& m) { return m.add_matrix_volume(input, output, v); });
}
bool VTAudioManager::add_ren_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v) {
    return with_mixer(ren_mixer, [&](VTAudioMixer& m) { return m.add_matrix_volume(input, output, v); });
}
// Input effects run after the input volumes, whatever the order in which the two kinds were added.
bool VTAudioManager::add_cap_mixer_input_effect(size_t index, const EffectPtr& e) {
    return with_mixer(cap_mixer, [&](VTAudioMixer& m) { return m.add_input_effect(index, e); });
}
bool VTAudioManager::add_cap_mixer_output_effect(size_t index, const EffectPtr& e) {
    return with_mixer(cap_mixer, [&](VTAudioMixer& m) { return m.add_output_effect(index, e); });
}
bool VTAudioManager::add_ren_mixer_input_effect(size_t index, const EffectPtr& e) {
    return with_mixer(ren_mixer, [&](VTAudioMixer& m) { return m.add_input_effect(index, e); });
}
bool VTAudioManager::add_ren_mixer_output_effect(size_t index, const EffectPtr& e) {
    return with_mixer(ren_mixer, [&](VTAudioMixer& m) { return m.add_output_effect(index, e); });
}

namespace {
// Adapts a mixer delete (which returns nothing) to with_mixer.
template <typename Fn>
auto as_done(Fn fn) {
    // Copies fn, but the lambdas passed in refer to their caller's arguments. That holds because
    // with_mixer runs the result before it returns; do not store it for later.
    return [fn](VTAudioMixer& m) {
        fn(m);
        return true;
    };
}
}  // namespace

// Removes one entry per call, so a volume added twice needs two deletes.
void VTAudioManager::delete_cap_mixer_input_volume(size_t index, const VolumePtr& v) {
    with_mixer(cap_mixer, as_done([&](VTAudioMixer& m) { m.delete_input_volume(index, v); }));
}
void VTAudioManager::delete_cap_mixer_output_volume(size_t index, const VolumePtr& v) {
    with_mixer(cap_mixer, as_done([&](VTAudioMixer& m) { m.delete_output_volume(index, v); }));
}
void VTAudioManager::delete_ren_mixer_input_volume(size_t index, const VolumePtr& v) {
    with_mixer(ren_mixer, as_done([&](VTAudioMixer& m) { m.delete_input_volume(index, v); }));
}
void VTAudioManager::delete_ren_mixer_output_volume(size_t index, const VolumePtr& v) {
    with_mixer(ren_mixer, as_done([&](VTAudioMixer& m) { m.delete_output_volume(index, v); }));
}
void VTAudioManager::delete_cap_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v) {
    with_mixer(cap_mixer, as_done([&](VTAudioMixer& m) { m.delete_matrix_volume(input, output, v); }));
}
void VTAudioManager::delete_ren_mixer_matrix_volume(size_t input, size_t output, const VolumePtr& v) {
    with_mixer(ren_mixer, as_done([&](VTAudioMixer& m) { m.delete_matrix_volume(input, output, v); }));
}
void VTAudioManager::delete_cap_mixer_input_effect(size_t index, const EffectPtr& e) {
    with_mixer(cap_mixer, as_done([&](VTAudioMixer& m) { m.delete_input_effect(index, e); }));
}
void VTAudioManager::delete_cap_mixer_output_effect(size_t index, const EffectPtr& e) {
    with_mixer(cap_mixer, as_done([&](VTAudioMixer& m) { m.delete_output_effect(index, e); }));
}
void VTAudioManager::delete_ren_mixer_input_effect(size_t index, const EffectPtr& e) {
    with_mixer(ren_mixer, as_done([&](VTAudioMixer& m) { m.delete_input_effect(index, e); }));
}
void VTAudioManager::delete_ren_mixer_output_effect(size_t index, const EffectPtr& e) {
    with_mixer(ren_mixer, as_done([&](VTAudioMixer& m) { m.delete_output_effect(index, e); }));
}

// The copy keeps the mixer alive for the caller, but the lock covers only the copying. Work done
// through the returned pointer is not serialised with the process calls.
std::shared_ptr<VTAudioMixer> VTAudioManager::get_cap_mixer() const {
    Guard guard(mutex);
    return cap_mixer;
}

std::shared_ptr<VTAudioMixer> VTAudioManager::get_ren_mixer() const {
    Guard guard(mutex);
    return ren_mixer;
}

}  // namespace VTAudio
