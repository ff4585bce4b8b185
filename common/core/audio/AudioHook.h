#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

/** The node of the mix at which a hook sits. */
enum class AudioHookNodeId : int32_t { capture = 0, send = 1, receive = 2, render = 3 };

/** What a receiver tells the mixer after it saw a block. */
enum class AudioHookResult : int32_t { passed = 0, changed = 1 };

/** One block of audio handed to a receiver. */
struct DummyAudioData {
    uint32_t sample_rate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;  // interleaved
};

using AudioHookReceiver = std::function<AudioHookResult(const std::shared_ptr<DummyAudioData>&)>;

/** A receiver hung at a node of the mix, with the durations of its latest calls. Not thread-safe. */
class AudioHook final {
public:
    /** The number of durations kept. */
    static constexpr size_t kHistoryLength = 10;

    AudioHook(std::string id, AudioHookReceiver receiver)
        : m_id(std::move(id)), m_receiver(std::move(receiver)) {}

    std::string getId() const { return m_id; }
    AudioHookReceiver getReceiver() const { return m_receiver; }
    void updateReceiver(AudioHookReceiver receiver) { m_receiver = std::move(receiver); }

    /** Runs the receiver once (an empty one is skipped) and records how long it took in whole ms. */
    void act(const std::shared_ptr<DummyAudioData>& data);

    /** The durations of the latest calls in whole milliseconds, oldest first. */
    const std::deque<double>& callHistory() const { return m_call_history; }

private:
    std::string m_id;
    AudioHookReceiver m_receiver;
    std::deque<double> m_call_history;
};

}  // namespace VELTRANO
