#pragma once

#include <CoreService.h>

namespace VELTRANO {

/**
 * The lifecycle's five states for the tool pages: widgets 1 application, 2 login, 3 login processing,
 * 4 profile, 5 session state, each as an integer value; none has an appendix or an action. The lifecycle
 * is looked up through the core context on every call. Main thread.
 */
class LifecycleService final : public CoreService {
public:
    /** The message of the internal error answered when the lifecycle cannot be reached. */
    static constexpr const char* kNoLifecycleMessage = "BD0DF4BE-FF81-4B8D-A103-48D2DAD5A38D";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Lifecycle"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
