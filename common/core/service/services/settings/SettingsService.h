#pragma once

#include <CoreService.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The engine's settings panel for the tool pages (panel 15): widget 1 the panel (read: shown; act with
 * no value toggles, true presents, false closes), 2 save all settings, 3 reset them to their defaults.
 * Each action calls one operation of the settings manager, found through the core context on every
 * call, and broadcasts nothing itself: the settings manager announces the panel once the engine reports
 * it open or closed, and the reset. Widget 3's view state advises the pages against a reset while a
 * session is under way (1, else 2); the reset itself is not refused. It keeps no state. Main thread;
 * never throws.
 */
class SettingsService final : public CoreService {
public:
    /** The messages of the internal answers while the settings manager cannot be reached. */
    static constexpr const char* kNoManagerValueMessage = "858C6D28-CD2D-4E76-BFDD-5F7D3C9EF17E";
    static constexpr const char* kNoManagerActionMessage = "D866F913-0D63-4269-88E3-05ACD27913DC";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Settings"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    /** 2 for widgets 1 and 2; for 3, 1 while the session state is not none, else 2, none without the
     *  lifecycle; none for every other id. */
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;
};

}  // namespace VELTRANO
