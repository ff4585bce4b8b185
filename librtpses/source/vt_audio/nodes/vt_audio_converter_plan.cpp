#include "vt_audio_converter_plan.h"

#include "vt_audio_nodes.h"

#include <utility>

namespace VTAudio {

namespace {

thread_local VTAudioConverterPlan* t_plan = nullptr;

// Room for every converting node a graph has, so marking and replacing them never allocates under the
// lock; beyond it a converter is rebuilt or freed at once, as without a plan.
constexpr size_t kPlannedConverters = 128;

}  // namespace

std::shared_ptr<VTAudioSRC> make_converter(const ConverterKey& key) {
    std::shared_ptr<VTAudioSRC> src(new VTAudioSRC);  // default-initialised: see its rings' storage
    src->initialize(key.from_rate, key.to_rate, key.type, key.ch);
    return src;
}

VTAudioConverterPlan::VTAudioConverterPlan() {
    m_deferred.reserve(kPlannedConverters);
    m_retired.reserve(kPlannedConverters);
}

VTAudioConverterPlan::Scope::Scope(VTAudioConverterPlan* plan) : m_plan(plan) {
    t_plan = plan;
}

VTAudioConverterPlan::Scope::~Scope() {
    // Left marked only when the change did not finish: those converters keep what they had.
    for (NodeConverter* converter : m_plan->m_deferred) {
        converter->deferred = false;
    }
    m_plan->m_deferred.clear();
    t_plan = nullptr;
}

void VTAudioConverterPlan::prepare(const ConverterKey& key) {
    if (key.from_rate == key.to_rate) {
        return;
    }
    m_prepared.push_back(Prepared{key, make_converter(key)});
    m_retired.reserve(kPlannedConverters + m_prepared.size());
}

void VTAudioConverterPlan::finish() {
    for (NodeConverter* converter : m_deferred) {
        converter->deferred = false;
        converter->rebuild_now();
    }
    m_deferred.clear();
}

bool VTAudioConverterPlan::defer(NodeConverter& converter) {
    if (t_plan == nullptr) {
        return false;
    }
    if (!converter.deferred) {
        if (t_plan->m_deferred.size() == t_plan->m_deferred.capacity()) {
            return false;
        }
        converter.deferred = true;
        t_plan->m_deferred.push_back(&converter);
    }
    return true;
}

std::shared_ptr<VTAudioSRC> VTAudioConverterPlan::take(const ConverterKey& key) {
    if (t_plan == nullptr) {
        return nullptr;
    }
    std::vector<Prepared>& prepared = t_plan->m_prepared;
    for (Prepared& entry : prepared) {
        if (entry.key == key) {
            std::shared_ptr<VTAudioSRC> src = std::move(entry.src);
            entry = std::move(prepared.back());
            prepared.pop_back();
            return src;
        }
    }
    return nullptr;
}

void VTAudioConverterPlan::retire(std::shared_ptr<VTAudioSRC> replaced) {
    if (replaced && t_plan != nullptr && t_plan->m_retired.size() < t_plan->m_retired.capacity()) {
        t_plan->m_retired.push_back(std::move(replaced));
    }
}

}  // namespace VTAudio
