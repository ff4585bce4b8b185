#pragma once

#include <CoreService.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * Nine on/off preferences for the tool pages, widgets 1 to 9 (panel 16): 1 suppressed update
 * notification, 2 log, 3 auto-reload of the online room catalog, 4 auto-mute into the lobby, 5
 * auto-show of chat messages, 6 suppression of untrusted volumes, 7 main-out limiter, 8 input limiter,
 * 9 automatic audio-quality switch. An action takes a boolean only; each switch is broadcast to every
 * page at once with the value read back and the request's entity id. The preferences are found through
 * the core context's settings manager on every call; the values reach "preferences.json" at the next
 * save of the settings. It keeps no state. Main thread; never throws.
 */
class PreferencesService final : public CoreService {
public:
    /** The messages of the internal answers while the preferences cannot be reached. */
    static constexpr const char* kNoPreferencesValueMessage = "294EDD4D-82EB-440F-B75F-9C6971530D71";
    static constexpr const char* kNoPreferencesActionMessage = "E623ED2E-DCC0-454C-BB7C-495485107A52";

    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Preferences"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    /** 2 for widget 9, none for every other id. */
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;

    /** Broadcasts widget 9 as a switch does (empty entity id); nothing while the preferences are gone. */
    void notifyAutoAudioQualitySwitch();

private:
    /** Broadcasts `value` as the widget's value, with its view state. */
    void publish(int32_t widget_id, const std::string& entity_id, bool value);
};

}  // namespace VELTRANO
