#pragma once

#include <CoreService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The room editor for the pages (panel 21): 1 the catalog status (act: reload), 2 the own-room catalog,
 * 3 the drafts, 4 false, 5 to 9 the validation results (act: validate a text, or the duration in
 * seconds), 10 whether the form can be sent, 11 create or change (the entity is the room id, empty to
 * create), 12 remove, 13 "", 14 the entity's shareable link. The editor is found through the core
 * context on every call; while it cannot be had every operation answers code 14 with its own message.
 * It keeps no state. Main thread; never throws.
 */
class RoomEditorService final : public CoreService {
public:
    static constexpr const char* kNoEditorValueMessage = "AF2A0CA4-E97D-4568-A05D-E7C3AF2E3C6F";
    static constexpr const char* kNoEditorAppendixMessage = "8EF390E9-2267-4652-AE6A-83B819AE7C80";
    static constexpr const char* kNoEditorActionMessage = "F0DF3D68-E14E-458F-B637-17AEC5AF2CF8";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "RoomEditor"; }
    std::string version() const override { return "2.0.0"; }
    void initialize(const std::shared_ptr<ToolOption>& /*option*/) override {}
    void finalize() override {}
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
