#pragma once

#include <QLService.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The member consoles of the studio for the tool pages. A page names a console by the client id of the
 * member at it (the entity id); the service finds that console's panel through the studio and reads or
 * presses the engine's widget there, turning volume, pan and level meters into fractions of their
 * upper bound and back (a fraction sets the nearest step within the widget's range; one that is not
 * finite is a valueTypeMismatch). It keeps no state; console changes reach the pages through the core's
 * widget bridge, not through this service.
 *
 * A client without a console, a console whose panel is not bound yet, or a missing studio is an
 * unknown client: `value` and `act` answer code 14 with their own message, `viewState` answers none.
 * `appendix` depends on the widget id alone. Main thread; never throws.
 */
class ConsoleService final : public QLService {
public:
    /** The message of `value`'s answer for an unknown client. */
    static constexpr const char* kUnknownClientValueMessage = "CE103A71-FBB9-4242-B2E4-D0504885D0AC";
    /** The message of `act`'s answer for an unknown client. */
    static constexpr const char* kUnknownClientActionMessage = "845C6F8C-CF3F-49F4-BAD6-52751E83BED7";
    /** The answer of `getPanelId` for an unknown client. */
    static constexpr int32_t kNoPanel = -1;

    using QLService::QLService;

    std::string id() const override;
    std::string name() const override { return "Console"; }
    std::string version() const override { return "2.0.0"; }

    /**
     * The member-console panel of the client: its console index + 2 (2 the own console, 3 to 12 the
     * members, 13 the linked room); `kNoPanel` without a studio, without a console or while the console's
     * panel is not bound (index -1, which + 2 would name the audio-driver panel).
     */
    int32_t getPanelId(const std::string& client_id) const;

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    /** The engine widget's view state for any widget id (0 without the engine); none for an unknown
     *  client. */
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;
};

}  // namespace VELTRANO
