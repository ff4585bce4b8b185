#pragma once

#include <QLService.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The audio-driver panel (engine panel 1) for the tool pages: every read finds an engine widget of
 * panel 1 anew and every action presses one, so the service keeps no state. Lists (1 to 6, 10, 11, 13
 * to 15) read as their selection and offer their entry texts; 7 reads as the delay; 8 as its view state;
 * 9 (monitor type) has no value but options and an action that is answered with a notification of its
 * own; 12 reads as a flag. Other changes reach the pages as widget notifications of panel 1. Main thread;
 * never throws.
 */
class AudioDeviceService final : public QLService {
public:
    using QLService::QLService;

    std::string id() const override;
    std::string name() const override { return "AudioDevice"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;
};

}  // namespace VELTRANO
