#pragma once

#include <CoreService.h>

namespace VELTRANO {

/**
 * The account for the tool pages: widget 1 logs out, 2 is the profile deletion (its status, and the
 * deletion as its action), 3 the login country (its code, the available codes as options, setting it
 * as the action), 4 the client id. It holds nothing: every answer is read from the account through the
 * core context at the moment of the request. Main thread.
 */
class AccountService final : public CoreService {
public:
    /** The messages of the internal error answered when the account cannot be reached. */
    static constexpr const char* kNoAccountValueMessage = "9BBE366F-9F46-4677-920E-5850848B2569";
    static constexpr const char* kNoAccountAppendixMessage = "3D8D099C-074B-44C5-BE11-18285A5340B1";
    static constexpr const char* kNoAccountActionMessage = "9DE57B83-AA73-4093-8FD0-F2AE7D49904C";

    static constexpr int32_t kLogoutWidget = 1;
    static constexpr int32_t kDeletionWidget = 2;
    static constexpr int32_t kCountryWidget = 3;
    static constexpr int32_t kClientIdWidget = 4;

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Account"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    /** Widget 2 only: 1 while a session state other than none is set, 2 otherwise. */
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;
};

}  // namespace VELTRANO
