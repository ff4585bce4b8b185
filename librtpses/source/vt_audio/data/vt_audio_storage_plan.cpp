#include "vt_audio_storage_plan.h"

#include <algorithm>

namespace VTAudio {

namespace {

thread_local VTAudioStoragePlan* t_plan = nullptr;

}  // namespace

VTAudioStoragePlan::Scope::Scope(VTAudioStoragePlan* plan, Mode mode) {
    plan->m_mode = mode;
    t_plan = plan;
}

VTAudioStoragePlan::Scope::~Scope() {
    t_plan = nullptr;
}

void VTAudioStoragePlan::make_spares() {
    m_spares.reserve(m_spares.size() + m_noted.size());
    for (const size_t samples : m_noted) {
        m_spares.emplace_back(samples);
    }
    m_noted.clear();
    // Taking a spare keeps what it replaces here: no allocation for that under the lock either.
    m_retired.reserve(m_retired.size() + m_spares.size());
}

bool VTAudioStoragePlan::note_reserve(size_t grown) {
    if (t_plan == nullptr || t_plan->m_mode != Mode::Count) {
        return false;
    }
    t_plan->m_noted.push_back(grown);
    return true;
}

bool VTAudioStoragePlan::serve(std::vector<double>& store, size_t grown, size_t kept) {
    if (t_plan == nullptr || t_plan->m_mode != Mode::Adopt) {
        return false;
    }
    std::vector<std::vector<double>>& spares = t_plan->m_spares;
    // The smallest spare that fits, so a larger one stays for a larger block.
    auto best = spares.end();
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (it->size() >= grown && (best == spares.end() || it->size() < best->size())) {
            best = it;
        }
    }
    if (best == spares.end()) {
        return false;
    }
    std::copy_n(store.data(), std::min(kept, store.size()), best->data());
    store.swap(*best);
    t_plan->m_retired.push_back(std::move(*best));
    *best = std::move(spares.back());
    spares.pop_back();
    return true;
}

}  // namespace VTAudio
