#pragma once

#include "NavigationContextDataSource.h"

#include <CoreService.h>

#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The navigator for the tool pages (panel 25, widgets 1 to 27): its addresses, prompts, update check and
 * preferences by widget id; besides, a message to every page (24), a usage-event checkpoint (25) and an
 * activity signal (26). Holds no state: every call fetches its collaborators through the core context
 * and answers an internal error naming the place when one is gone. Main thread.
 */
class NavigationService final : public CoreService {
public:
    /** The messages of the internal errors answered when a collaborator cannot be reached. */
    static constexpr const char* kNoDataSourceForValue = "E8F2C58D-A547-405C-ABE1-1506EC2DC9FD";
    static constexpr const char* kNoDataSourceForAppendix = "5292CC1B-82EF-49BD-9332-3C8916272DA4";
    static constexpr const char* kNoDelegate = "C4A07908-458E-4A75-9B20-E0303CFC17EF";
    static constexpr const char* kNoLogCreator = "D4752DE3-7382-4E39-AE49-87C10345AB99";
    static constexpr const char* kNoActivityController = "A0DBC70D-DB54-496F-B083-4411173CFC05";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Navigation"; }
    std::string version() const override { return "2.0.1"; }
    void initialize(const std::shared_ptr<ToolOption>&) override {}
    void finalize() override {}

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;

private:
    std::shared_ptr<NavigationContextDataSource> context() const;
    ServiceError messageToPages(const std::string& entity_id, const ServiceValue& value);
    ServiceError checkpoint(const std::string& entity_id, const ServiceValue& value) const;
    ServiceError signal(const ServiceValue& value) const;
};

}  // namespace VELTRANO
