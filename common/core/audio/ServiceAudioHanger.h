#pragma once

#include "AudioHanger.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/** What a service may ask of the audio-hook mixer. */
class ServiceAudioHangerDelegate {
public:
    virtual ~ServiceAudioHangerDelegate() = default;

    virtual std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                        int32_t last) = 0;
    virtual bool removeAudioHook(const std::string& id) = 0;

protected:
    ServiceAudioHangerDelegate() = default;
    ServiceAudioHangerDelegate(const ServiceAudioHangerDelegate&) = default;
    ServiceAudioHangerDelegate& operator=(const ServiceAudioHangerDelegate&) = default;
    ServiceAudioHangerDelegate(ServiceAudioHangerDelegate&&) = default;
    ServiceAudioHangerDelegate& operator=(ServiceAudioHangerDelegate&&) = default;
};

/**
 * The service manager's way to the mixer, handed to every service. It never keeps the mixer alive:
 * once the mixer is gone, inserts give "" and removes false. Main thread.
 */
class ServiceAudioHanger final : public ServiceAudioHangerDelegate {
public:
    ServiceAudioHanger() = default;

    /** Keeps `hanger` weakly, replacing an earlier one. */
    void initialize(const std::shared_ptr<AudioHanger>& hanger) { m_hanger = hanger; }
    void finalize() {}

    std::string insertAudioHook(int32_t first, AudioHookNodeId node, AudioHookReceiver receiver,
                                int32_t last) override;
    bool removeAudioHook(const std::string& id) override;

private:
    std::weak_ptr<AudioHanger> m_hanger;
};

}  // namespace VELTRANO
