#include "AudioHook.h"

#include <chrono>

namespace VELTRANO {

void AudioHook::act(const std::shared_ptr<DummyAudioData>& data) {
    // A monotonic clock: a clock change while the receiver runs must not give a negative duration.
    const auto started = std::chrono::steady_clock::now();
    if (m_receiver) {
        m_receiver(data);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    while (m_call_history.size() > kHistoryLength - 1) {
        m_call_history.pop_front();
    }
    m_call_history.push_back(static_cast<double>(elapsed.count() / 1000));
}

}  // namespace VELTRANO
