#pragma once

#include <CoreService.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO {

class ProfileDataSource;
class ProfileDelegate;

/**
 * The own profile for the pages (panel 18, widgets 1 to 26): the catalogs and dictionaries (1 to 5), the
 * download status (6; act 6 and 7 download the profile again), the profile's fields (8 to 22), the
 * presence (23), the session history (24) and the played part (25, 26); appendices 13, 14 and 25 offer
 * the genre, product and part keys. The profile manager is found through the core context on every call;
 * while it cannot be had each operation answers code 14 with its own message. Keeps no state. Main
 * thread; never throws.
 */
class ProfileService final : public CoreService {
public:
    static constexpr const char* kNoManagerValueMessage = "33C09C69-2A15-4726-A45A-563C488708A1";
    static constexpr const char* kNoManagerAppendixMessage = "B4C32423-73CA-43B1-846E-143B317C9D44";
    static constexpr const char* kNoManagerActionMessage = "7D2DF02A-4B7A-4A36-9EBA-0BD10D2EBE13";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Profile"; }
    std::string version() const override { return "2.0.0"; }
    void initialize(const std::shared_ptr<ToolOption>& /*option*/) override {}
    void finalize() override {}
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;

    /** The profile manager's sides, from the core context now; empty when the core or manager is gone. */
    std::shared_ptr<ProfileDataSource> profileDataSource() const;
    std::shared_ptr<ProfileDelegate> profileDelegate() const;
};

}  // namespace VELTRANO
