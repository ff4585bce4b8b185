#pragma once

#include <CoreService.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The profile editor for the pages (panel 19, widgets 1 to 11): 1 to 6 the validation codes (act:
 * validate the text; for 6 the entity is the part key and the text the own part name), 7 whether the
 * profile may be sent, 8 and 9 upload the profile or the part (the JSON text), 10 and 11 link and unlink
 * the social account (any value). An accepted act answers none; the outcome arrives later as the
 * widget's notification. The editor is found through the core context on every call; while it cannot
 * be had each operation answers code 14 with its own message. Keeps no state. Main thread; never throws.
 */
class ProfileEditorService final : public CoreService {
public:
    static constexpr const char* kNoEditorValueMessage = "558A91B4-5E08-4CA8-BE32-4BE64B4D3FB5";
    static constexpr const char* kNoEditorAppendixMessage = "B4C32423-73CA-43B1-846E-143B317C9D44";
    static constexpr const char* kNoEditorActionMessage = "6EC6DD94-9AF4-4C40-9615-8E7B79882F03";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "ProfileEditor"; }
    std::string version() const override { return "2.0.0"; }
    void initialize(const std::shared_ptr<ToolOption>& /*option*/) override {}
    void finalize() override {}
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
