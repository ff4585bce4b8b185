#pragma once

#include <CoreService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The toolbox for the pages and the shell's tool windows (panel 24): 1 reload the catalog, 2 the
 * catalog's JSON text, and for the tool named by the entity id 3 its last content frame (JSON text),
 * 4 its last presentation state, 5 presented, 6 pinned, 7 floating. Flags are set with a boolean or an
 * integer (not 0 is true); the presentation state takes the low 32 bits of the page's integer. The
 * toolbox announces its own changes. It is found through the core context on every call; while it
 * cannot be had, every operation, for any widget id, answers code 14 with its own message. Every value
 * answer carries view state 2. It keeps no state. Main thread; never throws.
 */
class ToolboxService final : public CoreService {
public:
    /** The messages of the internal answers while the toolbox cannot be reached. */
    static constexpr const char* kNoToolboxValueMessage = "1BA825E4-1485-4ADA-B531-E46D837C1ACD";
    static constexpr const char* kNoToolboxAppendixMessage = "26B2850A-17A3-4E5B-B28A-EE420CC24260";
    static constexpr const char* kNoToolboxActionMessage = "ED633FEA-7751-4943-BC66-45194FD9874B";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Toolbox"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
