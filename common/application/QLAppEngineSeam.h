#pragma once

#include "QLWidgetBinder.h"

#include <functional>
#include <optional>
#include <string>

/**
 * What tests and stand-ins put beside the engine, given once at construction; every empty member leaves
 * the engine's own behaviour. The functions run on the main thread, inside the engine operation named.
 */
struct QLAppEngineSeam {
    /**
     * Asked first by `Target` for every address: a value answers it (null: the undefined widget), no value
     * leaves the address to the engine's own panels.
     */
    std::function<std::optional<QLWidgetBinder*>(int widget_id, int panel_id, const std::string& entity_id)>
        target{};
    /** Told by `display_message` after the id is stored, before the message line is announced. */
    std::function<void(int message_id)> on_display_message{};
    /** Told by `change_driver` before the engine continues the switch. */
    std::function<void()> on_change_driver{};
    /** Told by `change_monitor_type` of every monitor type, before the engine acts on it. */
    std::function<void(int monitor_type)> on_change_monitor_type{};
};
