#pragma once

#include "AudioHook.h"

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The audio-hook mixer: hooks by id at nodes of the mix. */
class AudioHanger {
public:
    virtual ~AudioHanger() = default;

    /** Hangs `receiver` at `node` between the positions `first` and `last`. @return the new hook's id. */
    virtual std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                        int32_t last) = 0;
    virtual bool moveAudioHook(const std::string& id, int32_t first, AudioHookNodeId node, int32_t last) = 0;
    virtual bool updateAudioHook(const std::string& id, AudioHookReceiver receiver) = 0;
    virtual bool removeAudioHook(const std::string& id) = 0;
    virtual void clear(int32_t first) = 0;
    virtual void clear(int32_t first, AudioHookNodeId node) = 0;
    virtual int32_t getIndex(const std::string& id) = 0;

protected:
    AudioHanger() = default;
    AudioHanger(const AudioHanger&) = default;
    AudioHanger& operator=(const AudioHanger&) = default;
    AudioHanger(AudioHanger&&) = default;
    AudioHanger& operator=(AudioHanger&&) = default;
};

/**
 * The only mixer of the system: it hands out hook ids but keeps no hooks and processes no audio, so every
 * later operation on an id it gave reports false.
 */
class DummyMixer final : public AudioHanger {
public:
    DummyMixer() = default;

    /** A new upper-case random UUID text; the hook made with it is discarded at once. */
    std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                int32_t last) override;
    bool moveAudioHook(const std::string&, int32_t, AudioHookNodeId, int32_t) override { return false; }
    bool updateAudioHook(const std::string&, AudioHookReceiver) override { return false; }
    bool removeAudioHook(const std::string&) override { return false; }
    void clear(int32_t) override {}
    void clear(int32_t, AudioHookNodeId) override {}
    int32_t getIndex(const std::string&) override { return 0; }
};

}  // namespace VELTRANO
