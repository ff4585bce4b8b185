#pragma once

#include <CoreService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The lobby and the reception for the pages (panel 20): 1 the tag dictionary, 2 and 3 the online and
 * offline catalog statuses (act: fetch, forced by the bool), 4 to 8 the filter switch, countries, locks,
 * tags and search text (act: set them), 9 to 12 the catalogs and their filtered lists, 13 nominate,
 * 14 the password, 15 cancel, 16 to 20 the nominee, its parameter and password, whether it can be
 * entered and the newest history entry, 21 a room's link, 22 a copied link's log. The lobby and the
 * reception are found through the core context on every call; while either cannot be had every
 * operation answers code 14 with its own message. It keeps no state. Main thread; never throws.
 */
class LobbyService final : public CoreService {
public:
    static constexpr const char* kNoLobbyValueMessage = "2418B8E5-A053-49C1-BE19-35C9289B5862";
    static constexpr const char* kNoLobbyAppendixMessage = "B34161FF-7931-496C-AA08-181885936600";
    static constexpr const char* kNoLobbyActionMessage = "92D56E38-5444-4F77-BB19-8EC60E506475";
    static constexpr const char* kCannotNominate = "Cannot nominate.";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Lobby"; }
    std::string version() const override { return "2.0.0"; }
    void initialize(const std::shared_ptr<ToolOption>& /*option*/) override {}
    void finalize() override {}
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
};

}  // namespace VELTRANO
