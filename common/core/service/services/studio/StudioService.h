#pragma once

#include <CoreService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The studio for the pages (panel 23): each widget id is one read or one action of the studio manager,
 * whose two sides are found through the core context on every call; while they cannot be had every
 * operation answers code 14 with its own message. Entering, leaving and sharing report a refusal as an
 * action failure; the room-connection actions succeed whatever the manager answers. It keeps no state.
 * Main thread; never throws.
 */
class StudioService final : public CoreService {
public:
    static constexpr const char* kNoStudioValueMessage = "E9FB0090-4BFE-43D4-80DC-E2AB9408EE1F";
    static constexpr const char* kNoStudioAppendixMessage = "6CDC6E1D-06D4-49FE-8EC2-A091B412C562";
    static constexpr const char* kNoStudioActionMessage = "ECEA882B-A8A2-4480-A3D3-777D973E2590";
    static constexpr const char* kEnterFailed = "Failed to enter.";
    static constexpr const char* kExitFailed = "Failed to exit.";
    static constexpr const char* kTweetFailed = "Failed to tweet.";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Studio"; }
    std::string version() const override { return "2.0.0"; }
    void initialize(const std::shared_ptr<ToolOption>& /*option*/) override {}
    void finalize() override {}
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
