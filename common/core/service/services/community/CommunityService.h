#pragma once

#include <CoreService.h>

namespace VELTRANO {

/**
 * The community page's service: each request reaches the community's data source or delegate through the
 * core context anew and answers a value or why not; it holds nothing. Whether an action sent a request is
 * the community's own business: its outcome reaches the page as widgets of panel 22. Main thread.
 */
class CommunityService final : public CoreService {
public:
    /** The messages of the internal error answered when the community cannot be reached. */
    static constexpr const char* kNoCommunityValueMessage = "ADF09205-F44B-4D96-9799-DF646EB52EF9";
    static constexpr const char* kNoCommunityAppendixMessage = "91580CAE-6AF8-414C-8A97-DAF39BF7F19F";
    static constexpr const char* kNoCommunityActionMessage = "A38183E5-A6E9-4548-A7C9-51ABB2945345";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Community"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
