#pragma once

#include <QLService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The environment checker's panel (engine panel 14) for the tool pages. It keeps no state: every read
 * finds an engine widget of panel 14 anew and every action presses one. Buttons 1 to 6 and 15 read as
 * flags and can be pressed; the indicators 7 to 9, 11 to 14, 16 and 17 read as integers; 10 reads as the
 * list of measurements. No widget has an appendix. The checker's own changes reach the pages as widget
 * notifications of panel 14, not through this service. Main thread; never throws.
 */
class EnvironmentService final : public QLService {
public:
    using QLService::QLService;

    std::string id() const override;
    std::string name() const override { return "Environment"; }
    std::string version() const override { return "2.0.0"; }
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    /** Presses buttons 1 to 6 and 15 (the value that comes with the command is not used). */
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
