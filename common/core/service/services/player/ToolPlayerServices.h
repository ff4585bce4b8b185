#pragma once

#include <QLService.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * A tool service that stands for a tool page but has no widgets: every value, appendix and action is
 * answered with `unknownWidgetId`. The metronome and the backing-track player themselves are driven
 * through the engine's main-panel widgets. Main thread.
 */
class WidgetlessToolService : public QLService {
public:
    using QLService::QLService;

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) final;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) final;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) final;
};

/** The "Metronome" tool service. */
class MetronomeService final : public WidgetlessToolService {
public:
    using WidgetlessToolService::WidgetlessToolService;

    std::string id() const override;
    std::string name() const override { return "Metronome"; }
    std::string version() const override { return "2.0.0"; }
};

/** The "AudioPlayer" tool service. */
class AudioPlayerService final : public WidgetlessToolService {
public:
    using WidgetlessToolService::WidgetlessToolService;

    std::string id() const override;
    std::string name() const override { return "AudioPlayer"; }
    std::string version() const override { return "2.0.0"; }
};

}  // namespace VELTRANO
