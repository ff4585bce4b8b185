/*
 * Hands out ids for audio hooks, and forwards insert and remove calls to a weakly held mixer,
 * answering with an empty id or false once that mixer is gone.
 */
#include "AudioHanger.h"
#include "ServiceAudioHanger.h"

#include <UuidGenerator.h>

#include <utility>

namespace VELTRANO {

std::string DummyMixer::insertAudioHook(int32_t, AudioHookNodeId, AudioHookReceiver receiver, int32_t) {
    const AudioHook hook(UuidGenerator::generate(false), std::move(receiver));
    // The id is returned by value, as the hook ends with this call.
    return hook.getId();
}

std::string ServiceAudioHanger::insertAudioHook(int32_t first, AudioHookNodeId node,
                                                AudioHookReceiver receiver, int32_t last) {
    const auto hanger = m_hanger.lock();
    return hanger ? hanger->insertAudioHook(first, node, std::move(receiver), last) : std::string();
}

bool ServiceAudioHanger::removeAudioHook(const std::string& id) {
    const auto hanger = m_hanger.lock();
    return hanger ? hanger->removeAudioHook(id) : false;
}

}  // namespace VELTRANO
