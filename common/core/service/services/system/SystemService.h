#pragma once

#include <QLService.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The engine's main panel (panel 0) for the main window's page: volumes, level meters, mute, the
 * backing-track player, the metronome, recording, tests, audio formats, chat input and the environment
 * checker, addressed by the engine's own widget ids (1 to 74; every other id is unknownWidgetId for
 * every operation). Volumes, meters and the reverb amount travel as fractions of the engine's integer
 * scale, the same scale the widget bridge uses; a fraction sets the nearest step within the widget's
 * range, and one that is not finite is a valueTypeMismatch. Appendices give the engine's integer ranges
 * and defaults.
 *
 * The backing-track player and the metronome share the engine's source selection (widget 69): acting
 * on a player widget first stops the metronome and selects the player, acting on a metronome widget
 * first stops the backing track and selects the metronome, also when the action itself then fails.
 * Widget 59 starts or stops the session recorder, found through the core context.
 *
 * A widget the engine does not have reads as false, 0, "" and view state 0, and acting on it does
 * nothing (the answer is still none). It keeps no state. Main thread; never throws.
 */
class SystemService final : public QLService {
public:
    /** The message of the internal answer to widget 59 when the recorder cannot be reached. */
    static constexpr const char* kNoRecorderMessage = "E1905B32-AFE9-43AB-932D-F0F4DE33B2B2";

    using QLService::QLService;

    std::string id() const override;
    std::string name() const override { return "System"; }
    std::string version() const override { return "2.0.0"; }

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    /** Widgets 48 and 49 also broadcast their new value (transaction -1) before the answer. */
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;
    /** The engine widget's view state for any id: 0 for a widget the engine lacks or without engine. */
    std::optional<uint32_t> viewState(int32_t widget_id, const std::string& entity_id) override;

private:
    /** Stops the metronome when it runs and selects the backing-track player. */
    void selectPlayer(const std::string& entity_id) const;
    /** Stops the backing track when it plays and selects the metronome. */
    void selectMetronome(const std::string& entity_id) const;
    ServiceError toggleRecording() const;
    /** Broadcasts the engine widget's number as the widget's value. */
    void publish(int32_t widget_id, const std::string& entity_id);
};

}  // namespace VELTRANO
